// Russian grammar rules over chosen analyses: the tense of forms of "быть",
// suppletive stems, the case of numbers after oblique-case words and after
// address words, the animate accusative; and rules for generating forms.
//
// The rules read "BASE_FORM" and "POS" of the analyses they are given; an
// analysis that lacks one of them is treated as having the empty value, so
// no rule applies to it.
#ifndef NLP_MORPHOLOGY_LANGUAGES_RU_RUSSIAN_LEXICON_UTILS_H_
#define NLP_MORPHOLOGY_LANGUAGES_RU_RUSSIAN_LEXICON_UTILS_H_

#include <string>
#include <vector>

#include "nlp/morphology/morphology.h"

namespace nlp {
namespace morphology {

// Fills the module's tables once; safe to call from several threads.
void InitRussianLexiconTables();

bool IsFormOfToBe(const AttributeMap& analysis);
std::string GetSuppletiveStem(const AttributeMap& analysis);
bool IsArchaicForm(const std::string& word, const AttributeMap& analysis);
bool IsPresentFormOfToBe(const std::string& word);

bool AddTenseAttribute(const std::string& word, AttributeMap* analysis);
bool AddSuppletiveAttribute(const std::string& word, AttributeMap* analysis);
bool AddArchaicAttribute(const std::string& word, AttributeMap* analysis);

void ApplyObliqueCaseToNumbers(const std::vector<std::string>& words,
                               std::vector<AttributeMap>* analyses);
void ApplyNominativeAfterAddressWords(const std::vector<std::string>& words,
                                      std::vector<AttributeMap>* analyses);
void ApplyAnimateAccusative(const std::vector<std::string>& words,
                            std::vector<AttributeMap>* analyses);
void ApplyGenderToNumbers(const std::vector<std::string>& words,
                          std::vector<AttributeMap>* analyses);

void FilterFormsByTense(const AttributeMap& analysis,
                        std::vector<std::string>* forms);
void FilterFormsBySuppletion(const AttributeMap& analysis,
                             std::vector<std::string>* forms);
void FilterArchaicForms(const AttributeMap& analysis,
                        std::vector<std::string>* forms);

}  // namespace morphology
}  // namespace nlp

#endif  // NLP_MORPHOLOGY_LANGUAGES_RU_RUSSIAN_LEXICON_UTILS_H_
