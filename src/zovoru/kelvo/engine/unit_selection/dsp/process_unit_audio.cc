/*
 * Prepares one unit's audio for concatenation. A unit is either processed in place on its own, or
 * taken from the middle of a queue of three, where its neighbours decide whether pitch, duration
 * and spectrum are smoothed at the two joints. In the queued case the decisions come first, then
 * spectral smoothing on a copy, then one PSOLA pass that takes joint corrections and voice
 * modification together as factor contours. A unit that PSOLA did not change gets a plain linear
 * fade at its ends, and commands stored on its specification item are applied last.
 */
#include "zovoru/kelvo/engine/unit_selection/dsp/process_unit_audio.h"

#include <algorithm>
#include <cmath>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/dsp/core/interpolator_base.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/diagnostic_tools.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/psola.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/unit_audio_utils.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/voicemod_command.h"

namespace zovoru {
namespace kelvo {
namespace {

// Gives null both for a position past the end and for a null entry, so callers need one test for
// either. The index must not be negative.
UnitAudio* At(const UnitAudioQueue& queue, int i) {
  if (static_cast<int>(queue.size()) <= i) return nullptr;
  auto it = queue.begin();
  std::advance(it, i);
  return *it;
}

// A number of the unit's description; false (the unit then takes no part in
// prosodic smoothing) when it is missing.
bool DescriptionNumber(const UnitAudio* unit, const std::string& name,
                       float* value) {
  return unit != nullptr && unit->unit_description != nullptr &&
         GetNumber(*unit->unit_description, name, value);
}

int ContourLength(const UnitAudio& unit) {
  if (!(unit.sampling_rate > 0) || unit.unit_duration <= 0) return 0;
  return static_cast<int>((unit.unit_duration / unit.sampling_rate) / 0.005f);
}

// The smoothing factor at one joint: a weighted move of b toward the mean of
// a and b, clamped.
float JointFactor(float a, float b, float weight, float lo, float hi) {
  // With a = 300, b = 200 and weight 0.75 the mean is 250, the move 37.5 and the factor 1.1875; a
  // = 400 would give 1.375 and is clamped to the upper limit. The caller must make sure that b is
  // not zero.
  const float y = (((a + b) * 0.5f - b) * weight) / b + 1;
  return std::max(lo, std::min(hi, y));
}

// Multiplies the contour by the interpolation of (x, y) every 5 ms.
void MultiplyByKnots(const std::vector<float>& x, const std::vector<float>& y,
                     std::vector<float>* contour) {
  // If the knots are refused, the contour keeps its values.
  sigmod::InterpolatorLinear<float> interpolator;
  if (!interpolator.Initialize(x, y)) return;
  float t = 0;
  for (float& v : *contour) {
    v *= interpolator.Interpolate(t);
    t += 0.005f;
  }
}

const TreeMap* ItemSet(const UnitAudio& unit, const std::string& name) {
  return unit.spec_item == nullptr ? nullptr
                                   : GetFeatureSet(*unit.spec_item, name);
}

}  // namespace

// Copies the configuration, so the caller's object need not outlive this one as far as config_ is
// concerned; null leaves the defaults.
UnitAudioProcessor::UnitAudioProcessor(const tts::WavegenConfig* config,
                                       const LinguisticAttributes* attributes)
    : attribute_smoother_(
          new SpectralSmoother<LinguisticAttributes>(config, attributes)) {
  if (config != nullptr) config_ = *config;
}

UnitAudioProcessor::UnitAudioProcessor(const tts::WavegenConfig* config,
                                       const tts::Phonology* phonology)
    : phonology_smoother_(
          new SpectralSmoother<tts::Phonology>(config, phonology)) {}

// Tells whether the pitch at one end of the unit is regular enough to be compared across a joint.
// It takes up to four marks at that end, wants them voiced, and wants the longest interval to be
// less than 1.3 times the shortest: 80 and 100 pass with 1.25, 80 and 105 fail with 1.31. A unit
// without marks, or with fewer voicing flags than marks, is not stable.
bool IsStableVoicedEdge(const UnitAudio* unit, bool at_start) {
  if (unit == nullptr) return false;
  const std::vector<int32>& pm = unit->pitchmarks;
  const int m = static_cast<int>(pm.size());
  if (m == 0 || unit->voicing.size() < static_cast<uint32>(m)) return false;
  const int size = static_cast<int>(unit->samples.size());
  std::vector<int32> intervals;
  std::vector<int> bits;
  if (at_start) {
    const int k = std::min(m, 4);
    // The stretch from the unit's beginning to the first mark counts as an interval too, so a mark
    // at sample 0 makes the edge unstable.
    intervals.push_back(pm[0]);
    for (int i = 1; i < k; ++i) intervals.push_back(pm[i] - pm[i - 1]);
    for (int i = 0; i < k; ++i) bits.push_back(i);
  } else {
    // Mirrors the start: the stretch from the last mark to the last sample comes first, then the
    // differences going backwards. With six marks j is 2, and the differences are 5 to 4, 4 to 3
    // and 3 to 2.
    const int j = m <= 4 ? 0 : m - 4;
    intervals.push_back(size - 1 - pm[m - 1]);
    bits.push_back(m - 1);
    for (int i = m - 1; i >= j + 1; --i) {
      intervals.push_back(pm[i] - pm[i - 1]);
      bits.push_back(i);
    }
  }
  for (int b : bits) {
    if (!unit->voicing[b]) return false;
  }
  const int32 largest = *std::max_element(intervals.begin(), intervals.end());
  const int32 smallest = *std::min_element(intervals.begin(), intervals.end());
  // Protects the division below, and also rejects marks that coincide or run backwards.
  if (smallest <= 0) return false;
  return static_cast<float>(largest) / static_cast<float>(smallest) < 1.3f;
}

void UnitAudioProcessor::DecideDurationJointSmoothing(
    const UnitAudioQueue& queue, bool* left, bool* right) const {
  *left = false;
  *right = false;
  if (!config_.use_prosodic_joint_smoothing() ||
      !config_.use_duration_joint_smoothing()) {
    return;
  }
  // The queue holds the previous, current and next unit in this order. Where a neighbour is null,
  // its joint keeps the false set above.
  const UnitAudio* prev = At(queue, 0);
  const UnitAudio* cur = At(queue, 1);
  const UnitAudio* next = At(queue, 2);
  float a = 0;
  float b = 0;
  if (prev != nullptr && DescriptionNumber(prev, "val_duration_right", &a) &&
      DescriptionNumber(cur, "val_duration_left", &b) && b != 0) {
    *left = (a - b) / b > 0.5f;
  }
  if (next != nullptr && DescriptionNumber(cur, "val_duration_right", &b) &&
      DescriptionNumber(next, "val_duration_left", &a) && b != 0) {
    *right = (b - a) / b > 0.5f;
  }
}

// A joint is smoothed when both edges are stable and voiced and the pitch differs by more than a
// fifth of the current unit's value. With 200 Hz in the current unit, a neighbour at 250 Hz gives
// 0.25 and is smoothed, one at 230 Hz gives 0.15 and is not.
void UnitAudioProcessor::DecidePitchJointSmoothing(const UnitAudioQueue& queue,
                                                   bool* left,
                                                   bool* right) const {
  *left = false;
  *right = false;
  if (!config_.use_prosodic_joint_smoothing() ||
      !config_.use_pitch_joint_smoothing()) {
    return;
  }
  const UnitAudio* prev = At(queue, 0);
  const UnitAudio* cur = At(queue, 1);
  const UnitAudio* next = At(queue, 2);
  if (cur == nullptr) return;
  float a = 0;
  float b = 0;
  if (prev != nullptr && IsStableVoicedEdge(prev, false) &&
      IsStableVoicedEdge(cur, true) &&
      DescriptionNumber(prev, "val_f0_last", &a) &&
      DescriptionNumber(cur, "val_f0_first", &b) && b > 0) {
    *left = std::fabs(a - b) / b > 0.2f;
  }
  if (next != nullptr && IsStableVoicedEdge(cur, false) &&
      IsStableVoicedEdge(next, true) &&
      DescriptionNumber(cur, "val_f0_last", &b) &&
      DescriptionNumber(next, "val_f0_first", &a) && b > 0) {
    *right = std::fabs(b - a) / b > 0.2f;
  }
}

// Sets all six flags afresh for the current queue, so no decision is left over from the previous
// unit. Each constructor creates one of the two smoothers, which is why at most one branch runs.
void UnitAudioProcessor::DecideJointSmoothing(const UnitAudioQueue& queue) {
  DecidePitchJointSmoothing(queue, &smooth_pitch_left_, &smooth_pitch_right_);
  DecideDurationJointSmoothing(queue, &smooth_duration_left_,
                               &smooth_duration_right_);
  smooth_spectrum_left_ = false;
  smooth_spectrum_right_ = false;
  if (attribute_smoother_ != nullptr) {
    attribute_smoother_->DecideSpectralJointSmoothing(
        queue, &smooth_spectrum_left_, &smooth_spectrum_right_);
  } else if (phonology_smoother_ != nullptr) {
    phonology_smoother_->DecideSpectralJointSmoothing(
        queue, &smooth_spectrum_left_, &smooth_spectrum_right_);
  }
}

void ApplyPitchJointSmoothing(const UnitAudioQueue& queue, bool left,
                              bool right, std::vector<float>* f0) {
  const UnitAudio* prev = At(queue, 0);
  const UnitAudio* cur = At(queue, 1);
  const UnitAudio* next = At(queue, 2);
  if (cur == nullptr || !(cur->sampling_rate > 0)) return;
  const float rate = cur->sampling_rate;
  // Three knots in seconds: the unit's start, its middle frame and its end. A factor of 1 means no
  // change, so a joint that is not smoothed leaves its end alone.
  std::vector<float> x = {0, cur->mid_frame_centre / rate,
                          cur->unit_duration / rate};
  std::vector<float> y = {1, 1, 1};
  float a = 0;
  float b = 0;
  if (left && DescriptionNumber(prev, "val_f0_last", &a) &&
      DescriptionNumber(cur, "val_f0_first", &b) && b > 0) {
    y[0] = JointFactor(a, b, 0.75f, 0.75f, 1.25f);
  }
  if (right && DescriptionNumber(next, "val_f0_first", &a) &&
      DescriptionNumber(cur, "val_f0_last", &b) && b > 0) {
    y[2] = JointFactor(a, b, 0.75f, 0.75f, 1.25f);
    // The middle knot moves only when both joints are smoothed. With a single one it stays at 1,
    // and the correction fades out by the middle of the unit.
    if (left) y[1] = std::max(0.75f, std::min(1.25f, (y[0] + y[2]) * 0.5f));
  }
  MultiplyByKnots(x, y, f0);
}

// Works like the pitch version but measures the halves next to the joint in samples instead of
// reading the description. If the previous unit's right half is 1200 samples and this unit's left
// half 800, the mean is 1000, the move 200 * 0.65 = 130, and the factor 1.1625. Factors stay
// within 0.7 and 1.3.
void ApplyDurationJointSmoothing(const UnitAudioQueue& queue, bool left,
                                 bool right, std::vector<float>* dur) {
  const UnitAudio* prev = At(queue, 0);
  const UnitAudio* cur = At(queue, 1);
  const UnitAudio* next = At(queue, 2);
  if (cur == nullptr || !(cur->sampling_rate > 0)) return;
  const float rate = cur->sampling_rate;
  std::vector<float> x = {0, cur->mid_frame_centre / rate,
                          cur->unit_duration / rate};
  std::vector<float> y = {1, 1, 1};
  // The middle position is the divisor in JointFactor, so a unit whose middle frame lies at 0 is
  // left out.
  if (left && prev != nullptr && cur->mid_frame_centre > 0) {
    const float a =
        static_cast<float>(prev->last_frame_centre - prev->mid_frame_centre);
    const float b = static_cast<float>(cur->mid_frame_centre);
    y[0] = JointFactor(a, b, 0.65f, 0.7f, 1.3f);
  }
  const float b =
      static_cast<float>(cur->last_frame_centre - cur->mid_frame_centre);
  if (right && next != nullptr && b > 0) {
    const float a = static_cast<float>(next->mid_frame_centre);
    y[2] = JointFactor(a, b, 0.65f, 0.7f, 1.3f);
    if (left) y[1] = std::max(0.7f, std::min(1.3f, (y[0] + y[2]) * 0.5f));
  }
  MultiplyByKnots(x, y, dur);
}

// Multiplies the list into the contour step by step. A short list repeats its last value, so 1.4,
// 0.7 scales the first step by 1.4 and the rest by 0.7; surplus values are ignored. A missing or
// empty list changes nothing.
void MultiplyFactorContour(const TreeMap& features, const std::string& key,
                           std::vector<float>* contour) {
  const std::vector<float> list = GetFloatList(features, key);
  if (list.empty()) return;
  for (size_t i = 0; i < contour->size(); ++i) {
    (*contour)[i] *= i < list.size() ? list[i] : list.back();
  }
}

// Fades in up to the first frame centre and out after the last one, leaving the samples between
// them as they are.
void TaperUnitAudioLinearly(UnitAudio* unit) {
  std::vector<int16>& s = unit->samples;
  const int size = static_cast<int>(s.size());
  // The limit keeps the fade inside a unit that is shorter than its first frame centre. With n =
  // 80, sample 0 becomes 0, sample 40 is halved and sample 80 is the first untouched one.
  const int n = std::min(unit->first_frame_centre, size);
  for (int i = 0; i < n; ++i) {
    s[i] = static_cast<int16>((static_cast<float>(i) / n) * s[i]);
  }
  const int l = unit->last_frame_centre;
  if (l < 0 || l >= size) return;
  // The fade does not reach zero: with 241 samples and the last centre at 160, sample 161 is
  // scaled by 80/81 and sample 240 by 1/81.
  for (int i = l + 1; i < size; ++i) {
    s[i] = static_cast<int16>(
        (static_cast<float>(size - i) / static_cast<float>(size - l)) * s[i]);
  }
}

// Runs PSOLA in its required order: initialize, set factors, transform, write back. The result is
// written to the unit after every step has succeeded; on false the callers go on with the linear
// fade instead.
bool UnitAudioProcessor::ModifyUnitWithPsola(const std::vector<float>& dur,
                                             const std::vector<float>& f0,
                                             const std::vector<float>& power,
                                             const std::vector<float>& secpulse,
                                             const std::vector<float>& jitter,
                                             const std::vector<float>& shimmer,
                                             UnitAudio* unit) const {
  if (unit == nullptr) {
    KELVO_LOG_ERROR("The input unit is invalid!");
    return false;
  }
  Psola psola;
  if (!psola.Initialize(unit)) {
    KELVO_LOG_ERROR("Error occurred during PSOLA initialization.");
    return false;
  }
  if (!psola.SetScaleFactors(dur, f0, power, true)) {
    KELVO_LOG_ERROR("Incorrect prosody scale factors were given to PSOLA.");
    return false;
  }
  if (!psola.SetPulseEffectFactors(secpulse, jitter, shimmer, true)) {
    KELVO_LOG_ERROR("Incorrect pulse effect factors were given to PSOLA.");
    return false;
  }
  const bool has_warping = config_.has_voicemod() &&
                           config_.voicemod().has_frequency_warping_factor();
  psola.SetFrequencyScaleFactor(
      has_warping ? config_.voicemod().frequency_warping_factor() : 1.0f);
  // PSOLA fades the ends itself, which is why the callers skip the linear fade after success;
  // doing both would fade the ends twice.
  psola.set_taper_output(true);
  if (!psola.Transform()) {
    KELVO_LOG_ERROR("Error occurred during PSOLA voice transformations.");
    return false;
  }
  psola.WriteUnitAudio(unit);
  return true;
}

// Processes a unit in place without regard to its neighbours. The factor lists go to PSOLA as they
// are stored, not spread over a contour.
void UnitAudioProcessor::ProcessUnitAudio(bool use_voice_modification,
                                          UnitAudio* unit) {
  if (unit == nullptr) return;
  save_diagnostics_ =
      config_.has_voicemod() && config_.voicemod().save_diagnostics();
  bool modified = false;
  const TreeMap* factors = ItemSet(*unit, "voicemod_factors");
  if (use_voice_modification && factors != nullptr) {
    modified = ModifyUnitWithPsola(
        GetFloatList(*factors, "dur"), GetFloatList(*factors, "f0"),
        GetFloatList(*factors, "power"), GetFloatList(*factors, "secpulse"),
        GetFloatList(*factors, "jitter"), GetFloatList(*factors, "shimmer"),
        unit);
    // A failure here does not drop the unit: it is logged, and the unit still gets the linear fade
    // and its commands.
    if (!modified) {
      KELVO_LOG_ERROR("Error occurred during voice modification.");
    }
    ++processed_units_;
  }
  if (!modified) TaperUnitAudioLinearly(unit);
  const TreeMap* command = ItemSet(*unit, "voicemod_command");
  if (command != nullptr && !ApplyVoicemodCommand(*command, unit)) {
    LOG(ERROR) << "Error: !(ApplyVoicemodCommand(spec[\"voicemod_command\"]."
                  "A(), audio))";
  }
}

// Returns a new unit that the caller must delete, or null when the queue does not hold exactly
// three entries or the middle one is null. The queued units stay as they were, since the joint
// decisions compare unprocessed neighbours.
UnitAudio* UnitAudioProcessor::ProcessQueuedUnitAudio(
    bool use_voice_modification, const UnitAudioQueue& queue) {
  if (queue.size() != 3) {
    KELVO_LOG_ERROR(
        "Unexpected problem occurred with audio_queue (queue size = %d)",
        static_cast<int>(queue.size()));
    return nullptr;
  }
  UnitAudio* middle = At(queue, 1);
  if (middle == nullptr) return nullptr;
  save_diagnostics_ =
      config_.has_voicemod() && config_.voicemod().save_diagnostics();
  if (save_diagnostics_) {
    KELVO_LOG(LogInfo, "params: %s", config_.DebugString().c_str());
  }
  DecideJointSmoothing(queue);
  UnitAudio* copy = middle->Clone();
  // Comes before PSOLA, so that the pitch and duration changes work on the already smoothed
  // samples.
  if (smooth_spectrum_left_ || smooth_spectrum_right_) {
    if (attribute_smoother_ != nullptr) {
      attribute_smoother_->ApplySpectralJointSmoothing(
          smooth_spectrum_left_, smooth_spectrum_right_, queue, copy);
    } else if (phonology_smoother_ != nullptr) {
      phonology_smoother_->ApplySpectralJointSmoothing(
          smooth_spectrum_left_, smooth_spectrum_right_, queue, copy);
    }
  }
  if (save_diagnostics_) {
    SaveUnitAudioDiagnostics(copy->spec_item, copy, "", processed_units_);
  }
  // With voice modification on, PSOLA runs even for a unit without factors, with contours that are
  // all 1.
  const bool needs_psola = smooth_pitch_left_ || smooth_pitch_right_ ||
                           smooth_duration_left_ || smooth_duration_right_ ||
                           use_voice_modification;
  bool modified = false;
  if (needs_psola) {
    // Contours have one value per 5 ms and start at 1, so the corrections below can be multiplied
    // in, in any order.
    const int n = ContourLength(*copy);
    std::vector<float> dur(n, 1.0f);
    std::vector<float> f0(n, 1.0f);
    std::vector<float> power(n, 1.0f);
    // These stay empty unless the item names them, and are passed on as stored rather than spread
    // over the contour.
    std::vector<float> secpulse;
    std::vector<float> jitter;
    std::vector<float> shimmer;
    if (smooth_pitch_left_ || smooth_pitch_right_) {
      ApplyPitchJointSmoothing(queue, smooth_pitch_left_, smooth_pitch_right_,
                               &f0);
    }
    if (smooth_duration_left_ || smooth_duration_right_) {
      ApplyDurationJointSmoothing(queue, smooth_duration_left_,
                                  smooth_duration_right_, &dur);
    }
    const TreeMap* factors = ItemSet(*copy, "voicemod_factors");
    if (factors != nullptr) {
      // Joint corrections and requested factors combine by multiplication: a joint factor of 1.1
      // and a requested 1.5 give 1.65.
      MultiplyFactorContour(*factors, "dur", &dur);
      MultiplyFactorContour(*factors, "f0", &f0);
      MultiplyFactorContour(*factors, "power", &power);
      if (factors->Contains("secpulse")) {
        secpulse = GetFloatList(*factors, "secpulse");
      }
      if (factors->Contains("jitter"))
        jitter = GetFloatList(*factors, "jitter");
      if (factors->Contains("shimmer")) {
        shimmer = GetFloatList(*factors, "shimmer");
      }
    }
    modified =
        ModifyUnitWithPsola(dur, f0, power, secpulse, jitter, shimmer, copy);
    if (!modified) {
      KELVO_LOG_ERROR("Error occurred during voice modification.");
    }
  }
  // The counter moves on after the second save, so the output before and after PSOLA carries the
  // same unit number.
  if (save_diagnostics_) {
    SaveUnitAudioDiagnostics(copy->spec_item, copy, "-psola", processed_units_);
    ++processed_units_;
  }
  // Reached both when PSOLA failed and when it was not needed, as in either case the ends have not
  // been faded yet.
  if (!modified) TaperUnitAudioLinearly(copy);
  const TreeMap* command = ItemSet(*copy, "voicemod_command");
  if (command != nullptr) ApplyVoicemodCommand(*command, copy);
  return copy;
}

}  // namespace kelvo
}  // namespace zovoru
