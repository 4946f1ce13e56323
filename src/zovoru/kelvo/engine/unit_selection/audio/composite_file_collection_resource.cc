/*
 * Serves the recordings of one CompositeAudio through the interface that AudioCollection works
 * with. Lookups and whole waveforms or tracks are forwarded to the audio object, while partial
 * reads go straight to its file by way of the entry table. Those reads first get a checked entry
 * from EntryOf, limit the request to what the entry's offsets allow, and then read from a fresh
 * clone of the file resource, so no read position is shared between calls. Without an audio object
 * the methods fail or return neutral values.
 */
#include "zovoru/kelvo/engine/unit_selection/audio/composite_file_collection_resource.h"

#include <algorithm>
#include <memory>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/unit_selection/audio/audio_collection.h"

namespace zovoru {
namespace kelvo {

AudioCollection* CreateCompositeAudioCollection(CompositeAudio* audio) {
  return new AudioCollection(new CompositeFileCollectionResource(audio));
}

// A non-null result also guarantees that the audio object and its file exist, which ReadAt and
// ReadSamples rely on when they dereference them. The pointer refers into the audio's own table,
// so it does not survive a new Load.
const CompositeAudio::Entry* CompositeFileCollectionResource::EntryOf(
    int filename_id) const {
  if (composite_audio_ == nullptr || composite_audio_->file() == nullptr) {
    return nullptr;
  }
  if (filename_id < 0 ||
      static_cast<size_t>(filename_id) >= composite_audio_->entries().size()) {
    KELVO_LOG_ERROR("Invalid filename id: %d", filename_id);
    return nullptr;
  }
  return &composite_audio_->entries()[filename_id];
}

// Marks are 4 bytes each and end where the voicing labels start, so 12 bytes between the offsets
// give 3 marks. Reversed offsets count as none, since the unsigned difference would wrap to a huge
// number. The file's length is not considered here.
int64 CompositeFileCollectionResource::NumMarks(
    const CompositeAudio::Entry& entry) const {
  if (entry.vuv_offset < entry.pm_offset) return 0;
  return static_cast<int64>((entry.vuv_offset - entry.pm_offset) / 4);
}

// Reads up to `count` items of `size` bytes into `out`, which must have room for them. A short
// read still returns true, so callers have to compare `read` with what they need; false means the
// clone or the seek failed.
bool CompositeFileCollectionResource::ReadAt(uint64 offset, int64 size,
                                             int64 count, void* out,
                                             int64* read) const {
  *read = 0;
  std::unique_ptr<tts::FileResource> reader(composite_audio_->file()->Clone());
  if (reader == nullptr) return false;
  if (!reader->Seek(0, static_cast<int64>(offset))) return false;
  *read = count > 0 ? reader->read(out, size, count) : 0;
  return true;
}

int CompositeFileCollectionResource::GetFileId(const std::string& name) const {
  return composite_audio_ == nullptr ? -1 : composite_audio_->GetFileId(name);
}

std::string CompositeFileCollectionResource::GetFileName(int index) const {
  return composite_audio_ == nullptr
             ? std::string()
             : composite_audio_->GetFileName(static_cast<uint16>(index));
}

int CompositeFileCollectionResource::NumFiles() const {
  return composite_audio_ == nullptr
             ? 0
             : static_cast<int>(composite_audio_->entries().size());
}

// The fallback differs from that of an audio object that has loaded nothing, which reports 16000.
int CompositeFileCollectionResource::GetSampleRate() const {
  return composite_audio_ == nullptr ? 22050
                                     : composite_audio_->GetSampleRate();
}

bool CompositeFileCollectionResource::ReadSamples(int filename_id,
                                                  int start_sample,
                                                  int num_samples,
                                                  std::vector<int16>* samples,
                                                  WaveIO* wave_io) const {
  const CompositeAudio::Entry* entry = EntryOf(filename_id);
  if (entry == nullptr || start_sample < 0 || num_samples < 0) return false;
  // The run must lie inside the entry's waveform.
  const int bytes_per_sample = composite_audio_->coding_type() == 0 ? 2 : 1;
  // The order of the offsets is checked first because their unsigned difference would wrap. The
  // sum is taken in 64 bits, so large arguments cannot overflow an int. With a 6-byte PCM16
  // waveform, start 1 and count 2 need 6 bytes and pass; start 2 and count 2 need 8 and fail.
  if (entry->pm_offset < entry->wave_offset ||
      (static_cast<uint64>(start_sample) + num_samples) * bytes_per_sample >
          entry->pm_offset - entry->wave_offset) {
    return false;
  }
  std::unique_ptr<tts::FileResource> reader(composite_audio_->file()->Clone());
  // The reader is placed at the start of the waveform, not at the run; start_sample is passed on
  // to ReadAudioData.
  if (reader == nullptr ||
      !reader->Seek(0, static_cast<int64>(entry->wave_offset))) {
    return false;
  }
  // The WaveIO belongs to the caller and keeps the new coding type after the call, so later reads
  // of the same coding skip this step.
  if (wave_io->coding_type() != composite_audio_->coding_type() &&
      !wave_io->SetCodingType(composite_audio_->coding_type())) {
    return false;
  }
  // Decoding goes into a local vector, so `samples` changes only when the full run was read.
  std::vector<int16> read;
  if (!wave_io->ReadAudioData(start_sample, num_samples, &read, reader.get()) ||
      static_cast<int>(read.size()) != num_samples) {
    return false;
  }
  samples->swap(read);
  return true;
}

bool CompositeFileCollectionResource::ReadPitchmarks(int filename_id,
                                                     int first_index, int count,
                                                     int32* pitchmarks) const {
  const CompositeAudio::Entry* entry = EntryOf(filename_id);
  if (entry == nullptr || first_index < 0 || count < 0) return false;
  // Limits the request to the entry's marks, so that voicing bytes are not read as marks. With 3
  // marks, first index 2 and count 2 leave 1; a first index past the end leaves 0.
  const int64 available = std::max<int64>(
      0, std::min<int64>(count, NumMarks(*entry) - first_index));
  int64 read = 0;
  if (!ReadAt(entry->pm_offset + 4 * static_cast<uint64>(first_index), 4,
              available, pitchmarks, &read)) {
    return false;
  }
  // A short result is a failure, but the values that were read are already in `pitchmarks`.
  if (read < count) {
    KELVO_LOG_ERROR(
        "CompositeFileCollectionResource::ReadPitchmarks: only %d out of %d "
        "values read",
        static_cast<int>(read), count);
    return false;
  }
  return true;
}

bool CompositeFileCollectionResource::ReadVoicedUnvoicedLabels(
    int filename_id, int first_index, int count, uint8* labels) const {
  const CompositeAudio::Entry* entry = EntryOf(filename_id);
  if (entry == nullptr || first_index < 0 || count < 0) return false;
  // The table stores no end for the labels; there is one per mark, so the number of marks is the
  // limit here too.
  const int64 available = std::max<int64>(
      0, std::min<int64>(count, NumMarks(*entry) - first_index));
  int64 read = 0;
  if (!ReadAt(entry->vuv_offset + static_cast<uint64>(first_index), 1,
              available, labels, &read)) {
    return false;
  }
  if (read < count) {
    KELVO_LOG_ERROR(
        "CompositeFileCollectionResource::ReadVoicedUnvoicedLabels: only %d "
        "out of %d values read",
        static_cast<int>(read), count);
    return false;
  }
  return true;
}

bool CompositeFileCollectionResource::ReadUnitAudioHeaderInfo(
    int filename_id, int start_pm, int num_pm_to_mid, int num_pm_to_end,
    bool has_mid, UnitAudio* unit_audio) const {
  if (start_pm <= 0) {
    KELVO_LOG(LogWarn,
              "ReadUnitAudioHeaderInfo: start_pm (%d) should be higher than 0",
              start_pm);
    // Mark start_pm - 1 is where the unit's waveform starts, so 1 is the lowest usable value.
    start_pm = 1;
  }
  const CompositeAudio::Entry* entry = EntryOf(filename_id);
  if (entry == nullptr) return false;
  // Marks s-1 and s, the middle one, then e-1 and e (e = s + num_pm_to_end).
  int32 first[2] = {0, 0};
  int32 mid = 0;
  int32 last[2] = {0, 0};
  int64 wanted = 4;
  int64 got = 0;
  int64 read = 0;
  const int64 marks = NumMarks(*entry);
  // Marks outside the entry are not read and only leave `got` short, so one comparison after all
  // the reads finds any missing mark.
  auto read_marks = [&](int64 index, int count, int32* out) {
    const int64 available =
        index < 0 ? 0
                  : std::max<int64>(0, std::min<int64>(count, marks - index));
    const bool ok = ReadAt(
        entry->pm_offset + 4 * static_cast<uint64>(index < 0 ? 0 : index), 4,
        available, out, &read);
    got += read;
    return ok;
  };
  bool ok = read_marks(start_pm - 1, 2, first);
  if (has_mid) {
    ++wanted;
    ok =
        read_marks(static_cast<int64>(start_pm) + num_pm_to_mid - 1, 1, &mid) &&
        ok;
  }
  ok = read_marks(static_cast<int64>(start_pm) + num_pm_to_end - 1, 2, last) &&
       ok;
  if (got < wanted) {
    KELVO_LOG_ERROR("ReadUnitAudioParam: cannot read all the parameters");
    return false;
  }
  if (!ok) return false;
  // All positions become relative to mark s-1. With marks 100, 180, 260, 340, 420, start_pm 1, 2
  // to the middle and 3 to the end, wave_start is 100, the centres are 80, 160 and 240, and the
  // end is 320.
  const int32 w = first[0];
  unit_audio->wave_start = w;
  unit_audio->first_frame_centre = first[1] - w;
  unit_audio->last_frame_centre = last[0] - w;
  unit_audio->mid_frame_centre =
      has_mid
          ? mid - w
          : (unit_audio->first_frame_centre + unit_audio->last_frame_centre) /
                2;
  unit_audio->last_frame_end = last[1] - w;
  // A negative end would turn into an enormous size in the resize below.
  if (unit_audio->last_frame_end < 0) {
    KELVO_LOG_ERROR("ReadUnitAudioParam: pitch marks of file %d decrease",
                    filename_id);
    return false;
  }
  // Makes room for the samples from mark s-1 to mark e, both included, without reading them: an
  // end of 320 gives 321 samples and, with the first centre at 80, a duration of 241.
  unit_audio->samples.resize(static_cast<size_t>(unit_audio->last_frame_end) +
                             1);
  // The samples from the first frame centre to the end, as Validate counts.
  unit_audio->unit_duration = static_cast<int32>(unit_audio->samples.size()) -
                              unit_audio->first_frame_centre;
  return true;
}

Wave* CompositeFileCollectionResource::GetWave(int filename_id) const {
  return composite_audio_ == nullptr ? nullptr
                                     : composite_audio_->GetWave(filename_id);
}

Track* CompositeFileCollectionResource::GetTrack(int filename_id) const {
  return composite_audio_ == nullptr ? nullptr
                                     : composite_audio_->GetTrack(filename_id);
}

// 0 can be a real mark as well as a failure; ReadPitchmarks tells the two apart.
int32 CompositeFileCollectionResource::GetPitchmark(int filename_id,
                                                    int index) const {
  return composite_audio_ == nullptr
             ? 0
             : composite_audio_->GetPitchmark(filename_id, index);
}

// Versions below 4 store no checksum, so 0 stands for "none" here.
uint32 CompositeFileCollectionResource::GetChecksum() const {
  if (composite_audio_ == nullptr || composite_audio_->version() < 4) return 0;
  return composite_audio_->crc();
}

}  // namespace kelvo
}  // namespace zovoru
