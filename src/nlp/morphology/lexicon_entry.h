// Text forms of attribute maps (name=value pieces joined by ":"), attribute
// sets (maps joined by tabs) and lexicon entry lines (first form, second
// form, attribute map text and an optional decimal count, tab-separated).
#ifndef NLP_MORPHOLOGY_LEXICON_ENTRY_H_
#define NLP_MORPHOLOGY_LEXICON_ENTRY_H_

#include <string>

#include "nlp/morphology/morphology.h"

namespace nlp {
namespace morphology {

struct LexiconEntry {
  double weight = 0.0;
  std::string second_form;
  std::string first_form;
  AttributeMap attributes;
};

// False (entry untouched) for a line of fewer than three fields.
bool ParseLexiconEntry(const std::string& line, LexiconEntry* entry);

std::string JoinAttributes(const AttributeMap& attributes,
                           const std::string& delimiter);
std::string AttributesToString(const AttributeMap& attributes);
// Pieces split at their first "="; the first occurrence of a name wins.
AttributeMap ParseAttributes(const std::string& text,
                             const std::string& delimiter);
AttributeMap ParseAttributes(const std::string& text);

std::string AttributeSetToString(const AttributeSet& attribute_set);
// A text that holds the same map twice is refused: ERROR record and false
// (*attribute_set then holds the maps before the repeated one).
bool ParseAttributeSet(const std::string& text, AttributeSet* attribute_set);

}  // namespace morphology
}  // namespace nlp

#endif  // NLP_MORPHOLOGY_LEXICON_ENTRY_H_
