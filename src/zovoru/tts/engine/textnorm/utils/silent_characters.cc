#include "zovoru/tts/engine/textnorm/utils/silent_characters.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "i18n/utf8/utf8.h"
#include "unicode/normalizer2.h"
#include "unicode/uchar.h"
#include "unicode/unistr.h"
#include "zovoru/tts/engine/utterance/token.pb.h"

namespace zovoru {
namespace tts {
namespace {

bool IsSymbol(int8_t type) {
  return type == U_MATH_SYMBOL || type == U_CURRENCY_SYMBOL ||
         type == U_MODIFIER_SYMBOL || type == U_OTHER_SYMBOL;
}

bool IsEmojiModifier(int rune) { return rune >= 0x1F3FB && rune <= 0x1F3FF; }

bool IsVariationSelector(int rune) {
  return (rune >= 0xFE00 && rune <= 0xFE0F) ||
         (rune >= 0xE0100 && rune <= 0xE01EF) ||
         (rune >= 0x180B && rune <= 0x180D) || rune == 0x180F;
}

bool IsAsciiBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The UTF-16 code units of a UTF-8 text (of whole characters).
uint32 TextPositions(const std::string& text) {
  uint32 positions = 0;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) positions += byte >= 0xF0 ? 2 : 1;
  }
  return positions;
}

// Typographic signs that stand for an ASCII one, read as it.
struct TypographicSign {
  int rune;
  const char* ascii;
};
constexpr TypographicSign kTypographicSigns[] = {
    {0x2010, "-"},  {0x2011, "-"},  {0x2012, "-"},  // hyphens, figure dash
    {0x2032, "'"},  {0x2033, "\""},                 // prime, double prime
    {0x2044, "/"},                                  // fraction slash
    {0x2212, "-"},                                  // minus sign
    {0x2215, "/"},                                  // division slash
    {0x2216, "\\"}, {0x2217, "*"},  {0x2223, "|"}, {0x2236, ":"},
    {0x3001, ","},  {0x3002, "."},  {0xFF61, "."}, {0xFF64, ","},  // CJK
};

// Dashes of other shapes, read as the em dash (a pause) or the hyphen.
constexpr TypographicSign kOtherDashes[] = {
    {0x2015, "\xE2\x80\x94"},  // horizontal bar
    {0x2043, "-"},             // hyphen bullet
    {0x2E3A, "\xE2\x80\x94"},  // two-em dash
    {0x2E3B, "\xE2\x80\x94"},  // three-em dash
    {0xFE58, "\xE2\x80\x94"},  // small em dash
    {0xFE63, "-"},             // small hyphen-minus
};

bool IsAsciiSeparator(int rune) {
  return rune == 0x0B || rune == 0x0C || (rune >= 0x1C && rune <= 0x1F);
}

bool IsAsciiDigit(int rune) { return rune >= '0' && rune <= '9'; }

bool IsLetter(int rune) { return (U_GET_GC_MASK(rune) & U_GC_L_MASK) != 0; }

// The punctuation of the scripts written without blanks between words
// (the ideographic full stop and comma, corner brackets and the other
// brackets and quotes of CJK text, the middle dot), whose neighbours
// belong to no word of it.
bool IsCjkPunctuation(int rune) {
  if (!((rune >= 0x3001 && rune <= 0x303F) || rune == 0x30FB ||
        (rune >= 0xFF61 && rune <= 0xFF65))) {
    return false;
  }
  return (U_GET_GC_MASK(rune) & U_GC_P_MASK) != 0;
}

// The signs of units written as one character (U+3371 to U+33DF: "㎞",
// "㎏", "㎖", "㎡").
bool IsUnitSquare(int rune) { return rune >= 0x3371 && rune <= 0x33DF; }

// A superscript (1) or subscript (2) character, else 0.
int ScriptOf(int rune) {
  switch (u_getIntPropertyValue(rune, UCHAR_DECOMPOSITION_TYPE)) {
    case U_DT_SUPER:
      return 1;
    case U_DT_SUB:
      return 2;
    default:
      return 0;
  }
}

// The last character of `text` (UTF-8) before byte `end`, and where it
// starts; ' ' for none.
int RuneBefore(const std::string& text, size_t end, size_t* start) {
  size_t at = end;
  while (at > 0 && (static_cast<unsigned char>(text[at - 1]) & 0xC0) == 0x80 &&
         end - at < 3) {
    --at;
  }
  if (at > 0) --at;
  *start = at;
  if (end == 0) return ' ';
  int rune = 0;
  const int used =
      DecodeRuneWithLimit(&rune, text.data() + at, static_cast<int>(end - at));
  return used > 0 && static_cast<size_t>(used) == end - at ? rune : 0xFFFD;
}

}  // namespace

CharacterUse UseOfCharacter(int rune, const SpokenSymbols* spoken) {
  // The ASCII separators (vertical tab, form feed, the information
  // separators) are blanks; the rest of ASCII is the grammar's to read.
  if (IsAsciiSeparator(rune)) return CharacterUse::kBlank;
  if (rune < 0x80) return CharacterUse::kKept;
  // U+200B marks where words part (in scripts written without blanks).
  if (rune == 0x85 || rune == 0x200B) return CharacterUse::kBlank;
  // The variation selectors (emoji or text presentation, and those of the
  // ideographs and of Mongolian) and the skin tones belong to the
  // character before them, whatever their category.
  if (IsVariationSelector(rune) || IsEmojiModifier(rune)) {
    return CharacterUse::kSilent;
  }
  const int8_t type = u_charType(rune);
  if (IsSymbol(type)) {
    if (spoken == nullptr) {
      // Without a list, every symbol reaches the rules but the emoji and
      // those beyond U+FFFF.
      return rune > 0xFFFF ||
                     u_hasBinaryProperty(rune, UCHAR_EXTENDED_PICTOGRAPHIC)
                 ? CharacterUse::kParting
                 : CharacterUse::kKept;
    }
    return std::binary_search(spoken->begin(), spoken->end(), rune)
               ? CharacterUse::kKept
               : CharacterUse::kParting;
  }
  if (spoken != nullptr && IsCjkPunctuation(rune) &&
      !std::binary_search(spoken->begin(), spoken->end(), rune)) {
    return CharacterUse::kParting;
  }
  switch (type) {
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return CharacterUse::kBlank;
    // The joiners, the soft hyphen, direction marks.
    case U_FORMAT_CHAR:
      return CharacterUse::kSilent;
    case U_UNASSIGNED:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_CONTROL_CHAR:
    case U_ENCLOSING_MARK:
      return CharacterUse::kParting;
    default:
      return CharacterUse::kKept;
  }
}

size_t BlankBytesAt(StringPiece text, size_t at) {
  const size_t size = static_cast<size_t>(text.size());
  if (at >= size) return 0;
  const unsigned char first = text[at];
  if (first < 0x80) {
    return IsAsciiBlank(static_cast<char>(first)) || IsAsciiSeparator(first)
               ? 1
               : 0;
  }
  int rune = 0;
  const int used =
      DecodeRuneWithLimit(&rune, text.data() + at, static_cast<int>(size - at));
  if (used <= 0 || rune == 0xFFFD) return 0;
  return UseOfCharacter(rune, nullptr) == CharacterUse::kBlank
             ? static_cast<size_t>(used)
             : 0;
}

std::string FoldedCharacter(int rune) {
  if (rune < 0x80) return "";
  for (const TypographicSign& sign : kTypographicSigns) {
    if (sign.rune == rune) return sign.ascii;
  }
  for (const TypographicSign& sign : kOtherDashes) {
    if (sign.rune == rune) return sign.ascii;
  }
  if (u_getIntPropertyValue(rune, UCHAR_NFKC_QUICK_CHECK) == UNORM_YES) {
    return "";
  }
  const bool fullwidth_ascii = rune >= 0xFF01 && rune <= 0xFF5E;
  // A symbol's compatibility form ("TM" of "™") is no reading of it, but
  // for the signs of units ("km" of "㎞").
  if (!fullwidth_ascii && !IsUnitSquare(rune) && IsSymbol(u_charType(rune))) {
    return "";
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return "";
  const icu::UnicodeString character(static_cast<UChar32>(rune));
  const icu::UnicodeString form = nfkc->normalize(character, status);
  if (U_FAILURE(status) || form.isEmpty() ||
      form == nfc->normalize(character, status)) {
    return "";
  }
  for (int32_t i = 0; i < form.length(); i = form.moveIndex32(i, 1)) {
    const UChar32 c = form.char32At(i);
    if (fullwidth_ascii) {
      if (c <= 0x20 || c >= 0x7F) return "";
      continue;
    }
    const uint32_t mask = U_GET_GC_MASK(c);
    if ((mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK)) == 0) return "";
  }
  std::string folded;
  form.toUTF8String(folded);
  return folded;
}

bool NeedsListing(int rune) {
  if (rune < 0x80) return false;
  return (IsSymbol(u_charType(rune)) && !IsEmojiModifier(rune)) ||
         !FoldedCharacter(rune).empty();
}

SpokenSymbols SpokenSymbolsOf(StringPiece text) {
  SpokenSymbols symbols;
  const size_t size = static_cast<size_t>(text.size());
  size_t at = 0;
  while (at < size) {
    int rune = 0;
    int used = DecodeRuneWithLimit(&rune, text.data() + at,
                                   static_cast<int>(size - at));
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
    std::string folded;
    CharacterUse use = CharacterUse::kKept;
    if (rune == 0xFFFD) {
      use = CharacterUse::kParting;
    } else if (rune < 0x80 && IsAsciiBlank(static_cast<char>(rune))) {
      use = CharacterUse::kBlank;
    } else if (!Listed(rune)) {
      if (spoken_ != nullptr) {
        bool wait = false;
        folded = FoldInContext(text, rune, at + used, end, complete, &wait);
        if (wait) break;
      }
      if (folded.empty()) use = UseOfCharacter(rune, spoken_);
    }
    // A run of hyphens (ASCII, or read as ASCII) is read as two, the dash
    // that any run of them makes: its second hyphen stands for the rest of
    // it, with the silent characters among them ("--<U+00AD>-" is the
    // dash that "---" is, as the text kept reads again).
    if (in_hyphen_run_ && use == CharacterUse::kSilent) {
      text_positions_ += positions;
      at += used;
      continue;
    }
    // A run of one sign, or of one pair of signs (a rule line "========",
    // "°°°°°°°°", "-=-=-=-="), reads as its first kMaxSymbolRun
    // characters: the rest goes with them.
    if (use != CharacterUse::kSilent) {
      bool drop = false;
      if (use == CharacterUse::kKept && !in_blank_run_ && !in_parting_run_ &&
          !in_hyphen_run_) {
        bool wait = false;
        drop = ContinuesSymbolRun(text, FormOf(rune, folded), at + used, end,
                                  complete, &wait);
        if (wait) break;
      } else {
        pair_rest_ = 0;
      }
      if (drop) {
        Replace(at, text_positions_, used, positions, "", 0);
        text_positions_ += positions;
        at += used;
        continue;
      }
    }
    const bool hyphen = use == CharacterUse::kKept &&
                        (folded.empty() ? rune == '-' : folded == "-") &&
                        !in_blank_run_ && !in_parting_run_ && !kept_.empty() &&
                        kept_.back() == '-';
    if (in_hyphen_run_ && !hyphen) EndHyphenRun(at);
    if (hyphen) {
      if (!in_hyphen_run_) {
        in_hyphen_run_ = true;
        hyphen_byte_ = at;
        hyphen_position_ = text_positions_;
      }
      text_positions_ += positions;
      at += used;
      continue;
    }
    switch (use) {
      case CharacterUse::kSilent:
        // Inside a run of parting characters or blanks, it goes with the
        // run.
        if (in_blank_run_) {
          blank_run_plain_ = false;
        } else if (!in_parting_run_) {
          Replace(at, text_positions_, used, positions, "", 0);
        }
        break;
      case CharacterUse::kParting:
        if (in_blank_run_) {
          blank_run_plain_ = false;
        } else if (!in_parting_run_) {
          in_parting_run_ = true;
          run_byte_ = at;
          run_position_ = text_positions_;
        }
        break;
      case CharacterUse::kBlank:
        // A run of blanks, with the parting and silent characters among
        // them, is one blank.
        if (in_blank_run_) {
          blank_run_plain_ = false;
        } else if (in_parting_run_) {
          in_parting_run_ = false;
          in_blank_run_ = true;
          blank_run_plain_ = false;
          blank_byte_ = run_byte_;
          blank_position_ = run_position_;
        } else {
          in_blank_run_ = true;
          blank_run_plain_ =
              rune < 0x80 && IsAsciiBlank(static_cast<char>(rune));
          blank_byte_ = at;
          blank_position_ = text_positions_;
        }
        break;
      case CharacterUse::kKept:
        if (in_blank_run_) EndBlankRun(text, at);
        if (in_parting_run_) {
          const char first = folded.empty() ? text[at] : folded[0];
          EndPartingRun(at, !kept_.empty() && !IsAsciiBlank(kept_.back()) &&
                                !IsAsciiBlank(first));
        }
        if (folded.empty()) {
          kept_.append(text.data() + at, used);
          kept_positions_ += positions;
          last_script_ = 0;
        } else {
          Replace(at, text_positions_, used, positions, folded,
                  TextPositions(folded));
          last_script_ = ScriptOf(rune);
        }
        break;
    }
    text_positions_ += positions;
    at += used;
  }
  if (complete) {
    // Blanks at the end of the text are one blank; a run of parting
    // characters there parts nothing.
    if (in_hyphen_run_) EndHyphenRun(at);
    if (in_blank_run_) EndBlankRun(text, at);
    if (in_parting_run_) EndPartingRun(at, /*blank=*/false);
  }
  return at;
}

bool SilentCharacters::IsRunSign(int rune, bool in_pair) const {
  if (rune < 0x80) {
    return std::ispunct(rune) != 0 && (in_pair || rune != '-');
  }
  const int8_t type = u_charType(rune);
  return (Listed(rune) && IsSymbol(type)) || type == U_OTHER_PUNCTUATION;
}

int SilentCharacters::FormOf(int rune, const std::string& folded) {
  if (folded.empty()) return rune;
  int form = 0;
  const int used = DecodeRuneWithLimit(&form, folded.data(),
                                       static_cast<int>(folded.size()));
  return used > 0 && static_cast<size_t>(used) == folded.size() ? form : -1;
}

bool SilentCharacters::ContinuesSymbolRun(StringPiece text, int form,
                                          size_t next, size_t end,
                                          bool complete, bool* wait) {
  if (spoken_ == nullptr || form <= 0) return false;
  // The second of a pair whose first went with the run.
  if (pair_rest_ != 0) {
    const bool rest = form == pair_rest_;
    pair_rest_ = 0;
    return rest;
  }
  // The last kMaxSymbolRun characters kept, the last one first.
  int last[kMaxSymbolRun];
  size_t before = kept_.size();
  for (int& character : last) {
    if (before == 0) return false;
    size_t start = 0;
    character = RuneBefore(kept_, before, &start);
    before = start;
  }
  if (form == last[0] && form == last[1] && form == last[2] &&
      form == last[3]) {
    return IsRunSign(form, /*in_pair=*/false);
  }
  // The kept text ends in "XYXY", this is X and the character after it as
  // read (the silent characters between them dropped) is Y: the two go
  // with the run, so that what is kept reads the same when it is read
  // again.
  if (form != last[1] || form != last[3] || last[0] != last[2] ||
      form == last[0] || !IsRunSign(form, /*in_pair=*/true) ||
      !IsRunSign(last[0], /*in_pair=*/true)) {
    return false;
  }
  int length = 0;
  int after = CharacterAfterSilent(text, next, end, &length);
  if (length == 0) {
    *wait = !complete;
    return false;
  }
  if (!Listed(after)) after = FormOf(after, FoldedCharacter(after));
  if (after != last[0]) return false;
  pair_rest_ = last[0];
  return true;
}

bool SilentCharacters::Listed(int rune) const {
  return spoken_ != nullptr &&
         std::binary_search(spoken_->begin(), spoken_->end(), rune);
}

int SilentCharacters::CharacterAfterSilent(StringPiece text, size_t next,
                                           size_t end, int* length) const {
  int after = 0;
  *length = 0;
  while (next < end) {
    const int used = DecodeRuneWithLimit(&after, text.data() + next,
                                         static_cast<int>(end - next));
    // A character read as another is no silent one, whatever its category.
    if (used == 0 || Listed(after) ||
        UseOfCharacter(after, spoken_) != CharacterUse::kSilent ||
        !FoldedCharacter(after).empty()) {
      *length = used;
      break;
    }
    next += used;
  }
  return after;
}

std::string SilentCharacters::FoldInContext(StringPiece text, int rune,
                                            size_t next, size_t end,
                                            bool complete, bool* wait) const {
  // The character before, as read: a blank for a run waiting.
  size_t start = 0;
  const int before = in_blank_run_ || in_parting_run_
                         ? ' '
                         : RuneBefore(kept_, kept_.size(), &start);
  // The acute accent and the left quote between two letters are an
  // apostrophe ("don´t", "It‘s").
  if (rune == 0xB4 || rune == 0x2018) {
    if (!IsLetter(before)) return "";
    // The character after it as read, so that the text kept reads the
    // same when it is read again.
    int length = 0;
    const int after = CharacterAfterSilent(text, next, end, &length);
    if (length == 0 && !complete) {
      *wait = true;
      return "";
    }
    return length > 0 && IsLetter(after) ? "'" : "";
  }
  // The ordinal indicators after a digit: "º" is the degree sign that it is
  // written for ("25º"), as it is after a lone N ("Nº 5", the numero
  // sign), and "ª" is read as written, an ordinal's ending ("1ª").
  if (rune == 0xBA || rune == 0xAA) {
    bool lone_n = false;
    if (before == 'N' || before == 'n') {
      size_t previous = 0;
      lone_n = start == 0 || !IsLetter(RuneBefore(kept_, start, &previous));
    }
    if (rune == 0xAA && IsAsciiDigit(before)) return "\xC2\xAA";
    if (rune == 0xBA && (IsAsciiDigit(before) || lone_n) && Listed(0xB0)) {
      return "\xC2\xB0";
    }
    // After a number and a full stop ("1.º", "2.ª", an ordinal) or a lone
    // "n." ("n.º 5", the number sign of Spanish and Portuguese), either is
    // read as written.
    if (before == '.' && start > 0) {
      size_t previous = 0;
      const int letter = RuneBefore(kept_, start, &previous);
      size_t earlier = 0;
      const bool lone_dotted_n =
          (letter == 'N' || letter == 'n') &&
          (previous == 0 || !IsLetter(RuneBefore(kept_, previous, &earlier)));
      if (IsAsciiDigit(letter) || lone_dotted_n) {
        return rune == 0xAA ? "\xC2\xAA" : "\xC2\xBA";
      }
    }
  }
  std::string folded = FoldedCharacter(rune);
  if (folded.empty()) return folded;
  // A superscript or subscript digit after a digit of another script is a
  // number of its own: "2⁸" is never 28, nor "5₂" 52.
  const int script = ScriptOf(rune);
  if (script != 0 && IsAsciiDigit(before) && IsAsciiDigit(folded[0]) &&
      last_script_ != script) {
    folded.insert(0, " ");
  }
  // The sign of a square or cubic unit ("㎡") with the superscript that the
  // voice reads for its power.
  if (IsUnitSquare(rune) && folded.size() >= 2 &&
      (folded.back() == '2' || folded.back() == '3') &&
      IsLetter(static_cast<unsigned char>(folded[folded.size() - 2]))) {
    const bool square = folded.back() == '2';
    if (Listed(square ? 0xB2 : 0xB3)) {
      folded.pop_back();
      folded += square ? "\xC2\xB2" : "\xC2\xB3";
    }
  }
  return folded;
}

void SilentCharacters::EndHyphenRun(size_t at) {
  in_hyphen_run_ = false;
  if (at - hyphen_byte_ == 1) {
    kept_.push_back('-');
    ++kept_positions_;
  } else {
    Replace(hyphen_byte_, hyphen_position_, at - hyphen_byte_,
            text_positions_ - hyphen_position_, "-", 1);
  }
  last_script_ = 0;
}

void SilentCharacters::EndBlankRun(StringPiece text, size_t at) {
  in_blank_run_ = false;
  if (blank_run_plain_) {
    // One ASCII blank is kept as it is.
    kept_.push_back(text[blank_byte_]);
    ++kept_positions_;
  } else {
    Replace(blank_byte_, blank_position_, at - blank_byte_,
            text_positions_ - blank_position_, " ", 1);
  }
  last_script_ = 0;
}

void SilentCharacters::EndPartingRun(size_t at, bool blank) {
  in_parting_run_ = false;
  Replace(run_byte_, run_position_, at - run_byte_,
          text_positions_ - run_position_, blank ? " " : "", blank ? 1 : 0);
}

void SilentCharacters::Replace(size_t at, uint32 position, size_t bytes,
                               uint32 positions, const std::string& replacement,
                               uint32 replacement_positions) {
  // Characters dropped right after a change that kept nothing go with it.
  if (replacement.empty() && !changes_.empty()) {
    Change& last = changes_.back();
    if (last.kept_end_byte == last.kept_byte &&
        last.kept_end_byte == kept_.size() && last.end_byte == at) {
      last.end_byte += bytes;
      last.end_position += positions;
      return;
    }
  }
  changes_.push_back({kept_.size(), kept_.size() + replacement.size(),
                      kept_positions_, kept_positions_ + replacement_positions,
                      at, at + bytes, position, position + positions});
  kept_ += replacement;
  kept_positions_ += replacement_positions;
}

size_t SilentCharacters::OriginalByte(size_t offset) const {
  const auto after = std::upper_bound(changes_.begin(), changes_.end(), offset,
                                      [](size_t value, const Change& change) {
                                        return value < change.kept_byte;
                                      });
  if (after == changes_.begin()) return offset;
  const Change& change = *std::prev(after);
  return offset < change.kept_end_byte
             ? change.byte
             : change.end_byte + (offset - change.kept_end_byte);
}

uint32 SilentCharacters::MapPosition(uint32 position, bool last) const {
  const auto after =
      std::upper_bound(changes_.begin(), changes_.end(), position,
                       [](uint32 value, const Change& change) {
                         return value < change.kept_position;
                       });
  if (after == changes_.begin()) return position;
  const Change& change = *std::prev(after);
  if (position < change.kept_end_position) {
    return last && change.end_position > change.position
               ? change.end_position - 1
               : change.position;
  }
  return change.end_position + (position - change.kept_end_position);
}

uint32 SilentCharacters::OriginalPosition(uint32 position) const {
  return MapPosition(position, /*last=*/false);
}

void SilentCharacters::MapTokenPositions(Token* token) const {
  if (changes_.empty() || !token->has_start_index()) return;
  const uint32 start = token->start_index();
  const uint32 mapped_start = MapPosition(start, /*last=*/false);
  token->set_start_index(mapped_start);
  if (!token->has_end_index()) return;
  const uint32 end = token->end_index();
  token->set_end_index(end == start - 1u ? mapped_start - 1u
                                         : MapPosition(end, /*last=*/true));
}

}  // namespace tts
}  // namespace zovoru
