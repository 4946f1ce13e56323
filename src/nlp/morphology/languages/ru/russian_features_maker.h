// The Russian features maker: up to three suffix features per word
// ("Suffix-1:" + last character, ...) and, for a word holding an ASCII
// digit, the features of its successor prefixed by "DigitFollowedBy-".
#ifndef NLP_MORPHOLOGY_LANGUAGES_RU_RUSSIAN_FEATURES_MAKER_H_
#define NLP_MORPHOLOGY_LANGUAGES_RU_RUSSIAN_FEATURES_MAKER_H_

#include "nlp/morphology/sequence_analyzer/features_maker.h"

namespace nlp {
namespace morphology {

class RussianFeaturesMaker : public FeaturesMaker {
 public:
  RussianFeaturesMaker() = default;
  void AddSentenceFeatures(const std::vector<WordCandidates>& candidates,
                           const std::vector<std::string>& surface_forms,
                           const void* context,
                           std::vector<FeatureSet>* features) const override;
  void AddSurfaceFeatures(const std::string& surface_form,
                          FeatureSet* features) const override;

 private:
  int32 max_suffix_length_ = 3;
};

}  // namespace morphology
}  // namespace nlp

#endif  // NLP_MORPHOLOGY_LANGUAGES_RU_RUSSIAN_FEATURES_MAKER_H_
