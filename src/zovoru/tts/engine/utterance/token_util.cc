#include "zovoru/tts/engine/utterance/token_util.h"

#include "base/logging.h"
#include "i18n/utf8/utf8.h"

namespace zovoru {
namespace tts {

const char* TokenClassName(const Token& token) {
  return SemioticClassName(token);
}

uint32 TextPositionLength(StringPiece text) {
  uint32 units = 0;
  const char* p = text.data();
  int left = text.size();
  while (left > 0) {
    int rune;
    int used = DecodeRuneWithLimit(&rune, p, left);
    // A character cut off at the end of the text: one unit per byte.
    if (used == 0) used = 1;
    units += rune > 0xFFFF ? 2 : 1;
    p += used;
    left -= used;
  }
  return units;
}

bool SetTextPositions(StringPiece text, int begin, int end, Token* token) {
  if (begin < 0 || begin > end || end > text.size()) {
    LOG(ERROR) << "Token range [" << begin << ", " << end
               << ") lies outside a text of " << text.size() << " bytes";
    return false;
  }
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  const uint32 start = TextPositionLength(StringPiece(text, 0, begin));
  const uint32 length =
      TextPositionLength(StringPiece(text.data() + begin, end - begin));
  SetTextSpan(start, length, token);
  return true;
}

void SetTextSpan(uint32 start, uint32 length, Token* token) {
  token->set_start_index(start);
  // Both ends are inclusive, so a span that covers nothing ends one position
  // before its start (wrapping below 0, as the field is unsigned).
  token->set_end_index(start + length - 1u);
}

void SplitTextPositions(const Token& whole, StringPiece second_name,
                        Token* first, Token* second) {
  if (whole.has_start_index()) first->set_start_index(whole.start_index());
  if (whole.has_end_index()) {
    const uint32 second_start =
        whole.end_index() + 1u - TextPositionLength(second_name);
    second->set_start_index(second_start);
    second->set_end_index(whole.end_index());
    first->set_end_index(second_start - 1u);
  }
}

}  // namespace tts
}  // namespace zovoru
