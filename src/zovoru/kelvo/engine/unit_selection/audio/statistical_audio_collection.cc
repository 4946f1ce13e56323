/*
 * Cuts one parametrically synthesized target out of the utterance's audio and describes it as a
 * unit. ReadSamplesAndPitchmarks turns the target's place in its stream into a sample range,
 * ReadPitchmarksAndVoicing sets the geometry from the marks in that range, and ReadSamples then
 * copies the waveform. That order is needed because ReadSamples takes wave_start and
 * last_frame_end from the unit. Scaling comes last and only with a positive target energy. A step
 * that fails ends the chain but leaves in the unit what earlier steps wrote.
 */
#include "zovoru/kelvo/engine/unit_selection/audio/statistical_audio_collection.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_item.h"

namespace zovoru {
namespace kelvo {
namespace {

// The position of `item` in its stream; -1 without a stream.
int IndexInStream(const LinguisticItem* item) {
  if (item == nullptr || item->stream() == nullptr) return -1;
  int index = 0;
  // The index is found by walking from the head; it is the number that spec_id and the timing list
  // are matched against.
  for (const LinguisticItem* i = item->stream()->head(); i != nullptr;
       i = i->next(), ++index) {
    if (i == item) return index;
  }
  return -1;
}

// Drops the fraction toward zero, so -3.7 becomes -3, and clamps to the 16-bit range before the
// cast, which would be undefined for a value outside it.
int16 Saturate(float value) {
  const float truncated = std::trunc(value);
  // The negated comparison is also true for NaN, which therefore becomes the minimum instead of
  // reaching the cast.
  if (!(truncated >= std::numeric_limits<int16>::min())) {
    return std::numeric_limits<int16>::min();
  }
  if (truncated > std::numeric_limits<int16>::max()) {
    return std::numeric_limits<int16>::max();
  }
  return static_cast<int16>(truncated);
}

}  // namespace

bool StatisticalAudioCollection::AudioBufferToSamples(
    const tts::AudioBuffer& audio, std::vector<int16>* samples) {
  const std::string& bytes = audio.samples();
  // The division rounds down, so an odd length shows up as a mismatch: 10001 bytes give a count of
  // 5000, which accounts for only 10000.
  const size_t count = bytes.size() / sizeof(int16);
  if (bytes.size() != sizeof(int16) * count) {
    LOG(ERROR) << "condition failed: audio.size() (" << bytes.size()
               << ") == sizeof(int16) * number_samples (" << 2 * count << ").";
    return false;
  }
  samples->resize(count);
  // The bytes are taken in the machine's own byte order. memcpy needs no alignment of the source,
  // and an empty buffer skips it.
  if (count > 0) std::memcpy(samples->data(), bytes.data(), bytes.size());
  return true;
}

float StatisticalAudioCollection::ComputeUnitEnergy(
    const UnitAudio& unit_audio) {
  if (unit_audio.samples.empty()) return 0.0f;
  float sum = 0.0f;
  // Squares are summed in float because two full-scale squares of 2^30 would already overflow a
  // 32-bit integer.
  for (int16 s : unit_audio.samples) sum += static_cast<float>(s) * s;
  return std::sqrt(sum / static_cast<float>(unit_audio.samples.size()));
}

bool StatisticalAudioCollection::ReadSamplesAndPitchmarks(
    UnitAudio* unit_audio) const {
  const int k = IndexInStream(unit_audio->spec_item);
  const float rate = static_cast<float>(utterance_->audio().sample_rate());
  bool found = false;
  // The list only confirms that the target is a statistical unit; nothing else is read from the
  // entry. An index of -1 matches nothing, so k is at least 0 below.
  for (const auto& unit :
       utterance_->statistical_concatenative_data().unit_specification()) {
    if (k >= 0 && unit.spec_id() == k) {
      found = true;
      break;
    }
  }
  if (!found) {
    LOG(ERROR) << "Error: !(spec_index < num_statistical_units)";
    return false;
  }
  const auto& data = utterance_->parametric_synthesis_data();
  // The range ends in the middle of the next target, so k + 1 must have a timing too. With three
  // timings, k can be at most 1.
  if (data.output_size() == 0 || data.output(0).timing_size() <= k + 1) {
    LOG(ERROR) << "Error: parametric synthesis output lacks the timing of "
               << "specification " << k << " and the next";
    return false;
  }
  const auto& output = data.output(0);
  // Averages the start and end seconds and converts to a sample index, dropping the fraction: 0.1
  // s to 0.2 s at a rate of 16000 gives about 2400.
  auto middle = [&](int index) {
    const auto& timing = output.timing(index);
    return static_cast<int>((timing.start_seconds() + timing.end_seconds()) *
                            0.5f * rate);
  };
  const int start = middle(k);
  const int end = middle(k + 1);
  if (!ReadPitchmarksAndVoicing(start, end, unit_audio)) {
    KELVO_LOG_ERROR(
        "ReadSamplesAndPitchmarks: Unsuccessful attempt was made to read "
        "pitchmarks and voicings from parametric synthesis data: "
        "start_sample_index = %d, end_sample_index = %d",
        start, end);
    return false;
  }
  if (!ReadSamples(unit_audio)) {
    KELVO_LOG_ERROR(
        "ReadSamplesAndPitchmarks: Unsuccessful attempt was made to read "
        "statistical unit audio waveform.");
    return false;
  }
  return true;
}

bool StatisticalAudioCollection::ReadPitchmarksAndVoicing(
    int start, int end, UnitAudio* unit_audio) const {
  const auto& data = utterance_->parametric_synthesis_data();
  if (data.output_size() == 0) {
    LOG(ERROR) << "Error: !(first_pm < last_pm)";
    return false;
  }
  const auto& output = data.output(0);
  const int n = output.pitchmark_size();
  int first = 0;
  int last = 0;
  // Expects ascending marks, as the loop stops at the first one above end. Afterwards first is the
  // first mark at or after start and last is the last mark before end. Marks 2000, 2300, 2500,
  // 2900, 3400, 3900, 4100 with the range 2400 to 4000 give first = 2 and last = 5.
  for (int i = 0; i < n && output.pitchmark(i) <= end; ++i) {
    if (output.pitchmark(i) < start) first = i + 1;
    if (output.pitchmark(i) < end) last = i;
  }
  // Equal indexes are refused as well, so a unit needs at least two marks inside the range.
  if (first >= last) {
    LOG(ERROR) << "Error: !(first_pm < last_pm)";
    return false;
  }
  // A mark before the first and after the last, and a voicing flag for
  // every mark in between, are needed.
  if (first < 1 || last + 1 >= n || output.voicing_size() <= last) {
    LOG(ERROR) << "Error: the pitch marks around the unit are missing";
    return false;
  }
  // The unit begins at the mark before its first frame centre, and the positions below are
  // relative to it. In the example above wave_start is 2300 and the first centre is 200.
  const int32 wave_start = output.pitchmark(first - 1);
  unit_audio->wave_start = wave_start;
  unit_audio->pitchmarks.clear();
  for (int i = first; i <= last; ++i) {
    unit_audio->pitchmarks.push_back(output.pitchmark(i) - wave_start);
  }
  unit_audio->first_frame_centre = output.pitchmark(first) - wave_start;
  unit_audio->last_frame_centre = output.pitchmark(last) - wave_start;
  unit_audio->last_frame_end = output.pitchmark(last + 1) - wave_start;
  // The middle is chosen by mark index, not by time: (2 + 5) / 2 = 3 selects mark 2900, which is
  // 600 relative to 2300.
  unit_audio->mid_frame_centre =
      output.pitchmark((first + last) / 2) - wave_start;
  const uint32 count = static_cast<uint32>(unit_audio->pitchmarks.size());
  // Going through size 0 lets every flag start as false, whatever an earlier read left in the
  // vector.
  unit_audio->voicing.Resize(0, false);
  unit_audio->voicing.Resize(count, false);
  for (uint32 i = 0; i < count; ++i) {
    if (output.voicing(first + static_cast<int>(i))) {
      unit_audio->voicing.Set(i);
    }
  }
  return true;
}

bool StatisticalAudioCollection::ReadSamples(UnitAudio* unit_audio) const {
  const int64 n = unit_audio->last_frame_end;
  const int64 ws = unit_audio->wave_start;
  // The sizes of the extra vectors on entry are the request: how many samples the caller wants
  // before and after the unit. Once a vector is cleared below, it must be resized before the unit
  // is read again.
  const int64 m = static_cast<int64>(unit_audio->extra_samples_start.size());
  const int64 m2 = static_cast<int64>(unit_audio->extra_samples_end.size());
  if (n <= 0) {
    LOG(ERROR) << "Error: !(start_sample_index < end_sample_index)";
    return false;
  }
  std::vector<int16> buffer;
  if (!AudioBufferToSamples(utterance_->audio(), &buffer)) return false;
  const int64 size = static_cast<int64>(buffer.size());
  // last_frame_end is inclusive, so sample ws + n itself must exist and n + 1 samples are copied.
  // With ws = 2300 and n = 1800 that is 1801 samples, 2300 to 4100.
  if (ws < 0 || ws + n >= size) return false;
  unit_audio->samples.assign(buffer.begin() + ws, buffer.begin() + ws + n + 1);
  if (ws < m) {
    unit_audio->extra_samples_start.clear();
  } else {
    unit_audio->extra_samples_start.assign(buffer.begin() + ws - m,
                                           buffer.begin() + ws);
  }
  // The last extra sample would have index ws + n + m2, so that index must lie inside the buffer.
  if (ws + n + m2 >= size) {
    unit_audio->extra_samples_start.clear();
    unit_audio->extra_samples_end.clear();
  } else {
    unit_audio->extra_samples_end.assign(buffer.begin() + ws + n + 1,
                                         buffer.begin() + ws + n + 1 + m2);
  }
  if (unit_target_energy_ > 0.0f && !ScaleSamples(unit_audio)) {
    LOG(ERROR) << "Error: !(ScaleSamples(unit_audio))";
    return false;
  }
  return true;
}

bool StatisticalAudioCollection::ScaleSamples(UnitAudio* unit_audio) const {
  // The energy is measured on the unit's own samples before any of them change; the extra samples
  // do not count toward it.
  const float unit_energy = ComputeUnitEnergy(*unit_audio);
  if (unit_audio->samples.empty() || unit_energy < kEnergyScalingThreshold ||
      unit_target_energy_ < kEnergyScalingThreshold) {
    LOG(ERROR) << "Error: unit_energy < kEnergyScalingThreshold || "
                  "unit_target_energy_ < kEnergyScalingThreshold";
    return false;
  }
  // The threshold check above keeps this divisor at 1 or more.
  const float gain = unit_target_energy_ / unit_energy;
  // The extra samples get the same gain, so the level does not jump at the unit's edges.
  for (auto* samples : {&unit_audio->samples, &unit_audio->extra_samples_start,
                        &unit_audio->extra_samples_end}) {
    for (int16& s : *samples) s = Saturate(s * gain);
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
