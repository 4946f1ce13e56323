/*
 * Turns Latin-letter words that were left as verbatim text into Japanese words with a hiragana
 * reading. Apply picks the candidates, and Transliterate tries the direct romaji rule before going
 * through English phonemes. The reading found then supplies the spelling and, with an estimated
 * accent, the word id. A word that cannot be converted stays as it was.
 */
#include "zovoru/tts/engine/textnorm/japanese/japanese_transliterator.h"

#include "zovoru/tts/engine/textnorm/japanese/base/japanese_text_util.h"
// OpenFst after the engine's logging.
#include <fst/vector-fst.h>

namespace zovoru {
namespace tts {

bool JapaneseTransliterator::Init(const GrmManager* grm_manager) {
  set_grm_manager(grm_manager);
  return Init();
}

bool JapaneseTransliterator::IsTransliterationCandidate(
    const std::string& text) {
  // Sizes are bytes, equal to letters for ASCII: "tokyo" passes with 5, "Tom" needs the capital.
  if (text.size() >= 5 && japanese::IsRomaji(text)) return true;
  return text.size() >= 3 && japanese::IsCapitalizedRomaji(text);
}

bool JapaneseTransliterator::Transliterate(
    const std::string& text, std::string* output,
    TextnormDiagnostics* diagnostics) const {
  std::string lower = text;
  for (char& c : lower) {
    // Changes ASCII capitals alone, so the bytes of multi-byte characters stay intact.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  fst::StdVectorFst input;
  if (!StringToFst(lower, &input)) return false;
  fst::StdVectorFst result;
  // An empty result counts as no match and leads on to the English rules. Once there is one, its
  // conversion to text decides the outcome.
  if (RewriteFst("ROMAJI", GrmCore::kLookAheadOptional, &input, &result,
                 diagnostics) &&
      result.NumStates() > 0) {
    return FstToString(result, output);
  }
  std::string phonemes;
  if (!Rewrite("EN_TO_JA_PHONEMES", lower, &phonemes, diagnostics)) {
    return false;
  }
  return Rewrite("JA_PHONEMES_TO_HIRAGANA", phonemes, output, diagnostics);
}

bool JapaneseTransliterator::Apply(Utterance* utterance,
                                   bool diagnostics) const {
  if (utterance == nullptr) return true;
  TextnormDiagnostics* record = GetTextnormDiagnostics(utterance, diagnostics);
  for (Token& token : *utterance->mutable_linguistic()->mutable_tokens()) {
    if (token.type() != Token::SEMIOTIC_CLASS || token.skip() ||
        !token.has_verbatim()) {
      continue;
    }
    if (!IsTransliterationCandidate(token.verbatim())) continue;
    std::string reading;
    // The token is changed after this point, so a failed or empty reading leaves no partial edits.
    if (!Transliterate(token.verbatim(), &reading, record) || reading.empty()) {
      continue;
    }
    token.set_type(Token::WORD);
    token.set_next_space(true);
    // Builds the reading_accent form that ParseWordId takes apart, such as "とむ_1".
    token.set_wordid(reading + "_" +
                     std::to_string(japanese::EstimateLoanwordAccent(reading)));
    token.set_spelling(reading);
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
