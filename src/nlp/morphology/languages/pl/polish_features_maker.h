// The Polish features maker (the base features only) and the conjunction of
// current-word features with neighbour features.
#ifndef NLP_MORPHOLOGY_LANGUAGES_PL_POLISH_FEATURES_MAKER_H_
#define NLP_MORPHOLOGY_LANGUAGES_PL_POLISH_FEATURES_MAKER_H_

#include "nlp/morphology/sequence_analyzer/features_maker.h"

namespace nlp {
namespace morphology {

class PolishFeaturesMaker : public FeaturesMaker {
 public:
  PolishFeaturesMaker(int32 left_context, int32 right_context, int32 max_offset)
      : FeaturesMaker(left_context, right_context, max_offset) {}
  void AddSentenceFeatures(
      const std::vector<WordCandidates>& /*candidates*/,
      const std::vector<std::string>& /*surface_forms*/,
      const void* /*context*/,
      std::vector<FeatureSet>* /*features*/) const override {}
};

// Adds "X:" + z + "_X_" + m + ":X" for every feature z ending in ":0" and
// every feature m ending in ":1" or ":-1" of the set.
void AddConjunctionFeatures(FeatureSet* features);

}  // namespace morphology
}  // namespace nlp

#endif  // NLP_MORPHOLOGY_LANGUAGES_PL_POLISH_FEATURES_MAKER_H_
