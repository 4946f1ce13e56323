// Helpers on tokens: the one class name of a token and the text positions of
// tokens made from text.
//
// Text positions count UTF-16 code units from the start of the text that a
// say element gave to the tokenizing grammar, which is how the pages that
// receive word events index their strings: a character up to U+FFFF counts
// 1, a character above it (an emoji, say) 2. Both ends are inclusive; a
// token that covers no character ends where it starts.
#ifndef ZOVORU_TTS_ENGINE_UTTERANCE_TOKEN_UTIL_H_
#define ZOVORU_TTS_ENGINE_UTTERANCE_TOKEN_UTIL_H_

#include "base/integral_types.h"
#include "strings/stringpiece.h"
#include "zovoru/tts/engine/utterance/token.pb.h"

namespace zovoru {
namespace tts {

// The name of the token's class where one name per token is needed: the
// first class present in the order "cardinal", "ordinal", "time", "date",
// "fraction", "digit", "decimal", "measure", "verbatim", "lseq" (letters),
// "telephone", "money", "electronic", "concept", "connector"; without any of
// them, by `type`: "exl", "homograph", "word" (also for an unset type),
// otherwise "unknown".
const char* TokenClassName(const Token& token);

// The same for any token record with those class fields and types (the
// Kelvo2 token as well).
template <typename T>
const char* SemioticClassName(const T& token) {
  if (token.has_cardinal()) return "cardinal";
  if (token.has_ordinal()) return "ordinal";
  if (token.has_time()) return "time";
  if (token.has_date()) return "date";
  if (token.has_fraction()) return "fraction";
  if (token.has_digit()) return "digit";
  if (token.has_decimal()) return "decimal";
  if (token.has_measure()) return "measure";
  if (token.has_verbatim()) return "verbatim";
  if (token.has_letters()) return "lseq";
  if (token.has_telephone()) return "telephone";
  if (token.has_money()) return "money";
  if (token.has_electronic()) return "electronic";
  if (token.has_concept()) return "concept";
  if (token.has_connector()) return "connector";
  switch (token.type()) {
    case T::EXL:
      return "exl";
    case T::HOMOGRAPH:
      return "homograph";
    case T::WORD:
      return "word";
    default:
      return "unknown";
  }
}

// The number of position units (UTF-16 code units) of text. Each byte that
// is not part of a well-formed UTF-8 character counts 1.
uint32 TextPositionLength(StringPiece text);

// Sets `start_index` to start and `end_index` to the last of the `length`
// positions from there. An empty span ends at start - 1 (modulo 2^32: a span
// at 0 ends at 4294967295), so that end - start + 1 is its length in every
// case. Every text position stored in a token is set through it.
void SetTextSpan(uint32 start, uint32 length, Token* token);

// Sets `start_index` and `end_index` of *token for the token that covers the
// bytes [begin, end) of text, the text of its say element. Spaces (' ') at
// either end of the range count towards the positions but not to the token.
// Returns false, with an error record and *token unchanged, when the range
// does not lie within text.
bool SetTextPositions(StringPiece text, int begin, int end, Token* token);

// The positions of the two parts of a token split in two, the second part
// named second_name: the first part keeps the start, the second the end; the
// second starts TextPositionLength(second_name) - 1 positions before the end
// and the first ends one position before the second starts. Only the
// positions that `whole` has are set.
void SplitTextPositions(const Token& whole, StringPiece second_name,
                        Token* first, Token* second);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_UTTERANCE_TOKEN_UTIL_H_
