/*
 * Decodes a data-set image in one forward pass, with each helper taking its bytes off the front of
 * a shrinking view. Strings and the two large blocks stay in the image and are only pointed to,
 * while decoded arrays live in AllocatedDataSet. The resulting DataSet points into both, so both
 * must outlive it. The first failed read ends the pass with false, and callers up the chain add
 * their own log lines. Outputs may be partly filled by then and must not be used.
 */
#include "zarvelclient/ime/yarlo/tokenizer/dataset_reader.h"

#include <algorithm>
#include <cstring>

#include "base/logging.h"

namespace yarlo {
namespace tokenizer {
namespace {

// Reading through uint8_t prevents sign extension of bytes from 0x80 up. The bytes 01 02 give 258.
uint16_t LoadUint16(const char* p) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

// The first byte is widened to unsigned before the shift, as shifting a promoted int by 24 could
// reach the sign bit.
uint32_t LoadUint32(const char* p) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
  return (static_cast<uint32_t>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) |
         b[3];
}

// The length is compared before anything moves, so a failure leaves the source as it was. A count
// of 0 succeeds even on an empty source.
bool ReadBytes(StringPiece* source, uint32_t n, const char** out) {
  if (static_cast<uint32_t>(source->size()) < n) {
    LOG(ERROR) << "Cannot read " << n << " bytes from source of length "
               << source->size();
    return false;
  }
  *out = source->data();
  source->remove_prefix(static_cast<int>(n));
  return true;
}

bool ReadUint16(StringPiece* source, uint16_t* out) {
  if (source->size() < 2) {
    LOG(ERROR) << "2 bytes are expected for uint16. Actual = " << source->size()
               << " bytes";
    return false;
  }
  *out = LoadUint16(source->data());
  source->remove_prefix(2);
  return true;
}

bool ReadUint32(StringPiece* source, uint32_t* out) {
  if (source->size() < 4) {
    LOG(ERROR) << "4 bytes are expected for uint32. Actual = " << source->size()
               << " bytes";
    return false;
  }
  *out = LoadUint32(source->data());
  source->remove_prefix(4);
  return true;
}

// The result excludes the NUL, but the source moves past it. A lone NUL is a valid empty string,
// while an empty source is an error.
bool ReadCString(StringPiece* source, StringPiece* out) {
  if (source->empty()) {
    LOG(ERROR) << "At least 1 byte is expected for StringPiece. Actual = empty";
    return false;
  }
  // The search is limited to the remaining bytes, so an unterminated string is reported instead of
  // being read beyond the image.
  const void* zero = std::memchr(source->data(), '\0', source->size());
  if (zero == nullptr) {
    LOG(ERROR) << "C-string is not terminated within the source";
    return false;
  }
  const int length =
      static_cast<int>(static_cast<const char*>(zero) - source->data());
  *out = StringPiece(source->data(), length);
  source->remove_prefix(length + 1);
  return true;
}

// Points into the image and owns nothing.
struct CharArray {
  const char* data = nullptr;
  uint32_t size = 0;
};

// Takes a 4-byte count and then that many bytes. If the bytes are too few, the count has already
// been consumed, so the source cannot be used for a retry.
bool ReadArrayOfChar(StringPiece* source, CharArray* out) {
  uint32_t n;
  if (!ReadUint32(source, &n)) {
    LOG(ERROR) << "Failed to read the size of an array";
    return false;
  }
  if (!ReadBytes(source, n, &out->data)) {
    LOG(ERROR) << "Failed to read an array of char of size " << n;
    return false;
  }
  out->size = n;
  return true;
}

bool ReadAlignedArrayOfChar(StringPiece* source, CharArray* out) {
  if (!ReadArrayOfChar(source, out)) {
    LOG(ERROR) << "Failed to read array of char";
    return false;
  }
  // The test is on the address in memory, not the offset in the image, so the caller has to load
  // the image itself at a 4-byte boundary.
  if (reinterpret_cast<uintptr_t>(out->data) % 4 != 0) {
    LOG(ERROR) << "Array is not aligned at 4 byte boundary";
    return false;
  }
  return true;
}

// Room reserved for `count` entries of at least `min_bytes` bytes each: no
// more than the rest of the source can hold.
size_t Bounded(const StringPiece& source, uint32_t count, int min_bytes) {
  // A count of 0xFFFFFFFF with 40 bytes left and entries of at least 8 bytes reserves room for 6.
  // The loop then fails at the first missing entry rather than after a huge allocation.
  return std::min<size_t>(count, source.size() / min_bytes + 1);
}

bool ReadArrayOfCStrings(StringPiece* source, std::vector<const char*>* out) {
  uint32_t n;
  if (!ReadUint32(source, &n)) {
    LOG(ERROR) << "Failed to read the size of an array";
    return false;
  }
  out->clear();
  out->reserve(Bounded(*source, n, 1));
  for (uint32_t i = 0; i < n; ++i) {
    StringPiece s;
    if (!ReadCString(source, &s)) {
      LOG(ERROR) << "Failed to read " << i
                 << "-th C-string of an array of C-strings";
      return false;
    }
    // Dropping the length loses nothing, because the terminator is still in the image behind the
    // pointer.
    out->push_back(s.data());
  }
  return true;
}

bool ReadStringIdArray(StringPiece* source, std::vector<StringIdEntry>* out) {
  uint32_t n;
  if (!ReadUint32(source, &n)) {
    LOG(ERROR) << "Failed to read the size of an array";
    return false;
  }
  out->clear();
  // The smallest entry is an empty key, which is one NUL, plus a 2-byte id.
  out->reserve(Bounded(*source, n, 3));
  for (uint32_t i = 0; i < n; ++i) {
    StringIdEntry entry;
    if (!ReadCString(source, &entry.key)) {
      LOG(ERROR) << "Failed to read the " << i << "-th key";
      return false;
    }
    if (!ReadUint16(source, &entry.id)) {
      LOG(ERROR) << "Failed to read the " << i << "-th value";
      return false;
    }
    out->push_back(entry);
  }
  return true;
}

// Entries stay in image order in a flat vector; neither their order nor duplicate keys are checked
// here.
bool ReadUint32Map(StringPiece* source, std::vector<Uint32Pair>* out) {
  uint32_t n;
  if (!ReadUint32(source, &n)) {
    LOG(ERROR) << "Failed to read the size of a map";
    return false;
  }
  out->clear();
  out->reserve(Bounded(*source, n, 8));
  for (uint32_t i = 0; i < n; ++i) {
    Uint32Pair entry;
    if (!ReadUint32(source, &entry.first)) {
      LOG(ERROR) << "Failed to read the " << i << "-th key";
      return false;
    }
    if (!ReadUint32(source, &entry.second)) {
      LOG(ERROR) << "Failed to read the " << i << "-th value";
      return false;
    }
    out->push_back(entry);
  }
  return true;
}

bool ReadStringMap(StringPiece* source, std::vector<StringPair>* out) {
  uint32_t n;
  if (!ReadUint32(source, &n)) {
    LOG(ERROR) << "Failed to read the size of a map";
    return false;
  }
  out->clear();
  // Two empty strings, one NUL each, are the smallest possible pair.
  out->reserve(Bounded(*source, n, 2));
  for (uint32_t i = 0; i < n; ++i) {
    StringPair entry;
    if (!ReadCString(source, &entry.first)) {
      LOG(ERROR) << "Failed to read the " << i << "-th key";
      return false;
    }
    if (!ReadCString(source, &entry.second)) {
      LOG(ERROR) << "Failed to read the " << i << "-th value";
      return false;
    }
    out->push_back(entry);
  }
  return true;
}

// data() of an empty vector may be non-null, so an empty table is given a definite null pointer.
template <typename T>
const T* FirstOrNull(const std::vector<T>& v) {
  return v.empty() ? nullptr : v.data();
}

}  // namespace

// Stores pointers into the vectors of `allocated` as it goes, so those vectors must not be changed
// as long as `data_set` is in use.
bool ReadDataSet(StringPiece image, AllocatedDataSet* allocated,
                 DataSet* data_set) {
  StringPiece source = image;
  CharArray dictionary;
  if (!ReadAlignedArrayOfChar(&source, &dictionary)) {
    LOG(ERROR) << "Failed to read the dictionary chunk";
    return false;
  }
  data_set->dictionary_data = dictionary.data;
  data_set->dictionary_size = dictionary.size;
  // The dictionary starts on a 4-byte boundary, so its size alone determines the padding: size 10
  // skips 2 bytes. Their contents are not checked. Without the skip the matrix would fail its
  // alignment test.
  if (dictionary.size % 4 != 0) {
    const uint32_t padding = 4 - dictionary.size % 4;
    const char* ignored;
    if (!ReadBytes(&source, padding, &ignored)) {
      LOG(ERROR) << "Failed to skip padding: padding size = " << padding;
      return false;
    }
  }
  CharArray connection;
  if (!ReadAlignedArrayOfChar(&source, &connection)) {
    LOG(ERROR) << "Failed to read the connection data chunk";
    return false;
  }
  data_set->connection_data = connection.data;
  data_set->connection_size = connection.size;

  if (!ReadArrayOfCStrings(&source, &allocated->pos_strings)) {
    LOG(ERROR) << "Failed to read the POS string array chunk";
    return false;
  }
  data_set->pos_strings = FirstOrNull(allocated->pos_strings);
  data_set->pos_strings_size =
      static_cast<uint32_t>(allocated->pos_strings.size());

  uint32_t rule_count;
  if (!ReadUint32(&source, &rule_count)) {
    LOG(ERROR) << "Failed to read rule ID table size";
    return false;
  }
  allocated->rule_ids.clear();
  // The extra place is for the end marker appended after the loop.
  allocated->rule_ids.reserve(Bounded(source, rule_count, 2) + 1);
  for (uint32_t i = 0; i < rule_count; ++i) {
    uint16_t id;
    if (!ReadUint16(&source, &id)) {
      LOG(ERROR) << "Failed to read rule ID (" << i << "/" << rule_count << ")";
      return false;
    }
    allocated->rule_ids.push_back(id);
  }
  // The marker also keeps the table pointer non-null when there are no rules; rule_id_count does
  // not include it.
  allocated->rule_ids.push_back(0xFFFF);
  data_set->rule_id_table = allocated->rule_ids.data();
  data_set->rule_id_count = rule_count;

  uint32_t table_count;
  if (!ReadUint32(&source, &table_count)) {
    LOG(ERROR) << "Failed to read POSMatcher::Range table size";
    return false;
  }
  // Where each table starts in the decoded ranges; kept as offsets while
  // the vector grows, turned into pointers at the end.
  std::vector<size_t> starts;
  starts.reserve(Bounded(source, table_count, 4));
  allocated->pos_matcher_ranges.clear();
  for (uint32_t t = 0; t < table_count; ++t) {
    uint32_t range_count;
    if (!ReadUint32(&source, &range_count)) {
      LOG(ERROR) << "Failed to read POSMatcher::Range table (" << t << "/"
                 << table_count << ")";
      return false;
    }
    // Each table also takes one marker entry. If the first table has one range and the second
    // none, the starts are 0 and 2.
    starts.push_back(allocated->pos_matcher_ranges.size());
    for (uint32_t j = 0; j < range_count; ++j) {
      POSRange range;
      if (!ReadUint16(&source, &range.lower)) {
        LOG(ERROR) << "Failed to read lower bound (" << j << "/" << range_count
                   << ")";
        return false;
      }
      if (!ReadUint16(&source, &range.upper)) {
        LOG(ERROR) << "Failed to read upper bound (" << j << "/" << range_count
                   << ")";
        return false;
      }
      allocated->pos_matcher_ranges.push_back(range);
    }
    // An empty table gets this marker as well, so a table can be walked to its end without a
    // stored length.
    allocated->pos_matcher_ranges.push_back({0xFFFF, 0xFFFF});
  }
  allocated->range_table_starts.clear();
  allocated->range_table_starts.reserve(starts.size() + 1);
  // All ranges are in place by now, so the vector no longer moves and the addresses stay valid.
  for (size_t start : starts) {
    allocated->range_table_starts.push_back(
        allocated->pos_matcher_ranges.data() + start);
  }
  // The closing null is not counted in range_table_count.
  allocated->range_table_starts.push_back(nullptr);
  data_set->range_tables = allocated->range_table_starts.data();
  data_set->range_table_count = table_count;

  if (!ReadStringMap(&source, &allocated->counter_suffix_pronunciation_types)) {
    LOG(ERROR) << "Failed to read counter suffix pronunciation type chunk";
    return false;
  }
  const auto& suffixes = allocated->counter_suffix_pronunciation_types;
  // Begin and end are equal when there are no entries, so a loop over the range needs no special
  // case.
  data_set->counter_suffix_pronunciation_types_begin = suffixes.data();
  data_set->counter_suffix_pronunciation_types_end =
      suffixes.data() + suffixes.size();

  // The || chain runs from left to right and stops at the first failure, so these calls must stay
  // in the order in which the tables were written.
  if (!ReadArrayOfCStrings(&source, &allocated->kanji_number_readings) ||
      !ReadStringIdArray(&source, &allocated->kanji_number_outer_words) ||
      !ReadStringIdArray(&source, &allocated->kanji_number_inner_words) ||
      !ReadUint32Map(&source, &allocated->kanji_number_pair_rewrites) ||
      !ReadStringIdArray(&source, &allocated->kanji_number_inner_prefixes) ||
      !ReadStringIdArray(&source, &allocated->kanji_number_suffixes)) {
    LOG(ERROR) << "Failed to read Kanji number model chunk";
    return false;
  }
  data_set->kanji_number_readings =
      FirstOrNull(allocated->kanji_number_readings);
  data_set->kanji_number_readings_size =
      static_cast<uint32_t>(allocated->kanji_number_readings.size());
  data_set->kanji_number_outer_words =
      FirstOrNull(allocated->kanji_number_outer_words);
  data_set->kanji_number_outer_words_size =
      static_cast<uint32_t>(allocated->kanji_number_outer_words.size());
  data_set->kanji_number_inner_words =
      FirstOrNull(allocated->kanji_number_inner_words);
  data_set->kanji_number_inner_words_size =
      static_cast<uint32_t>(allocated->kanji_number_inner_words.size());
  const auto& rewrites = allocated->kanji_number_pair_rewrites;
  data_set->kanji_number_pair_rewrites_begin = rewrites.data();
  data_set->kanji_number_pair_rewrites_end = rewrites.data() + rewrites.size();
  const auto& prefixes = allocated->kanji_number_inner_prefixes;
  data_set->kanji_number_inner_prefixes_begin = prefixes.data();
  data_set->kanji_number_inner_prefixes_end = prefixes.data() + prefixes.size();
  const auto& counters = allocated->kanji_number_suffixes;
  data_set->kanji_number_suffixes_begin = counters.data();
  data_set->kanji_number_suffixes_end = counters.data() + counters.size();

  // Leftover bytes mean that the image and this reader disagree on the layout, so the result is
  // rejected although the fields have been filled.
  if (!source.empty()) {
    LOG(ERROR) << "Unknown data chunk is present";
    return false;
  }
  return true;
}

}  // namespace tokenizer
}  // namespace yarlo
