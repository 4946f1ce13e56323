#include "zovoru/kelvo/engine/unit_selection/dsp/fixed_fft.h"

#include <cmath>
#include <vector>

namespace zovoru {
namespace kelvo {
namespace {

// The twiddle tables of every size the transforms use, N = 8 .. 2048: for
// each N the pairs (cos, sin) of 2 pi j / N for j = 0 .. N/4 - 1, each the
// double-precision value rounded to single precision. They are all built
// together the first time any transform runs and are constant afterwards,
// so a transform only reads them: no lock, no lookup by size.
class TwiddleTables {
 public:
  static constexpr int kMinLog = 3;   // N = 8
  static constexpr int kMaxLog = 11;  // N = 2048

  TwiddleTables() {
    for (int log = kMinLog; log <= kMaxLog; ++log) {
      const int32 n = int32{1} << log;
      std::vector<float>& table = tables_[log - kMinLog];
      const int32 count = n / 4;
      table.resize(2 * count);
      for (int32 j = 0; j < count; ++j) {
        const double angle = 2 * M_PI * j / n;
        table[2 * j] = static_cast<float>(std::cos(angle));
        table[2 * j + 1] = static_cast<float>(std::sin(angle));
      }
    }
  }

  // The table of N, a power of two from 8 to 2048.
  const float* ForSize(int32 n) const {
    return tables_[__builtin_ctz(static_cast<uint32>(n)) - kMinLog].data();
  }

 private:
  std::vector<float> tables_[kMaxLog - kMinLog + 1];
};

const TwiddleTables& Tables() {
  static const TwiddleTables* const tables = new TwiddleTables;
  return *tables;
}

const float* Twiddles(int32 n) { return Tables().ForSize(n); }

// C_N on 2N floats, N a power of two.
void ComplexFft(float* data, int32 n) {
  if (n <= 1) return;
  if (n == 2) {
    const float r0 = data[0];
    const float i0 = data[1];
    data[0] = r0 + data[2];
    data[1] = i0 + data[3];
    data[2] = r0 - data[2];
    data[3] = i0 - data[3];
    return;
  }
  ComplexFft(data, n / 2);
  ComplexFft(data + n, n / 4);
  ComplexFft(data + n + n / 2, n / 4);
  if (n == 4) {
    // The pass with the single twiddle 1.
    const float ur0 = data[0], ui0 = data[1], ur1 = data[2], ui1 = data[3];
    const float ar = data[4], ai = data[5], br = data[6], bi = data[7];
    data[0] = ur0 + (ar + br);
    data[1] = ui0 + (ai + bi);
    data[4] = ur0 - (ar + br);
    data[5] = ui0 - (ai + bi);
    // -i (A - B) and +i (A - B).
    data[2] = ur1 + (ai - bi);
    data[3] = ui1 - (ar - br);
    data[6] = ur1 - (ai - bi);
    data[7] = ui1 + (ar - br);
    return;
  }
  ComplexFftPass(data, Twiddles(n), n / 8);
}

// R_N on N floats, N a power of two from 4.
void RealFft(float* data, int32 n) {
  if (n == 4) {
    // y[t] = a0 + a1 (-1)^t + Re(C e^{-i pi t / 2}).
    const float a0 = data[0], a1 = data[1], cr = data[2], ci = data[3];
    data[0] = a0 + a1 + cr;  // y[0]
    data[1] = a0 + a1 - cr;  // y[2]
    data[2] = a0 - a1 + ci;  // y[1]
    data[3] = a0 - a1 - ci;  // y[3]
    return;
  }
  RealFft(data, n / 2);
  ComplexFft(data + n / 2, n / 4);
  RealFftPass(data, Twiddles(n), n / 8);
}

}  // namespace

void ComplexFftPass(float* data, const float* twiddles, int32 n) {
  const int32 size = 8 * n;
  const int32 quarter = size / 4;
  float* u = data;
  float* z = data + size;
  float* z2 = data + size + size / 2;
  for (int32 k = 0; k < quarter; ++k) {
    const float wr = k == 0 ? 1.0f : twiddles[2 * k];
    const float wi = k == 0 ? 0.0f : twiddles[2 * k + 1];
    // A = conj(w) z[k], B = w z'[k].
    const float ar = wr * z[2 * k] + wi * z[2 * k + 1];
    const float ai = wr * z[2 * k + 1] - wi * z[2 * k];
    const float br = wr * z2[2 * k] - wi * z2[2 * k + 1];
    const float bi = wr * z2[2 * k + 1] + wi * z2[2 * k];
    const float sr = ar + br;
    const float si = ai + bi;
    const float dr = ar - br;
    const float di = ai - bi;
    const float u0r = u[2 * k];
    const float u0i = u[2 * k + 1];
    const float u1r = u[2 * (k + quarter)];
    const float u1i = u[2 * (k + quarter) + 1];
    u[2 * k] = u0r + sr;
    u[2 * k + 1] = u0i + si;
    u[2 * (k + 2 * quarter)] = u0r - sr;
    u[2 * (k + 2 * quarter) + 1] = u0i - si;
    // -i (A - B) = (di, -dr); +i (A - B) = (-di, dr).
    u[2 * (k + quarter)] = u1r + di;
    u[2 * (k + quarter) + 1] = u1i - dr;
    u[2 * (k + 3 * quarter)] = u1r - di;
    u[2 * (k + 3 * quarter) + 1] = u1i + dr;
  }
}

void RealFftPass(float* data, const float* twiddles, int32 n) {
  const int32 size = 8 * n;
  const int32 quarter = size / 4;
  // Position k + N/4 is where Z[k] lies: each step reads Z[k] and position
  // k before it writes them.
  for (int32 k = 0; k < quarter; ++k) {
    const float wr = k == 0 ? 1.0f : twiddles[2 * k];
    const float wi = k == 0 ? 0.0f : twiddles[2 * k + 1];
    float* zk = data + size / 2 + 2 * k;
    const float tr = wr * zk[0] + wi * zk[1];
    const float ti = wr * zk[1] - wi * zk[0];
    const float p = data[2 * k];
    const float q = data[2 * k + 1];
    data[2 * k] = p + tr;
    data[2 * k + 1] = p - tr;
    zk[0] = q + ti;
    zk[1] = q - ti;
  }
}

void ComplexFft8(float* data) { ComplexFft(data, 8); }
void ComplexFft16(float* data) { ComplexFft(data, 16); }
void ComplexFft128(float* data) { ComplexFft(data, 128); }
void ComplexFft256(float* data) { ComplexFft(data, 256); }
void RealFft16(float* data) { RealFft(data, 16); }
void RealFft128(float* data) { RealFft(data, 128); }
void RealFft1024(float* data) { RealFft(data, 1024); }

std::vector<int32> ComplexScrambledOrder(int32 n) {
  if (n <= 1) return {0};
  if (n == 2) return {0, 1};
  const std::vector<int32> half = ComplexScrambledOrder(n / 2);
  const std::vector<int32> quarter = ComplexScrambledOrder(n / 4);
  std::vector<int32> order;
  order.reserve(n);
  for (int32 v : half) order.push_back(2 * v);
  for (int32 v : quarter) order.push_back(4 * v + 1);
  for (int32 v : quarter) order.push_back(((4 * v - 1) % n + n) % n);
  return order;
}

std::vector<int32> RealScrambledOrder(int32 n) {
  if (n <= 4) return {1};
  const std::vector<int32> half = RealScrambledOrder(n / 2);
  const std::vector<int32> quarter = ComplexScrambledOrder(n / 4);
  std::vector<int32> order;
  order.reserve(n / 2 - 1);
  for (int32 v : half) order.push_back(2 * v);
  for (int32 v : quarter) order.push_back((4 * v + 1) % n);
  return order;
}

std::vector<int32> BinPlacement(int32 n) {
  const std::vector<int32> rho = RealScrambledOrder(n);
  std::vector<int32> placement(n / 2, 0);
  for (int32 m = 1; m < n / 2; ++m) {
    const int32 f = rho[m - 1];
    if (f < n / 2) {
      placement[f] = -2 * m;
    } else {
      placement[n - f] = 2 * m;
    }
  }
  return placement;
}

namespace {

const std::vector<int32>& Placement(int32 n) {
  static const std::vector<int32>* p1024 =
      new std::vector<int32>(BinPlacement(1024));
  static const std::vector<int32>* p2048 =
      new std::vector<int32>(BinPlacement(2048));
  return n == 1024 ? *p1024 : *p2048;
}

template <int32 N>
void InverseRealFft(const float* s, float* out) {
  float d[N];
  const float scale = 1.0f / N;
  const float twice = 2.0f / N;
  d[0] = s[0] * scale;
  d[1] = s[1] * scale;
  const std::vector<int32>& placement = Placement(N);
  for (int32 b = 1; b < N / 2; ++b) {
    const int32 e = placement[b];
    if (e > 0) {
      d[e] = s[2 * b] * twice;
      d[e + 1] = s[2 * b + 1] * twice;
    } else {
      d[-e] = s[2 * b] * twice;
      d[-e + 1] = s[2 * b + 1] * -twice;
    }
  }
  RealFft(d, N);
  for (int32 j = 0; j < N / 2; ++j) {
    out[j] = d[2 * j];
    out[j + N / 2] = d[2 * j + 1];
  }
}

}  // namespace

void InverseRealFft2048(const float* spectrum, float* out) {
  InverseRealFft<2048>(spectrum, out);
}

void InverseRealFft1024(const float* spectrum, float* out) {
  InverseRealFft<1024>(spectrum, out);
}

}  // namespace kelvo
}  // namespace zovoru
