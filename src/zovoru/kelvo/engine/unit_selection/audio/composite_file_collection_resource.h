// A source of recorded audio addressed by file id and pitch-mark index
// (FileCollectionResource), its implementation over a composite audio file,
// and the factory of an audio collection over a composite audio file.
//
// Every read works on its own clone of the composite file's resource, so
// that reads from several threads do not move each other's position. Reads
// stay inside the entry they address: a pitch-mark or label index beyond
// the entry's marks, or a sample run beyond its waveform, fails the read.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_COMPOSITE_FILE_COLLECTION_RESOURCE_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_COMPOSITE_FILE_COLLECTION_RESOURCE_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/unit_selection/audio/composite_audio.h"
#include "zovoru/kelvo/engine/unit_selection/audio/unit_audio.h"
#include "zovoru/kelvo/libs/io/wave_io.h"

namespace zovoru {
namespace kelvo {

class AudioCollection;

class FileCollectionResource {
 public:
  FileCollectionResource() = default;
  FileCollectionResource(const FileCollectionResource&) = delete;
  FileCollectionResource& operator=(const FileCollectionResource&) = delete;
  virtual ~FileCollectionResource() = default;

  virtual int GetFileId(const std::string& name) const = 0;
  virtual std::string GetFileName(int index) const = 0;
  virtual int NumFiles() const = 0;
  virtual int GetSampleRate() const = 0;
  // `num_samples` samples from sample `start_sample` of the file.
  virtual bool ReadSamples(int filename_id, int start_sample, int num_samples,
                           std::vector<int16>* samples,
                           WaveIO* wave_io) const = 0;
  // `count` pitch marks (absolute sample positions) from `first_index`.
  virtual bool ReadPitchmarks(int filename_id, int first_index, int count,
                              int32* pitchmarks) const = 0;
  // `count` voicing labels from `first_index` (0 unvoiced).
  virtual bool ReadVoicedUnvoicedLabels(int filename_id, int first_index,
                                        int count, uint8* labels) const = 0;
  // The geometry of a unit (wave start, frame positions, duration and the
  // size of its samples) from its pitch marks.
  virtual bool ReadUnitAudioHeaderInfo(int filename_id, int start_pm,
                                       int num_pm_to_mid, int num_pm_to_end,
                                       bool has_mid,
                                       UnitAudio* unit_audio) const = 0;
  virtual Wave* GetWave(int filename_id) const = 0;
  virtual Track* GetTrack(int filename_id) const = 0;
  virtual int32 GetPitchmark(int filename_id, int index) const = 0;
  virtual uint32 GetChecksum() const = 0;
};

class CompositeFileCollectionResource : public FileCollectionResource {
 public:
  CompositeFileCollectionResource() = default;
  explicit CompositeFileCollectionResource(CompositeAudio* audio)
      : composite_audio_(audio) {}

  void set_composite_audio(CompositeAudio* audio) { composite_audio_ = audio; }
  CompositeAudio* composite_audio() const { return composite_audio_; }

  int GetFileId(const std::string& name) const override;
  // The index is taken modulo 65536.
  std::string GetFileName(int index) const override;
  int NumFiles() const override;
  // 22050 without a composite audio file.
  int GetSampleRate() const override;
  bool ReadSamples(int filename_id, int start_sample, int num_samples,
                   std::vector<int16>* samples, WaveIO* wave_io) const override;
  bool ReadPitchmarks(int filename_id, int first_index, int count,
                      int32* pitchmarks) const override;
  bool ReadVoicedUnvoicedLabels(int filename_id, int first_index, int count,
                                uint8* labels) const override;
  // False when a pitch mark the unit needs is not in the file.
  bool ReadUnitAudioHeaderInfo(int filename_id, int start_pm, int num_pm_to_mid,
                               int num_pm_to_end, bool has_mid,
                               UnitAudio* unit_audio) const override;
  Wave* GetWave(int filename_id) const override;
  Track* GetTrack(int filename_id) const override;
  int32 GetPitchmark(int filename_id, int index) const override;
  uint32 GetChecksum() const override;

 private:
  // The entry, or null (with an error) for a bad id or no composite audio.
  const CompositeAudio::Entry* EntryOf(int filename_id) const;
  // The number of pitch marks the entry holds.
  int64 NumMarks(const CompositeAudio::Entry& entry) const;
  // Reads `count` elements of `size` bytes from `offset` on a clone.
  bool ReadAt(uint64 offset, int64 size, int64 count, void* out,
              int64* read) const;

  CompositeAudio* composite_audio_ = nullptr;
};

// A new audio collection over a new composite resource over `audio` (not
// owned); the caller owns the collection.
AudioCollection* CreateCompositeAudioCollection(CompositeAudio* audio);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_COMPOSITE_FILE_COLLECTION_RESOURCE_H_
