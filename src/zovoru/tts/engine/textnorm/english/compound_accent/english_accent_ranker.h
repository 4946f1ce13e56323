// The accent position of an English compound: among the patterns with the
// accent on one word each, the one that a hashed linear model scores
// highest over the thesaurus-based features of the compound.
//
//   EnglishAccentRanker ranker;
//   if (!ranker.Init(model, thesaurus)) ...;
//   std::string pattern;  // "10" for a compound accented on its first word
//   ranker.PredictAccentPattern(words, lemmas, tags, &pattern);
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_ENGLISH_COMPOUND_ACCENT_ENGLISH_ACCENT_RANKER_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_ENGLISH_COMPOUND_ACCENT_ENGLISH_ACCENT_RANKER_H_

#include <memory>
#include <string>
#include <vector>

#include "zovoru/tts/engine/nlp/maxent_ranker/ranker_model.pb.h"
#include "zovoru/tts/engine/textnorm/english/compound_accent/english_accent_feature_extractor.h"
#include "zovoru/tts/engine/textnorm/english/compound_accent/thesaurus_features.pb.h"
#include "zovoru/tts/engine/textnorm/lseq/linear_ranker.h"

namespace zovoru {
namespace tts {

class EnglishAccentRanker : public LinearRanker {
 public:
  EnglishAccentRanker() = default;

  // Loads the model, then replaces the feature extractor by one over the
  // thesaurus. False when the model did not load.
  bool Init(const CompactRankerModel& model,
            const ThesaurusFeatures& thesaurus);

  // One word: "1" and true. Lists of different lengths: false, pattern
  // unchanged. No words: true, pattern unchanged. Otherwise the best-scoring
  // pattern (ties keep the earlier position) and true.
  bool PredictAccentPattern(const std::vector<std::string>& words,
                            const std::vector<std::string>& lemmas,
                            const std::vector<std::string>& pos_tags,
                            std::string* pattern) const;

 private:
  std::unique_ptr<EnglishAccentFeatureExtractor> extractor_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_ENGLISH_COMPOUND_ACCENT_ENGLISH_ACCENT_RANKER_H_
