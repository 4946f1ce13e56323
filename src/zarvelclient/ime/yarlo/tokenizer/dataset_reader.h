// Splits a data-set image into its chunks: the dictionary and connection
// chunks stay in the image, the small tables are decoded.
#ifndef ZARVELCLIENT_IME_YARLO_TOKENIZER_DATASET_READER_H_
#define ZARVELCLIENT_IME_YARLO_TOKENIZER_DATASET_READER_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "strings/stringpiece.h"

namespace yarlo {
namespace tokenizer {

struct StringIdEntry {
  StringPiece key;
  uint16_t id;
};

struct POSRange {
  uint16_t lower;
  uint16_t upper;
};

using StringPair = std::pair<StringPiece, StringPiece>;
using Uint32Pair = std::pair<uint32_t, uint32_t>;

struct AllocatedDataSet {
  std::vector<const char*> pos_strings;
  std::vector<uint16_t> rule_ids;
  std::vector<POSRange> pos_matcher_ranges;
  std::vector<const POSRange*> range_table_starts;
  std::vector<StringPair> counter_suffix_pronunciation_types;
  std::vector<const char*> kanji_number_readings;
  std::vector<StringIdEntry> kanji_number_outer_words;
  std::vector<StringIdEntry> kanji_number_inner_words;
  std::vector<Uint32Pair> kanji_number_pair_rewrites;
  std::vector<StringIdEntry> kanji_number_inner_prefixes;
  std::vector<StringIdEntry> kanji_number_suffixes;
};

struct DataSet {
  const char* dictionary_data = nullptr;
  uint32_t dictionary_size = 0;
  const char* connection_data = nullptr;
  uint32_t connection_size = 0;
  const char* const* pos_strings = nullptr;
  uint32_t pos_strings_size = 0;
  const uint16_t* rule_id_table = nullptr;
  // Number of rule ids before the end marker.
  uint32_t rule_id_count = 0;
  const POSRange* const* range_tables = nullptr;
  // Number of range tables before the null end.
  uint32_t range_table_count = 0;
  const StringPair* counter_suffix_pronunciation_types_begin = nullptr;
  const StringPair* counter_suffix_pronunciation_types_end = nullptr;
  const char* const* kanji_number_readings = nullptr;
  uint32_t kanji_number_readings_size = 0;
  const StringIdEntry* kanji_number_outer_words = nullptr;
  uint32_t kanji_number_outer_words_size = 0;
  const StringIdEntry* kanji_number_inner_words = nullptr;
  uint32_t kanji_number_inner_words_size = 0;
  const Uint32Pair* kanji_number_pair_rewrites_begin = nullptr;
  const Uint32Pair* kanji_number_pair_rewrites_end = nullptr;
  const StringIdEntry* kanji_number_inner_prefixes_begin = nullptr;
  const StringIdEntry* kanji_number_inner_prefixes_end = nullptr;
  const StringIdEntry* kanji_number_suffixes_begin = nullptr;
  const StringIdEntry* kanji_number_suffixes_end = nullptr;
};

// Reads the whole image; false, after error records naming the chunk, when
// the image is truncated, misaligned or followed by unknown bytes.
bool ReadDataSet(StringPiece image, AllocatedDataSet* allocated_data_set,
                 DataSet* data_set);

}  // namespace tokenizer
}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_TOKENIZER_DATASET_READER_H_
