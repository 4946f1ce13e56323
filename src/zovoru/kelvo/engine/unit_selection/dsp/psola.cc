/*
 * Changes the duration, pitch, level and frequency scale of a unit by pitch-synchronous
 * overlap-add. Input comes first, since setting it resets the scale factors to 1 and the factors
 * are stored per analysis mark. Transform then picks a source mark for each output frame, places
 * the frames, adds up their windowed samples, applies power, tapers and resamples. The frame map
 * and the synthesis marks are parallel arrays shared by these steps, with one entry per output
 * frame. The unit itself changes only in WriteUnitAudio, so a failed Transform leaves it intact.
 */
#include "zovoru/kelvo/engine/unit_selection/dsp/psola.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/lpc_analysis.h"
#include "zovoru/kelvo/engine/dsp/core/interpolator_base.h"
#include "zovoru/kelvo/engine/dsp/core/polyphase_resample.h"
#include "zovoru/kelvo/engine/unit_selection/audio/time_warper.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/unit_tapering.h"

namespace sigmod {

// Both limits are allowed values and an empty vector passes. NaN needs its own test because it
// compares false with either limit and would slip through.
bool CheckVectorBounds(const std::vector<float>& values, float lo, float hi) {
  for (size_t i = 0; i < values.size(); ++i) {
    const float v = values[i];
    if (std::isnan(v) || v < lo || v > hi) {
      KELVO_LOG_ERROR("vector[%d] = %f is out of bounds: [ %f %f ]",
                      static_cast<int>(i), v, lo, hi);
      return false;
    }
  }
  return true;
}

}  // namespace sigmod

namespace zovoru {
namespace kelvo {
namespace {

// Grid abscissae 0, 0.005, 0.010, ... as a single-precision running sum.
template <typename T>
std::vector<T> TimeGrid(size_t n) {
  std::vector<T> x(n);
  // The sum is rounded to single precision at each step, so later points may differ slightly from
  // i * 0.005.
  float t = 0;
  for (size_t i = 0; i < n; ++i) {
    x[i] = static_cast<T>(t);
    t = static_cast<float>(static_cast<double>(t) + 0.005);
  }
  return x;
}

// Halves away from zero, in double.
int32 RoundToInt(double v) { return static_cast<int32>(std::round(v)); }

// Appends zeros up to `size` samples.
void GrowTo(int64 size, std::vector<double>* v) {
  // The vector never shrinks here. New samples start at zero because frames are added into them
  // with +=.
  if (size > static_cast<int64>(v->size())) v->resize(size, 0.0);
}

}  // namespace

// Saturates instead of wrapping and cuts the fraction toward zero, so 12.7 becomes 12 and 40000
// becomes 32767.
void DoubleToInt16Samples(const std::vector<double>& in,
                          std::vector<int16>* out) {
  out->resize(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const double v = in[i];
    int16 s;
    // NaN has to be caught first: it fails both range tests and would reach the cast, whose result
    // is undefined for it.
    if (std::isnan(v)) {
      s = 0;
    } else if (v >= 32767.0) {
      s = 32767;
    } else if (v <= -32768.0) {
      s = -32768;
    } else {
      s = static_cast<int16>(v);
    }
    (*out)[i] = s;
  }
}

Psola::Psola() : random_(kRandomSeed) {}

bool Psola::Initialize(const UnitAudio* unit) {
  if (unit == nullptr) {
    KELVO_LOG_ERROR("No unit audio is given to PSOLA");
    return false;
  }
  if (!SetInput(unit->pitchmarks, unit->voicing, unit->samples,
                static_cast<int32>(unit->sampling_rate))) {
    return false;
  }
  // SetInput has just put the midpoint between the first and last mark here. The unit's own middle
  // replaces it, so this line must come after that call.
  unit_mid_sample_ = unit->mid_frame_centre;
  return true;
}

// Loads a signal and returns the scale factors to 1, so factors must be set after it. On failure
// the sample rate and signal have already been replaced.
bool Psola::SetInput(const std::vector<int32>& pitchmarks,
                     const BitVector& voicing,
                     const std::vector<int16>& samples, int32 sample_rate) {
  sample_rate_ = static_cast<float>(sample_rate);
  signal_.assign(samples.begin(), samples.end());
  max_amplitude_ = 32767.0;
  // The samples must be in place by now, since the mark check compares the last mark with the
  // signal length.
  if (!SetPitchmarks(pitchmarks, voicing)) return false;
  unit_mid_sample_ =
      (analysis_pitchmarks_.front() + analysis_pitchmarks_.back()) / 2;
  const std::vector<double> ones(analysis_pitchmarks_.size(), 1.0);
  return SetDoubleScaleFactors(ones, ones, ones, false);
}

bool Psola::SetPitchmarks(const std::vector<int32>& pitchmarks,
                          const BitVector& voicing) {
  if (pitchmarks.empty()) {
    KELVO_LOG_ERROR("No pitchmark information is available!");
    return false;
  }
  if (pitchmarks.size() != voicing.size()) {
    KELVO_LOG_ERROR(
        "number of analysis pitchmarks (%d) and their corresponding voicing "
        "values (%d) should be equal",
        static_cast<int>(pitchmarks.size()), static_cast<int>(voicing.size()));
    return false;
  }
  // Checking before assigning means that refused marks leave the earlier marks and voicing
  // untouched.
  if (!ValidatePitchmarks(pitchmarks)) return false;
  analysis_pitchmarks_ = pitchmarks;
  voicing_.assign(pitchmarks.size(), false);
  for (uint32 i = 0; i < voicing.size(); ++i) voicing_[i] = voicing[i];
  return true;
}

// Guarantees what the later steps divide by and index with: a first mark above 0, gaps of at least
// 6 samples and at least 5 samples from the last mark to the last sample. With 901 samples the
// last mark may be at most 895.
bool Psola::ValidatePitchmarks(const std::vector<int32>& pm) const {
  const int32 n = static_cast<int32>(pm.size());
  if (n == 0) {
    KELVO_LOG_ERROR("No pitchmarks are supplied!");
    return false;
  }
  if (pm[0] <= 0) {
    KELVO_LOG_ERROR(
        "Psola::ValidatePitchmarks: 1-rst pitchmark[%d] = %d, is negative", 0,
        pm[0]);
    return false;
  }
  for (int32 i = 1; i < n; ++i) {
    // The sum is widened to 64 bits so that a mark near the int32 limit cannot overflow.
    if (pm[i] <= static_cast<int64>(pm[i - 1]) + 5) {
      KELVO_LOG_ERROR(
          "Psola::ValidatePitchmarks: incorrect pitchmark ordering: "
          "(pitchmark[%d] = %d) < (pitchmark[%d] = %d)",
          i - 1, pm[i - 1], i, pm[i]);
      return false;
    }
  }
  if (pm[n - 1] >= static_cast<int64>(signal_.size()) - 5) {
    KELVO_LOG_ERROR(
        "Psola::ValidatePitchmarks: last pitchmark[%d] = %d, goes beyond end "
        "of signal",
        n - 1, pm[n - 1]);
    return false;
  }
  return true;
}

template <typename T>
bool Psola::CheckFactorBounds(const std::vector<T>& values,
                              const std::string& name) const {
  for (size_t i = 0; i < values.size(); ++i) {
    const T v = values[i];
    if (std::isnan(v) || v < min_factor_ || v > max_factor_) {
      KELVO_LOG_ERROR(
          "factor: %s[%d] = %f is out of bounds [%f, %f]", name.c_str(),
          static_cast<int>(i), static_cast<double>(static_cast<float>(v)),
          static_cast<double>(min_factor_), static_cast<double>(max_factor_));
      return false;
    }
  }
  return true;
}

// Turns a factor list into one value per analysis mark. An empty list means 1 everywhere and a
// single value holds for the whole unit. Longer lists need exactly one value per mark, or with
// `by_time` are read as a 5 ms contour and interpolated at the marks.
template <typename T>
bool Psola::SetGenericScaleFactor(const std::vector<T>& input,
                                  const std::string& name, bool by_time,
                                  std::vector<double>* out) {
  const int32 n = num_marks();
  out->assign(n, 1.0);
  if (input.empty()) return true;
  // A lone value is checked like any other: a zero or non-finite f0 factor
  // would divide the synthesis periods by zero.
  if (!CheckFactorBounds(input, name)) {
    KELVO_LOG_ERROR("Incorrect factors `%s` were given to PSOLA", name.c_str());
    return false;
  }
  if (input.size() == 1) {
    out->assign(n, static_cast<double>(input[0]));
    return true;
  }
  if (!by_time) {
    if (static_cast<int32>(input.size()) != n) {
      KELVO_LOG_ERROR(
          "Psola::SetGenericScaleFactor: invalid input_scale_factor length "
          "(%d); number of analysis frames = %d",
          static_cast<int>(input.size()), n);
      return false;
    }
    for (int32 i = 0; i < n; ++i) (*out)[i] = static_cast<double>(input[i]);
    return true;
  }
  // A list of two is padded to three by repeating its last value, so the interpolator gets at
  // least three points and the contour stays level over the added step.
  std::vector<T> copy(input);
  while (copy.size() < 3) copy.push_back(input.back());
  const std::vector<T> grid = TimeGrid<T>(copy.size());
  sigmod::InterpolatorLinear<T> interpolator;
  if (!interpolator.Initialize(grid.data(), copy.data(),
                               static_cast<int>(copy.size()))) {
    LOG(ERROR) << "Error: !(interpolator.Initialize( 0.0, 0.005, "
                  "input_scale_factor_copy))";
    return false;
  }
  for (int32 i = 0; i < n; ++i) {
    // A mark at sample 400 and 16000 Hz gives 0.025 s, which falls on the grid point with index 5.
    const float t = static_cast<float>(analysis_pitchmarks_[i]) / sample_rate_;
    (*out)[i] =
        static_cast<double>(interpolator.Interpolate(static_cast<T>(t)));
  }
  return true;
}

// The factors are installed one after the other, each once it has passed. A refused f0 therefore
// leaves the new durations beside the former f0 and power factors.
template <typename T>
bool Psola::SetScaleFactorsOf(const std::vector<T>& duration,
                              const std::vector<T>& f0,
                              const std::vector<T>& power, bool by_time) {
  std::vector<double> values;
  if (!SetGenericScaleFactor(duration, "dur", by_time, &values)) return false;
  duration_factors_.swap(values);
  if (!SetGenericScaleFactor(f0, "f0", by_time, &values)) return false;
  f0_factors_.swap(values);
  if (!SetGenericScaleFactor(power, "power", by_time, &values)) return false;
  power_factors_.swap(values);
  return true;
}

bool Psola::SetScaleFactors(const std::vector<float>& duration,
                            const std::vector<float>& f0,
                            const std::vector<float>& power, bool by_time) {
  return SetScaleFactorsOf(duration, f0, power, by_time);
}

bool Psola::SetDoubleScaleFactors(const std::vector<double>& duration,
                                  const std::vector<double>& f0,
                                  const std::vector<double>& power,
                                  bool by_time) {
  return SetScaleFactorsOf(duration, f0, power, by_time);
}

// Works like the scale factor conversion but with 0, meaning no effect, as the value for an empty
// list. In per-mark mode extra values are ignored, where the scale factors demand an exact count.
bool Psola::PulseFactorAtMarks(const std::vector<float>& input,
                               const std::string& name, bool by_time,
                               std::vector<float>* values) const {
  const int32 n = num_marks();
  values->assign(n, 0.0f);
  if (input.empty()) return true;
  if (input.size() < 2) {
    values->assign(n, input[0]);
    return true;
  }
  if (!by_time) {
    // A per-mark factor needs a value for every mark.
    if (static_cast<int32>(input.size()) < n) {
      KELVO_LOG_ERROR(
          "SetPulseEffectFactors: `%s` holds %d values for %d pitch marks",
          name.c_str(), static_cast<int>(input.size()), n);
      return false;
    }
    for (int32 k = 0; k < n; ++k) (*values)[k] = input[k];
    return true;
  }
  const std::vector<float> grid = TimeGrid<float>(input.size());
  sigmod::InterpolatorLinear<float> interpolator;
  if (!interpolator.Initialize(grid.data(), input.data(),
                               static_cast<int>(input.size()))) {
    LOG(ERROR) << "Error: !(interpolator.Initialize(0.0, 0.005, " << name
               << "))";
    return false;
  }
  for (int32 k = 0; k < n; ++k) {
    (*values)[k] = interpolator.Interpolate(
        static_cast<float>(analysis_pitchmarks_[k]) / sample_rate_);
  }
  return true;
}

// Fills four values per analysis mark for OverLapAdd: the second pulse's offset as a fraction of
// the period, its amplitude, the jitter as a fraction of the period, and the shimmer as a loss of
// amplitude. Three empty lists clear the table, which turns the effects off.
bool Psola::SetPulseEffectFactors(const std::vector<float>& secpulse,
                                  const std::vector<float>& jitter,
                                  const std::vector<float>& shimmer,
                                  bool by_time) {
  if (secpulse.empty() && jitter.empty() && shimmer.empty()) {
    pulse_effects_.clear();
    return true;
  }
  // Reseeding on each call makes the same factors give the same audio, however often the object
  // was used before.
  random_.Seed(kRandomSeed);
  const int32 n = num_marks();
  // The table is zeroed before the checks, so a list out of bounds leaves zeros behind, and zeros
  // mean no effect.
  pulse_effects_.assign(4 * static_cast<size_t>(n), 0.0);
  if (!sigmod::CheckVectorBounds(secpulse, -0.5f, 0.5f)) {
    KELVO_LOG_ERROR("SetPulseEffectFactors: `secpulse` is out of bounds");
    return false;
  }
  if (!sigmod::CheckVectorBounds(jitter, 0.0f, 0.5f)) {
    KELVO_LOG_ERROR("SetPulseEffectFactors: `jitter` is out of bounds");
    return false;
  }
  if (!sigmod::CheckVectorBounds(shimmer, 0.0f, 0.5f)) {
    KELVO_LOG_ERROR("SetPulseEffectFactors: `shimmer` is out of bounds");
    return false;
  }
  auto draw = [this]() {
    return static_cast<float>(random_.Next() >> 16) / 32767.0f - 0.5f;
  };
  // The order of the draws is part of the result: jitter, then shimmer, then two per mark for the
  // second pulse. Marks that are skipped draw nothing, so reordering the loops or changing a skip
  // alters the random values that follow.
  std::vector<float> v;
  if (!jitter.empty()) {
    if (!PulseFactorAtMarks(jitter, "jitter", by_time, &v)) return false;
    for (int32 k = 0; k < n; ++k) {
      if (v[k] == 0) continue;
      const float u = draw();
      // The random part grows with the factor up to a cap. A factor of 0.004 varies by u * 0.004,
      // while 0.1 hits the cap of 0.01 and varies by u * 0.02.
      pulse_effects_[4 * k + 2] = v[k] + 2 * u * std::min(0.5f * v[k], 0.01f);
    }
  }
  if (!shimmer.empty()) {
    if (!PulseFactorAtMarks(shimmer, "shimmer", by_time, &v)) return false;
    for (int32 k = 0; k < n; ++k) {
      if (!(v[k] < 1.0f)) continue;
      const float u = draw();
      pulse_effects_[4 * k + 3] = v[k] + 2 * u * std::min(0.5f * v[k], 0.01f);
    }
  }
  if (!secpulse.empty()) {
    if (!PulseFactorAtMarks(secpulse, "secpulse", by_time, &v)) return false;
    for (int32 k = 0; k < n; ++k) {
      if (v[k] == 0) continue;
      const float u = draw();
      // Half the factor sets the place of the second pulse, and a negative value puts it before
      // the main one. A factor of 0.2 gives 0.1 + 0.1 * u, and -0.2 gives -0.1 + 0.2 * u.
      pulse_effects_[4 * k] =
          v[k] < 0 ? 0.5f * v[k] + 2 * u * 0.1f : 0.5f * v[k] + 2 * u * 0.05f;
      const float u2 = draw();
      pulse_effects_[4 * k + 1] = 0.5f + 2 * u2 * 0.1f;
    }
  }
  return true;
}

// Stores the nearest factor that two sampling rates in steps of 100 can express and returns it, so
// the caller may get a value other than the one asked for. An argument out of range, or NaN,
// returns 1 but leaves the stored factor alone.
float Psola::SetFrequencyScaleFactor(float q) {
  if (!(q >= 0.5f && q <= 1.5f)) {
    KELVO_LOG_ERROR(
        "requested frequency scaling factors (%f) are out of range [0.5, "
        "1.5].",
        q);
    return 1.0f;
  }
  const float r = sample_rate_ / rate_quantum_;
  const int32 in_rate = static_cast<int32>(std::roundf(r) * 100);
  const int32 out_rate = static_cast<int32>(std::roundf(r / q) * 100);
  if (out_rate <= 0) return frequency_scale_factor_;
  // With r = 160 and q = 1.1 the rates are 16000 and 14500, so the factor becomes 1.1034.
  // Transform derives its rates from this stored value, which keeps the pitch and duration
  // compensation in step with the resampling.
  frequency_scale_factor_ =
      static_cast<float>(in_rate) / static_cast<float>(out_rate);
  return frequency_scale_factor_;
}

// Estimates the output size before any frame is made. A voiced mark with duration factor 2 and f0
// factor 1.5 counts as 3 frames, because shorter periods need more of them; an unvoiced mark
// counts its duration factor alone.
int32 Psola::EstimateSynthesisFrameCount() const {
  double sum = 0;
  for (int32 k = 0; k < num_marks(); ++k) {
    sum += Voiced(k) ? duration_factors_[k] * f0_factors_[k]
                     : duration_factors_[k];
  }
  // Written as a negation so that NaN is caught too. The value returned lies above the limit
  // Transform checks, and the cast below cannot overflow.
  if (!(sum < 2e9)) return kMaxSynthesisFrames + 1;
  return static_cast<int32>(std::ceil(sum));
}

// ---------------------------------------------------------------------------
// Frame mapping and synthesis pitch marks.

int32 Psola::AnalysisPeriod(int32 k) const {
  // The period that begins at mark k. Index -1 stands for the stretch before the first mark, and
  // the last mark's period runs to the final sample.
  const std::vector<int32>& pm = analysis_pitchmarks_;
  const int32 n = num_marks();
  if (k < 0) return pm[0];
  if (k >= n - 1) return signal_length() - 1 - pm[n - 1];
  return pm[k + 1] - pm[k];
}

// The analysis period divided by the f0 factor, and multiplied by the frequency factor to make up
// for the later resampling. A period of 100 with factor 1.25 becomes 125 and is resampled back to
// 100. Unvoiced periods keep their length, and index -1 takes the factors of mark 0.
int32 Psola::SynthesisPeriod(int32 k) const {
  const int32 n = num_marks();
  const int32 j = std::max<int32>(0, std::min(k, n - 1));
  const int32 period = AnalysisPeriod(k);
  if (!Voiced(j)) return period;
  const double ratio =
      f0_factors_[j] / static_cast<double>(frequency_scale_factor_);
  return static_cast<int32>(
      std::roundf(static_cast<float>(period) / static_cast<float>(ratio)));
}

// Looks two marks to each side. Indices past the ends are clamped, so the unit's edges do not
// count as transitions.
bool Psola::IsNearVoicingTransition(int32 k) const {
  const int32 n = num_marks();
  const bool v = Voiced(k);
  for (int32 d : {-2, -1, 1, 2}) {
    const int32 j = std::max<int32>(0, std::min(k + d, n - 1));
    if (Voiced(j) != v) return true;
  }
  return false;
}

// Walks two positions along the unit: `target`, where the current mark should end up after
// stretching, and `clock`, how far the chosen frames reach. A mark is repeated while the clock
// lags and skipped when it is ahead. With periods of 100, unit pitch and eight voiced marks,
// duration 2 uses each mark twice, and duration 0.5 yields the marks 0, 3, 5, 7.
bool Psola::MapFrames() {
  const std::vector<int32>& pm = analysis_pitchmarks_;
  const int32 n = num_marks();
  const double q = frequency_scale_factor_;
  map_frames_.clear();
  map_frames_.reserve(2 * static_cast<size_t>(n));
  int32 c = 0;
  bool locked = IsNearVoicingTransition(0);
  // Near a change of voicing the stretch is left out, so that transitions keep their natural
  // length.
  int64 target =
      locked ? pm[0] : RoundToInt(pm[0] * (q * duration_factors_[0]));
  int64 clock = SynthesisPeriod(-1);
  map_frames_.push_back(0);
  int32 uses = 1;
  while (true) {
    const int64 candidate = clock + SynthesisPeriod(c - 1);
    // The 10 samples of tolerance absorb rounding of the periods. A locked mark is used at most
    // once and others at most 20 times, which bounds the map however large the factor is.
    if (candidate <= target + 10 && (uses == 0 || (!locked && uses <= 19))) {
      map_frames_.push_back(c);
      clock = candidate;
      ++uses;
      continue;
    }
    ++c;
    if (c >= n) break;
    locked = IsNearVoicingTransition(c);
    // The target moves to the stretched position of mark c: the period
    // before it, stretched by the duration factor of the mark that begins
    // it, which is also the period the synthesis clock advances by.
    const int32 period = AnalysisPeriod(c - 1);
    target +=
        locked ? period : RoundToInt(period * (q * duration_factors_[c - 1]));
    uses = 0;
  }
  // The output has to end on the unit's last mark so that its own tail closes it. The final entry
  // is replaced, not followed by another, so the frame count stays the same.
  if (map_frames_.back() != n - 1) map_frames_.back() = n - 1;
  synthesis_pitchmarks_.assign(map_frames_.size(), 0);
  return ComputeSynthesisPitchmarks();
}

// Places each frame at a distance from the one before that depends on the voicing of its source
// mark and the mark before that. Repeats of mark 0 reuse the first distance, since there is no
// earlier mark to measure from.
bool Psola::ComputeSynthesisPitchmarks() {
  const std::vector<int32>& pm = analysis_pitchmarks_;
  const std::vector<int32>& map = map_frames_;
  const std::vector<double>& f = f0_factors_;
  const int32 n = num_marks();
  const int32 m = static_cast<int32>(map.size());
  const double q = frequency_scale_factor_;
  std::vector<int32>& s = synthesis_pitchmarks_;
  s.assign(m, 0);
  if (m == 0) return true;
  double inc = RoundToInt(pm[0] / (f[0] / q));
  s[0] = static_cast<int32>(inc);
  int32 rc = 0;
  int32 run = 1;
  for (int32 i = 1; i < m; ++i) {
    const int32 k = map[i];
    if (k > 0) {
      rc = map[i - 1] == k ? rc + 1 : 0;
      const int32 pb = pm[k] - pm[k - 1];
      const double rp = f[k - 1] / q;
      const double rn = f[k] / q;
      const bool v_prev = Voiced(k - 1);
      const bool v_cur = Voiced(k);
      if (v_prev && v_cur) {
        if (rc >= 1 && k < n - 1 && Voiced(k + 1)) {
          if (rc == 1) {
            const int32 lim = std::min(i + 10, m - 2);
            // Looks ahead for the end of the run of repeats, over a limited span. If a mark is
            // used three times, `run` becomes 3 and the two repeats get the weights 1/3 and 2/3.
            int32 j = i + 1;
            while (j < lim && map[j] == k) ++j;
            run = i >= lim ? 1 : j - i + 1;
          }
          const int32 pf = pm[k + 1] - pm[k];
          // Repeats glide from the period before the mark to the one after it, but only if the two
          // are alike. With 100 and 110 and unit factors the repeats are spaced 103 and 107; a
          // jump of a quarter or more keeps the earlier period throughout.
          if (std::fabs(1.0 - static_cast<double>(pb) / pf) < 0.25) {
            const double a = RoundToInt(pb / rp);
            const double b = RoundToInt(pf / rn);
            const double weight = static_cast<double>(rc) / run;
            inc = RoundToInt(b * weight + (1 - weight) * a);
          } else {
            inc = std::roundf(static_cast<float>(pb) / static_cast<float>(rp));
          }
        } else {
          inc = std::roundf(static_cast<float>(pb) / static_cast<float>(rp));
        }
      } else if (!v_prev && !v_cur) {
        inc = pb;
      } else if (v_cur) {
        const float r = static_cast<float>(rn);
        // At an onset the interval before the mark is not a pitch period. When the pitch changes
        // strongly, the first voiced period, scaled, is used as the distance; otherwise the
        // original interval is kept.
        if ((r > 1.2f || r < 0.85f) && k < n - 1 && Voiced(k + 1)) {
          inc = std::roundf(static_cast<float>(pm[k + 1] - pm[k]) / r);
        } else {
          inc = pb;
        }
      } else {
        inc = std::roundf(static_cast<float>(pb) / static_cast<float>(rp));
      }
    }
    s[i] = static_cast<int32>(s[i - 1] + inc);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Overlap-add.

bool Psola::ValidateMapSanity() const {
  // The steps after this index the marks with map entries directly, so an entry out of range has
  // to stop the work here.
  const int32 n = num_marks();
  for (int32 k : map_frames_) {
    if (k < 0 || k >= n) {
      KELVO_LOG_ERROR(
          "Psola::ValidateMapSanity: `map_frames_` (= %d) index is out of "
          "bounds [0, %d)",
          k, n);
      return false;
    }
  }
  return true;
}

// Builds a window of c + d values with its peak at index c. The slopes are no longer than the
// analysis sides a and b, and the rest is zero: with a = 100 and c = 150 the first 50 values are 0
// and the rise fills 50 to 149. The first frame has no rise and the last no fall, so the unit's
// outer edges keep their level. Returns the sum for normalizing energies.
double Psola::BuildWindow(int32 i, int32 a, int32 b, int32 c, int32 d,
                          std::vector<double>* window) const {
  const int32 m = static_cast<int32>(map_frames_.size());
  const double kTwoPi = 6.283185307179586;
  c = std::max<int32>(c, 0);
  d = std::max<int32>(d, 0);
  window->assign(static_cast<size_t>(c) + d, 0.0);
  std::vector<double>& w = *window;
  if (a > 0) {
    const int32 l = std::min(a, c);
    for (int32 j = 0; j < l; ++j) {
      w[c - l + j] = i <= 0 ? 1.0 : 0.5 * (1 - std::cos(kTwoPi * 0.5 * j / l));
    }
  }
  if (b > 0) {
    const int32 r = std::min(b, d);
    for (int32 j = 0; j < r; ++j) {
      w[c + j] = i >= m - 1 ? 1.0 : 0.5 * (1 + std::cos(kTwoPi * 0.5 * j / r));
    }
  }
  double sum = 0;
  for (double v : w) sum += v;
  return sum;
}

bool Psola::ComputeSynthesisFrames() {
  const std::vector<int32>& pm = analysis_pitchmarks_;
  const std::vector<int32>& s = synthesis_pitchmarks_;
  const int32 n = num_marks();
  const int32 m = static_cast<int32>(map_frames_.size());
  const int32 length = signal_length();
  frames_.assign(m, SynthesisFrame());
  std::vector<double> w;
  for (int32 i = 0; i < m; ++i) {
    const int32 k = map_frames_[i];
    SynthesisFrame frame;
    frame.frame_index = i;
    frame.analysis_left = k == 0 ? pm[0] : pm[k] - pm[k - 1];
    frame.analysis_right =
        k == n - 1 ? length - 1 - pm[n - 1] : pm[k + 1] - pm[k];
    frame.synthesis_left = i == 0 ? s[0] : s[i] - s[i - 1];
    // The last frame has no successor to measure to, so it gets the scaled period after the final
    // mark, which the map is known to end on.
    frame.synthesis_right =
        i == m - 1 ? SynthesisPeriod(n - 1) : s[i + 1] - s[i];
    if (frame.analysis_right == 0) frame.analysis_right = frame.analysis_left;
    if (frame.analysis_left == 0) frame.analysis_left = frame.analysis_right;
    if (frame.analysis_right == 0) {
      frame.analysis_right = frame.synthesis_right;
      frame.analysis_left = frame.synthesis_left;
    }
    const int32 ta = frame.analysis_left + frame.analysis_right;
    // Stopping here leaves the later frames at their defaults. OverLapAdd sees the false result
    // and uses none of them.
    if (ta > 2048) {
      KELVO_LOG(LogWarn, "analysis window is too big (Ta = %d)", ta);
      return false;
    }
    // Analysis lengths are passed for both sides, so the energy describes the source frame and
    // does not depend on how far apart the output frames are.
    const double wsum =
        BuildWindow(i, frame.analysis_left, frame.analysis_right,
                    frame.analysis_left, frame.analysis_right, &w);
    const int32 c = pm[k];
    const int32 start = std::max<int32>(c - frame.analysis_left, 0);
    const int32 end = std::min<int32>(c + frame.analysis_right, length - 1);
    double acc = 0;
    for (int32 j = start; j < end; ++j) {
      const int32 wi = j - c + frame.analysis_left;
      if (wi < 0 || wi >= static_cast<int32>(w.size())) continue;
      acc += w[wi] * signal_[j] * signal_[j];
    }
    // Dividing by the window sum makes this a level: a constant signal of 100 gives 100 whatever
    // the window length.
    frame.energy = wsum > 0 ? std::sqrt(acc / wsum) : 0.0;
    frames_[i] = frame;
  }
  return true;
}

// Fills the span from frame i - 1 to frame e with noise shaped like the source there, because
// repeating one stretch of noise would sound periodic. It needs the frames to be computed and
// frame i - 1 already added. It fades against the neighbours' slopes and adds into the output.
bool Psola::AddNoiseRun(int32 i, int32 e, int32 frame_length,
                        std::vector<double>* noise) {
  const std::vector<int32>& pm = analysis_pitchmarks_;
  const std::vector<int32>& s = synthesis_pitchmarks_;
  const int32 big_n = s[e] - s[i - 1];
  auto anchors = [](double x0, double x1, int32* out) {
    out[0] = static_cast<int32>(x0);
    out[1] = RoundToInt(2.0 / 3.0 * x0 + 1.0 / 3.0 * x1);
    out[2] = RoundToInt(1.0 / 3.0 * x0 + 2.0 / 3.0 * x1);
    out[3] = static_cast<int32>(x1);
  };
  int32 analysis[4];
  int32 synthesis[4];
  // Four points at the ends and thirds of the span pair source with output positions, so the
  // spectrum moves along with time. Output marks 1000 and 1300 give 1000, 1100, 1200 and 1300.
  anchors(pm[map_frames_[i - 1]], pm[map_frames_[e]], analysis);
  anchors(s[i - 1], s[e], synthesis);
  const int order = 16;
  double gains[4];
  double reflection[4 * 16];
  // A frame that does not fit inside the signal gets the neutral predictor;
  // the analysis reports it, but the noise is still usable.
  AnalyzeLpcAtPitchMarks(signal_.data(), signal_length(), analysis, 4,
                         frame_length, order, nullptr, gains, reflection);
  const bool ok =
      SynthesizeLpcNoise(big_n + 1, synthesis, reflection, gains,
                         static_cast<int>(sample_rate_), order, 4, noise);
  // The noise fades in where the previous frame's falling half ends and out
  // under the rising half of frame e.
  std::vector<double> g(big_n + 1, 0.0);
  std::vector<double> w;
  const SynthesisFrame& before = frames_[i - 1];
  BuildWindow(before.frame_index, before.analysis_left, before.analysis_right,
              before.synthesis_left, before.synthesis_right, &w);
  // One minus the falling window makes the frame and the noise sum to full weight at each sample.
  for (int32 t = 0; t < before.synthesis_right && t <= big_n; ++t) {
    const size_t wi = static_cast<size_t>(before.synthesis_left) + t;
    g[t] = 1 - (wi < w.size() ? w[wi] : 0.0);
  }
  const SynthesisFrame& after = frames_[e];
  BuildWindow(after.frame_index, after.analysis_left, after.analysis_right,
              after.synthesis_left, after.synthesis_right, &w);
  for (int32 t = 0; t < after.synthesis_left; ++t) {
    const int32 gi = big_n - after.synthesis_left + t;
    if (gi < 0 || gi > big_n) continue;
    g[gi] = 1 - (static_cast<size_t>(t) < w.size() ? w[t] : 0.0);
  }
  // The stretch between the two fades gets full gain. With a span of 300 and slopes of 100 that is
  // 100 to 200.
  for (int32 t = std::max<int32>(before.synthesis_right, 0);
       t < big_n + 1 - after.synthesis_left; ++t) {
    g[t] = 1.0;
  }
  const int32 b0 = s[i - 1];
  GrowTo(static_cast<int64>(s[e]) - 1, &output_);
  if (static_cast<int32>(noise->size()) < big_n + 1) noise->resize(big_n + 1);
  for (int32 p = std::max<int32>(b0, 0); p < s[e] - 1; ++p) {
    output_[p] += (*noise)[p - b0] * 0.9 * g[p - b0];
  }
  return ok;
}

// Adds the frames into `output_`, which must be empty beforehand. Repeated unvoiced frames are
// replaced by noise, repeated voiced ones get a gain that glides to the next energy, and `t`
// supplies the pulse effects, looked up by source mark. A false return means that the output is
// not to be used.
bool Psola::OverLapAdd(const std::vector<double>& t) {
  const std::vector<int32>& pm = analysis_pitchmarks_;
  const std::vector<int32>& s = synthesis_pitchmarks_;
  const std::vector<int32>& map = map_frames_;
  const int32 n = num_marks();
  const int32 m = static_cast<int32>(map.size());
  const int32 length = signal_length();
  std::vector<double> w;
  w.reserve(1024);
  std::vector<double> noise;
  noise.reserve(4096);
  const int32 frame_length = RoundToInt(0.02 * sample_rate_);
  if (!ValidateMapSanity() || s.size() != map.size() || m == 0) {
    KELVO_LOG_ERROR("OverLapAdd: incorrect mapping");
    return false;
  }
  if (!t.empty() && t.size() != 4 * static_cast<size_t>(n)) {
    KELVO_LOG_ERROR("OverLapAdd: pulse effect table of %d values for %d marks",
                    static_cast<int>(t.size()), n);
    return false;
  }
  output_.reserve(std::max<int64>(0, static_cast<int64>(s[m - 1]) + 512));
  bool ok = ComputeSynthesisFrames();
  const int32 filled = ok ? m : 0;
  int32 rc = 0;
  int32 run = 1;
  int32 run_start = 0;
  int32 run_end = 0;
  for (int32 i = 0; i < m; ++i) {
    if (static_cast<size_t>(i) >= frames_.size() || i >= filled) break;
    const int32 k = map[i];
    const int32 prev = i == 0 ? -1 : map[i - 1];
    const int32 next = i == m - 1 ? -1 : map[i + 1];
    const bool edge = i == 0 || i == m - 1;
    // Noise is used only if the mark and both its neighbours are unvoiced. The distance from the
    // end ensures that a normal frame e exists after the run.
    if (!edge && k == prev && k > 0 && i < m - 2 &&
        !Voiced(std::max(k - 1, 0)) && !Voiced(k) &&
        !Voiced(std::min(k + 1, n - 1))) {
      const int32 lim = std::min(i + 10, m - 2);
      int32 e = i + 1;
      while (e < lim && map[e] == k) ++e;
      if (s[e] - s[i - 1] >= 4096) {
        KELVO_LOG(LogWarn, "OverLapAdd: noise frame is longer than maximum");
        return false;
      }
      ok = AddNoiseRun(i, e, frame_length, &noise) && ok;
      rc = 0;
      i = e - 1;  // Frame e is overlap-added normally.
      continue;
    }
    if (!edge && k == prev) {
      ++rc;
      // At the first repeat the run is measured from the original frame to the first frame past
      // the repeats. If frames 4, 5 and 6 share a mark, `run_start` is 4, `run_end` is 7 and `run`
      // is 3.
      if (rc == 1) {
        run_start = i - 1;
        const int32 lim = std::min(i + 10, m - 2);
        int32 e = i + 1;
        while (e < lim && map[e] == k) ++e;
        run = e - (i - 1);
        run_end = e;
      }
    } else {
      rc = 0;
    }
    const SynthesisFrame& frame = frames_[i];
    BuildWindow(frame.frame_index, frame.analysis_left, frame.analysis_right,
                frame.synthesis_left, frame.synthesis_right, &w);
    double gain = 1.0;
    if (rc > 0 && frames_[run_start].energy > 0) {
      const double weight = static_cast<double>(rc) / run;
      // With energies 300 at the start and 600 at the end of a run of 3, the two repeats get gains
      // of 1.33 and 1.67, so the level rises in steps toward the next mark instead of jumping.
      gain = ((1 - weight) * frames_[run_start].energy +
              weight * frames_[run_end].energy) /
             frames_[run_start].energy;
    }
    double amplitude[2] = {1.0, 0.0};
    int32 offset[2] = {0, 0};
    if (!t.empty()) {
      int32 period;
      if (i == 0) {
        period = s[0];
      } else if (i == m - 1) {
        period = frame.synthesis_right;
      } else {
        period = RoundToInt((s[i + 1] - s[i - 1]) * 0.5);
      }
      // Touching just the odd frames makes pulses alternate between regular and altered ones. With
      // a period of 100, jitter 0.05 and shimmer 0.1, such a pulse comes 5 samples early at 0.9 of
      // its amplitude.
      if (!edge && i % 2 == 1 && Voiced(k) && Voiced(prev) && Voiced(next)) {
        amplitude[0] = 1 - t[4 * k + 3];
        offset[0] = RoundToInt(-(t[4 * k + 2] * period));
      }
      if (t[4 * k] != 0 && t[4 * k + 1] > 0) {
        amplitude[1] = t[4 * k + 1] * amplitude[0];
        // The second pulse is placed relative to the shifted main pulse. Continuing the example, a
        // table offset of 0.1 gives 10 - 5 = 5 samples after the mark.
        offset[1] =
            static_cast<int32>(std::round(period * t[4 * k]) + offset[0]);
      }
    }
    for (int c = 0; c < 2; ++c) {
      if (!(amplitude[c] > 0)) continue;
      const int64 pos = static_cast<int64>(s[i]) + offset[c];
      GrowTo(pos + frame.synthesis_right, &output_);
      // The left reach is limited by the window, by the samples before the source mark and by the
      // start of the output, so neither index goes below zero.
      const int64 left =
          std::min<int64>(std::min<int64>(frame.synthesis_left, pm[k]), pos);
      const int64 right =
          std::min<int64>(frame.synthesis_right, length - 1 - pm[k]);
      const double scale = amplitude[c] * gain;
      for (int64 j = -left; j < right; ++j) {
        output_[pos + j] +=
            scale * w[frame.synthesis_left + j] * signal_[pm[k] + j];
      }
    }
  }
  return ok;
}

// Moves the gain linearly between the factors of neighbouring frames: from 1 to 2 over 100
// samples, the middle gets 1.5. Before the first mark and after the last the outer factors hold.
double Psola::ApplyPowerFactors() {
  const std::vector<double>& p = power_factors_;
  const std::vector<int32>& s = synthesis_pitchmarks_;
  const std::vector<int32>& map = map_frames_;
  const int64 size = static_cast<int64>(output_.size());
  const int32 m = static_cast<int32>(s.size());
  const int32 n = num_marks();
  if (m == 0 || n == 0) return 1.0;
  for (int64 j = 0; j < std::min<int64>(s[0], size); ++j) output_[j] *= p[0];
  for (int32 i = 1; i < m; ++i) {
    // Marks that do not advance enclose no samples, and the slope below would divide by their
    // distance.
    if (s[i] <= s[i - 1]) continue;
    const double g0 = p[map[i - 1]];
    const double step = (p[map[i]] - g0) / (s[i] - s[i - 1]);
    for (int64 j = std::max<int32>(s[i - 1], 0);
         j < std::min<int64>(s[i], size); ++j) {
      output_[j] *= g0 + step * (j - s[i - 1]);
    }
  }
  for (int64 j = std::max<int32>(s[m - 1], 0); j < size; ++j) {
    output_[j] *= p[n - 1];
  }
  double peak = 0;
  for (double v : output_) peak = std::max(peak, std::fabs(v));
  const double limit = 0.999 * max_amplitude_;
  if (peak >= limit) {
    // The whole output is lowered by one scale, which keeps its shape where clipping would not.
    // The limit is 0.999 * 32767, about 32734, so a peak of 40000 gives a scale of about 0.818.
    const double scale = limit / peak;
    for (double& v : output_) v *= scale;
    return scale;
  }
  return 1.0;
}

// Runs the steps in their required order. Power and taper come before the resampling because they
// rely on mark positions that the resampling then changes.
bool Psola::Transform() {
  if (num_marks() == 0) {
    KELVO_LOG_ERROR("No pitchmark information is available!");
    return false;
  }
  // The estimate is checked before MapFrames, so extreme factors are refused before any large
  // table is built.
  if (EstimateSynthesisFrameCount() > kMaxSynthesisFrames) {
    KELVO_LOG_ERROR("Too many output synthesis frames");
    return false;
  }
  MapFrames();
  output_.clear();
  if (!OverLapAdd(pulse_effects_)) {
    // A half-built output is never written back: the caller keeps the unit
    // as it was.
    KELVO_LOG_ERROR("error occurred during overlap-add");
    return false;
  }
  ApplyPowerFactors();
  const int32 m = static_cast<int32>(synthesis_pitchmarks_.size());
  // The taper lengths are the smaller of the source and output sides, since the frames carry no
  // signal beyond that.
  if (taper_output_) {
    const SynthesisFrame& first = frames_.front();
    const SynthesisFrame& last = frames_.back();
    TaperUnit(synthesis_pitchmarks_[0],
              std::min(first.analysis_left, first.synthesis_left),
              synthesis_pitchmarks_[m - 1],
              std::min(last.analysis_right, last.synthesis_right), &output_);
  }
  const float q = frequency_scale_factor_;
  // The rate is kept while the number of samples changes, which shifts the spectrum. With factor
  // 1.25 at 16000 Hz, 1000 samples become 800 and frequencies rise by 1.25. The mapping made
  // periods and durations longer by the same factor beforehand.
  if (q != 1.0f) {
    const int32 in_rate =
        static_cast<int32>(std::roundf(sample_rate_ / 100) * 100);
    const int32 out_rate =
        static_cast<int32>(std::roundf(sample_rate_ / 100 / q) * 100);
    PolyphaseResampler resampler(in_rate, out_rate, false);
    std::vector<double> resampled;
    if (!resampler.initialized() || !resampler.Resample(output_, &resampled)) {
      KELVO_LOG_ERROR("Frequency scaling from %d Hz to %d Hz failed", in_rate,
                      out_rate);
      return false;
    }
    output_.swap(resampled);
    const float inverse = 1.0f / q;
    // The marks must follow the shortened or lengthened samples, so a mark at 500 moves to 400 for
    // a factor of 1.25.
    for (int32& mark : synthesis_pitchmarks_) {
      mark = static_cast<int32>(std::roundf(mark * inverse));
    }
  }
  return true;
}

// Replaces the unit's samples, marks, voicing and timing with the result. It belongs after a
// successful Transform, because it reads the map and the synthesis marks as pairs; with no marks
// or a null unit it does nothing.
void Psola::WriteUnitAudio(UnitAudio* unit) const {
  const std::vector<int32>& s = synthesis_pitchmarks_;
  const int32 m = static_cast<int32>(s.size());
  if (unit == nullptr || m == 0) return;
  DoubleToInt16Samples(output_, &unit->samples);
  unit->sampling_rate = sample_rate_;
  unit->first_frame_centre = s[0];
  unit->last_frame_centre = s[m - 1];
  std::vector<float> analysis(m);
  std::vector<float> synthesis(m);
  for (int32 i = 0; i < m; ++i) {
    analysis[i] = static_cast<float>(analysis_pitchmarks_[map_frames_[i]]);
    synthesis[i] = static_cast<float>(s[i]);
  }
  // The unit owns its warper, so the old one is freed before the new one takes its place.
  delete unit->time_warper;
  unit->time_warper = new TimeWarper(analysis, synthesis);
  // The middle is carried from source time to output time. If no valid warper can be made, the
  // unit keeps the middle it had.
  if (unit->time_warper->valid) {
    unit->mid_frame_centre = static_cast<int32>(
        unit->time_warper->analysis_to_synthesis->Interpolate(
            static_cast<float>(unit_mid_sample_)));
  }
  const int32 count = static_cast<int32>(unit->samples.size());
  unit->last_frame_end = count - 1;
  unit->unit_duration = count - s[0];
  unit->pitchmarks = s;
  unit->voicing.Resize(m, false);
  for (int32 i = 0; i < m; ++i) {
    // Each output frame inherits the voicing of its source mark, so repeated marks repeat their
    // flag.
    if (voicing_[map_frames_[i]]) {
      unit->voicing.Set(i);
    } else {
      unit->voicing.Reset(i);
    }
  }
}

}  // namespace kelvo
}  // namespace zovoru
