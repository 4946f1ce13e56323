// Scoring with a compact ranker model: a table of weights indexed by the
// FarmHash 32-bit fingerprint of each feature string.
//
//   CompactRankerScorer scorer;
//   if (!scorer.Init(model)) ...  // logged; the model is refused
//   float score = scorer.Score({"w=foo", "len=3"});
//
// The scorer keeps its own copy of the weights, not the model.
#ifndef ZOVORU_TTS_ENGINE_NLP_MAXENT_RANKER_RANKER_MODEL_UTIL_H_
#define ZOVORU_TTS_ENGINE_NLP_MAXENT_RANKER_RANKER_MODEL_UTIL_H_

#include <cassert>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "strings/stringpiece.h"
#include "zovoru/tts/engine/nlp/maxent_ranker/ranker_model.pb.h"

namespace zovoru {
namespace tts {

// The one hash function that compact ranker models name.
extern const char kFarmHash32[];  // "FarmHash32"

class CompactRankerScorer {
 public:
  CompactRankerScorer() = default;

  // Takes a copy of the weights of `model`. Refuses the model, with an ERROR
  // record, when its `hash_function` is not exactly "FarmHash32" ("Unknown
  // hash function: " and the name) or when it has no weights (no feature
  // would have a position); the scorer then holds no weights and the result
  // is false.
  bool Init(const CompactRankerModel& model);

  bool initialized() const { return !weights_.empty(); }
  int size() const { return static_cast<int>(weights_.size()); }

  // The table position of a feature: the unsigned FarmHash Fingerprint32 of
  // its bytes (no terminator, no seed) modulo the number of weights.
  // Requires a successful Init.
  uint32 Position(StringPiece feature) const {
    assert(initialized());
    return Hash(feature) % static_cast<uint32>(weights_.size());
  }
  float Weight(StringPiece feature) const {
    return weights_[Position(feature)];
  }

  // The single-precision sum, from 0, of the weights of `features` in their
  // order; a feature listed twice counts twice. 0 for no features.
  float Score(const std::vector<std::string>& features) const;

  // FarmHash's 32-bit fingerprint of the bytes of `text`.
  static uint32 Hash(StringPiece text);

 private:
  std::vector<float> weights_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_MAXENT_RANKER_RANKER_MODEL_UTIL_H_
