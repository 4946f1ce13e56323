// Polish candidates: the lexicon's analyses, or one {POS: UNKN} analysis;
// base forms of the sentence's first word lower-cased. Every value is its
// own label.
#ifndef NLP_MORPHOLOGY_LANGUAGES_PL_POLISH_FEATURE_ATTRIBUTE_CREATOR_H_
#define NLP_MORPHOLOGY_LANGUAGES_PL_POLISH_FEATURE_ATTRIBUTE_CREATOR_H_

#include "i18n/utf8/case_conversion.h"
#include "nlp/morphology/feature_attribute_creator.h"

namespace nlp {
namespace morphology {

class PolishFeatureAttributeCreator : public FeatureAttributeCreator {
 public:
  PolishFeatureAttributeCreator();
  bool GetLexiconAnalyses(bool sentence_initial, const std::string& word,
                          std::vector<AttributeMap>* analyses) const override;
  void GetMatchingLabels(const std::string& attribute, const std::string& value,
                         std::set<std::string>* labels) const override;
  FeaturesMaker* CreateFeaturesMaker() const override;

 private:
  LanguageLocale locale_;
};

}  // namespace morphology
}  // namespace nlp

#endif  // NLP_MORPHOLOGY_LANGUAGES_PL_POLISH_FEATURE_ATTRIBUTE_CREATOR_H_
