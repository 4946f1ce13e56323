/*
 * Turns line spectral frequencies into prediction coefficients by sending a unit impulse through
 * two cascades of second-order sections, one built from the even-indexed and one from the
 * odd-indexed frequencies, and halving the sum of their outputs. Convert picks the fixed-point or
 * the double path; both use RunSections and differ in number type, cosine and scaling. Each path
 * keeps its work buffer in the converter, so one object must not run the same path on two threads
 * at once.
 */
#include "zovoru/kelvo/engine/hmm/dsp/lsp_to_lpc.h"

#include <algorithm>
#include <cmath>

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int64 kOne = int64{1} << 49;

// c * s in Q49. The product is formed in 128 bits: split 64-bit partial
// products overflow once a section state exceeds 1.0.
inline int64 MultiplyQ49(int64 c, int64 s) {
  return static_cast<int64>((static_cast<__int128>(c) * s) >> 49);
}

// The two section cascades fed with a unit impulse; T is int64 (Q49) or
// double. `work` holds p, q and the six state arrays.
template <typename T, typename Mul>
void RunSections(T* p, T* q, T* work, int order, T one, Mul mul,
                 T* out /* order values */) {
  const int h1 = (order + 1) / 2;
  const int h2 = order / 2;
  const bool odd = (order % 2) != 0;
  T* a0 = work;
  T* a1 = a0 + h1 + 1;
  T* a2 = a1 + h1 + 1;
  T* b0 = a2 + h1 + 1;
  T* b1 = b0 + h2 + 1;
  T* b2 = b1 + h2 + 1;
  std::fill(a0, b2 + h2 + 1, T(0));
  T xf = 0, xff = 0;
  for (int k = 0; k <= order; ++k) {
    const T x = k == 0 ? one : T(0);
    // The extra factors bring both cascades to degree order + 1: 1 - z^-2 on b for an odd order; 1
    // + z^-1 on a and 1 - z^-1 on b for an even one.
    if (odd) {
      a0[0] = x;
      b0[0] = x - xff;
      xff = xf;
      xf = x;
    } else {
      a0[0] = x + xf;
      b0[0] = x - xf;
      xf = x;
    }
    for (int i = 0; i < h1; ++i) {
      // One section is 1 + p z^-1 + z^-2. a1 and a2 hold its last two inputs, so a2 must take the
      // old a1 before a1 is overwritten.
      a0[i + 1] = a0[i] + mul(p[i], a1[i]) + a2[i];
      a2[i] = a1[i];
      a1[i] = a0[i];
    }
    for (int i = 0; i < h2; ++i) {
      b0[i + 1] = b0[i] + mul(q[i], b1[i]) + b2[i];
      b2[i] = b1[i];
      b1[i] = b0[i];
    }
    // Step 0 yields 2, the leading 1 before halving, which the callers set themselves. Step order
    // + 1 is not run because the two outputs cancel there.
    if (k >= 1) out[k - 1] = a0[h1] + b0[h2];
  }
}

}  // namespace

float LspToLpcConverter::ApproximateCosine(double omega) {
  float x = static_cast<float>(omega + kPi / 2);
  if (x > kPi) x = static_cast<float>(x - 2 * kPi);
  if (x > kPi || x < -kPi) {
    const double n = std::floor(x / kPi);
    x = static_cast<float>(x - n * kPi);
    // sin(x - n pi) flips sign for odd n; testing != 0 also catches negative odd n, where % gives
    // -1.
    if (static_cast<int64>(n) % 2 != 0) x = -x;
  }
  // For omega = pi / 3, x is 5 pi / 6 and the parabola gives 0.5556; the next line corrects it by
  // -0.0556 to 0.5000.
  float y = 1.2732395f * x - 0.40528473f * x * std::fabs(x);
  y = 0.225f * (y * std::fabs(y) - y) + y;
  return y;
}

void LspToLpcConverter::Convert(const float* lsp, float* lpc, int order) {
  if (use_fixed_point) {
    ConvertFixedPoint(lsp, lpc, order);
  } else {
    ConvertDouble(lsp, lpc, order);
  }
}

void LspToLpcConverter::ConvertFixedPoint(const float* lsp, float* lpc,
                                          int order) {
  if (order <= 0) {
    lpc[0] = 1.0f;
    return;
  }
  const int h1 = (order + 1) / 2;
  const int h2 = order / 2;
  if (order > fixed_capacity_) {
    // Room for order coefficients (p and q) and 3 * order + 6 section states. A smaller order
    // later uses just the front.
    fixed_buffer_.assign(4 * order + 6, 0);
    fixed_capacity_ = order;
  }
  int64* p = fixed_buffer_.data();
  int64* q = p + h1;
  int64* work = q + h2;
  for (int i = 0; i < h1; ++i) {
    p[i] = -2 * static_cast<int64>(ApproximateCosine(lsp[2 * i]) *
                                   static_cast<float>(kOne));
  }
  for (int i = 0; i < h2; ++i) {
    q[i] = -2 * static_cast<int64>(ApproximateCosine(lsp[2 * i + 1]) *
                                   static_cast<float>(kOne));
  }
  std::vector<int64> sums(order);
  RunSections<int64>(p, q, work, order, kOne, MultiplyQ49, sums.data());
  for (int k = 0; k < order; ++k) {
    // The factor is about -2^-50: it undoes Q49 and halves the sum in one step, and the two minus
    // signs cancel.
    lpc[k + 1] = -(static_cast<float>(sums[k]) * -8.881784e-16f);
  }
  lpc[0] = 1.0f;
}

void LspToLpcConverter::ConvertDouble(const float* lsp, float* lpc, int order) {
  if (order <= 0) {
    lpc[0] = 1.0f;
    return;
  }
  const int h1 = (order + 1) / 2;
  const int h2 = order / 2;
  if (order > double_capacity_) {
    double_buffer_.assign(5 * order + 6, 0.0);
    double_capacity_ = order;
  }
  double* input = double_buffer_.data();
  for (int i = 0; i < order; ++i) input[i] = lsp[i];
  double* p = input + order;
  double* q = p + h1;
  double* work = q + h2;
  for (int i = 0; i < h1; ++i) p[i] = -2 * std::cos(input[2 * i]);
  for (int i = 0; i < h2; ++i) q[i] = -2 * std::cos(input[2 * i + 1]);
  std::vector<double> sums(order);
  RunSections<double>(
      p, q, work, order, 1.0, [](double c, double s) { return c * s; },
      sums.data());
  for (int k = 0; k < order; ++k) {
    lpc[k + 1] = static_cast<float>(0.5 * sums[k]);
  }
  lpc[0] = 1.0f;
}

void LspToLpcConverter::Release() {
  fixed_buffer_.clear();
  fixed_buffer_.shrink_to_fit();
  double_buffer_.clear();
  double_buffer_.shrink_to_fit();
  // The capacities must drop with the buffers, or the next conversion would skip the allocation
  // and write into an empty vector.
  fixed_capacity_ = 0;
  double_capacity_ = 0;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
