// Roman numerals read as numbers when a context word is near: a token that
// the rule "ROMAN_NUMERAL" reads as a numeral becomes a cardinal, ordinal,
// year or digit token when one of the configured context words stands
// within its window before or after it; the first context word found (the
// preceding side first, nearest first) decides the class. The rule
// "MORPHOSYNTACTIC_FEATURES" gives the feature string of the numeral's text.
//
//   ClassifyRomanNumerals classifier;
//   classifier.set_context_words(&words);  // or *mutable_context_words()
//   if (!classifier.Setup(&grammar)) ...;
//   classifier.Apply(&utterance, /*diagnostics=*/false);
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_BASE_CLASSIFY_ROMAN_NUMERALS_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_BASE_CLASSIFY_ROMAN_NUMERALS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/textnorm/base/roman_numeral_context_words.pb.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_algorithm.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

class ClassifyRomanNumerals : public GrmAlgorithm {
 public:
  ClassifyRomanNumerals();
  ClassifyRomanNumerals(const ClassifyRomanNumerals&) = delete;
  ClassifyRomanNumerals& operator=(const ClassifyRomanNumerals&) = delete;
  ~ClassifyRomanNumerals() override = default;

  // The classifier's own list, filled before Setup; it replaces a list set
  // by set_context_words.
  RomanNumeralContextWords* mutable_context_words() {
    context_words_ = &own_context_words_;
    return &own_context_words_;
  }
  // A list that the classifier reads without copying it (the context-words
  // resource of the voice); it must outlive the classifier. Before Setup.
  void set_context_words(const RomanNumeralContextWords* words) {
    context_words_ = words;
    own_context_words_.Clear();
  }
  const RomanNumeralContextWords& context_words() const {
    return *context_words_;
  }

  // Attaches the grammar, requires "ROMAN_NUMERAL" and
  // "MORPHOSYNTACTIC_FEATURES" (ERROR "No morphosyntactic features found!")
  // and indexes the context words.
  virtual bool Setup(const GrmManager* grm_manager);

  // Classifies the numerals of one utterance. Always true.
  bool Apply(Utterance* utterance, bool diagnostics) const override;

 private:
  // One form of a context word: the form (a string of the list), whether
  // it is matched against the written text (else the spelling), and the
  // word's place in the list. The index is sorted by form, then place, so
  // that a form's words come in list order; one entry per form, no copy.
  struct IndexEntry {
    const std::string* form;
    uint32_t word;
    bool text;
  };
  static bool EntryBefore(const IndexEntry& a, const IndexEntry& b);

  std::string RewriteRomanNumeral(const Token& token,
                                  TextnormDiagnostics* diagnostics) const;
  bool ClassifyByContext(int index, LinguisticStructure* structure,
                         TextnormDiagnostics* diagnostics) const;
  bool MatchContextWord(const std::string& spelling, const std::string& name,
                        int distance, bool before, bool all_proper,
                        Token* numeral, TextnormDiagnostics* diagnostics) const;

  RomanNumeralContextWords own_context_words_;
  const RomanNumeralContextWords* context_words_ = &own_context_words_;
  std::vector<IndexEntry> index_;
  int max_distance_before_ = 0;
  int max_distance_after_ = 0;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_BASE_CLASSIFY_ROMAN_NUMERALS_H_
