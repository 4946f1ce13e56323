// Reads grammar archives: FST archives in OpenFst's STTable layout, from an
// already open input stream (so that archives can come through the
// file-resource layer).
//
// Layout (little-endian):
//
//   0              int32  magic number 2125656924
//   4              int32  version 1
//   8              entries, each where the position table says:
//                    int32 key length k, k key bytes, one FST in OpenFst's
//                    stream format (header, then the body of its type)
//   end - 8 - 8n   int64 x n: byte offset of each entry, in iteration order
//   end - 8        int64 n: number of entries
//
// Entries are visited in position-table order. Every count, length and
// offset read from the archive is checked against the bytes that the archive
// holds before it is used, also those of the FST headers and of the vector
// and const FST bodies, whose arc ranges and next states are checked too,
// and every FST's stored properties must agree with its data (see
// zovoru/portable/fst/fst_stream_check.h); a rule with an arc that reads
// nothing at a negative cost, which could make a best-path search through
// it endless, is refused too. The counts of the compact stores' regions
// that take no bits, which no bytes back, come out of one budget for all
// the entries of the archive, or out of the one open on the thread when the
// reader is made (see zovoru/portable/fst/unbacked_value_budget.h): an
// archive of a few bytes cannot claim millions of states or arcs by
// repeating an entry. So a
// damaged archive is refused with an ERROR record instead of forcing huge
// allocations, long loops or reads out of bounds later.
//
// When the caller hands over the archive's bytes (the stream's positions
// being offsets into them, and the bytes outliving every FST read), a
// "const" FST is used where it lies (see
// zovoru/tts/engine/nlp/fst/in_place_const_fst.h) instead of being copied;
// of its stored properties only those that a scan of its arcs can confirm
// are checked and kept.
#ifndef ZOVORU_TTS_ENGINE_NLP_GRM_STTABLE_FAR_STREAM_READER_H_
#define ZOVORU_TTS_ENGINE_NLP_GRM_STTABLE_FAR_STREAM_READER_H_

#include <istream>
#include <string>
#include <vector>

#include "base/logging.h"
#include "zovoru/portable/fst/unbacked_value_budget.h"
// OpenFst after the engine's logging.
#include <fst/arc.h>
#include <fst/extensions/far/far.h>
#include <fst/fst.h>

namespace zovoru {
namespace tts {

// The reader proper. Opening (the constructor) reads the header, the
// position table and the first entry; the caller checks Error() afterwards.
// Once set, the error flag stays: Reset and Next do nothing, Find answers
// false and Done is true.
class STTableStreamReader {
 public:
  using Arc = fst::StdArc;

  static constexpr int32 kMagicNumber = 2125656924;
  static constexpr int32 kFileVersion = 1;

  // The stream is not owned and must outlive the reader. `bytes`, when not
  // null, are the archive's bytes that the stream reads, which stay valid
  // and unchanged while any FST read from them is used.
  explicit STTableStreamReader(std::istream* stream,
                               const char* bytes = nullptr);
  STTableStreamReader(const STTableStreamReader&) = delete;
  STTableStreamReader& operator=(const STTableStreamReader&) = delete;
  ~STTableStreamReader();

  // Makes the first entry current and reads it again.
  void Reset();
  // True when there is no error and the current key equals `key`. Does not
  // move the reader.
  bool Find(const std::string& key) const;
  // True when the error flag is set or every entry was visited.
  bool Done() const;
  // Moves to the following entry and reads it. On failure the reader stays
  // on the entry it was on, with the error flag set.
  void Next();

  const std::string& GetKey() const { return key_; }
  // The current FST, still owned by the reader; null when none.
  const fst::Fst<Arc>* GetFst() const { return fst_; }
  // The current FST, now owned by the caller; the reader then holds none.
  fst::Fst<Arc>* ReleaseFst();

  bool Error() const { return error_; }
  // After an error: the index, in the position table, of the entry that
  // could not be read; -1 when the archive's own header or table failed.
  int64 ErrorEntry() const { return error_ ? error_entry_ : -1; }

 private:
  // Reads the entry at positions_[index]: key, then FST. False (error flag
  // set, record written) on any failure.
  bool ReadEntry(int64 index);
  // Reads the FST of the current entry, whose key has been read, and checks
  // it; as ReadEntry.
  bool ReadFst();
  // Refuses the FST just read when one of its successful paths goes round a
  // cycle of arcs that read nothing at a negative total cost (no rewrite
  // through that path has a best path: see
  // nlp_fst::CheckNegativeCostCycles), when that look gives up (the record
  // says so), or when, used in place, one of its states is damaged; every
  // state and arc is visited. False (error flag set, record written, FST
  // deleted) then.
  bool CheckRule();

  std::istream* stream_;
  const char* const bytes_;
  int64 count_ = 0;
  int64 current_ = 0;
  std::vector<int64> positions_;
  // The values that no bytes back which each entry's FST took from
  // *budget_: own_budget_, or the budget open on the thread when the reader
  // was made.
  std::vector<uint64> unbacked_;
  nlp_fst::UnbackedValueBudget own_budget_;
  nlp_fst::UnbackedValueBudget* const budget_;
  std::string key_;
  fst::Fst<Arc>* fst_ = nullptr;
  bool error_ = false;
  int64 error_entry_ = -1;
  // Where the entries end: the offset of the position table.
  int64 entries_end_ = 0;
};

// The reader behind OpenFst's archive-reader interface.
class STTableFarStreamReader : public fst::FarReader<fst::StdArc> {
 public:
  using Arc = fst::StdArc;

  // The stream is not owned and must outlive the reader; `bytes` as for
  // STTableStreamReader.
  explicit STTableFarStreamReader(std::istream* stream,
                                  const char* bytes = nullptr)
      : reader_(new STTableStreamReader(stream, bytes)) {}
  ~STTableFarStreamReader() override { delete reader_; }

  void Reset() override { reader_->Reset(); }
  bool Find(const std::string& key) override { return reader_->Find(key); }
  bool Done() const override { return reader_->Done(); }
  void Next() override { reader_->Next(); }
  const std::string& GetKey() const override { return reader_->GetKey(); }
  const fst::Fst<Arc>* GetFst() const override { return reader_->GetFst(); }
  fst::FarType Type() const override { return fst::FarType::STTABLE; }
  bool Error() const override { return reader_->Error(); }
  int64 ErrorEntry() const { return reader_->ErrorEntry(); }

  // The current FST, now owned by the caller.
  fst::Fst<Arc>* ReleaseFst() { return reader_->ReleaseFst(); }

 private:
  STTableStreamReader* reader_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_GRM_STTABLE_FAR_STREAM_READER_H_
