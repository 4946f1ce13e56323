/*
 * Turns the duration values of parametric synthesis targets into linked acoustic frames and a
 * timing list, and derives pitch marks, F0 and decibel values for the vocoder. AddAcousticFrames
 * has to run before AddTargetTiming, because it creates the output that the timing is added to.
 * Both check their whole input before the first write, which is what lets a refused call leave the
 * message as it was. No state is kept here: the rounding remainder lives in the caller's variable,
 * and the last pitch mark is read back from the output.
 */
#include "zovoru/tts/engine/utterance/parametric_synthesis_data_util.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/logging.h"

namespace zovoru {
namespace tts {
namespace {

using VocoderParam = ParametricSynthesisOutput::AcousticFrame::VocoderParam;

// The value is exact as a double, so comparing a quotient with it loses nothing.
constexpr int64 kMaxInt32 = std::numeric_limits<int32>::max();

// The item that `links.parent` of item names in list, or nullptr.
template <typename Item, typename List>
const typename List::value_type* Parent(const Item& item, const List& list) {
  // An unset field reads as its default, which could pass for a valid index, so presence is tested
  // first.
  if (!item.has_links() || !item.links().has_parent()) return nullptr;
  const int parent = item.links().parent();
  if (parent < 0 || parent >= list.size()) return nullptr;
  return &list.Get(parent);
}

std::vector<float> FirstValues(
    const google::protobuf::RepeatedField<float>& values, int32 count) {
  // The iterator arithmetic needs a count that is not negative, which ValuesPerWindow guarantees.
  // A count of 40 with 10 stored values copies 10.
  const int n = std::min(count, values.size());
  return std::vector<float>(values.begin(), values.begin() + n);
}

}  // namespace

int64 FramesForDuration(float duration, float frame_shift, float* remainder) {
  // The negated comparisons also catch NaN, which is not greater than 0.
  if (!(duration > 0) || !(frame_shift > 0)) {
    LOG(ERROR) << "Duration " << duration << " with frame shift " << frame_shift
               << " gives no frames; using one frame";
    return 1;
  }
  // The sum goes into a local, so *remainder keeps its old value if the count is refused below.
  const float total = *remainder + duration;
  const double quotient = static_cast<double>(total) / frame_shift;
  // An infinite duration gets past the first check and is caught here. The test has to precede
  // llround, whose result is unspecified for values out of its range.
  if (!std::isfinite(quotient) || quotient > kMaxInt32) {
    LOG(ERROR) << "Duration " << duration << " with frame shift " << frame_shift
               << " gives too many frames";
    return -1;
  }
  // The minimum of one frame can leave a remainder beyond half a frame: 0.0015 s with 0.0005 s
  // carried is 0.4 frames of 0.005 s, becomes 1 and leaves -0.003 s, which reduces the counts that
  // follow.
  const int64 frames = std::max<int64>(1, std::llround(quotient));
  *remainder = total - static_cast<float>(frames) * frame_shift;
  return frames;
}

float TimedDuration(float duration, float frame_shift) {
  // A NaN fails this test too and is timed as one frame, in step with FramesForDuration.
  if (duration > 0) return duration;
  return frame_shift > 0 ? frame_shift : 0.0f;
}

bool AddAcousticFrames(float frame_shift, ParametricSynthesisData* data) {
  if (data->output_size() > 0) {
    LOG(ERROR) << "Parametric synthesis data already has an output";
    return false;
  }
  const auto& targets = data->input().target_spec();
  if (targets.empty()) {
    LOG(ERROR) << "No parametric synthesis targets to make frames for";
    return false;
  }
  // Count every frame before adding any, so that a failure adds nothing and
  // the frame list is reserved once.
  std::vector<int64> counts;
  counts.reserve(targets.size());
  // Shared by all targets and not reset between them: 0.012, 0.0135 and 0.0015 s in three targets
  // give 2, 3 and 1 frames of 0.005 s.
  float remainder = 0;
  int64 total = 0;
  for (int t = 0; t < targets.size(); ++t) {
    // With at least one duration, and at least one frame for each, no target ends up without
    // frames, so its last child never precedes its first.
    if (targets.Get(t).durations_size() == 0) {
      LOG(ERROR) << "Parametric synthesis target " << t << " has no durations";
      return false;
    }
    int64 count = 0;
    for (float duration : targets.Get(t).durations()) {
      const int64 frames = FramesForDuration(duration, frame_shift, &remainder);
      if (frames < 0) return false;
      count += frames;
    }
    total += count;
    // Once this holds, the cast to int and the int32 frame index below cannot overflow.
    if (total > kMaxInt32) {
      LOG(ERROR) << "Too many acoustic frames for one utterance";
      return false;
    }
    counts.push_back(count);
  }

  ParametricSynthesisOutput* output = data->add_output();
  output->mutable_frame()->Reserve(static_cast<int>(total));
  int32 index = 0;
  for (int t = 0; t < targets.size(); ++t) {
    Links* target_links =
        data->mutable_input()->mutable_target_spec(t)->mutable_links();
    // Counts of 2, 3 and 1 give the child ranges 0 to 1, 2 to 4 and 5 to 5.
    target_links->set_first_child(index);
    for (int64 k = 0; k < counts[t]; ++k, ++index) {
      Links* links = output->add_frame()->mutable_links();
      links->set_own_index(index);
      links->set_parent(t);
    }
    target_links->set_last_child(index - 1);
  }
  return true;
}

float TargetDurationScale(const LinguisticStructure& structure,
                          const Specification& target) {
  const Phoneme* phoneme = Parent(target, structure.phonemes());
  if (phoneme == nullptr) return 1.0f;
  const Syllable* syllable = Parent(*phoneme, structure.syllables());
  if (syllable == nullptr) return 1.0f;
  const Word* word = Parent(*syllable, structure.words());
  // Presence decides, not the value, so a dur_scale explicitly set to 0 is returned as 0 and not
  // replaced by 1.
  if (word == nullptr || !word->has_voice_mod() ||
      !word->voice_mod().has_dur_scale()) {
    return 1.0f;
  }
  return word->voice_mod().dur_scale();
}

bool AddTargetTiming(float frame_shift,
                     const std::vector<float>& duration_scales,
                     ParametricSynthesisData* data) {
  if (data->output_size() == 0) {
    LOG(ERROR) << "Parametric synthesis data has no output for its timing";
    return false;
  }
  if (data->output(0).timing_size() > 0) {
    LOG(ERROR) << "Parametric synthesis output already has timing";
    return false;
  }
  const auto& targets = data->input().target_spec();
  if (!duration_scales.empty() &&
      duration_scales.size() != static_cast<size_t>(targets.size())) {
    LOG(ERROR) << duration_scales.size() << " duration scales for "
               << targets.size() << " targets";
    return false;
  }
  // A separate pass, so that a bad target late in the list is found before any timing entry is
  // added.
  for (int t = 0; t < targets.size(); ++t) {
    if (targets.Get(t).durations_size() == 0) {
      LOG(ERROR) << "Parametric synthesis target " << t << " has no durations";
      return false;
    }
  }
  ParametricSynthesisOutput* output = data->mutable_output(0);
  output->mutable_timing()->Reserve(targets.size());
  float start = 0;
  for (int t = 0; t < targets.size(); ++t) {
    const float scale = duration_scales.empty() ? 1.0f : duration_scales[t];
    // Each end is reused as the next start, which leaves no gaps. Durations of 0.01 and 0.02 s
    // with scales 2 and 0.5 give 0 to 0.02 and 0.02 to 0.03.
    const float end =
        start + TimedDuration(targets.Get(t).durations(0), frame_shift) * scale;
    TimingInfo* timing = output->add_timing();
    timing->set_start_seconds(start);
    timing->set_end_seconds(end);
    start = end;
  }
  return true;
}

bool AppendPitchPeriod(int32 period_samples, bool voiced,
                       ParametricSynthesisOutput* output) {
  if (period_samples <= 0) {
    LOG(ERROR) << "Pitch period of " << period_samples << " samples";
    return false;
  }
  // With no mark yet, -1 stands for the sample before the audio, so periods of 80 and 80 samples
  // end at 79 and 159.
  const int64 previous = output->pitchmark_size() > 0
                             ? output->pitchmark(output->pitchmark_size() - 1)
                             : -1;
  // Added in 64 bits, so the sum cannot wrap before it is checked.
  const int64 mark = previous + period_samples;
  if (mark > kMaxInt32) {
    LOG(ERROR) << "Pitch mark beyond the int32 range";
    return false;
  }
  // Mark and voicing are appended together, which keeps entry i of both lists on the same period.
  output->add_pitchmark(static_cast<int32>(mark));
  output->add_voicing(voiced);
  return true;
}

float FrameF0(const VocoderParam& vocoder_param) {
  return vocoder_param.voiced() ? std::exp(vocoder_param.log_f0()) : 0.0f;
}

float LinearAperiodicityToDb(float x) {
  // The floor keeps log10 away from zero and negative input and sets the lowest result, -180 dB.
  constexpr float kFloor = 1e-9f;
  // Written so that a NaN takes the floor.
  if (!(x > kFloor)) x = kFloor;
  if (x > 1.0f) x = 1.0f;
  return 20.0f * std::log10(x);
}

int32 ValuesPerWindow(const ZovoruParamSpec& spec) {
  // The window test also guards the division below; 120 values in 3 windows give 40.
  if (spec.windows_size() == 0 || spec.dimensionality() <= 0) return 0;
  return spec.dimensionality() / spec.windows_size();
}

std::vector<float> UsedAmplitude(const VocoderParam& vocoder_param,
                                 const AcousticFrameConfig& config) {
  return FirstValues(vocoder_param.amplitude(),
                     ValuesPerWindow(config.amplitude_spec()));
}

std::vector<float> UsedAperiodicityDb(const VocoderParam& vocoder_param,
                                      const AcousticFrameConfig& config) {
  std::vector<float> values =
      FirstValues(vocoder_param.aperiodicity(),
                  ValuesPerWindow(config.aperiodicity_spec()));
  // Without the flag the stored values are returned as they are, with no clamping.
  if (config.use_linear_ap()) {
    for (float& value : values) value = LinearAperiodicityToDb(value);
  }
  return values;
}

}  // namespace tts
}  // namespace zovoru
