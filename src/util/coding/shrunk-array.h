// ShrunkArray: a read-only array of unsigned integers of up to 64 bits each,
// compressed into a vector of 64-bit words and described by two 64-bit
// descriptor words (dk0, dk1).
//
// Every element belongs to one of four profiles; each profile stores its
// elements in a field of its own bit width. Profiles 0 to 2 may code an
// element as an index into a table of frequent values (a lexicon); profile 3
// may code it as an index into a table of records of four fields of
// different widths (the sub-lexicon). When more than one profile is in use a
// 2-bit profile code per element (the profile bitmap), with a rank word every
// 128 elements, gives random access.
//
// The words and the two descriptor words are the whole stored form: every
// position is counted in bits from bit 0 of word 0. The element count is not
// part of it; each user keeps it in its own header.
//
//   std::vector<uint64> words;
//   ShrunkArray array;
//   ShrunkArray::Build<uint32>(values, n, 3, array.dk_, &words);
//   array.words_ = ShrunkArray::CopyWords(words);
//   array.num_words_ = words.size();
//
//   std::unique_ptr<ShrunkArray::Reader> reader(ShrunkArray::Reader::New());
//   reader->Init(array.words_, array.dk_);
//   uint64 v = reader->Get(i);  // i < n
#ifndef UTIL_CODING_SHRUNK_ARRAY_H_
#define UTIL_CODING_SHRUNK_ARRAY_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/mapped-file.h>

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "base/integral_types.h"

class ShrunkArray {
 public:
  // Number of profiles; profile codes are 0 to kNumProfiles - 1.
  static constexpr int kNumProfiles = 4;

  // A random-access reader over one stored array. Readers are made by New
  // and deleted through this class; Init binds one to a word array (which it
  // does not own and which must outlive the binding) and may be called again
  // to rebind it. Words need only be 4-byte aligned.
  class Reader {
   public:
    // A new reader, owned by the caller; unbound until Init.
    static Reader* New();
    virtual ~Reader() = default;

    // Binds the reader to `words` described by descriptor[0] (dk0) and
    // descriptor[1] (dk1). A descriptor that is not well formed ends the
    // process; descriptors from a file are checked first with
    // ShrunkArray::Validate.
    void Init(const uint64* words, const uint64* descriptor);
    // Binds a plain fixed-width array described by the one word dk0 alone
    // (field width in bits 0-6, position of element 0 in bits 13-63).
    void Init(const uint64* words, const uint64& dk0);

    // The element at `index`, which must be below the element count (not
    // checked). The non-const form keeps a cache that makes forward scans
    // cheap; the const form leaves the reader untouched and may be shared
    // between threads.
    uint64 Get(uint32 index);
    uint64 Get(uint32 index) const;

   protected:
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
  };

  // The same operations and values as Reader; kept as a reader kind of its
  // own for word arrays that start at any byte address.
  class UnalignedLittleEndianReader {
   public:
    static UnalignedLittleEndianReader* New();
    virtual ~UnalignedLittleEndianReader() = default;

    void Init(const uint64* words, const uint64* descriptor);
    void Init(const uint64* words, const uint64& dk0);

    uint64 Get(uint32 index);
    uint64 Get(uint32 index) const;

   protected:
    UnalignedLittleEndianReader() = default;
    UnalignedLittleEndianReader(const UnalignedLittleEndianReader&) = delete;
    UnalignedLittleEndianReader& operator=(const UnalignedLittleEndianReader&) =
        delete;
  };

  // Compresses values[0..n-1] and appends the words to *out (which is never
  // cleared; positions count from its word 0). descriptor[0] and
  // descriptor[1] receive dk0 and dk1. complexity 1 gives a plain
  // fixed-width array, 2 and 3 search more encodings (3 is the most thorough
  // and the one every user passes). Defined for uint8, uint16, uint32 and
  // uint64 elements. The result depends only on the values and complexity.
  template <typename T>
  static void Build(const T* values, uint32 n, int complexity,
                    uint64* descriptor, std::vector<uint64>* out);

  // A new[]-allocated copy of `words` (null for an empty vector), owned by
  // the caller or by the ShrunkArray it is stored in.
  static uint64* CopyWords(const std::vector<uint64>& words);

  // Checks, without ending the process, that `num_words` words starting at
  // `words` with the given descriptor hold an array of `num_elements`
  // elements that readers can read entirely inside the words: the
  // descriptor is well formed, every bit width is at most 64, every table
  // and every element's field lies inside the words, the profile bitmap and
  // its rank words are present and consistent, and no element refers to a
  // sub-lexicon entry that is not stored. On failure writes an ERROR record
  // and returns false. Runs in O(num_elements / 32) time, plus one pass over
  // the elements when the sub-lexicon is smaller than its index range.
  static bool Validate(const uint64* words, uint64 num_words,
                       const uint64* descriptor, uint64 num_elements);

  // The largest n <= max_elements for which Validate(words, num_words,
  // descriptor, n) holds (0 when the descriptor itself is bad), found in one
  // pass of the same cost as Validate of max_elements; writes no record.
  // For arrays whose element count is not known.
  static uint64 ReadableElements(const uint64* words, uint64 num_words,
                                 const uint64* descriptor, uint64 max_elements);

  // The fewest bits that any element of an array with this descriptor takes
  // in the words: the field width of a single-profile array (0 when every
  // element has the same value and takes no bits at all), else the 2-bit
  // profile code plus the narrowest profile's field.
  static int FewestBitsPerElement(const uint64* descriptor);

  // Stored form in a stream: the byte count (8 × num_words_) as a uint64,
  // dk0, dk1, then the words, all little-endian. When `aligned` is set the
  // stream is padded with zero bytes to a multiple of 16 before the byte
  // count, after it and before the words (OpenFst's alignment rule), as in
  // compact FST files. `source` names the stream in messages.
  bool Write(std::ostream& strm, const std::string& source, bool aligned) const;

  // Replaces the content with the stored form read from `strm`, which must
  // hold an array of `num_elements` elements. A byte count that is not a
  // multiple of 8 is read whole, but only its whole words count. The words
  // are held by an
  // fst::MappedFile: mapped from the file `source` when `memory_map` is set
  // and the stream sits at a 16-byte boundary, otherwise read into memory.
  // Every count read is checked against the bytes the stream still holds
  // and the array is checked with Validate; on any failure writes an ERROR
  // record, leaves this object empty and returns false.
  bool Read(std::istream& strm, const std::string& source, bool aligned,
            bool memory_map, uint64 num_elements);

  // An empty array: no words, descriptor unset.
  ShrunkArray();
  ~ShrunkArray();
  ShrunkArray(const ShrunkArray&) = delete;
  ShrunkArray& operator=(const ShrunkArray&) = delete;

  // The stored array, filled once (from the builder or by Read). words_ is
  // owned by this object (a new[] array) when mapped_file_ is null, and
  // points into mapped_file_ otherwise.
  uint64 dk_[2];
  const uint64* words_;
  uint64 num_words_;
  std::unique_ptr<fst::MappedFile> mapped_file_;

 private:
  // Frees the words and leaves the object empty with a zero descriptor.
  void Clear();
};

#endif  // UTIL_CODING_SHRUNK_ARRAY_H_
