#include "zovoru/tts/engine/textnorm/utils/silent_characters.h"

#include <algorithm>

#include "i18n/utf8/utf8.h"
#include "zovoru/tts/engine/utterance/token.pb.h"

namespace zovoru {
namespace tts {

SilentCharacters::SilentCharacters(StringPiece text) {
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
    // A malformed byte decodes as U+FFFD, one byte and one position.
    if (rune > 0xFFFF || rune == 0xFFFD) {
      Drop(used, rune > 0xFFFF ? 2 : 1);
    } else {
      kept_.append(text.data() + at, used);
      ++kept_positions_;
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
