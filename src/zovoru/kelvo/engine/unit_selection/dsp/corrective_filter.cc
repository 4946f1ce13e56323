/*
 * Turns the difference between two log-amplitude envelopes into an all-pole filter and runs that
 * filter over a stretch of signal. The weighted difference is exponentiated to an amplitude
 * response, averaged over 7 bins, squared to a power spectrum and transformed back to an
 * autocorrelation, from which the Levinson-Durbin recursion yields reflection coefficients and a
 * gain. The lattice filter takes two such sets and glides from one to the other. Nothing is kept
 * between calls here: the lattice memory lives in the caller's state vector, so adjacent stretches
 * must be filtered in time order with the same vector.
 */
#include "zovoru/kelvo/engine/unit_selection/dsp/corrective_filter.h"

#include <cmath>
#include <complex>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/dsp/core/interpolator_base.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/fixed_fft.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/linear_prediction.h"

namespace zovoru {
namespace kelvo {
namespace {

// The inverse transform of a power spectrum is the autocorrelation of the signal, which is all the
// Levinson-Durbin recursion needs, so phase plays no part. N is the transform length and inverse
// must be the transform of that same length.
template <int N>
float LpcFromAmplitudeSpectrum(const std::vector<float>& amplitude, int order,
                               std::vector<float>* lpc,
                               std::vector<float>* reflection,
                               void (*inverse)(const float*, float*)) {
  // Sized before the checks, so a rejected call still leaves order + 1 and order entries; entries
  // that a reused vector already had keep their values.
  lpc->resize(order + 1, 0.0f);
  reflection->resize(order, 0.0f);
  if (static_cast<int>(amplitude.size()) != N / 2 + 1) {
    KELVO_LOG_ERROR("Incorrect spectrum size: %d",
                    static_cast<int>(amplitude.size()));
    return 0.0f;
  }
  // The autocorrelation of a real signal is symmetric around N / 2, so only lags below that carry
  // separate information for the fit.
  if (order < 1 || order >= N / 2) return 0.0f;
  std::vector<float> packed(N, 0.0f);
  // Packed layout of a real spectrum: the purely real bins 0 and N / 2 share the first two slots,
  // and bin b has its real part at 2b and its imaginary part at 2b + 1, left at zero because power
  // is real.
  packed[0] = amplitude[0] * amplitude[0];
  packed[1] = amplitude[N / 2] * amplitude[N / 2];
  for (int b = 1; b < N / 2; ++b) packed[2 * b] = amplitude[b] * amplitude[b];
  std::vector<float> r(N);
  inverse(packed.data(), r.data());
  std::vector<float> a(order + 1);
  std::vector<float> k(order);
  LevinsonDurbin(order, r.data(), a.data(), k.data());
  // The prediction error is the sum of a[i] * r[i]. A flat response of 1 has r = 1, 0, 0, ..., so
  // the error and the gain are both 1.
  double error = 0;
  for (int i = 0; i <= order; ++i) error += static_cast<double>(a[i]) * r[i];
  *lpc = a;
  *reflection = k;
  // Rounding can push a tiny error below zero; the clamp keeps the square root from giving NaN.
  return static_cast<float>(std::sqrt(std::max(error, 0.0)));
}

}  // namespace

float LpcFromAmplitudeSpectrum1024(const std::vector<float>& amplitude,
                                   int order, std::vector<float>* lpc,
                                   std::vector<float>* reflection) {
  return LpcFromAmplitudeSpectrum<1024>(amplitude, order, lpc, reflection,
                                        &InverseRealFft1024);
}

float LpcFromAmplitudeSpectrum2048(const std::vector<float>& amplitude,
                                   int order, std::vector<float>* lpc,
                                   std::vector<float>* reflection) {
  return LpcFromAmplitudeSpectrum<2048>(amplitude, order, lpc, reflection,
                                        &InverseRealFft2048);
}

bool ComputeLogSpectralCorrection(float sampling_rate,
                                  const std::vector<float>& reference,
                                  const std::vector<float>& current, bool nasal,
                                  std::vector<float>* correction) {
  if (reference.size() != current.size()) {
    KELVO_LOG(LogWarn,
              "reference & current log-spectral envelopes must have equal "
              "size (%d != %d)",
              static_cast<int>(reference.size()),
              static_cast<int>(current.size()));
    return false;
  }
  const int k_bins = static_cast<int>(reference.size());
  if (k_bins == 0 || !(sampling_rate > 0)) return false;
  // One entry more than the envelopes have, because the fit needs N / 2 + 1 amplitudes, including
  // the one at half the sampling rate.
  correction->resize(k_bins + 1, 0.0f);
  // Bins per Hz: 512 bins at 16000 Hz give 512 / 8000 = 0.064, so 7000 Hz falls on bin 448.
  const float b = k_bins / (0.5f * sampling_rate);
  const std::vector<float> band_x = {0, 100 * b, 2000 * b, 7000 * b, 7500 * b};
  const std::vector<float> band_y = {0, 1, 1, 1, 0};
  const float lo = nasal ? 1500.0f : 3800.0f;
  const float hi = nasal ? 2500.0f : 4500.0f;
  const std::vector<float> high_x = {0, lo * b, hi * b};
  const std::vector<float> high_y = {0, 0, 1};
  sigmod::InterpolatorLinear<float> band;
  sigmod::InterpolatorLinear<float> high;
  if (!band.Initialize(band_x, band_y) || !high.Initialize(high_x, high_y)) {
    return false;
  }
  // With both weights at 1, r = 0 and c = 1 give -1, a cut, while r = 0 and c = -1 give 0, as the
  // band allows no boost. With wb = 0 the second case gives the full +1.
  for (int k = 0; k < k_bins; ++k) {
    const float r = reference[k];
    const float c = current[k];
    const float wb = band.Interpolate(static_cast<float>(k));
    const float wh = high.Interpolate(static_cast<float>(k));
    (*correction)[k] = wh * (wb * (std::min(r, c) - c) + (1 - wb) * (r - c));
  }
  (*correction)[k_bins] = (*correction)[k_bins - 1];
  return true;
}

bool RunningSumFilter(const std::vector<float>& input, int width,
                      std::vector<float>* output) {
  const size_t n = input.size();
  // The unsigned cast turns a negative width into a huge one, so this single test rejects it too.
  if (static_cast<size_t>(static_cast<unsigned>(width)) >= n) {
    KELVO_LOG_ERROR("RunningSumFilter: Incorrect filter size %d", width);
    return false;
  }
  // The sliding sum still reads values that have already been overwritten when output is input,
  // hence the copy.
  const std::vector<float> in(input);
  output->resize(n, 0.0f);
  const int h = width / 2;
  const int size = static_cast<int>(n);
  for (int i = 0; i < h; ++i) (*output)[i] = in[i];
  for (int i = size - h; i < size; ++i) (*output)[i] = in[i];
  // Only zero can get here, and it would divide by zero below.
  if (width <= 0) return true;
  // Window [i - h, i - h + width): centred for an odd width.
  double sum = 0;
  for (int j = 0; j < width; ++j) sum += in[j];
  for (int i = h; i < size - h; ++i) {
    // Slides the window by one value instead of summing it again: for width 7 at i = 4, in[7]
    // enters and in[0] leaves.
    if (i > h) {
      sum += in[i - h + width - 1];
      sum -= in[i - h - 1];
    }
    (*output)[i] = static_cast<float>(sum / width);
  }
  return true;
}

bool ComputeCorrectiveFilter(float sampling_rate,
                             const std::vector<float>& reference,
                             const std::vector<float>& current, int order,
                             bool nasal, std::vector<float>* reflection,
                             float* gain) {
  std::vector<float> response;
  if (!ComputeLogSpectralCorrection(sampling_rate, reference, current, nasal,
                                    &response)) {
    return false;
  }
  // The correction is a natural-log amplitude, so 0 becomes a factor of 1, meaning no change at
  // that bin.
  for (float& v : response) v = std::exp(v);
  // The result can be ignored: this call fails only for 7 values or fewer, and the size check
  // below rejects such envelopes.
  RunningSumFilter(response, 7, &response);
  std::vector<float> lpc;
  const size_t k_bins = reference.size();
  if (k_bins == 512) {
    *gain = LpcFromAmplitudeSpectrum1024(response, order, &lpc, reflection);
  } else if (k_bins == 1024) {
    *gain = LpcFromAmplitudeSpectrum2048(response, order, &lpc, reflection);
  } else {
    KELVO_LOG(LogWarn, "ComputeCorrectiveFilter: FFT size %d is not supported",
              static_cast<int>(2 * k_bins));
    return false;
  }
  // An all-pole lattice is stable exactly when each reflection coefficient lies strictly between
  // -1 and 1. The negated test also catches NaN. The outputs are already written when this fails,
  // so callers must go by the return value.
  for (float k : *reflection) {
    if (!(k < 1.0f && k > -1.0f)) {
      KELVO_LOG(LogWarn,
                "ComputeCorrectiveFilter: estimated filter is unstable");
      return false;
    }
  }
  return true;
}

bool TimeVaryingLatticeFilter(float start_gain, float end_gain,
                              const std::vector<float>& signal, int start,
                              int end,
                              const std::vector<float>& start_reflection,
                              const std::vector<float>& end_reflection,
                              std::vector<float>* state,
                              std::vector<float>* output) {
  if (start_reflection.size() != end_reflection.size()) {
    KELVO_LOG_ERROR("Reflection coefficients have different sizes (%d != %d)",
                    static_cast<int>(start_reflection.size()),
                    static_cast<int>(end_reflection.size()));
    return false;
  }
  if (start < 0 || end < start ||
      end >= static_cast<int>(std::min(output->size(), signal.size()))) {
    KELVO_LOG_ERROR("incorrect start/end sample indices (%d, %d, respectively)",
                    start, end);
    return false;
  }
  const int p = static_cast<int>(start_reflection.size());
  // An empty state starts from silence; one left by an earlier call of the same order is kept,
  // which makes the filtering continuous. s[p - 1] holds the previous output and s[0] the residual
  // of the deepest stage.
  state->resize(p, 0.0f);
  std::vector<float>& s = *state;
  const int n = end - start + 1;
  std::vector<float> k(start_reflection);
  std::vector<float> step(p, 0.0f);
  float g = start_gain;
  float gain_step = 0;
  // Dividing by n - 1 makes the last sample land on the end values: 11 samples from gain 1 to 0.5
  // step by -0.05. A single sample uses the start values.
  if (n > 1) {
    for (int m = 0; m < p; ++m) {
      step[m] = (end_reflection[m] - start_reflection[m]) / (n - 1);
    }
    gain_step = (end_gain - start_gain) / (n - 1);
  }
  for (int j = 0; j < n; ++j) {
    const float x = signal[start + j];
    float f = g * x;
    if (p > 0) {
      f -= k[p - 1] * s[0];
      // Runs from the deepest stage outwards, so s[p - m] still holds the previous sample's
      // residual when it is read and each slot is overwritten only after its last use.
      for (int m = p - 1; m >= 1; --m) {
        f -= k[m - 1] * s[p - m];
        s[p - m - 1] = k[m - 1] * f + s[p - m];
      }
      s[p - 1] = f;
    }
    (*output)[start + j] = f;
    // Stepped after the sample, so the first one uses the start values. Values between two sets
    // inside (-1, 1) stay inside, so the glide keeps the coefficients within the stability bound.
    for (int m = 0; m < p; ++m) k[m] += step[m];
    g += gain_step;
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
