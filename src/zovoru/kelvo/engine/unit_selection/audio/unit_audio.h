// The audio of one selected unit on its way from the voice's recordings to
// the output: its samples with a few extra on either side, its pitch marks
// with their voicing, and its frame positions.
//
// `wave_start` is a sample index in the recording; every other position is
// relative to it, so samples[i] is recording sample wave_start + i. The
// target item, its description and the audio collection are
// borrowed; the time warper is owned.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_UNIT_AUDIO_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_UNIT_AUDIO_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/bit_vector.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_item.h"
#include "zovoru/kelvo/engine/unit_selection/audio/time_warper.h"

namespace zovoru {
namespace kelvo {

class AudioCollection;

class UnitAudio {
 public:
  UnitAudio() = default;
  UnitAudio(const UnitAudio&) = delete;
  UnitAudio& operator=(const UnitAudio&) = delete;
  ~UnitAudio() { Clear(); }

  // Empties the samples, the pitch marks and the voicing and deletes the
  // time warper; the numbers, the borrowed pointers and the envelopes stay.
  void Clear();
  // Borrows `item` and, for a non-empty `path`, the feature set stored
  // under that name in it (a missing name is fatal), else the item's own
  // features, as the unit's description.
  void SetUnitDescription(LinguisticItem* item, const std::string& path);
  // A deep copy, owned by the caller; the copy gets its own time warper.
  UnitAudio* Clone() const;
  // Whether the record is complete and consistent; the first broken
  // condition is logged as an error.
  bool Validate() const;
  // Logs the numbers, the pitch marks and the voicing at INFO.
  void Print() const;

  float sampling_rate = 0;
  int32 wave_start = 0;
  int32 first_frame_centre = 0;
  int32 mid_frame_centre = 0;
  int32 last_frame_centre = 0;
  int32 last_frame_end = 0;
  int32 unit_duration = 0;
  LinguisticItem* spec_item = nullptr;
  TreeMap* unit_description = nullptr;
  std::vector<int16> samples;
  std::vector<int16> extra_samples_start;
  std::vector<int16> extra_samples_end;
  std::vector<int32> pitchmarks;
  AudioCollection* audio_collection = nullptr;
  BitVector voicing;
  TimeWarper* time_warper = nullptr;
  std::vector<float> left_spectral_envelope;
  float left_frame_energy = 0;
  std::vector<float> right_spectral_envelope;
  float right_frame_energy = 0;
};

// Each bit as "0" or "1", `separator` between consecutive bits.
std::string BitVectorToString(const BitVector& bits,
                              const std::string& separator);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_UNIT_AUDIO_H_
