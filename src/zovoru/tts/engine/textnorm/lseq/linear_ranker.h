// Hashed linear rankers: among the candidates of one input, the candidate
// whose feature strings score highest under a compact model (a flat list of
// weights; a feature's weight is found by its FarmHash fingerprint modulo
// the number of weights, collisions accepted).
//
//   LinearLseqRanker ranker("ABSTRACTIFY");
//   ranker.Setup(&grammar, &lexicon);
//   if (!ranker.LoadCompactModel(model)) ...;  // ERROR record
//   std::string tagging; float score;
//   ranker.Rank("xyznews", &tagging, &score);   // "LLLAAAA", ...
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_LSEQ_LINEAR_RANKER_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_LSEQ_LINEAR_RANKER_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/nlp/maxent_ranker/ranker_model.pb.h"
#include "zovoru/tts/engine/nlp/maxent_ranker/ranker_model_util.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/textnorm/lseq/lseq_feature_extractor.h"

namespace zovoru {
namespace tts {

// The lowest finite single-precision value, the start of every search.
extern const float kLowestScore;

// The model and scoring shared by the rankers.
class LinearRanker {
 public:
  LinearRanker() = default;
  virtual ~LinearRanker() = default;

  // Takes a copy of the weights. False, with an ERROR record, when the hash
  // function is not "FarmHash32" ("Unknown hash function: " + name) or when
  // the model has no weights (no feature would have a position); the ranker
  // then cannot score.
  bool LoadCompactModel(const CompactRankerModel& model);
  bool loaded() const { return scorer_.initialized(); }

  // The single-precision sum of the weights of the features; 0 without a
  // loaded model.
  float Score(const std::vector<std::string>& features) const;

 private:
  CompactRankerScorer scorer_;
};

// Ranks the ways of reading a word partly as a word and partly spelled.
class LinearLseqRanker : public LinearRanker {
 public:
  // `rule` is the grammar rule handed to every feature extraction.
  explicit LinearLseqRanker(const std::string& rule) : rule_(rule) {}

  // Hands both (not owned) to the feature extractor. Always true.
  bool Setup(const GrmManager* grm_manager, const Lexicon* lexicon);
  // Always false: ERROR "LinearLseqRanker can't load non-compact models on
  // Pellarn.".
  bool LoadModel(const LinearRankerModel& model);

  // For n characters, 2n taggings: for i = 0 .. n-1, i "L" then n-i "A",
  // then i "A" then n-i "L".
  static std::vector<std::string> GenerateCandidates(const std::string& word);

  // The best tagging and its score; ties keep the earlier candidate. No
  // candidates: the empty tagging with kLowestScore. A failed extraction:
  // the empty tagging with 0.
  void Rank(const std::string& word, std::string* tagging, float* score) const;

 private:
  const std::string rule_;
  LseqFeatureExtractor extractor_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_LSEQ_LINEAR_RANKER_H_
