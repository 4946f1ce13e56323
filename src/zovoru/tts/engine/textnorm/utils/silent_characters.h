// Characters that say nothing, chosen by what they are, at any code point:
// the symbols of the Unicode symbol categories beyond ASCII (emoji and the
// like) but for those the voice reads, the emoji modifiers, joiners and
// other format characters, variation selectors and enclosing marks, control
// characters beyond ASCII, private use, unassigned code points (the
// noncharacters among them), U+FFFD, and bytes that are no well-formed
// UTF-8 (which the readers of a text take as U+FFFD). Tokenization drops
// them before its grammar reads the text, so that however many there are
// and wherever they stand (alone, in runs, inside a word), they add no
// sound and no pause and change no reading: a text reads as the text
// without them. Letters, marks, digits and other numbers, punctuation and
// ideographs are kept at any code point. Every space separator, the line
// and paragraph separators, U+0085 and U+200B are read as a blank, so that
// they separate words as a blank does.
//
// The categories are ICU's (a current Unicode version); a code point that
// it does not know is unassigned, and dropped: an emoji of a later version
// says nothing as the others do.
// What is kept remembers where it stood, so that the tokens' text positions
// still count in the text as it was given.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_SILENT_CHARACTERS_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_SILENT_CHARACTERS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "strings/stringpiece.h"

namespace zovoru {
namespace tts {

class Token;

// The symbols beyond ASCII that a voice's rules read, as code points in
// ascending order without repeats; they are kept like letters.
using SpokenSymbols = std::vector<int>;

// What tokenization does with a character of the text.
enum class CharacterUse {
  kKept,
  // Read as a blank (" ").
  kBlank,
  // Dropped.
  kSilent,
};
// `spoken` may be null (no symbol is read).
CharacterUse UseOfCharacter(int rune, const SpokenSymbols* spoken);

// The code points of `text` (UTF-8) in ascending order without repeats,
// for the voice's list of the symbols it reads.
SpokenSymbols SpokenSymbolsOf(StringPiece text);

// A text without its silent characters, built by appending pieces of the
// text in order, with the way back to the places of the whole text.
class SilentCharacters {
 public:
  // `spoken` (may be null: no symbol is read) outlives the object.
  explicit SilentCharacters(const SpokenSymbols* spoken = nullptr)
      : spoken_(spoken) {}
  // The whole of `text` appended.
  explicit SilentCharacters(StringPiece text,
                            const SpokenSymbols* spoken = nullptr);

  // Appends text[from, end) of a text that grows (the bytes before `from`
  // appended before, unchanged) and returns where it stopped: at `end`,
  // or, unless `complete`, at the start of a character that the bytes up
  // to `end` leave unfinished, which the next call reads on from.
  size_t Append(StringPiece text, size_t from, size_t end, bool complete);

  // The text as appended so far, without its silent characters and with a
  // blank for each character read as one.
  const std::string& kept() const { return kept_; }
  // Whether anything was dropped or read as a blank.
  bool dropped_any() const { return !shifts_.empty(); }

  // The byte offset in the whole text of the kept text's byte `offset`: of
  // that byte (or of the first byte of the character that a blank stands
  // for), with the silent characters before it (kept().size(): the end of
  // what was appended after the last kept byte, silent characters
  // included).
  size_t OriginalByte(size_t offset) const;
  // The same in text positions (UTF-16 code units, as tokens count them);
  // a kept character beyond U+FFFF counts two, every other one one.
  uint32 OriginalPosition(uint32 position) const;
  // The token's `start_index` and `end_index`, counted in the kept text,
  // made to count in the whole text: the positions of its first and last
  // characters there (a token that covers nothing still ends one before
  // its start).
  void MapTokenPositions(Token* token) const;

 private:
  // Where silent characters stood: before the kept byte and position given,
  // with the bytes and positions dropped up to there in all. In order.
  struct Shift {
    size_t kept_byte;
    uint32 kept_position;
    size_t dropped_bytes;
    uint32 dropped_positions;
  };
  void Drop(size_t bytes, uint32 positions);

  const SpokenSymbols* spoken_ = nullptr;
  std::string kept_;
  uint32 kept_positions_ = 0;
  std::vector<Shift> shifts_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_SILENT_CHARACTERS_H_
