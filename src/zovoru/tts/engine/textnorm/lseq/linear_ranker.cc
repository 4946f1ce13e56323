/*
 * Finds the best-scoring tagging of a word by trying a fixed family of candidates: Rank generates
 * them, has the extractor turn a candidate into feature strings and sums their weights through
 * Score. Setup and LoadCompactModel are separate steps, and both must come before Rank for its
 * choice to rest on the model.
 */
#include "zovoru/tts/engine/textnorm/lseq/linear_ranker.h"

#include <limits>

#include "base/logging.h"
#include "zovoru/tts/engine/i18n/unicode_utils.h"

namespace zovoru {
namespace tts {

const float kLowestScore = std::numeric_limits<float>::lowest();

bool LinearRanker::LoadCompactModel(const CompactRankerModel& model) {
  return scorer_.Init(model);
}

float LinearRanker::Score(const std::vector<std::string>& features) const {
  // Without a model all candidates tie at 0, so Rank returns its first one, the tagging with
  // nothing but "A".
  if (!scorer_.initialized()) return 0;
  return scorer_.Score(features);
}

bool LinearLseqRanker::Setup(const GrmManager* grm_manager,
                             const Lexicon* lexicon) {
  return extractor_.Setup(grm_manager, lexicon);
}

bool LinearLseqRanker::LoadModel(const LinearRankerModel& /*model*/) {
  LOG(ERROR) << "LinearLseqRanker can't load non-compact models on Pellarn.";
  return false;
}

std::vector<std::string> LinearLseqRanker::GenerateCandidates(
    const std::string& word) {
  const size_t n = SplitUtf8Characters(word).size();
  std::vector<std::string> candidates;
  candidates.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    // For n = 3 the order is AAA, LLL, LAA, ALL, LLA, AAL. Stopping at n - 1 keeps the two uniform
    // taggings from appearing twice.
    candidates.push_back(std::string(i, 'L') + std::string(n - i, 'A'));
    candidates.push_back(std::string(i, 'A') + std::string(n - i, 'L'));
  }
  return candidates;
}

void LinearLseqRanker::Rank(const std::string& word, std::string* tagging,
                            float* score) const {
  tagging->clear();
  *score = kLowestScore;
  for (const std::string& candidate : GenerateCandidates(word)) {
    std::vector<std::string> features;
    // One failed extraction also discards a best candidate already found; callers recognise this
    // by the empty tagging.
    if (!extractor_.Extract(word, candidate, rule_, &features)) {
      tagging->clear();
      *score = 0;
      return;
    }
    const float candidate_score = Score(features);
    if (candidate_score > *score) {
      *score = candidate_score;
      *tagging = candidate;
    }
  }
}

}  // namespace tts
}  // namespace zovoru
