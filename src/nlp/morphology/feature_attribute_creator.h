// What a sequence analyzer needs of a language: the candidate analyses of a
// word, the model labels an attribute value counts as, and the language's
// features maker.
#ifndef NLP_MORPHOLOGY_FEATURE_ATTRIBUTE_CREATOR_H_
#define NLP_MORPHOLOGY_FEATURE_ATTRIBUTE_CREATOR_H_

#include <set>
#include <string>
#include <vector>

#include "nlp/morphology/lexicon.h"
#include "nlp/morphology/morphology.h"
#include "nlp/morphology/sequence_analyzer/features_maker.h"

namespace nlp {
namespace morphology {

class FeatureAttributeCreator {
 public:
  virtual ~FeatureAttributeCreator() = default;

  // Replaces *analyses by the candidates of the word.
  virtual bool GetLexiconAnalyses(
      bool sentence_initial, const std::string& word,
      std::vector<AttributeMap>* analyses) const = 0;
  // Replaces *labels by the model labels that the value of the attribute
  // counts as.
  virtual void GetMatchingLabels(const std::string& attribute,
                                 const std::string& value,
                                 std::set<std::string>* labels) const = 0;
  virtual bool UsesAnalysisIds() const { return false; }
  // A new features maker, owned by the caller.
  virtual FeaturesMaker* CreateFeaturesMaker() const = 0;

  void set_lexicon(const Lexicon* lexicon) { lexicon_ = lexicon; }
  const Lexicon* lexicon() const { return lexicon_; }

 private:
  const Lexicon* lexicon_ = nullptr;  // not owned
};

}  // namespace morphology
}  // namespace nlp

#endif  // NLP_MORPHOLOGY_FEATURE_ATTRIBUTE_CREATOR_H_
