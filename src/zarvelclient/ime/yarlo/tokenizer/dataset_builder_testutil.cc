/*
 * Writes binary images for tests, from small formats up to a whole data set. BuildDictionary joins
 * two tries, an array of token lists and a table of frequent ids into sections, and BuildDataSet
 * chains a dictionary, a matrix and the remaining tables in a fixed order. Trie and array headers
 * and matrix values are copied in host byte order, while the counts and ids that BuildDataSet adds
 * are big-endian. SmallDataSetSpec supplies sample contents but leaves the final BuildDataSet call
 * to its caller.
 */
#include "zarvelclient/ime/yarlo/tokenizer/dataset_builder_testutil.h"

#include <algorithm>
#include <deque>
#include <set>
#include <sstream>

#include "zarvelclient/ime/yarlo/dictionary/file/codec.h"
#include "zarvelclient/ime/yarlo/tokenizer/reverse_codec.h"

namespace yarlo {
namespace testing {
namespace {

// Packs bits starting at the lowest bit of each byte, the order in which
// SimpleSuccinctBitVectorIndex::Get reads them. Pushing 1, 0, 1 gives the byte 0x05.
class BitWriter {
 public:
  void Push(bool bit) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<char>(1 << (count_ % 8));
    ++count_;
  }
  // The bits padded with zeros to whole 32-bit words.
  std::string Padded() const {
    // Pads a copy, so further bits can still be pushed afterwards. Whole words are needed because
    // SimpleSuccinctBitVectorIndex::Init checks that the length is a multiple of 4.
    std::string out = bytes_;
    while (out.size() % 4 != 0) out.push_back(0);
    return out;
  }

 private:
  std::string bytes_;
  size_t count_ = 0;
};

// Copies the integer as it lies in memory, so the result is little-endian on a little-endian host;
// the big-endian writers below shift and do not depend on the host.
void AppendLe32(int32_t v, std::string* out) {
  out->append(reinterpret_cast<const char*>(&v), 4);
}

void AppendBe16(uint16_t v, std::string* out) {
  out->push_back(static_cast<char>(v >> 8));
  out->push_back(static_cast<char>(v & 0xFF));
}

void AppendBe32(uint32_t v, std::string* out) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out->push_back(static_cast<char>((v >> shift) & 0xFF));
  }
}

// The string must not contain a NUL itself, since a reader takes the first one as the end.
void AppendCString(const std::string& s, std::string* out) {
  out->append(s);
  out->push_back('\0');
}

// Writes a count, then for each entry a terminated key and a 2-byte id, which is the layout
// ReadStringIdArray consumes.
void AppendStringIds(const std::vector<StringId>& entries, std::string* out) {
  AppendBe32(static_cast<uint32_t>(entries.size()), out);
  for (const StringId& e : entries) {
    AppendCString(e.key, out);
    AppendBe16(e.id, out);
  }
}

}  // namespace

// Builds a linked trie first and then writes its nodes breadth-first. Key ids follow that order,
// not the order of `keys`: "a", "ab" and "b" get 0, 2 and 1, because both one-byte keys come
// before the longer one.
std::string BuildLoudsTrie(const std::vector<std::string>& keys,
                           std::map<std::string, int>* key_ids) {
  struct TrieNode {
    // The map keeps siblings in ascending unsigned byte order, which fixes both the edge order and
    // the ids.
    std::map<uint8_t, int> children;
    bool terminal = false;
    uint8_t label = 0;
    std::string key;
  };
  // Node 0 is the root. Nodes refer to each other by index because emplace_back can move the whole
  // vector.
  std::vector<TrieNode> nodes(1);
  for (const std::string& key : keys) {
    int n = 0;
    for (size_t i = 0; i < key.size(); ++i) {
      const uint8_t b = static_cast<uint8_t>(key[i]);
      auto it = nodes[n].children.find(b);
      if (it == nodes[n].children.end()) {
        nodes.emplace_back();
        nodes.back().label = b;
        nodes.back().key = key.substr(0, i + 1);
        const int child = static_cast<int>(nodes.size()) - 1;
        nodes[n].children[b] = child;
        n = child;
      } else {
        n = it->second;
      }
    }
    // A repeated key just sets the flag again, and an empty key marks the root.
    nodes[n].terminal = true;
  }
  BitWriter louds, terminal;
  std::string edges;
  // The leading 1 0 stands for a super-root whose one child is the root. Each node then adds a 1
  // per child and a closing 0, so the keys "a" and "b" give 10 110 0 0.
  louds.Push(true);
  louds.Push(false);
  std::deque<int> queue = {0};
  int key_id = 0;
  while (!queue.empty()) {
    const int n = queue.front();
    queue.pop_front();
    // The root has no incoming edge but still writes its label 0, so that edge bytes and terminal
    // bits share one numbering by node.
    edges.push_back(static_cast<char>(nodes[n].label));
    terminal.Push(nodes[n].terminal);
    if (nodes[n].terminal && key_ids != nullptr) {
      (*key_ids)[nodes[n].key] = key_id;
    }
    // An id is thus the number of terminal bits set before the node's own bit.
    if (nodes[n].terminal) ++key_id;
    for (const auto& child : nodes[n].children) {
      louds.Push(true);
      queue.push_back(child.second);
    }
    louds.Push(false);
  }
  const std::string louds_bits = louds.Padded();
  const std::string terminal_bits = terminal.Padded();
  std::string image;
  // The sizes are those of the padded bit strings. For the keys "a" and "b" the four header words
  // are 4, 4, 8 and 3.
  AppendLe32(static_cast<int32_t>(louds_bits.size()), &image);
  AppendLe32(static_cast<int32_t>(terminal_bits.size()), &image);
  AppendLe32(8, &image);
  AppendLe32(static_cast<int32_t>(edges.size()), &image);
  image += louds_bits + terminal_bits + edges;
  return image;
}

// Each element is a 0 bit followed by a 1 for each of its bytes, with the bytes themselves joined
// in `data`. The elements "ab", "" and "c" give 0 11 0 0 1 0 and "abc".
std::string BuildBitVectorArray(const std::vector<std::string>& elements) {
  BitWriter bits;
  std::string data;
  for (const std::string& element : elements) {
    bits.Push(false);
    for (size_t i = 0; i < element.size(); ++i) bits.Push(true);
    data += element;
  }
  // The closing 0 ends the last element; without it that element's run of ones would have no
  // limit.
  bits.Push(false);
  const std::string index = bits.Padded();
  std::string image;
  AppendLe32(static_cast<int32_t>(index.size()), &image);
  AppendLe32(0, &image);
  AppendLe32(1, &image);
  AppendLe32(0, &image);
  return image + index + data;
}

std::string BuildDictionary(const std::vector<TestWord>& words,
                            const std::vector<uint32_t>& frequent_pos) {
  const tokenizer::ReverseDictionaryCodec codec;
  // Words with the same encoded key share one token list, in the order of `words`. The pointers
  // refer to the caller's vector, which stays unchanged here.
  std::map<std::string, std::vector<const TestWord*>> by_key;
  // The set stores a reading once even if several words have it, so 雨 and 飴 both point to the one
  // entry for あめ.
  std::set<std::string> values;
  for (const TestWord& word : words) {
    std::string key, value;
    codec.EncodeKey(word.key, &key);
    if (!word.encoded_key.empty()) key = word.encoded_key;
    codec.EncodeValue(word.reading, &value);
    by_key[key].push_back(&word);
    values.insert(value);
  }
  std::vector<std::string> keys;
  for (const auto& entry : by_key) keys.push_back(entry.first);
  std::map<std::string, int> key_ids, value_ids;
  const std::string key_trie = BuildLoudsTrie(keys, &key_ids);
  const std::string value_trie = BuildLoudsTrie(
      std::vector<std::string>(values.begin(), values.end()), &value_ids);

  std::vector<std::string> lists(keys.size());
  for (const auto& entry : by_key) {
    // Sized before the loop so that the address handed to each TokenInfo stays valid; growing the
    // vector would move the tokens.
    std::vector<Token> tokens(entry.second.size());
    std::vector<dictionary::TokenInfo> infos;
    for (size_t i = 0; i < entry.second.size(); ++i) {
      const TestWord& word = *entry.second[i];
      tokens[i].lid = word.lid;
      tokens[i].rid = word.rid;
      tokens[i].cost = word.cost;
      infos.emplace_back(&tokens[i]);
      dictionary::TokenInfo& info = infos.back();
      info.Clear();
      std::string value;
      codec.EncodeValue(word.reading, &value);
      // Each reading was inserted by the first loop, so this lookup finds an id and never adds a
      // default one.
      info.id_in_value_trie = value_ids[value];
      // The left id takes the upper half: lid 2 and rid 2 give 0x20002, the form used in
      // `frequent_pos`.
      const uint32_t pos = (static_cast<uint32_t>(word.lid) << 16) | word.rid;
      auto freq = std::find(frequent_pos.begin(), frequent_pos.end(), pos);
      // A frequent pair takes precedence over repeating the previous token's ids. The two entries
      // of 本 in the small data set have ids 13 and 1, so neither case applies and the type set by
      // Clear remains.
      if (freq != frequent_pos.end()) {
        info.pos_type = dictionary::TokenInfo::kFrequentPos;
        info.frequent_pos_index = static_cast<int>(freq - frequent_pos.begin());
      } else if (i > 0 && tokens[i - 1].lid == word.lid &&
                 tokens[i - 1].rid == word.rid &&
                 infos[i - 1].pos_type != dictionary::TokenInfo::kFrequentPos) {
        info.pos_type = dictionary::TokenInfo::kSameAsPrevPos;
      }
      if (word.accent >= 0) {
        info.accent_encoding_type = dictionary::TokenInfo::kAccentInToken;
        info.accent_type = word.accent;
      }
    }
    // by_key runs in byte order but key ids are breadth-first, so the list is stored by id;
    // storing it in loop order would attach tokens to the wrong keys.
    codec.EncodeTokens(infos, &lists[key_ids[entry.first]]);
  }
  const std::string tokens = BuildBitVectorArray(lists);
  std::string freq;
  for (uint32_t entry : frequent_pos) {
    freq.append(reinterpret_cast<const char*>(&entry), 4);
  }
  // Keeps the section non-empty when there are no frequent pairs.
  if (freq.empty()) freq.assign(4, '\0');
  std::vector<dictionary::DictionarySection> sections;
  // The sections are given pointers into local strings, which therefore have to live until
  // EncodeSections has run.
  sections.emplace_back(key_trie.data(), static_cast<int>(key_trie.size()),
                        "key");
  sections.emplace_back(value_trie.data(), static_cast<int>(value_trie.size()),
                        "value");
  sections.emplace_back(tokens.data(), static_cast<int>(tokens.size()),
                        "tokens");
  sections.emplace_back(freq.data(), static_cast<int>(freq.size()), "freq_pos");
  std::ostringstream out;
  dictionary::DictionaryFileCodec().EncodeSections(sections, &out);
  return out.str();
}

// Stores each row sparsely on two levels. A chunk bit tells whether a group of 8 left ids has any
// cost, a compact byte tells which of them, and the values follow in ascending id order. A sole
// cost 10 at lid 3 sets chunk bit 0 and gives the compact byte 0x08 and one value.
std::string BuildConnection(int size, uint16_t default_cost,
                            const std::map<std::pair<int, int>, int>& costs) {
  std::string image;
  const uint16_t header[] = {0xCDAB, 1, static_cast<uint16_t>(size),
                             static_cast<uint16_t>(size)};
  image.append(reinterpret_cast<const char*>(header), sizeof(header));
  for (int i = 0; i < size; ++i) {
    image.append(reinterpret_cast<const char*>(&default_cost), 2);
  }
  // The header takes 8 bytes and each default 2, so an odd size needs 2 more bytes to reach a
  // 4-byte boundary.
  if (size % 2 == 1) image.append(2, '\0');
  // One bit per group of 8 ids, rounded up to whole 32-bit words: 16 ids make 2 groups and 4
  // bytes, 300 ids make 38 groups and 8 bytes.
  const int chunk_bytes = 4 * ((((size + 7) / 8) + 31) / 32);
  for (int rid = 0; rid < size; ++rid) {
    std::string chunk_bits(chunk_bytes, '\0');
    std::string compact;
    std::string values;
    for (int g = 0; g * 8 < size; ++g) {
      uint8_t byte = 0;
      std::string group_values;
      for (int k = 0; k < 8 && g * 8 + k < size; ++k) {
        auto it = costs.find({rid, g * 8 + k});
        if (it == costs.end()) continue;
        byte |= static_cast<uint8_t>(1 << k);
        const uint16_t v = static_cast<uint16_t>(it->second);
        group_values.append(reinterpret_cast<const char*>(&v), 2);
      }
      // An empty group leaves its chunk bit clear and adds no compact byte, so compact bytes are
      // found by counting chunk bits, not by group number.
      if (byte == 0) continue;
      chunk_bits[g / 8] |= static_cast<char>(1 << (g % 8));
      compact.push_back(static_cast<char>(byte));
      values += group_values;
    }
    while (compact.size() % 4 != 0) compact.push_back(0);
    while (values.size() % 4 != 0) values.push_back(0);
    // The sizes include the padding, so they lead exactly to the start of the next row.
    const uint16_t sizes[] = {static_cast<uint16_t>(compact.size()),
                              static_cast<uint16_t>(values.size())};
    image.append(reinterpret_cast<const char*>(sizes), sizeof(sizes));
    image += chunk_bits + compact + values;
  }
  return image;
}

// The image has no field tags, so the order and widths here must match ReadDataSet step by step.
std::string BuildDataSet(const DataSetSpec& spec) {
  std::string image;
  // The size is written without the padding, which the reader works out again. A 10-byte
  // dictionary ends at offset 14 and gets 2 zero bytes, so the matrix that follows its own size
  // field is aligned too.
  AppendBe32(static_cast<uint32_t>(spec.dictionary.size()), &image);
  image += spec.dictionary;
  while (image.size() % 4 != 0) image.push_back(0);
  AppendBe32(static_cast<uint32_t>(spec.connection.size()), &image);
  image += spec.connection;
  AppendBe32(static_cast<uint32_t>(spec.pos_strings.size()), &image);
  for (const std::string& s : spec.pos_strings) AppendCString(s, &image);
  AppendBe32(static_cast<uint32_t>(spec.rule_ids.size()), &image);
  for (uint16_t id : spec.rule_ids) AppendBe16(id, &image);
  AppendBe32(static_cast<uint32_t>(spec.range_tables.size()), &image);
  for (const auto& table : spec.range_tables) {
    AppendBe32(static_cast<uint32_t>(table.size()), &image);
    for (const auto& range : table) {
      AppendBe16(range.first, &image);
      AppendBe16(range.second, &image);
    }
  }
  AppendBe32(static_cast<uint32_t>(spec.counter_suffixes.size()), &image);
  for (const auto& entry : spec.counter_suffixes) {
    AppendCString(entry.first, &image);
    AppendCString(entry.second, &image);
  }
  AppendBe32(static_cast<uint32_t>(spec.readings.size()), &image);
  for (const std::string& s : spec.readings) AppendCString(s, &image);
  AppendStringIds(spec.outer_words, &image);
  AppendStringIds(spec.inner_words, &image);
  AppendBe32(static_cast<uint32_t>(spec.pair_rewrites.size()), &image);
  for (const auto& entry : spec.pair_rewrites) {
    AppendBe32(entry.first, &image);
    AppendBe32(entry.second, &image);
  }
  AppendStringIds(spec.inner_prefixes, &image);
  AppendStringIds(spec.suffixes, &image);
  return image;
}

DataSetSpec SmallDataSetSpec() {
  const std::vector<TestWord> words = {
      {"東京", "とうきょう", kNounId, kNounId, 1000},
      {"東", "ひがし", kNounId, kNounId, 3000},
      {"京都", "きょうと", kNounId, kNounId, 1000},
      {"京", "きょう", kNounId, kNounId, 2500},
      {"都", "と", kNounId, kNounId, 2000},
      {"に", "に", kParticleId, kParticleId, 500},
      {"は", "は", kParticleId, kParticleId, 500},
      {"行く", "いく", kVerbId, kVerbId, 1000},
      {"私", "わたし", kNounId, kNounId, 1000},
      {"学生", "がくせい", kNounId, kNounId, 1500},
      {"です", "です", kCopulaId, kCopulaId, 500},
      {"雨", "あめ", kNounId, kNounId, 1000, 1},
      {"飴", "あめ", kNounId, kNounId, 3000},
      {"本", "ほん", kCounterSuffixId, kCounterSuffixId, 800},
      {"本", "もと", kNounId, kNounId, 4000},
  };
  DataSetSpec spec;
  // に and は carry this id pair and are therefore stored through the frequent table.
  spec.dictionary = BuildDictionary(words, {(kParticleId << 16) | kParticleId});
  // Costs are keyed by (rid, lid): particle to verb is 10, noun to noun 300, and the other pairs
  // take the default 100.
  spec.connection = BuildConnection(
      kTestPosCount, 100,
      {{{kParticleId, kVerbId}, 10}, {{kNounId, kNounId}, 300}});
  for (int i = 0; i < kTestPosCount; ++i) {
    spec.pos_strings.push_back("POS" + std::to_string(i));
  }
  spec.pos_strings[kNounId] = "名詞,一般,*,*,*,*,*,*";
  spec.pos_strings[kNumberId] = "名詞,数,*,*,*,*,*,*";
  // The highest index set below is 21, which is why there are 22 entries; those not set stay 0.
  spec.rule_ids.assign(22, 0);
  spec.rule_ids[1] = kFixedReadingId;
  spec.rule_ids[4] = kNumberId;
  spec.rule_ids[5] = kNumberExpressionId;
  spec.rule_ids[21] = kCounterSuffixId;
  spec.range_tables.assign(22, {});
  spec.range_tables[21] = {{kCounterSuffixId, kCounterSuffixId}};
  spec.counter_suffixes = {{"本\tほん", "B"}, {"本\tぼん", "C"}};
  // The ids in the number tables below are positions in this list, so inserting a reading shifts
  // them: 万 has 7 for まん and 千 has 12 for せん.
  spec.readings = {"",     "いち", "に",   "さん", "じゅう", "ひゃく", "びゃく",
                   "まん", "ぼん", "ほん", "いっ", "ぽん",   "せん"};
  spec.outer_words = {{"万", 7}};
  spec.inner_words = {{"千", 12}, {"百", 5}, {"十", 4}};
  // Each half of a value is a reading index. 0x10009 is いち + ほん and becomes 0xA000B, いっ + ぽん;
  // likewise さん + ひゃく becomes さん + びゃく.
  spec.pair_rewrites = {
      {0x10009, 0xA000B}, {0x30005, 0x30006}, {0x30009, 0x30008}};
  spec.inner_prefixes = {{"一", 1}, {"三", 3}, {"二", 2}};
  spec.suffixes = {{"本", 9}};
  return spec;
}

}  // namespace testing
}  // namespace yarlo
