#include "zovoru/tts/engine/nlp/grm/sttable_far_stream_reader.h"

#include <cstring>
#include <sstream>

#include "base/logging.h"

namespace zovoru {
namespace tts {
namespace {

constexpr int32 kFstMagicNumber = 2125659606;
constexpr int32 kSymbolTableMagicNumber = 2125658996;
constexpr int32 kHasInputSymbols = 0x1;
constexpr int32 kHasOutputSymbols = 0x2;

// Stored sizes of the standard arc's vector and const FST bodies.
constexpr int64 kWeightBytes = 4;
constexpr int64 kArcBytes = 16;          // ilabel, olabel, weight, nextstate
constexpr int64 kVectorStateBytes = 12;  // final weight, int64 arc count
constexpr int64 kConstStateBytes = 20;   // final weight, 4 x uint32

template <typename T>
bool ReadValue(std::istream* stream, T* value) {
  char bytes[sizeof(T)];
  if (!stream->read(bytes, sizeof(T))) return false;
  std::memcpy(value, bytes, sizeof(T));
  return true;
}

// Walks the parts of one FST whose sizes OpenFst's readers trust, without
// allocating anything that the stream does not hold: the header's strings
// and symbol tables, and for the standard arc's vector and const types the
// state, arc and region sizes. `end` is the offset where the archive's
// entries end. Returns an empty string when everything fits (or the FST is
// not one this walk knows, which OpenFst's reader then refuses), else what
// does not fit. The stream position is left where it was.
class FstSizeCheck {
 public:
  FstSizeCheck(std::istream* stream, int64 end) : stream_(stream), end_(end) {}

  std::string Run() {
    const std::istream::pos_type start = stream_->tellg();
    std::string problem = Walk();
    stream_->clear();
    stream_->seekg(start);
    return problem;
  }

 private:
  int64 Left() {
    const int64 position = stream_->tellg();
    return position < 0 || position > end_ ? 0 : end_ - position;
  }

  // Returns an empty string, or what does not fit.
  std::string String(const char* what, std::string* value) {
    int32 length = 0;
    if (!ReadValue(stream_, &length)) return "";
    if (length <= 0) return "";
    if (length > Left()) return TooLarge(what, length);
    value->resize(length);
    if (!stream_->read(&(*value)[0], length)) value->clear();
    return "";
  }

  // Reads past the bytes rather than seeking, which would refill a stream
  // buffer from scratch for every state.
  void Skip(int64 bytes) { stream_->ignore(bytes); }

  std::string TooLarge(const char* what, int64 value) {
    std::ostringstream text;
    text << what << " " << value << " does not fit the " << Left()
         << " bytes left";
    return text.str();
  }

  std::string SymbolTable() {
    int32 magic = 0;
    if (!ReadValue(stream_, &magic) || magic != kSymbolTableMagicNumber) {
      return "";  // OpenFst's reader refuses it.
    }
    std::string name;
    std::string problem = String("symbol table name length", &name);
    if (!problem.empty()) return problem;
    int64 available_key = 0;
    int64 size = 0;
    if (!ReadValue(stream_, &available_key) || !ReadValue(stream_, &size)) {
      return "";
    }
    // Each symbol takes at least its length and its key.
    if (size < 0 || size > Left() / 12) return TooLarge("symbol count", size);
    for (int64 i = 0; i < size && *stream_; ++i) {
      std::string symbol;
      problem = String("symbol length", &symbol);
      if (!problem.empty()) return problem;
      Skip(8);
    }
    return "";
  }

  std::string Walk() {
    int32 magic = 0;
    if (!ReadValue(stream_, &magic) || magic != kFstMagicNumber) return "";
    std::string fst_type;
    std::string arc_type;
    std::string problem = String("FST type length", &fst_type);
    if (problem.empty()) problem = String("arc type length", &arc_type);
    if (!problem.empty()) return problem;
    int32 version = 0;
    int32 flags = 0;
    uint64 properties = 0;
    int64 start = 0;
    int64 num_states = 0;
    int64 num_arcs = 0;
    if (!ReadValue(stream_, &version) || !ReadValue(stream_, &flags) ||
        !ReadValue(stream_, &properties) || !ReadValue(stream_, &start) ||
        !ReadValue(stream_, &num_states) || !ReadValue(stream_, &num_arcs)) {
      return "";
    }
    if (flags & kHasInputSymbols) problem = SymbolTable();
    if (problem.empty() && (flags & kHasOutputSymbols)) {
      problem = SymbolTable();
    }
    if (!problem.empty() || arc_type != fst::StdArc::Type()) return problem;
    if (fst_type == "const") return ConstBody(num_states, num_arcs);
    if (fst_type == "vector") return VectorBody(num_states);
    return "";
  }

  std::string ConstBody(int64 num_states, int64 num_arcs) {
    const int64 left = Left();
    if (num_states < 0 || num_states > left / kConstStateBytes) {
      return TooLarge("state count", num_states);
    }
    if (num_arcs < 0 ||
        num_arcs > (left - num_states * kConstStateBytes) / kArcBytes) {
      return TooLarge("arc count", num_arcs);
    }
    return "";
  }

  std::string VectorBody(int64 num_states) {
    // -1: the states run to the end of the stream.
    if (num_states < -1 || num_states > Left() / kVectorStateBytes) {
      return TooLarge("state count", num_states);
    }
    for (int64 s = 0; num_states == -1 || s < num_states; ++s) {
      if (num_states == -1 && Left() < kVectorStateBytes) break;
      int64 num_state_arcs = 0;
      Skip(kWeightBytes);
      if (!ReadValue(stream_, &num_state_arcs)) break;
      if (num_state_arcs < 0 || num_state_arcs > Left() / kArcBytes) {
        return TooLarge("arc count", num_state_arcs);
      }
      Skip(num_state_arcs * kArcBytes);
    }
    return "";
  }

  std::istream* stream_;
  int64 end_;
};

}  // namespace

STTableStreamReader::STTableStreamReader(std::istream* stream)
    : stream_(stream) {
  int32 magic = 0;
  int32 version = 0;
  if (!ReadValue(stream_, &magic) || !ReadValue(stream_, &version)) {
    LOG(ERROR) << "Error reading file!";
    error_ = true;
    return;
  }
  if (magic != kMagicNumber) {
    LOG(ERROR) << "Wrong file type! expecting \"" << kMagicNumber
               << "\", got \"" << magic << "\"!";
    error_ = true;
    return;
  }
  if (version != kFileVersion) {
    LOG(ERROR) << "Wrong file version!";
    error_ = true;
    return;
  }
  // The archive's size bounds the count and with it the position table.
  stream_->seekg(0, std::ios_base::end);
  const int64 size = stream_->tellg();
  if (!*stream_ || size < 16) {
    LOG(ERROR) << "Error reading file!";
    error_ = true;
    return;
  }
  stream_->seekg(-8, std::ios_base::end);
  if (!ReadValue(stream_, &count_)) {
    LOG(ERROR) << "Error reading file!";
    error_ = true;
    return;
  }
  if (count_ < 0 || count_ > (size - 16) / 8) {
    LOG(ERROR) << "Bad entry count " << count_ << " for an archive of " << size
               << " bytes!";
    count_ = 0;
    error_ = true;
    return;
  }
  entries_end_ = size - 8 - 8 * count_;
  // Without entries nothing may lie between the header and the count: bytes
  // there are what is left of a cut or overwritten archive.
  if (count_ == 0 && entries_end_ != 8) {
    LOG(ERROR) << "Bad entry count 0 for an archive of " << size << " bytes!";
    error_ = true;
    return;
  }
  stream_->seekg(entries_end_);
  positions_.resize(count_);
  for (int64 i = 0; i < count_ && *stream_; ++i) {
    ReadValue(stream_, &positions_[i]);
  }
  if (!*stream_) {
    LOG(ERROR) << "Error reading file!";
    error_ = true;
    return;
  }
  // An empty archive has no first entry: the reader is done at once.
  if (count_ > 0) Reset();
}

STTableStreamReader::~STTableStreamReader() { delete fst_; }

bool STTableStreamReader::ReadEntry(int64 index) {
  const int64 position = positions_[index];
  // The key length field must fit between the header and the table.
  if (position < 8 || position > entries_end_ - 4) {
    LOG(ERROR) << "Bad position " << position << " of entry " << index
               << " in an archive whose entries end at " << entries_end_ << "!";
    error_ = true;
    return false;
  }
  stream_->clear();
  stream_->seekg(position);
  key_.clear();
  int32 key_length = 0;
  if (!ReadValue(stream_, &key_length)) {
    LOG(ERROR) << "Error reading file!";
    error_ = true;
    return false;
  }
  if (key_length > entries_end_ - position - 4) {
    LOG(ERROR) << "Bad key length " << key_length << " of the entry at "
               << position << ": only " << entries_end_ - position - 4
               << " bytes left!";
    error_ = true;
    return false;
  }
  if (key_length > 0) {
    key_.resize(key_length);
    if (!stream_->read(&key_[0], key_length)) {
      key_.resize(stream_->gcount());
      LOG(ERROR) << "Error reading file!";
      error_ = true;
      return false;
    }
  }
  delete fst_;
  fst_ = nullptr;
  const std::string problem = FstSizeCheck(stream_, entries_end_).Run();
  if (!problem.empty()) {
    LOG(ERROR) << "Bad FST in the entry for key \"" << key_ << "\": " << problem
               << "!";
    error_ = true;
    return false;
  }
  fst_ = fst::Fst<Arc>::Read(*stream_, fst::FstReadOptions("<unspecified>"));
  if (fst_ == nullptr) {
    // OpenFst's reader has logged why.
    error_ = true;
    return false;
  }
  if (!*stream_) {
    LOG(ERROR) << "Error reading entry for key \"" << key_ << "\"!";
    error_ = true;
    return false;
  }
  return true;
}

void STTableStreamReader::Reset() {
  if (error_ || count_ == 0) return;
  current_ = 0;
  ReadEntry(0);
}

bool STTableStreamReader::Find(const std::string& key) const {
  return !error_ && key_ == key;
}

bool STTableStreamReader::Done() const { return error_ || current_ == count_; }

void STTableStreamReader::Next() {
  if (error_ || current_ >= count_) return;
  if (current_ == count_ - 1) {
    current_ = count_;
    return;
  }
  if (ReadEntry(current_ + 1)) ++current_;
}

fst::Fst<STTableStreamReader::Arc>* STTableStreamReader::ReleaseFst() {
  fst::Fst<Arc>* fst = fst_;
  fst_ = nullptr;
  return fst;
}

}  // namespace tts
}  // namespace zovoru
