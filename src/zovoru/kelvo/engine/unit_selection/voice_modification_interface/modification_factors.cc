// Prosody models, factor spans and contours, model factors, limits,
// advanced instructions and the factor pipeline of voice modification.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/logging.h"
#include "strings/stringprintf.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/kelvo/engine/dsp/core/interpolation.h"
#include "zovoru/kelvo/engine/dsp/core/piecewise_linear_regression.h"
#include "zovoru/kelvo/engine/unit_selection/voice_modification_interface/voice_modification_interface.h"
#include "zovoru/kelvo/engine/unit_selection/voice_modification_interface/voicemod_features.h"

namespace zovoru {
namespace kelvo {

using voicemod::EnsureSet;
using voicemod::FindSet;
using voicemod::GetNumber;
using voicemod::HasNumber;
using voicemod::SortedNames;
using voicemod::StartsWith;

namespace {

// Returns false so that callers can write `return Failed(...)`. When each caller up the chain does
// this, the log lists the failing calls from the innermost outwards.
bool Failed(const std::string& call) {
  LOG(ERROR) << "Error: !(" << call << ")";
  ::base_logging::ConditionFailedHook();
  return false;
}

// "Error: (!(condition)). message: " + message.
bool FailedWithMessage(const std::string& condition,
                       const std::string& message) {
  LOG(ERROR) << "Error: (!(" << condition << ")). message: " << message;
  ::base_logging::ConditionFailedHook();
  return false;
}

// These factors have a neutral value of 0 and are summed when contours are combined; the others
// are multiplied around 1. A new adding factor has to be listed here, since both the accumulation
// and the limits ask this function.
bool IsAdditive(const std::string& name) {
  return name == "jitter" || name == "shimmer" || name == "secpulse";
}

// A frame position truncated towards zero, saturated to the int32 range
// (NaN gives -1, which every range check refuses).
int32 FrameIndex(float frames) {
  if (std::isnan(frames)) return -1;
  // 2147483520 is the largest float below 2^31. Anything above it would not fit an int32, and
  // converting it would be undefined.
  if (frames >= 2147483520.0f) return std::numeric_limits<int32>::max();
  if (frames <= -2147483648.0f) return std::numeric_limits<int32>::min();
  return static_cast<int32>(frames);
}

// The lowest-level item below `item`, following first or last daughters.
LinguisticItem* LowestDescendant(LinguisticItem* item, bool last) {
  // Returns the item itself when it has no daughters, so the result is not null for a valid item.
  while (true) {
    LinguisticItem* daughter =
        last ? item->last_daughter() : item->first_daughter();
    if (daughter == nullptr) return item;
    item = daughter;
  }
}

}  // namespace

std::string SpanToString(const Span& span) {
  std::string text;
  // Several lines of text, used as the message when a span turns out to have no end.
  StringAppendF(&text, "Span.start_time = %.6f\n", span.start_time);
  StringAppendF(&text, "Span.end_time = %.6f\n", span.end_time);
  StringAppendF(&text, "Span.end = %d\n", span.end ? 1 : 0);
  StringAppendF(&text, "Span.voicemod = %s\n",
                span.voicemod.ToString().c_str());
  return text;
}

// ---------------------------------------------------------------------------
// Prosody models.

bool VoiceModificationInterface::ComputePitchModel(
    const std::string& model_type, const std::vector<float>& model_params,
    int32* start_frame_index, int32* end_frame_index,
    std::vector<float>* source, std::vector<float>* source_model,
    std::vector<float>* target_model) {
  // Works in log F0 on the stretch held in source_prosody_, which the caller must have set for the
  // current span or item. It fills the frame range, the source contour and one of the models;
  // EstimateModificationFactorsFromModel turns them into factors.
  if (!SanityCheckSourceProsody()) return Failed("SanityCheckSourceProsody()");
  const SourceProsody& sp = source_prosody_;
  const float a = sp.start_time_;
  const float m = sp.mid_time_;
  const float e = sp.end_time_;
  // Keeps the edges of the stretch out of the model: 15% of each half, at most 20 ms. A half of
  // 0.1 s loses 0.015 s, a half of 0.3 s loses 0.02 s rather than 0.045 s.
  const float left = std::min((m - a) * 0.15f, 0.02f);
  const float right = std::min((e - m) * 0.15f, 0.02f);
  // The range computed below is clamped to the frames that have a pitch value, 0 to n - 1.
  const int32 n = static_cast<int32>(sp.pitch_.size());
  *start_frame_index = FrameIndex((a + left) / kFactorSamplingStep);
  *end_frame_index = FrameIndex((e - right) / kFactorSamplingStep);
  *start_frame_index = std::max(*start_frame_index, 0);
  *end_frame_index = std::min(*end_frame_index, n - 1);
  source->resize(sp.pitch_.size());
  // Frames without a positive pitch become -infinity. This marks them as unvoiced for the later
  // steps, which skip values that are not finite.
  for (size_t i = 0; i < sp.pitch_.size(); ++i) {
    (*source)[i] = sp.pitch_[i] > 0.0f
                       ? logf(sp.pitch_[i])
                       : -std::numeric_limits<float>::infinity();
  }
  // The type selects how source_model and target_model are filled. The two "WithPhonemeAddressing"
  // variants share the code of their plain forms and differ only in how point times are read.
  if (model_type == "mean") {
    if (!ComputePitchModel_Mean(model_params, *start_frame_index,
                                *end_frame_index, *source, source_model,
                                target_model)) {
      return Failed(
          "ComputePitchModel_Mean(model_params, *start_frame_index, "
          "*end_frame_index, *source, source_model, target_model)");
    }
  } else if (model_type == "piecewiselinear" ||
             model_type == "piecewiselinearWithPhonemeAddressing") {
    if (!ComputePitchModel_PiecewiseLinear(
            model_type, model_params, *start_frame_index, *end_frame_index,
            *source, source_model, target_model)) {
      return Failed(
          "ComputePitchModel_PiecewiseLinear( model_type, model_params, "
          "*start_frame_index, *end_frame_index, *source, source_model, "
          "target_model)");
    }
  } else if (model_type == "CopyCat" ||
             model_type == "CopyCatWithPhonemeAddressing") {
    if (!ComputePitchModel_CopyCat(model_type, model_params, *start_frame_index,
                                   *end_frame_index, *source, source_model,
                                   target_model)) {
      return Failed(
          "ComputePitchModel_CopyCat( model_type, model_params, "
          "*start_frame_index, *end_frame_index, *source, source_model, "
          "target_model)");
    }
  } else {
    // Reached only for a type that none of the branches above accepts.
    LOG(ERROR) << "unknown model-type for f0 contour: " << model_type;
    return false;
  }
  return true;
}

// Models the stretch as a constant: the source model is the mean log F0 of its voiced frames, the
// target model the log of the first parameter. A first parameter of 0 keeps the source mean, so
// only the weight changes the contour.
bool VoiceModificationInterface::ComputePitchModel_Mean(
    const std::vector<float>& model_params, int32 start_frame_index,
    int32 end_frame_index, const std::vector<float>& source,
    std::vector<float>* source_model, std::vector<float>* target_model) {
  ENSURE_GE(model_params.size(), 1u);
  ENSURE_GE(start_frame_index, 0);
  ENSURE_LT(end_frame_index, static_cast<int32>(source.size()));
  float sum = 0.0f;
  int count = 0;
  for (int32 i = start_frame_index; i <= end_frame_index; ++i) {
    // Unvoiced frames are left out, as a single -infinity would make the whole sum infinite.
    // Averaging logs gives the geometric mean: frames at 100 and 200 Hz give about 141 Hz.
    if (source[i] > -std::numeric_limits<float>::infinity()) {
      sum += source[i];
      ++count;
    }
  }
  const float mean = sum / static_cast<float>(count);
  // The vectors are filled over their whole length, but only frames in the index range are read
  // later.
  std::fill(source_model->begin(), source_model->end(), mean);
  const float target_mean = model_params[0];
  float target = mean;
  // 0 means "no target" and is tested before the pitch limits, which would otherwise be applied to
  // it.
  if (target_mean != 0.0f) {
    if (target_mean < kMinAcceptablePitch) {
      LOG(ERROR) << "Error: target_mean (" << target_mean
                 << ") < kMinAcceptablePitch (" << kMinAcceptablePitch << ").";
      ::base_logging::ConditionFailedHook();
      return false;
    }
    if (target_mean > kMaxAcceptablePitch) {
      LOG(ERROR) << "Error: target_mean (" << target_mean
                 << ") > kMaxAcceptablePitch (" << kMaxAcceptablePitch << ").";
      ::base_logging::ConditionFailedHook();
      return false;
    }
    // The parameter is in Hz, while the models are in log F0 like the source.
    target = logf(target_mean);
  }
  std::fill(target_model->begin(), target_model->end(), target);
  return true;
}

// Run by both point models before they index anything. The contours must have equal lengths,
// because the same frame index is used in all of them, and the range must be ordered and lie
// inside them.
bool VoiceModificationInterface::ComputePitchModel_SanityChecks(
    const std::vector<float>& target_model_times,
    const std::vector<float>& target_model_values, int32 start_frame_index,
    int32 end_frame_index, const std::vector<float>& source,
    const std::vector<float>& source_model,
    const std::vector<float>& target_model) const {
  ENSURE_EQ(target_model_times.size(), target_model_values.size());
  ENSURE_EQ(source_model.size(), source.size());
  ENSURE_EQ(source_model.size(), target_model.size());
  ENSURE_LE(start_frame_index, end_frame_index);
  ENSURE_LT(end_frame_index, static_cast<int32>(source.size()));
  ENSURE_GE(start_frame_index, 0);
  return true;
}

// Turns a phoneme address into a time relative to the current stretch, with 0 at its start and 1
// at its end. Addresses count from 1, hence the - 1.0f: the start is converted to a phoneme
// position, the address is added there, and the sum is converted back to seconds.
float VoiceModificationInterface::PhonemeAddressToRelativeTime(float address) {
  SourceProsody& sp = source_prosody_;
  const float start_phoneme =
      sp.seconds_to_phonemes_.Interpolate(sp.start_time_);
  return (sp.phonemes_to_seconds_.Interpolate(start_phoneme + address - 1.0f) -
          sp.start_time_) /
         (sp.end_time_ - sp.start_time_);
}

namespace {

// The (relative time, log F0) points of a point model; zero values are
// counted (and give -infinity) only when `allow_zero`.
bool ReadTargetPoints(VoiceModificationInterface* vm, bool addressing,
                      const std::vector<float>& model_params, size_t limit,
                      bool allow_zero, std::vector<float>* times,
                      std::vector<float>* values, size_t* number_zero_values) {
  const float max_relative_time =
      addressing ? vm->source_prosody().time_in_phonemes_.back() : 1.0f;
  // Reads (time, F0) pairs below `limit`. With five parameters the piecewise-linear model passes
  // limit 4, so the pairs at 0 and 2 are read and the trailing weight at 4 is not taken for a
  // time.
  for (size_t i = 0; i + 1 < limit && i + 1 < model_params.size(); i += 2) {
    const float relative_time =
        addressing ? vm->PhonemeAddressToRelativeTime(model_params[i])
                   : model_params[i];
    ENSURE_GE(relative_time, 0.0f);
    ENSURE_LE(relative_time, max_relative_time);
    times->push_back(relative_time);
    const float value = model_params[i + 1];
    // When zeros are not allowed, a 0 goes on to the pitch range check like any other value.
    if (allow_zero && value == 0.0f) {
      ++*number_zero_values;
      values->push_back(-std::numeric_limits<float>::infinity());
      continue;
    }
    ENSURE_GE(value, kMinAcceptablePitch);
    ENSURE_LE(value, kMaxAcceptablePitch);
    values->push_back(logf(value));
  }
  return true;
}

}  // namespace

bool VoiceModificationInterface::ComputePitchModel_PiecewiseLinear(
    const std::string& model_type, const std::vector<float>& model_params,
    int32 start_frame_index, int32 end_frame_index,
    const std::vector<float>& source, std::vector<float>* source_model,
    std::vector<float>* target_model) {
  const bool addressing = model_type == "piecewiselinearWithPhonemeAddressing";
  // Pairs plus one trailing weight make an odd count.
  ENSURE_EQ(model_params.size() % 2, 1u);
  std::vector<float> target_model_times;
  std::vector<float> target_model_values;
  size_t number_zero_values = 0;
  if (!ReadTargetPoints(this, addressing, model_params, model_params.size() - 1,
                        true, &target_model_times, &target_model_values,
                        &number_zero_values)) {
    return false;
  }
  // Either all target values are zero or none is. All zero means "keep the source's own lines"; a
  // mixture would leave -infinity between real pitch values in the interpolation.
  if (number_zero_values != 0 &&
      number_zero_values != target_model_values.size()) {
    LOG(ERROR) << "Error: (number_zero_values != 0 && number_zero_values != "
                  "target_model_values.size())";
    ::base_logging::ConditionFailedHook();
    return false;
  }
  static const char kInline[] =
      "ComputePitchModel_EstimatePiecewiseLinearModelParameters( "
      "target_model_times, target_model_values, number_zero_values, "
      "start_frame_index, end_frame_index, source, source_model, "
      "target_model)";
  if (!ComputePitchModel_SanityChecks(target_model_times, target_model_values,
                                      start_frame_index, end_frame_index,
                                      source, *source_model, *target_model)) {
    Failed(
        "ComputePitchModel_SanityChecks( target_model_times, "
        "target_model_values, start_frame_index, end_frame_index, source, "
        "*source_model, *target_model)");
    return Failed(kInline);
  }
  // It is initialized even when all targets are zero, but the final loop does not read from it in
  // that case.
  sigmod::InterpolatorLinear<float> interpolator;
  if (!interpolator.Initialize(target_model_times, target_model_values)) {
    Failed("interpolator.Initialize( target_model_times, target_model_values)");
    return Failed(kInline);
  }
  // m is the number of steps between frames, so the stretch has m + 1 frames, both ends included.
  const int32 m = end_frame_index - start_frame_index;
  std::vector<float> source_contour_times(m + 1);
  std::vector<float> source_contour_values(m + 1);
  // A stretch of one frame has no step; without the test this would divide by zero.
  const float step = m > 0 ? 1.0f / static_cast<float>(m) : 0.0f;
  float t = 0.0f;
  // Frame times run from 0 to 1 across the stretch, the same relative scale as the target points.
  for (int32 j = 0; j <= m; ++j) {
    source_contour_times[j] = t;
    source_contour_values[j] = source[start_frame_index + j];
    t += step;
  }
  std::vector<float> source_model_values;
  // Fits lines to the source contour with their corners at the target times, so source and target
  // models bend at the same places. The size check guarantees one fitted value per frame for the
  // copy below.
  if (!sigmod::PiecewiseLinearRegressionEstimationSecure(
          source_contour_times, source_contour_values, target_model_times,
          nullptr, &source_model_values) ||
      source_model_values.size() != static_cast<size_t>(m + 1)) {
    Failed(
        "sigmod::PiecewiseLinearRegressionEstimationSecure( "
        "source_contour_times, source_contour_values, target_model_times, "
        "__null, &source_model_values)");
    return Failed(kInline);
  }
  // With all-zero targets the target model equals the fitted source model. Frame by frame only the
  // deviation from the lines is then scaled by the weight.
  const bool all_zero = number_zero_values == target_model_values.size();
  // Frames outside the range keep the zeros the caller put there; they are not read when the
  // factors are computed.
  for (int32 j = 0; j <= m; ++j) {
    (*source_model)[start_frame_index + j] = source_model_values[j];
    (*target_model)[start_frame_index + j] =
        all_zero ? source_model_values[j]
                 : interpolator.Interpolate(source_contour_times[j]);
  }
  return true;
}

// Replaces the contour by the target points instead of shifting a fitted model. The source model
// is the source itself, so at a factor of 1 the deviation is 0 and the result is exactly the
// interpolated target.
bool VoiceModificationInterface::ComputePitchModel_CopyCat(
    const std::string& model_type, const std::vector<float>& model_params,
    int32 start_frame_index, int32 end_frame_index,
    const std::vector<float>& source, std::vector<float>* source_model,
    std::vector<float>* target_model) {
  const bool addressing = model_type == "CopyCatWithPhonemeAddressing";
  // The parameters are read as pairs to the end of the list, so their count must be even.
  ENSURE_EQ(model_params.size() % 2, 0u);
  std::vector<float> target_model_times;
  std::vector<float> target_model_values;
  size_t number_zero_values = 0;
  if (!ReadTargetPoints(this, addressing, model_params, model_params.size(),
                        false, &target_model_times, &target_model_values,
                        &number_zero_values)) {
    return false;
  }
  static const char kInline[] =
      "ComputePitchModel_EstimateCopyCatModelParameters( target_model_times, "
      "target_model_values, start_frame_index, end_frame_index, source, "
      "source_model, target_model)";
  if (!ComputePitchModel_SanityChecks(target_model_times, target_model_values,
                                      start_frame_index, end_frame_index,
                                      source, *source_model, *target_model)) {
    Failed(
        "ComputePitchModel_SanityChecks( target_model_times, "
        "target_model_values, start_frame_index, end_frame_index, source, "
        "*source_model, *target_model)");
    return Failed(kInline);
  }
  sigmod::InterpolatorLinear<float> interpolator;
  if (!interpolator.Initialize(target_model_times, target_model_values)) {
    Failed("interpolator.Initialize( target_model_times, target_model_values)");
    return Failed(kInline);
  }
  const int32 m = end_frame_index - start_frame_index;
  // As in the piecewise-linear model, the frames span relative times 0 to 1, and a single frame
  // gets step 0.
  const float step = m > 0 ? 1.0f / static_cast<float>(m) : 0.0f;
  float t = 0.0f;
  for (int32 j = 0; j <= m; ++j) {
    (*source_model)[start_frame_index + j] = source[start_frame_index + j];
    (*target_model)[start_frame_index + j] = interpolator.Interpolate(t);
    t += step;
  }
  return true;
}

// Gives the duration of the current stretch as a constant contour in seconds. Unlike the pitch
// model it leaves no margin at the edges and keeps the vector lengths set by the caller.
bool VoiceModificationInterface::ComputeDurationModel(
    const std::string& model_type, const std::vector<float>& model_params,
    int32* start_frame_index, int32* end_frame_index,
    std::vector<float>* source, std::vector<float>* source_model,
    std::vector<float>* target_model) {
  if (model_type != "mean") return Failed("model_type == \"mean\"");
  ENSURE_GE(model_params.size(), 1u);
  const SourceProsody& sp = source_prosody_;
  *start_frame_index = FrameIndex(sp.start_time_ / kFactorSamplingStep);
  *end_frame_index = FrameIndex(sp.end_time_ / kFactorSamplingStep);
  // The source and its model are equal, so with a factor of 1 the deviation is 0 and the target
  // duration is reached whatever the weight is.
  const float d = sp.end_time_ - sp.start_time_;
  std::fill(source->begin(), source->end(), d);
  std::fill(source_model->begin(), source_model->end(), d);
  // The parameter is in milliseconds: 200 becomes 0.2 s. For a stretch of 0.1 s this leads to a
  // factor of 2.
  std::fill(target_model->begin(), target_model->end(),
            model_params[0] / 1000.0f);
  return true;
}

// ---------------------------------------------------------------------------
// Spans and contours.

bool VoiceModificationInterface::CollectModificationSpans(
    const LinguisticStream& phonemes, SpanCollection* spans) {
  // Rebuilds the table of named spans by walking the phonemes and adding up their durations. A
  // span may appear on several phonemes; the occurrences are joined into one entry.
  spans->clear();
  float t = 0.0f;
  for (const LinguisticItem* phoneme = phonemes.head(); phoneme != nullptr;
       phoneme = phoneme->next()) {
    // A missing duration is an error here, as the times of all later spans would shift.
    if (!HasNumber(*phoneme, "duration")) {
      LOG(ERROR) << "Error: !(phoneme->contains(\"duration\")). message: "
                 << voicemod::NameOf(*phoneme);
      ::base_logging::ConditionFailedHook();
      return false;
    }
    const float d = GetNumber(*phoneme, "duration");
    if (const TreeMap* span_sets = FindSet(*phoneme, "voicemod_span")) {
      for (const std::string& name : SortedNames(*span_sets)) {
        const TreeMap* set = FindSet(*span_sets, name);
        if (set == nullptr) continue;
        // Looked up before operator[] creates the entry; only the first occurrence sets the start
        // time. A span named on a phoneme at 0.0-0.1 s and again at 0.3-0.35 s covers 0.0 to 0.35
        // s, with the phonemes between them.
        const bool known = spans->count(name) != 0;
        Span& span = (*spans)[name];
        if (!known) span.start_time = t;
        span.end_time = t + d;
        span.voicemod.Merge(*set);
        // The latest occurrence decides, so the span is complete only if its last phoneme carries
        // "end".
        span.end = set->Contains("end");
      }
    }
    t += d;
  }
  return true;
}

// Turns the plain factors of one stream into time/value knots, one growing list per factor name.
// Items are visited in time order, so each list can simply be appended to. A run of neighbouring
// items with the same factor gets neutral knots only at its two outer ends.
bool VoiceModificationInterface::CollectModificationFactorsFromStream(
    const LinguisticStream& stream, FactorCollection* collection) {
  float t = 0.0f;
  float d_prev = 0.0f;
  for (const LinguisticItem* item = stream.head(); item != nullptr;
       item = item->next()) {
    if (!HasNumber(*item, "duration")) {
      LOG(ERROR) << "Error: !(item->contains(\"duration\")). message: "
                 << voicemod::NameOf(*item);
      ::base_logging::ConditionFailedHook();
      return false;
    }
    const float d = GetNumber(*item, "duration");
    const LinguisticItem* next = item->next();
    // The next item's duration is only used for the ramp width, so a missing one counts as 0 here
    // and is reported when the loop reaches that item.
    const float d_next = next != nullptr && HasNumber(*next, "duration")
                             ? GetNumber(*next, "duration")
                             : 0.0f;
    const TreeMap* set = FindSet(*item, "voicemod");
    if (set != nullptr && set->size() > 0) {
      const float mid = HasNumber(*item, "duration_midpoint")
                            ? GetNumber(*item, "duration_midpoint")
                            : 0.0f;
      // The ramp from neutral lies in the previous item: 10% of its duration, at most 10 ms. A
      // previous item of 0.05 s gives 5 ms, one of 0.3 s gives 10 ms, and the first item gives 0.
      const float lead = std::min(0.1f * d_prev, 0.01f);
      const float trail = std::min(0.1f * d_next, 0.01f);
      const TreeMap* prev_set = item->prev() == nullptr
                                    ? nullptr
                                    : FindSet(*item->prev(), "voicemod");
      const TreeMap* next_set =
          next == nullptr ? nullptr : FindSet(*next, "voicemod");
      for (const std::string& name : SortedNames(*set)) {
        // Model entries hold model parameters rather than knots and are handled by
        // ProcessAndUpdateModelFactorsFromStream.
        if (StartsWith(name, "model_")) continue;
        const float neutral = DefaultFactorValue(name);
        std::vector<float> pairs = FloatListOf(*set->Get(name));
        // A list must consist of (position, value) pairs; a single value is the one allowed
        // exception.
        if (pairs.size() % 2 != 0 && pairs.size() != 1) {
          LOG(ERROR) << "Error: (time_factor_pair->size() % 2 != 0) && "
                        "(time_factor_pair->size() != 1). message: "
                     << name;
          ::base_logging::ConditionFailedHook();
          return false;
        }
        if (pairs.size() == 1) {
          const float v = pairs[0];
          // A single value holds from 10% to 90% of the item; the rest is left for the transition
          // to the neighbours.
          pairs = {0.1f, v, 0.9f, v};
        }
        // If the neighbour has the same factor, no neutral knot is placed between them and the
        // contour runs directly from one item's value to the next.
        const bool has_prev = prev_set != nullptr && prev_set->Contains(name);
        const bool has_next = next_set != nullptr && next_set->Contains(name);
        // Knots are gathered apart and added only when complete.
        std::vector<float> factors;
        std::vector<float> times;
        if (!has_prev) factors.push_back(neutral);
        // A "random_" factor has its values generated by SetRandomFactor instead of being read
        // from the pairs. The positions are still taken from the pairs further down.
        if (StartsWith(name, "random_")) {
          if (!SetRandomFactor(name, pairs, &factors, random())) {
            LOG(ERROR) << "Error: !( SetRandomFactor(factor_name, "
                          "*time_factor_pair, &utt_factor))";
            ::base_logging::ConditionFailedHook();
            return false;
          }
        } else {
          for (size_t i = 1; i < pairs.size(); i += 2) {
            factors.push_back(pairs[i]);
          }
        }
        if (!has_next) factors.push_back(neutral);
        // Uses the same has_prev and has_next tests as for the values above, so times and factors
        // stay equally long. InterpolateModificationFactors requires that.
        if (!has_prev) times.push_back(t - lead);
        for (size_t i = 0; i < pairs.size(); i += 2) {
          const float p = pairs[i];
          // With a midpoint, position 0.5 maps to it and each half is stretched linearly. For d =
          // 0.2 and mid = 0.05, position 0.25 lies at t + 0.025 and 0.75 at t + 0.125. A midpoint
          // of 0 stands for none.
          if (mid == 0.0f) {
            times.push_back(t + p * d);
          } else if (p <= 0.5f) {
            times.push_back(t + 2.0f * p * mid);
          } else {
            times.push_back((t + mid) + 2.0f * (p - 0.5f) * (d - mid));
          }
        }
        if (!has_next) times.push_back(t + d + trail);
        TimedFactors& knots = (*collection)[name];
        knots.times.insert(knots.times.end(), times.begin(), times.end());
        knots.factors.insert(knots.factors.end(), factors.begin(),
                             factors.end());
      }
    }
    // Advanced for items without a set as well, since the next item's start and ramp depend on
    // both values.
    t = t + d;
    d_prev = d;
  }
  return true;
}

// Two knots can fall on one time, for example at the first item, whose ramp width is 0, when its
// first position is 0. The later knot is moved by about 10 microseconds so that the interpolation
// has a non-zero interval to divide by.
void VoiceModificationInterface::SeparateCoincidentFactorTimes(
    FactorCollection* collection) {
  for (auto& entry : *collection) {
    std::vector<float>& times = entry.second.times;
    for (size_t i = 1; i < times.size(); ++i) {
      if (times[i] == times[i - 1]) times[i] += 1.0f / 96000.0f;
    }
  }
}

// Samples every knot list onto the common grid that starts at time 0 and has kFactorSamplingStep
// between values. The stream factors use the voicemod interpolator, the span factors the linear
// one.
bool VoiceModificationInterface::InterpolateModificationFactors(
    const FactorCollection& collection, bool use_voicemod_interpolator,
    FactorContours* interpolated) {
  const size_t n = static_cast<size_t>(NumFactorSamples());
  for (const auto& entry : collection) {
    std::vector<float>& interpolated_factors = (*interpolated)[entry.first];
    // Sized in advance to the full grid, so every contour has the same length and contours can be
    // combined value by value.
    interpolated_factors.assign(n, 0.0f);
    const std::vector<float>* times = &entry.second.times;
    const std::vector<float>* factors = &entry.second.factors;
    ENSURE_EQ(times->size(), factors->size());
    if (use_voicemod_interpolator) {
      if (!sigmod::Interpolate<float, sigmod::InterpolatorVoicemod<float>>(
              *times, *factors, 0.0f, kFactorSamplingStep,
              &interpolated_factors)) {
        return FailedWithMessage(
            "!(( sigmod::Interpolate<float, "
            "sigmod::InterpolatorVoicemod<float> "
            ">( *times, *factors, 0.0f, kFactorSamplingStep, "
            "&interpolated_factors)))",
            entry.first);
      }
    } else if (!sigmod::Interpolate<float, sigmod::InterpolatorLinear<float>>(
                   *times, *factors, 0.0f, kFactorSamplingStep,
                   &interpolated_factors)) {
      return FailedWithMessage(
          "!(( sigmod::Interpolate<float, sigmod::InterpolatorLinear<float> >( "
          "*times, *factors, 0.0f, kFactorSamplingStep, "
          "&interpolated_factors)))",
          entry.first);
    }
  }
  return true;
}

// Combines new contours with those collected so far. Values of 1.2 from the phrase and 1.5 from
// the word make 1.8 for a multiplied factor, while adding factors of 0.1 and 0.2 make 0.3.
void VoiceModificationInterface::AccumulateModificationFactors(
    const FactorContours& interpolated, FactorContours* modulated) {
  for (const auto& entry : interpolated) {
    // Cuts the seven characters of "random_", so random_f0 modulates the same contour as f0.
    const std::string key = StartsWith(entry.first, "random_")
                                ? entry.first.substr(7)
                                : entry.first;
    auto it = modulated->find(key);
    // The first contour of a name is stored as it is; there is nothing to combine it with yet.
    if (it == modulated->end()) {
      (*modulated)[key] = entry.second;
      continue;
    }
    std::vector<float>& stored = it->second;
    const std::vector<float>& values = entry.second;
    const size_t n = std::min(stored.size(), values.size());
    for (size_t i = 0; i < n; ++i) {
      if (IsAdditive(key)) {
        stored[i] += values[i];
      } else {
        stored[i] *= values[i];
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Span factors, model factors and limits.

bool VoiceModificationInterface::ProcessAndUpdateModelFactorsFromSpan(
    SpanCollection* span_collection, FactorContours* modulated) {
  // Applies the collected spans to the contours. Model entries go through the estimation, other
  // entries become knots that are interpolated linearly and multiplied or added.
  const int count = static_cast<int>(span_collection->size());
  for (int k = 0; k < count; ++k) {
    // The names must be span_0, span_1 and so on without a gap: with two spans named span_0 and
    // span_2 the lookup of span_1 fails. Counting also gives numeric order, whereas sorted names
    // would put span_10 before span_2.
    const std::string span_name = StringPrintf("span_%d", k);
    auto it = span_collection->find(span_name);
    if (it == span_collection->end()) {
      return FailedWithMessage(" ContainsKey(*span_collection, span_name)",
                               span_name);
    }
    const Span* span = &it->second;
    // The last phoneme of the span must have carried "end"; otherwise its end time is not known to
    // be the real one.
    if (!span->end) return FailedWithMessage("span->end", SpanToString(*span));
    SourceProsody& sp = source_prosody_;
    // The model functions take the stretch to work on from these shared members, so they must be
    // set before any entry of this span is processed.
    sp.start_time_ = span->start_time;
    sp.end_time_ = span->end_time - 0.005f;
    // A span has no midpoint of its own; the centre gives both halves the same edge margin in
    // ComputePitchModel.
    sp.mid_time_ = (sp.start_time_ + sp.end_time_) * 0.5f;
    for (const std::string& name : SortedNames(span->voicemod)) {
      // These keys describe the span itself and are not factors.
      if (name == "start_time" || name == "end_time" || name == "end") continue;
      const std::vector<float> factor_model_params =
          FloatListOf(*span->voicemod.Get(name));
      if (StartsWith(name, "model_")) {
        if (!UpdateModificationsFromModel(name, factor_model_params,
                                          modulated)) {
          return FailedWithMessage(
              "UpdateModificationsFromModel( composite_factor_name, "
              "factor_model_params, modifications)",
              name);
        }
        continue;
      }
      // A single value is not widened into pairs here as it is for stream factors, so an odd count
      // fails.
      if (factor_model_params.size() % 2 != 0) {
        return FailedWithMessage(" factor_model_params.size() % 2 == 0", name);
      }
      const float s = sp.start_time_;
      const float t = sp.end_time_;
      const float l = t - s;
      const float neutral = DefaultFactorValue(name);
      FactorCollection factor_collection;
      TimedFactors& knots = factor_collection[name];
      // Neutral knots 1 ms outside both ends confine the factor to the span. For a span from 1 s
      // to 2 s with the pairs 0.01 r 0.99 r and neutral 1, the knots are 0.999:1, 1.01:r, 1.99:r
      // and 2.001:1.
      knots.times.push_back(s - 0.001f);
      knots.factors.push_back(neutral);
      for (size_t i = 0; i < factor_model_params.size(); i += 2) {
        knots.times.push_back(s + factor_model_params[i] * l);
        knots.factors.push_back(factor_model_params[i + 1]);
      }
      knots.times.push_back(t + 0.001f);
      knots.factors.push_back(neutral);
      FactorContours interpolated_modifications;
      if (!InterpolateModificationFactors(factor_collection, false,
                                          &interpolated_modifications)) {
        return Failed(
            "InterpolateModificationFactors( factor_collection, false, "
            "&interpolated_modifications)");
      }
      AccumulateModificationFactors(interpolated_modifications, modulated);
    }
  }
  return true;
}

// Applies the "model_" entries of each item in a stream, with the item's own time range as the
// stretch. Its plain factors are left to CollectModificationFactorsFromStream.
bool VoiceModificationInterface::ProcessAndUpdateModelFactorsFromStream(
    const LinguisticStream& stream, const std::string& stream_name,
    FactorContours* modulated) {
  float t = 0.0f;
  for (const LinguisticItem* item = stream.head(); item != nullptr;
       item = item->next()) {
    // An item without a duration is logged and counted as 10 ms, and the walk goes on.
    float d = 0.01f;
    if (HasNumber(*item, "duration")) {
      d = GetNumber(*item, "duration");
    } else {
      LOG(ERROR) << "Linguistic stream: " << stream_name
                 << ", Linguistic item: " << voicemod::NameOf(*item);
    }
    // The midpoint is measured from the item's start; without one the middle of the item is used.
    const float m = HasNumber(*item, "duration_midpoint")
                        ? GetNumber(*item, "duration_midpoint")
                        : d * 0.5f;
    source_prosody_.start_time_ = t;
    source_prosody_.mid_time_ = t + m;
    source_prosody_.end_time_ = t + d;
    // Moved on before the `continue` below, so that items without a set still take up their time.
    t = t + d;
    const TreeMap* set = FindSet(*item, "voicemod");
    if (set == nullptr) continue;
    for (const std::string& name : SortedNames(*set)) {
      if (!StartsWith(name, "model_")) continue;
      if (!UpdateModificationsFromModel(name, FloatListOf(*set->Get(name)),
                                        modulated)) {
        return FailedWithMessage(
            "UpdateModificationsFromModel( composite_factor_name, "
            "factor_model_params, modifications)",
            name);
      }
    }
  }
  return true;
}

// Resolves a composite name such as model_f0_mean into the factor "f0" and the model type "mean",
// then rewrites that factor's contour in place.
bool VoiceModificationInterface::UpdateModificationsFromModel(
    const std::string& composite_factor_name,
    const std::vector<float>& factor_model_params, FactorContours* modulated) {
  // Two is the minimum because a mean model needs its target and its weight.
  if (factor_model_params.size() < 2) {
    LOG(ERROR) << "condition failed: factor_model_params.size() ("
               << factor_model_params.size()
               << ") >= 2 (2). message: " << composite_factor_name;
    ::base_logging::ConditionFailedHook();
    return false;
  }
  const std::vector<std::string> factor_basename_components =
      Split(composite_factor_name, '_');
  // Exactly three parts are required, so neither the factor name nor the model type may contain an
  // underscore.
  if (factor_basename_components.size() != 3) {
    LOG(ERROR) << "condition failed: factor_basename_components.size() ("
               << factor_basename_components.size()
               << ") == 3 (3). message: " << composite_factor_name;
    ::base_logging::ConditionFailedHook();
    return false;
  }
  const std::string& factor_basename = factor_basename_components[1];
  const std::string& factor_model_type = factor_basename_components[2];
  auto it = modulated->find(factor_basename);
  // A factor not seen before starts at 1 on the whole grid, so frames outside the model's range
  // stay neutral.
  if (it == modulated->end()) {
    it = modulated
             ->emplace(factor_basename,
                       std::vector<float>(NumFactorSamples(), 1.0f))
             .first;
  }
  if (!EstimateModificationFactorsFromModel(factor_basename, factor_model_type,
                                            factor_model_params, &it->second)) {
    return Failed(
        "EstimateModificationFactorsFromModel(factor_basename, "
        "factor_model_type, factor_model_params, factors)");
  }
  return true;
}

// Changes the factors so that the source, with the factors collected so far, follows the target
// model. The deviation from the source model is multiplied by the weight and put on top of the
// target model. Only frames in the model's range change.
bool VoiceModificationInterface::EstimateModificationFactorsFromModel(
    const std::string& factor_name, const std::string& model_type,
    const std::vector<float>& model_params, std::vector<float>* factors) {
  // All three vectors start at the length of the factor contour, the size that the models and the
  // checks below expect.
  std::vector<float> source(factors->size(), 0.0f);
  std::vector<float> source_model(factors->size(), 0.0f);
  std::vector<float> target_model(factors->size(), 0.0f);
  int32 start_frame_index = 0;
  int32 end_frame_index = 0;
  if (factor_name == "f0") {
    if (!ComputePitchModel(model_type, model_params, &start_frame_index,
                           &end_frame_index, &source, &source_model,
                           &target_model)) {
      return Failed(
          "ComputePitchModel(model_type, model_params, &start_frame_index, "
          "&end_frame_index, &source, &source_model, &target_model)");
    }
  } else if (factor_name == "dur") {
    if (!ComputeDurationModel(model_type, model_params, &start_frame_index,
                              &end_frame_index, &source, &source_model,
                              &target_model)) {
      return Failed(
          "ComputeDurationModel(model_type, model_params, &start_frame_index, "
          "&end_frame_index, &source, &source_model, &target_model)");
    }
  } else {
    LOG(ERROR) << "condition failed: factor_name (" << factor_name
               << ") == \"dur\" (dur).";
    ::base_logging::ConditionFailedHook();
    return false;
  }
  // The duration model does not clamp its range, and the pitch model resizes source to the number
  // of pitch frames, so indices and lengths are verified before the loop uses them.
  const int32 source_size = static_cast<int32>(source.size());
  ENSURE_GE(start_frame_index, 0);
  ENSURE_LT(start_frame_index, source_size);
  ENSURE_GE(end_frame_index, 0);
  ENSURE_LT(end_frame_index, source_size);
  ENSURE_GE(end_frame_index, start_frame_index);
  ENSURE_EQ(source.size(), factors->size());
  ENSURE_EQ(target_model.size(), source_model.size());
  // For the mean and piecewise-linear models this is the trailing weight: 0 gives the bare target
  // model, 1 keeps the full deviation, and values between reduce it.
  const float w = model_params.back();
  std::vector<float>& f = *factors;
  for (int32 i = start_frame_index; i < end_frame_index; ++i) {
    if (factor_name == "f0") {
      // Unvoiced frames have a log F0 of -infinity and keep their factor; a factor of 0 or below
      // has no logarithm.
      if (std::isfinite(source[i]) && f[i] > 0.0f) {
        // x includes the factors applied so far. For a source of 120 Hz with factor 1, a source
        // mean of 100 Hz and a target of 200 Hz, w = 1 gives 240 Hz and a factor of 2, while w = 0
        // gives 200 Hz and about 1.67.
        const float x = source[i] + logf(f[i]);
        const float g = (x - source_model[i]) * w + target_model[i];
        f[i] = f[i] * expf(g - x);
      }
    } else {
      // Durations are handled linearly, not in logs. The test below avoids dividing by a zero
      // duration or factor.
      const float d = f[i] * source[i];
      if (d > 0.0f) {
        f[i] = f[i] * ((d - source_model[i]) * w + target_model[i]) / d;
      }
    }
  }
  return true;
}

// Brings each combined contour within the configured limits. A contour that already lies inside
// them is not touched; otherwise values are clipped, rescaled as a whole by the chosen companding,
// or left alone when neither is set.
void VoiceModificationInterface::ApplyModificationFactorConstraints(
    FactorContours* modulated) {
  if (voicemod_params_ == nullptr) return;
  const TreeMap* constrains = FindSet(*voicemod_params_, "constrains");
  if (constrains == nullptr) return;
  for (auto& entry : *modulated) {
    const std::string& name = entry.first;
    std::vector<float>& v = entry.second;
    if (v.empty()) continue;
    // The general limits (and their defaults) are factors around 1: an
    // adding factor (neutral 0) is limited only by its own set.
    const bool additive = IsAdditive(name);
    // Used when "constrains" gives no limits: a multiplied factor may double or halve, an adding
    // one is unlimited.
    float max_factor = additive ? std::numeric_limits<float>::infinity() : 2.0f;
    float min_factor =
        additive ? -std::numeric_limits<float>::infinity() : 0.5f;
    bool clipping = false;
    std::string companding;
    const TreeMap* own = FindSet(*constrains, name);
    // The general set is read first and the factor's own set second, so an own value replaces the
    // general one. Either may be incomplete, since each key is taken over separately.
    for (const TreeMap* level : {constrains, own}) {
      if (level == nullptr) continue;
      const bool limits_apply = !additive || level == own;
      if (limits_apply && HasNumber(*level, "max_factor")) {
        max_factor = GetNumber(*level, "max_factor");
      }
      if (limits_apply && HasNumber(*level, "min_factor")) {
        min_factor = GetNumber(*level, "min_factor");
      }
      // A value of the wrong type is ignored and the earlier setting stays.
      if (level->Contains("clipping") &&
          level->Get("clipping")->type == Val::BOOL) {
        clipping = level->Get("clipping")->AsBool();
      }
      if (level->Contains("companding") &&
          level->Get("companding")->type == Val::STRING) {
        companding = level->Get("companding")->AsString();
      }
    }
    const float vmax = *std::max_element(v.begin(), v.end());
    const float vmin = *std::min_element(v.begin(), v.end());
    if (vmax <= max_factor && vmin >= min_factor) continue;
    if (clipping) {
      for (float& x : v) {
        const float y = max_factor > x ? x : max_factor;
        x = y > min_factor ? y : min_factor;
      }
    }
    if (companding == "log") {
      const float log_vmax = std::fabs(logf(vmax));
      const float log_vmin = std::fabs(logf(vmin));
      // Takes the side with the larger log excursion and chooses the exponent that puts its
      // extreme on the limit. For vmax = 4, vmin = 1 and a limit of 2, e is 0.5 and 4 becomes 2,
      // while 1 stays 1.
      const float e = log_vmin < log_vmax
                          ? std::fabs(logf(max_factor)) / log_vmax
                          : std::fabs(logf(min_factor)) / log_vmin;
      // A zero or non-finite exponent (ratios at 1, 0 or below) would
      // flatten or destroy the contour: left alone.
      if (std::isfinite(e) && e > 0.0f) {
        for (float& x : v) {
          if (x > 0.0f) x = powf(x, e);
        }
      }
    } else if (companding == "linear") {
      // Shrinks the distance from 1. With limits 0.5 and 2, vmax = 3 gives s = 0.5 and vmin = 0.8
      // gives s2 = 2.5; the smaller one turns 3 into 2 and 0.8 into 0.9.
      float s = std::fabs((1.0f - max_factor) / (1.0f - vmax));
      const float s2 = std::fabs((1.0f - min_factor) / (1.0f - vmin));
      // s is NaN when the limit and the extreme are both 1 (0 / 0), so the other side decides
      // then.
      if (std::isnan(s) || s2 < s) s = s2;
      if (std::isfinite(s)) {
        for (float& x : v) x = 1.0f + (x - 1.0f) * s;
      }
    } else if (companding == "linear_span") {
      float s = max_factor / vmax;
      // With a negative lower limit the contour can extend to both sides of 0, so the smaller
      // ratio is taken. Limits of -1 and 1 with extremes -4 and 2 give ratios 0.25 and 0.5, and
      // scaling by 0.25 yields -1 and 0.5.
      if (min_factor < 0.0f) {
        s = std::fabs(max_factor / vmax);
        const float s2 = std::fabs(min_factor / vmin);
        if (std::isnan(s) || s2 < s) s = s2;
      }
      if (std::isfinite(s)) {
        for (float& x : v) x = x * s;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Advanced instructions.

bool VoiceModificationInterface::TranslateAdvancedVoicemodInstructions(
    LinguisticStream* stream) {
  // Rewrites "words_per_minute" inside span sets as an ordinary "dur" factor, so the later steps
  // need no knowledge of that instruction.
  for (LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next()) {
    TreeMap* set = FindSet(*item, "voicemod");
    if (set == nullptr) continue;
    for (const std::string& name : SortedNames(*set)) {
      if (!StartsWith(name, "span_")) continue;
      TreeMap* span = FindSet(*set, name);
      if (span == nullptr || !HasNumber(*span, "words_per_minute")) continue;
      float r = GetNumber(*span, "words_per_minute");
      // The instruction is relative to the voice's own rate; without that reference number the
      // translation fails.
      if (voicemod_params_ == nullptr ||
          !HasNumber(*voicemod_params_, "words_per_minute")) {
        return Failed("voicemod_params_->contains(\"words_per_minute\")");
      }
      r = r / GetNumber(*voicemod_params_, "words_per_minute");
      // The key has to go, because the span processing would take every remaining name for a
      // factor.
      span->Erase("words_per_minute");
      // The value holds from 1% to 99% of the span, as the pairs that span factors require; the
      // short rest is for the transitions to neutral.
      voicemod::SetFloatList(span, "dur", {0.01f, r, 0.99f, r});
    }
  }
  return true;
}

// Moves "command" sets from the items they were written on down to the lowest item under their
// last daughters.
void VoiceModificationInterface::RelocateVoicemodCommands(
    LinguisticStream* stream) {
  for (LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next()) {
    TreeMap* set = FindSet(*item, "voicemod");
    if (set == nullptr) continue;
    TreeMap* command = FindSet(*set, "command");
    if (command == nullptr) continue;
    // An item without daughters keeps the commands itself.
    LinguisticItem* target = LowestDescendant(item, true);
    // Several levels can share the same last descendant, so the sets are merged instead of one
    // replacing another.
    EnsureSet(target, "voicemod_command")->Merge(*command);
    // Left in place, "command" would be read as a factor name when the stream's knots are
    // collected.
    set->Erase("command");
  }
}

// Moves "span_" sets out of "voicemod" into "voicemod_span" near the bottom of the tree, which is
// where CollectModificationSpans looks for them on the phonemes.
void VoiceModificationInterface::RelocateVoicemodSpans(
    LinguisticStream* stream) {
  for (LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next()) {
    TreeMap* set = FindSet(*item, "voicemod");
    if (set == nullptr) continue;
    for (const std::string& name : SortedNames(*set)) {
      if (!StartsWith(name, "span_")) continue;
      TreeMap* span = FindSet(*set, name);
      if (span == nullptr) continue;
      // A set with "end" goes below the item's last daughter, any other set below its first one. A
      // span opened on one word and closed on another thus reaches from the beginning of the first
      // to the end of the second. The host is the parent of the lowest item.
      LinguisticItem* host =
          LowestDescendant(item, span->Contains("end"))->parent();
      // An item with neither daughters nor a parent keeps the span itself.
      if (host == nullptr) host = item;
      EnsureSet(EnsureSet(host, "voicemod_span"), name)->Merge(*span);
      set->Erase(name);
    }
    // Drops a "voicemod" set that held nothing but spans.
    if (set->size() == 0) item->Erase("voicemod");
  }
}

// ---------------------------------------------------------------------------
// The pipeline.

bool VoiceModificationInterface::CompileVoiceModificationFactorsToSpecification(
    LinguisticUtterance* utt) {
  // Runs the whole chain: instructions are rewritten, commands and spans relocated, factors
  // collected from spans, models and streams, limited, and written to the specification items.
  // Each step relies on the one before it, and the first failure ends the run.
  if (output_diagnostics_ &&
      !SaveLinguisticUtteranceToWavesurferTranscriptionLabelFiles(
          *utt, "diagnostics_utt")) {
    return Failed(
        "SaveLinguisticUtteranceToWavesurferTranscriptionLabelFiles( *utt, "
        "\"diagnostics_utt\")");
  }
  // Contours need at least one grid value.
  ENSURE_GT(NumFactorSamples(), 0);
  // Broadest level first. The same order is used in each loop below, so phrase settings are merged
  // and accumulated before those of words, syllables and phonemes.
  LinguisticStream* stream[] = {utt->Phrase(), utt->Word(), utt->Syllable(),
                                utt->Phoneme()};
  static const char* const stream_names[] = {"phrase", "word", "syllable",
                                             "phoneme"};
  // This must finish before the relocation, because it looks for span sets inside "voicemod" and
  // the next loop moves them away.
  for (int n = 0; n < 4; ++n) {
    if (!TranslateAdvancedVoicemodInstructions(stream[n])) {
      return Failed("TranslateAdvancedVoicemodInstructions(stream[n])");
    }
  }
  for (int n = 0; n < 4; ++n) {
    RelocateVoicemodCommands(stream[n]);
    RelocateVoicemodSpans(stream[n]);
  }
  SpanCollection span_collection;
  FactorContours modulated_factors;
  if (!CollectModificationSpans(*utt->Phoneme(), &span_collection)) {
    return Failed("CollectModificationSpans(utt->Phoneme(), &span_collection)");
  }
  // Spans come before the stream models, so a model on a single item works on contours that
  // already contain the span factors.
  if (!ProcessAndUpdateModelFactorsFromSpan(&span_collection,
                                            &modulated_factors)) {
    return Failed(
        "ProcessAndUpdateModelFactorsFromSpan( &span_collection, "
        "&modulated_factors)");
  }
  // All models are applied before the plain factors. A model folds the factors found so far into
  // its target, whereas a plain factor added afterwards still shifts the result.
  for (int n = 0; n < 4; ++n) {
    if (!ProcessAndUpdateModelFactorsFromStream(*stream[n], stream_names[n],
                                                &modulated_factors)) {
      return Failed(
          "ProcessAndUpdateModelFactorsFromStream( *stream[n], "
          "stream_names[n], &modulated_factors)");
    }
  }
  for (int n = 0; n < 4; ++n) {
    // Fresh for each stream, because knots from different levels overlap in time and must not end
    // up in one list. Their contours are combined only after interpolation.
    FactorCollection modifications;
    FactorContours interpolated_modifications;
    // A stream whose knots cannot be read fails the pipeline rather than
    // leaving partial contours.
    if (!CollectModificationFactorsFromStream(*stream[n], &modifications)) {
      return Failed(
          "CollectModificationFactorsFromStream(*stream[n], &modifications)");
    }
    // Has to happen between collecting and interpolating, as the interpolation needs distinct knot
    // times.
    SeparateCoincidentFactorTimes(&modifications);
    if (!InterpolateModificationFactors(modifications, true,
                                        &interpolated_modifications)) {
      return Failed(
          "InterpolateModificationFactors(modifications, true, "
          "&interpolated_modifications)");
    }
    AccumulateModificationFactors(interpolated_modifications,
                                  &modulated_factors);
  }
  // Limits apply to the product of all levels, so they come after the last accumulation.
  if (voicemod_params_ != nullptr) {
    ApplyModificationFactorConstraints(&modulated_factors);
  }
  if (output_diagnostics_ &&
      !SaveModificationFactors("diagnostics_utt.all", kFactorSamplingStep,
                               modulated_factors)) {
    return Failed(
        "SaveModificationFactors(\"diagnostics_utt.all\", kFactorSamplingStep, "
        "modulated_factors)");
  }
  if (!PropagateModificationFactorsToSpecificationStream(
          modulated_factors, kFactorSamplingStep, utt->Specification())) {
    return Failed(
        "PropagateModificationFactorsToSpecificationStream( "
        "modulated_factors, kFactorSamplingStep, &utt->Specification())");
  }
  return true;
}

// Gives each specification item its own list of values for each factor, sampled every time_step
// over the item's left and right durations. Item times are accumulated from those durations,
// starting at 0.
bool VoiceModificationInterface::
    PropagateModificationFactorsToSpecificationStream(
        const FactorContours& modulated, float time_step,
        LinguisticStream* spec) {
  ENSURE_GT(time_step, 0.0f);
  // All items are checked before any is written, so a missing duration leaves the specification
  // stream as it was.
  for (LinguisticItem* item = spec->head(); item != nullptr;
       item = item->next()) {
    if (!HasNumber(*item, "val_duration_left") ||
        !HasNumber(*item, "val_duration_right")) {
      LOG(ERROR) << "Error: !(item->contains(\"val_duration_left\") && "
                    "item->contains(\"val_duration_right\")). message: "
                 << voicemod::NameOf(*item);
      ::base_logging::ConditionFailedHook();
      return false;
    }
  }
  const float inverse_step = 1.0f / time_step;
  for (const auto& entry : modulated) {
    const std::vector<float>& y = entry.second;
    const int n = static_cast<int>(y.size());
    std::vector<float> x(y.size());
    // Grid times are accumulated step by step from x[0] = 0, one for each contour value.
    for (int k = 1; k < n; ++k) x[k] = x[k - 1] + time_step;
    sigmod::InterpolatorLinear<float> interpolator;
    if (!interpolator.Initialize(x.data(), y.data(), n)) {
      return Failed("interpolator.Initialize(0.0, time_shift, factor_params)");
    }
    // Interpolates linearly between grid values and holds the first or last value outside the
    // grid. Halfway between 1 and 2 it gives 1.5. Items that reach past the contour therefore
    // repeat its last value.
    auto value_at = [&](float t) {
      if (t < 0.0f) return y[0];
      const int k = static_cast<int>(t * inverse_step);
      if (k < n - 1) {
        return y[k] + (t - x[k]) * (y[k + 1] - y[k]) / (x[k + 1] - x[k]);
      }
      return y[n - 1];
    };
    // Starts again at 0 for every factor, since each factor walks the whole stream.
    float t_ref = 0.0f;
    for (LinguisticItem* item = spec->head(); item != nullptr;
         item = item->next()) {
      const float l = GetNumber(*item, "val_duration_left");
      const float r = GetNumber(*item, "val_duration_right");
      std::vector<float> values;
      values.reserve(static_cast<size_t>((l + r) / time_step + 1));
      const float end = t_ref + (l + r);
      // Both ends are included, so neighbouring items may each hold a value for their common
      // border. Sampling restarts at the item's own start and does not follow the contour's grid,
      // which is why value_at has to interpolate.
      for (float t = t_ref; t <= end; t += time_step) {
        values.push_back(value_at(t));
      }
      // A new run replaces the lists of an earlier one.
      voicemod::SetFloatList(EnsureSet(item, "voicemod_factors"), entry.first,
                             values);
      // The next item begins at the exact end, not at the last sampled time, so rounding to whole
      // steps does not add up along the stream.
      t_ref = end;
    }
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
