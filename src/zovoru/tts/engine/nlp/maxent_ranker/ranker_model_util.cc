/*
 * Copies a model's weights into a table after checking them, then scores feature lists by summing
 * the entries that Hash, reduced modulo the table size, picks out.
 */
#include "zovoru/tts/engine/nlp/maxent_ranker/ranker_model_util.h"

#include <farmhash.h>

#include "base/logging.h"

namespace zovoru {
namespace tts {

const char kFarmHash32[] = "FarmHash32";

bool CompactRankerScorer::Init(const CompactRankerModel& model) {
  // Cleared before the checks, so that a refusal after an earlier successful Init leaves no old
  // weights behind.
  weights_.clear();
  if (model.hash_function() != kFarmHash32) {
    LOG(ERROR) << "Unknown hash function: " << model.hash_function();
    return false;
  }
  if (model.weight_size() == 0) {
    LOG(ERROR) << "Compact ranker model has no weights";
    return false;
  }
  weights_.assign(model.weight().begin(), model.weight().end());
  return true;
}

float CompactRankerScorer::Score(
    const std::vector<std::string>& features) const {
  float score = 0;
  for (const std::string& feature : features) score += Weight(feature);
  return score;
}

uint32 CompactRankerScorer::Hash(StringPiece text) {
  return util::Fingerprint32(text.data(), static_cast<size_t>(text.size()));
}

}  // namespace tts
}  // namespace zovoru
