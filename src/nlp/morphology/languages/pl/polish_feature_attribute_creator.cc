/*
 * Takes candidate analyses for a Polish word from the lexicon, with a single default as fallback,
 * and supplies the label and features-maker choices that go with them.
 */
#include "nlp/morphology/languages/pl/polish_feature_attribute_creator.h"

#include "nlp/morphology/languages/pl/polish_features_maker.h"

namespace nlp {
namespace morphology {

PolishFeatureAttributeCreator::PolishFeatureAttributeCreator()
    : locale_(LocaleForLanguageCode("pl")) {}

bool PolishFeatureAttributeCreator::GetLexiconAnalyses(
    bool sentence_initial, const std::string& word,
    std::vector<AttributeMap>* analyses) const {
  // A failed lookup is not reported: the default analysis covers it.
  if (lexicon() != nullptr) lexicon()->Lookup(word, AttributeMap(), analyses);
  // An unknown "Xyz" ends up as {POS: UNKN, BASE_FORM: Xyz}, so callers find at least one
  // analysis.
  if (analyses->empty()) {
    analyses->push_back({{kPosKey, "UNKN"}, {kBaseFormKey, word}});
  }
  if (sentence_initial) {
    for (AttributeMap& analysis : *analyses) {
      // operator[] adds an empty base form to an analysis that has none.
      std::string& base_form = analysis[kBaseFormKey];
      base_form = Utf8ToLower(locale_, base_form);
    }
  }
  return true;
}

void PolishFeatureAttributeCreator::GetMatchingLabels(
    const std::string& /*attribute*/, const std::string& value,
    std::set<std::string>* labels) const {
  labels->clear();
  labels->insert(value);
}

// The caller owns the returned object.
FeaturesMaker* PolishFeatureAttributeCreator::CreateFeaturesMaker() const {
  return new PolishFeaturesMaker(1, 1, 5);
}

}  // namespace morphology
}  // namespace nlp
