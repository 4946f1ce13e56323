/*
 * Splits Japanese text into words with readings and part-of-speech strings by finding cheap paths
 * through a lattice of candidate words, whose positions are byte offsets. A search checks its
 * input, fills a lattice span by span as the hints cut the text, and runs a forward pass that
 * leaves in each node its cheapest cost from the start. A single result is then read back along
 * the prev links, while the n-best search walks from the end with a priority queue and yields one
 * path per step. Every search shares the dictionary, connector and tables of one Impl and takes
 * its mutex, but has a lattice of its own. The tables have to pass a check during initialization,
 * because the search code indexes them without further tests.
 */
#include "zarvelclient/ime/yarlo/tokenizer/japanese_tokenizer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <queue>
#include <string>
#include <tuple>
#include <utility>

#include "base/logging.h"
#include "zarvelclient/ime/yarlo/base/number_util.h"
#include "zarvelclient/ime/yarlo/base/util.h"
#include "zarvelclient/ime/yarlo/converter/connector.h"
#include "zarvelclient/ime/yarlo/converter/lattice.h"
#include "zarvelclient/ime/yarlo/tokenizer/array_slice.h"
#include "zarvelclient/ime/yarlo/tokenizer/dictionary.h"
#include "zarvelclient/ime/yarlo/tokenizer/pos_matcher.h"

namespace yarlo {
namespace tokenizer {
namespace {

// Cost of words made up for text without a dictionary entry. WordCategory recognises unknown words
// by this exact value, so giving such a node another cost also changes how it is merged and
// labelled.
constexpr int32_t kUnknownCost = 100000;
// Cost that makes a word a last resort at the end of a fixed-reading stretch. It stays far below
// kMaxCost, so a path that has to pay it can still be compared with others.
constexpr int32_t kFixedReadingPenalty = 8388607;
// Charged once for a whole number expression, on its first piece; the later pieces cost 0.
constexpr int32_t kNumberExpressionCost = 550;
// Ceiling for path costs, 2^30 - 1. Saturating here leaves about as much room again below kIntMax,
// so that a transition cost can be added to a saturated cost without overflow.
constexpr int32_t kMaxCost = 1073741823;
constexpr int32_t kIntMax = 2147483647;
constexpr int kConnectorCacheSize = 1024;
// Rule ids and range tables that the tokenizer reads.
constexpr uint32_t kMinRuleIds = 22;
// The highest rule used below is 21, so both tables need at least 22 entries.
constexpr uint32_t kMinRangeTables = 22;
constexpr int kFixedReadingRule = 1;
constexpr int kNumberRule = 4;
constexpr int kNumberExpressionRule = 5;
constexpr int kCounterSuffixRule = 21;

const char kUnknownPos[] = "UNKNOWN,*,*,*,*,*,*,*";
const char kUndefinedPos[] = "不定,*,*,*,*,*,*,*";
const char kCounterSuffixPosPrefix[] = "名詞,接尾,助数詞,*,*,*,*,";

// Place names that begin with a numeral and are not numbers.
const char* const kNumberExceptions[] = {"三重", "千葉", "三輪", "千歳",
                                         "八千代"};

using HintSlice = ArraySlice<SegmentHint>;

// The hint type is not looked at. BuildLattice passes slices without BOUNDARY and FIXED_READING
// hints, so a match in such a slice means that no word may end or start at this byte.
bool HasHintAt(const HintSlice& hints, size_t pos) {
  for (const SegmentHint& hint : hints) {
    if (hint.position == static_cast<int32_t>(pos)) return true;
  }
  return false;
}

// Turns every token that the dictionary reports into a lattice node; keys
// that would end where a hint forbids a cut are skipped.
class NodeListBuilder : public Dictionary::Callback {
 public:
  NodeListBuilder(int begin_position, const HintSlice& hints,
                  NodeAllocator* allocator)
      : begin_position_(begin_position), hints_(hints), allocator_(allocator) {}

  ResultType OnKey(StringPiece key) override {
    if (hints_.empty()) return LOOKUP_CONTINUE;
    const size_t end = begin_position_ + key.size();
    // LOOKUP_NEXT_KEY drops only this key; longer keys that share its start are still offered.
    return HasHintAt(hints_, end) ? LOOKUP_NEXT_KEY : LOOKUP_CONTINUE;
  }

  ResultType OnToken(StringPiece, const Token& token) override {
    Node* node = allocator_->NewNode();
    CHECK(node) << "Node allocator couldn't allocate more nodes";
    node->lid = static_cast<uint16_t>(token.lid);
    node->rid = static_cast<uint16_t>(token.rid);
    node->wcost = token.cost;
    node->key = token.key;
    node->value = token.value;
    // Tokens are put at the front, so the finished list runs in the reverse of the order in which
    // the dictionary reported them. The nodes belong to the allocator, not to the builder.
    node->bnext = result_;
    result_ = node;
    return LOOKUP_CONTINUE;
  }

  Node* result() const { return result_; }

 private:
  const int begin_position_;
  const HintSlice hints_;
  NodeAllocator* const allocator_;
  Node* result_ = nullptr;
};

// Orders by unsigned bytes, and a string that is a prefix of another comes first: "ab" sorts
// before "abc". A table searched with this has to be sorted the same way. The zero-length case
// avoids handing memcmp a null pointer.
int CompareBytes(StringPiece a, StringPiece b) {
  const int n = std::min(a.size(), b.size());
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool Equals(StringPiece a, StringPiece b) {
  return a.size() == b.size() &&
         (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// Returns a view on the same bytes and checks no bounds; the caller keeps pos + n within s and the
// text alive.
StringPiece Sub(StringPiece s, size_t pos, size_t n) {
  return StringPiece(s.data() + pos, static_cast<int>(n));
}

// Byte length of the character at `p`, at least 1 and at most `left`.
size_t CharLength(const char* p, size_t left) {
  // Callers add the result to a position in a loop: 0 would stall them, and the full length
  // announced by a truncated character would carry them past the end of the span.
  const size_t n = Util::Utf8CharLength(p);
  return std::max<size_t>(1, std::min(n, left));
}

// Length of the katakana run at the start of `text`.
size_t KatakanaRunLength(StringPiece text) {
  const char* begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  while (p < end) {
    size_t mblen = 0;
    const char32 c = Util::Utf8ToCodePoint(p, end, &mblen);
    // Bytes that do not decode end the run; going on with a length of 0 would loop forever.
    if (mblen == 0) break;
    // The long vowel mark U+30FC counts only after another katakana character, and the middle dot
    // U+30FB ends the run. "カード" gives 9 bytes, while a text that starts with "ー" gives 0.
    if (c == 0x30FC) {
      if (p == begin) break;
    } else if (c == 0x30FB || Util::ScriptTypeOfChar(c) != SCRIPT_KATAKANA) {
      break;
    }
    p += mblen;
  }
  return static_cast<size_t>(p - begin);
}

}  // namespace

// Narrows [lo, hi) one query byte at a time to the entries that share the first k + 1 bytes, until
// no entry continues the match or the query ends. The result is the first remaining entry if its
// key is exactly the k matched bytes, otherwise end. With the keys "a" and "ab", the query "abx"
// stops at k = 2 and yields "ab". The entries have to be sorted by unsigned bytes.
const StringIdEntry* FindPrefixEntry(const StringIdEntry* begin,
                                     const StringIdEntry* end,
                                     StringPiece query) {
  // Below this test lo always points at an entry, because the range is only ever replaced by a
  // non-empty one. An empty table would make the final read of lo->key invalid.
  if (begin == end) return end;
  const StringIdEntry* lo = begin;
  const StringIdEntry* hi = end;
  int k = 0;
  while (k < query.size()) {
    const int b = static_cast<uint8_t>(query[k]);
    auto byte_at = [k](const StringIdEntry& e) {
      // A key that has ended counts as byte 0, which keeps it ahead of its longer continuations,
      // as in the sorted table.
      return k < e.key.size() ? static_cast<uint8_t>(e.key[k]) : 0;
    };
    const StringIdEntry* nlo = std::lower_bound(
        lo, hi, b,
        [&](const StringIdEntry& e, int v) { return byte_at(e) < v; });
    const StringIdEntry* nhi = std::upper_bound(
        nlo, hi, b,
        [&](int v, const StringIdEntry& e) { return v < byte_at(e); });
    if (nlo == nhi) break;
    lo = nlo;
    hi = nhi;
    ++k;
  }
  return Equals(lo->key, StringPiece(query.data(), k)) ? lo : end;
}

// An empty prefix matches any text. The fixed-reading search relies on this for words whose
// reading is empty, and it is the reason why CheckDataSet refuses empty keys in the number tables.
bool StartsWith(StringPiece text, StringPiece prefix) {
  if (text.size() < prefix.size()) return false;
  return prefix.size() == 0 ||
         std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// Binary search, so the pairs have to be sorted by their first string in the order of
// CompareBytes. Returns end if there is no equal key.
const StringPair* FindExactPair(const StringPair* begin, const StringPair* end,
                                StringPiece query) {
  const StringPair* it = std::lower_bound(
      begin, end, query, [](const StringPair& e, StringPiece q) {
        return CompareBytes(e.first, q) < 0;
      });
  if (it != end && Equals(it->first, query)) return it;
  return end;
}

// Cuts at the last underscore: "a_b_c" becomes "a_b", and a string without one comes back whole.
// The result is a view into the argument's bytes. Scanning bytes works for UTF-8, where '_' never
// occurs inside a multi-byte character.
StringPiece StripReadingSuffix(StringPiece reading) {
  for (int i = reading.size() - 1; i >= 0; --i) {
    if (reading[i] == '_') return StringPiece(reading.data(), i);
  }
  return reading;
}

// Everything a search needs, built once from one data set.
class JapaneseTokenizer::Impl {
 public:
  Impl() = default;
  ~Impl() {
    allocated_data_set_.reset();
    pos_matcher_.reset();
    pos_string_array_.clear();
    codec_.reset();
  }

  // Both Init overloads take ownership of the codec, also when they fail.
  bool Init(const char* image, int32_t size,
            dictionary::SystemDictionaryCodecInterface* codec);
  bool Init(const DataSet& dataset,
            dictionary::SystemDictionaryCodecInterface* codec);

  bool CheckInput(StringPiece text,
                  const std::vector<SegmentHint>& hints) const;
  bool Tokenize(StringPiece text, const std::vector<SegmentHint>& hints,
                std::vector<SegmentedWord>* words);

  void BuildLattice(StringPiece text, const std::vector<SegmentHint>& hints,
                    Lattice* lattice);
  void RunViterbi(Lattice* lattice);
  // The cost depends on the right id of the left word and the left id of the right word. Callers
  // hold search_mutex_, since all searches share one connector.
  int TransitionCost(const Node* left, const Node* right) {
    return connector_->GetTransitionCost(left->rid, right->lid);
  }
  // Appends the words of the path nodes (BOS and EOS excluded).
  void AssembleWords(const std::vector<Node*>& path,
                     const std::vector<SegmentHint>& hints, bool move_strings,
                     std::vector<SegmentedWord>* words) const;

  // Lets NBestSearch take the same lock as Tokenize for its setup and for each further step.
  std::mutex& search_mutex() { return search_mutex_; }

 private:
  bool CheckDataSet(const DataSet& dataset) const;
  void AddWords(StringPiece text, size_t begin, size_t end,
                const HintSlice& no_boundary_hints, Lattice* lattice);
  void AddNumberExpressions(StringPiece text, size_t begin, size_t end,
                            const HintSlice& no_boundary_hints,
                            Lattice* lattice);
  void AddFixedReadingWords(StringPiece text, size_t begin, size_t end,
                            const std::string& reading, Lattice* lattice);
  void ApplyFixedReading(size_t begin, size_t end, const std::string& reading,
                         Lattice* lattice);
  bool ParseNumberExpression(
      StringPiece rest, std::vector<std::pair<StringPiece, StringPiece>>* out,
      bool* counter_suffix) const;
  size_t ParseNumberGroups(StringPiece rest,
                           std::vector<std::pair<size_t, uint16_t>>* pieces,
                           size_t start) const;
  size_t ParseNumberPart(StringPiece rest,
                         std::vector<std::pair<size_t, uint16_t>>* pieces,
                         size_t start) const;
  int WordCategory(const Node& node) const;
  void GetPosStrings(const Node& node, std::string* left_pos,
                     std::string* right_pos) const;

  // Serializes the use of the connector and dictionary. An n-best search holds it only during a
  // step, so several iterators and Tokenize calls can take turns on one Impl.
  std::mutex search_mutex_;
  std::unique_ptr<Connector> connector_;
  Dictionary dictionary_;
  // The dictionary is opened with a plain pointer to this codec, so it has to stay in place as
  // long as lookups are made.
  std::unique_ptr<dictionary::SystemDictionaryCodecInterface> codec_;
  // Indexed by part-of-speech id. The entries are views of the data set's strings, so that data
  // has to outlive this object.
  std::vector<StringPiece> pos_string_array_;
  std::unique_ptr<POSMatcher> pos_matcher_;
  uint16_t number_id_ = 0;
  uint16_t number_expression_id_ = 0;
  uint16_t counter_suffix_id_ = 0;
  uint16_t fixed_reading_id_ = 0;
  // This pointer and the table pointers that follow are copied from the data set in Init; the
  // tables themselves are neither copied nor owned through them.
  const StringPair* counter_suffixes_begin_ = nullptr;
  const StringPair* counter_suffixes_end_ = nullptr;
  const char* const* kanji_number_readings_ = nullptr;
  uint32_t kanji_number_readings_size_ = 0;
  const StringIdEntry* kanji_number_outer_words_ = nullptr;
  uint32_t kanji_number_outer_words_size_ = 0;
  const StringIdEntry* kanji_number_inner_words_ = nullptr;
  uint32_t kanji_number_inner_words_size_ = 0;
  const Uint32Pair* pair_rewrites_begin_ = nullptr;
  const Uint32Pair* pair_rewrites_end_ = nullptr;
  const StringIdEntry* inner_prefixes_begin_ = nullptr;
  const StringIdEntry* inner_prefixes_end_ = nullptr;
  const StringIdEntry* suffixes_begin_ = nullptr;
  const StringIdEntry* suffixes_end_ = nullptr;
  // Filled by ReadDataSet when the tokenizer is built from an image; stays null when a DataSet is
  // passed in directly.
  std::unique_ptr<AllocatedDataSet> allocated_data_set_;
};

bool JapaneseTokenizer::Impl::Init(
    const char* image, int32_t size,
    dictionary::SystemDictionaryCodecInterface* codec) {
  // Owned from the first statement on, so that the codec is freed if the image cannot be read.
  codec_.reset(codec);
  allocated_data_set_.reset(new AllocatedDataSet);
  DataSet dataset;
  if (!ReadDataSet(StringPiece(image, size), allocated_data_set_.get(),
                   &dataset)) {
    LOG(ERROR) << "Model data is broken or has an unexpected format. "
               << "Possibly, the provided data is old and incompatible "
               << "with the current tokenizer version.";
    return false;
  }
  // The other overload takes ownership again, so the pointer is released here; otherwise its reset
  // would delete the codec it is about to use. The local DataSet may go away because only the
  // pointers in it are kept.
  return Init(dataset, codec_.release());
}

bool JapaneseTokenizer::Impl::Init(
    const DataSet& dataset, dictionary::SystemDictionaryCodecInterface* codec) {
  codec_.reset(codec);
  if (codec_ == nullptr) {
    LOG(ERROR) << "Failed to allocate codec.";
    return false;
  }
  if (!dictionary_.OpenFromImage(codec_.get(), dataset.dictionary_data,
                                 static_cast<int>(dataset.dictionary_size))) {
    LOG(ERROR) << "Failed to initialize dictionary.";
    return false;
  }
  connector_ = Connector::Create(dataset.connection_data,
                                 static_cast<int>(dataset.connection_size),
                                 kConnectorCacheSize);
  if (connector_ == nullptr) {
    LOG(ERROR) << "Failed to allocate connector.";
    return false;
  }
  // Has to come after the dictionary and the connector are open, since it asks them for their
  // largest id and size, and before anything below reads the rule and number tables.
  if (!CheckDataSet(dataset)) return false;
  pos_string_array_.assign(dataset.pos_strings_size, StringPiece());
  for (uint32_t i = 0; i < dataset.pos_strings_size; ++i) {
    const char* s = dataset.pos_strings[i];
    // A null entry keeps its empty view, so the index still equals the part-of-speech id.
    if (s != nullptr) pos_string_array_[i] = StringPiece(s, std::strlen(s));
  }
  pos_matcher_.reset(
      new POSMatcher(dataset.rule_id_table, dataset.range_tables));
  number_id_ = pos_matcher_->GetRuleId(kNumberRule);
  number_expression_id_ = pos_matcher_->GetRuleId(kNumberExpressionRule);
  counter_suffix_id_ = pos_matcher_->GetRuleId(kCounterSuffixRule);
  fixed_reading_id_ = pos_matcher_->GetRuleId(kFixedReadingRule);
  counter_suffixes_begin_ = dataset.counter_suffix_pronunciation_types_begin;
  counter_suffixes_end_ = dataset.counter_suffix_pronunciation_types_end;
  kanji_number_readings_ = dataset.kanji_number_readings;
  kanji_number_readings_size_ = dataset.kanji_number_readings_size;
  kanji_number_outer_words_ = dataset.kanji_number_outer_words;
  kanji_number_outer_words_size_ = dataset.kanji_number_outer_words_size;
  kanji_number_inner_words_ = dataset.kanji_number_inner_words;
  kanji_number_inner_words_size_ = dataset.kanji_number_inner_words_size;
  pair_rewrites_begin_ = dataset.kanji_number_pair_rewrites_begin;
  pair_rewrites_end_ = dataset.kanji_number_pair_rewrites_end;
  inner_prefixes_begin_ = dataset.kanji_number_inner_prefixes_begin;
  inner_prefixes_end_ = dataset.kanji_number_inner_prefixes_end;
  suffixes_begin_ = dataset.kanji_number_suffixes_begin;
  suffixes_end_ = dataset.kanji_number_suffixes_end;
  return true;
}

// Checks every id that a search will use against the tables it indexes, so
// that no lookup can leave them.
bool JapaneseTokenizer::Impl::CheckDataSet(const DataSet& dataset) const {
  // Comes first because the loop over the rules below reads rule_id_table at indexes up to 21.
  if (dataset.rule_id_count < kMinRuleIds ||
      dataset.range_table_count < kMinRangeTables) {
    LOG(ERROR) << "Data set is broken: " << dataset.rule_id_count
               << " rule ids and " << dataset.range_table_count
               << " range tables, at least " << kMinRuleIds << " and "
               << kMinRangeTables << " are needed";
    return false;
  }
  // Part-of-speech ids index both the POS strings and the matrix.
  const uint32_t pos_limit = std::min<uint32_t>(
      dataset.pos_strings_size, static_cast<uint32_t>(connector_->size()));
  if (pos_limit == 0) {
    LOG(ERROR) << "Data set is broken: no part-of-speech ids";
    return false;
  }
  // These ids are written into lattice nodes by the search itself, so they have to meet the same
  // limit as the dictionary's ids.
  for (int rule : {kFixedReadingRule, kNumberRule, kNumberExpressionRule,
                   kCounterSuffixRule}) {
    if (dataset.rule_id_table[rule] >= pos_limit) {
      LOG(ERROR) << "Data set is broken: rule " << rule << " has id "
                 << dataset.rule_id_table[rule] << ", ids end at " << pos_limit;
      return false;
    }
  }
  if (dictionary_.max_pos_id() >= pos_limit) {
    LOG(ERROR) << "Data set is broken: the dictionary uses id "
               << dictionary_.max_pos_id() << ", ids end at " << pos_limit;
    return false;
  }
  const uint32_t readings = dataset.kanji_number_readings_size;
  auto check_words = [readings](const StringIdEntry* begin, size_t size,
                                const char* table) {
    for (size_t i = 0; i < size; ++i) {
      // An empty key would match everywhere and give pieces of no length, with which the number
      // parser would not advance. The id is used later to index the readings without another test.
      if (begin[i].key.empty() || begin[i].id >= readings) {
        LOG(ERROR) << "Data set is broken: entry " << i << " of " << table
                   << " is empty or has reading id " << begin[i].id << " of "
                   << readings;
        return false;
      }
    }
    return true;
  };
  if (!check_words(dataset.kanji_number_outer_words,
                   dataset.kanji_number_outer_words_size, "outer words") ||
      !check_words(dataset.kanji_number_inner_words,
                   dataset.kanji_number_inner_words_size, "inner words") ||
      !check_words(dataset.kanji_number_inner_prefixes_begin,
                   dataset.kanji_number_inner_prefixes_end -
                       dataset.kanji_number_inner_prefixes_begin,
                   "inner prefixes") ||
      !check_words(dataset.kanji_number_suffixes_begin,
                   dataset.kanji_number_suffixes_end -
                       dataset.kanji_number_suffixes_begin,
                   "suffixes")) {
    return false;
  }
  for (const Uint32Pair* p = dataset.kanji_number_pair_rewrites_begin;
       p != dataset.kanji_number_pair_rewrites_end; ++p) {
    // The value packs two reading ids, the left one in the high 16 bits and the right one in the
    // low 16: 0x00030007 stands for 3 and 7. Both replace ids that were checked above, so both
    // need the same limit.
    if ((p->second >> 16) >= readings || (p->second & 0xFFFF) >= readings) {
      LOG(ERROR) << "Data set is broken: pair rewrite " << p->first
                 << " gives reading ids outside the table";
      return false;
    }
  }
  return true;
}

bool JapaneseTokenizer::Impl::CheckInput(
    StringPiece text, const std::vector<SegmentHint>& hints) const {
  if (text.empty()) {
    LOG(ERROR) << "Input is empty";
    return false;
  }
  if (static_cast<size_t>(text.size()) > Lattice::kMaxKeyLength) {
    LOG(ERROR) << "Input is too long: " << text.size() << " bytes, at most "
               << Lattice::kMaxKeyLength;
    return false;
  }
  // End of the last BOUNDARY or FIXED_READING stretch. No later hint may start before it; a fixed
  // reading at 3 with length 6 sets it to 9, so a next hint at 6 is refused and one at 9 is
  // accepted.
  int64_t span_end = 0;
  for (size_t i = 0; i < hints.size(); ++i) {
    const SegmentHint& hint = hints[i];
    int64_t end = hint.position;
    // Added in 64 bits, so that a large position and length cannot wrap round to a value that
    // passes the test.
    if (hint.type == SegmentHint::FIXED_READING) {
      end = static_cast<int64_t>(hint.position) + hint.length;
      // A fixed reading has to cover at least one byte, as the CHECKs on begin < end require. The
      // end of -1 makes the common test below fail.
      if (hint.length < 1) end = -1;
    }
    if (hint.position < span_end || end < hint.position || end > text.size()) {
      LOG(ERROR) << "Hint " << i << " at " << hint.position
                 << " is out of order or outside the text";
      return false;
    }
    // Other hints do not move the limit, so they are held only to the text and to the last
    // stretch, not to an order among themselves.
    if (hint.type == SegmentHint::FIXED_READING ||
        hint.type == SegmentHint::BOUNDARY) {
      span_end = end;
    }
  }
  return true;
}

void JapaneseTokenizer::Impl::BuildLattice(
    StringPiece text, const std::vector<SegmentHint>& hints, Lattice* lattice) {
  lattice->SetKey(text);
  const SegmentHint* all = hints.data();
  // begin is where the current span starts and first is the index of its first hint. Each BOUNDARY
  // or FIXED_READING hint closes the span, and words are looked up only within one, so none can
  // cross. With 12 bytes of text and a fixed reading at 3 of length 6, the spans are 0 to 3, 3 to
  // 9 and 9 to 12.
  size_t begin = 0;
  size_t first = 0;
  for (size_t i = 0; i < hints.size(); ++i) {
    const SegmentHint& hint = hints[i];
    if (hint.type != SegmentHint::BOUNDARY &&
        hint.type != SegmentHint::FIXED_READING) {
      continue;
    }
    const HintSlice slice(all + first, all + i);
    const size_t pos = static_cast<size_t>(hint.position);
    // Spans are filled from left to right, and ordinary words before number expressions, because
    // both steps start a word only where an earlier one ends.
    AddWords(text, begin, pos, slice, lattice);
    AddNumberExpressions(text, begin, pos, slice, lattice);
    if (hint.type == SegmentHint::BOUNDARY) {
      begin = pos;
    } else {
      const size_t end = pos + static_cast<size_t>(hint.length);
      AddFixedReadingWords(text, pos, end, hint.reading, lattice);
      // Needs the words just added for this stretch, and links them before the forward pass runs
      // over the lattice.
      ApplyFixedReading(pos, end, hint.reading, lattice);
      begin = end;
    }
    first = i + 1;
  }
  // The text after the last closing hint; without any such hint this is the whole text.
  const HintSlice slice(all + first, all + hints.size());
  AddWords(text, begin, text.size(), slice, lattice);
  AddNumberExpressions(text, begin, text.size(), slice, lattice);
}

void JapaneseTokenizer::Impl::AddWords(StringPiece text, size_t begin,
                                       size_t end,
                                       const HintSlice& no_boundary_hints,
                                       Lattice* lattice) {
  CHECK(begin <= end);
  for (size_t pos = begin; pos < end; ++pos) {
    // If no word ends here, no path could enter a word that starts here. This also passes over the
    // bytes inside a character that was added as a whole.
    if (lattice->end_nodes(pos) == nullptr) continue;
    if (pos != 0 && HasHintAt(no_boundary_hints, pos)) continue;
    // The view stops at the end of the span, which limits the katakana run, the dictionary lookup
    // and the unknown character alike.
    const StringPiece rest = Sub(text, pos, end - pos);

    // A katakana run is offered as one unknown word with its hiragana as reading, in addition to
    // what the dictionary finds; the high cost lets known words win.
    const size_t run = KatakanaRunLength(rest);
    if (run > 0) {
      Node* node = lattice->NewNode();
      node->key.assign(rest.data(), run);
      Util::KatakanaToHiragana(Sub(rest, 0, run), &node->value);
      node->wcost = kUnknownCost;
      lattice->Insert(pos, node);
    }

    NodeListBuilder builder(static_cast<int>(pos), no_boundary_hints,
                            lattice->node_allocator());
    dictionary_.LookupPrefix(rest, &builder);
    // The single-character fallback below is made only if the dictionary has nothing here. It
    // keeps the lattice connected where the text is unknown.
    if (builder.result() != nullptr) {
      lattice->Insert(pos, builder.result());
      continue;
    }

    // One unknown character, grown over the cuts that hints forbid.
    size_t len = CharLength(rest.data(), rest.size());
    // With 3-byte characters at position 0 and a forbidden cut at 3, the node takes 6 bytes.
    while (pos + len < end && HasHintAt(no_boundary_hints, pos + len)) {
      len += CharLength(text.data() + pos + len, end - pos - len);
    }
    Node* node = lattice->NewNode();
    node->key.assign(rest.data(), len);
    node->value = node->key;
    node->wcost = kUnknownCost;
    const Node* left = lattice->end_nodes(pos);
    // A space after a number, where that number is the only word that ends here, is treated as
    // part of it. AssembleWords then joins "1", " " and "2" into one word. Testing enext makes
    // sure that no other word ends at this place.
    if (node->key == " " && left->enext == nullptr && left->rid == number_id_) {
      node->lid = node->rid = number_id_;
    }
    // A byte sequence that does not decode is not a digit.
    if (NumberUtil::IsDigitString(node->key)) {
      node->lid = node->rid = number_id_;
    }
    lattice->Insert(pos, node);
  }
}

void JapaneseTokenizer::Impl::AddFixedReadingWords(StringPiece text,
                                                   size_t begin, size_t end,
                                                   const std::string& reading,
                                                   Lattice* lattice) {
  CHECK(begin < end);
  // One node for the whole stretch with the requested reading. It gives the stretch a path even if
  // no sequence of dictionary words spells that reading, and its cost keeps it behind those that
  // do.
  Node* fallback = lattice->NewNode();
  fallback->key.assign(text.data() + begin, end - begin);
  fallback->value = reading;
  fallback->lid = fallback->rid = fixed_reading_id_;
  fallback->wcost = kFixedReadingPenalty;
  lattice->Insert(begin, fallback);
  // Words are added at every byte, whether or not something ends there. Those that no path reaches
  // keep a null prev in the forward pass and are skipped by both searches.
  for (size_t pos = begin; pos < end; ++pos) {
    NodeListBuilder builder(static_cast<int>(pos), HintSlice(),
                            lattice->node_allocator());
    dictionary_.LookupPrefix(Sub(text, pos, end - pos), &builder);
    Node* head = nullptr;
    Node* tail = nullptr;
    for (Node* node = builder.result(); node != nullptr;) {
      // Saved first, because bnext is overwritten when the node is moved to the filtered list.
      Node* next = node->bnext;
      const StringPiece v = StripReadingSuffix(node->value);
      // A coarse filter: the word's reading has to occur somewhere in the requested one. For
      // "とうきょう" a word read "きょう" is kept; whether it fits in its place is decided in
      // ApplyFixedReading.
      if (v.empty() ||
          reading.find(v.data(), 0, v.size()) != std::string::npos) {
        node->bnext = nullptr;
        if (tail == nullptr) {
          head = node;
        } else {
          tail->bnext = node;
        }
        tail = node;
      }
      node = next;
    }
    // head is still null if no word passed the filter, so Insert is also called with an empty
    // list.
    lattice->Insert(pos, head);
  }
}

// Finds the cheapest chain of words that covers [begin, end) and whose joined readings equal the
// requested one, then ties its nodes together. It is a shortest-path search over states of a node
// and the number of reading bytes matched so far; the second part is needed because one node can
// be reached after different amounts of the reading. A queue entry is extended by the words that
// start where its node ends.
void JapaneseTokenizer::Impl::ApplyFixedReading(size_t begin, size_t end,
                                                const std::string& reading,
                                                Lattice* lattice) {
  CHECK(begin < end);
  using StateKey = std::pair<Node*, size_t>;
  struct StateValue {
    int64_t cost;
    bool has_pred;
    StateKey pred;
  };
  // (cost, −matched, order, node, matched): lowest cost first, then the
  // longer match, then the order in which the states were made.
  using QueueEntry = std::tuple<int64_t, int64_t, uint64_t, Node*, size_t>;
  std::map<StateKey, StateValue> table;
  std::priority_queue<QueueEntry, std::vector<QueueEntry>,
                      std::greater<QueueEntry>>
      queue;
  // Rises with each queued state, so equal costs and matches are settled by insertion order and
  // never by node addresses, which could differ between runs.
  uint64_t order = 0;
  const StringPiece full(reading);

  for (Node* n = lattice->begin_nodes(begin); n != nullptr; n = n->bnext) {
    if (n->node_type != Node::NOR_NODE || n->end_pos > end) continue;
    const StringPiece v = StripReadingSuffix(n->value);
    if (!StartsWith(full, v)) continue;
    const StateKey key(n, v.size());
    // The cost of entering the stretch is left out, since the word before it is chosen only in the
    // forward pass.
    table[key] = {n->wcost, false, StateKey()};
    queue.emplace(n->wcost, -static_cast<int64_t>(v.size()), order++, n,
                  v.size());
  }
  while (!queue.empty()) {
    const QueueEntry top = queue.top();
    queue.pop();
    const int64_t cost = std::get<0>(top);
    Node* node = std::get<3>(top);
    const size_t matched = std::get<4>(top);
    auto found = table.find(StateKey(node, matched));
    // An entry is not removed from the queue when a cheaper way to its state turns up. This skips
    // the outdated one.
    if (found != table.end() && found->second.cost < cost) continue;
    for (Node* r = lattice->begin_nodes(node->end_pos); r != nullptr;
         r = r->bnext) {
      if (r->node_type != Node::NOR_NODE || r->end_pos > end) continue;
      const StringPiece v = StripReadingSuffix(r->value);
      if (!StartsWith(Sub(full, matched, full.size() - matched), v)) continue;
      const StateKey next(r, matched + v.size());
      const int64_t next_cost = cost + TransitionCost(node, r) + r->wcost;
      auto it = table.find(next);
      // Only a strictly lower cost replaces a state, so the first way found wins a tie.
      if (it != table.end() && it->second.cost <= next_cost) continue;
      table[next] = {next_cost, true, StateKey(node, matched)};
      queue.emplace(next_cost, -static_cast<int64_t>(next.second), order++, r,
                    next.second);
    }
  }

  Node* best = nullptr;
  int64_t best_cost = 0;
  for (Node* n = lattice->end_nodes(end); n != nullptr; n = n->enext) {
    // A node that ends at the right place counts only if the complete reading was used up on the
    // way to it.
    auto it = table.find(StateKey(n, reading.size()));
    if (it == table.end()) continue;
    if (best == nullptr || it->second.cost < best_cost) {
      best = n;
      best_cost = it->second.cost;
    }
  }
  if (best == nullptr) return;
  for (Node* n = lattice->end_nodes(end); n != nullptr; n = n->enext) {
    // Raises every other word that ends here to the penalty, so that a path around the chosen
    // chain is expensive. It stays possible, though.
    if (n != best) n->wcost = kFixedReadingPenalty;
  }
  StateKey state(best, reading.size());
  while (true) {
    const StateValue& value = table[state];
    if (!value.has_pred) break;
    // Both directions are needed: fixed_prev makes the forward pass take this predecessor without
    // comparing, and next keeps the predecessor from being joined to any other word. The first
    // node of the chain gets no fixed_prev and is free to follow any word.
    state.first->fixed_prev = value.pred.first;
    value.pred.first->next = state.first;
    state = value.pred;
  }
}

// Reads one group of a number: repeatedly an optional inner prefix and then an inner word,
// appending a piece for each. It returns the bytes consumed. A prefix without a following word
// still counts and ends the group.
size_t JapaneseTokenizer::Impl::ParseNumberPart(
    StringPiece rest, std::vector<std::pair<size_t, uint16_t>>* pieces,
    size_t start) const {
  size_t total = 0;
  while (true) {
    size_t consumed = 0;
    const StringIdEntry* prefix =
        FindPrefixEntry(inner_prefixes_begin_, inner_prefixes_end_, rest);
    if (prefix != inner_prefixes_end_) {
      pieces->emplace_back(prefix->key.size(), prefix->id);
      consumed = prefix->key.size();
    }
    bool found = false;
    const StringPiece after = Sub(rest, consumed, rest.size() - consumed);
    for (size_t i = start; i < kanji_number_inner_words_size_; ++i) {
      const StringIdEntry& word = kanji_number_inner_words_[i];
      if (!StartsWith(after, word.key)) continue;
      pieces->emplace_back(word.key.size(), word.id);
      consumed += word.key.size();
      // Words have to follow the order of the table, so the search goes on behind the match and
      // each can occur once. If the next entry has the same reading id, it is passed over too:
      // when entries 2 and 3 share an id, a match on 2 continues at 4. The rising start also
      // guarantees that the loop ends.
      start = i + 1;
      if (start < kanji_number_inner_words_size_ &&
          kanji_number_inner_words_[start].id == word.id) {
        ++start;
      }
      found = true;
      break;
    }
    total += consumed;
    if (!found) return total;
    rest = Sub(rest, consumed, rest.size() - consumed);
  }
}

// Reads groups that are each closed by an outer word. The inner words start afresh in every group,
// while the outer ones can only move forward through their table. A group without an outer word
// ends the number and is included in the returned length.
size_t JapaneseTokenizer::Impl::ParseNumberGroups(
    StringPiece rest, std::vector<std::pair<size_t, uint16_t>>* pieces,
    size_t start) const {
  size_t total = 0;
  while (true) {
    const size_t n = ParseNumberPart(rest, pieces, 0);
    // Nothing was appended to pieces in this case, because the keys are not empty, so the pieces
    // still add up to total.
    if (n == 0) return total;
    const StringPiece after = Sub(rest, n, rest.size() - n);
    bool found = false;
    for (size_t i = start; i < kanji_number_outer_words_size_; ++i) {
      const StringIdEntry& word = kanji_number_outer_words_[i];
      if (!StartsWith(after, word.key)) continue;
      pieces->emplace_back(word.key.size(), word.id);
      const size_t used = n + word.key.size();
      total += used;
      rest = Sub(rest, used, rest.size() - used);
      start = i + 1;
      if (start < kanji_number_outer_words_size_ &&
          kanji_number_outer_words_[start].id == word.id) {
        ++start;
      }
      found = true;
      break;
    }
    if (!found) return total + n;
  }
}

bool JapaneseTokenizer::Impl::ParseNumberExpression(
    StringPiece rest, std::vector<std::pair<StringPiece, StringPiece>>* out,
    bool* counter_suffix) const {
  std::vector<std::pair<size_t, uint16_t>> pieces;
  const size_t parsed = ParseNumberGroups(rest, &pieces, 0);
  // No piece means that no number starts here; out and counter_suffix are left as they were.
  if (pieces.empty()) return false;
  const StringIdEntry* suffix = FindPrefixEntry(
      suffixes_begin_, suffixes_end_, Sub(rest, parsed, rest.size() - parsed));
  *counter_suffix = suffix != suffixes_end_;
  if (*counter_suffix) pieces.emplace_back(suffix->key.size(), suffix->id);
  for (size_t i = 1; i < pieces.size(); ++i) {
    // Adjusts the readings of neighbouring pieces to each other. The pair of ids 3 and 7 forms the
    // key 3 * 65536 + 7 = 196615, and the value found is split the same way. Pairs are taken from
    // left to right, so a new right id is already part of the next pair's key.
    const uint32_t key =
        (static_cast<uint32_t>(pieces[i - 1].second) << 16) | pieces[i].second;
    const Uint32Pair* it = std::lower_bound(
        pair_rewrites_begin_, pair_rewrites_end_, key,
        [](const Uint32Pair& e, uint32_t k) { return e.first < k; });
    if (it != pair_rewrites_end_ && it->first == key) {
      pieces[i - 1].second = static_cast<uint16_t>(it->second >> 16);
      pieces[i].second = static_cast<uint16_t>(it->second & 0xFFFF);
    }
  }
  out->clear();
  size_t offset = 0;
  for (const auto& piece : pieces) {
    // The id needs no test here, since CheckDataSet compared every word and rewrite id with the
    // table size. A null reading becomes an empty one. The surfaces point into rest and the
    // readings into the table, so neither is copied.
    const char* reading = kanji_number_readings_[piece.second];
    out->emplace_back(
        Sub(rest, offset, piece.first),
        reading == nullptr ? StringPiece() : StringPiece(reading));
    offset += piece.first;
  }
  return true;
}

void JapaneseTokenizer::Impl::AddNumberExpressions(
    StringPiece text, size_t begin, size_t end,
    const HintSlice& no_boundary_hints, Lattice* lattice) {
  CHECK(begin <= end);
  std::vector<std::pair<StringPiece, StringPiece>> parsed;
  size_t pos = begin;
  while (pos < end) {
    const StringPiece rest = Sub(text, pos, end - pos);
    bool counter_suffix = false;
    // The same conditions for a start as in AddWords; otherwise the search moves on by one
    // character.
    if (lattice->end_nodes(pos) == nullptr ||
        (pos != 0 && HasHintAt(no_boundary_hints, pos)) ||
        !ParseNumberExpression(rest, &parsed, &counter_suffix)) {
      pos += CharLength(rest.data(), rest.size());
      continue;
    }
    CHECK(!parsed.empty());
    bool exception = false;
    for (const char* name : kNumberExceptions) {
      if (StartsWith(rest, name)) exception = true;
    }
    if (exception) {
      // Skips only the first piece, so a number later in the same text can still be found.
      pos += std::max<size_t>(1, parsed[0].first.size());
      continue;
    }
    Node* prev = nullptr;
    for (size_t i = 0; i < parsed.size(); ++i) {
      Node* node = lattice->NewNode();
      node->key.assign(parsed[i].first.data(), parsed[i].first.size());
      node->value.assign(parsed[i].second.data(), parsed[i].second.size());
      // An expression of three pieces costs 550 + 0 + 0.
      node->wcost = i == 0 ? kNumberExpressionCost : 0;
      node->lid = node->rid = number_expression_id_;
      if (counter_suffix && i + 1 == parsed.size()) {
        // Only the last piece can be the suffix, and its id is what leads GetPosStrings to the
        // more specific counter labels.
        node->lid = node->rid = counter_suffix_id_;
      }
      lattice->Insert(pos, node);
      // pos ends up behind the whole expression, so no second one is started inside it.
      pos += parsed[i].first.size();
      if (prev != nullptr) {
        // The links bind the pieces, so a path takes the expression as a whole or not at all. The
        // last piece has no next and may be followed by any word.
        node->fixed_prev = prev;
        prev->next = node;
      }
      prev = node;
    }
  }
}

// Gives each node its cheapest predecessor and the cost of the path up to and including it. Going
// by rising position means that the words ending at pos have their costs before those starting
// there are handled.
void JapaneseTokenizer::Impl::RunViterbi(Lattice* lattice) {
  const size_t length = lattice->key().size();
  for (size_t pos = 0; pos <= length; ++pos) {
    for (Node* rnode = lattice->begin_nodes(pos); rnode != nullptr;
         rnode = rnode->bnext) {
      if (rnode->fixed_prev != nullptr) {
        rnode->prev = rnode->fixed_prev;
        // A tied node takes over its predecessor's cost unchanged: neither its own word cost nor
        // the transition between them is added. NextLocked relies on both nodes having the same
        // cost.
        rnode->cost = rnode->fixed_prev->cost;
        continue;
      }
      int32_t best = kIntMax;
      Node* best_node = nullptr;
      for (Node* lnode = lattice->end_nodes(pos); lnode != nullptr;
           lnode = lnode->enext) {
        // This word is reserved for its tied successor, which the branch above has already dealt
        // with, so rnode cannot be that successor.
        if (lnode->next != nullptr) {
          CHECK(lnode->next != rnode);
          continue;
        }
        // A word that no path reaches (a fixed-reading word where nothing
        // ends) is no predecessor, even when saturated costs tie.
        if (lnode->prev == nullptr && lnode->node_type != Node::BOS_NODE) {
          continue;
        }
        const int trans_cost = TransitionCost(lnode, rnode);
        // Tested by subtraction, because the sum itself could overflow before it was compared.
        CHECK(lnode->cost < kIntMax - trans_cost)
            << "lnode->cost + trans_cost >= INT_MAX, where " << lnode->cost
            << " + " << trans_cost << " >= " << kIntMax;
        const int32_t cost = lnode->cost + trans_cost;
        if (cost < best) {
          best = cost;
          best_node = lnode;
        }
      }
      // Without any usable predecessor prev stays null, which marks the node as unreached for
      // later positions, and the cost becomes kMaxCost. The limit is applied before wcost is
      // added: with a wcost of 100000, best is cut to kMaxCost - 100000 and the sum is kMaxCost.
      rnode->prev = best_node;
      rnode->cost = std::min(best, kMaxCost - rnode->wcost) + rnode->wcost;
    }
  }
}

// Returns 1 for numbers, 0 for unknown words and 2 for the rest; AssembleWords joins neighbours of
// category 0 or 1. Numbers are tested first because a digit missing from the dictionary also has
// kUnknownCost. ASCII and ideographic spaces fall into 2, so they separate unknown words instead
// of joining them.
int JapaneseTokenizer::Impl::WordCategory(const Node& node) const {
  if (node.lid == number_id_ && node.rid == number_id_) return 1;
  if (node.wcost == kUnknownCost && node.value != " " &&
      node.value != "\xE3\x80\x80") {
    return 0;
  }
  return 2;
}

void JapaneseTokenizer::Impl::GetPosStrings(const Node& node,
                                            std::string* left_pos,
                                            std::string* right_pos) const {
  CHECK(node.lid < pos_string_array_.size());
  CHECK(node.rid < pos_string_array_.size());
  if (WordCategory(node) == 0) {
    *left_pos = kUnknownPos;
    *right_pos = kUnknownPos;
    return;
  }
  if (pos_matcher_->IsInRange(kCounterSuffixRule, node.lid) &&
      pos_matcher_->IsInRange(kCounterSuffixRule, node.rid)) {
    const StringPiece reading = StripReadingSuffix(node.value);
    // The table key is the surface, a tab and the reading without its suffix: a node "本" with the
    // reading "ほん_x" is looked up as "本\tほん". The second string of the pair completes the label,
    // and a miss falls back to the ordinary strings.
    const std::string key =
        node.key + "\t" + std::string(reading.data(), reading.size());
    const StringPair* found =
        FindExactPair(counter_suffixes_begin_, counter_suffixes_end_, key);
    if (found != counter_suffixes_end_) {
      *left_pos = std::string(kCounterSuffixPosPrefix) +
                  std::string(found->second.data(), found->second.size());
      *right_pos = *left_pos;
    } else {
      pos_string_array_[node.lid].CopyToString(left_pos);
      pos_string_array_[node.rid].CopyToString(right_pos);
    }
    return;
  }
  // Id 0 is labelled as undefined instead of being looked up in the table; the two sides are
  // decided separately.
  if (node.lid == 0) {
    *left_pos = kUndefinedPos;
  } else {
    pos_string_array_[node.lid].CopyToString(left_pos);
  }
  if (node.rid == 0) {
    *right_pos = kUndefinedPos;
  } else {
    pos_string_array_[node.rid].CopyToString(right_pos);
  }
}

// Turns path nodes into words and joins runs of unknown characters or of numbers: the nodes "1",
// "2" and "3" give one word "123". A joined word keeps the part-of-speech strings of its first
// node.
void JapaneseTokenizer::Impl::AssembleWords(
    const std::vector<Node*>& path, const std::vector<SegmentHint>& hints,
    bool move_strings, std::vector<SegmentedWord>* words) const {
  int previous = 2;
  size_t node_position = 0;
  for (Node* node : path) {
    const int c = WordCategory(*node);
    bool boundary = false;
    for (const SegmentHint& hint : hints) {
      // A requested boundary holds even between two parts that would otherwise be joined.
      if (hint.type == SegmentHint::BOUNDARY &&
          hint.position == static_cast<int32_t>(node_position)) {
        boundary = true;
        break;
      }
    }
    // Read before the key may be moved away, since it is still needed to advance node_position.
    const size_t key_length = node->key.size();
    if (!words->empty() && c == previous && (c == 0 || c == 1) && !boundary) {
      words->back().surface += node->key;
      words->back().reading += node->value;
    } else {
      words->emplace_back();
      SegmentedWord& word = words->back();
      // Has to run before the move below, as it reads the node's key and value.
      GetPosStrings(*node, &word.left_pos, &word.right_pos);
      if (move_strings) {
        word.surface = std::move(node->key);
        word.reading = std::move(node->value);
      } else {
        word.surface = node->key;
        word.reading = node->value;
      }
      previous = c;
    }
    node_position += key_length;
  }
}

// Replaces words only on success; after a failure the caller's vector is unchanged.
bool JapaneseTokenizer::Impl::Tokenize(StringPiece text,
                                       const std::vector<SegmentHint>& hints,
                                       std::vector<SegmentedWord>* words) {
  if (!CheckInput(text, hints)) return false;
  // Taken after the input check, which reads nothing but its arguments.
  std::lock_guard<std::mutex> lock(search_mutex_);
  Lattice lattice;
  BuildLattice(text, hints, &lattice);
  RunViterbi(&lattice);
  // prev leads from EOS back to the start, so the next links are written along the way to let the
  // path be read in text order.
  for (Node* node = lattice.eos_nodes(); node->prev != nullptr;
       node = node->prev) {
    node->prev->next = node;
  }
  std::vector<Node*> path;
  size_t node_position = 0;
  for (Node* node = lattice.bos_nodes()->next; node != lattice.eos_nodes();
       node = node->next) {
    // Reached when the prev links from EOS did not lead back to BOS, which leaves a gap in the
    // next links.
    if (node == nullptr) {
      LOG(ERROR) << "No path through the lattice: node_position = "
                 << node_position << " key len = " << text.size();
      return false;
    }
    path.push_back(node);
    node_position += node->key.size();
  }
  words->clear();
  // The strings may be moved out of the nodes because this lattice is dropped on return.
  AssembleWords(path, hints, true, words);
  return true;
}

// The segmentations of one text in increasing order of cost: an A* search
// from EOS back to BOS over the costs that the forward pass left.
class NBestSearch {
 public:
  explicit NBestSearch(JapaneseTokenizer::Impl* tokenizer)
      : tokenizer_(tokenizer) {
    CHECK(tokenizer_);
  }

  // Fails only on input that CheckInput refuses. On success the search already stands on its first
  // result, or is done if there is none.
  bool Init(StringPiece text, const std::vector<SegmentHint>& hints) {
    if (!tokenizer_->CheckInput(text, hints)) return false;
    std::lock_guard<std::mutex> lock(tokenizer_->search_mutex());
    // Kept as a copy because GetWords needs the boundaries for every later result.
    hints_ = hints;
    tokenizer_->BuildLattice(text, hints_, &lattice_);
    tokenizer_->RunViterbi(&lattice_);
    pool_.reserve(256);
    Node* eos = lattice_.eos_nodes();
    // The search starts with EOS alone, which begins at the end of the text and whose cost is that
    // of the best path.
    Push(nullptr, eos, static_cast<int32_t>(text.size()), eos->wcost,
         eos->cost);
    // The locked variant, because the mutex is already held here and std::mutex cannot be locked
    // twice by one thread.
    NextLocked();
    return true;
  }

  void Next() {
    std::lock_guard<std::mutex> lock(tokenizer_->search_mutex());
    NextLocked();
  }

  bool Done() const { return current_best_ == nullptr && queue_.empty(); }

  void GetWords(std::vector<SegmentedWord>* words) const {
    CHECK(current_best_);
    CHECK(current_best_->node == lattice_.bos_nodes());
    CHECK(current_best_->next);
    words->clear();
    std::vector<Node*> path;
    // The chain runs from BOS towards EOS. It starts behind BOS, and EOS is left out as the one
    // element without a next.
    for (const AStarNode* a = current_best_->next; a->next != nullptr;
         a = a->next) {
      path.push_back(a->node);
    }
    // The strings are copied, not moved, since other results can pass through the same nodes.
    tokenizer_->AssembleWords(path, hints_, false, words);
  }

  int32_t GetCost() const {
    CHECK(current_best_);
    return current_best_->suffix_cost;
  }

 private:
  // A partial path from node to EOS, linked through next; many partial paths can share one tail.
  // path_len is the byte offset where node starts, which is the text still to be covered.
  // suffix_cost is the cost from node to EOS, and total_cost adds the forward cost of getting to
  // node, which orders the queue.
  struct AStarNode {
    const AStarNode* next;
    Node* node;
    int32_t path_len;
    int32_t suffix_cost;
    int32_t total_cost;
  };

  // A sum of 2^30 or more becomes kMaxCost, the same ceiling as in RunViterbi; smaller sums pass
  // unchanged.
  static int32_t Clamp(int64_t x) {
    return x >= (int64_t{1} << 30) ? kMaxCost : static_cast<int32_t>(x);
  }

  void Push(const AStarNode* next, Node* node, int32_t path_len,
            int32_t suffix_cost, int32_t total_cost) {
    // The elements are allocated one by one, so the pointers in queue_ and in next stay valid when
    // the pool's vector grows.
    pool_.emplace_back(
        new AStarNode{next, node, path_len, suffix_cost, total_cost});
    queue_.push_back(pool_.back().get());
    std::push_heap(queue_.begin(), queue_.end(), Greater);
  }

  // The comparison is reversed, because the standard heap functions put the largest element first
  // and the search needs the lowest total_cost.
  static bool Greater(const AStarNode* a, const AStarNode* b) {
    return a->total_cost > b->total_cost;
  }

  // Extends the cheapest partial path to the left until one that has reached BOS comes off the
  // queue. The remaining entries stay queued, so the next call goes on from there.
  void NextLocked() {
    while (!queue_.empty()) {
      std::pop_heap(queue_.begin(), queue_.end(), Greater);
      const AStarNode* astar_node = queue_.back();
      queue_.pop_back();
      CHECK(astar_node);
      CHECK(astar_node->node);
      if (astar_node->node == lattice_.bos_nodes()) {
        current_best_ = astar_node;
        return;
      }
      Node* rnode = astar_node->node;
      // A tied node has just one possible predecessor. total_cost is passed on unchanged because
      // the forward pass gave both nodes the same cost.
      if (rnode->fixed_prev != nullptr) {
        Node* lnode = rnode->fixed_prev;
        CHECK(astar_node->path_len >= static_cast<int32_t>(lnode->key.size()));
        Push(astar_node, lnode,
             astar_node->path_len - static_cast<int32_t>(lnode->key.size()),
             astar_node->suffix_cost + lnode->wcost, astar_node->total_cost);
        continue;
      }
      for (Node* lnode = lattice_.end_nodes(astar_node->path_len);
           lnode != nullptr; lnode = lnode->enext) {
        // In this lattice next is set only by tied words; the links that Tokenize writes along its
        // best path are in a lattice of its own.
        if (lnode->next != nullptr) {
          CHECK(lnode->next != astar_node->node);
          continue;
        }
        // The forward pass never reached this word, so no path through it leads back to BOS.
        if (lnode->prev == nullptr && lnode->node_type != Node::BOS_NODE) {
          continue;
        }
        const int64_t trans_cost = tokenizer_->TransitionCost(lnode, rnode);
        const int32_t suffix_cost =
            Clamp(astar_node->suffix_cost + trans_cost + lnode->wcost);
        const int32_t total_cost =
            Clamp(astar_node->suffix_cost + trans_cost + lnode->cost);
        CHECK(astar_node->path_len >= static_cast<int32_t>(lnode->key.size()));
        Push(astar_node, lnode,
             astar_node->path_len - static_cast<int32_t>(lnode->key.size()),
             suffix_cost, total_cost);
      }
    }
    // No path is left. This makes Done true, and GetWords and GetCost may no longer be called.
    current_best_ = nullptr;
  }

  // Not owned; the tokenizer has to outlive the search.
  JapaneseTokenizer::Impl* tokenizer_;
  Lattice lattice_;
  std::vector<SegmentHint> hints_;
  std::vector<const AStarNode*> queue_;
  // Owns every partial path until the search is destroyed, because finished results and queued
  // entries still point to shared tails.
  std::vector<std::unique_ptr<AStarNode>> pool_;
  const AStarNode* current_best_ = nullptr;
};

// Only creates the search; NBest runs its Init before the iterator is handed out.
JapaneseTokenizer::NBestIterator::NBestIterator(Impl* impl)
    : search_(new NBestSearch(impl)) {}
JapaneseTokenizer::NBestIterator::~NBestIterator() = default;
bool JapaneseTokenizer::NBestIterator::Done() const { return search_->Done(); }
void JapaneseTokenizer::NBestIterator::Next() { search_->Next(); }
void JapaneseTokenizer::NBestIterator::GetWords(
    std::vector<SegmentedWord>* words) const {
  search_->GetWords(words);
}
int32_t JapaneseTokenizer::NBestIterator::cost() const {
  return search_->GetCost();
}

// Creates no Impl, so one of the Init methods has to succeed before text can be processed.
JapaneseTokenizer::JapaneseTokenizer() = default;

JapaneseTokenizer::JapaneseTokenizer(
    const DataSet& dataset, dictionary::SystemDictionaryCodecInterface* codec)
    : impl_(new Impl) {
  // The constructors stop the program on broken data, whereas InitFromDataSet and InitFromImage
  // report it and return false.
  CHECK(impl_->Init(dataset, codec)) << "EmbeddedDataSet is broken.";
  initialized_ = true;
}

JapaneseTokenizer::JapaneseTokenizer(
    const char* serialized_dataset_4byte_aligned, int32_t size,
    dictionary::SystemDictionaryCodecInterface* codec)
    : impl_(new Impl) {
  CHECK(impl_->Init(serialized_dataset_4byte_aligned, size, codec))
      << "Serialized binary image is broken: size = " << size;
  initialized_ = true;
}

JapaneseTokenizer::~JapaneseTokenizer() = default;

bool JapaneseTokenizer::InitFromDataSet(
    const DataSet& dataset, dictionary::SystemDictionaryCodecInterface* codec) {
  // Destroys the previous Impl. Iterators from NBest keep a plain pointer to it, so none may be in
  // use at this point.
  impl_.reset(new Impl);
  initialized_ = impl_->Init(dataset, codec);
  // A failed Init can leave the new Impl half filled; initialized_ keeps Tokenize and NBest from
  // using it.
  if (!initialized_) {
    LOG(ERROR) << "Failed to initialize tokenizer from EmbeddedDataSet.";
  }
  return initialized_;
}

bool JapaneseTokenizer::InitFromImage(
    const char* image, int32_t size,
    dictionary::SystemDictionaryCodecInterface* codec) {
  impl_.reset(new Impl);
  initialized_ = impl_->Init(image, size, codec);
  if (!initialized_) {
    LOG(ERROR) << "Failed to initialize tokenizer from binary image.";
  }
  return initialized_;
}

bool JapaneseTokenizer::Tokenize(StringPiece text,
                                 const std::vector<SegmentHint>& hints,
                                 std::vector<SegmentedWord>* words) const {
  if (!initialized_) {
    LOG(ERROR) << "Tokenizer is not initialized.";
    return false;
  }
  return impl_->Tokenize(text, hints, words);
}

// Returns null if the tokenizer is not initialized or the input is refused. Otherwise the iterator
// already stands on the first result, so callers test Done before reading and call Next after. It
// must not outlive this tokenizer.
std::unique_ptr<JapaneseTokenizer::NBestIterator> JapaneseTokenizer::NBest(
    StringPiece text, const std::vector<SegmentHint>& hints) const {
  if (!initialized_) {
    LOG(ERROR) << "Tokenizer is not initialized.";
    return nullptr;
  }
  std::unique_ptr<NBestIterator> iterator(new NBestIterator(impl_.get()));
  if (!iterator->search_->Init(text, hints)) return nullptr;
  return iterator;
}

}  // namespace tokenizer
}  // namespace yarlo
