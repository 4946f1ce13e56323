/*
 * Turns one frame of samples into a smooth log-amplitude curve. The samples are windowed,
 * pre-emphasised with a first-order predictor and transformed; the log spectrum is then searched
 * for one peak per harmonic, and curves through those peaks give the envelope. Each stage depends
 * on the one before and returns early with a debug message when it cannot go on. The curve is
 * built in a local vector and handed over only at the end, whereas the energy is stored before the
 * later checks.
 */
#include "zovoru/kelvo/engine/dsp/core/analyze_frame.h"

#include <cmath>
#include <complex>
#include <limits>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/dsp/core/artool.h"
#include "zovoru/kelvo/engine/dsp/core/interpolator_base.h"
#include "zovoru/kelvo/engine/dsp/core/interpolator_splines.h"
#include "zovoru/kelvo/engine/dsp/core/real_fft.h"
#include "zovoru/kelvo/engine/dsp/core/saturating_cast.h"

namespace zovoru {
namespace kelvo {
namespace {

// Sizes the stack buffers for samples and spectrum. The transform size must be checked before they
// are filled, because a longer frame would run past them.
constexpr int kMaxTransform = 2048;

// Rounds half away from zero and saturates to int.
int RoundToInt(double v) { return SaturatingCast<int>(std::round(v)); }

}  // namespace

bool AnalyzeFrame(const std::vector<float>& wave, int first, int last,
                  float* energy, std::vector<float>* envelope, float period,
                  float sample_rate) {
  // Computed in 64 bits because last - first + 1 can overflow an int for extreme arguments.
  const int64 n64 = static_cast<int64>(last) - first + 1;
  if (n64 == 0) {
    KELVO_LOG(LogDebug, "Bad frame size (= %d)\n", 0);
    return false;
  }
  // Once the first two tests pass, last is at least first and so not negative, which makes the
  // cast to size_t exact.
  if (n64 < 0 || first < 0 || static_cast<size_t>(last) >= wave.size()) {
    KELVO_LOG(LogDebug,
              "zovoru frame exceeds wave size (first sample = %d, "
              "last_sample = %d)",
              first, last);
    return false;
  }
  const int n = static_cast<int>(n64);
  // Doubling leaves room for zero padding: 600 samples give 1200 and then 2048, 400 give 800 and
  // then 1024.
  const uint32 transform_size = NextPowerOfTwo(2u * static_cast<uint32>(n));

  // Window and energy.
  std::vector<float> x(wave.begin() + first, wave.begin() + last + 1);
  std::vector<float> window(n);
  // Using n + 1 here and i + 1 below puts the zeros of the window just outside the frame, so the
  // end samples still count. With n = 1 the single weight is 1, not 0.
  const double delta = 2.0 * M_PI / (n + 1);
  float window_sum = 0;
  float weighted = 0;
  for (int i = 0; i < n; ++i) {
    window[i] = static_cast<float>((1.0 - std::cos((i + 1) * delta)) * 0.5);
    window_sum += window[i];
    weighted += x[i] * x[i] * window[i];
  }
  *energy = weighted / window_sum;

  // First-order predictor and pre-emphasis from the unfiltered samples.
  float cross = 0, power = 0;
  for (int i = 1; i < n; ++i) {
    cross += x[i] * x[i - 1];
    power += x[i] * x[i];
  }
  // In a silent frame this is 0 / 0. The NaN spreads to the log spectrum, where each comparison
  // with it is false, so the peak search finds nothing and reports the failure.
  const float alpha = cross / power;
  float frame[kMaxTransform] = {};
  if (transform_size != 1024 && transform_size != 2048) {
    KELVO_LOG(LogDebug, "fft size %d is not supported",
              static_cast<int>(transform_size));
    return false;
  }
  const int N = static_cast<int>(transform_size);
  // Keeps the raw previous sample, not the filtered one, so the filter is 1 - alpha z^-1. The
  // first sample is treated as following silence.
  float before = 0;
  for (int i = 0; i < n; ++i) {
    const float current = x[i];
    frame[i] = (current - alpha * before) * window[i];
    before = current;
  }
  std::complex<float> spectrum[kMaxTransform / 2];
  if (N == 2048) {
    RealFft2048(frame, spectrum);
  } else {
    RealFft1024(frame, spectrum);
  }
  // The zero-frequency term of a real signal has no imaginary part, so whatever the transform left
  // there must not enter its magnitude.
  spectrum[0].imag(0.0f);
  const int M = N / 2;

  // Log spectrum relative to the frame length, pre-emphasis undone.
  std::vector<float> L(M);
  const float log_n = std::log(static_cast<float>(n));
  const float step = static_cast<float>(M_PI / M);
  for (int k = 0; k < M; ++k) {
    const float re = spectrum[k].real(), im = spectrum[k].imag();
    const float omega = k * step;
    // c and s are the real and imaginary parts of the pre-emphasis response at omega. Subtracting
    // half the log of c * c + s * s removes its gain from the spectrum.
    const float c = 1.0f - alpha * std::cos(omega);
    const float s = alpha * std::sin(omega);
    L[k] = 0.5f * std::log(re * re + im * im) - log_n -
           0.5f * std::log(c * c + s * s);
  }

  // Quasi-harmonic peaks.
  if (!(period > 0) || !(sample_rate > 0) || !std::isfinite(period) ||
      !std::isfinite(sample_rate)) {
    KELVO_LOG(LogDebug, "bad pitch period (%f) or sample rate (%f)\n",
              static_cast<double>(period), static_cast<double>(sample_rate));
    return false;
  }
  const float bin = sample_rate / N;
  const float f0 = sample_rate / period;
  const float nyquist = sample_rate * 0.5f;
  // Entry 0 is a placeholder for the curve's start at bin 0; its value is set once the first peak
  // is known.
  std::vector<float> values(1, 0.0f), positions(1, 0.0f);
  values.reserve(200);
  positions.reserve(200);
  // More peaks than this fail as too many anyway; the bound also ends a
  // search that a fundamental below the bin width would keep going.
  const double max_entries = 1.2 * nyquist / f0 + 2;
  // Starts at the bin nearest the fundamental. At 16000 Hz with period 100 and N = 2048, a bin is
  // 7.8125 Hz and f0 is 160 Hz, so p is bin 20, or 156.25 Hz.
  float p = static_cast<float>(RoundToInt(f0 / bin)) * bin;
  while (p < nyquist) {
    // The window reaches half a fundamental to each side; in the same example it covers bins 10 to
    // 30.
    int lo = RoundToInt((p - f0 / 2) / bin);
    if (lo >= M - 1) break;
    int hi = RoundToInt((p + f0 / 2) / bin);
    lo = std::max(lo, 0);
    // Stops one bin short of the last, because the peak test reads L[i + 1].
    hi = std::min(hi, M - 2);
    int best = -1;
    float best_value = -std::numeric_limits<float>::infinity();
    for (int i = lo; i <= hi; ++i) {
      // A window at bin 0 has no left neighbour: the peak test there looks
      // at the right one only.
      const bool above_left = i == 0 || L[i] > L[i - 1];
      if (above_left && L[i] > L[i + 1] && L[i] > best_value) {
        best = i;
        best_value = L[i];
      }
    }
    if (best < 0) {
      // Without a local maximum, the largest value in the middle half is taken, so a slope at the
      // window's edge is not mistaken for a harmonic. Bins 10 to 30 give q = 5 and a search from
      // 15 to 25.
      const int q = (hi - lo + 1) / 4;
      for (int i = lo + q; i <= hi - q; ++i) {
        if (L[i] > best_value) {
          best = i;
          best_value = L[i];
        }
      }
    }
    if (best < 0) {
      // No finite value in the window (a silent frame): the search cannot
      // move on.
      KELVO_LOG(LogDebug, "no spectral peak found near %f Hz\n",
                static_cast<double>(p));
      return false;
    }
    values.push_back(best_value);
    positions.push_back(static_cast<float>(best));
    // Already too many: the count check below reports it.
    if (values.size() > max_entries) break;
    const float next = best * bin + f0;
    // With a period of 1000000 at 16000 Hz, f0 is 0.016 Hz and the window is bin 0 alone. The
    // first pass moves p from 0 to 0.016, the second computes 0.016 again, and the search ends
    // here.
    if (!(next > p)) {
      KELVO_LOG(LogDebug, "quasi-harmonic search does not advance at %f Hz\n",
                static_cast<double>(p));
      return false;
    }
    p = next;
  }
  // Repeats the last peak at bin M so that the curve covers the whole range. It also ensures that
  // values[1] exists below when the loop found no peak.
  values.push_back(values.back());
  positions.push_back(static_cast<float>(M));
  values[0] = values[1] - 1.381551f;
  // Leaves out the two end points, which are not harmonics. With f0 = 160 Hz and a Nyquist
  // frequency of 8000 Hz, 50 are expected and about 40 to 60 are accepted.
  const int count = static_cast<int>(values.size()) - 2;
  const float expected = nyquist / f0;
  if (count < 0.8f * expected) {
    KELVO_LOG(LogDebug,
              "found too few quasi-harmonics (expected %d, found %d)\n",
              SaturatingCast<int>(expected), count);
    return false;
  }
  if (count > 1.2f * expected) {
    KELVO_LOG(LogDebug,
              "found too many quasi-harmonics (expected %d, found %d)\n",
              SaturatingCast<int>(expected), count);
    return false;
  }

  // Envelope.
  sigmod::InterpolatorSplines<float> spline;
  sigmod::InterpolatorLinear<float> linear;
  if (!spline.Initialize(positions, values) ||
      !linear.Initialize(positions, values)) {
    KELVO_LOG(LogDebug, "cannot interpolate the quasi-harmonic peaks\n");
    return false;
  }
  // With bins of 7.8125 Hz the blend runs from bin 256 to 320, and at bin 288 both curves weigh
  // one half. If both limits round to the same bin, the blending branch is never entered, so its
  // division by k2 - k1 cannot be by zero.
  const int k1 = RoundToInt(2000 / bin);
  const int k2 = RoundToInt(2500 / bin);
  std::vector<float> result(M);
  for (int k = 0; k < M; ++k) {
    const float position = static_cast<float>(k);
    if (k < k1) {
      result[k] = spline.Interpolate(position);
    } else if (k < k2) {
      const float t = static_cast<float>(k - k1) / (k2 - k1);
      result[k] = (1 - t) * spline.Interpolate(position) +
                  t * linear.Interpolate(position);
    } else {
      result[k] = linear.Interpolate(position);
    }
  }
  envelope->swap(result);
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
