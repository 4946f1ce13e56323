// Fixed-size, single-precision Fourier transforms of real frames of 1024 and
// 2048 samples, as the frame analysis needs them. No allocation and no
// trigonometric calls per transform (the twiddle tables are computed once).
//
// Output for N points: out[0] = (X[0], X[N/2]) (the real DC value in the real
// part, the real Nyquist value in the imaginary part) and out[k] = X[k] for
// 1 <= k < N/2, with X[k] = sum over n of x[n] e^(-2 pi i k n / N); no
// scaling.
#ifndef ZOVORU_KELVO_ENGINE_DSP_CORE_REAL_FFT_H_
#define ZOVORU_KELVO_ENGINE_DSP_CORE_REAL_FFT_H_

#include <complex>

namespace zovoru {
namespace kelvo {

// in: 2048 samples (not modified); out: 1024 complex values.
void RealFft2048(const float* in, std::complex<float>* out);
// in: 1024 samples (not modified); out: 512 complex values.
void RealFft1024(const float* in, std::complex<float>* out);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_DSP_CORE_REAL_FFT_H_
