// Test-only writers of the analyzer's data formats: LOUDS tries,
// bit-vector-based arrays, system dictionaries, connection matrices and
// whole data-set images, and a small data set with a dozen words.
#ifndef ZARVELCLIENT_IME_YARLO_TOKENIZER_DATASET_BUILDER_TESTUTIL_H_
#define ZARVELCLIENT_IME_YARLO_TOKENIZER_DATASET_BUILDER_TESTUTIL_H_

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace yarlo {
namespace testing {

// Bytes at a 4-byte boundary of memory.
class AlignedImage {
 public:
  AlignedImage() = default;
  explicit AlignedImage(const std::string& bytes) { Assign(bytes); }
  void Assign(const std::string& bytes) {
    size_ = bytes.size();
    words_.reset(new uint32_t[size_ / 4 + 2]());
    if (size_ > 0) std::memcpy(words_.get(), bytes.data(), size_);
  }
  const char* data() const {
    return reinterpret_cast<const char*>(words_.get());
  }
  const uint8_t* bytes() const {
    return reinterpret_cast<const uint8_t*>(words_.get());
  }
  int size() const { return static_cast<int>(size_); }

 private:
  std::unique_ptr<uint32_t[]> words_;
  size_t size_ = 0;
};

// A LOUDS trie image of `keys`; `key_ids` (optional) gets each key's id.
std::string BuildLoudsTrie(const std::vector<std::string>& keys,
                           std::map<std::string, int>* key_ids);
// A bit-vector-based array image with base length 0 and step length 1.
std::string BuildBitVectorArray(const std::vector<std::string>& elements);

struct TestWord {
  std::string key;
  std::string reading;
  uint16_t lid;
  uint16_t rid;
  int cost;
  int accent = -1;  // carried in the token when 0 .. 7
  // When not empty, the bytes of the key trie's entry in place of the
  // codec's code of `key` (an image whose keys end inside a character).
  std::string encoded_key = "";
};

// A dictionary-file image with the "key", "value", "tokens" and "freq_pos"
// sections of the reverse codec; `frequent_pos` entries are lid·65536+rid,
// and words whose ids match an entry are stored through it.
std::string BuildDictionary(const std::vector<TestWord>& words,
                            const std::vector<uint32_t>& frequent_pos);

// A square connection matrix of `size` ids with resolution 1: every row's
// default cost is `default_cost`, `costs` maps (rid, lid) to stored values.
std::string BuildConnection(int size, uint16_t default_cost,
                            const std::map<std::pair<int, int>, int>& costs);

struct StringId {
  std::string key;
  uint16_t id;
};

struct DataSetSpec {
  std::string dictionary;
  std::string connection;
  std::vector<std::string> pos_strings;
  std::vector<uint16_t> rule_ids;
  std::vector<std::vector<std::pair<uint16_t, uint16_t>>> range_tables;
  std::vector<std::pair<std::string, std::string>> counter_suffixes;
  std::vector<std::string> readings;
  std::vector<StringId> outer_words;
  std::vector<StringId> inner_words;
  std::vector<std::pair<uint32_t, uint32_t>> pair_rewrites;
  std::vector<StringId> inner_prefixes;
  std::vector<StringId> suffixes;
};

std::string BuildDataSet(const DataSetSpec& spec);

// Ids of the small data set.
enum TestPosId : uint16_t {
  kNounId = 1,
  kParticleId = 2,
  kVerbId = 3,
  kCopulaId = 4,
  kFixedReadingId = 10,
  kNumberId = 11,
  kNumberExpressionId = 12,
  kCounterSuffixId = 13,
  kTestPosCount = 16,
};

// The small data set: a dozen words (東京, 京都, 雨 with an accent type,
// ...), a 16-id matrix, counter suffixes and a kanji-number model for
// 一 二 三 with 十 百 千 万 and the counter 本.
DataSetSpec SmallDataSetSpec();

}  // namespace testing
}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_TOKENIZER_DATASET_BUILDER_TESTUTIL_H_
