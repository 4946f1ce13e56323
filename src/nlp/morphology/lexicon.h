// The interface of a morphological lexicon: the analyses of a word.
#ifndef NLP_MORPHOLOGY_LEXICON_H_
#define NLP_MORPHOLOGY_LEXICON_H_

#include <string>
#include <vector>

#include "nlp/morphology/morphology.h"

namespace nlp {
namespace morphology {

class Lexicon {
 public:
  virtual ~Lexicon() = default;
  // Replaces *analyses by the word's analyses that agree with `required`
  // (an attribute absent or empty in an analysis agrees); false on failure.
  virtual bool Lookup(const std::string& word, const AttributeMap& required,
                      std::vector<AttributeMap>* analyses) const = 0;
};

}  // namespace morphology
}  // namespace nlp

#endif  // NLP_MORPHOLOGY_LEXICON_H_
