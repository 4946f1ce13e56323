/*
 * Reads a zip archive held in memory through minizip, serving minizip's file callbacks from a
 * small state object that borrows the archive's bytes. Open builds that state, walks the whole
 * directory to check the declared sizes, and stops at the first member that is not a directory. A
 * caller then alternates ExtractCurrentEntryToString and Next until the end flag is set;
 * extraction does not move on by itself. The archive string must stay alive and unchanged until
 * Close, because every read goes back to it. Limits are enforced twice: on what the directory
 * declares, and again on the bytes that really come out.
 */
#include "zovoru/tts/platforms/brisel_vesk/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/logging.h"

namespace zovoru_kelvo_brisel_vesk {
namespace {

// Positions at or beyond this read nothing, as minizip's 32-bit offsets
// cannot name them.
constexpr uint64 kMaxReadPosition = 2147483647;

MemoryZipBuffer* State(voidpf stream) {
  return static_cast<MemoryZipBuffer*>(stream);
}

// minizip passes the "name" given to unzOpen2 on to this entry: it is the
// state itself.
voidpf ZCALLBACK OpenMemoryFile(voidpf, const char* filename, int) {
  return const_cast<char*>(filename);
}

// Returns fewer bytes than asked near the end and 0 at the end. Only the starting position is
// tested against kMaxReadPosition, so a read that begins below it may run past it.
uLong ZCALLBACK ReadMemoryFile(voidpf, voidpf stream, void* buf, uLong size) {
  MemoryZipBuffer* state = State(stream);
  if (state->position >= kMaxReadPosition || state->position >= state->length) {
    return 0;
  }
  // The test above guarantees position < length, so the subtraction cannot wrap. With length 100,
  // position 90 and size 64, 10 bytes are copied and the position becomes 100.
  const uint64 n = std::min<uint64>(size, state->length - state->position);
  std::memcpy(buf, state->data + state->position, n);
  state->position += n;
  return static_cast<uLong>(n);
}

// The archive's bytes are borrowed: writes are refused.
uLong ZCALLBACK WriteMemoryFile(voidpf, voidpf, const void*, uLong) {
  return 0;
}

// minizip learns the archive's size by seeking to the end and asking for the position, so after
// such a seek this has to yield the length.
long ZCALLBACK TellMemoryFile(voidpf, voidpf stream) {  // NOLINT(runtime/int)
  return static_cast<long>(State(stream)->position);    // NOLINT(runtime/int)
}

// Returns 0 on success and -1 on refusal, and a refused seek leaves the position as it was. The
// position may lie beyond the data after a seek from the start; ReadMemoryFile then returns 0.
long ZCALLBACK SeekMemoryFile(voidpf, voidpf stream,  // NOLINT(runtime/int)
                              uLong offset, int origin) {
  MemoryZipBuffer* state = State(stream);
  // minizip hands relative offsets over as unsigned values.
  const int64 relative = static_cast<int64>(offset);
  int64 target;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      // Reads bound the position, so any start offset is harmless.
      state->position = offset;
      return 0;
    case ZLIB_FILEFUNC_SEEK_CUR:
      target = static_cast<int64>(state->position) + relative;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      target = static_cast<int64>(state->length) + relative;
      break;
    default:
      return -1;
  }
  // The end itself is allowed: with length 100, a seek from the end by 0 gives 100, while 101 or
  // -1 is refused.
  if (target < 0 || static_cast<uint64>(target) > state->length) return -1;
  state->position = static_cast<uint64>(target);
  return 0;
}

// The reader owns the state; see PrepareMemoryFileFunctions.
int ZCALLBACK CloseMemoryFile(voidpf, voidpf) { return 0; }

// Zero means no stream error, so minizip takes a short read for the end of the data.
int ZCALLBACK ErrorMemoryFile(voidpf, voidpf) { return 0; }

// True for a member name that would leave the directory it is unpacked into:
// an absolute name or one with a ".." component.
bool IsUnsafePath(const std::string& name) {
  // Both separators count on every platform. An empty name passes this test, as its first
  // character reads as NUL; ReadCurrentEntryInfo has refused it before.
  if (name[0] == '/' || name[0] == '\\') return true;
  size_t start = 0;
  // Compares whole components, so "a/../b" is refused at its second one while "a..b" passes. For
  // "a/" the last round starts at 2, the size of the name, and compares an empty component, which
  // is why the bound is <= and not <.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// Fills the callback table and returns the state the callbacks work on. The caller must keep the
// state alive as long as the zip handle, since the handle's stream is a bare pointer to it, and
// must keep `data` alive as well because nothing is copied.
std::unique_ptr<MemoryZipBuffer> PrepareMemoryFileFunctions(
    zlib_filefunc_def* functions, const char* data, uint64 length) {
  auto state = std::make_unique<MemoryZipBuffer>();
  state->data = data;
  state->length = length;
  state->position = 0;
  functions->zopen_file = OpenMemoryFile;
  functions->zread_file = ReadMemoryFile;
  functions->zwrite_file = WriteMemoryFile;
  functions->ztell_file = TellMemoryFile;
  functions->zseek_file = SeekMemoryFile;
  functions->zclose_file = CloseMemoryFile;
  functions->zerror_file = ErrorMemoryFile;
  // The callbacks above ignore this argument and find the state through the stream that
  // OpenMemoryFile returned.
  functions->opaque = state.get();
  return state;
}

ZipReader::ZipReader() = default;

ZipReader::~ZipReader() { Close(); }

// The limits outlast Close and apply to later archives too. Open judges the declared sizes by the
// values set at that time; a change afterwards affects only the extractions that follow.
void ZipReader::SetLimits(int64 max_entry_bytes, int64 max_total_bytes) {
  max_entry_bytes_ = max_entry_bytes;
  max_total_bytes_ = max_total_bytes;
}

// Drops any archive opened before. True does not promise a member: for an archive that is empty or
// holds only directories, the end flag is already set on return, and extracting then would fail a
// CHECK.
bool ZipReader::Open(const std::string& data) {
  Close();
  zlib_filefunc_def functions;
  buffer_ = PrepareMemoryFileFunctions(&functions, data.data(), data.size());
  zip_file_ =
      unzOpen2(reinterpret_cast<const char*>(buffer_.get()), &functions);
  if (zip_file_ == nullptr) {
    LOG(ERROR) << "Couldn't read zip file";
    buffer_.reset();
    return false;
  }
  unz_global_info global_info;
  if (unzGetGlobalInfo(zip_file_, &global_info) != UNZ_OK) {
    LOG(ERROR) << "Couldn't get global info in zip file";
    Close();
    return false;
  }
  // A count such as 2^31 does not fit and turns negative here, which the next test refuses.
  const int32 count = static_cast<int32>(global_info.number_entry);
  if (count < 0) {
    LOG(ERROR) << "Invalid number of entries in zip file: " << count;
    Close();
    return false;
  }
  num_entries_ = count;
  reached_end_ = count == 0;
  total_extracted_bytes_ = 0;
  // Runs before any member is unpacked. On success it leaves minizip at the first entry again,
  // where the code below expects it.
  if (count > 0 && !CheckDeclaredSizes(data.size())) {
    Close();
    return false;
  }
  if (count > 0) {
    bool is_directory = false;
    if (!ReadCurrentEntryInfo(&is_directory)) return false;
    // A leading directory is skipped by Next, which goes on to the first file or sets the end
    // flag.
    if (is_directory) return Next();
  }
  return true;
}

// Adds up the sizes in the directory without inflating anything, and refuses the archive when one
// member, the total, or the total relative to the archive's size is too large. It moves minizip's
// current entry, so it must return to the first one before reporting success.
bool ZipReader::CheckDeclaredSizes(uint64 archive_bytes) {
  uint64 compressed = 0;
  uint64 declared = 0;
  int64 files = 0;
  for (int32 k = 0; k < num_entries_; ++k) {
    if (k > 0 && unzGoToNextFile(zip_file_) != UNZ_OK) {
      LOG(ERROR) << "Couldn't read the directory of the zip file at entry " << k
                 << " of " << num_entries_;
      return false;
    }
    unz_file_info64 info;
    std::memset(&info, 0, sizeof(info));
    char name[kPathBufferBytes];
    std::memset(name, 0, sizeof(name));
    if (unzGetCurrentFileInfo64(zip_file_, &info, name, sizeof(name), nullptr,
                                0, nullptr, 0) != UNZ_OK) {
      LOG(ERROR) << "Couldn't get current file info in zip file";
      return false;
    }
    // minizip writes no terminator when a name fills the buffer, hence the bounded length. Such a
    // name, or an empty one, is not refused here but in ReadCurrentEntryInfo, when the entry is
    // reached.
    const size_t length = strnlen(name, sizeof(name));
    const bool is_directory = length > 0 && name[length - 1] == '/';
    // Sums of 64-bit sizes: each is below 2^64, the count below 2^31, so
    // saturate rather than wrap.
    compressed = std::min<uint64>(
        compressed + std::min<uint64>(info.compressed_size, uint64{1} << 62),
        uint64{1} << 62);
    // Directories are never extracted, so they add to the compressed sum but not to the file count
    // or the declared bytes.
    if (is_directory) continue;
    ++files;
    const uint64 size =
        std::min<uint64>(info.uncompressed_size, uint64{1} << 62);
    if (size > static_cast<uint64>(max_entry_bytes_)) {
      LOG(ERROR) << "Entry too large in zip file: " << std::string(name, length)
                 << " declares " << size << " bytes, more than the limit of "
                 << max_entry_bytes_ << " bytes per member";
      return false;
    }
    // Both terms are at most 2^62, so their sum is at most 2^63 and fits before it is cut back.
    declared = std::min<uint64>(declared + size, uint64{1} << 62);
  }
  // Separate members cannot take more room than the archive has. Two members that share the same
  // 600 bytes of a 1000-byte archive add up to 1200 and are refused.
  if (compressed > archive_bytes) {
    LOG(ERROR) << "Zip file members overlap: their compressed data add up to "
               << compressed << " bytes in an archive of " << archive_bytes
               << " bytes (" << files << " members declaring " << declared
               << " bytes)";
    return false;
  }
  if (declared > static_cast<uint64>(max_total_bytes_)) {
    LOG(ERROR) << "Zip file too large: its " << files << " members declare "
               << declared << " bytes in all, more than the limit of "
               << max_total_bytes_ << " bytes";
    return false;
  }
  // The fixed allowance is added so that a small archive may exceed the ratio while its total
  // output is still modest.
  const uint64 ratio_bound =
      archive_bytes * kMaxInflationRatio + static_cast<uint64>(kRatioFreeBytes);
  if (declared > ratio_bound) {
    LOG(ERROR) << "Zip file would inflate too far: its " << files
               << " members declare " << declared
               << " bytes from an archive of " << archive_bytes
               << " bytes, more than " << kMaxInflationRatio
               << " times its size";
    return false;
  }
  if (unzGoToFirstFile(zip_file_) != UNZ_OK) {
    LOG(ERROR) << "Couldn't go back to the first entry in zip file";
    return false;
  }
  num_files_ = files;
  declared_bytes_ = static_cast<int64>(declared);
  return true;
}

// Needs an open archive that has not reached its end. The stored path changes only when the entry
// is accepted, so after a failure it still names the entry before.
bool ZipReader::ReadCurrentEntryInfo(bool* is_directory) {
  CHECK_NOTNULL(zip_file_);
  CHECK(!reached_end_);
  unz_file_info info;
  std::memset(&info, 0, sizeof(info));
  char path_buffer[kPathBufferBytes];
  std::memset(path_buffer, 0, sizeof(path_buffer));
  if (unzGetCurrentFileInfo(zip_file_, &info, path_buffer, sizeof(path_buffer),
                            nullptr, 0, nullptr, 0) != UNZ_OK) {
    LOG(ERROR) << "Couldn't get current file info in zip file";
    return false;
  }
  const size_t length = strnlen(path_buffer, sizeof(path_buffer));
  if (length == 0) {
    LOG(ERROR) << "Empty path name in zip file";
    return false;
  }
  // No NUL was found, so the name was cut off or fills the buffer exactly; the longest name
  // accepted is one byte shorter than the buffer.
  if (length == sizeof(path_buffer)) {
    LOG(ERROR) << "Pathname too long in zip file: "
               << std::string(path_buffer, sizeof(path_buffer)) << "...";
    return false;
  }
  const std::string name(path_buffer, length);
  // A stored name longer than what was read has a NUL byte inside.
  if (info.size_filename != length || IsUnsafePath(name)) {
    LOG(ERROR) << "Unsafe path name in zip file: " << name;
    return false;
  }
  *is_directory = name.back() == '/';
  current_entry_path_ = name;
  return true;
}

// Moves to the next member that is not a directory. Stepping off the last entry also returns true,
// with the end flag set; false means an error or a call made after the end. With entries "a", "d/"
// and "b", the first call passes over "d/" and stops at "b", and the second sets the flag.
bool ZipReader::Next() {
  CHECK_NOTNULL(zip_file_);
  if (reached_end_) return false;
  for (;;) {
    unz_file_pos position;
    if (unzGetFilePos(zip_file_, &position) != UNZ_OK) {
      LOG(ERROR) << "Couldn't get entry position in zip file";
      return false;
    }
    if (position.num_of_file >= static_cast<uLong>(num_entries_)) {
      LOG(ERROR) << "Invalid entry position in zip file: "
                 << position.num_of_file;
      return false;
    }
    // Entries are numbered from 0, so of 3 entries number 2 is the last. The stored path is not
    // cleared here and may name a trailing directory that was just passed over.
    if (position.num_of_file + 1 == static_cast<uLong>(num_entries_)) {
      reached_end_ = true;
      return true;
    }
    if (unzGoToNextFile(zip_file_) != UNZ_OK) {
      LOG(ERROR) << "Error moving to next entry in zip file";
      return false;
    }
    bool is_directory = false;
    if (!ReadCurrentEntryInfo(&is_directory)) return false;
    if (!is_directory) return true;
  }
}

// Inflates the current member's raw data itself, discarding the output, to see whether it makes
// more than `declared` bytes. False also covers a member that cannot be opened and a cancelled
// run. The member must not be open when this is called.
bool ZipReader::InflatesPast(uint64 declared) {
  int method = 0;
  int level = 0;
  if (unzOpenCurrentFile2(zip_file_, &method, &level, /*raw=*/1) != UNZ_OK) {
    return false;
  }
  std::vector<char> chunk(kExtractChunkBytes);
  std::vector<char> discard(kExtractChunkBytes);
  z_stream stream;
  std::memset(&stream, 0, sizeof(stream));
  const bool deflated = method == Z_DEFLATED;
  // Negative window bits select raw deflate data, which is how zip members are stored, without a
  // zlib header.
  if (deflated && inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
    unzCloseCurrentFile(zip_file_);
    return false;
  }
  uint64 made = 0;
  bool past = false;
  bool ended = false;
  while (!past && !ended) {
    if (cancelled_ != nullptr && cancelled_->load()) break;
    const int n = unzReadCurrentFile(zip_file_, chunk.data(), chunk.size());
    if (n <= 0) break;
    if (!deflated) {
      made += static_cast<uint64>(n);
      past = made > declared;
      continue;
    }
    stream.next_in = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_in = static_cast<uInt>(n);
    // One chunk of input can make many chunks of output, so the same discard buffer is refilled
    // until the input is used up. Leaving as soon as the count passes `declared` keeps the work
    // within one chunk beyond it.
    while (stream.avail_in > 0 && !past && !ended) {
      stream.next_out = reinterpret_cast<Bytef*>(discard.data());
      stream.avail_out = static_cast<uInt>(discard.size());
      const int status = inflate(&stream, Z_NO_FLUSH);
      made += discard.size() - stream.avail_out;
      past = made > declared;
      // The regular end of the stream and a data error both stop the loop; what was made until
      // then still counts.
      ended = status != Z_OK;
    }
  }
  if (deflated) inflateEnd(&stream);
  unzCloseCurrentFile(zip_file_);
  return past;
}

// Replaces `output` only on success. On failure the reason is left in extraction_error_, which
// stays empty when the extraction loop was cancelled.
bool ZipReader::ExtractCurrentEntryToString(std::string* output) {
  CHECK_NOTNULL(zip_file_);
  CHECK(!reached_end_);
  extraction_error_.clear();
  // Open has checked the declared sizes; a member never inflates past its
  // own, so the whole archive stays within what it declares.
  unz_file_info64 info;
  std::memset(&info, 0, sizeof(info));
  if (unzGetCurrentFileInfo64(zip_file_, &info, nullptr, 0, nullptr, 0, nullptr,
                              0) != UNZ_OK) {
    extraction_error_ = "it cannot be opened";
    return false;
  }
  const uint64 declared = info.uncompressed_size;
  // The smallest of the declared size, the limit per member and what remains of the total. With
  // 500 declared, 400 per member, and 700 of 1000 bytes already extracted, the limit is 300. The
  // floor of 0 keeps a negative remainder, possible after the limits were lowered, from turning
  // into a huge unsigned value.
  const int64 limit = static_cast<int64>(std::min<uint64>(
      declared, static_cast<uint64>(std::max<int64>(
                    0, std::min(max_entry_bytes_,
                                max_total_bytes_ - total_extracted_bytes_)))));
  const std::string past_declared = "it inflates past its declared size of " +
                                    std::to_string(declared) + " bytes";
  // The member is inflated into room of its declared size, asked of the
  // load's bound (and refused there) before anything is inflated, so that
  // it holds what it declares and no more.
  std::string contents;
  contents.reserve(static_cast<size_t>(limit));
  if (unzOpenCurrentFile(zip_file_) != UNZ_OK) {
    extraction_error_ = "it cannot be opened";
    return false;
  }
  std::vector<char> chunk(kExtractChunkBytes);
  for (;;) {
    if (cancelled_ != nullptr && cancelled_->load()) {
      // Whoever cancelled says why (a run that failed has its record):
      // a cancellation is no fault of the archive's, and writes none.
      unzCloseCurrentFile(zip_file_);
      return false;
    }
    const int n = unzReadCurrentFile(zip_file_, chunk.data(), chunk.size());
    if (n == 0) break;
    if (n < 0) {
      unzCloseCurrentFile(zip_file_);
      extraction_error_ = "its data is corrupt";
      return false;
    }
    // Tested before appending, so the contents never outgrow the room reserved above. If 300 bytes
    // are allowed and a chunk would make 320, the message blames the declared size when that is
    // 300, and the limit when 500 were declared.
    if (static_cast<int64>(contents.size()) + n > limit) {
      if (static_cast<uint64>(contents.size()) + n > declared) {
        extraction_error_ = past_declared;
      } else {
        extraction_error_ = "it holds more than the limit of " +
                            std::to_string(limit) + " bytes";
      }
      unzCloseCurrentFile(zip_file_);
      return false;
    }
    contents.append(chunk.data(), n);
  }
  // Checks the CRC of the whole member. The library stops a member at its
  // declared size, so that one whose data goes on fails only here: the
  // data is looked at again to tell that from a wrong checksum.
  if (unzCloseCurrentFile(zip_file_) != UNZ_OK) {
    if (cancelled_ != nullptr && cancelled_->load()) return false;
    // Only a member that came out at exactly its declared size can have been cut short by the
    // library, so the second inflation is spared otherwise.
    extraction_error_ = contents.size() == declared && InflatesPast(declared)
                            ? past_declared
                            : "its data does not match its checksum";
    return false;
  }
  // Lowers the room left for later members until Close resets it; extracting the same member twice
  // counts twice.
  total_extracted_bytes_ += contents.size();
  output->swap(contents);
  return true;
}

// May be called repeatedly, and with nothing open. The handle is closed before the buffer is freed
// because its stream points into that buffer.
void ZipReader::Close() {
  if (zip_file_ != nullptr) unzClose(zip_file_);
  zip_file_ = nullptr;
  buffer_.reset();
  num_entries_ = 0;
  reached_end_ = false;
  current_entry_path_.clear();
  total_extracted_bytes_ = 0;
  num_files_ = 0;
  declared_bytes_ = 0;
}

}  // namespace zovoru_kelvo_brisel_vesk
