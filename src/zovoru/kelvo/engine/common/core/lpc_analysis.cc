/*
 * Turns a signal into per-mark filter rows and gains, and turns such rows and gains back into
 * shaped noise. Analysis windows a frame around each mark, pre-emphasises it, and passes its
 * autocorrelation through Levinson-Durbin, clamping the result. Synthesis runs seeded noise
 * through a lattice filter whose coefficients glide from mark to mark, undoes the pre-emphasis,
 * then measures the noise at each mark and scales it to the wanted gain. The remaining functions
 * are helpers without shared state; analysis itself uses the autocorrelation, clamping and step-up
 * ones.
 */
#include "zovoru/kelvo/engine/common/core/lpc_analysis.h"

#include <algorithm>
#include <cmath>

#include "zovoru/kelvo/engine/dsp/core/artool.h"

namespace zovoru {
namespace kelvo {
namespace {

// These two must stay equal: the feedback in SynthesizeLpcNoise is the inverse of the difference
// taken in AnalyzeLpcAtPitchMarks, so unequal values would tilt the spectrum.
const double kPreEmphasis = 0.96;
const double kDeEmphasis = 0.96;
// Reflection coefficients are kept strictly inside the unit interval: a
// coefficient of magnitude 1 or more makes the lattice filter unstable.
const double kReflectionLimit = 0.999;
// Half of the window over which the synthesis measures its energy, seconds.
const double kMeasuringHalfWindow = 0.01;
const uint32 kNoiseSeed = 814;

// Hann window without its zero end points: 0.5 (1 - cos(2 pi (i + 1) /
// (size + 1))) for i < size.
std::vector<double> HannWindow(int size) {
  // Size 3 gives 0.5, 1, 0.5. No weight is zero, so the sum of the weights is above 0 for any size
  // from 1 up and can be divided by.
  std::vector<double> w(size);
  for (int i = 0; i < size; ++i) {
    w[i] = 0.5 * (1.0 - std::cos(2.0 * M_PI * (i + 1) / (size + 1)));
  }
  return w;
}

// Writes the neutral LPC row (1, 0, ..., 0), reflection row (zeros) and gain.
void WriteNeutralFrame(int order, double* lpc, double* reflection,
                       double* gain) {
  lpc[0] = 1.0;
  for (int j = 1; j <= order; ++j) lpc[j] = 0.0;
  for (int j = 0; j < order; ++j) reflection[j] = 0.0;
  *gain = 0.0;
}

}  // namespace

bool AnalyzeLpcAtPitchMarks(const double* x, int length, const int32* marks,
                            int num_marks, int frame_length, int order,
                            double* lpc, double* gains, double* reflection) {
  if (order < 0) return false;
  const int n = frame_length;
  // Rows used when the caller wants no LPC or no reflection output.
  std::vector<double> lpc_scratch(order + 1), reflection_scratch(order);
  bool all_inside = n >= 1;
  // Even without a usable frame length the outputs are filled with neutral rows, so the caller
  // never reads unset values. A negative order returns earlier and writes nothing.
  if (n < 1) {
    for (int m = 0; m < num_marks; ++m) {
      WriteNeutralFrame(
          order, lpc != nullptr ? lpc + m * (order + 1) : lpc_scratch.data(),
          reflection != nullptr ? reflection + m * order
                                : reflection_scratch.data(),
          &gains[m]);
    }
    return false;
  }
  // An odd length is centred on the mark: 5 gives half = 3 and covers mark - 2 to mark + 2. An
  // even length has its extra sample after the mark: 4 covers mark - 1 to mark + 2.
  const int half = (n + 1) / 2;
  const std::vector<double> w = HannWindow(n);
  double weight_sum = 0.0;
  for (double v : w) weight_sum += v;

  std::vector<double> weighted(n), emphasised(n), r(order + 1);
  for (int m = 0; m < num_marks; ++m) {
    double* a = lpc != nullptr ? lpc + m * (order + 1) : lpc_scratch.data();
    double* k = reflection != nullptr ? reflection + m * order
                                      : reflection_scratch.data();
    const int64 start = static_cast<int64>(marks[m]) - half + 1;
    if (start < 0 || start + n - 1 >= length) {
      WriteNeutralFrame(order, a, k, &gains[m]);
      all_inside = false;
      continue;
    }
    const double* frame = x + start;
    double energy = 0.0;
    for (int i = 0; i < n; ++i) {
      weighted[i] = w[i] * frame[i];
      // The gain is taken from the original samples, before pre-emphasis and mean removal, and
      // each square is weighted by w once. A constant signal of 2 thus gives gain 2 whatever the
      // window.
      energy += w[i] * frame[i] * frame[i];
    }
    double mean = 0.0;
    for (int i = 0; i < n; ++i) {
      emphasised[i] =
          weighted[i] - kPreEmphasis * (i > 0 ? weighted[i - 1] : 0.0);
      mean += emphasised[i];
    }
    mean /= n;
    for (int i = 0; i < n; ++i) emphasised[i] -= mean;
    Autocorrelation(emphasised.data(), n, order, r.data());
    gains[m] = std::sqrt(energy / weight_sum);
    // A zero-energy frame leaves the neutral rows that LevinsonDurbin writes.
    LevinsonDurbin(order, r.data(), a, k);
    // Clamping changes the reflection row, so the LPC row from LevinsonDurbin no longer matches it
    // and is rebuilt. With no LPC output wanted, the rebuild is skipped.
    if (ClampReflectionCoefficients(k, order) && lpc != nullptr) {
      ReflectionToLpc(k, order, a);
    }
  }
  return all_inside;
}

bool SynthesizeLpcNoise(int n, const int32* marks, const double* reflection,
                        const double* gains, int sample_rate, int order,
                        int num_marks, std::vector<double>* output) {
  // Filled before the checks, so that each failing return leaves n zero samples.
  output->assign(n > 0 ? n : 0, 0.0);
  if (n <= 0 || num_marks <= 0 || order < 0) return false;
  if (static_cast<int64>(marks[num_marks - 1]) - marks[0] + 1 != n) {
    return false;
  }
  // Equal neighbouring marks are accepted; they form a segment of length 0.
  for (int m = 0; m + 1 < num_marks; ++m) {
    if (marks[m + 1] < marks[m]) return false;
  }

  // At least one sample on each side, so that the measuring window is never
  // empty (rates below 50 Hz would round it to nothing).
  const int half = std::max(
      1, static_cast<int>(std::lround(kMeasuringHalfWindow * sample_rate)));
  const std::vector<double> g = HannWindow(2 * half);
  double g_sum = 0.0;
  for (double v : g) g_sum += v;

  // The buffer has half extra samples at each end, so the measuring windows of the first and last
  // marks stay inside it. Output sample i is at index half + i.
  const int total = n + 2 * half;
  std::vector<double> noise(total);
  SeededRandom random(kNoiseSeed);
  for (double& u : noise) u = GaussianRandom(0.0, 1.0, &random);

  std::vector<double> b(total);
  // The filter memory is handed from call to call, so the segments must be filtered in order; a
  // fresh state at each mark would break the signal there.
  std::vector<double> state(order, 0.0);
  const double* first_row = reflection;
  const double* last_row =
      reflection + static_cast<int64>(num_marks - 1) * order;
  // Covers the lead-in and the first mark itself. With marks 100, 104, 107 (n = 8) this fills
  // indices 0 to half, the loop fills half + 1 to half + 4 and half + 5 to half + 7, and the tail
  // starts at half + 8.
  InterpolatedLatticeFilter(noise.data(), half + 1, first_row, first_row,
                            &state, b.data());
  for (int m = 0; m + 1 < num_marks; ++m) {
    const int d = marks[m + 1] - marks[m];
    const int at = marks[m] - marks[0] + half + 1;
    InterpolatedLatticeFilter(noise.data() + at, d, reflection + m * order,
                              reflection + (m + 1) * order, &state,
                              b.data() + at);
  }
  InterpolatedLatticeFilter(noise.data() + n + half, half, last_row, last_row,
                            &state, b.data() + n + half);

  // Done before measuring, so that the ratios apply to the noise as it will be heard, and over the
  // lead-in too, so the feedback has settled somewhat by the first mark.
  for (int i = 1; i < total; ++i) b[i] += kDeEmphasis * b[i - 1];

  std::vector<double> ratio(num_marks);
  for (int m = 0; m < num_marks; ++m) {
    const int c = marks[m] - marks[0];
    double sum = 0.0;
    // The window starts at c because of the lead-in: b[c + half] is the mark's own sample.
    for (int i = 0; i < 2 * half; ++i) sum += g[i] * b[c + i] * b[c + i];
    const double measured = std::sqrt(sum / g_sum);
    // Noise that measures nothing cannot be scaled to a gain: keep it silent
    // instead of multiplying by infinity.
    ratio[m] =
        measured > 0.0 && std::isfinite(measured) ? gains[m] / measured : 0.0;
  }

  // The segments below start one sample after their left mark, so the first mark is scaled here.
  b[half] *= ratio[0];
  for (int m = 0; m + 1 < num_marks; ++m) {
    const int c = marks[m] - marks[0];
    const int d = marks[m + 1] - marks[m];
    for (int j = 0; j < d; ++j) {
      // Adjacent marks leave one sample, the one at mark m + 1: it takes
      // that mark's ratio.
      const double t = d > 1 ? static_cast<double>(j) / (d - 1) : 1.0;
      // For d = 4, t runs 0, 1/3, 2/3, 1: the sample just after mark m takes ratio[m] in full and
      // mark m + 1 takes its own.
      b[c + 1 + j + half] *= (1.0 - t) * ratio[m] + t * ratio[m + 1];
    }
  }
  std::copy(b.begin() + half, b.begin() + half + n, output->begin());
  return true;
}

bool ClampReflectionCoefficients(double* k, int order) {
  bool clamped = false;
  for (int j = 0; j < order; ++j) {
    // Only values at or beyond the unit limits are replaced; 0.9995 stays as it is and does not
    // count as clamped.
    if (k[j] >= 1.0) {
      k[j] = kReflectionLimit;
      clamped = true;
    } else if (k[j] <= -1.0) {
      k[j] = -kReflectionLimit;
      clamped = true;
    }
  }
  return clamped;
}

void ReflectionToLpc(const double* k, int order, double* a) {
  a[0] = 1.0;
  if (order <= 0) return;
  std::vector<double> previous(order + 1);
  for (int i = 1; i <= order; ++i) {
    // Each new a[j] needs the old a[i - j], which the loop may already have overwritten, hence the
    // copy. For k = (0.5, 0.2) the row grows from (1, 0.5) to (1, 0.6, 0.2).
    std::copy(a, a + i, previous.begin());
    for (int j = 1; j < i; ++j) a[j] = previous[j] + k[i - 1] * previous[i - j];
    a[i] = k[i - 1];
  }
}

double WeightedRms(const double* w, const double* x, int n, double normaliser) {
  // Nothing to normalise by: no energy rather than NaN.
  if (!(normaliser > 0.0)) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += w[i] * x[i] * x[i];
  return std::sqrt(sum / normaliser);
}

double Rms(const double* x, int n) {
  if (n <= 0) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += x[i] * x[i];
  return std::sqrt(sum / n);
}

void Autocorrelation(const double* x, int n, int max_lag, double* r) {
  for (int k = 0; k <= max_lag; ++k) {
    double sum = 0.0;
    // Lags of n or more have no pairs and give 0, so an order above the frame length is still well
    // defined.
    for (int i = 0; i + k < n; ++i) sum += x[i] * x[i + k];
    r[k] = sum;
  }
}

void ApplyFirstOrderFeedback(std::vector<double>* x, double a) {
  double previous = 0.0;
  for (double& v : *x) {
    // Uses the output just written, not the input: with a = 0.5, (1, 0, 0) becomes (1, -0.5,
    // 0.25).
    v -= a * previous;
    previous = v;
  }
}

void ApplyGainRatios(const double* x, const int32* marks, int num_marks,
                     const double* old_gains, const double* new_gains, int n,
                     double* y) {
  if (n <= 0) return;
  if (num_marks <= 0) {
    std::copy(x, x + n, y);
    return;
  }
  std::vector<double> f(num_marks);
  for (int m = 0; m < num_marks; ++m) {
    f[m] = old_gains[m] > 0.0 ? new_gains[m] / old_gains[m] : 0.0;
  }
  // Up to and including the first mark: the first factor.
  for (int t = 0; t < n; ++t) y[t] = x[t] * f[0];
  // Overwrites what the first pass wrote after the first mark, reading x again; y must therefore
  // not share storage with x, or samples would be scaled twice.
  for (int m = 0; m + 1 < num_marks; ++m) {
    const int64 d = static_cast<int64>(marks[m + 1]) - marks[m];
    for (int64 j = 1; j <= d; ++j) {
      const int64 t = marks[m] + j;
      if (t < 0) continue;
      if (t >= n) break;
      // Marks 10 and 14 give s = 0.25, 0.5, 0.75, 1 at samples 11 to 14, so each mark gets exactly
      // its own factor.
      const double s = static_cast<double>(j) / d;
      y[t] = x[t] * ((1.0 - s) * f[m] + s * f[m + 1]);
    }
  }
  // The lower bound of 0 covers a last mark that lies before the signal.
  for (int64 t =
           std::max<int64>(0, static_cast<int64>(marks[num_marks - 1]) + 1);
       t < n; ++t) {
    y[t] = x[t] * f[num_marks - 1];
  }
}

void FillGaussianNoise(std::vector<double>* v) {
  SeededRandom random(kNoiseSeed);
  for (double& u : *v) u = GaussianRandom(0.0, 1.0, &random);
}

}  // namespace kelvo
}  // namespace zovoru
