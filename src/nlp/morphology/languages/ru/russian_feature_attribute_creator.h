// Russian candidates: the lexicon's analyses, or one {POS: UNK} analysis.
// A locative case also counts as prepositional, a vocative as nominative;
// every other value is its own label.
#ifndef NLP_MORPHOLOGY_LANGUAGES_RU_RUSSIAN_FEATURE_ATTRIBUTE_CREATOR_H_
#define NLP_MORPHOLOGY_LANGUAGES_RU_RUSSIAN_FEATURE_ATTRIBUTE_CREATOR_H_

#include "nlp/morphology/feature_attribute_creator.h"

namespace nlp {
namespace morphology {

class RussianFeatureAttributeCreator : public FeatureAttributeCreator {
 public:
  bool GetLexiconAnalyses(bool sentence_initial, const std::string& word,
                          std::vector<AttributeMap>* analyses) const override;
  void GetMatchingLabels(const std::string& attribute, const std::string& value,
                         std::set<std::string>* labels) const override;
  FeaturesMaker* CreateFeaturesMaker() const override;
};

}  // namespace morphology
}  // namespace nlp

#endif  // NLP_MORPHOLOGY_LANGUAGES_RU_RUSSIAN_FEATURE_ATTRIBUTE_CREATOR_H_
