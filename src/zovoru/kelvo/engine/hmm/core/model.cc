/*
 * Gives the states of a model their lengths in whole frames and copies the PDFs of a custom model
 * into them. SetStateDurations makes the first lengths from means and variances; SetTotalDuration
 * and ScaleDuration then stretch existing lengths in proportion, so they need states that already
 * have some. Both routes carry the rounding error from state to state and hand it back to the
 * caller, and copycat features may replace the result afterwards. New lengths are committed
 * through SetDuration, which keeps the total in step and clears the count of frames credited to
 * the speaking-rate factor.
 */
#include "zovoru/kelvo/engine/hmm/core/model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

namespace {

// Frames of a time in seconds, rounded half up.
int64 SecondsToFrames(float seconds, float seconds_per_frame) {
  // At 5 ms a frame, 0.012 s is 2.4 frames and gives 2, while 0.013 s is 2.6 and gives 3.
  return static_cast<int64>(static_cast<double>(seconds / seconds_per_frame) +
                            0.5);
}

// The float list under `name`, or null after an error when it is missing or
// of another kind.
const std::vector<float>* FloatList(const TreeMap& features,
                                    const std::string& name) {
  if (!features.Contains(name)) {
    KELVO_LOG_ERROR("Missing copycat feature \"%s\"", name.c_str());
    return nullptr;
  }
  const Val* value = features.Get(name);
  if (value->type != Val::FLOAT_LIST) {
    KELVO_LOG_ERROR("Copycat feature \"%s\" is not a list of numbers",
                    name.c_str());
    return nullptr;
  }
  // The list is not copied, so the pointer is good only while the feature map keeps this value.
  return &value->AsFloatList();
}

// The most frames that one state may last (about 23 hours at 5 ms a
// frame), far past any utterance: what a voice file, a copycat feature or a
// modification factor makes of a duration is refused beyond it, so that no
// conversion to a frame count overflows.
constexpr double kMaxStateFrames = double{1 << 24};

// The frames of `x` rounded half up (x + 0.5 truncated), at least one;
// false when x is not a number or passes kMaxStateFrames.
bool RoundedFrames(double x, uint32* frames) {
  // Callers have already added the 0.5, so the cast alone finishes the rounding: 2.6 frames arrive
  // as 3.1 and give 3. The negated comparison also refuses NaN, which a plain "greater than" test
  // would let through.
  if (!(x <= kMaxStateFrames)) return false;
  *frames = x <= 1.0 ? 1u : static_cast<uint32>(x);
  return true;
}

}  // namespace

bool Model::SetDuration(const std::vector<uint32>& durations) {
  // Summed in 64 bits so that an excessive total is seen rather than wrapped; the check comes
  // before any state is changed.
  int64 total = 0;
  for (uint32 d : durations) total += d;
  if (total > INT32_MAX) {
    KELVO_LOG_ERROR(
        "The states of model \"%s\" last %lld frames, more than a model may",
        name_.c_str(), static_cast<long long>(total));
    return false;
  }
  for (size_t i = 0; i < durations.size() && i < states_.size(); ++i) {
    states_[i].duration = durations[i];
  }
  duration_ = static_cast<int32>(total);
  // A caller that wants to keep or compute this count has to set it after this call.
  factor_frames_ = 0;
  return true;
}

Model::Model(int num_states, const SynthesisControlParams* params,
             VoiceConverter* converter)
    : num_states_(num_states),
      states_(num_states > 0 ? num_states : 0),
      params_(params),
      converter_(converter) {}

bool Model::SetTotalDuration(uint32 frames, int duration_pdf,
                             const TreeMap* features, float* carry) {
  return DistributeDuration(static_cast<float>(frames), duration_pdf, features,
                            carry);
}

// Stretches the current total by `factor`. No features are passed on, so copycat timing is not
// applied again here.
bool Model::ScaleDuration(float factor, int duration_pdf, float* carry) {
  // Both values are saved first because DistributeDuration resets them.
  const int32 before = duration_;
  const int64 added = factor_frames_;
  if (!DistributeDuration(factor * static_cast<float>(duration_), duration_pdf,
                          nullptr, carry)) {
    return false;
  }
  if (before > 0 && added > 0) {
    // The frames credited to the factor grow with the model: 20 of 100 frames become 30 when the
    // total goes to 150. The cap keeps them within the total.
    factor_frames_ = std::min<int64>(
        duration_, static_cast<int64>(
                       static_cast<double>(added) * duration_ / before + 0.5));
  }
  return true;
}

bool Model::DistributeDuration(float frames, int duration_pdf,
                               const TreeMap* features, float* carry) {
  duration_ = 0;
  if (!states_.empty()) {
    float sum = 0.0f;
    for (const State& state : states_)
      sum += static_cast<float>(state.duration);
    float remainder = *carry;
    std::vector<uint32> durations(states_.size());
    // Each state gets its share of `frames`, and what rounding adds or drops moves on to the next
    // state. Three equal states sharing 5 frames with no carry get 2, 1 and 2: the shares are
    // 1.67, and the remainder runs through -0.33 and 0.33 back to about 0. Rounding each share
    // alone would give 6.
    for (size_t s = 0; s < states_.size(); ++s) {
      states_[s].duration_pdf = duration_pdf;
      const float share =
          static_cast<float>(states_[s].duration) * frames / sum;
      const double x = static_cast<double>(share + remainder) + 0.5;
      uint32 rounded = 1;
      if (!std::isnan(x) && !RoundedFrames(x, &rounded)) {
        KELVO_LOG_ERROR(
            "A state of model \"%s\" would last %g frames, more than a "
            "state may",
            name_.c_str(), x);
        return false;
      }
      durations[s] = rounded;
      remainder = (share - static_cast<float>(rounded)) + remainder;
    }
    // The carry is handed back only after the new lengths are accepted, so a refusal leaves the
    // caller's remainder as it was.
    if (!SetDuration(durations)) return false;
    *carry = remainder;
  }
  if (features == nullptr) return true;
  // Copycat timing applies only to morph types that include duration. It runs after the
  // distribution because the phone-level form scales the lengths just set.
  if (morph_type_ != kMorphDuration && morph_type_ != kMorphF0AndDuration) {
    return true;
  }
  const float seconds_per_frame = static_cast<float>(params_->frame_period) /
                                  static_cast<float>(params_->sample_rate);
  if (features->Contains("state_starts")) {
    return StateLevelCopycat(*features, seconds_per_frame);
  }
  return PhoneLevelCopycat(*features, seconds_per_frame);
}

// Each state lasts its mean plus the speaking-rate factor times its variance, so states that vary
// more absorb more of a change in rate. Distributions beyond the state count are ignored.
bool Model::SetStateDurations(
    const std::vector<std::pair<float, float>>& distributions, int duration_pdf,
    const TreeMap* features, float* remainder, bool edge) {
  if (static_cast<int>(distributions.size()) < num_states_) {
    KELVO_LOG_ERROR("Duration distributions for %d states, expected %d",
                    static_cast<int>(distributions.size()), num_states_);
    return false;
  }
  // A "duration_factor" feature overrides the voice-wide factor; a value that is neither an
  // integer nor a float is ignored.
  float rho = params_->dur_factor;
  if (features != nullptr && features->Contains("duration_factor")) {
    const Val* value = features->Get("duration_factor");
    if (value->type == Val::INT) {
      rho = static_cast<float>(value->AsInt());
    } else if (value->type == Val::FLOAT) {
      rho = value->AsFloat();
    }
  }
  // With a factor of zero the states last their means alone.
  if (edge || rho <= -6.0f) rho = 0.0f;
  duration_ = 0;
  // What the states would last at their means alone (at least a frame
  // each), so that what the factor added is known.
  double means = 0.0;
  std::vector<uint32> durations(num_states_);
  for (int i = 0; i < num_states_; ++i) {
    const float mean = distributions[i].first;
    float variance = distributions[i].second;
    // Limiting the variance to 0.01 to 10 keeps a state's change within ten times the factor,
    // whatever the voice file holds.
    if (variance < 0.01f) variance = 0.01f;
    if (variance > 10.0f) variance = 10.0f;
    float delta = rho * variance;
    // Shortening can take away no more than the mean. With mean 4, variance 3 and factor -2 the
    // change of -6 becomes -4, and the resulting 0 is then raised to one frame.
    if (rho < 0.0f && std::fabs(delta) > mean) delta = -mean;
    float d = mean + delta;
    if (!(d > 1.0f)) d = 1.0f;
    // A mean beyond a million frames (over an hour) is as corrupt as a
    // negative one, and would not fit the frame count; so is a duration
    // that a speaking-rate factor takes past what a state may last.
    if (!(mean >= 0.0f && mean <= 1e6f) || !(d <= kMaxStateFrames)) {
      // The logged duration is capped at 2e9 because converting a float beyond the range of int is
      // undefined.
      KELVO_LOG_ERROR(
          "Invalid duration PDF dur_estimate: pdf_id: %d state: %d final "
          "dur: %d (mean: %f var: %f)",
          duration_pdf, i, static_cast<int>(std::min(d, 2e9f)), mean, variance);
      return false;
    }
    means += std::max(1.0f, mean);
    State& state = states_[i];
    state.duration_pdf = duration_pdf;
    // The remainder joins the next state before rounding: two states of 2.4 frames get 2 and then
    // 3, leaving -0.2. A state raised to one frame passes its excess on as a negative remainder,
    // which shortens later states.
    const float x = *remainder + d;
    // The test comes before the cast because converting a negative float to an unsigned type is
    // undefined.
    uint32 n = x < 0.5f ? 0u : static_cast<uint32>(x + 0.5f);
    if (n == 0) n = 1;
    state.duration = n;
    durations[i] = n;
    duration_ = static_cast<int32>(
        std::min<int64>(int64{duration_} + n, int64{INT32_MAX}));
    *remainder = *remainder + d - static_cast<float>(n);
  }
  // This has to come before the factor's frames are computed, since it clears them. Five states of
  // mean 10 and variance 2 with factor 1 last 60 frames, of which 10 are credited to the factor.
  if (!SetDuration(durations)) return false;
  // Only a factor that lengthens adds frames (not the rounding).
  factor_frames_ = rho > 0.0f
                       ? std::max<int64>(0, static_cast<int64>(duration_) -
                                                static_cast<int64>(means + 0.5))
                       : 0;
  if (features == nullptr) return true;
  if (morph_type_ != kMorphDuration && morph_type_ != kMorphF0AndDuration) {
    return true;
  }
  const float seconds_per_frame = static_cast<float>(params_->frame_period) /
                                  static_cast<float>(params_->sample_rate);
  // Explicit state boundaries take precedence over a phone length when both are present.
  if (features->Contains("state_starts")) {
    return StateLevelCopycat(*features, seconds_per_frame);
  }
  return PhoneLevelCopycat(*features, seconds_per_frame);
}

bool Model::StateLevelCopycat(const TreeMap& features,
                              float seconds_per_frame) {
  const std::vector<float>* starts = FloatList(features, "state_starts");
  const std::vector<float>* ends = FloatList(features, "state_ends");
  if (starts == nullptr || ends == nullptr) return false;
  if (static_cast<int>(starts->size()) != num_states_ ||
      static_cast<int>(ends->size()) != num_states_) {
    KELVO_LOG_ERROR("mismatched number of states for state-level copycat");
    return false;
  }
  // Check every boundary before changing a duration: an end before its
  // start would wrap around the unsigned duration.
  std::vector<uint32> durations(num_states_);
  // Boundaries are rounded, not lengths, so states that share a boundary leave no gap. At 5 ms a
  // frame, states from 0 to 0.012 s and on to 0.024 s have boundaries 0, 2 and 5 and last 2 and 3
  // frames; rounding the lengths would give 2 and 2. A state may get zero frames here.
  for (int i = 0; i < num_states_; ++i) {
    const int64 start = SecondsToFrames((*starts)[i], seconds_per_frame);
    const int64 end = SecondsToFrames((*ends)[i], seconds_per_frame);
    if (end < start || end - start > INT32_MAX) {
      KELVO_LOG_ERROR("Copycat state %d ends before it starts (%g s, %g s)", i,
                      static_cast<double>((*starts)[i]),
                      static_cast<double>((*ends)[i]));
      return false;
    }
    durations[i] = static_cast<uint32>(end - start);
  }
  return SetDuration(durations);
}

bool Model::PhoneLevelCopycat(const TreeMap& features,
                              float seconds_per_frame) {
  if (!features.Contains("val_duration")) {
    KELVO_LOG_ERROR("Missing copycat feature \"val_duration\"");
    return false;
  }
  const Val* value = features.Get("val_duration");
  float seconds = 0.0f;
  if (value->type == Val::INT) {
    seconds = static_cast<float>(value->AsInt());
  } else if (value->type == Val::FLOAT) {
    seconds = value->AsFloat();
  } else {
    KELVO_LOG_ERROR("Copycat feature \"val_duration\" is not a number");
    return false;
  }
  if (seconds < 0.0f) {
    KELVO_LOG_ERROR("Negative copycat duration");
    return false;
  }
  // Without states there is nothing to stretch, and the division by the total below is avoided.
  if (states_.empty()) {
    duration_ = 0;
    return true;
  }
  uint32 total = 0;
  for (const State& state : states_) total += state.duration;
  // The ratio of wanted to present frames: 0.1 s at 5 ms a frame is 20 frames, so states of 4 and
  // 6 are doubled to 8 and 12. Each state is then rounded on its own, with at least one frame and
  // no carry, so the sum can differ slightly from the requested length.
  const float k = seconds / (seconds_per_frame * static_cast<float>(total));
  std::vector<uint32> durations(states_.size());
  for (size_t s = 0; s < states_.size(); ++s) {
    const double x =
        static_cast<double>(static_cast<float>(states_[s].duration) * k) + 0.5;
    if (!RoundedFrames(x, &durations[s])) {
      KELVO_LOG_ERROR("Copycat duration of %g seconds is too long",
                      static_cast<double>(seconds));
      return false;
    }
  }
  return SetDuration(durations);
}

bool Model::CopyCustomModel(const CustomModel& custom) {
  // The declared count must match exactly, and the list must really hold that many states, since
  // the loop below indexes it without further checks.
  if (custom.num_states != num_states_ ||
      static_cast<int>(custom.states.size()) < num_states_) {
    KELVO_LOG_ERROR("Invalid number of states, got %d, expected %d",
                    custom.num_states, num_states_);
    return false;
  }
  // Only the stream PDFs and the voicing are taken over; each state keeps its frames and its
  // duration PDF.
  for (int i = 0; i < num_states_; ++i) {
    const State& from = custom.states[i];
    State& to = states_[i];
    to.lf0_pdf = from.lf0_pdf;
    to.voiced = from.voiced;
    to.voicing_weight = from.voicing_weight;
    to.mcp_pdf = from.mcp_pdf;
    to.me_pdf = from.me_pdf;
  }
  return true;
}

void UtteranceHmm::AddFrames(int32 frames) {
  // A negative count adds nothing, and the sum is formed in 64 bits so that it stops at INT32_MAX
  // instead of overflowing.
  num_frames = static_cast<int32>(std::min<int64>(
      int64{num_frames} + std::max<int32>(frames, 0), int64{INT32_MAX}));
}

void UtteranceHmm::Clear() {
  // The utterance owns its models, so pointers to them kept elsewhere are dangling after this.
  // Emptying the list keeps a second call from deleting them again.
  for (Model* model : models) delete model;
  models.clear();
  num_states = 0;
  num_frames = 0;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
