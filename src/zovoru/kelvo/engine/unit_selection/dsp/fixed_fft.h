// Fixed-size, in-place, single-precision Fourier transforms by split-radix
// recursion, on inputs held in a scrambled order so that no reordering pass
// exists, and the inverse real transforms of a packed half spectrum that the
// all-pole fit of the corrective filter uses.
//
// Complex data: N complex values as 2N floats, real part first.
//  - Complex scrambled order sigma_N: sigma_1 = (0), sigma_2 = (0, 1); for
//    N >= 4 the concatenation of 2 sigma_{N/2}(k), then 4 sigma_{N/4}(k) + 1,
//    then (4 sigma_{N/4}(k) - 1) mod N. C_N takes x[sigma_N(k)] at position k
//    and leaves the DFT of x in natural order (no scaling).
//  - Real scrambled order rho_N (positions m = 1 .. N/2 - 1): rho_4(1) = 1;
//    rho_N(m) = 2 rho_{N/2}(m) for m < N/4 and rho_N(N/4 + k) =
//    (4 sigma_{N/4}(k) + 1) mod N.
//  - Packed real layout of N floats: [0] = a0, [1] = a1, and [2m], [2m + 1]
//    a complex coefficient C_m at frequency rho_N(m). R_N turns it into
//    y[t] = a0 + a1 (-1)^t + sum_m Re(C_m e^{-2 pi i rho_N(m) t / N}),
//    stored interleaved by halves: float 2j = y[j], float 2j + 1 = y[j + N/2].
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_FIXED_FFT_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_FIXED_FFT_H_

#include <vector>

#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {

// C_N in place on 2N floats.
void ComplexFft8(float* data);
void ComplexFft16(float* data);
void ComplexFft128(float* data);
void ComplexFft256(float* data);
// The split-radix pass of C_N (N = 8n) over the outputs of C_{N/2} on
// positions [0, N/2) and of C_{N/4} on [N/2, 3N/4) and [3N/4, N).
// `twiddles` holds (cos, sin) of 2 pi j / N for j = 0 .. N/4 - 1.
void ComplexFftPass(float* data, const float* twiddles, int32 n);

// R_N in place on N floats.
void RealFft16(float* data);
void RealFft128(float* data);
void RealFft1024(float* data);
// The pass of R_N (N = 8n) over the outputs of R_{N/2} on floats [0, N/2)
// and of C_{N/4} on floats [N/2, N).
void RealFftPass(float* data, const float* twiddles, int32 n);

// The inverse DFT of a Hermitian spectrum packed in natural order:
// spectrum[0] = X_0, spectrum[1] = X_{N/2} (both real), spectrum[2b] and
// spectrum[2b + 1] the real and imaginary parts of X_b, b = 1 .. N/2 - 1:
// out[t] = (1/N) (X_0 + X_{N/2} (-1)^t + 2 sum_b Re(X_b e^{2 pi i b t / N})).
void InverseRealFft2048(const float* spectrum, float* out);
void InverseRealFft1024(const float* spectrum, float* out);

// The orders and tables, for tests and callers that place their own input.
std::vector<int32> ComplexScrambledOrder(int32 n);
// Entry m - 1 is rho_N(m), m = 1 .. N/2 - 1.
std::vector<int32> RealScrambledOrder(int32 n);
// Entry b: where bin b of a half spectrum goes in the packed layout: 2m
// when rho_N(m) = N - b, -2m when rho_N(m) = b (entry 0 is 0).
std::vector<int32> BinPlacement(int32 n);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_FIXED_FFT_H_
