// Pitch-synchronous linear-prediction analysis and the matching noise
// synthesis, with a few small signal helpers of the same family.
//
// AnalyzeLpcAtPitchMarks measures, around each pitch mark, the spectral
// envelope (reflection and LPC coefficients of a given order) and the energy
// of a signal. SynthesizeLpcNoise does the converse: noise spanning the same
// marks whose envelope follows the reflection rows, interpolated from mark to
// mark, and whose local energy follows per-mark gains.
//
// Row layouts: LPC rows of order p hold p + 1 values (row m at m * (p + 1),
// starting with 1.0: the prediction-error filter 1 + a1 z^-1 + ... +
// ap z^-p); reflection rows hold p values (row m at m * p); gains are one
// value per mark. Pitch marks are sample positions in ascending order.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_LPC_ANALYSIS_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_LPC_ANALYSIS_H_

#include <vector>

#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {

// Analyses, for each of the num_marks marks, the frame_length samples around
// it (x[c - h + 1 .. c - h + frame_length], h = frame_length / 2 rounded
// up): a Hann-weighted frame, pre-emphasised with 0.96 and made zero-mean,
// gives the LPC row and the reflection row of the given order through
// Levinson-Durbin, and gains[m] = sqrt(sum w x^2 / sum w). Reflection
// coefficients are kept inside (-1, 1) (clamped to +-0.999), which keeps the
// synthesis filter stable. `lpc` and `reflection` may be null. A frame that
// does not lie inside the signal gets the neutral rows (1, 0, ..., 0 and
// zeros) and gain 0 and makes the result false; the other marks are analysed
// normally. A frame length below 1 or a negative order analyses nothing and
// gives false.
bool AnalyzeLpcAtPitchMarks(const double* x, int length, const int32* marks,
                            int num_marks, int frame_length, int order,
                            double* lpc, double* gains, double* reflection);

// Replaces *output with n samples of noise spanning marks[0] ..
// marks[num_marks - 1] (n must be their distance plus one), shaped by the
// reflection rows (interpolated between consecutive marks), de-emphasised
// with 0.96 and scaled so that its energy, measured over a Hann window of
// 10 ms on each side of each mark, follows `gains`, interpolated linearly
// between marks. The noise is the same at every call (its generator is
// seeded with 814 each time and private to the call). False, with n zero
// samples, when n does not match the marks, there are no marks, or the marks
// are not in ascending order. Where the noise measures no energy at a mark,
// that mark's scale is 0 (silence rather than an infinite sample).
bool SynthesizeLpcNoise(int n, const int32* marks, const double* reflection,
                        const double* gains, int sample_rate, int order,
                        int num_marks, std::vector<double>* output);

// Replaces every reflection coefficient of 1 or more by 0.999 and every one
// of -1 or less by -0.999, which keeps the lattice filter stable; true when
// any was replaced.
bool ClampReflectionCoefficients(double* k, int order);

// The LPC row a[0..order] of the reflection row k[0..order-1] (the step-up
// recursion); a[0] = 1. Order 0 or less writes only a[0].
void ReflectionToLpc(const double* k, int order, double* a);

// sqrt(sum w[i] x[i]^2 / normaliser) over i < n; 0 when the normaliser is
// not above 0.
double WeightedRms(const double* w, const double* x, int n, double normaliser);

// sqrt(sum x[i]^2 / n) over i < n; 0 when n is not above 0.
double Rms(const double* x, int n);

// r[k] = sum x[i] x[i + k] over i = 0 .. n - 1 - k, for k = 0 .. max_lag.
void Autocorrelation(const double* x, int n, int max_lag, double* r);

// In place, from the first element up: x[i] -= a * x[i - 1] (the value
// already replaced), with x[-1] = 0.
void ApplyFirstOrderFeedback(std::vector<double>* x, double a);

// y[0..n-1] = x scaled by new_gains[m] / old_gains[m] (0 where the old gain
// is not above 0) at each mark, interpolated linearly between marks and held
// before the first and after the last. Marks outside 0 .. n - 1 affect only
// the samples inside. Without marks y is a copy of x.
void ApplyGainRatios(const double* x, const int32* marks, int num_marks,
                     const double* old_gains, const double* new_gains, int n,
                     double* y);

// Every element becomes a standard normal deviate; the sequence restarts
// from seed 814 at every call.
void FillGaussianNoise(std::vector<double>* v);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_LPC_ANALYSIS_H_
