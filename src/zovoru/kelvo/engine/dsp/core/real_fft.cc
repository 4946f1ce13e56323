#include "zovoru/kelvo/engine/dsp/core/real_fft.h"

#include <cmath>

namespace zovoru {
namespace kelvo {
namespace {

typedef std::complex<float> Complex;

// The constant tables of one transform size N: the bit-reversal permutation
// of the N/2-point complex transform, its twiddles e^(-2 pi i k / (N/2)) and
// the twiddles e^(-2 pi i k / N) that split its result into the real
// transform's bins.
template <int N>
struct FftTables {
  static constexpr int kHalf = N / 2;

  FftTables() {
    int bits = 0;
    while ((1 << bits) < kHalf) ++bits;
    for (int i = 0; i < kHalf; ++i) {
      int r = 0;
      for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
      reverse[i] = r;
    }
    const double two_pi = 2.0 * M_PI;
    for (int k = 0; k < kHalf / 2; ++k) {
      const double a = -two_pi * k / kHalf;
      complex_twiddle[k] = Complex(static_cast<float>(std::cos(a)),
                                   static_cast<float>(std::sin(a)));
    }
    for (int k = 0; k < kHalf; ++k) {
      const double a = -two_pi * k / N;
      real_twiddle[k] = Complex(static_cast<float>(std::cos(a)),
                                static_cast<float>(std::sin(a)));
    }
  }

  int reverse[kHalf];
  Complex complex_twiddle[kHalf / 2];
  Complex real_twiddle[kHalf];
};

template <int N>
const FftTables<N>& Tables() {
  static const FftTables<N>* const tables = new FftTables<N>();
  return *tables;
}

inline Complex Multiply(Complex a, Complex w) {
  return Complex(a.real() * w.real() - a.imag() * w.imag(),
                 a.imag() * w.real() + a.real() * w.imag());
}

// The real transform of N samples through one complex transform of N/2
// points over the even samples (real parts) and odd samples (imaginary
// parts).
template <int N>
void RealFft(const float* in, Complex* out) {
  constexpr int kHalf = N / 2;
  const FftTables<N>& t = Tables<N>();
  Complex z[kHalf];
  for (int i = 0; i < kHalf; ++i) {
    z[t.reverse[i]] = Complex(in[2 * i], in[2 * i + 1]);
  }
  // Iterative radix-2 decimation in time.
  for (int size = 2; size <= kHalf; size *= 2) {
    const int half = size / 2;
    const int stride = kHalf / size;
    for (int start = 0; start < kHalf; start += size) {
      for (int j = 0; j < half; ++j) {
        const Complex a = z[start + j];
        const Complex b =
            Multiply(z[start + j + half], t.complex_twiddle[j * stride]);
        z[start + j] = a + b;
        z[start + j + half] = a - b;
      }
    }
  }
  // Z[k] = E[k] + i O[k] with E and O the transforms of the even and odd
  // samples; X[k] = E[k] + e^(-2 pi i k / N) O[k].
  out[0] = Complex(z[0].real() + z[0].imag(), z[0].real() - z[0].imag());
  for (int k = 1; k < kHalf; ++k) {
    const Complex a = z[k];
    const Complex b = std::conj(z[kHalf - k]);
    const Complex even = (a + b) * 0.5f;
    const Complex diff = (a - b) * 0.5f;
    // odd = diff / i = (diff.imag, -diff.real).
    const Complex odd(diff.imag(), -diff.real());
    out[k] = even + Multiply(odd, t.real_twiddle[k]);
  }
}

}  // namespace

void RealFft2048(const float* in, Complex* out) { RealFft<2048>(in, out); }

void RealFft1024(const float* in, Complex* out) { RealFft<1024>(in, out); }

}  // namespace kelvo
}  // namespace zovoru
