/*
 * Keeps a damaged or truncated file from causing huge allocations or bad indexing when a compact
 * FST is read. CheckCompactHeader vets the header's counts, from which a store sizes its arrays.
 * ReadRegionBytes then asks BytesLeft what the stream still holds, and from the answer refuses the
 * region, reads it in chunks, or reads or maps it in one go.
 */
#include "zovoru/portable/fst/compact_store_util.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ios>
#include <vector>

#include "util/coding/kept_mapped_file.h"

namespace nlp_fst {

int64 BytesLeft(std::istream& strm) {
  if (!strm) return -1;
  const std::streampos pos = strm.tellg();
  if (pos < 0) {
    // Only failbit is dropped, so a stream that cannot seek stays readable; badbit is kept.
    strm.clear(strm.rdstate() & ~std::ios::failbit);
    return -1;
  }
  strm.seekg(0, std::ios::end);
  const std::streampos end = strm.tellg();
  // seekg does nothing while failbit is set, so a failed seek to the end is cleared before going
  // back.
  strm.clear(strm.rdstate() & ~std::ios::failbit);
  strm.seekg(pos);
  if (!strm || end < pos) {
    strm.clear(strm.rdstate() & ~std::ios::failbit);
    return -1;
  }
  return static_cast<int64>(end - pos);
}

namespace {

// Reads `size` bytes in chunks of at most 1 MiB, for streams that cannot
// tell how much they hold.
std::unique_ptr<fst::MappedFile> ReadInChunks(std::istream& strm, uint64 size) {
  constexpr uint64 kChunk = uint64{1} << 20;
  std::vector<char> bytes;
  // A size of 2.5 MiB takes chunks of 1, 1 and 0.5 MiB; if the stream ends after 1.2 MiB, the
  // second read fails before the third chunk is allocated.
  while (bytes.size() < size) {
    const uint64 done = bytes.size();
    const uint64 chunk = std::min(kChunk, size - done);
    bytes.resize(done + chunk);
    if (!strm.read(bytes.data() + done, chunk)) return nullptr;
  }
  std::unique_ptr<fst::MappedFile> file(
      util_coding::AllocateMappedFileKept(size));
  if (size > 0) std::memcpy(file->mutable_data(), bytes.data(), size);
  return file;
}

}  // namespace

std::unique_ptr<fst::MappedFile> ReadRegionBytes(std::istream& strm,
                                                 uint64 size, bool memory_map,
                                                 const std::string& source) {
  const int64 left = BytesLeft(strm);
  // The sign is tested first because -1 cast to uint64 would look like a huge remainder.
  if (left >= 0 && size > static_cast<uint64>(left)) {
    LOG(ERROR) << "Read: Region of " << size << " bytes but only " << left
               << " left: " << source;
    return nullptr;
  }
  std::unique_ptr<fst::MappedFile> file;
  if (size == 0) {
    file.reset(util_coding::AllocateMappedFileKept(0));
  } else if (left < 0) {
    file = ReadInChunks(strm, size);
  } else {
    // Map only when the named file really holds the bytes there: a mapping
    // past the end of a file faults on access.
    if (memory_map) {
      struct stat st;
      const std::streamoff pos = strm.tellg();
      // The sum cannot wrap, as size is at most left here. With pos 32 and size 100, the file must
      // hold at least 132 bytes.
      memory_map =
          pos >= 0 && stat(source.c_str(), &st) == 0 &&
          static_cast<uint64>(st.st_size) >= static_cast<uint64>(pos) + size;
    }
    file.reset(util_coding::MapMappedFileKept(&strm, memory_map, source, size));
  }
  if (file == nullptr || !strm) {
    LOG(ERROR) << "Read: Short region of " << size << " bytes: " << source;
    return nullptr;
  }
  return file;
}

bool CheckCompactHeader(const fst::FstHeader& hdr, std::string* error) {
  if (hdr.NumStates() < 0 || hdr.NumStates() > kMaxCompactStates) {
    *error = "bad state count " + std::to_string(hdr.NumStates());
    return false;
  }
  // With 0 states, kNoStateId is the only start that passes.
  if (hdr.Start() != fst::kNoStateId &&
      (hdr.Start() < 0 || hdr.Start() >= hdr.NumStates())) {
    *error = "bad start state " + std::to_string(hdr.Start()) + " of " +
             std::to_string(hdr.NumStates()) + " states";
    return false;
  }
  if (hdr.NumArcs() < 0 || hdr.NumArcs() > int64{0xFFFFFFFF}) {
    *error = "bad arc count " + std::to_string(hdr.NumArcs());
    return false;
  }
  return true;
}

}  // namespace nlp_fst
