#include "util/coding/shrunk-array.h"

#include <fst/util.h>
#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "base/logging.h"
#include "util/coding/kept_mapped_file.h"

// A fatal check whose record shows `text` as the condition; for conditions
// whose natural spelling needs parentheses that the record leaves out.
#define SHRUNK_CHECK(condition, text)                                    \
  (condition)                                                            \
      ? (void)0                                                          \
      : ::base_logging::LogMessageVoidify() &                            \
            ::base_logging::LogMessageFatal(__FILE__, __LINE__).stream() \
                << "Check failed: " text " "

namespace {

constexpr int kNumProfiles = ShrunkArray::kNumProfiles;

// Words need not be 8-byte aligned (arrays inside mapped files may be only
// 4-byte aligned), so every word is loaded through memcpy. On an aligned
// address this is a plain load.
inline uint64 LoadWord(const uint64* p) {
  uint64 word;
  std::memcpy(&word, p, sizeof(word));
  return word;
}

// The field of `width` bits (1 to 64) at bit `position` of the stream, which
// may span two adjacent words.
inline uint64 ReadBits(const uint64* words, int64 position, int width) {
  CHECK(width <= 64);
  CHECK(width >= 1);
  const uint64 k = static_cast<uint64>(position);
  const uint64 first = LoadWord(words + (k >> 6));
  const uint64 second = LoadWord(words + ((k + width - 1) >> 6));
  const int shift = static_cast<int>(k & 63);
  const uint64 bits = (first >> shift) | (second << ((64 - shift) & 63));
  return width == 64 ? bits : bits & ((uint64{1} << width) - 1);
}

// Entry b packs in its bytes 0 to 3 how many of the four 2-bit fields of the
// byte b equal 0, 1, 2 and 3.
struct CodeCountTable {
  constexpr CodeCountTable() : entry() {
    for (int b = 0; b < 256; ++b) {
      for (int f = 0; f < 4; ++f) {
        entry[b] += uint32{1} << (8 * ((b >> (2 * f)) & 3));
      }
    }
  }
  uint32 entry[256];
};
constexpr CodeCountTable kCodeCounts;

// The sum of the field widths of the 32 profile codes in `codes`, of which
// `masked_out` are zero fields that stand for no element.
inline int64 SumCodeWidths(uint64 codes, int masked_out,
                           const int* width_main) {
  uint32 counts = 0;
  for (int i = 0; i < 8; ++i) {
    counts += kCodeCounts.entry[(codes >> (8 * i)) & 0xFF];
  }
  const int64 count0 = static_cast<int64>(counts & 0xFF) - masked_out;
  return count0 * width_main[0] +
         static_cast<int64>((counts >> 8) & 0xFF) * width_main[1] +
         static_cast<int64>((counts >> 16) & 0xFF) * width_main[2] +
         static_cast<int64>(counts >> 24) * width_main[3];
}

// Block word holding the code word of each group of 32 elements; word 2 of
// a block is its rank word.
constexpr int kCodeWordOfGroup[4] = {0, 1, 3, 4};
constexpr int kRankWordOfBlock = 2;

// The fields of the descriptor words and the values derived from them,
// without any check. Table sizes of descriptors with absurd widths wrap
// around; only validated or self-built descriptors give meaningful values.
void DecodeDescriptor(uint64 dk0, uint64 dk1, int* width_main, int* width_lex,
                      bool* multi_profile, int64* offset_lex, int* field_end) {
  width_main[3] = static_cast<int>(dk0 & 0x7F);
  width_lex[6] = static_cast<int>((dk0 >> 7) & 0x3F) + 1;
  offset_lex[0] = static_cast<int64>(dk0 >> 13);
  width_main[0] = static_cast<int>(dk1 & 0x7F);
  width_lex[0] = static_cast<int>((dk1 >> 7) & 0x7F);
  width_main[1] = static_cast<int>((dk1 >> 14) & 0x7F);
  width_lex[1] = static_cast<int>((dk1 >> 21) & 0x7F);
  width_main[2] = static_cast<int>((dk1 >> 28) & 0x7F);
  width_lex[2] = static_cast<int>((dk1 >> 35) & 0x7F);
  width_lex[3] = static_cast<int>((dk1 >> 42) & 0x7F);
  width_lex[4] = static_cast<int>((dk1 >> 49) & 0x3F) + 1;
  width_lex[5] = static_cast<int>((dk1 >> 55) & 0x3F) + 1;
  *multi_profile = (dk1 >> 63) != 0;
  // Each lexicon lies directly below the previous one.
  for (int p = 0; p < 3; ++p) {
    uint64 table_bits = 0;
    if (width_lex[p] > 0 && width_main[p] < 64) {
      table_bits = static_cast<uint64>(width_lex[p]) << width_main[p];
    }
    offset_lex[p + 1] =
        static_cast<int64>(static_cast<uint64>(offset_lex[p]) - table_bits);
  }
  field_end[0] = width_lex[3];
  for (int j = 1; j < 4; ++j)
    field_end[j] = field_end[j - 1] + width_lex[3 + j];
}

// A checked down-cast. The readers' implementation class is final, so only
// an object of exactly that type passes the check; comparing type ids finds
// that cheaply on every Get, and the full check runs only when it fails.
template <typename To, typename From>
inline To down_cast(From* f) {
  if (f != NULL && typeid(*f) != typeid(std::remove_pointer_t<To>)) {
    assert(f == NULL || dynamic_cast<To>(f) != NULL);
  }
  return static_cast<To>(f);
}

// The one implementation of both reader kinds. Loads go through memcpy, so
// the word array may start at any byte address and both kinds read exactly
// the bytes of the array.
template <typename Kind>
class ReaderImpl final : public Kind {
 public:
  ReaderImpl() = default;

  void DoInit(const uint64* words, const uint64* descriptor) {
    words_ = words;
    const uint64 dk0 = LoadWord(descriptor);
    const uint64 dk1 = LoadWord(descriptor + 1);
    DecodeDescriptor(dk0, dk1, width_main_, width_lex_, &multi_profile_,
                     offset_lex_, field_end_);
    if (multi_profile_) {
      SHRUNK_CHECK((offset_lex_[0] & 63) == 0, "offset_lex_[0] & 63 == 0");
    } else {
      CHECK(dk1 << 22 == 0);
    }
    if (width_lex_[3] == 0) {
      CHECK(width_lex_[4] == 1);
      CHECK(width_lex_[5] == 1);
      CHECK(width_lex_[6] == 1);
    }
    SHRUNK_CHECK(((dk1 >> 61) & 3) == 0, "(dk1 >> 61) & 3 == 0");
    next_index_ = -1;
  }

  void DoInitOneWord(const uint64* words, uint64 dk0) {
    SHRUNK_CHECK(((dk0 >> 7) & 0x3F) == 0, "(dk0 >> 7) & 0x3F == 0");
    words_ = words;
    for (int p = 0; p < kNumProfiles; ++p) width_main_[p] = 0;
    for (int j = 0; j < 7; ++j) width_lex_[j] = j < 4 ? 0 : 1;
    width_main_[3] = static_cast<int>(dk0 & 0x7F);
    multi_profile_ = false;
    for (int p = 0; p < kNumProfiles; ++p) {
      offset_lex_[p] = static_cast<int64>(dk0 >> 13);
      field_end_[p] = 0;
    }
    next_index_ = -1;
  }

  uint64 DoGet(uint32 index) {
    int profile;
    int64 position;
    if (!multi_profile_) {
      profile = kNumProfiles - 1;
      position = offset_lex_[3] + static_cast<int64>(index) * width_main_[3];
    } else {
      if (static_cast<int64>(index) == next_index_) {
        // Forward scan: the next code of the current word, or the next code
        // word (past the rank word in the middle of a block).
        if (index % 32 != 0) {
          bitmap_word_ >>= 2;
        } else {
          bitmap_ptr_ += index % 128 == 64 ? 2 : 1;
          bitmap_word_ = LoadWord(bitmap_ptr_);
        }
        profile = static_cast<int>(bitmap_word_ & 3);
        position = next_position_;
      } else {
        position = Locate(index, &profile, &bitmap_ptr_, &bitmap_word_);
      }
      next_index_ = static_cast<int64>(index) + 1;
      next_position_ = position + width_main_[profile];
    }
    return Decode(profile, RawField(profile, position));
  }

  uint64 DoGetConst(uint32 index) const {
    int profile;
    int64 position;
    if (!multi_profile_) {
      profile = kNumProfiles - 1;
      position = offset_lex_[3] + static_cast<int64>(index) * width_main_[3];
    } else {
      const uint64* code_ptr;
      uint64 code_word;
      position = Locate(index, &profile, &code_ptr, &code_word);
    }
    return Decode(profile, RawField(profile, position));
  }

 private:
  // Position of element `index` of a multi-profile array, from the rank word
  // of its block and the codes of its group. Also returns the element's
  // profile, the address of its code word and that word shifted so that the
  // element's code is in the low 2 bits.
  int64 Locate(uint32 index, int* profile, const uint64** code_ptr,
               uint64* code_word) const {
    const uint64* block =
        words_ + (offset_lex_[0] >> 6) + 5 * static_cast<int64>(index >> 7);
    const int e = static_cast<int>(index & 127);
    const int group = e >> 5;
    const int f = e & 31;
    const uint64* ptr = block + kCodeWordOfGroup[group];
    const uint64 codes = LoadWord(ptr);
    const uint64 rank = LoadWord(block + kRankWordOfBlock);
    int64 anchor = static_cast<int64>(rank >> 13);
    if (e >= 64) anchor += static_cast<int64>(rank & 0x1FFF);
    int64 position;
    if (group % 2 == 0) {
      // Groups 0 and 2 end at their anchor: subtract elements e to 31.
      position = anchor - SumCodeWidths(codes >> (2 * f), f, width_main_);
    } else {
      // Groups 1 and 3 start at their anchor: add elements 0 to e - 1.
      const uint64 below = f == 0 ? 0 : codes & ((uint64{1} << (2 * f)) - 1);
      position = anchor + SumCodeWidths(below, 32 - f, width_main_);
    }
    *profile = static_cast<int>((codes >> (2 * f)) & 3);
    *code_ptr = ptr;
    *code_word = codes >> (2 * f);
    return position;
  }

  uint64 RawField(int profile, int64 position) const {
    const int width = width_main_[profile];
    return width == 0 ? 0 : ReadBits(words_, position, width);
  }

  uint64 Decode(int profile, uint64 raw) const {
    if (profile < kNumProfiles - 1) {
      const int width = width_lex_[profile];
      if (width == 0) return raw;
      const uint64 position =
          static_cast<uint64>(offset_lex_[profile]) - (raw + 1) * width;
      return ReadBits(words_, static_cast<int64>(position), width);
    }
    CHECK(profile == kNumProfiles - 1);
    if (width_lex_[3] == 0) return raw;
    const int j = static_cast<int>(raw & 3);
    const uint64 record = raw >> 2;
    const uint64 position = static_cast<uint64>(offset_lex_[3]) -
                            record * field_end_[3] - field_end_[j];
    return ReadBits(words_, static_cast<int64>(position), width_lex_[3 + j]);
  }

  const uint64* words_ = nullptr;
  int width_main_[kNumProfiles] = {};
  int width_lex_[7] = {};
  bool multi_profile_ = false;
  int64 offset_lex_[kNumProfiles] = {};
  int field_end_[kNumProfiles] = {};
  // Cache of the forward scan.
  const uint64* bitmap_ptr_ = nullptr;
  uint64 bitmap_word_ = 0;
  int64 next_position_ = 0;
  int64 next_index_ = -1;
};

// Largest word count of a stored array: positions are 51-bit offsets plus a
// value stream of at most 2^32 fields of 64 bits.
constexpr uint64 kMaxWords = uint64{1} << 46;
// Readers index with 32 bits.
constexpr uint64 kMaxElements = uint64{1} << 32;

// Number of bytes between the read position and the end of the stream, or
// -1 when the stream cannot tell. Leaves the read position where it was.
int64 BytesLeft(std::istream& strm) {
  const std::streampos pos = strm.tellg();
  if (pos < 0) return -1;
  strm.seekg(0, std::ios::end);
  const std::streampos end = strm.tellg();
  strm.clear(strm.rdstate() & ~std::ios::failbit);
  strm.seekg(pos);
  if (!strm || end < pos) return -1;
  return static_cast<int64>(end - pos);
}

bool ReadWord(std::istream& strm, uint64* word) {
  char bytes[8];
  if (!strm.read(bytes, sizeof(bytes))) return false;
  std::memcpy(word, bytes, sizeof(bytes));
  return true;
}

void WriteWord(std::ostream& strm, uint64 word) {
  char bytes[8];
  std::memcpy(bytes, &word, sizeof(bytes));
  strm.write(bytes, sizeof(bytes));
}

// Reads `size` bytes from a stream of unknown length into a new buffer,
// growing it only as the bytes arrive. Null when the stream ends early.
fst::MappedFile* ReadInChunks(std::istream& strm, size_t size) {
  constexpr size_t kChunk = size_t{1} << 20;
  std::vector<char> bytes;
  while (bytes.size() < size) {
    const size_t chunk = std::min(kChunk, size - bytes.size());
    const size_t done = bytes.size();
    bytes.resize(done + chunk);
    if (!strm.read(bytes.data() + done, chunk)) return nullptr;
  }
  fst::MappedFile* file = util_coding::AllocateMappedFileKept(size);
  std::memcpy(file->mutable_data(), bytes.data(), size);
  return file;
}

}  // namespace

// Both reader kinds forward to the implementation that New made.

ShrunkArray::Reader* ShrunkArray::Reader::New() {
  return new ReaderImpl<Reader>();
}

void ShrunkArray::Reader::Init(const uint64* words, const uint64* descriptor) {
  down_cast<ReaderImpl<Reader>*>(this)->DoInit(words, descriptor);
}

void ShrunkArray::Reader::Init(const uint64* words, const uint64& dk0) {
  down_cast<ReaderImpl<Reader>*>(this)->DoInitOneWord(words, dk0);
}

uint64 ShrunkArray::Reader::Get(uint32 index) {
  return down_cast<ReaderImpl<Reader>*>(this)->DoGet(index);
}

uint64 ShrunkArray::Reader::Get(uint32 index) const {
  return down_cast<const ReaderImpl<Reader>*>(this)->DoGetConst(index);
}

ShrunkArray::UnalignedLittleEndianReader*
ShrunkArray::UnalignedLittleEndianReader::New() {
  return new ReaderImpl<UnalignedLittleEndianReader>();
}

void ShrunkArray::UnalignedLittleEndianReader::Init(const uint64* words,
                                                    const uint64* descriptor) {
  down_cast<ReaderImpl<UnalignedLittleEndianReader>*>(this)->DoInit(words,
                                                                    descriptor);
}

void ShrunkArray::UnalignedLittleEndianReader::Init(const uint64* words,
                                                    const uint64& dk0) {
  down_cast<ReaderImpl<UnalignedLittleEndianReader>*>(this)->DoInitOneWord(
      words, dk0);
}

uint64 ShrunkArray::UnalignedLittleEndianReader::Get(uint32 index) {
  return down_cast<ReaderImpl<UnalignedLittleEndianReader>*>(this)->DoGet(
      index);
}

uint64 ShrunkArray::UnalignedLittleEndianReader::Get(uint32 index) const {
  return down_cast<const ReaderImpl<UnalignedLittleEndianReader>*>(this)
      ->DoGetConst(index);
}

ShrunkArray::ShrunkArray()
    : words_(nullptr), num_words_(0), mapped_file_(nullptr) {}

ShrunkArray::~ShrunkArray() {
  if (mapped_file_ == nullptr) delete[] words_;
  mapped_file_.reset();
}

void ShrunkArray::Clear() {
  if (mapped_file_ == nullptr) delete[] words_;
  mapped_file_.reset();
  words_ = nullptr;
  num_words_ = 0;
  dk_[0] = dk_[1] = 0;
}

uint64* ShrunkArray::CopyWords(const std::vector<uint64>& words) {
  if (words.empty()) return nullptr;
  uint64* copy = new uint64[words.size()];
  std::copy(words.begin(), words.end(), copy);
  return copy;
}

namespace {

// The number of leading elements, at most `num_elements`, that readers of
// the array can read entirely inside the words; -1 when the descriptor or
// the tables are not well formed. With `report` set, the first thing that
// stops the count (descriptor, tables or an element before `num_elements`)
// is written in an ERROR record. Checking a prefix checks every element of
// it, so the result is the largest n for which all of 0 .. n-1 are safe.
int64 ReadablePrefix(const uint64* words, uint64 num_words,
                     const uint64* descriptor, uint64 num_elements,
                     bool report) {
  if (num_words > kMaxWords) {
    if (report)
      LOG(ERROR) << "ShrunkArray: " << num_words
                 << " words exceed the largest array of " << kMaxWords;
    return -1;
  }
  if (num_words > 0 && words == nullptr) {
    if (report)
      LOG(ERROR) << "ShrunkArray: " << num_words << " words but no word array";
    return -1;
  }
  if (num_elements > kMaxElements) {
    if (report)
      LOG(ERROR) << "ShrunkArray: " << num_elements
                 << " elements exceed the largest array of " << kMaxElements;
    return -1;
  }
  const uint64 dk0 = LoadWord(descriptor);
  const uint64 dk1 = LoadWord(descriptor + 1);
  int width_main[ShrunkArray::kNumProfiles];
  int width_lex[7];
  bool multi_profile;
  int64 offset_lex[ShrunkArray::kNumProfiles];
  int field_end[ShrunkArray::kNumProfiles];
  DecodeDescriptor(dk0, dk1, width_main, width_lex, &multi_profile, offset_lex,
                   field_end);

  // What a reader checks fatally when it is bound.
  if (multi_profile && (offset_lex[0] & 63) != 0) {
    if (report)
      LOG(ERROR) << "ShrunkArray: profile bitmap at bit " << offset_lex[0]
                 << " is not word-aligned";
    return -1;
  }
  if (!multi_profile && (dk1 << 22) != 0) {
    if (report)
      LOG(ERROR) << "ShrunkArray: single-profile descriptor with "
                    "fields of profiles 0 to 2";
    return -1;
  }
  if (width_lex[3] == 0 &&
      (width_lex[4] != 1 || width_lex[5] != 1 || width_lex[6] != 1)) {
    if (report)
      LOG(ERROR) << "ShrunkArray: sub-lexicon field widths without "
                    "a sub-lexicon";
    return -1;
  }
  if (((dk1 >> 61) & 3) != 0) {
    if (report) LOG(ERROR) << "ShrunkArray: reserved descriptor bits set";
    return -1;
  }

  // Bit widths.
  for (int p = 0; p < ShrunkArray::kNumProfiles; ++p) {
    if (width_main[p] > 64 || width_lex[p] > 64) {
      if (report)
        LOG(ERROR) << "ShrunkArray: bit width of profile " << p
                   << " above 64 (field " << width_main[p] << ", table "
                   << width_lex[p] << ")";
      return -1;
    }
  }

  // Tables: they end at offset_lex[0] and lie in the words.
  const int64 total_bits = static_cast<int64>(num_words * 64);
  if (offset_lex[0] > total_bits) {
    if (report)
      LOG(ERROR) << "ShrunkArray: tables end at bit " << offset_lex[0]
                 << ", beyond the " << total_bits << " bits stored";
    return -1;
  }
  for (int p = 0; p < ShrunkArray::kNumProfiles - 1; ++p) {
    if (width_lex[p] == 0) continue;
    // Every lexicon is stored whole: 2^width_main entries.
    if (width_main[p] > 51 ||
        (static_cast<int64>(width_lex[p]) << width_main[p]) > offset_lex[p]) {
      if (report)
        LOG(ERROR) << "ShrunkArray: lexicon " << p << " of 2^" << width_main[p]
                   << " entries of " << width_lex[p] << " bits below bit "
                   << offset_lex[p] << " does not fit the words";
      return -1;
    }
  }
  // The sub-lexicon is stored only as far as its entries are used: count
  // the entries that lie inside the words (at or above bit 0).
  uint64 sublex_entries = 0;
  bool check_sublex_refs = false;
  if (width_lex[3] > 0) {
    const int64 full_records = offset_lex[3] / field_end[3];
    const int64 rest = offset_lex[3] - full_records * field_end[3];
    sublex_entries = 4 * static_cast<uint64>(full_records);
    for (int j = 0; j < 3 && field_end[j] <= rest; ++j) ++sublex_entries;
    const uint64 index_range =
        width_main[3] >= 64 ? ~uint64{0} : uint64{1} << width_main[3];
    check_sublex_refs = sublex_entries < index_range;
  }
  if (num_elements == 0) return 0;

  // One element's raw profile-3 field must name a stored sub-lexicon entry.
  auto sublex_ref_ok = [&](int64 position, uint64 index) {
    const uint64 raw =
        width_main[3] == 0 ? 0 : ReadBits(words, position, width_main[3]);
    if (raw < sublex_entries) return true;
    if (report)
      LOG(ERROR) << "ShrunkArray: element " << index
                 << " refers to sub-lexicon entry " << raw << " of "
                 << sublex_entries << " stored";
    return false;
  };

  if (!multi_profile) {
    uint64 fit = num_elements;
    if (width_main[3] > 0) {
      fit = std::min<uint64>(
          fit, static_cast<uint64>(total_bits - offset_lex[3]) / width_main[3]);
    }
    if (fit < num_elements) {
      if (report)
        LOG(ERROR) << "ShrunkArray: " << num_elements << " elements of "
                   << width_main[3] << " bits from bit " << offset_lex[3]
                   << " end beyond the " << total_bits << " bits stored";
    }
    if (check_sublex_refs) {
      for (uint64 i = 0; i < fit; ++i) {
        if (!sublex_ref_ok(
                offset_lex[3] + static_cast<int64>(i) * width_main[3], i)) {
          return static_cast<int64>(i);
        }
      }
    }
    return static_cast<int64>(fit);
  }

  // Multi-profile form: walk the groups of 32 elements. Each group's code
  // word and its block's rank word must be stored, its fields must lie in
  // the words, and each group must start where the previous one ended, so
  // that forward scans and random access find the same positions.
  const uint64 bitmap_word = static_cast<uint64>(offset_lex[0]) >> 6;
  const uint64 num_groups = (num_elements + 31) / 32;
  int64 previous_end = 0;
  for (uint64 g = 0; g < num_groups; ++g) {
    const int group = static_cast<int>(g % 4);
    const uint64 block = bitmap_word + 5 * (g / 4);
    const uint64 code_index = block + kCodeWordOfGroup[group];
    const uint64 last_index =
        std::max<uint64>(code_index, block + kRankWordOfBlock);
    const int64 first = static_cast<int64>(32 * g);
    if (last_index >= num_words) {
      if (report)
        LOG(ERROR) << "ShrunkArray: profile bitmap of element " << first
                   << " lies beyond the " << num_words << " words stored";
      return first;
    }
    const uint64 codes = LoadWord(words + code_index);
    const uint64 rank = LoadWord(words + block + kRankWordOfBlock);
    int64 anchor = static_cast<int64>(rank >> 13);
    if (group >= 2) anchor += static_cast<int64>(rank & 0x1FFF);
    const int wanted =
        static_cast<int>(std::min<uint64>(32, num_elements - 32 * g));
    // Where the fields of the group's first `count` elements start and end.
    auto end_of = [&](int count) {
      if (group % 2 == 0) {
        return count == 32 ? anchor
                           : anchor - SumCodeWidths(codes >> (2 * count), count,
                                                    width_main);
      }
      const uint64 used =
          count == 32 ? codes : codes & ((uint64{1} << (2 * count)) - 1);
      return anchor + SumCodeWidths(used, 32 - count, width_main);
    };
    const int64 start =
        group % 2 == 0 ? anchor - SumCodeWidths(codes, 0, width_main) : anchor;
    int count = wanted;
    if (start < 0) count = 0;
    while (count > 0 && end_of(count) > total_bits) --count;
    if (count < wanted) {
      if (report)
        LOG(ERROR) << "ShrunkArray: fields of elements " << first << " to "
                   << first + wanted - 1 << " at bits " << start << " to "
                   << end_of(wanted) << " lie outside the " << total_bits
                   << " bits stored";
    }
    if (g > 0 && start != previous_end) {
      if (report && count == wanted)
        LOG(ERROR) << "ShrunkArray: value stream breaks at element " << first
                   << " (bit " << start << " after bit " << previous_end << ")";
      return first;
    }
    if (check_sublex_refs) {
      int64 position = start;
      for (int f = 0; f < count; ++f) {
        const int profile = static_cast<int>((codes >> (2 * f)) & 3);
        if (profile == ShrunkArray::kNumProfiles - 1 &&
            !sublex_ref_ok(position, first + f)) {
          return first + f;
        }
        position += width_main[profile];
      }
    }
    if (count < wanted) return first + count;
    previous_end = end_of(count);
  }
  return static_cast<int64>(num_elements);
}

}  // namespace

bool ShrunkArray::Validate(const uint64* words, uint64 num_words,
                           const uint64* descriptor, uint64 num_elements) {
  return ReadablePrefix(words, num_words, descriptor, num_elements,
                        /*report=*/true) == static_cast<int64>(num_elements);
}

uint64 ShrunkArray::ReadableElements(const uint64* words, uint64 num_words,
                                     const uint64* descriptor,
                                     uint64 max_elements) {
  const int64 readable = ReadablePrefix(words, num_words, descriptor,
                                        max_elements, /*report=*/false);
  return readable < 0 ? 0 : static_cast<uint64>(readable);
}

int ShrunkArray::FewestBitsPerElement(const uint64* descriptor) {
  int width_main[kNumProfiles];
  int width_lex[7];
  bool multi_profile;
  int64 offset_lex[kNumProfiles];
  int field_end[kNumProfiles];
  DecodeDescriptor(LoadWord(descriptor), LoadWord(descriptor + 1), width_main,
                   width_lex, &multi_profile, offset_lex, field_end);
  if (!multi_profile) return width_main[3];
  // Every element also has its 2-bit profile code.
  return 2 + *std::min_element(width_main, width_main + kNumProfiles);
}

bool ShrunkArray::Write(std::ostream& strm, const std::string& source,
                        bool aligned) const {
  if (aligned && !fst::AlignOutput(strm)) {
    LOG(ERROR) << "Write: Alignment failed: " << source;
    return false;
  }
  WriteWord(strm, num_words_ * 8);
  if (aligned && !fst::AlignOutput(strm)) {
    LOG(ERROR) << "Write: Alignment failed: " << source;
    return false;
  }
  WriteWord(strm, dk_[0]);
  WriteWord(strm, dk_[1]);
  if (aligned && !fst::AlignOutput(strm)) {
    LOG(ERROR) << "Write: Alignment failed: " << source;
    return false;
  }
  if (num_words_ > 0) {
    strm.write(reinterpret_cast<const char*>(words_),
               static_cast<std::streamsize>(num_words_ * 8));
  }
  if (!strm) {
    LOG(ERROR) << "Write: Write failed: " << source;
    return false;
  }
  return true;
}

bool ShrunkArray::Read(std::istream& strm, const std::string& source,
                       bool aligned, bool memory_map, uint64 num_elements) {
  Clear();
  if (aligned && !fst::AlignInput(strm)) {
    LOG(ERROR) << "Read: Alignment failed: " << source;
    return false;
  }
  uint64 num_bytes;
  if (!ReadWord(strm, &num_bytes)) {
    LOG(ERROR) << "Read: Failed to read size of region: " << source;
    return false;
  }
  if (aligned && !fst::AlignInput(strm)) {
    LOG(ERROR) << "Read: Alignment failed: " << source;
    return false;
  }
  uint64 dk[2];
  if (!ReadWord(strm, &dk[0]) || !ReadWord(strm, &dk[1])) {
    LOG(ERROR) << "Read: Read failed: " << source;
    return false;
  }
  if (aligned && !fst::AlignInput(strm)) {
    LOG(ERROR) << "Read: Alignment failed: " << source;
    return false;
  }

  // The byte count comes from the file: check it before allocating or
  // mapping anything.
  if (num_bytes / 8 > kMaxWords) {
    LOG(ERROR) << "Read: Bad region size " << num_bytes << ": " << source;
    return false;
  }
  const uint64 num_words = num_bytes / 8;
  const int64 bytes_left = BytesLeft(strm);
  if (bytes_left >= 0 && num_bytes > static_cast<uint64>(bytes_left)) {
    LOG(ERROR) << "Read: Region of " << num_bytes << " bytes but only "
               << bytes_left << " left: " << source;
    return false;
  }

  std::unique_ptr<fst::MappedFile> file;
  if (num_bytes > 0) {
    if (bytes_left < 0) {
      file.reset(ReadInChunks(strm, num_bytes));
    } else {
      // Map only when the named file really holds the bytes: a mapping past
      // the end of a file faults on access.
      if (memory_map) {
        struct stat st;
        const std::streamoff pos = strm.tellg();
        memory_map = pos >= 0 && stat(source.c_str(), &st) == 0 &&
                     static_cast<uint64>(st.st_size) >=
                         static_cast<uint64>(pos) + num_bytes;
      }
      file.reset(
          util_coding::MapMappedFileKept(&strm, memory_map, source, num_bytes));
    }
    if (file == nullptr || !strm) {
      LOG(ERROR) << "Read: Read failed: " << source;
      return false;
    }
  }
  const uint64* words =
      file == nullptr ? nullptr : static_cast<const uint64*>(file->data());
  if (!Validate(words, num_words, dk, num_elements)) {
    LOG(ERROR) << "Read: Corrupt array of " << num_elements
               << " elements: " << source;
    return false;
  }
  dk_[0] = dk[0];
  dk_[1] = dk[1];
  words_ = words;
  num_words_ = num_words;
  mapped_file_ = std::move(file);
  return true;
}
