/*
 * Manages the lifetime, copying, checking and printing of a unit's audio record. The record owns
 * only its time warper, which Clear deletes and Clone rebuilds; item, description and collection
 * pointers are passed along as they are. Validate ties the frame positions, marks, voicing and
 * sample count together, so code that fills a unit has to keep them in step.
 */
#include "zovoru/kelvo/engine/unit_selection/audio/unit_audio.h"

#include <algorithm>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

// The destructor runs this too, so it has to work on a record that is already empty.
void UnitAudio::Clear() {
  pitchmarks.clear();
  samples.clear();
  extra_samples_start.clear();
  extra_samples_end.clear();
  voicing.Clear();
  delete time_warper;
  // Resetting the pointer keeps a second Clear, or the destructor after it, from deleting the
  // warper twice.
  time_warper = nullptr;
}

void UnitAudio::SetUnitDescription(LinguisticItem* item,
                                   const std::string& path) {
  spec_item = item;
  // The description points into the item or is the item itself, so the item must outlive its use
  // here.
  unit_description = path.empty() ? item : item->Get(path)->AsFeats();
}

// The copy constructor is deleted, so the fields are copied one by one; a field added to the class
// must be added here as well or the copy keeps its default.
UnitAudio* UnitAudio::Clone() const {
  UnitAudio* copy = new UnitAudio;
  copy->sampling_rate = sampling_rate;
  copy->wave_start = wave_start;
  copy->first_frame_centre = first_frame_centre;
  copy->mid_frame_centre = mid_frame_centre;
  copy->last_frame_centre = last_frame_centre;
  copy->last_frame_end = last_frame_end;
  copy->unit_duration = unit_duration;
  copy->spec_item = spec_item;
  copy->unit_description = unit_description;
  copy->samples = samples;
  copy->extra_samples_start = extra_samples_start;
  copy->extra_samples_end = extra_samples_end;
  copy->pitchmarks = pitchmarks;
  copy->audio_collection = audio_collection;
  copy->voicing = voicing;
  if (time_warper != nullptr) {
    // The warper cannot be copied because its maps point into its own lists, so a new one is
    // built. An invalid warper has empty lists and yields another invalid one.
    copy->time_warper = new TimeWarper(time_warper->analysis_instants,
                                       time_warper->synthesis_instants);
  }
  copy->left_spectral_envelope = left_spectral_envelope;
  copy->left_frame_energy = left_frame_energy;
  copy->right_spectral_envelope = right_spectral_envelope;
  copy->right_frame_energy = right_frame_energy;
  return copy;
}

bool UnitAudio::Validate() const {
// The macro returns from Validate itself, so the checks run in order and later ones may rely on
// earlier ones.
#define UNIT_AUDIO_CHECK(condition, text)     \
  if (!(condition)) {                         \
    LOG(ERROR) << "Error: !(" << text << ")"; \
    return false;                             \
  }
  // A signed 64-bit size keeps the comparisons and subtractions with the int32 positions from
  // wrapping.
  const int64 size = static_cast<int64>(samples.size());
  UNIT_AUDIO_CHECK(!samples.empty(), "!samples.empty()");
  UNIT_AUDIO_CHECK(first_frame_centre > 0, "first_frame_centre > 0");
  UNIT_AUDIO_CHECK(mid_frame_centre >= first_frame_centre,
                   "mid_frame_centre >= first_frame_centre");
  UNIT_AUDIO_CHECK(last_frame_centre >= mid_frame_centre,
                   "last_frame_centre >= mid_frame_centre");
  UNIT_AUDIO_CHECK(last_frame_end > last_frame_centre,
                   "last_frame_end > last_frame_centre");
  // last_frame_end is the index of the last sample, not one past it: 1801 samples need 1800.
  UNIT_AUDIO_CHECK(last_frame_end == size - 1,
                   "last_frame_end == samples.size() - 1");
  // The duration runs from the first frame centre to the end of the samples: 1801 samples with a
  // first centre of 200 make 1601.
  UNIT_AUDIO_CHECK(unit_duration == size - first_frame_centre,
                   "unit_duration == samples.size() - first_frame_centre");
  // This must precede the front() and back() checks, which are undefined on an empty vector.
  UNIT_AUDIO_CHECK(!pitchmarks.empty(), "!pitchmarks.empty()");
  UNIT_AUDIO_CHECK(pitchmarks.size() == voicing.size(),
                   "pitchmarks.size() == voicing.size()");
  UNIT_AUDIO_CHECK(pitchmarks.front() == first_frame_centre,
                   "pitchmarks.front() == first_frame_centre");
  UNIT_AUDIO_CHECK(pitchmarks.back() == last_frame_centre,
                   "pitchmarks.back() == last_frame_centre");
  // Strict growth also rules out duplicate marks. A single mark passes, with all three centres on
  // it.
  for (size_t n = 1; n < pitchmarks.size(); ++n) {
    UNIT_AUDIO_CHECK(pitchmarks[n] > pitchmarks[n - 1],
                     "pitchmarks[n] > pitchmarks[n - 1]");
  }
  auto exists = [this](int32 value) {
    return std::find(pitchmarks.begin(), pitchmarks.end(), value) !=
           pitchmarks.end();
  };
  UNIT_AUDIO_CHECK(exists(first_frame_centre),
                   "sigmod::Exists(pitchmarks, first_frame_centre)");
  // The middle centre has to be one of the marks, not just lie between the outer two. For the
  // first and last centres, the front and back checks already imply this.
  UNIT_AUDIO_CHECK(exists(mid_frame_centre),
                   "sigmod::Exists(pitchmarks, mid_frame_centre)");
  UNIT_AUDIO_CHECK(exists(last_frame_centre),
                   "sigmod::Exists(pitchmarks, last_frame_centre)");
#undef UNIT_AUDIO_CHECK
  return true;
}

void UnitAudio::Print() const {
  // The marks are joined into one string first so that they fill a single log line.
  std::string marks;
  for (size_t i = 0; i < pitchmarks.size(); ++i) {
    if (i > 0) marks += " ";
    marks += std::to_string(pitchmarks[i]);
  }
  KELVO_LOG(LogInfo, "sampling_rate = %f", sampling_rate);
  KELVO_LOG(LogInfo, "wave_start = %d", wave_start);
  KELVO_LOG(LogInfo, "first_frame_centre = %d", first_frame_centre);
  KELVO_LOG(LogInfo, "mid_frame_centre = %d", mid_frame_centre);
  KELVO_LOG(LogInfo, "last_frame_centre = %d", last_frame_centre);
  KELVO_LOG(LogInfo, "last_frame_end = %d", last_frame_end);
  KELVO_LOG(LogInfo, "unit_duration = %d", unit_duration);
  KELVO_LOG(LogInfo, "pitchmarks = [ %s ]", marks.c_str());
  KELVO_LOG(LogInfo, "voicing = [ %s ]",
            BitVectorToString(voicing, " ").c_str());
}

// Bit 0 comes first, and an empty vector gives an empty string.
std::string BitVectorToString(const BitVector& bits,
                              const std::string& separator) {
  std::string text;
  for (uint32 i = 0; i < bits.size(); ++i) {
    if (i > 0) text += separator;
    text += bits.Get(i) ? "1" : "0";
  }
  return text;
}

}  // namespace kelvo
}  // namespace zovoru
