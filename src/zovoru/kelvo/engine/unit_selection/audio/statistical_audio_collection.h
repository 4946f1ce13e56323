// The audio of a "statistical" unit: a unit of a hybrid utterance that was
// synthesized parametrically rather than taken from the recordings. It is
// cut from the utterance's audio, between the middles of its target
// and the next one, with the same geometry a recorded unit has, and may be
// scaled to the energy of the recorded unit beside it.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_STATISTICAL_AUDIO_COLLECTION_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_STATISTICAL_AUDIO_COLLECTION_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/unit_selection/audio/unit_audio.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace kelvo {

class StatisticalAudioCollection {
 public:
  // The smallest RMS energy a unit and its target may have for scaling.
  static constexpr float kEnergyScalingThreshold = 1.0f;

  // `utterance` must outlive the object.
  explicit StatisticalAudioCollection(const tts::Utterance* utterance)
      : utterance_(utterance) {}
  virtual ~StatisticalAudioCollection() = default;

  // Fills the geometry, pitch marks, voicing, samples and extra samples of
  // the unit of `unit_audio->spec_item`; false (with an error) when the
  // utterance lacks what the unit needs.
  bool ReadSamplesAndPitchmarks(UnitAudio* unit_audio) const;
  // The pitch marks between the two sample indexes, with one before and
  // one after them.
  bool ReadPitchmarksAndVoicing(int start, int end,
                                UnitAudio* unit_audio) const;
  // The samples, then the scaling when a target energy is set.
  bool ReadSamples(UnitAudio* unit_audio) const;
  // Scales every sample to the target energy, saturating at the 16-bit
  // limits; false when either energy is below the threshold.
  bool ScaleSamples(UnitAudio* unit_audio) const;
  // The RMS energy of the unit's samples; 0 without samples.
  static float ComputeUnitEnergy(const UnitAudio& unit_audio);
  // The buffer's bytes as 16-bit samples; false for an odd byte count.
  static bool AudioBufferToSamples(const tts::AudioBuffer& audio,
                                   std::vector<int16>* samples);

  // RMS energy to scale to; negative for none.
  float unit_target_energy_ = -1.0f;

 private:
  const tts::Utterance* utterance_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_STATISTICAL_AUDIO_COLLECTION_H_
