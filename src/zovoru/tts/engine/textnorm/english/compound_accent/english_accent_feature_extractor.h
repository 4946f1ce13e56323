// Features of one accent pattern of an English compound: the words, lemmas,
// part-of-speech tags, lemma lengths and thesaurus classes at each position
// counted from the end of the compound, and the listed pairings of the last
// two words' features. The compound-accent ranker scores them.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_ENGLISH_COMPOUND_ACCENT_ENGLISH_ACCENT_FEATURE_EXTRACTOR_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_ENGLISH_COMPOUND_ACCENT_ENGLISH_ACCENT_FEATURE_EXTRACTOR_H_

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zovoru/tts/engine/textnorm/english/compound_accent/thesaurus_features.pb.h"

namespace zovoru {
namespace tts {

class EnglishAccentFeatureExtractor {
 public:
  explicit EnglishAccentFeatureExtractor(const ThesaurusFeatures& thesaurus);

  // n characters: "1" at `position`, "0" elsewhere. 0 <= position < length
  // is checked (fatal).
  static std::string ComputeAccentPattern(int position, int length);

  // The features of the compound under `pattern`. The three lists must be
  // equally long (checked, fatal).
  std::vector<std::string> Extract(const std::vector<std::string>& words,
                                   const std::vector<std::string>& lemmas,
                                   const std::vector<std::string>& pos_tags,
                                   const std::string& pattern) const;

  // The lemma of the ASCII-lower-cased noun, or that lower-cased noun.
  std::string LemmaForNoun(const std::string& noun) const;

 private:
  std::unordered_map<std::string, std::vector<std::string>> lemma_features_;
  std::unordered_set<std::string> good_combinations_;
  std::unordered_map<std::string, std::string> noun_lemmas_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_ENGLISH_COMPOUND_ACCENT_ENGLISH_ACCENT_FEATURE_EXTRACTOR_H_
