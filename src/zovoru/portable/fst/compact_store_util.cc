#include "zovoru/portable/fst/compact_store_util.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ios>
#include <vector>

namespace nlp_fst {

int64 BytesLeft(std::istream& strm) {
  if (!strm) return -1;
  const std::streampos pos = strm.tellg();
  if (pos < 0) {
    strm.clear(strm.rdstate() & ~std::ios::failbit);
    return -1;
  }
  strm.seekg(0, std::ios::end);
  const std::streampos end = strm.tellg();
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
  while (bytes.size() < size) {
    const uint64 done = bytes.size();
    const uint64 chunk = std::min(kChunk, size - done);
    bytes.resize(done + chunk);
    if (!strm.read(bytes.data() + done, chunk)) return nullptr;
  }
  std::unique_ptr<fst::MappedFile> file(fst::MappedFile::Allocate(size));
  if (size > 0) std::memcpy(file->mutable_data(), bytes.data(), size);
  return file;
}

}  // namespace

std::unique_ptr<fst::MappedFile> ReadRegionBytes(std::istream& strm,
                                                 uint64 size, bool memory_map,
                                                 const std::string& source) {
  const int64 left = BytesLeft(strm);
  if (left >= 0 && size > static_cast<uint64>(left)) {
    LOG(ERROR) << "Read: Region of " << size << " bytes but only " << left
               << " left: " << source;
    return nullptr;
  }
  std::unique_ptr<fst::MappedFile> file;
  if (size == 0) {
    file.reset(fst::MappedFile::Allocate(0));
  } else if (left < 0) {
    file = ReadInChunks(strm, size);
  } else {
    // Map only when the named file really holds the bytes there: a mapping
    // past the end of a file faults on access.
    if (memory_map) {
      struct stat st;
      const std::streamoff pos = strm.tellg();
      memory_map =
          pos >= 0 && stat(source.c_str(), &st) == 0 &&
          static_cast<uint64>(st.st_size) >= static_cast<uint64>(pos) + size;
    }
    file.reset(fst::MappedFile::Map(&strm, memory_map, source, size));
  }
  if (file == nullptr || !strm) {
    LOG(ERROR) << "Read: Short region of " << size << " bytes: " << source;
    return nullptr;
  }
  return file;
}

namespace {

constexpr int32 kFstMagic = 2125659606;
constexpr int32 kSymbolTableMagic = 2125658996;
constexpr int32 kHasInputSymbols = 1;
constexpr int32 kHasOutputSymbols = 2;

// Walks the stored lengths of an FST header from the read position. `left`
// counts the bytes that remain and is reduced by what is skipped.
class HeaderWalker {
 public:
  HeaderWalker(std::istream* strm, int64 left) : strm_(strm), left_(left) {}

  template <class T>
  bool Scalar(T* value) {
    if (left_ < static_cast<int64>(sizeof(T)) ||
        !ReadLittleEndian(*strm_, value)) {
      return false;
    }
    left_ -= sizeof(T);
    return true;
  }

  // An int32 length and that many bytes.
  bool String(const char* what, std::string* error) {
    int32 length;
    if (!Scalar(&length)) return true;  // short: OpenFst reports it
    if (length < 0 || length > left_) {
      *error = std::string(what) + " of " + std::to_string(length) +
               " bytes but only " + std::to_string(left_) + " left";
      return false;
    }
    strm_->seekg(length, std::ios::cur);
    left_ -= length;
    return true;  // a failed skip shows in the reads that follow
  }

  bool SymbolTable(std::string* error) {
    int32 magic;
    if (!Scalar(&magic) || magic != kSymbolTableMagic) return true;
    if (!String("symbol table name", error)) return false;
    int64 available_key;
    int64 size;
    if (!Scalar(&available_key) || !Scalar(&size)) return true;
    // Each entry takes at least an int32 length and an int64 key.
    if (size < 0 || size > left_ / 12) {
      *error = "symbol table of " + std::to_string(size) + " entries in only " +
               std::to_string(left_) + " bytes";
      return false;
    }
    for (int64 i = 0; i < size; ++i) {
      int64 key;
      if (!String("symbol", error)) return false;
      if (!Scalar(&key)) return true;
    }
    return true;
  }

 private:
  std::istream* strm_;
  int64 left_;
};

}  // namespace

bool CheckFstHeaderLengths(std::istream& strm, const std::string& source) {
  const int64 left = BytesLeft(strm);
  if (left < 0) return true;
  const std::streampos start = strm.tellg();
  HeaderWalker walker(&strm, left);
  std::string error;
  bool ok = true;
  int32 magic;
  if (walker.Scalar(&magic) && magic == kFstMagic) {
    int32 version;
    int32 flags;
    uint64 properties;
    int64 counts[3];
    ok = walker.String("FST type name", &error) &&
         walker.String("arc type name", &error);
    if (ok && walker.Scalar(&version) && walker.Scalar(&flags) &&
        walker.Scalar(&properties) && walker.Scalar(&counts[0]) &&
        walker.Scalar(&counts[1]) && walker.Scalar(&counts[2])) {
      if (flags & kHasInputSymbols) ok = walker.SymbolTable(&error);
      if (ok && (flags & kHasOutputSymbols)) ok = walker.SymbolTable(&error);
    }
  }
  strm.clear();
  strm.seekg(start);
  if (!ok) {
    LOG(ERROR) << "FST header: " << error << ": " << source;
    return false;
  }
  return true;
}

bool CheckCompactHeader(const fst::FstHeader& hdr, std::string* error) {
  if (hdr.NumStates() < 0 || hdr.NumStates() > kMaxCompactStates) {
    *error = "bad state count " + std::to_string(hdr.NumStates());
    return false;
  }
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
