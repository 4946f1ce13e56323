// The characters that say nothing, and the characters read as others,
// chosen by what they are, at any code point, before tokenization's grammar
// reads a text.
//
// A character that says nothing parts what stands on its two sides as a
// blank does, so that the words and numbers around it are read as they are
// ("5±2" is two numbers, "app😀le" two words): the symbols of the Unicode
// symbol categories beyond ASCII that the voice does not read (emoji among
// them), enclosing marks (the keycap), control characters beyond ASCII,
// private use, unassigned code points (the noncharacters among them), U+FFFD
// and bytes that are no well-formed UTF-8 (which the readers of a text take
// as U+FFFD). A run of them, however long, is one blank, and none beside a
// blank or at the text's ends, so that they add no sound and no pause:
// "Hello 😀 world" reads as "Hello world". Only the characters that belong
// inside a word vanish without parting it: the joiners (ZWJ, ZWNJ, the word
// joiner) and the other format characters (the soft hyphen, direction
// marks), variation selectors and the emoji modifiers (skin tones).
// Letters, marks, digits and other numbers, punctuation and ideographs are
// kept at any code point. Every space separator, the line and paragraph
// separators, U+0085, U+200B, the ASCII blanks and the ASCII separators
// (vertical tab, form feed, 0x1C to 0x1F) are blanks, and a run of them
// (with the characters that say nothing among them) is read as one blank,
// at any length. A run of ASCII hyphens is read as two, the dash it makes.
//
// A voice that lists the characters its rules read as they are written
// (SpokenSymbols) reads a run of one ASCII sign but the hyphen or of one
// symbol it lists (a rule line "========", a row of "_", "°°°°°°"), and a
// run of one pair of them repeated ("-=-=-=-=", "<><><>"), as its first
// four characters, and keeps the listed
// characters, and reads the other characters with a
// compatibility form of letters and digits as that form (Unicode's NFKC,
// ICU's: the ligature "ﬁ" as "fi", fullwidth "Ａ１" as "A1", "₂" as "2",
// 𝐀 as "A", the sign of a unit "㎞" as "km"), the fullwidth ASCII
// punctuation as ASCII, the fraction and division slashes as "/", and the
// CJK full stop and comma as "." and ","; the other CJK punctuation parts
// words. Some are read by what stands around them: a superscript or
// subscript after a digit of another script is a number of its own ("2⁸"
// is never "28"), the acute accent and the left quote between letters are
// an apostrophe ("don´t"), and after a digit "º" is the degree sign (as
// after a lone "N", the numero sign) and "ª" an ordinal's ending, kept as
// written. A voice without such a list (a configuration made before there
// was one) keeps every symbol but the emoji and those beyond U+FFFF, and
// reads every character as it is written.
//
// The categories are ICU's (a current Unicode version); a code point that
// it does not know is unassigned, and parts words: an emoji of a later
// version says nothing as the others do. What is kept remembers where it
// stood, so that the tokens' text positions still count in the text as it
// was given.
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

// The characters beyond ASCII that a voice's rules read as they are
// written (symbols that would part words otherwise, characters that would
// be read as their compatibility form), as code points in ascending order
// without repeats.
using SpokenSymbols = std::vector<int>;

// What tokenization does with a character of the text.
enum class CharacterUse {
  kKept,
  // Read as a blank (" "), each one: the space characters.
  kBlank,
  // Parts what stands on its two sides as a blank does; a run of them is
  // one blank, and none beside a blank.
  kParting,
  // Dropped without parting a word.
  kSilent,
};
// `spoken` may be null: no list, every symbol but the emoji and those beyond
// U+FFFF is kept.
CharacterUse UseOfCharacter(int rune, const SpokenSymbols* spoken);

// What a voice with a list of the characters it reads reads in place of
// `rune`, when that is not the character itself: its compatibility form of
// letters, marks and digits, the ASCII of a fullwidth form, or the ASCII
// sign that a typographic one stands for (the em dash for a dash of
// another shape). Empty when it is read as it is.
std::string FoldedCharacter(int rune);

// Whether a voice's rules read `rune` as it is written only when the voice
// lists it: a symbol that parts words otherwise, or a character that is
// folded otherwise (for the voice's list of what its rules read).
bool NeedsListing(int rune);

// The bytes of the character at text[at] when it is a blank of any kind
// (the ASCII blanks and separators, the space separators, the line and
// paragraph separators, U+0085, U+200B), which tokenization reads as a
// blank whatever the voice lists; 0 for any other character.
size_t BlankBytesAt(StringPiece text, size_t at);

// The code points of `text` (UTF-8) in ascending order without repeats,
// for the voice's list of the symbols it reads.
SpokenSymbols SpokenSymbolsOf(StringPiece text);

// A text without its silent characters, with a blank for the characters
// read as one and for each run of parting characters and the folded
// characters read as their forms, built by appending pieces of the text in
// order, with the way back to the places of the whole text.
class SilentCharacters {
 public:
  // `spoken` (may be null: no list) outlives the object.
  explicit SilentCharacters(const SpokenSymbols* spoken = nullptr)
      : spoken_(spoken) {}
  // The whole of `text` appended.
  explicit SilentCharacters(StringPiece text,
                            const SpokenSymbols* spoken = nullptr);

  // Appends text[from, end) of a text that grows (the bytes before `from`
  // appended before, unchanged) and returns where it stopped: at `end`,
  // or, unless `complete`, at the start of a character that the bytes up
  // to `end` leave unfinished, which the next call reads on from. A run of
  // parting characters at `end` is read as a blank only once the character
  // after it is known (not at all when `complete`).
  size_t Append(StringPiece text, size_t from, size_t end, bool complete);

  // The text as appended so far.
  const std::string& kept() const { return kept_; }
  // Whether anything was dropped, read as a blank or folded.
  bool dropped_any() const { return !changes_.empty(); }

  // The byte offset in the whole text of the kept text's byte `offset`: of
  // that byte, or of the first byte of the character (or run) that a blank
  // or folded form stands for, with the silent characters before it
  // (kept().size(): the end of what was appended after the last kept
  // byte, silent characters included).
  size_t OriginalByte(size_t offset) const;
  // The same in text positions (UTF-16 code units, as tokens count them);
  // a character beyond U+FFFF counts two, every other one one.
  uint32 OriginalPosition(uint32 position) const;
  // The token's `start_index` and `end_index`, counted in the kept text,
  // made to count in the whole text: the positions of its first and last
  // characters there (a token that covers nothing still ends one before
  // its start).
  void MapTokenPositions(Token* token) const;

 private:
  // A place where the kept text differs from the text: kept bytes and
  // positions [kept_byte, kept_end_byte) and [kept_position,
  // kept_end_position) stand for the text's [byte, end_byte) and [position,
  // end_position). In order; the kept text between two changes is the
  // text's.
  struct Change {
    size_t kept_byte;
    size_t kept_end_byte;
    uint32 kept_position;
    uint32 kept_end_position;
    size_t byte;
    size_t end_byte;
    uint32 position;
    uint32 end_position;
  };
  // Records that `bytes` bytes and `positions` positions of the text at
  // byte `at` and position `position` are read as `replacement` (of
  // `replacement_positions` positions), appended to the kept text.
  void Replace(size_t at, uint32 position, size_t bytes, uint32 positions,
               const std::string& replacement, uint32 replacement_positions);
  // Appends a blank for the run of parting characters waiting, or drops
  // it (`blank` false); the run ends before the text's byte `at`.
  void EndPartingRun(size_t at, bool blank);
  // Appends the one blank that the run of blanks waiting is read as (the
  // blank itself when it is one ASCII blank); the run ends before `at`.
  void EndBlankRun(StringPiece text, size_t at);
  // Appends the hyphen that the hyphens waiting after a first one are read
  // as; the run ends before `at`.
  void EndHyphenRun(size_t at);
  // Whether the voice lists `rune` among the characters it reads.
  bool Listed(int rune) const;
  // The character at byte `next` of the bytes up to `end` as read: the
  // silent characters there (a soft hyphen, a joiner) dropped, as the text
  // kept drops them. Its bytes in *length; 0 when the bytes up to `end`
  // hold no character after the silent ones (or only the start of one).
  int CharacterAfterSilent(StringPiece text, size_t next, size_t end,
                           int* length) const;
  // Whether `rune` is a sign whose runs are read short: an ASCII sign (but
  // the hyphen, whose runs are a dash, unless `in_pair`), a symbol that
  // the voice lists or a mark of punctuation beyond ASCII ("§", "•").
  bool IsRunSign(int rune, bool in_pair) const;
  // Whether a character read as `form` (a code point; -1 for a form of
  // several), kept, would lengthen past kMaxSymbolRun characters a run of
  // one sign ("====") or of one pair of signs ("-=-=") at the end of the
  // kept text, with a voice that lists what it reads. A pair goes with the
  // run whole: its first when the character after it, at byte `next` of
  // the bytes up to `end`, is its second (*wait is set when the bytes so
  // far do not hold that character), its second then.
  bool ContinuesSymbolRun(StringPiece text, int form, size_t next, size_t end,
                          bool complete, bool* wait);
  // The code point that `rune` is read as, given its folded form (empty:
  // itself); -1 when that form is several characters.
  static int FormOf(int rune, const std::string& folded);
  static constexpr size_t kMaxSymbolRun = 4;
  // What a voice with a list reads for `rune`, which it does not list,
  // standing where the kept text ends, with the text's next character at
  // byte `next` (of the bytes up to `end`): empty when the character is
  // read as it is. Sets *wait when that depends on a character that the
  // bytes so far do not hold.
  std::string FoldInContext(StringPiece text, int rune, size_t next, size_t end,
                            bool complete, bool* wait) const;
  // Where the text position `position` of the kept text stands in the
  // text, at the start or (`last`) at the last position of a change that
  // holds it.
  uint32 MapPosition(uint32 position, bool last) const;

  const SpokenSymbols* spoken_ = nullptr;
  std::string kept_;
  uint32 kept_positions_ = 0;
  // The positions of the text appended so far.
  uint32 text_positions_ = 0;
  std::vector<Change> changes_;
  // A run of parting characters waiting for the character after it: where
  // it starts in the text (bytes and positions).
  bool in_parting_run_ = false;
  size_t run_byte_ = 0;
  uint32 run_position_ = 0;
  // A run of blanks (and of the parting and silent characters among them)
  // waiting for the character after it, where it starts, and whether it is
  // one ASCII blank so far.
  bool in_blank_run_ = false;
  bool blank_run_plain_ = false;
  size_t blank_byte_ = 0;
  uint32 blank_position_ = 0;
  // The hyphens after the first of a run, waiting for its end: where they
  // start.
  bool in_hyphen_run_ = false;
  size_t hyphen_byte_ = 0;
  uint32 hyphen_position_ = 0;
  // The second of a pair whose first went with a run of signs read short,
  // which goes with it too (0: none).
  int pair_rest_ = 0;
  // Whether the last character kept was read as a superscript (1) or
  // subscript (2) form.
  int last_script_ = 0;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_SILENT_CHARACTERS_H_
