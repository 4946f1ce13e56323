// Test-only writer of suffix-lexicon blocks from words, endings and
// attribute sets.
#ifndef ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_SUFFIX_LEXICON_SUFFIX_LEXICON_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_SUFFIX_LEXICON_SUFFIX_LEXICON_TESTUTIL_H_

#include <map>
#include <string>
#include <vector>

#include "i18n/utf8/utf8.h"
#include "nlp/morphology/morphology.h"
#include "zovoru/kelvo/engine/common/core/marisa_key_value_trie-inl.h"
#include "zovoru/tts/engine/learning/grad_boost/model_testutil.h"

namespace zovoru {
namespace tts {
namespace nlp {
namespace morphology {
namespace testutil {

using grad_boost::testutil::Le32;

// Describes a lexicon before encoding. Set ids are positions in sets, or 0xFFFF for no analyses;
// they are not checked, so a test can store an id that is out of range.
struct LexiconSpec {
  std::string language = "ru";
  int digits_kept = 0;
  bool case_insensitive = true;
  // Keys as words or endings, not yet reversed; values are set ids.
  std::map<std::string, uint32> words;
  std::map<std::string, uint32> endings;
  // Each set: its analyses (an element 0xFFFFFFFF between them).
  std::vector<std::vector<::nlp::morphology::AttributeMap>> sets;
  // Raw index table and elements, used instead of `sets` when not empty.
  std::vector<uint32> raw_elements;
  // Stored as it stands, and only when raw_elements is not empty.
  uint32 num_sets_override = 0;
};

// Reverses by code point to match the lexicon's own keys, but does not change case: keys for a
// case-insensitive lexicon must be given in lower case.
inline std::string Reversed(const std::string& text) {
  std::vector<std::string> chars;
  size_t i = 0;
  while (i < text.size()) {
    int rune;
    const int n = DecodeRune(&rune, text.data() + i);
    chars.push_back(text.substr(i, n));
    i += n;
  }
  std::string out;
  for (size_t k = chars.size(); k-- > 0;) out += chars[k];
  return out;
}

inline std::string TrieBlob(const std::map<std::string, uint32>& entries) {
  kelvo::MarisaKeyValueTrie<uint32> trie;
  for (const auto& e : entries) trie.Add(Reversed(e.first), e.second);
  EXPECT_TRUE(trie.Build(0));
  return kelvo::testutil::Saved(
      [&](FileResource* out) { return trie.Save(out); });
}

inline std::string LexiconBlob(const LexiconSpec& spec) {
  std::vector<std::string> keys;
  for (const auto& set : spec.sets) {
    for (const auto& analysis : set) {
      for (const auto& e : analysis) {
        // The marker byte keeps a name apart from a value with the same text; the lexicon removes
        // it again when it restores the name.
        keys.push_back(e.first + "\x01");
        keys.push_back(e.second.empty() ? "+++" : e.second);
      }
    }
  }
  if (keys.empty()) keys.push_back("+++");
  std::map<std::string, uint32> ids;
  const std::string dictionary =
      grad_boost::testutil::DictionaryBlob(keys, &ids);
  std::vector<uint32> elements = spec.raw_elements;
  uint32 num_sets = spec.num_sets_override;
  if (elements.empty()) {
    num_sets = static_cast<uint32>(spec.sets.size());
    std::vector<uint32> body;
    std::vector<uint32> table;
    for (size_t s = 0; s < spec.sets.size(); ++s) {
      const size_t begin = body.size();
      for (size_t a = 0; a < spec.sets[s].size(); ++a) {
        // The separator goes between analyses only, as the reader rejects one at the end of a set.
        if (a > 0) body.push_back(0xFFFFFFFFu);
        for (const auto& e : spec.sets[s][a]) {
          const std::string value = e.second.empty() ? "+++" : e.second;
          body.push_back((ids.at(e.first + "\x01") << 16) | ids.at(value));
        }
      }
      // Ends count from the start of the whole array, hence the added num_sets. With five sets and
      // 7 elements in the first, its entry is 5 + 7 = 12; the last set stores its element count
      // instead.
      table.push_back(s + 1 < spec.sets.size()
                          ? static_cast<uint32>(num_sets + body.size())
                          : static_cast<uint32>(body.size() - begin));
    }
    elements = table;
    elements.insert(elements.end(), body.begin(), body.end());
  }
  // The order must follow SuffixLexicon::Load. Le32(0) fills the place of the Latin letter count,
  // which a spec cannot set.
  std::string blob = Le32(static_cast<uint32>(spec.language.size())) +
                     spec.language + Le32(spec.digits_kept) + Le32(0) +
                     std::string(1, spec.case_insensitive ? 1 : 0) +
                     TrieBlob(spec.words) + TrieBlob(spec.endings) +
                     Le32(num_sets) +
                     grad_boost::testutil::StorageBlob(elements) + dictionary;
  return blob;
}

}  // namespace testutil
}  // namespace morphology
}  // namespace nlp
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_SUFFIX_LEXICON_SUFFIX_LEXICON_TESTUTIL_H_
