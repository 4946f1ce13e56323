#include "zovoru/tts/engine/nlp/grm/sttable_far_stream_reader.h"

#include <cstring>
#include <memory>

#include "base/logging.h"
#include "zovoru/portable/fst/best_path.h"
#include "zovoru/portable/fst/fst_stream_check.h"
#include "zovoru/portable/fst/unbacked_value_budget.h"
#include "zovoru/tts/engine/nlp/fst/compact_fst.h"
#include "zovoru/tts/engine/nlp/fst/in_place_const_fst.h"

namespace zovoru {
namespace tts {
namespace {

template <typename T>
bool ReadValue(std::istream* stream, T* value) {
  char bytes[sizeof(T)];
  if (!stream->read(bytes, sizeof(T))) return false;
  std::memcpy(value, bytes, sizeof(T));
  return true;
}

}  // namespace

STTableStreamReader::STTableStreamReader(std::istream* stream,
                                         const char* bytes)
    : stream_(stream),
      bytes_(bytes),
      budget_(nlp_fst::UnbackedValueBudget::Current() != nullptr
                  ? nlp_fst::UnbackedValueBudget::Current()
                  : &own_budget_) {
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
  unbacked_.resize(count_);
  for (int64 i = 0; i < count_ && *stream_; ++i) {
    ReadValue(stream_, &positions_[i]);
  }
  if (!*stream_) {
    LOG(ERROR) << "Error reading file!";
    error_ = true;
    return;
  }
  // An empty archive has no first entry: the reader is done at once.
  // A constructor that throws (a load bound's refusal) does not run the
  // destructor: the entry read so far goes here.
  try {
    if (count_ > 0) Reset();
  } catch (...) {
    delete fst_;
    fst_ = nullptr;
    throw;
  }
}

STTableStreamReader::~STTableStreamReader() { delete fst_; }

bool STTableStreamReader::ReadEntry(int64 index) {
  // The entry a failure below belongs to.
  error_entry_ = index;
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
  // The values that no bytes back of all the entries come out of one
  // budget; an entry read again gives back what it took before.
  budget_->GiveBack(unbacked_[index]);
  unbacked_[index] = 0;
  const uint64 taken = budget_->taken();
  nlp_fst::UnbackedValueBudget::Scope scope(budget_);
  const bool read = ReadFst();
  unbacked_[index] = budget_->taken() - taken;
  if (!read && budget_->refused() > 0) {
    LOG(ERROR) << "Bad FST in the entry for key \"" << key_
               << "\": " << budget_->refused()
               << " values that no bytes back, past what is left ("
               << budget_->left() << ") of the archive's budget of "
               << budget_->limit() << " for all its entries!";
  }
  return read;
}

bool STTableStreamReader::ReadFst() {
  std::string problem;
  if (bytes_ != nullptr) {
    fst_ = ReadConstFstInPlace(stream_, bytes_, entries_end_,
                               "the rule \"" + key_ + "\"", &problem);
    if (fst_ != nullptr) return CheckRule();
    if (!problem.empty()) {
      LOG(ERROR) << "Bad FST in the entry for key \"" << key_
                 << "\": " << problem << "!";
      error_ = true;
      return false;
    }
    // Another type, or arrays not aligned: read it the usual way.
  }
  problem = nlp_fst::CheckFstStream(stream_, entries_end_);
  if (!problem.empty()) {
    LOG(ERROR) << "Bad FST in the entry for key \"" << key_ << "\": " << problem
               << "!";
    error_ = true;
    return false;
  }
  // The readers name the entry in their records as its source.
  std::unique_ptr<fst::Fst<Arc>> fst(
      ReadFstOfAnyType(stream_, entries_end_, "the rule \"" + key_ + "\""));
  if (fst == nullptr) {
    // OpenFst's reader has logged why.
    error_ = true;
    return false;
  }
  if (!*stream_) {
    LOG(ERROR) << "Error reading entry for key \"" << key_ << "\"!";
    error_ = true;
    return false;
  }
  problem = nlp_fst::CheckStoredProperties(*fst);
  if (!problem.empty()) {
    LOG(ERROR) << "Bad FST in the entry for key \"" << key_ << "\": " << problem
               << "!";
    error_ = true;
    return false;
  }
  fst_ = fst.release();
  if (!CheckRule()) return false;
  // The checks' passes over every state leave a compact FST's cache full of
  // expanded states (all the arcs of a state with millions of loops, say).
  // While they are there, the order of the arcs by input label, which the
  // users of a rule ask for, is found where the stored properties do not
  // know it; then a safe copy shares the stored data and the properties
  // with empty caches.
  fst_->Properties(fst::kILabelSorted, /*test=*/true);
  fst.reset(fst_->Copy(/*safe=*/true));
  delete fst_;
  fst_ = fst.release();
  return true;
}

bool STTableStreamReader::CheckRule() {
  // Every state of a rule used in place is checked first, in one pass over
  // its arrays, which also sees the costs of the arcs that read nothing.
  // The look for cycles finds nothing in a rule whose states are all sound
  // and where no such arc costs less than nothing or has an undefined cost;
  // otherwise it walks the rule, and finds each state checked.
  if (const auto* in_place = dynamic_cast<const InPlaceConstFst*>(fst_)) {
    bool input_epsilon_costs = true;
    if (in_place->CheckEveryState(&input_epsilon_costs) &&
        !input_epsilon_costs && !fst_->Properties(fst::kError, false)) {
      return true;
    }
  }
  const nlp_fst::NegativeCostCheck check = nlp_fst::CheckNegativeCostCycles(
      *fst_, nlp_fst::CycleArcs::kInputEpsilons,
      nlp_fst::CycleStates::kSuccessful);
  std::string problem;
  if (check.outcome == nlp_fst::NegativeCostCheck::kFound) {
    problem = "no rewrite through it has a best path: " + check.Message();
  } else if (check.outcome == nlp_fst::NegativeCostCheck::kGaveUp) {
    problem = check.Message() + " (the rule is too large or tangled to check)";
  } else if (fst_->Properties(fst::kError, false)) {
    problem = "a state is damaged";
  } else {
    return true;
  }
  LOG(ERROR) << "Bad FST in the entry for key \"" << key_ << "\": " << problem
             << "!";
  delete fst_;
  fst_ = nullptr;
  error_ = true;
  return false;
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
