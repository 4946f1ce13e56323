/*
 * Parses a composite audio file, which packs many recordings into one, and hands out waves,
 * pitch-mark tracks and single marks by entry id. Load reads only the header and the entry table;
 * sound, marks and labels are fetched on demand through a clone of the file, so the file must stay
 * valid after Load. An entry stores three offsets, and lengths come from their differences: the
 * wave runs up to pm_offset, the marks up to vuv_offset. Compare uses the same getters to match
 * two files by content.
 */
#include "zovoru/kelvo/engine/unit_selection/audio/composite_audio.h"

#include <cstring>
#include <limits>
#include <memory>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/libs/io/wave_io.h"

namespace zovoru {
namespace kelvo {
namespace {

// Built byte by byte, so the result does not depend on the host's byte order; the casts keep the
// top byte's shift out of signed arithmetic.
uint32 Little32(const uint8* bytes) {
  return static_cast<uint32>(bytes[0]) | static_cast<uint32>(bytes[1]) << 8 |
         static_cast<uint32>(bytes[2]) << 16 |
         static_cast<uint32>(bytes[3]) << 24;
}

uint64 Little64(const uint8* bytes) {
  return static_cast<uint64>(Little32(bytes)) |
         static_cast<uint64>(Little32(bytes + 4)) << 32;
}

// Reads a little-endian uint32; false when four bytes are not there.
bool ReadUint32(tts::FileResource* file, uint32* value) {
  uint8 bytes[4];
  if (file->read(bytes, 1, 4) != 4) return false;
  *value = Little32(bytes);
  return true;
}

// Times and values must match exactly; there is no tolerance.
bool SameTracks(const Track& a, const Track& b) {
  if (a.num_frames() != b.num_frames() ||
      a.num_channels() != b.num_channels()) {
    return false;
  }
  for (int i = 0; i < a.num_frames(); ++i) {
    if (a.time(i) != b.time(i) || a.voiced(i) != b.voiced(i)) return false;
    for (int c = 0; c < a.num_channels(); ++c) {
      if (a.value(i, c) != b.value(i, c)) return false;
    }
  }
  return true;
}

}  // namespace

CompositeAudio::CompositeAudio() = default;

// Also frees an owned file whose Load failed, because Load stores the pointer before it checks the
// contents.
CompositeAudio::~CompositeAudio() {
  if (owns_file_) delete file_;
}

// Name field plus three offsets: 32 + 3 x 4 = 44, 32 + 3 x 8 = 56 and 256 + 3 x 8 = 280. Versions
// 3 and 4 share the last size.
int CompositeAudio::RecordSize(int version) {
  switch (version) {
    case 1:
      return 44;
    case 2:
      return 56;
    default:
      return 280;
  }
}

// Reads from the file's current position: 8 header bytes, a checksum in version 4, the count, then
// the records. A null file returns before any state changes. With owns_file the object takes over
// a non-null file even when the result is false, so the caller must not delete it.
bool CompositeAudio::Load(tts::FileResource* file, bool owns_file) {
  if (file == nullptr) {
    KELVO_LOG_ERROR("Invalid file resource");
    return false;
  }
  MutexLock lock(&mutex_);
  // A file owned from an earlier load is not leaked when another replaces
  // it.
  if (owns_file_ && file_ != file) delete file_;
  file_ = file;
  owns_file_ = owns_file;

  uint8 header[8];
  if (file->read(header, 1, sizeof(header)) != sizeof(header)) {
    KELVO_LOG_ERROR("Composite audio: Failed to read wave header");
    return false;
  }
  coding_type_ = header[1];
  sample_rate_code_ = header[2];
  version_ = header[3];
  const uint32 magic = Little32(header + 4);
  if (magic != kMagic) {
    KELVO_LOG_ERROR(
        "Invalid composite audio file. Found magic number %d, but expected %d",
        static_cast<int32>(magic), static_cast<int32>(kMagic));
    return false;
  }
  if (version_ < 1 || version_ > 4) {
    KELVO_LOG_ERROR(
        "Invalid composite audio file: expected VERSION_1, VERSION_2, "
        "VERSION_3 or VERSION_4 index data");
    return false;
  }
  if (version_ == 4 && !ReadUint32(file, &crc_)) {
    KELVO_LOG_ERROR("Composite audio: Failed to read CRC checksum");
    return false;
  }
  uint32 count = 0;
  if (!ReadUint32(file, &count)) {
    KELVO_LOG_ERROR("Composite audio: Failed to read waveform count");
    return false;
  }
  // The table is sized only after the file is known to hold it.
  const int record_size = RecordSize(version_);
  const int64 remaining = file->Size() - file->Tell();
  // Comparing with a quotient avoids a product that could overflow: 100 bytes left in version 1
  // hold 100 / 44 = 2 records, so a count of 3 is refused.
  if (remaining < 0 || count > static_cast<uint64>(remaining) / record_size) {
    KELVO_LOG_ERROR(
        "Composite audio: the file cannot hold a table of %u entries", count);
    entries_.clear();
    return false;
  }
  entries_.assign(count, Entry());
  for (uint32 i = 0; i < count; ++i) {
    uint8 record[280];
    std::memset(record, 0, sizeof(record));
    // One item of record_size bytes is asked for, so a full read returns 1.
    if (file->read(record, record_size, 1) != 1) return false;
    Entry& entry = entries_[i];
    // The zeros also end the name: in versions 1 and 2 a 32-byte name may have no NUL of its own.
    std::memset(&entry, 0, sizeof(entry));
    if (version_ == 1) {
      std::memcpy(entry.filename, record, 32);
      entry.wave_offset = Little32(record + 32);
      entry.pm_offset = Little32(record + 36);
      entry.vuv_offset = Little32(record + 40);
    } else if (version_ == 2) {
      std::memcpy(entry.filename, record, 32);
      entry.wave_offset = Little64(record + 32);
      entry.pm_offset = Little64(record + 40);
      entry.vuv_offset = Little64(record + 48);
    } else {
      // At most 255 name bytes: the last byte always terminates.
      std::memcpy(entry.filename, record, 255);
      entry.wave_offset = Little64(record + 256);
      entry.pm_offset = Little64(record + 264);
      entry.vuv_offset = Little64(record + 272);
    }
  }
  return true;
}

// The range check behind the readers that take an id. The pointer goes stale when a later Load
// refills entries_.
const CompositeAudio::Entry* CompositeAudio::EntryAt(int id) const {
  if (id < 0 || static_cast<size_t>(id) >= entries_.size()) return nullptr;
  return &entries_[id];
}

// With duplicate names the first entry wins. A miss sets `id` to -1, which GetFileId passes on.
bool CompositeAudio::FindFileId(const std::string& name, int* id) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (name == entries_[i].filename) {
      *id = static_cast<int>(i);
      return true;
    }
  }
  *id = -1;
  LOG(ERROR) << "No audio found for " << name;
  return false;
}

int CompositeAudio::GetFileId(const std::string& name) const {
  int id = -1;
  FindFileId(name, &id);
  return id;
}

// The uint16 parameter wraps larger ids: 65536 gives entry 0.
std::string CompositeAudio::GetFileName(uint16 index) const {
  const Entry* entry = EntryAt(index);
  return entry == nullptr ? std::string() : std::string(entry->filename);
}

int CompositeAudio::GetSampleRate() const {
  switch (sample_rate_code_) {
    case SAMPLE_RATE_16000:
      return 16000;
    case SAMPLE_RATE_8000:
      return 8000;
    case SAMPLE_RATE_48000:
      return 48000;
    case SAMPLE_RATE_44100:
      return 44100;
    case SAMPLE_RATE_22050:
      return 22050;
    // An unknown code still yields a positive rate, which GetTrack needs for its division.
    default:
      KELVO_LOG_ERROR("Reading sample_rate from uninitialized CAF!");
      return 16000;
  }
}

// The reverse of GetSampleRate for the five known rates; `code` stays untouched on false.
bool CompositeAudio::IntToSampleRate(int rate, SampleRateCode* code) {
  switch (rate) {
    case 8000:
      *code = SAMPLE_RATE_8000;
      return true;
    case 16000:
      *code = SAMPLE_RATE_16000;
      return true;
    case 22050:
      *code = SAMPLE_RATE_22050;
      return true;
    case 44100:
      *code = SAMPLE_RATE_44100;
      return true;
    case 48000:
      *code = SAMPLE_RATE_48000;
      return true;
    default:
      KELVO_LOG_ERROR("Unsupported sample rate %d!", rate);
      return false;
  }
}

CompositeAudio::SampleRateCode CompositeAudio::IntToSampleRateOrDie(int rate) {
  SampleRateCode sample_rate = SAMPLE_RATE_16000;
  // Ends the program for an unsupported rate, so the initial 16000 is never returned in its place.
  CHECK(IntToSampleRate(rate, &sample_rate));
  return sample_rate;
}

// The caller owns the returned wave. Null stands for a bad id, no file, offsets that do not fit or
// a failed read.
Wave* CompositeAudio::GetWave(int filename_id) const {
  const Entry* entry = EntryAt(filename_id);
  if (entry == nullptr || file_ == nullptr) return nullptr;
  auto wave = std::make_unique<Wave>();
  wave->set_sample_rate(GetSampleRate());
  std::unique_ptr<tts::FileResource> reader(file_->Clone());
  // A null clone counts as size 0 and is refused below before it is used. The offsets' order is
  // tested before their unsigned difference is taken, which would otherwise wrap; the int32 limit
  // is there because ReadAudioData is given the byte count as an int32.
  const int64 size = reader == nullptr ? 0 : reader->Size();
  // The waveform must lie inside the file before anything is sized by it.
  const bool inside =
      reader != nullptr && entry->wave_offset <= entry->pm_offset &&
      entry->pm_offset <= static_cast<uint64>(size) &&
      entry->pm_offset - entry->wave_offset <=
          static_cast<uint64>(std::numeric_limits<int32>::max());
  std::vector<int16> samples;
  bool ok = inside && reader->Seek(0, static_cast<int64>(entry->wave_offset));
  if (ok) {
    WaveIO wave_io(coding_type_);
    ok = wave_io.ReadAudioData(
        static_cast<int32>(entry->pm_offset - entry->wave_offset), &samples,
        reader.get());
  }
  if (!ok) {
    KELVO_LOG_ERROR("CompositeAudio::GetWave: File seek error at position %d",
                    static_cast<int>(entry->wave_offset));
    return nullptr;
  }
  wave->mutable_samples()->swap(samples);
  return wave.release();
}

// A mark takes 4 bytes and a label 1, so the gap between the offsets gives both counts: pm_offset
// 1000 and vuv_offset 1016 mean 4 marks and 4 labels, ending at 1020. `marks` is written only on
// success, while `labels` may already be resized on failure.
bool CompositeAudio::ReadPitchmarksAndLabels(const Entry& entry,
                                             std::vector<int32>* marks,
                                             std::vector<uint8>* labels) const {
  if (file_ == nullptr) return false;
  std::unique_ptr<tts::FileResource> reader(file_->Clone());
  if (reader == nullptr) return false;
  const uint64 size = static_cast<uint64>(reader->Size());
  // Keeps the two subtractions below from wrapping.
  if (entry.pm_offset > entry.vuv_offset || entry.vuv_offset > size) {
    return false;
  }
  const uint64 count = (entry.vuv_offset - entry.pm_offset) / 4;
  if (count > size - entry.vuv_offset) return false;
  std::vector<uint8> bytes(count * 4);
  labels->assign(count, 0);
  if (!reader->Seek(0, static_cast<int64>(entry.pm_offset))) return false;
  if (count > 0) {
    if (reader->read(bytes.data(), 1, bytes.size()) !=
        static_cast<int64>(bytes.size())) {
      return false;
    }
    if (!reader->Seek(0, static_cast<int64>(entry.vuv_offset)) ||
        reader->read(labels->data(), 1, count) != static_cast<int64>(count)) {
      return false;
    }
  }
  marks->resize(count);
  for (uint64 i = 0; i < count; ++i) {
    (*marks)[i] = static_cast<int32>(Little32(&bytes[4 * i]));
  }
  return true;
}

// Makes one frame per pitch mark, timed in seconds: mark 180 at 16000 Hz gives 0.01125. Only label
// 1 makes a frame voiced; a 3 does not. The caller owns the track.
Track* CompositeAudio::GetTrack(int filename_id) const {
  const Entry* entry = EntryAt(filename_id);
  if (entry == nullptr) {
    KELVO_LOG_ERROR("Invalid filename id: %d", filename_id);
    return nullptr;
  }
  std::vector<int32> marks;
  std::vector<uint8> labels;
  if (!ReadPitchmarksAndLabels(*entry, &marks, &labels)) return nullptr;
  const float fsample_rate = static_cast<float>(GetSampleRate());
  CHECK(fsample_rate > 0);
  auto track = std::make_unique<Track>();
  const int count = static_cast<int>(marks.size());
  if (!track->Resize(count, 1)) return nullptr;
  for (int i = 0; i < count; ++i) {
    if (!track->SetTime(i, marks[i] / fsample_rate)) return nullptr;
    track->set_voiced(i, labels[i] == 1);
  }
  track->set_voicing_enabled(true);
  return track.release();
}

// Failures return 0, which cannot be told from a mark at 0. The bound is the end of the file, not
// the entry's last mark, so the caller must keep `index` within the entry. A negative index
// becomes a large unsigned one: -1 points almost 16 GiB past pm_offset.
int32 CompositeAudio::GetPitchmark(int filename_id, int index) const {
  const Entry* entry = EntryAt(filename_id);
  if (entry == nullptr || file_ == nullptr) return 0;
  std::unique_ptr<tts::FileResource> reader(file_->Clone());
  if (reader == nullptr) return 0;
  const uint64 position =
      entry->pm_offset + 4 * static_cast<uint64>(static_cast<uint32>(index));
  if (position + 4 > static_cast<uint64>(reader->Size()) ||
      !reader->Seek(0, static_cast<int64>(position))) {
    return 0;
  }
  uint32 value = 0;
  if (!ReadUint32(reader.get(), &value)) return 0;
  return static_cast<int32>(value);
}

// Goes from cheap to costly: header fields, count, names and optional offsets first, then sound
// and tracks read from the files. Entries are matched by name, so their order may differ. The
// checksum is not compared.
bool CompositeAudio::Compare(const CompositeAudio& given,
                             bool compare_offsets) const {
  if (given.coding_type_ != coding_type_) {
    KELVO_LOG_ERROR("Different coding types");
    return false;
  }
  if (given.sample_rate_code_ != sample_rate_code_) {
    KELVO_LOG_ERROR("Different sample rates %d, %d", given.sample_rate_code_,
                    sample_rate_code_);
    return false;
  }
  if (given.version_ != version_) {
    KELVO_LOG_ERROR("Different file versions");
    return false;
  }
  const int count = static_cast<int>(entries_.size());
  if (given.entries_.size() != entries_.size()) {
    KELVO_LOG_ERROR("Different number of waveforms (got %d, expected %d)",
                    static_cast<int>(given.entries_.size()), count);
    return false;
  }
  KELVO_LOG(LogInfo, "%d entries in both CAFs", count);
  for (const Entry& entry : entries_) {
    const Entry* match = nullptr;
    for (const Entry& other : given.entries_) {
      if (std::strcmp(entry.filename, other.filename) == 0) {
        match = &other;
        break;
      }
    }
    if (match == nullptr) {
      KELVO_LOG_ERROR("Entry %s not found in given CAF", entry.filename);
      return false;
    }
    if (!compare_offsets) continue;
    if (match->wave_offset != entry.wave_offset) {
      KELVO_LOG_ERROR("Different entries: wave_offset differs");
      return false;
    }
    if (match->pm_offset != entry.pm_offset) {
      KELVO_LOG_ERROR("Different entries: pm_offset differs");
      return false;
    }
    if (match->vuv_offset != entry.vuv_offset) {
      KELVO_LOG_ERROR("Different entries: vuv_offset differs");
      return false;
    }
  }
  // Looks names up in the other direction from the loop above, which matters with duplicates: {a,
  // a} against a given {a, b} passes that loop, and b is found missing only here.
  for (int i = 0; i < count; ++i) {
    const std::string name = given.GetFileName(static_cast<uint16>(i));
    int id = -1;
    if (!FindFileId(name, &id)) return false;
    std::unique_ptr<Wave> expected_wave(GetWave(id));
    std::unique_ptr<Wave> given_wave(given.GetWave(i));
    if (expected_wave == nullptr || given_wave == nullptr ||
        !expected_wave->Equals(*given_wave, 0)) {
      KELVO_LOG_ERROR("Waveform data for file %s differs", name.c_str());
      return false;
    }
    // Tracks carry voiced flags, not raw labels, so labels 0 and 3 compare as equal.
    std::unique_ptr<Track> expected_track(GetTrack(id));
    std::unique_ptr<Track> given_track(given.GetTrack(i));
    if (expected_track == nullptr || given_track == nullptr ||
        !SameTracks(*expected_track, *given_track)) {
      KELVO_LOG_ERROR("Tracks for file %s differ", name.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
