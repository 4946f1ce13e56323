// Moves already classified payloads between a markup say element and a
// Kelvo2 token. Both records have one field per semiotic class; when a record
// carries several, the first one of this order counts: cardinal, ordinal,
// time, date, fraction, digit, decimal, measure, verbatim, letters,
// telephone, money, electronic.
//
//   Token* token = utterance.AddToken();
//   token->set_type(Token::SEMIOTIC_CLASS);
//   if (!ConvertSayToToken(say, token)) ...  // logged
#ifndef ZOVORU_KELVO2_ARCH_CONVERTERS_H_
#define ZOVORU_KELVO2_ARCH_CONVERTERS_H_

#include <string>

#include "zovoru/kelvo2/arch/token.pb.h"
#include "zovoru/tts/public/tts_markup.pb.h"

namespace zovoru {
namespace kelvo {

// Copies the say element's payload into the token's field of the same class
// (replacing that field whole); a money currency arrives lower-cased and a
// verbatim's concise_emoji flag travels with it. False, logged, and the token
// unchanged when the say element has no payload of the thirteen classes.
bool ConvertSayToToken(const tts::Say& say, Token* token);
// The other way, without the special cases; false (silent) without payload.
bool ConvertTokenToSay(const Token& token, tts::Say* say);
// "cardinal", ..., "lseq" for letters, "concept", "connector", else by type:
// "exl", "homograph", "word" (also for an absent type), "unknown".
std::string TokenClassName(const Token& token);
// Clears the style of the fraction, time, measure, telephone and date
// payloads; money keeps its style.
void ClearStyles(tts::Say* say);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO2_ARCH_CONVERTERS_H_
