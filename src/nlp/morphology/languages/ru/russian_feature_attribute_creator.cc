/*
 * Looks up the candidates of a Russian word, completes the last one with defaults, and widens two
 * case values to pairs of labels. A missing lexicon or a failed lookup ends with false and no
 * defaults.
 */
#include "nlp/morphology/languages/ru/russian_feature_attribute_creator.h"

#include "base/logging.h"
#include "nlp/morphology/languages/ru/russian_features_maker.h"

namespace nlp {
namespace morphology {

bool RussianFeatureAttributeCreator::GetLexiconAnalyses(
    bool /*sentence_initial*/, const std::string& word,
    std::vector<AttributeMap>* analyses) const {
  if (lexicon() == nullptr ||
      !lexicon()->Lookup(word, AttributeMap(), analyses)) {
    LOG(ERROR) << "Lexicon analyses failed for '" << word << "'";
    return false;
  }
  // A successful lookup may find nothing; the empty map added here makes back() valid and receives
  // both defaults.
  if (analyses->empty()) analyses->emplace_back();
  AttributeMap& last = analyses->back();
  // insert leaves existing keys alone: a last analysis {BASE_FORM: y} keeps y and gains only the
  // POS.
  last.insert({kBaseFormKey, word});
  last.insert({kPosKey, "UNK"});
  return true;
}

void RussianFeatureAttributeCreator::GetMatchingLabels(
    const std::string& attribute, const std::string& value,
    std::set<std::string>* labels) const {
  labels->clear();
  if (attribute == "case" && value == "locative") {
    labels->insert({"locative", "prepositional"});
  } else if (attribute == "case" && value == "vocative") {
    labels->insert({"nominative", "vocative"});
  } else {
    // Every other case value, like the values of other attributes, matches
    // the label of its own name.
    labels->insert(value);
  }
}

FeaturesMaker* RussianFeatureAttributeCreator::CreateFeaturesMaker() const {
  return new RussianFeaturesMaker;
}

}  // namespace morphology
}  // namespace nlp
