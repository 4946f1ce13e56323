// Cuts the audio of selected units out of a voice's recordings through a
// file-collection resource (normally over the composite audio file): the
// unit's geometry from its pitch marks, its samples with the extra samples
// wanted on either side, its pitch marks relative to its first sample and
// the voicing of each pitch period.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_AUDIO_COLLECTION_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_AUDIO_COLLECTION_H_

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/unit_selection/audio/composite_file_collection_resource.h"
#include "zovoru/kelvo/engine/unit_selection/audio/unit_audio.h"
#include "zovoru/kelvo/libs/io/wave_io.h"

namespace zovoru {
namespace kelvo {

class AudioCollection {
 public:
  AudioCollection() = default;
  // Takes ownership of `resource`.
  explicit AudioCollection(FileCollectionResource* resource)
      : resource_(resource) {}
  AudioCollection(const AudioCollection&) = delete;
  AudioCollection& operator=(const AudioCollection&) = delete;
  virtual ~AudioCollection() { delete resource_; }

  // Reads the unit named by the unit description's integer features
  // "filename_id", "start_pm", "num_pm_to_end" and optional "num_pm_to_mid";
  // false (with an error) when one of the first three is missing.
  bool ReadSamplesAndPitchmarks(UnitAudio* unit_audio, WaveIO* wave_io) const;
  bool ReadSamplesAndPitchmarks(int32 filename_id, int32 start_pm,
                                int32 num_pm_to_mid, int32 num_pm_to_end,
                                bool has_num_pm_to_mid, UnitAudio* unit_audio,
                                WaveIO* wave_io) const;
  // The samples and extra samples of a unit whose geometry is set; the
  // extra sequences' sizes are the numbers wanted. Extra samples the
  // recording lacks are dropped.
  bool ReadSamples(int32 filename_id, UnitAudio* unit_audio,
                   WaveIO* wave_io) const;
  // The geometry alone.
  bool ReadUnitAudioParam(UnitAudio* unit_audio) const;
  bool ReadVoicing(int32 filename_id, int32 start_pm, int32 count,
                   UnitAudio* unit_audio) const;
  bool ReadPitchmarks(int32 filename_id, int32 start_pm, int32 count,
                      UnitAudio* unit_audio) const;
  bool ReadSampleRange(int32 filename_id, int32 start, int32 count,
                       UnitAudio* unit_audio, WaveIO* wave_io) const;

  FileCollectionResource* resource() const { return resource_; }

 private:
  // The four features of the unit description.
  bool UnitNumbers(const UnitAudio& unit_audio, int32* filename_id,
                   int32* start_pm, int32* num_pm_to_mid, int32* num_pm_to_end,
                   bool* has_mid) const;

  FileCollectionResource* resource_ = nullptr;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_AUDIO_COLLECTION_H_
