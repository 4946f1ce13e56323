// A unit-selection voice's recordings in one composite audio file.
//
// Layout (little-endian, offsets absolute from the start of the file):
//   byte 0      reserved
//   byte 1      coding type of the waveforms (0 PCM16, 1 PCM8, 2 ULAW8;
//               3 to 8 are codec variants that cannot be decoded here)
//   byte 2      sample-rate code (0 16000, 1 8000, 2 48000, 3 44100,
//               4 22050 Hz)
//   byte 3      version, 1 to 4
//   bytes 4-7   magic 0x0BA1DCE0
//   version 4:  a uint32 checksum (kept, not verified)
//   uint32      number of entries, then one record per recorded file:
//     version 1: 32-byte name, three uint32 offsets (44 bytes)
//     version 2: 32-byte name, three uint64 offsets (56 bytes)
//     versions 3 and 4: 256-byte name, three uint64 offsets (280 bytes)
// An entry's offsets locate its waveform [wave, pm), its int32 pitch marks
// [pm, vuv) and one voicing byte per pitch mark from vuv on.
//
//   CompositeAudio audio;
//   if (!audio.Load(file)) ...        // header and entry table only
//   Wave* wave = audio.GetWave(audio.GetFileId("utt_0001"));  // caller owns
//
// Loading reads only the header and the table; every later read works on
// its own clone of the file resource, so reads may run on several threads
// at once (but not during a Load). The file resource must outlive the object
// unless the object owns it.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_COMPOSITE_AUDIO_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_COMPOSITE_AUDIO_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "base/port/mutex.h"
#include "zovoru/kelvo/engine/common/core/basic_types.h"
#include "zovoru/kelvo/engine/ling_arch/track.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class CompositeAudio {
 public:
  enum SampleRateCode {
    SAMPLE_RATE_16000 = 0,
    SAMPLE_RATE_8000 = 1,
    SAMPLE_RATE_48000 = 2,
    SAMPLE_RATE_44100 = 3,
    SAMPLE_RATE_22050 = 4,
  };
  // The sample-rate code of an object that has loaded nothing.
  static constexpr int kUninitializedSampleRateCode = 63;
  static constexpr uint32 kMagic = 0x0BA1DCE0;

  // One entry of the table, held in the widest (version 4) form.
  struct Entry {
    char filename[256];
    uint64 wave_offset;
    uint64 pm_offset;
    uint64 vuv_offset;
  };

  CompositeAudio();
  CompositeAudio(const CompositeAudio&) = delete;
  CompositeAudio& operator=(const CompositeAudio&) = delete;
  // Deletes the file resource when the object owns it.
  virtual ~CompositeAudio();

  // Reads the header and the entry table from `file`, which stands at its
  // start. False (after an error) for a null file, a bad header or a table
  // that the file does not hold; the header fields keep what was read.
  bool Load(tts::FileResource* file, bool owns_file = false);

  // The index of the first entry named `name`; -1 and false (with an error
  // record) when there is none.
  virtual bool FindFileId(const std::string& name, int* id) const;
  virtual int GetFileId(const std::string& name) const;
  // The entry's name; empty for an index outside the table.
  virtual std::string GetFileName(uint16 index) const;
  // The entry's pitch marks as a one-channel track (times in seconds,
  // voicing from the labels); null for a bad id or unreadable data. The
  // caller owns the track.
  virtual Track* GetTrack(int filename_id) const;

  // The sample rate in Hz; 16000 with an error for an invalid code.
  int GetSampleRate() const;
  // The code of a supported rate; false with an error otherwise (code
  // unchanged).
  static bool IntToSampleRate(int rate, SampleRateCode* code);
  // The same; an unsupported rate is a fatal check.
  static SampleRateCode IntToSampleRateOrDie(int rate);

  // The entry's decoded waveform, owned by the caller; null on failure.
  Wave* GetWave(int filename_id) const;
  // Pitch mark `index` of the entry (a sample position); 0 when it cannot
  // be read.
  int32 GetPitchmark(int filename_id, int index) const;

  // Whether `given` holds the same recordings as this object (entries are
  // matched by name; offsets compared only when asked). The first
  // difference is logged.
  bool Compare(const CompositeAudio& given, bool compare_offsets) const;

  tts::FileResource* file() const { return file_; }
  const std::vector<Entry>& entries() const { return entries_; }
  int coding_type() const { return coding_type_; }
  int sample_rate_code() const { return sample_rate_code_; }
  int version() const { return version_; }
  uint32 crc() const { return crc_; }

 private:
  // Record size of a version's entries.
  static int RecordSize(int version);
  // The entry at `id`, or null outside the table.
  const Entry* EntryAt(int id) const;
  // Reads the entry's pitch marks and voicing labels; false when the
  // offsets do not lie inside the file or a read fails.
  bool ReadPitchmarksAndLabels(const Entry& entry, std::vector<int32>* marks,
                               std::vector<uint8>* labels) const;

  tts::FileResource* file_ = nullptr;
  std::vector<Entry> entries_;
  bool owns_file_ = false;
  int coding_type_ = 0;
  int sample_rate_code_ = kUninitializedSampleRateCode;
  int version_ = 4;
  uint32 crc_ = 0;
  Mutex mutex_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_COMPOSITE_AUDIO_H_
