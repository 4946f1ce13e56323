#include "zovoru/tts/engine/textnorm/utils/silent_characters.h"

#include <algorithm>

#include "i18n/utf8/utf8.h"
#include "unicode/uchar.h"
#include "zovoru/tts/engine/utterance/token.pb.h"

namespace zovoru {
namespace tts {

CharacterUse UseOfCharacter(int rune, const SpokenSymbols* spoken) {
  // ASCII is the grammar's to read, all of it.
  if (rune < 0x80) return CharacterUse::kKept;
  // U+200B marks where words part (in scripts written without blanks).
  if (rune == 0x85 || rune == 0x200B) return CharacterUse::kBlank;
  // The variation selectors (emoji or text presentation, and those of the
  // ideographs and of Mongolian) say nothing, whatever their category.
  if ((rune >= 0xFE00 && rune <= 0xFE0F) ||
      (rune >= 0xE0100 && rune <= 0xE01EF) ||
      (rune >= 0x180B && rune <= 0x180D)) {
    return CharacterUse::kSilent;
  }
  switch (u_charType(rune)) {
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return CharacterUse::kBlank;
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL:
      return spoken != nullptr &&
                     std::binary_search(spoken->begin(), spoken->end(), rune)
                 ? CharacterUse::kKept
                 : CharacterUse::kSilent;
    case U_UNASSIGNED:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_FORMAT_CHAR:
    case U_CONTROL_CHAR:
    case U_ENCLOSING_MARK:
      return CharacterUse::kSilent;
    default:
      return CharacterUse::kKept;
  }
}

SpokenSymbols SpokenSymbolsOf(StringPiece text) {
  SpokenSymbols symbols;
  size_t at = 0;
  while (at < text.size()) {
    int rune = 0;
    int used = DecodeRuneWithLimit(&rune, text.data() + at,
                                   static_cast<int>(text.size() - at));
    if (used == 0) used = 1;
    symbols.push_back(rune);
    at += used;
  }
  std::sort(symbols.begin(), symbols.end());
  symbols.erase(std::unique(symbols.begin(), symbols.end()), symbols.end());
  return symbols;
}

SilentCharacters::SilentCharacters(StringPiece text,
                                   const SpokenSymbols* spoken)
    : spoken_(spoken) {
  Append(text, 0, text.size(), /*complete=*/true);
}

size_t SilentCharacters::Append(StringPiece text, size_t from, size_t end,
                                bool complete) {
  size_t at = from;
  while (at < end) {
    int rune = 0;
    int used = DecodeRuneWithLimit(&rune, text.data() + at,
                                   static_cast<int>(end - at));
    if (used == 0) {
      // The start of a character that the bytes so far leave unfinished.
      if (!complete) break;
      used = 1;
      rune = 0xFFFD;
    }
    // A malformed byte decodes as U+FFFD, one byte and one position (U+FFFD
    // is a symbol that no voice reads).
    const uint32 positions = rune > 0xFFFF ? 2 : 1;
    switch (rune == 0xFFFD ? CharacterUse::kSilent
                           : UseOfCharacter(rune, spoken_)) {
      case CharacterUse::kSilent:
        Drop(used, positions);
        break;
      case CharacterUse::kBlank:
        // One blank in the character's place; the rest of its bytes are
        // dropped after it, so that the blank maps to where it starts.
        kept_.push_back(' ');
        ++kept_positions_;
        if (used > 1) Drop(used - 1, 0);
        break;
      case CharacterUse::kKept:
        kept_.append(text.data() + at, used);
        kept_positions_ += positions;
        break;
    }
    at += used;
  }
  return at;
}

void SilentCharacters::Drop(size_t bytes, uint32 positions) {
  if (!shifts_.empty() && shifts_.back().kept_byte == kept_.size()) {
    shifts_.back().dropped_bytes += bytes;
    shifts_.back().dropped_positions += positions;
    return;
  }
  const size_t dropped_bytes =
      shifts_.empty() ? 0 : shifts_.back().dropped_bytes;
  const uint32 dropped_positions =
      shifts_.empty() ? 0 : shifts_.back().dropped_positions;
  shifts_.push_back({kept_.size(), kept_positions_, dropped_bytes + bytes,
                     dropped_positions + positions});
}

size_t SilentCharacters::OriginalByte(size_t offset) const {
  const auto after = std::upper_bound(
      shifts_.begin(), shifts_.end(), offset,
      [](size_t value, const Shift& shift) { return value < shift.kept_byte; });
  return after == shifts_.begin() ? offset
                                  : offset + std::prev(after)->dropped_bytes;
}

uint32 SilentCharacters::OriginalPosition(uint32 position) const {
  const auto after = std::upper_bound(shifts_.begin(), shifts_.end(), position,
                                      [](uint32 value, const Shift& shift) {
                                        return value < shift.kept_position;
                                      });
  return after == shifts_.begin()
             ? position
             : position + std::prev(after)->dropped_positions;
}

void SilentCharacters::MapTokenPositions(Token* token) const {
  if (shifts_.empty() || !token->has_start_index()) return;
  const uint32 start = token->start_index();
  const uint32 mapped_start = OriginalPosition(start);
  token->set_start_index(mapped_start);
  if (!token->has_end_index()) return;
  const uint32 end = token->end_index();
  token->set_end_index(end == start - 1u ? mapped_start - 1u
                                         : OriginalPosition(end));
}

}  // namespace tts
}  // namespace zovoru
