/*
 * Scores one candidate pattern per word of the compound and keeps the best. Init has to run first,
 * since it supplies both the weights behind Score and the extractor that turns each candidate into
 * features.
 */
#include "zovoru/tts/engine/textnorm/english/compound_accent/english_accent_ranker.h"

namespace zovoru {
namespace tts {

bool EnglishAccentRanker::Init(const CompactRankerModel& model,
                               const ThesaurusFeatures& thesaurus) {
  const bool loaded = LoadCompactModel(model);
  extractor_ = std::make_unique<EnglishAccentFeatureExtractor>(thesaurus);
  return loaded;
}

bool EnglishAccentRanker::PredictAccentPattern(
    const std::vector<std::string>& words,
    const std::vector<std::string>& lemmas,
    const std::vector<std::string>& pos_tags, std::string* pattern) const {
  // Settled before the length check and before the extractor is touched, so a lone word gets its
  // accent even with empty tag lists or without Init.
  if (words.size() == 1) {
    *pattern = "1";
    return true;
  }
  if (lemmas.size() != words.size() || pos_tags.size() != words.size()) {
    return false;
  }
  if (words.empty() || extractor_ == nullptr) return true;
  const int n = static_cast<int>(words.size());
  float best = kLowestScore;
  for (int p = 0; p < n; ++p) {
    const std::string candidate =
        EnglishAccentFeatureExtractor::ComputeAccentPattern(p, n);
    const float score =
        Score(extractor_->Extract(words, lemmas, pos_tags, candidate));
    if (score > best) {
      best = score;
      *pattern = candidate;
    }
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
