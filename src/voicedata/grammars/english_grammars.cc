#include "voicedata/grammars/english_grammars.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "i18n/utf8/case_conversion.h"
#include "i18n/utf8/utf8.h"
#include "strings/stringpiece.h"
#include "voicedata/grammars/english_context_words.h"
#include "voicedata/phonology/pronunciation_text.h"
#include "zovoru/tts/engine/i18n/unicode_utils.h"
#include "zovoru/tts/engine/pipeline/textnorm/english/letter_runs.h"
#include "zovoru/tts/engine/textnorm/utils/silent_characters.h"

// OpenFst after the engine's logging (rule_fst.h includes it).
#include <fst/arcsort.h>
#include <fst/const-fst.h>
#include <fst/extensions/far/far.h>

#include "base/program_files.h"

namespace voicedata {
namespace grammars {

const char kGrammarArchiveName[] = "en_us_textnorm.far";
const char kEngineConfigName[] = "en_us_engine_config.pb";
const char kHomographsName[] = "en_us_homographs.pb";
const char kRomanNumeralsName[] = "en_us_roman_numerals.pb";

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// ---------------------------------------------------------------------------
// Character classes.

const char kDigits[] = "0123456789";
const char kUpper[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char kLower[] = "abcdefghijklmnopqrstuvwxyz";

Fst Digit() { return Bytes(kDigits); }
std::string Uppercase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}
Fst Letter() { return Bytes(std::string(kUpper) + kLower); }
// Upper-case letters written in lower case, lower-case ones copied.
Fst Lowercase() {
  Pairs pairs;
  for (int i = 0; i < 26; ++i) {
    pairs.emplace_back(std::string(1, kUpper[i]), std::string(1, kLower[i]));
  }
  return Union({StringMap(pairs), Bytes(kLower)});
}

// ---------------------------------------------------------------------------
// Letters with accents. An English reader reads "café" as "cafe" and
// "Montréal" as "Montreal": the tokenizer writes a word's letters without
// their accents, so that the lexicon and the grapheme-to-phoneme model
// (which knows only the letters a to z) read the word whole.

// The letters without accents of the Latin letters U+00C0 to U+024F and
// U+1E00 to U+1EFF, one entry per code point, separated by blanks: the base
// letters of the canonical decomposition, and for the letters that have none
// the letters a reader puts in their place (ae, oe, ss, th, o, d, l, ...);
// "-" where there is no such letter (the character stays as it is).
const char kLatinBases00C0[] =
    "A A A A A A AE C E E E E I I I I "   // U+00C0
    "D N O O O O O - O U U U U Y Th ss "  // U+00D0
    "a a a a a a ae c e e e e i i i i "   // U+00E0
    "d n o o o o o - o u u u u y th y "   // U+00F0
    "A a A a A a C c C c C c C c D d "    // U+0100
    "D d E e E e E e E e E e G g G g "    // U+0110
    "G g G g H h H h I i I i I i I i "    // U+0120
    "I i IJ ij J j K k - L l L l L l L "  // U+0130
    "l L l N n N n N n n - - O o O o "    // U+0140
    "O o OE oe R r R r R r S s S s S s "  // U+0150
    "S s T t T t T t U u U u U u U u "    // U+0160
    "U u U u W w Y y Y Z z Z z Z z s "    // U+0170
    "- - - - - - - - - - - - - - - - "    // U+0180
    "- - - - - - - - - - - - - - - - "    // U+0190
    "O o - - - - - - - - - - - - - U "    // U+01A0
    "u - - - - - - - - - - - - - - - "    // U+01B0
    "- - - - - - - - - - - - - A a I "    // U+01C0
    "i O o U u U u U u U u U u - A a "    // U+01D0
    "A a - - - - G g K k O o O o - - "    // U+01E0
    "j - - - G g - - N n A a - - - - "    // U+01F0
    "A a A a E e E e I i I i O o O o "    // U+0200
    "R r R r U u U u S s T t - - H h "    // U+0210
    "- - - - - - A a E e O o O o O o "    // U+0220
    "O o Y y - - - - - - - - - - - - "    // U+0230
    "- - - - - - - - - - - - - - - -"     // U+0240
    ;
const char kLatinBases1E00[] =
    "A a B b B b B b C c D d D d D d "  // U+1E00
    "D d D d E e E e E e E e E e F f "  // U+1E10
    "G g H h H h H h H h H h I i I i "  // U+1E20
    "K k K k K k L l L l L l L l M m "  // U+1E30
    "M m M m N n N n N n N n O o O o "  // U+1E40
    "O o O o P p P p R r R r R r R r "  // U+1E50
    "S s S s S s S s S s T t T t T t "  // U+1E60
    "T t U u U u U u U u U u V v V v "  // U+1E70
    "W w W w W w W w W w X x X x Y y "  // U+1E80
    "Z z Z z Z z h t w y - - - - - - "  // U+1E90
    "A a A a A a A a A a A a A a A a "  // U+1EA0
    "A a A a A a A a E e E e E e E e "  // U+1EB0
    "E e E e E e E e I i I i O o O o "  // U+1EC0
    "O o O o O o O o O o O o O o O o "  // U+1ED0
    "O o O o U u U u U u U u U u U u "  // U+1EE0
    "U u Y y Y y Y y Y y - - - - - -"   // U+1EF0
    ;

// The combining accents (U+0300 to U+036F), as a decomposed text writes
// them after their letter.
constexpr int kFirstCombiningMark = 0x300;
constexpr int kLastCombiningMark = 0x36F;

std::string Utf8Of(int code_point) {
  char buffer[4];
  int length = 0;
  zovoru::tts::EncodeUnicodeChar(code_point, &length, buffer);
  return std::string(buffer, length);
}

// Each accented letter of the tables with the letters that replace it.
Pairs AccentedLetters() {
  Pairs pairs;
  const struct {
    int first;
    int last;
    const char* bases;
  } tables[] = {{0xC0, 0x24F, kLatinBases00C0},
                {0x1E00, 0x1EFF, kLatinBases1E00}};
  for (const auto& table : tables) {
    std::vector<std::string> bases;
    std::string base;
    for (const char* c = table.bases;; ++c) {
      if (*c == ' ' || *c == '\0') {
        bases.push_back(base);
        base.clear();
        if (*c == '\0') break;
      } else {
        base.push_back(*c);
      }
    }
    CHECK_EQ(bases.size(), static_cast<size_t>(table.last - table.first + 1));
    for (int i = 0; i < static_cast<int>(bases.size()); ++i) {
      if (bases[i] != "-") {
        pairs.emplace_back(Utf8Of(table.first + i), bases[i]);
      }
    }
  }
  return pairs;
}

// Rewrites the accented letters of a text (whole UTF-8 characters) as the
// letters without accents and drops combining accents; every other
// character is copied.
Fst AccentFold() {
  const Pairs letters = AccentedLetters();
  std::vector<Fst> marks;
  for (int c = kFirstCombiningMark; c <= kLastCombiningMark; ++c) {
    marks.push_back(Delete(Utf8Of(c)));
  }
  const Fst folded = Union({StringMap(letters), Union(marks)});
  const Fst character =
      Union({ByteRange(0x01, 0x7F),
             Concat({ByteRange(0xC0, 0xFF), Plus(ByteRange(0x80, 0xBF))})});
  const Fst kept = Difference(character, Optimize(InputSide(folded)));
  return Optimize(Star(Union({kept, folded})));
}

// The acceptor of the spellings in any letter case, as tokenization looks
// them up (its lexicon spellings are in lower case).
Fst AnyCase(const std::vector<std::string>& spellings) {
  const LanguageLocale locale = LocaleForLanguageCode("en");
  std::vector<Fst> words;
  for (const std::string& spelling : spellings) {
    std::vector<Fst> characters;
    for (const std::string& c : zovoru::tts::SplitUtf8Characters(spelling)) {
      characters.push_back(Union(
          {Accep(Utf8ToLower(locale, c)), Accep(Utf8ToUpper(locale, c))}));
    }
    if (!characters.empty()) words.push_back(Concat(characters));
  }
  return Optimize(Union(words));
}

// Letters whose sound the bare letters may lose: a final "é" is "ey"
// ("résumé", not the verb "resume"; "exposé"), "ç" is "s" ("garçon"), "è"
// and "ê" are "eh" ("crème", "fête"), "ñ" is "n y" ("piñata", "señor").
// Their decomposed forms (the letter, then the combining accent) count as
// the letters.
//
// The classifier writes a word with such letters in letters a to z, each
// such letter as its code: its bare letter, "qx" (which no English
// spelling holds) and a letter for the accent ("eqxa" for "é", "nqxn" for
// "ñ"), so that a decomposed letter is its bare letter with the code's end
// after it. The transliteration, which reads the spellings of letters a to
// z that the lexicon lacks, turns the codes into the letters, which the
// grapheme-to-phoneme model reads with their sounds, or the whole spelling
// into the lexicon's bare spelling where that sounds them ("cafeqxa" as
// "cafe").
const char kAcuteAccent[] = "\xCC\x81";
const char kGraveAccent[] = "\xCC\x80";
const char kCircumflex[] = "\xCC\x82";
const char kTilde[] = "\xCC\x83";
const char kCedilla[] = "\xCC\xA7";

// Each sounded letter in lower case with its code.
const Pairs& SoundLetterCodes() {
  static const Pairs* const codes = new Pairs{{"é", "eqxa"},
                                              {"è", "eqxg"},
                                              {"ê", "eqxh"},
                                              {"ç", "cqxc"},
                                              {"ñ", "nqxn"}};
  return *codes;
}

// Each sounded letter, composed, with its decomposed form.
const Pairs& SoundLetterForms() {
  static const Pairs* const forms = new Pairs{
      {"é", std::string("e") + kAcuteAccent},
      {"É", std::string("E") + kAcuteAccent},
      {"è", std::string("e") + kGraveAccent},
      {"È", std::string("E") + kGraveAccent},
      {"ê", std::string("e") + kCircumflex},
      {"Ê", std::string("E") + kCircumflex},
      {"ç", std::string("c") + kCedilla},
      {"Ç", std::string("C") + kCedilla},
      {"ñ", std::string("n") + kTilde},
      {"Ñ", std::string("N") + kTilde},
  };
  return *forms;
}

// The letters of `composed` (of SoundLetterForms) in either form.
Fst EitherForm(const std::vector<std::string>& composed) {
  std::vector<Fst> forms;
  for (const auto& pair : SoundLetterForms()) {
    for (const std::string& letter : composed) {
      if (pair.first == letter) {
        forms.push_back(Accep(pair.first));
        forms.push_back(Accep(pair.second));
      }
    }
  }
  return Union(forms);
}

Fst EAcute() { return EitherForm({"é", "É"}); }
// What may follow a final "é" in a word: a silent "e" ("fiancée"), then
// the plural or possessive "s". When `write`, the silent "e" and the
// apostrophe are left out: "Beyoncé's" sounds as "Beyoncés", in letters
// the transliteration reads.
Fst AfterFinalE(bool write) {
  const Fst e = write ? Union({Delete("e"), Delete("E")}) : Bytes("eE");
  const Fst apostrophe = write ? Delete("'") : Accep("'");
  return Concat({Ques(e), Ques(Concat({Ques(apostrophe), Bytes("sS")}))});
}
// The words (any bytes) that end in a final "é", and those with one of
// the other sounded letters.
Fst EndsInFinalE() {
  return Concat({Star(AnyByte()), EAcute(), AfterFinalE(/*write=*/false)});
}
// The words that begin with "ch" and an "é" (in either letter case, the
// "é" composed or decomposed: "chéri", "Chénier", "CHÉRI").
Fst BeginsWithChE() {
  return Concat({Union({Accep("ch"), Accep("Ch"), Accep("CH")}),
                 EitherForm({"é", "É"}), Star(AnyByte())});
}
Fst HasSoundedLetter() {
  return Concat({Star(AnyByte()),
                 EitherForm({"è", "È", "ê", "Ê", "ç", "Ç", "ñ", "Ñ"}),
                 Star(AnyByte())});
}

// Writes every character of valid UTF-8 text: those of `letters` as their
// pair's second, any other as it is; a character of `after` right after
// the ASCII letter its entry is keyed by, as the entry's second. Each byte
// is read on one path, each character written once its last byte is read,
// so that a letter and a combining accent after it are written one way.
Fst LetterByLetter(const Pairs& letters,
                   const std::map<char, Pairs>& after = {}) {
  std::map<std::string, std::string> written(letters.begin(), letters.end());
  std::set<std::string> prefixes;
  for (const auto& pair : letters) {
    for (size_t i = 1; i < pair.first.size(); ++i) {
      prefixes.insert(pair.first.substr(0, i));
    }
  }
  Fst result;
  const Arc::StateId first = result.AddState();
  const Arc::StateId start = result.AddState();
  result.AddArc(first, Arc(0, static_cast<unsigned char>(' '),
                           Arc::Weight::One(), start));
  result.SetStart(start);
  result.SetFinal(start, Arc::Weight::One());
  // The state after each letter of `after`, with what it writes there.
  std::map<Arc::StateId, std::map<std::string, std::string>> homes = {
      {start, {}}};
  std::map<char, Arc::StateId> home_of;
  for (const auto& entry : after) {
    const Arc::StateId home = result.AddState();
    result.SetFinal(home, Arc::Weight::One());
    home_of[entry.first] = home;
    homes[home] = std::map<std::string, std::string>(entry.second.begin(),
                                                     entry.second.end());
  }
  // copy[k]: copies the k continuation bytes left of a character.
  Arc::StateId copy[4] = {start, 0, 0, 0};
  for (int k = 1; k < 4; ++k) {
    copy[k] = result.AddState();
    for (int b = 0x80; b <= 0xBF; ++b) {
      result.AddArc(copy[k], Arc(b, b, Arc::Weight::One(), copy[k - 1]));
    }
  }
  // Reads `byte` from `from`, writes `output` and goes to `to`.
  const auto add = [&result](Arc::StateId from, Label byte,
                             const std::string& output, Arc::StateId to) {
    if (output.empty()) {
      result.AddArc(from, Arc(byte, 0, Arc::Weight::One(), to));
      return;
    }
    for (size_t i = 0; i < output.size(); ++i) {
      const Arc::StateId next = i + 1 == output.size() ? to : result.AddState();
      result.AddArc(
          from, Arc(i == 0 ? byte : 0, static_cast<unsigned char>(output[i]),
                    Arc::Weight::One(), next));
      from = next;
    }
  };
  for (const auto& home : homes) {
    const std::map<std::string, std::string>& here = home.second;
    std::set<std::string> starts = prefixes;
    for (const auto& pair : here) {
      for (size_t i = 1; i < pair.first.size(); ++i) {
        starts.insert(pair.first.substr(0, i));
      }
    }
    // The arcs after `prefix` (the bytes of a character read so far,
    // nothing written yet) of a character of `length` bytes.
    std::function<void(Arc::StateId, const std::string&, size_t)> expand =
        [&](Arc::StateId state, const std::string& prefix, size_t length) {
          for (int b = 0x80; b <= 0xBF; ++b) {
            const std::string read = prefix + static_cast<char>(b);
            if (read.size() == length) {
              std::string output = read;
              const auto mark = here.find(read);
              const auto letter = written.find(read);
              if (mark != here.end()) {
                output = mark->second;
              } else if (letter != written.end()) {
                output = letter->second;
              }
              add(state, b, output, start);
            } else if (starts.count(read) > 0) {
              const Arc::StateId next = result.AddState();
              add(state, b, "", next);
              expand(next, read, length);
            } else {
              add(state, b, read, copy[length - read.size()]);
            }
          }
        };
    for (int b = 0x01; b <= 0x7F; ++b) {
      const auto it = home_of.find(static_cast<char>(b));
      add(home.first, b, std::string(1, static_cast<char>(b)),
          it == home_of.end() ? start : it->second);
    }
    for (int b = 0xC2; b <= 0xF4; ++b) {
      const size_t length = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      const std::string read(1, static_cast<char>(b));
      if (starts.count(read) > 0) {
        const Arc::StateId next = result.AddState();
        add(home.first, b, "", next);
        expand(next, read, length);
      } else {
        add(home.first, b, read, copy[length - 1]);
      }
    }
  }
  return result;
}

// Writes a word's letters (valid UTF-8) in letters a to z: the sounded
// letters as their codes (a final "é" without the silent "e" of "ée"; in
// capitals for a capital letter), composed or decomposed, a "é" elsewhere
// and the other accented letters as AccentFold writes them, combining
// accents left out.
Fst SoundSpelling() {
  const LanguageLocale locale = LocaleForLanguageCode("en");
  Pairs codes;
  for (const auto& pair : SoundLetterCodes()) {
    codes.push_back(pair);
    codes.emplace_back(Utf8ToUpper(locale, pair.first), Uppercase(pair.second));
  }
  // Each letter's decomposed form: its bare letter, then its accent, which
  // writes the rest of the code.
  std::map<std::string, std::string> decomposed(SoundLetterForms().begin(),
                                                SoundLetterForms().end());
  std::set<std::string> kept;
  std::map<char, Pairs> after;
  for (const auto& pair : codes) {
    if (pair.first == "é" || pair.first == "É") continue;
    kept.insert(pair.first);
    const std::string& form = decomposed[pair.first];
    after[form[0]].emplace_back(form.substr(1), pair.second.substr(1));
  }
  Pairs letters;
  for (const auto& pair : codes) {
    if (kept.count(pair.first) > 0) letters.push_back(pair);
  }
  for (const auto& pair : AccentedLetters()) {
    if (kept.count(pair.first) == 0) letters.push_back(pair);
  }
  for (int c = kFirstCombiningMark; c <= kLastCombiningMark; ++c) {
    letters.emplace_back(Utf8Of(c), "");
  }
  const Fst letter_by_letter = LetterByLetter(letters, after);
  // The final "é" is the last "é" of the word, with only what may follow
  // it after it, so each word is written one way.
  const Fst final_e =
      Concat({Union({Cross("é", "eqxa"), Cross(decomposed["é"], "eqxa"),
                     Cross("É", "EQXA"), Cross(decomposed["É"], "EQXA")}),
              AfterFinalE(/*write=*/true)});
  // A "é" after the "ch" that begins a word is written as its code
  // wherever it stands, so that the transliteration reads that "ch" as the
  // "sh" of French ("chéri" as "cheqxari", read "shéri").
  Pairs initial_ch;
  for (const char* ch : {"ch", "Ch", "CH"}) {
    const bool capital = ch[1] == 'H';
    for (const char* e : {"é", "É"}) {
      const bool capital_e = std::string(e) == "É";
      if (capital_e != capital) continue;
      const std::string code = capital ? "EQXA" : "eqxa";
      initial_ch.emplace_back(ch + std::string(e), ch + code);
      initial_ch.emplace_back(ch + decomposed[e], ch + code);
    }
  }
  std::vector<Fst> spelled;
  for (const auto& pair : initial_ch) spelled.push_back(Accep(pair.first));
  // A word whose "é" after the "ch" is its final one is written as before.
  const Fst rewritten =
      Difference(Concat({Union(spelled), Star(AnyByte())}),
                 Concat({Union(spelled), AfterFinalE(/*write=*/false)}));
  const Fst initial = Union(
      {Compose(rewritten, Concat({StringMap(initial_ch), Star(AnyByte())})),
       Difference(Star(AnyByte()), rewritten)});
  // Apostrophes left out ("garçon's" as "garçons"), so that the
  // transliteration reads the spelling.
  return Compose(
      Compose(initial,
              Union({Concat({letter_by_letter, final_e}),
                     Compose(Difference(Star(AnyByte()), EndsInFinalE()),
                             letter_by_letter)})),
      CdRewrite(Delete("'"), Accep(""), Accep("")));
}

// The words that SoundSpelling writes in letters a to z: of letters a to
// z, accented letters, combining accents and apostrophes.
Fst SoundSpellable() {
  std::vector<Fst> characters = {Letter(), Accep("'")};
  for (const auto& pair : AccentedLetters()) {
    characters.push_back(Accep(pair.first));
  }
  for (int c = kFirstCombiningMark; c <= kLastCombiningMark; ++c) {
    characters.push_back(Accep(Utf8Of(c)));
  }
  return Optimize(Star(Union(characters)));
}

// The sound spellings (SoundSpelling, in lower case) of the accented forms
// of the lexicon's spellings that sound their accented letters, each with
// that spelling: "cafeqxa" (café) is "cafe", "fianceqxa" (fiancé)
// "fiance", "canqxnon" (cañon) "canyon", "facqxcade" (façade) "facade",
// "creqxhpe" (crêpe) "crepe": the spelling with any of the places where
// its readings sound such a letter written
// as the letter's code. Of two spellings with one sound spelling
// ("fiance", "fiancee" for fiancée) the one without the silent "e" is
// kept. Only spellings of letters a to z.
Pairs SoundSpellingsOfLexicon(const LexiconSpellings& lexicon) {
  // A place of a spelling: `length` letters from `at` written as `code`.
  struct Place {
    size_t at;
    size_t length;
    std::string code;
  };
  std::map<std::string, std::vector<Place>> places;
  // The final "é" (or "ée" where the spelling ends in "ee"), before the
  // plural ending.
  for (const std::string& spelling : lexicon.vowel_final) {
    const size_t ending = StringPiece(spelling).ends_with("es") ? 1 : 0;
    if (spelling.size() < ending + 2) continue;
    const size_t at = spelling.size() - ending - 1;
    places[spelling].push_back({at, 1, "eqxa"});
  }
  // Each "n" as "ñ": an "ny" ("canyon" as "cañon") or an "n" not before
  // "y" ("pinon" as "piñon").
  for (const std::string& spelling : lexicon.with_n_y) {
    for (size_t i = 0; i < spelling.size(); ++i) {
      if (spelling[i] != 'n') continue;
      const bool before_y = i + 1 < spelling.size() && spelling[i + 1] == 'y';
      places[spelling].push_back({i, before_y ? 2u : 1u, "nqxn"});
    }
  }
  // Each "c" where an English reader reads "k" (before "a", "o", "u" or
  // at the end) as "ç".
  for (const std::string& spelling : lexicon.with_s) {
    for (size_t i = 0; i < spelling.size(); ++i) {
      if (spelling[i] == 'c' &&
          (i + 1 == spelling.size() ||
           std::string("aou").find(spelling[i + 1]) != std::string::npos)) {
        places[spelling].push_back({i, 1, "cqxc"});
      }
    }
  }
  // Each "e" that an "è" or "ê" sounds as the spelling's readings do, as
  // either ("crepe" as "crêpe" or "crèpe").
  for (const auto& entry : lexicon.open_e) {
    for (const size_t at : entry.second) {
      if (at >= entry.first.size() || entry.first[at] != 'e') continue;
      places[entry.first].push_back({at, 1, "eqxg"});
      places[entry.first].push_back({at, 1, "eqxh"});
    }
  }
  std::map<std::string, std::string> first, second;
  for (auto& entry : places) {
    const std::string& spelling = entry.first;
    bool plain = !spelling.empty();
    for (char c : spelling) plain = plain && c >= 'a' && c <= 'z';
    std::vector<Place>& of = entry.second;
    // At most six places (three letters, each "è" or "ê"), so that a
    // spelling has at most 63 forms.
    if (!plain || of.size() > 6) continue;
    std::stable_sort(of.begin(), of.end(), [](const Place& a, const Place& b) {
      return a.at < b.at;
    });
    for (const bool silent : {false, true}) {
      for (unsigned mask = 1; mask < (1u << of.size()); ++mask) {
        std::string sound;
        size_t from = 0;
        bool possible = true;
        for (size_t p = 0; p < of.size(); ++p) {
          if ((mask & (1u << p)) == 0) continue;
          Place place = of[p];
          if (place.at < from) {
            possible = false;
            break;
          }
          // "ée" for the "ee" of the spelling.
          if (silent && place.code == "eqxa") {
            if (place.at == 0 || spelling[place.at - 1] != 'e') {
              possible = false;
              break;
            }
            --place.at;
            ++place.length;
          }
          sound += spelling.substr(from, place.at - from) + place.code;
          from = place.at + place.length;
        }
        if (!possible) continue;
        sound += spelling.substr(from);
        // A "ch" that begins a word before a code of "e" is the "sh" of
        // French, as the transliteration writes it: the bare spelling,
        // which the lexicon reads as English ("cheque"), is not taken.
        if (sound.compare(0, 5, "cheqx") == 0) continue;
        (silent ? second : first).emplace(sound, spelling);
      }
    }
  }
  for (const auto& entry : second) first.insert(entry);
  return Pairs(first.begin(), first.end());
}

// ---------------------------------------------------------------------------
// Writing token text (classifier side).

// Classes of the bytes at the edges of tokens: letters (with the lead
// bytes of non-ASCII letters), digits, anything else. Two tokens meet without a
// blank only when the first one does not end in the class the second begins
// with, unless that class is "other" (so "hello," and "R&D" split, "fact"
// does not).
enum EdgeClass { kLetterEdge = 0, kDigitEdge = 1, kOtherEdge = 2 };

// Input labels, outside the byte range, that stand before the first byte of
// a token that follows another without a blank, by the class of that byte.
constexpr Label kAdjacentLabels[] = {0x110, 0x111, 0x112};

EdgeClass ClassOf(int byte) {
  // Of the lead bytes of UTF-8 characters, 0xC2 (Latin-1 signs) and 0xE2
  // (punctuation, currency, arrows) begin no letters, nor do those of the
  // ideographs and of the characters beyond U+FFFF (0xE3 to 0xE9, 0xF0
  // and up), whose words (OtherScriptCharacter) part a word of letters
  // they stand in, so that such a character may follow any token.
  if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
      (byte >= 0xC3 && byte != 0xE2 && (byte < 0xE3 || byte > 0xE9) &&
       byte < 0xF0)) {
    return kLetterEdge;
  }
  if (byte >= '0' && byte <= '9') return kDigitEdge;
  return kOtherEdge;
}

// A character of the scripts written without the letters of a word around
// it: kana, the ideographs of U+3040 to U+9FFF, and every character beyond
// U+FFFF that reaches the rules (ideographs of the extensions, historic
// scripts). A run of them inside a word of letters is a word of its own,
// at any length: "Hello吉world" is three words as "Hello吉吉…吉world" is.
Fst OtherScriptCharacter() {
  const Fst tail = ByteRange(0x80, 0xBF);
  return Union({Concat({Accep("\xE3"), ByteRange(0x81, 0xBF), tail}),
                Concat({ByteRange(0xE4, 0xE9), tail, tail}),
                Concat({ByteRange(0xF0, 0xF4), tail, tail, tail})});
}

// The start of a "tokens" block, with the content. The block is opened
// before any of the token's input is read; Close or AdjacentClose ends it.
Fst Tok(const Fst& content, float weight) {
  return Concat({Insert("tokens { "), content, Insert("", weight)});
}

// Ends a block that a blank or the end of the text follows.
Fst Close() { return Insert(" } "); }

// One of the labels that stand before a token following another without a
// blank, of the classes in `edges`: read and kept, or read and left out of
// the output.
Fst AdjacentLabel(const std::vector<EdgeClass>& edges, bool keep) {
  Fst result;
  result.AddState();
  result.AddState();
  result.SetStart(0);
  result.SetFinal(1, 0);
  for (const EdgeClass edge : edges) {
    const Label label = kAdjacentLabels[edge];
    result.AddArc(0, Arc(label, keep ? label : 0, 0, 1));
  }
  return result;
}

// Ends a block that another token follows without a blank, one whose first
// byte is of a class in `next`. The engine's parser expects that byte to be
// read inside this block (it moves the byte over), so the block reads the
// label that the byte shifter (AdjacentByteShifter) puts in its place.
Fst CloseBefore(const std::vector<EdgeClass>& next) {
  return Concat({AdjacentLabel(next, /*keep=*/false), Close()});
}

// Ends a block of a token ending in `edge` that another token follows
// without a blank: one that begins with a byte of another class, or of any
// class after an "other" byte.
Fst AdjacentClose(EdgeClass edge) {
  std::vector<EdgeClass> next;
  for (const EdgeClass other : {kLetterEdge, kDigitEdge, kOtherEdge}) {
    if (other != edge || edge == kOtherEdge) next.push_back(other);
  }
  return CloseBefore(next);
}

// Ends a block of letters that a token beginning with a letter follows
// without a blank: only for a rule that parts a word of letters at a place
// of its own ("ELF" and "v" of "ELFv2").
Fst LetterClose() { return CloseBefore({kLetterEdge}); }

// Reads the text and hands it on unchanged, but may read any byte early,
// writing the label of its class first and the byte itself afterwards
// without reading anything. Composed before the token grammar it lets a
// block read the first byte of the next token.
Fst AdjacentByteShifter() {
  Fst result;
  const auto start = result.AddState();
  result.SetStart(start);
  result.SetFinal(start, 0);
  for (int byte = 1; byte <= 255; ++byte) {
    result.AddArc(start, Arc(byte, byte, 0, start));
    const auto pending = result.AddState();
    result.AddArc(start, Arc(byte, kAdjacentLabels[ClassOf(byte)], 0, pending));
    result.AddArc(pending, Arc(0, byte, 0, start));
  }
  return result;
}
// A string field: name: "value".
Fst Str(const std::string& name, const Fst& value) {
  return Concat({Insert(name + ": \""), value, Insert("\" ")});
}
// A number or enumeration field written without quotes.
Fst Num(const std::string& name, const Fst& value) {
  return Concat({Insert(name + ": "), value, Insert(" ")});
}
Fst Msg(const std::string& name, const Fst& content) {
  return Concat({Insert(name + " { "), content, Insert("} ")});
}

// Copies text into a quoted value: quotes and backslashes escaped, the
// typographic apostrophe written as "'".
Fst EscapedCopy() {
  return Star(Union({AnyByteBut("\"\\\xE2"), Weighted(Bytes("\xE2"), 0.01),
                     Cross("\xE2\x80\x99", "'"), Cross("\"", "\\\""),
                     Cross("\\", "\\\\")}));
}

// ---------------------------------------------------------------------------
// Reading token text (verbalizer side). The serializer writes fields in
// every order; the rules below read the one order that suits the reading.

Fst VStr(const std::string& name, const Fst& value) {
  return Concat({Delete(name + ": \""), value, Delete("\"")});
}
Fst VNum(const std::string& name, const Fst& value) {
  return Concat({Delete(name + ": "), value});
}
Fst VMsg(const std::string& name, const Fst& content) {
  return Concat({Delete(name + " { "), content, Delete(" }")});
}
const Fst& Sep() {
  static const Fst* sep = new Fst(Delete(" "));
  return *sep;
}
// Fields joined by single spaces.
Fst Fields(const std::vector<Fst>& fields) {
  std::vector<Fst> parts;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) parts.push_back(Sep());
    parts.push_back(fields[i]);
  }
  return Concat(parts);
}
// An optional field after others: " field" or nothing.
Fst ThenMaybe(const Fst& field) { return Ques(Concat({Sep(), field})); }

// Words copied as they are (lower-cased), one space before them; "_" is
// copied too, for the word ids that the classifier writes (a_n, the letter
// a).
Fst CopyWords() {
  return Concat({Insert(" "), Plus(Union({Lowercase(), Bytes(" '_")}))});
}

// A letter as a word of its own, lower-cased: " u". The letter a is written
// as the lexicon's word id of the letter's name (/ey/), which the
// verbalizer takes as that word, so that it is not read as the article.
Fst SpelledLetter() {
  return Concat({Insert(" "),
                 Union({Compose(Difference(Letter(), Bytes("aA")), Lowercase()),
                        Cross("a", "a_n"), Cross("A", "a_n")})});
}

// Each letter as a word of its own (" u s a_n").
Fst SpellLetters() { return Plus(SpelledLetter()); }

// The possessive of letters: "'s" (or "'S") after capitals ("FBI's").
Fst PossessiveEnding() {
  return Concat({Accep("'"), Union({Accep("s"), Accep("S")})});
}

// Letters spelled, the possessive ending kept on the last of them
// (" f b i's", " n b a's"), which pronunciation reads by its parts; the
// plural of capitals as their possessive sounds (" u r l's" for "URLs").
Fst SpellLettersWithPossessive() {
  const Fst ending = Concat({Accep("'"), Union({Accep("s"), Cross("S", "s")})});
  const Fst upper = Bytes(kUpper);
  const Fst plural = Concat({Plus(upper), Accep("s")});
  return Union({Compose(Difference(Plus(Letter()), plural), SpellLetters()),
                Concat({Star(SpelledLetter()), Insert(" "),
                        Compose(Letter(), Lowercase()), ending}),
                Compose(plural, Concat({Star(SpelledLetter()), Insert(" "),
                                        Compose(upper, Lowercase()),
                                        Cross("s", "'s")}))});
}

// ---------------------------------------------------------------------------
// Tables.

struct Unit {
  const char* written;
  const char* singular;
  const char* plural;
  bool after_space;  // may also follow the number after a space
};

const Unit kUnits[] = {
    {"%", "percent", "percent", true},
    {"percent", "percent", "percent", true},
    {"kg", "kilogram", "kilograms", true},
    {"Kg", "kilogram", "kilograms", true},
    {"KG", "kilogram", "kilograms", true},
    {"g", "gram", "grams", true},
    {"mg", "milligram", "milligrams", true},
    {"ng", "nanogram", "nanograms", true},
    {"lb", "pound", "pounds", true},
    {"lbs", "pound", "pounds", true},
    {"oz", "ounce", "ounces", true},
    {"km", "kilometer", "kilometers", true},
    {"Km", "kilometer", "kilometers", true},
    {"KM", "kilometer", "kilometers", true},
    {"m", "meter", "meters", true},
    {"cm", "centimeter", "centimeters", true},
    {"mm", "millimeter", "millimeters", true},
    {"nm", "nanometer", "nanometers", true},
    {"mi", "mile", "miles", true},
    {"ft", "foot", "feet", true},
    {"yd", "yard", "yards", true},
    {"in", "inch", "inches", false},
    {"mph", "mile per hour", "miles per hour", true},
    {"km/h", "kilometer per hour", "kilometers per hour", true},
    {"kph", "kilometer per hour", "kilometers per hour", true},
    {"psi", "pound per square inch", "pounds per square inch", true},
    {"\xC2\xB0"
     "F",
     "degree fahrenheit", "degrees fahrenheit", true},
    {"\xC2\xB0"
     "C",
     "degree celsius", "degrees celsius", true},
    {"\xE2\x84\x83", "degree celsius", "degrees celsius", true},
    {"\xE2\x84\x89", "degree fahrenheit", "degrees fahrenheit", true},
    {"\xC2\xB0", "degree", "degrees", false},
    {"L", "liter", "liters", true},
    {"l", "liter", "liters", false},
    {"ml", "milliliter", "milliliters", true},
    {"mL", "milliliter", "milliliters", true},
    {"dL", "deciliter", "deciliters", true},
    {"dl", "deciliter", "deciliters", true},
    // Amounts of substance and concentrations, as lab values give them
    // ("12 mmol/L", "5 mEq/L", "20 nM").
    {"mmol", "millimole", "millimoles", true},
    {"nmol", "nanomole", "nanomoles", true},
    {"mEq", "milliequivalent", "milliequivalents", true},
    {"mM", "millimolar", "millimolar", true},
    {"nM", "nanomolar", "nanomolar", true},
    {"mmHg", "millimeter of mercury", "millimeters of mercury", true},
    {"mol", "mole", "moles", true},
    {"kJ", "kilojoule", "kilojoules", true},
    {"kcal", "kilocalorie", "kilocalories", true},
    {"kPa", "kilopascal", "kilopascals", true},
    {"hPa", "hectopascal", "hectopascals", true},
    {"MPa", "megapascal", "megapascals", true},
    {"GPa", "gigapascal", "gigapascals", true},
    {"eV", "electron volt", "electron volts", true},
    {"keV", "kilo electron volt", "kilo electron volts", true},
    {"MeV", "mega electron volt", "mega electron volts", true},
    {"GeV", "giga electron volt", "giga electron volts", true},
    {"ha", "hectare", "hectares", true},
    {"gal", "gallon", "gallons", true},
    {"h", "hour", "hours", false},
    {"hr", "hour", "hours", true},
    {"hrs", "hour", "hours", true},
    // The noun's word id: the lexicon's bare "minute" is read neither as
    // the noun nor as the adjective, and a word id goes to the lexicon as
    // it stands.
    {"min", "minute_n", "minutes", false},
    {"sec", "second", "seconds", true},
    {"ms", "millisecond", "milliseconds", true},
    {"fps", "frame per second", "frames per second", true},
    {"KB", "kilobyte", "kilobytes", true},
    {"kB", "kilobyte", "kilobytes", true},
    {"MB", "megabyte", "megabytes", true},
    {"GB", "gigabyte", "gigabytes", true},
    {"TB", "terabyte", "terabytes", true},
    // Often written in small letters after a number ("8gb", "500 mb").
    {"kb", "kilobyte", "kilobytes", true},
    {"mb", "megabyte", "megabytes", true},
    {"gb", "gigabyte", "gigabytes", true},
    {"tb", "terabyte", "terabytes", true},
    // The binary units ("512 MiB": five hundred twelve mebibytes).
    {"KiB", "kibibyte", "kibibytes", true},
    {"MiB", "mebibyte", "mebibytes", true},
    {"GiB", "gibibyte", "gibibytes", true},
    {"TiB", "tebibyte", "tebibytes", true},
    {"Mb", "megabit", "megabits", true},
    {"Gb", "gigabit", "gigabits", true},
    {"Hz", "hertz", "hertz", true},
    {"kHz", "kilohertz", "kilohertz", true},
    {"MHz", "megahertz", "megahertz", true},
    {"GHz", "gigahertz", "gigahertz", true},
    // Often written in small letters after a number ("5 hz", "2.4ghz").
    {"hz", "hertz", "hertz", true},
    {"khz", "kilohertz", "kilohertz", true},
    {"mhz", "megahertz", "megahertz", true},
    {"ghz", "gigahertz", "gigahertz", true},
    {"W", "watt", "watts", true},
    {"kW", "kilowatt", "kilowatts", true},
    {"kWh", "kilowatt hour", "kilowatt hours", true},
    {"kwh", "kilowatt hour", "kilowatt hours", true},
    {"KWh", "kilowatt hour", "kilowatt hours", true},
    {"Wh", "watt hour", "watt hours", true},
    {"Ah", "amp hour", "amp hours", true},
    {"mAh", "milli amp hour", "milli amp hours", true},
    {"kVA", "kilovolt amp", "kilovolt amps", true},
    {"mW", "milliwatt", "milliwatts", true},
    {"MW", "megawatt", "megawatts", true},
    {"GW", "gigawatt", "gigawatts", true},
    {"V", "volt", "volts", true},
    {"mV", "millivolt", "millivolts", true},
    {"kV", "kilovolt", "kilovolts", true},
    {"mA", "milli amp", "milli amps", true},
    {"dB", "decibel", "decibels", true},
    {"kbps", "kilobit per second", "kilobits per second", true},
    {"Mbps", "megabit per second", "megabits per second", true},
    {"Gbps", "gigabit per second", "gigabits per second", true},
    {"sq ft", "square foot", "square feet", true},
    {"sq in", "square inch", "square inches", true},
    {"sq mi", "square mile", "square miles", true},
    {"sq km", "square kilometer", "square kilometers", true},
    {"sq m", "square meter", "square meters", true},
    {"fl oz", "fluid ounce", "fluid ounces", true},
    {"cc", "cubic centimeter", "cubic centimeters", true},
    {"mcg", "microgram", "micrograms", true},
    {"qt", "quart", "quarts", true},
    {"m\xC2\xB2", "square meter", "square meters", true},
    {"km\xC2\xB2", "square kilometer", "square kilometers", true},
    // With the Greek mu, which the micro sign is read as, and omega.
    {"\xCE\xBCm", "micrometer", "micrometers", true},
    {"\xCE\xBCs", "microsecond", "microseconds", true},
    {"\xCE\xBCg", "microgram", "micrograms", true},
    {"\xCE\xBCl", "microliter", "microliters", true},
    {"\xCE\xBCL", "microliter", "microliters", true},
    {"\xCE\xA9", "ohm", "ohms", true},
    {"k\xCE\xA9", "kilohm", "kilohms", true},
    {"M\xCE\xA9", "megohm", "megohms", true},
    // The ohm sign, which is no compatibility character of the omega.
    {"\xE2\x84\xA6", "ohm", "ohms", true},
    {"k\xE2\x84\xA6", "kilohm", "kilohms", true},
    {"M\xE2\x84\xA6", "megohm", "megohms", true},
};

// The units read with the micro prefix too ("μF", "μmol"), beside the
// micrometers, microseconds, micrograms and microliters of kUnits.
const Unit kMicroUnits[] = {
    {"F", "microfarad", "microfarads", true},
    {"A", "microamp", "microamps", true},
    {"V", "microvolt", "microvolts", true},
    {"W", "microwatt", "microwatts", true},
    {"H", "microhenry", "microhenries", true},
    {"mol", "micromole", "micromoles", true},
    {"Hz", "microhertz", "microhertz", true},
    {"J", "microjoule", "microjoules", true},
    {"C", "microcoulomb", "microcoulombs", true},
    {"T", "microtesla", "microteslas", true},
    // Two words where the one would be read amiss ("micronewtons" with the
    // "o" of "on").
    {"N", "micro newton", "micro newtons", true},
    {"S", "micro siemens", "micro siemens", true},
    {"Gy", "microgray", "micrograys", true},
    {"Sv", "micro sievert", "micro sieverts", true},
    {"M", "micromolar", "micromolar", true},
    {"sec", "microsecond", "microseconds", true},
    {"Pa", "micropascal", "micropascals", true},
    {"K", "microkelvin", "microkelvins", true},
    {"Wb", "microweber", "microwebers", true},
    {"Ci", "microcurie", "microcuries", true},
    {"\xCE\xA9", "microhm", "microhms", true},
    {"\xE2\x84\xA6", "microhm", "microhms", true},
};

// The superscript digits, as powers and footnote marks are written, with
// the digits they stand for.
const Pairs kSuperscriptDigits = {
    {"\xE2\x81\xB0", "0"}, {"\xC2\xB9", "1"},     {"\xC2\xB2", "2"},
    {"\xC2\xB3", "3"},     {"\xE2\x81\xB4", "4"}, {"\xE2\x81\xB5", "5"},
    {"\xE2\x81\xB6", "6"}, {"\xE2\x81\xB7", "7"}, {"\xE2\x81\xB8", "8"},
    {"\xE2\x81\xB9", "9"},
};
const char kSuperscriptPlus[] = "\xE2\x81\xBA";
const char kSuperscriptMinus[] = "\xE2\x81\xBB";

// Every superscript character that the rules read, in one text.
std::string SuperscriptCharacters() {
  std::string all = std::string(kSuperscriptPlus) + kSuperscriptMinus;
  for (const auto& pair : kSuperscriptDigits) all += pair.first;
  return all;
}

// A unit as the measures read it.
struct UnitText {
  std::string written;
  std::string singular;
  std::string plural;
  bool after_space;
};

// The units of the table, and the squares and cubes of its units of
// length ("cm²" is square centimeters, "ft³" cubic feet).
std::vector<UnitText> UnitTexts() {
  std::vector<UnitText> units;
  std::set<std::string> written;
  for (const Unit& unit : kUnits) {
    units.push_back(
        {unit.written, unit.singular, unit.plural, unit.after_space});
    written.insert(unit.written);
  }
  for (const char* length :
       {"km", "m", "cm", "mm", "nm", "mi", "ft", "yd", "in"}) {
    for (const Unit& unit : kUnits) {
      if (std::strcmp(unit.written, length) != 0) continue;
      const struct {
        const char* mark;
        const char* word;
      } powers[] = {{"\xC2\xB2", "square "}, {"\xC2\xB3", "cubic "}};
      for (const auto& power : powers) {
        const std::string text = std::string(unit.written) + power.mark;
        if (!written.insert(text).second) continue;
        // With its power it is no word: "5 in²" is square inches, where
        // "5 in" may be a number before a preposition.
        units.push_back({text, power.word + std::string(unit.singular),
                         power.word + std::string(unit.plural), true});
      }
    }
  }
  // The units that take the micro prefix, written with the Greek mu
  // (which the micro sign is read as): "μF" microfarads, "μA" microamps.
  for (const Unit& unit : kMicroUnits) {
    const std::string text = std::string("\xCE\xBC") + unit.written;
    if (!written.insert(text).second) continue;
    units.push_back({text, unit.singular, unit.plural, unit.after_space});
  }
  return units;
}

// Units that are read only inside a unit written with a slash, a product
// or a power ("m/s²", "J·mol⁻¹"): alone after a number these letters are
// more often something else ("5 s", "3 K").
const Unit kCompoundOnlyUnits[] = {
    {"s", "second", "seconds", true},  {"J", "joule", "joules", true},
    {"K", "kelvin", "kelvins", true},  {"N", "newton", "newtons", true},
    {"Pa", "pascal", "pascals", true},
};

// The reading of a unit inside a compound one: the unit as written, with
// a power after it or none.
struct CompoundUnitReading {
  Fst singular;  // "second", "second squared", "square meter"
  Fst plural;    // "seconds", "seconds squared", "square meters"
  Fst per;       // with a negative power: "per second", "per second squared"
};

// The units that a compound unit is made of, as the compound reads them:
// each unit of letters (not the degree signs, percent or the units that
// hold a slash or a blank), with "²" or "³" after it read "squared" or
// "cubed" (its own square or cube where the table has one: "m²" is square
// meters), and with "⁻¹", "⁻²" or "⁻³" after it read "per" the unit (and
// its power).
CompoundUnitReading CompoundUnitParts() {
  std::vector<UnitText> units = UnitTexts();
  for (const Unit& unit : kCompoundOnlyUnits) {
    units.push_back(
        {unit.written, unit.singular, unit.plural, unit.after_space});
  }
  std::map<std::string, const UnitText*> by_text;
  for (const UnitText& unit : units) by_text.emplace(unit.written, &unit);
  const std::string minus = "\xE2\x81\xBB";
  Pairs singular, plural, per;
  for (const UnitText& unit : units) {
    const std::string& w = unit.written;
    const unsigned char first = static_cast<unsigned char>(w[0]);
    const bool letters = std::isalpha(first) || first == 0xCE;
    if (!letters || w.find_first_of("/ ") != std::string::npos ||
        w == "percent" || w == "mph" || w == "kph") {
      continue;
    }
    singular.emplace_back(w, unit.singular);
    plural.emplace_back(w, unit.plural);
    // A square or cube of the table ("m²") has its negative power read by
    // its unit's entry below.
    if (w.find("\xC2\xB2") != std::string::npos ||
        w.find("\xC2\xB3") != std::string::npos) {
      continue;
    }
    per.emplace_back(w + minus + "\xC2\xB9", "per " + unit.singular);
    const struct {
      const char* mark;
      const char* word;
    } powers[] = {{"\xC2\xB2", " squared"}, {"\xC2\xB3", " cubed"}};
    for (const auto& power : powers) {
      const auto own = by_text.find(w + power.mark);
      if (own != by_text.end()) {
        per.emplace_back(w + minus + power.mark,
                         "per " + own->second->singular);
        continue;
      }
      singular.emplace_back(w + power.mark, unit.singular + power.word);
      plural.emplace_back(w + power.mark, unit.plural + power.word);
      per.emplace_back(w + minus + power.mark,
                       "per " + unit.singular + power.word);
    }
  }
  return {StringMap(singular), StringMap(plural), StringMap(per)};
}

// The compound units after a number, read with the plural (`plural`) or
// the singular of their last unit before "per": "m/s²" meters per second
// squared, "kg·m²" kilogram square meters, "mg/L" milligrams per liter,
// "J·mol⁻¹·K⁻¹" joules per mole per kelvin, "cm⁻¹" per centimeter. A
// middle dot is a product; a slash and a negative power read "per".
Fst CompoundUnits(const CompoundUnitReading& parts, bool plural) {
  const Fst product = Delete("\xC2\xB7");
  const Fst last = plural ? parts.plural : parts.singular;
  // After a slash, the spans of time that a rate is given in ("mg/day")
  // count as units too.
  const Fst per_unit = Union({parts.singular, StringMap({{"day", "day"},
                                                         {"week", "week"},
                                                         {"month", "month"},
                                                         {"year", "year"}})});
  const Fst per_part = Union({Concat({Delete("/"), Insert(" per "), per_unit}),
                              Concat({Ques(product), Insert(" "), parts.per})});
  const Fst leading = Star(Concat({parts.singular, product, Insert(" ")}));
  // A unit with its square or cube alone: "5 V²" five volts squared.
  const Fst with_power = Compose(
      Concat({Star(AnyByte()), Union({Accep("\xC2\xB2"), Accep("\xC2\xB3")})}),
      last);
  return Optimize(Union({
      Concat({leading, last, Plus(per_part)}),
      Concat({parts.singular, product, Insert(" "), leading, last}),
      Concat({parts.per, Star(per_part)}),
      with_power,
  }));
}

struct Currency {
  const char* code;
  const char* major_singular;
  const char* major_plural;
  const char* minor_singular;  // empty: no minor unit
  const char* minor_plural;
};

const Currency kCurrencies[] = {
    {"usd", "dollar", "dollars", "cent", "cents"},
    {"eur", "euro", "euros", "cent", "cents"},
    {"gbp", "pound", "pounds", "penny", "pence"},
    {"jpy", "yen", "yen", "", ""},
    {"inr", "rupee", "rupees", "paisa", "paise"},
    {"cad", "canadian dollar", "canadian dollars", "cent", "cents"},
    {"aud", "australian dollar", "australian dollars", "cent", "cents"},
    {"chf", "swiss franc", "swiss francs", "centime", "centimes"},
    {"cny", "yuan", "yuan", "fen", "fen"},
    {"cents", "cent", "cents", "", ""},
};

// Written currency signs before the amount.
const Pairs kCurrencySigns = {
    {"$", "usd"},        {"US$", "usd"},      {"\xE2\x82\xAC", "eur"},
    {"\xC2\xA3", "gbp"}, {"\xC2\xA5", "jpy"}, {"\xE2\x82\xB9", "inr"},
    {"C$", "cad"},       {"CA$", "cad"},      {"A$", "aud"},
    {"AU$", "aud"},
};
// Currency codes, before or after the amount.
const Pairs kCurrencyCodes = {
    {"USD", "usd"}, {"EUR", "eur"}, {"GBP", "gbp"},
    {"JPY", "jpy"}, {"INR", "inr"}, {"CAD", "cad"},
    {"AUD", "aud"}, {"CHF", "chf"}, {"CNY", "cny"},
};

const char* const kMonths[] = {"january",   "february", "march",    "april",
                               "may",       "june",     "july",     "august",
                               "september", "october",  "november", "december"};

// Abbreviations read as words, with their trailing full stop.
const Pairs kAbbreviations = {
    {"Mr.", "mister"},
    {"Mr", "mister"},
    {"Mrs", "missus"},
    {"Mrs.", "missus"},
    {"Ms.", "miz"},
    {"Dr.", "doctor"},
    {"Dr", "doctor"},
    {"Prof.", "professor"},
    {"Jr.", "junior"},
    {"Sr.", "senior"},
    {"Gen.", "general"},
    {"Gov.", "governor"},
    {"Sen.", "senator"},
    {"Rep.", "representative"},
    {"Capt.", "captain"},
    {"Lt.", "lieutenant"},
    {"Sgt.", "sergeant"},
    {"Col.", "colonel"},
    {"Rev.", "reverend"},
    {"Hon.", "honorable"},
    {"Mt.", "mount"},
    {"Ft.", "fort"},
    {"Ave.", "avenue"},
    {"Blvd.", "boulevard"},
    {"Rd.", "road"},
    {"St.", "street"},
    {"Apt.", "apartment"},
    {"Dept.", "department"},
    {"Inc.", "incorporated"},
    {"Ltd.", "limited"},
    {"Corp.", "corporation"},
    {"Co.", "company"},
    {"vs.", "versus"},
    {"vs", "versus"},
    {"etc.", "et cetera"},
    {"e.g.", "for example"},
    {"i.e.", "that is"},
    {"approx.", "approximately"},
    {"est.", "established"},
    {"pp.", "pages"},
    {"Fig.", "figure"},
    {"fig.", "figure"},
    {"Vol.", "volume"},
    {"vol.", "volume"},
    {"Ch.", "chapter"},
    {"a.k.a.", "also known as"},
    {"PhD", "p h d"},
    {"Ph.D.", "p h d"},
    // Its possessive and plural: the letters, then the ending.
    {"PhD's", "p h d's"},
    {"PhD\xE2\x80\x99s", "p h d's"},
    {"PhDs", "p h d's"},
    {"Ph.D.'s", "p h d's"},
    // Capitals said as the words they stand for.
    {"TODO", "to do"},
    // The dictionary begins email with /ax/: it is said "e mail".
    {"email", "e mail"},
    {"Email", "e mail"},
    {"EMAIL", "e mail"},
    {"emails", "e mails"},
    {"Emails", "e mails"},
    {"emailed", "e mailed"},
    {"emailing", "e mailing"},
    {"e-mail", "e mail"},
    {"E-mail", "e mail"},
    {"e-mails", "e mails"},
    {"24/7", "twenty four seven"},
    {"9/11", "nine eleven"},
    {"50/50", "fifty fifty"},
    {"911", "nine one one"},
    // Capitals that the lexicon would read as a word.
    {"US", "u s"},
    // The name in capitals is "g-noo"; the lexicon's "gnu" is the animal.
    {"GNU", "gnu_n"},
    {"GNU's", "gnu_n's"},
    {"GNUTLS", "gnu_n t l s"},
    {"GNUPG", "gnu_n p g"},
    {"Mon.", "monday"},
    {"Tue.", "tuesday"},
    {"Tues.", "tuesday"},
    {"Wed.", "wednesday"},
    {"Thu.", "thursday"},
    {"Thurs.", "thursday"},
    {"Fri.", "friday"},
    {"Sat.", "saturday"},
    {"Sun.", "sunday"},
};

// Symbols read as words.
const Pairs kSymbols = {
    {"&", "and"},
    {"+", "plus"},
    {"=", "equals"},
    {"@", "at"},
    {"%", "percent"},
    {"#", "number"},
    {"\xC2\xB0", "degrees"},
    {"\xC3\x97", "times"},
    {"~", "about"},
    {"$", "dollars"},
    {"\xE2\x82\xAC", "euros"},
    {"\xC2\xA3", "pounds"},
    {"\xC2\xA5", "yen"},
    {"\xE2\x82\xB9", "rupees"},
    {"\xC2\xA2", "cents"},
    {"\xE2\x88\x92", "minus"},  // minus sign
    {"<", "less than"},
    {">", "greater than"},
    {"\xC2\xA7", "section"},
    {"\xC2\xB1", "plus or minus"},
    {"\xC3\xB7", "divided by"},
    {"\xE2\x88\x93", "minus or plus"},
    {"\xE2\x86\x92", "to"},
    {"\xE2\x89\x88", "approximately"},
    {"\xE2\x89\xA0", "not equal to"},
    {"\xE2\x89\xA4", "less than or equal to"},
    {"\xE2\x89\xA5", "greater than or equal to"},
    {"\xE2\x88\x9E", "infinity"},
    {"\xE2\x84\x96", "number"},   // numero sign
    {"\xE2\x84\x85", "care of"},  // care of
    // The signs of temperature units where no number stands before them
    // (or a cut of a long text fell between the number and the sign).
    {"\xE2\x84\x83", "degrees celsius"},
    {"\xE2\x84\x89", "degrees fahrenheit"},
    {"\xC2\xB0"
     "C",
     "degrees celsius"},
    {"\xC2\xB0"
     "F",
     "degrees fahrenheit"},
};

// Short forms that are read as their words only before a number (alone,
// "sec." is a second, and after a number "sec." and "min." are units):
// "Sec. 22", "Eq. 47", "ext. 68", "ch. 4", "p. 7", "min. 5", and the
// Spanish and Portuguese "n.º 5".
const Pairs kAbbreviationsBeforeNumbers = {
    {"Sec.", "section"},    {"sec.", "section"},      {"Sect.", "section"},
    {"sect.", "section"},   {"Eq.", "equation"},      {"eq.", "equation"},
    {"Eqs.", "equations"},  {"eqs.", "equations"},    {"ext.", "extension"},
    {"Ext.", "extension"},  {"n.\xC2\xBA", "number"}, {"N.\xC2\xBA", "number"},
    {"ch.", "chapter"},     {"chap.", "chapter"},     {"Chap.", "chapter"},
    {"para.", "paragraph"}, {"Para.", "paragraph"},   {"p.", "page"},
    {"pg.", "page"},        {"nos.", "numbers"},      {"Nos.", "numbers"},
    {"min.", "minimum"},    {"Min.", "minimum"},      {"max.", "maximum"},
    {"Max.", "maximum"},    {"dept.", "department"},
};

// Units written short after a number, with a full stop or none: "2 tbsp.",
// "1 tsp", "30 sec.", "5 min.".
const Unit kShortUnits[] = {
    {"tbsp", "tablespoon", "tablespoons", true},
    {"Tbsp", "tablespoon", "tablespoons", true},
    {"tbs", "tablespoon", "tablespoons", true},
    {"tsp", "teaspoon", "teaspoons", true},
    {"sec", "second", "seconds", true},
    {"secs", "second", "seconds", true},
    {"min", "minute_n", "minutes", true},  // the noun, as in kUnits
    {"mins", "minute_n", "minutes", true},
    {"hr", "hour", "hours", true},
    {"hrs", "hour", "hours", true},
    {"wk", "week", "weeks", true},
    {"wks", "week", "weeks", true},
    {"yr", "year", "years", true},
    {"yrs", "year", "years", true},
    // Areas with the full stop of "sq." ("500 sq. ft.").
    {"sq. ft", "square foot", "square feet", true},
    {"sq. in", "square inch", "square inches", true},
    {"sq. mi", "square mile", "square miles", true},
    {"sq. km", "square kilometer", "square kilometers", true},
    {"sq. m", "square meter", "square meters", true},
};

// Punctuation and the pause it asks for. Commas, semicolons, colons and
// dashes between words also end a phrase: their tokens carry a phrase
// break, which the verbalizer turns into the pause table's phrase pause
// (its "medium" entry) whatever the length given here.
struct Punctuation {
  const char* text;
  const char* pause;
  bool phrase_break;
};
const Punctuation kPunctuation[] = {
    {",", "PAUSE_SHORT", true},
    {";", "PAUSE_MEDIUM", true},
    {":", "PAUSE_MEDIUM", true},
    {".", "PAUSE_LONG", false},
    {"!", "PAUSE_LONG", false},
    {"?", "PAUSE_LONG", false},
    {"\xE2\x80\xA6", "PAUSE_LONG", false},  // ellipsis
    {"(", "PAUSE_SHORT", false},
    {")", "PAUSE_SHORT", false},
    {"-", "PAUSE_NONE", false},             // mostly inside compounds
    {"\xE2\x80\x93", "PAUSE_SHORT", true},  // en dash
    {"\xE2\x80\x94", "PAUSE_SHORT", true},  // em dash
    {"[", "PAUSE_NONE", false},
    {"]", "PAUSE_NONE", false},
    {"{", "PAUSE_NONE", false},
    {"}", "PAUSE_NONE", false},
    {"\"", "PAUSE_NONE", false},
    {"'", "PAUSE_NONE", false},
    {"\xE2\x80\x9C", "PAUSE_NONE", false},  // quotes
    {"\xE2\x80\x9D", "PAUSE_NONE", false},
    {"\xE2\x80\x98", "PAUSE_NONE", false},
    {"\xE2\x80\x99", "PAUSE_NONE", false},
    {"\xC2\xAB", "PAUSE_NONE", false},
    {"\xC2\xBB", "PAUSE_NONE", false},
    {"/", "PAUSE_NONE", false},
    {"*", "PAUSE_NONE", false},
    {"_", "PAUSE_NONE", false},
    {"|", "PAUSE_NONE", false},
    {"\\", "PAUSE_NONE", false},
};

// Token weights: every token costs about 1, so fewer and longer tokens win;
// classes win over the plain word that could cover the same text.
constexpr float kWordWeight = 1.1;
constexpr float kPunctWeight = 1.0;
constexpr float kClassWeight = 0.9;
constexpr float kStrongClassWeight = 0.8;
constexpr float kFallbackWeight = 3.0;
constexpr float kNegativeWeight = 0.6;

// ---------------------------------------------------------------------------
// Number pieces of the classifier.

struct NumberPieces {
  Fst integer;      // digits, thousands separators dropped
  Fst integer_one;  // "1"
  Fst integer_not_one;
  Fst fraction_digits;
  Fst negative;      // "-" -> negative: true
  Fst decimal_body;  // fields of a decimal (without negative)
  Fst quantity;      // " million" -> quantity: "million"
};

NumberPieces MakeNumberPieces() {
  NumberPieces c;
  const Fst digit = Digit();
  const Fst nonzero = Bytes("123456789");
  const Fst plain =
      Union({Accep("0"), Concat({nonzero, Repeat(digit, 0, 14)})});
  const Fst grouped =
      Concat({nonzero, Repeat(digit, 0, 2),
              Repeat(Concat({Delete(","), digit, digit, digit}), 1, 4)});
  c.integer = Optimize(Union({plain, grouped}));
  c.integer_one = Accep("1");
  c.integer_not_one = Optimize(
      Compose(Difference(InputSide(c.integer), Accep("1")), c.integer));
  c.fraction_digits = Plus(digit);
  c.negative =
      Union({Cross("-", "negative: true ", kNegativeWeight),
             Cross("\xE2\x88\x92", "negative: true ", kNegativeWeight)});
  c.decimal_body =
      Union({Concat({Str("integer_part", c.integer), Delete("."),
                     Str("fractional_part", c.fraction_digits)}),
             Concat({Delete("."), Str("fractional_part", c.fraction_digits)})});
  c.quantity =
      Concat({Ques(Delete(" ")),
              Str("quantity", Union({Accep("thousand"), Accep("million"),
                                     Accep("billion"), Accep("trillion")}))});
  return c;
}

Fst MonthName() {
  Pairs pairs;
  const char* const abbreviations[] = {"Jan", "Feb", "Mar", "Apr",
                                       "May", "Jun", "Jul", "Aug",
                                       "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i) {
    std::string full = kMonths[i];
    std::string capitalized = full;
    capitalized[0] = static_cast<char>(capitalized[0] - 'a' + 'A');
    pairs.emplace_back(capitalized, full);
    pairs.emplace_back(abbreviations[i], full);
    if (std::string(abbreviations[i]) != capitalized) {
      pairs.emplace_back(std::string(abbreviations[i]) + ".", full);
    }
  }
  pairs.emplace_back("Sept", "september");
  pairs.emplace_back("Sept.", "september");
  return StringMap(pairs);
}

// The months' names and their short forms of three letters (and "Sept")
// in small letters, with a capital or in capitals: "jul", "Jul", "JUL",
// "july", as dates written with numbers and no blank have them
// ("20-jul-2020", "24sep72", "2020-JUL-20"). Without `words`, the small
// forms that are English words too ("may", "march", "mar") are left out.
Fst MonthNameInAnyCase(bool words) {
  const char* const abbreviations[] = {"jan", "feb", "mar", "apr",
                                       "may", "jun", "jul", "aug",
                                       "sep", "oct", "nov", "dec"};
  Pairs pairs;
  const auto add = [&](const std::string& small, const std::string& full) {
    std::string capitalized = small;
    capitalized[0] = static_cast<char>(std::toupper(capitalized[0]));
    std::string capitals = small;
    for (char& c : capitals) c = static_cast<char>(std::toupper(c));
    for (const std::string& text : {small, capitalized, capitals}) {
      if (text == small && !words &&
          (small == "may" || small == "march" || small == "mar")) {
        continue;
      }
      pairs.emplace_back(text, full);
    }
  };
  for (int i = 0; i < 12; ++i) {
    add(kMonths[i], kMonths[i]);
    if (abbreviations[i] != std::string(kMonths[i])) {
      add(abbreviations[i], kMonths[i]);
    }
  }
  add("sept", "september");
  return StringMap(pairs);
}

}  // namespace

std::vector<std::string> EnglishAbbreviationsWithFullStop() {
  std::set<std::string> words = {"No.", "no.", "Sept."};
  for (const auto& pair : kAbbreviations) {
    if (pair.first.find('.') != std::string::npos) words.insert(pair.first);
  }
  const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "Jun", "Jul",
                                "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (const char* month : months) words.insert(std::string(month) + ".");
  return std::vector<std::string>(words.begin(), words.end());
}

namespace {

// Month numbers 1 to 12 (with or without a leading zero) as names.
Fst MonthNumber() {
  Pairs pairs;
  for (int i = 1; i <= 12; ++i) {
    pairs.emplace_back(std::to_string(i), kMonths[i - 1]);
    if (i < 10) pairs.emplace_back("0" + std::to_string(i), kMonths[i - 1]);
  }
  return StringMap(pairs);
}

// Days 1 to 31, written without a leading zero.
Fst DayNumber() {
  const Fst digit = Digit();
  return Union({Concat({Ques(Delete("0")), Bytes("123456789")}),
                Concat({Bytes("12"), digit}),
                Concat({Accep("3"), Bytes("01")})});
}

Fst OrdinalSuffix() {
  return Union({Delete("st"), Delete("nd"), Delete("rd"), Delete("th"),
                Delete("ST"), Delete("ND"), Delete("RD"), Delete("TH")});
}

// Canonical Roman numerals from 2 to 99 with their values, but for the lone
// "L": a lone "I" is the pronoun and a lone "L" a letter far more often
// than a number (Part L), so neither is offered.
Pairs RomanNumerals() {
  const char* const ones[] = {"",  "I",  "II",  "III",  "IV",
                              "V", "VI", "VII", "VIII", "IX"};
  const char* const tens[] = {"",  "X",  "XX",  "XXX",  "XL",
                              "L", "LX", "LXX", "LXXX", "XC"};
  Pairs pairs;
  for (int value = 2; value <= 99; ++value) {
    if (value == 50) continue;
    pairs.emplace_back(std::string(tens[value / 10]) + ones[value % 10],
                       std::to_string(value));
  }
  return pairs;
}

Fst NoText() { return Difference(Accep("A"), Accep("A")); }

// Capitals read as parts ("KMAC" as " k mac", "HOWTO" as " how to"), as
// the engine writes them where the lexicon has their words (letters spelled
// in capitals, words in small letters, a blank between two: "K mac"): each
// letter spelled (" k", "a" as "a_n", the letter's word id), each word as
// it is written, each after a blank (and one blank after the last).
Fst CapitalsAsParts() {
  const Fst spelled =
      Union({Compose(Difference(Bytes(kUpper), Accep("A")), Lowercase()),
             Cross("A", "a_n")});
  const Fst part = Concat({Insert(" "), Union({spelled, Plus(Bytes(kLower))})});
  return Concat({part, Plus(Concat({Delete(" "), part})), Insert(" ")});
}

}  // namespace

Fst BuildEnglishRomanNumeral() { return StringMap(RomanNumerals()); }

Fst BuildEnglishRomanNumeralFeatures() {
  Pairs pairs = RomanNumerals();
  for (auto& pair : pairs) pair.second.clear();
  return StringMap(pairs);
}

namespace {

// ---------------------------------------------------------------------------
// Rule families of the classifier.

// Token grammars (each leaves its last block open) by the class of their
// last byte.
using TokenGrammars = std::array<std::vector<Fst>, 3>;

// Money: "$5", "$2.5bn", "-$3", "EUR 20", "20 USD", "50¢".
Fst MoneyToken(const NumberPieces& c) {
  const Fst opt_space = Ques(Delete(" "));
  // $5k, $2.5bn.
  const Fst short_quantity = Str("quantity", StringMap({{"k", "thousand"},
                                                        {"K", "thousand"},
                                                        {"m", "million"},
                                                        {"M", "million"},
                                                        {"mn", "million"},
                                                        {"b", "billion"},
                                                        {"B", "billion"},
                                                        {"bn", "billion"},
                                                        {"tn", "trillion"}}));
  const Fst amount_number =
      Union({Str("integer_part", c.integer), c.decimal_body});
  const Fst amount_body =
      Union({amount_number,
             Concat({amount_number, Union({c.quantity, short_quantity})})});
  const Fst sign = Str("currency", StringMap(kCurrencySigns));
  const Fst code = Str("currency", StringMap(kCurrencyCodes));
  const Fst money = Union({
      Concat({sign, Msg("amount", amount_body)}),
      Concat({Cross("-", "", kNegativeWeight), sign,
              Msg("amount", Concat({Insert("negative: true "), amount_body}))}),
      Concat({code, opt_space, Msg("amount", amount_body)}),
      Concat({Msg("amount", amount_body), opt_space,
              Union({code, Str("currency", StringMap(kCurrencySigns))})}),
      Concat({Msg("amount", Str("integer_part", c.integer)),
              Str("currency", Cross("\xC2\xA2", "cents"))}),
  });
  return Tok(Msg("money", money), kStrongClassWeight);
}

// Times: 3:30, 15:45:10, 3:30 pm, 3pm, 11 a.m. EST.
Fst TimeToken() {
  const Fst digit = Digit();
  const Fst space = Delete(" ");
  const Fst opt_space = Ques(space);
  const Fst hour24 = Union({Concat({Ques(Bytes("01")), digit}),
                            Concat({Accep("2"), Bytes("0123")})});
  const Fst hour12 =
      Union({Bytes("123456789"), Concat({Accep("1"), Bytes("012")}),
             Concat({Accep("0"), Bytes("123456789")})});
  const Fst minute = Concat({Bytes("012345"), digit});
  const Fst suffix =
      Concat({opt_space, Str("suffix", StringMap({{"am", "am"},
                                                  {"AM", "am"},
                                                  {"a.m.", "am"},
                                                  {"A.M.", "am"},
                                                  {"a.m", "am"},
                                                  {"pm", "pm"},
                                                  {"PM", "pm"},
                                                  {"p.m.", "pm"},
                                                  {"P.M.", "pm"},
                                                  {"p.m", "pm"}}))});
  const Fst zone = Concat({space, Str("zone", StringMap({{"EST", "EST"},
                                                         {"EDT", "EDT"},
                                                         {"CST", "CST"},
                                                         {"CDT", "CDT"},
                                                         {"MST", "MST"},
                                                         {"MDT", "MDT"},
                                                         {"PST", "PST"},
                                                         {"PDT", "PDT"},
                                                         {"UTC", "UTC"},
                                                         {"GMT", "GMT"},
                                                         {"ET", "ET"},
                                                         {"PT", "PT"}}))});
  const Fst clock =
      Concat({Num("hours", hour24), Delete(":"), Num("minutes", minute),
              Ques(Concat({Delete(":"), Num("seconds", minute)}))});
  const Fst time = Union({Concat({clock, Ques(suffix), Ques(zone)}),
                          Concat({Num("hours", hour12), suffix, Ques(zone)})});
  return Tok(Msg("time", time), kStrongClassWeight);
}

// Telephone numbers: "(555) 123-4567", "+1 555 123 4567", "+44 20 7946 0958".
Fst TelephoneToken() {
  const Fst digit = Digit();
  const Fst space = Delete(" ");
  const Fst opt_space = Ques(space);
  auto part = [&](int n) { return Str("number_part", Repeat(digit, n, n)); };
  const Fst dash_or_dot = Union({Delete("-"), Delete(".")});
  const Fst area_parens =
      Concat({Delete("("), part(3), Delete(")"), opt_space});
  const Fst north_american = Union({
      Concat({area_parens, part(3), dash_or_dot, part(4)}),
      Concat({part(3), dash_or_dot, part(3), dash_or_dot, part(4)}),
      Concat({part(3), Delete("-"), part(4)}),
  });
  const Fst country_one =
      Union({Concat({Str("country_code", Accep("1")), dash_or_dot}),
             Concat({Delete("+"), Str("country_code", Accep("1")),
                     Union({space, Delete("-")})})});
  const Fst spaced_american = Concat({part(3), space, part(3), space, part(4)});
  const Fst group_sep = Union({space, Delete("-"), Delete(".")});
  const Fst international = Concat(
      {Delete("+"),
       Str("country_code", Concat({Bytes("123456789"), Repeat(digit, 0, 2)})),
       Repeat(Concat({group_sep, Str("number_part", Repeat(digit, 2, 4))}), 2,
              5)});
  const Fst extension =
      Concat({opt_space, Union({Delete("x"), Delete("ext."), Delete("ext")}),
              opt_space, Str("extension", Repeat(digit, 1, 5))});
  const Fst telephone = Concat(
      {Union({north_american,
              Concat({country_one, Union({north_american, spaced_american})}),
              Weighted(international, 0.05)}),
       Ques(extension)});
  return Tok(Msg("telephone", telephone), kStrongClassWeight);
}

// E-mail addresses and URLs.
Fst ElectronicToken() {
  const Fst digit = Digit();
  const Fst alnum = Union({Letter(), digit});
  const Fst label = Concat({alnum, Star(Union({alnum, Accep("-")}))});
  const Fst domain_any = Concat({
      label,
      Plus(Concat({Accep("."), label})),
  });
  const Fst user = Plus(Union({alnum, Bytes("._%+-")}));
  const Fst email =
      Concat({Str("username", user), Delete("@"), Str("domain", domain_any)});
  const Fst tld = Union({Accep("com"), Accep("org"), Accep("net"), Accep("edu"),
                         Accep("gov"), Accep("io"), Accep("info"), Accep("us"),
                         Accep("uk"), Accep("co")});
  const Fst known_domain = Union(
      {Concat({Accep("www."), domain_any}),
       Concat({Star(Concat({label, Accep(".")})), label, Accep("."), tld})});
  const Fst path_char = Union({alnum, Bytes("/._~%+=&?#-")});
  const Fst path = Concat({Accep("/"), Star(path_char)});
  // A path does not end in sentence punctuation.
  const Fst clean_path =
      Difference(path, Concat({Star(AnyByte()), Bytes(".?")}));
  const Fst protocol = Concat(
      {Str("protocol", Union({Accep("http"), Accep("https"), Accep("ftp")})),
       Delete("://")});
  const Fst url = Union(
      {Concat({protocol, Str("domain", domain_any),
               Ques(Concat({Delete(":"), Num("port", Plus(digit))})),
               Ques(Str("path", clean_path))}),
       Concat({Str("domain", known_domain), Ques(Str("path", clean_path))})});
  return Tok(Msg("electronic", Union({email, url})), kStrongClassWeight - 0.1);
}

// Years 1000 to 2099.
Fst YearDigits() {
  const Fst digit = Digit();
  return Union({Concat({Accep("1"), digit, digit, digit}),
                Concat({Accep("20"), digit, digit})});
}

// Dates, years and decades; `year` is a year's field.
void AddDates(const Fst& year, TokenGrammars& tokens) {
  const Fst digit = Digit();
  const Fst space = Delete(" ");
  const Fst opt_space = Ques(space);
  const Fst year4 = YearDigits();
  const Fst era = Concat({opt_space, Str("era", StringMap({{"BC", "BC"},
                                                           {"B.C.", "BC"},
                                                           {"AD", "AD"},
                                                           {"A.D.", "AD"},
                                                           {"BCE", "BCE"},
                                                           {"CE", "CE"}}))});
  const Fst month = Str("month", MonthName());
  const Fst day = Str("day", Concat({DayNumber(), Ques(OrdinalSuffix())}));
  const Fst comma_space = Concat({Ques(Delete(",")), space});
  // With a year, the month may be written in small letters or in
  // capitals too: "JUL 4, 1776", "jul 20, 2020", "4 JUL 1776".
  const Fst month_before_year =
      Str("month",
          Union({MonthName(), MonthNameInAnyCase(/*words=*/false),
                 Concat({MonthNameInAnyCase(/*words=*/false), Delete(".")})}));
  std::vector<Fst> dates = {
      // July 4, 1776; July 4th; Jul. 4 1776.
      Concat({month, space, day, Ques(Concat({comma_space, year}))}),
      Concat({month_before_year, space, day, comma_space, year}),
      // 4 July 1776.
      Concat({day, space, month, Ques(Concat({comma_space, year}))}),
      Concat({day, space, month_before_year, comma_space, year}),
      // July 1776.
      Concat({month_before_year, comma_space, year}),
      // 1776 AD.
      Concat({year, era}),
  };
  // A month's name or short form between numbers, with hyphens, slashes or
  // full stops or run together, in any case, as programs write dates:
  // "20-jul-2020", "24sep72", "20/Jul/2020", "2020-JUL-20", "Jul-20-2020",
  // "jul-2020". The day first is read as written: the twentieth of July.
  const Fst month_between = Str("month", MonthNameInAnyCase(/*words=*/true));
  std::vector<Fst> dates_between;
  const Fst year_short_or_long =
      Str("year", Union({year4, Concat({digit, digit})}));
  const Fst plain_day = Str("day", DayNumber());
  for (const char* separator : {"-", "/", ".", ""}) {
    const Fst sep = Delete(separator);
    dates_between.push_back(
        Concat({plain_day, sep, month_between, sep, year_short_or_long,
                Num("style", Insert("1"))}));
    // Run together, only the day first is one date: "jul2020" may be the
    // twentieth of July '20 as well as July 2020.
    if (*separator == '\0') continue;
    dates_between.push_back(Concat({year, sep, month_between, sep, plain_day}));
    dates_between.push_back(
        Concat({month_between, sep, plain_day, sep, year_short_or_long}));
    dates_between.push_back(Concat({month_between, sep, year}));
  }
  // The day and the month alone, with a hyphen ("20-Jul"), ends in letters.
  tokens[kLetterEdge].push_back(
      Tok(Msg("date", Concat({plain_day, Delete("-"), month_between,
                              Num("style", Insert("1"))})),
          kStrongClassWeight));
  // They end in a digit, which no digit may follow: "6dec554" is no date.
  tokens[kDigitEdge].push_back(
      Tok(Msg("date", Union(dates_between)), kStrongClassWeight));
  for (const char* separator : {"/", "-", "."}) {
    const Fst sep = Delete(separator);
    // 7/4/1776, 07-04-21, 12/31/03. With full stops the year has four
    // digits: "2.4.21" is a version.
    const bool dots = std::strcmp(separator, ".") == 0;
    dates.push_back(Concat(
        {Str("month", MonthNumber()), sep, Str("day", DayNumber()), sep,
         Str("year", dots ? year4 : Union({year4, Concat({digit, digit})}))}));
  }
  // 31/12/2003, 31-12-03, 31.12.2003: the day first where the first number
  // is over 12, so that it can be no month. Read as written: the
  // thirty-first of December (the date's style 1).
  const Fst late_day =
      Union({Concat({Accep("1"), Bytes("3456789")}),
             Concat({Accep("2"), digit}), Concat({Accep("3"), Bytes("01")})});
  for (const char* separator : {"/", "-", "."}) {
    const Fst sep = Delete(separator);
    const bool dots = std::strcmp(separator, ".") == 0;
    dates.push_back(Concat(
        {Str("day", late_day), sep, Str("month", MonthNumber()), sep,
         Str("year", dots ? year4 : Union({year4, Concat({digit, digit})})),
         Num("style", Insert("1"))}));
  }
  // 1776-07-04, 2026/12/18, 2026.1.5.
  for (const char* separator : {"-", "/", "."}) {
    dates.push_back(
        Concat({year, Delete(separator), Str("month", MonthNumber()),
                Delete(separator), Str("day", DayNumber())}));
  }
  tokens[kLetterEdge].push_back(
      Tok(Msg("date", Union(dates)), kStrongClassWeight));
  // A four-digit number from 1000 to 2099 alone reads as a year.
  tokens[kDigitEdge].push_back(Tok(Msg("date", year), kClassWeight - 0.05));
  // Decades: 1990s, '90s, 80s.
  tokens[kLetterEdge].push_back(Tok(
      Msg("date",
          Concat({Str("year",
                      Union({Concat({Bytes("12"), digit, digit, Accep("0")}),
                             Concat({Bytes("123456789"), Accep("0")}),
                             Concat({Delete("'"), digit, Accep("0")}),
                             Concat({Delete("\xE2\x80\x99"), digit,
                                     Accep("0")})})),
                  Union({Delete("s"), Delete("'s")}),
                  Insert("morphosyntactic_features: \"plural\" ")})),
      kStrongClassWeight - 0.1));

  // A year and the last two digits of a later one, as school and fiscal
  // years are written: 2023/24 -> twenty twenty three to twenty four.
  // Written as a fraction it would be read as one.
  tokens[kDigitEdge].push_back(Concat(
      {Tok(Msg("date", year), 0), AdjacentClose(kDigitEdge),
       Tok(Concat({Insert("name: \"to\""), Delete("/")}), 0),
       AdjacentClose(kOtherEdge),
       Tok(Msg("cardinal", Str("integer", Concat({Bytes("123456789"), digit}))),
           kClassWeight - 0.3)}));
}

// Short forms read as their words before a number: "No. 5" number five,
// "Sec. 22", "ca. 1900", "N° 5". `cardinal_token` reads the number and
// `year` is a year's field.
void AddShortFormsBeforeNumbers(const Fst& cardinal_token, const Fst& year,
                                TokenGrammars& tokens) {
  const Fst space = Delete(" ");
  // "No. 5": number five.
  tokens[kDigitEdge].push_back(Concat(
      {Tok(Msg("abbreviation", Str("text", Union({Cross("No.", "number"),
                                                  Cross("no.", "number")}))),
           kStrongClassWeight - 0.3),
       Close(), space, cardinal_token}));
  // Short forms read only before a number: "Sec. 22" section twenty two,
  // "Eq. 47", "ext. 68", "n.º 5".
  const Fst blank_or_none =
      Union({Concat({Close(), space}), AdjacentClose(kOtherEdge)});
  tokens[kDigitEdge].push_back(
      Concat({Tok(Msg("abbreviation",
                      Str("text", StringMap(kAbbreviationsBeforeNumbers))),
                  kStrongClassWeight - 0.3),
              blank_or_none, cardinal_token}));
  // "ca." before a number is circa, and a number that can be a year is
  // read as one: "ca. 28" circa twenty eight, "ca. 1900" circa nineteen
  // hundred. "c." is circa only before a year, after a blank ("c. 1900").
  const Fst circa = Msg("abbreviation", Str("text", Insert("circa")));
  const Fst circa_year = Tok(Msg("date", year), kClassWeight - 0.1);
  tokens[kDigitEdge].push_back(Union(
      {Concat({Tok(Concat({Union({Delete("ca."), Delete("Ca.")}), circa}),
                   kStrongClassWeight - 0.4),
               blank_or_none, Union({cardinal_token, circa_year})}),
       Concat({Tok(Concat({Delete("c."), circa}), kStrongClassWeight - 0.4),
               Close(), space, circa_year})}));
  // "N° 5", "N°5" (and "Nº", read as "N°"): number five.
  tokens[kDigitEdge].push_back(
      Concat({Tok(Msg("abbreviation",
                      Str("text", Union({Cross("N\xC2\xB0", "number"),
                                         Cross("n\xC2\xB0", "number")}))),
                  kStrongClassWeight - 0.3),
              blank_or_none, cardinal_token}));
}

// A number and a short unit after it (kShortUnits), the unit in the
// singular after a lone 1 (`number_one`), else in the plural.
Fst ShortUnitMeasureToken(const Fst& number_one, const Fst& number_other) {
  const Fst opt_space = Ques(Delete(" "));
  std::vector<Fst> singular, plural;
  for (const Unit& unit : kShortUnits) {
    singular.push_back(Cross(unit.written, unit.singular));
    plural.push_back(Cross(unit.written, unit.plural));
  }
  return Tok(
      Msg("measure",
          Union({Concat({number_one, opt_space, Str("units", Union(singular))}),
                 Concat(
                     {number_other, opt_space, Str("units", Union(plural))})})),
      kStrongClassWeight);
}

// The short units after a number (kShortUnits), and their full stop read as
// one: "Rest 30 sec. 2 sets" is thirty seconds, then two sets, not
// "section two"; before a word in small letters the full stop is the short
// form's and ends no sentence ("Add 2 tbsp. of salt"). `number_one` reads a
// lone 1, `number_other` any other number, and `word` a word; a range
// (`range_head`, a number and its "to") may stand before the measure
// ("Wait 25-30 min. Then").
void AddShortUnitsAfterNumbers(const Fst& number_one, const Fst& number_other,
                               const Fst& word, const Fst& range_head,
                               TokenGrammars& tokens) {
  const Fst opt_space = Ques(Delete(" "));
  std::vector<Fst> singular, plural;
  for (const Unit& unit : kShortUnits) {
    singular.push_back(Cross(unit.written, unit.singular));
    plural.push_back(Cross(unit.written, unit.plural));
  }
  const Fst measure = ShortUnitMeasureToken(number_one, number_other);
  tokens[kLetterEdge].push_back(measure);
  const Fst full_stop =
      Tok(Concat({Str("name", Accep(".")),
                  Insert("pause_length: PAUSE_LONG type: PUNCT")}),
          0.2);
  tokens[kOtherEdge].push_back(Concat(
      {Ques(range_head), measure, AdjacentClose(kLetterEdge), full_stop}));
  const Fst dotted =
      Tok(Msg("measure",
              Union({Concat({number_one, opt_space,
                             Str("units", Union(singular)), Delete(".")}),
                     Concat({number_other, opt_space,
                             Str("units", Union(plural)), Delete(".")})})),
          kStrongClassWeight);
  tokens[kLetterEdge].push_back(Concat(
      {Ques(range_head), dotted, Close(), Delete(" "),
       Tok(Str("name", Compose(Concat({Bytes(kLower), Star(AnyByte())}), word)),
           kWordWeight)}));
}

// What a rule of several tokens writes before a token of its own after its
// first: a blank, which the token reader passes over, so that the rule's
// paths part there from those of the tokens that may follow any token (in
// the classifier, made deterministic, it shares no states with theirs,
// which it would copy for every byte it reads alongside them).
Fst Part() { return Insert(" "); }

// The weekdays' short forms, capitalized, as their names; with `words`
// also those that are English words ("Wed", "Sat", "Sun"), and with `full`
// the names themselves.
Fst WeekdayNames(bool words, bool full) {
  const char* const forms[][2] = {{"Mon", "monday"},    {"Tue", "tuesday"},
                                  {"Tues", "tuesday"},  {"Thu", "thursday"},
                                  {"Thur", "thursday"}, {"Thurs", "thursday"},
                                  {"Fri", "friday"},    {"Wed", "wednesday"},
                                  {"Sat", "saturday"},  {"Sun", "sunday"}};
  Pairs pairs;
  for (const auto& form : forms) {
    const std::string name = form[1];
    if (!words &&
        (name == "wednesday" || name == "saturday" || name == "sunday")) {
      continue;
    }
    pairs.emplace_back(form[0], name);
  }
  if (full) {
    for (const char* name : {"monday", "tuesday", "wednesday", "thursday",
                             "friday", "saturday", "sunday"}) {
      std::string capitalized = name;
      capitalized[0] = static_cast<char>(std::toupper(capitalized[0]));
      pairs.emplace_back(capitalized, name);
    }
  }
  return StringMap(pairs);
}

// The weekdays' short forms. Those that are no English words are the
// weekdays wherever they stand ("Thu", "Mon 9:00"); all of them before a
// comma or a blank and a date are the weekday of that date ("Tue, Jan 5",
// "Sat, 3 Jan 2026", "Fri, 9 Jan 2026 10:00:00 GMT"), the comma's pause
// kept; a hyphen or an en dash between two weekdays is "to" ("Mon-Fri"
// monday to friday). Elsewhere "Wed", "Sat" and "Sun" are words.
void AddWeekdays(const Fst& year, TokenGrammars& tokens) {
  const auto weekday = [](const Fst& names) {
    return Tok(Msg("abbreviation", Str("text", names)), kStrongClassWeight);
  };
  tokens[kLetterEdge].push_back(
      weekday(WeekdayNames(/*words=*/false, /*full=*/false)));
  const Fst space = Delete(" ");
  const Fst comma_space = Concat({Ques(Delete(",")), space});
  const Fst month = Str("month", MonthName());
  const Fst day = Str("day", Concat({DayNumber(), Ques(OrdinalSuffix())}));
  const Fst comma =
      Tok(Concat({Str("name", Accep(",")),
                  Insert("pause_length: PAUSE_SHORT phrase_break: true "
                         "type: PUNCT")}),
          kPunctWeight);
  // Only the forms that are words need the date after them.
  const Fst before_date = Concat(
      {weekday(StringMap(
           {{"Wed", "wednesday"}, {"Sat", "saturday"}, {"Sun", "sunday"}})),
       Union(
           {Concat({AdjacentClose(kLetterEdge), Part(), comma, Close(), space}),
            Concat({Close(), space})})});
  const auto date = [](const Fst& fields) {
    return Concat({Part(), Tok(Msg("date", fields), kStrongClassWeight)});
  };
  // Dates that end in a digit, which no digit may follow, and in a month.
  tokens[kDigitEdge].push_back(Concat(
      {before_date,
       date(Union(
           {Concat({month, space, day, Ques(Concat({comma_space, year}))}),
            Concat({day, space, month, comma_space, year})}))}));
  tokens[kLetterEdge].push_back(
      Concat({before_date, date(Concat({day, space, month}))}));
  const Fst names = WeekdayNames(/*words=*/true, /*full=*/true);
  tokens[kLetterEdge].push_back(weekday(
      Concat({names, Union({Cross("-", " to "), Cross("\xE2\x80\x93", " to ")}),
              names})));
}

// A month and a day, a hyphen or an en dash and a later day: "Dec 20-27"
// December twentieth to twenty-seventh (the hyphen is no minus).
void AddDayRanges(TokenGrammars& tokens) {
  const Fst to = Tok(Concat({Insert("name: \"to\""),
                             Union({Delete("-"), Delete("\xE2\x80\x93")})}),
                     0.3);
  tokens[kDigitEdge].push_back(Concat(
      {Tok(Msg("date", Concat({Str("month", MonthName()), Delete(" "),
                               Str("day", DayNumber())})),
           kStrongClassWeight),
       AdjacentClose(kDigitEdge), Part(), to, AdjacentClose(kOtherEdge), Part(),
       Tok(Msg("ordinal", Str("integer", DayNumber())), kClassWeight - 0.4)}));
}

// A standard's name and its number with a part after a hyphen: "ISO
// 8859-1", "ISO-8859-1", "IEC 60958-3", as a speaker says them: a number of
// four digits in pairs as a year is (eighty-eight fifty-nine), one of three
// or five digits by its digits, then the part (I S O eighty-eight
// fifty-nine one). Such a number and part are no range. The name is spelled
// as a short form's letters are (a token of letters would share the states
// of every word in capitals).
Fst StandardNumberToken() {
  const Fst digit = Digit();
  const Fst lead = Bytes("123456789");
  const Fst name =
      Union({Accep("ISO"), Accep("IEC"), Accep("IEEE"), Accep("DIN"),
             Accep("EN"), Accep("BS"), Accep("JIS")});
  const auto hyphen = [] {
    return Tok(Concat({Str("name", Accep("-")),
                       Insert("pause_length: PAUSE_NONE type: PUNCT")}),
               0);
  };
  const Fst number = Union(
      {Tok(Msg("date", Str("year", Concat({lead, digit, digit, digit}))), 0),
       Tok(Str("digit", Union({Concat({lead, digit, digit}),
                               Concat({lead, Repeat(digit, 4, 4)})})),
           0)});
  return Concat(
      {Tok(Msg("abbreviation",
               Str("text", Compose(name, Plus(SpelledLetter())))),
           kClassWeight),
       Union({Concat({Close(), Delete(" ")}),
              Concat({AdjacentClose(kLetterEdge), Part(), hyphen(),
                      AdjacentClose(kOtherEdge)})}),
       Part(), number, AdjacentClose(kDigitEdge), Part(), hyphen(),
       AdjacentClose(kOtherEdge), Part(),
       Tok(Msg("cardinal", Str("integer", Concat({lead, Ques(digit)}))),
           kClassWeight)});
}

// The superscripts as powers read them.
struct Superscripts {
  Fst digits;          // a run of superscript digits as digits: "²³" -> "23"
  Fst character;       // any one superscript character
  Fst exponent_words;  // a power read: "²" -> " squared"
  Fst exponent_token;  // the same as a token
};

// Superscripts. A run of them after a number of one to three digits, or
// after one letter or two small ones standing alone ("x²", "mc²"), is a
// power: "2⁸" is two to the eighth, "10⁻³" ten to the minus three, "x²" x
// squared. A lone "¹" is no power, nor is a run after a longer number, a
// word or a sign: there it is a footnote mark, which says nothing ("In
// 1999¹ the", "method¹ works", "$5¹").
Superscripts MakeSuperscripts(const EnglishNumbers& numbers) {
  Superscripts marks;
  const Fst superscript_digit = StringMap(kSuperscriptDigits);
  marks.digits = Plus(superscript_digit);
  marks.exponent_words = Union({
      Cross("\xC2\xB2", " squared"),
      Cross("\xC2\xB3", " cubed"),
      Compose(
          Difference(
              Concat({Ques(Accep(kSuperscriptPlus)), InputSide(marks.digits)}),
              Union({Accep("\xC2\xB9"), Accep("\xC2\xB2"), Accep("\xC2\xB3")})),
          Concat({Insert(" to the"), Ques(Delete(kSuperscriptPlus)),
                  Compose(marks.digits, numbers.ordinal)})),
      Concat({Delete(kSuperscriptMinus), Insert(" to the minus"),
              Compose(marks.digits, numbers.cardinal)}),
  });
  marks.exponent_token =
      Tok(Msg("abbreviation", Str("text", marks.exponent_words)), 0.3);
  std::vector<Fst> superscript_characters = {Accep(kSuperscriptPlus),
                                             Accep(kSuperscriptMinus)};
  for (const auto& pair : kSuperscriptDigits) {
    superscript_characters.push_back(Accep(pair.first));
  }
  marks.character = Union(superscript_characters);
  return marks;
}

// The numbers that a power after them reads with: one to three digits.
Fst SmallPowerBase() {
  return Union(
      {Accep("0"), Concat({Bytes("123456789"), Repeat(Digit(), 0, 2)})});
}

// Powers after a small number and after letters, and a run of
// superscripts elsewhere as a footnote mark, which says nothing.
void AddSuperscripts(const Superscripts& marks, TokenGrammars& tokens) {
  tokens[kOtherEdge].push_back(Concat(
      {Tok(Msg("cardinal", Str("integer", SmallPowerBase())), kClassWeight),
       AdjacentClose(kDigitEdge), marks.exponent_token}));
  const Fst base_letters = Union(
      {SpelledLetter(), Compose(Concat({Bytes(kLower), Bytes(kLower)}),
                                Concat({SpelledLetter(), SpelledLetter()}))});
  tokens[kOtherEdge].push_back(
      Concat({Tok(Msg("abbreviation", Str("text", base_letters)), kClassWeight),
              AdjacentClose(kLetterEdge), marks.exponent_token}));
  tokens[kOtherEdge].push_back(
      Tok(Concat({Str("name", Compose(Plus(marks.character), EscapedCopy())),
                  Insert("pause_length: PAUSE_NONE type: PUNCT")}),
          kPunctWeight));
}

// A word or letters (`word`), a hyphen and a number (`number`), which is
// not negative: "COVID-19", "F-16", "Python-3.10".
Fst AfterWordAndHyphen(const Fst& word, const Fst& number) {
  return Concat({word, AdjacentClose(kLetterEdge),
                 Tok(Concat({Str("name", Accep("-")),
                             Insert("pause_length: PAUSE_NONE type: PUNCT")}),
                     0.3),
                 AdjacentClose(kOtherEdge), number});
}

// The readings that the rules of numbers written with dots, slashes and
// superscripts share.
struct WrittenNumbers {
  EnglishNumbers numbers;
  Fst words;    // a number without a leading zero: "24" -> " twenty four"
  Fst part;     // a part of a version: "24", "07" -> " zero seven"
  Fst version;  // a version: "2.4.21" -> " two point four point twenty one"
};

// A number of three parts or more joined by full stops is a version (or an
// address) read as written: "2.4.21" is two point four point twenty-one.
// Each part is a number; one with a leading zero is read digit by digit.
WrittenNumbers MakeWrittenNumbers() {
  WrittenNumbers written;
  written.numbers = BuildEnglishNumbers();
  const Fst digit = Digit();
  const Fst plain_number =
      Union({Accep("0"), Concat({Bytes("123456789"), Repeat(digit, 0, 14)})});
  written.words = Compose(plain_number, written.numbers.cardinal);
  written.part =
      Union({written.words, Compose(Concat({Accep("0"), Plus(digit)}),
                                    written.numbers.digits)});
  written.version =
      Concat({written.part,
              Repeat(Concat({Cross(".", " point"), written.part}), 2, 16)});
  return written;
}

// Versions, read as written, with the packaging revision that a hyphen
// joins to one: "1.0.11-5" one point zero point eleven dash five, "3.11.2-3",
// "2.74.6-2+deb12u1" (what follows the revision's number is read by the
// rules of its own). The revision is no negative number.
Fst VersionToken(const WrittenNumbers& written) {
  const Fst revision =
      Concat({Cross("-", " dash"), written.part,
              Repeat(Concat({Cross(".", " point"), written.part}), 0, 4)});
  return Tok(Msg("abbreviation",
                 Str("text", Concat({written.version, Ques(revision)}))),
             kClassWeight);
}

// A slash between numbers of which one has a point, where no rating
// stands, is read as written: "4.2/5.0", "10.6/10.7", "2.1/3",
// "8.8.0.0/16" (two versions, a network and its prefix). One token, so
// that no decimal before a fraction ("8.7" and "5/10") reads "8.75/10".
Fst SlashPairToken(const WrittenNumbers& written) {
  const Fst& number_words = written.words;
  const Fst pointed_words = Union(
      {Concat({number_words, Cross(".", " point"), written.numbers.digits}),
       written.version});
  const Fst slash = Cross("/", " slash");
  return Tok(
      Msg("abbreviation",
          Str("text", Union({Concat({pointed_words, slash,
                                     Union({pointed_words, number_words})}),
                             Concat({number_words, slash, pointed_words})}))),
      kClassWeight);
}

// Ratings read "out of": a number with one decimal over 5 or 10, not
// above it ("4.3/5", "7.8/10", "4.0/5"), one with ".5" or ".0" over 4
// ("3.5/4"), and any number over a whole one before "stars" or "points" or
// after "rated", "scored" or "a score of" ("Rated 4/5 stars", "It scored
// 8/10"). Elsewhere "3/5" is a fraction, and a point on both sides of the
// slash is a pair of versions ("4.2/5.0"). `word` reads a word.
void AddRatings(const WrittenNumbers& written, const Fst& word,
                TokenGrammars& tokens) {
  const Fst space = Delete(" ");
  const Fst& number_words = written.words;
  const Fst decimal_words = Union(
      {number_words,
       Concat({number_words, Cross(".", " point"), written.numbers.digits})});
  const Fst out_of = Cross("/", " out of");
  std::vector<Fst> half_ratings;
  for (const int denominator : {4, 5, 10}) {
    const std::string tenths = denominator == 4 ? "5" : "123456789";
    for (int whole = 0; whole <= denominator; ++whole) {
      const std::string over = "/" + std::to_string(denominator);
      std::vector<Fst> forms = {Accep(std::to_string(whole) + ".0" + over)};
      if (whole < denominator) {
        forms.push_back(Concat(
            {Accep(std::to_string(whole) + "."), Bytes(tenths), Accep(over)}));
      }
      half_ratings.push_back(
          Compose(Union(forms),
                  Concat({number_words, Cross(".", " point"),
                          written.numbers.digits, out_of, number_words})));
    }
  }
  // It wins over the slash read as written.
  tokens[kDigitEdge].push_back(
      Tok(Msg("abbreviation", Str("text", Union(half_ratings))),
          kClassWeight - 0.1));
  const Fst rating_token =
      Tok(Msg("abbreviation",
              Str("text", Concat({decimal_words, out_of, number_words}))),
          kClassWeight - 0.3);
  const Fst rating_after = AnyCase({"stars", "star", "points", "pts"});
  const Fst rating_before =
      AnyCase({"rated", "rates", "rating", "scored", "scores", "score"});
  tokens[kLetterEdge].push_back(
      Concat({rating_token, Close(), space,
              Tok(Str("name", Compose(rating_after, word)), kWordWeight)}));
  // The word, a colon or a blank, then the rating: "Rating: 4/5".
  const Fst colon = Concat(
      {AdjacentClose(kLetterEdge),
       Tok(Concat({Str("name", Accep(":")),
                   Insert("pause_length: PAUSE_MEDIUM phrase_break: true "
                          "type: PUNCT")}),
           kPunctWeight)});
  tokens[kDigitEdge].push_back(Concat(
      {Tok(Str("name", Compose(rating_before, word)), kWordWeight), Ques(colon),
       Close(), space,
       Ques(Concat(
           {Tok(Str("name", Compose(AnyCase({"of"}), word)), kWordWeight),
            Close(), space})),
       rating_token}));
}

// Superscript digits before a slash are a numerator: "³/₄" three
// quarters, "1¹/₂" one and one half, "¹/n" one over n (the subscripts
// reach the rules as digits).
void AddSuperscriptFractions(const NumberPieces& c,
                             const WrittenNumbers& written,
                             const Superscripts& marks, TokenGrammars& tokens) {
  const Fst superscript_number = Compose(
      marks.digits,
      Difference(InputSide(c.integer), Concat({Accep("0"), Star(Digit())})));
  const Fst superscript_fraction =
      Concat({Str("numerator", superscript_number), Delete("/"),
              Str("denominator", c.integer)});
  tokens[kDigitEdge].push_back(Tok(
      Msg("fraction",
          Concat({Ques(Str("integer_part", c.integer)), superscript_fraction})),
      kClassWeight));
  tokens[kLetterEdge].push_back(
      Tok(Msg("abbreviation",
              Str("text", Concat({Compose(superscript_number, written.words),
                                  Cross("/", " over"), SpelledLetter()}))),
          kClassWeight));
}

// Powers after a longer number, a closing bracket, a word that an
// underscore joins to another and a letter that pi stands before; footnote
// marks after a year. `word` reads a word and `word_token` is its token.
void AddPowers(const NumberPieces& c, const Superscripts& marks,
               const Fst& word, const Fst& word_token, TokenGrammars& tokens) {
  // After a longer number ("1024²", "1000²", "10000⁻¹"): only a square, a
  // cube or a negative power, so that a longer run of marks or "¹" after a
  // year stays a footnote ("In 1999¹ the").
  const Fst long_power =
      Compose(Union({Accep("\xC2\xB2"), Accep("\xC2\xB3"),
                     Concat({Accep(kSuperscriptMinus), marks.digits})}),
              marks.exponent_words);
  tokens[kOtherEdge].push_back(Concat(
      {Tok(Msg("cardinal",
               Str("integer",
                   Compose(Difference(InputSide(c.integer), SmallPowerBase()),
                           c.integer))),
           kClassWeight),
       AdjacentClose(kDigitEdge),
       Tok(Msg("abbreviation", Str("text", long_power)), 0.3)}));
  // But after a year a mark is a footnote's, which says nothing, as "¹" is
  // ("In 1999¹ the"): "By 2019² most had left", "It was 1999² then". A
  // round hundred or a power of two ("1000²", "1024²", "2048²") is a power,
  // but after a word of time ("In 2000² the law changed").
  const Fst digit = Digit();
  const Fst year_digits = YearDigits();
  const Fst power_like = Union({Concat({Bytes("12"), digit, Accep("00")}),
                                Accep("1024"), Accep("2048")});
  const Fst footnote =
      Tok(Concat({Str("name", Compose(Plus(marks.character), EscapedCopy())),
                  Insert("pause_length: PAUSE_NONE type: PUNCT")}),
          0.2);
  const Fst footnoted_year =
      Concat({Tok(Msg("date", Str("year", Difference(year_digits, power_like))),
                  kClassWeight - 0.05),
              AdjacentClose(kDigitEdge), footnote});
  tokens[kOtherEdge].push_back(footnoted_year);
  const Fst time_word = AnyCase({"in", "by", "since", "until", "till", "from",
                                 "before", "after", "during", "year", "circa"});
  tokens[kOtherEdge].push_back(Concat(
      {Tok(Str("name", Compose(time_word, word)), kWordWeight), Close(),
       Delete(" "),
       Tok(Msg("date",
               Str("year", Difference(year_digits,
                                      Union({Accep("1024"), Accep("2048")})))),
           kClassWeight - 0.05),
       AdjacentClose(kDigitEdge), footnote}));
  // After a closing bracket ("(a+b)²", "f(x)²"), after a word that an
  // underscore joins to another ("signature_days²"), and after a letter
  // that pi stands before ("πr²").
  for (const char* bracket : {")", "]"}) {
    tokens[kOtherEdge].push_back(Concat(
        {Tok(Concat({Str("name", Accep(bracket)),
                     Insert(std::string("pause_length: ") +
                            (bracket[0] == ')' ? "PAUSE_SHORT" : "PAUSE_NONE") +
                            " type: PUNCT")}),
             kPunctWeight),
         AdjacentClose(kOtherEdge), marks.exponent_token}));
  }
  tokens[kOtherEdge].push_back(
      Concat({Tok(Concat({Str("name", Accep("_")),
                          Insert("pause_length: PAUSE_NONE type: PUNCT")}),
                  kPunctWeight),
              AdjacentClose(kOtherEdge), word_token, AdjacentClose(kLetterEdge),
              marks.exponent_token}));
  tokens[kOtherEdge].push_back(Concat(
      {Tok(Msg("abbreviation", Str("text", Concat({Cross("\xCF\x80", " pi"),
                                                   SpelledLetter()}))),
           kClassWeight),
       AdjacentClose(kLetterEdge), marks.exponent_token}));
}

// Units with a slash, a product or a negative power after a number:
// `number_one` reads a lone 1, `number_other` any other number.
Fst CompoundMeasureToken(const Fst& number_one, const Fst& number_other) {
  const Fst opt_space = Ques(Delete(" "));
  const CompoundUnitReading unit_parts = CompoundUnitParts();
  const Fst compound_measure = Union({
      Concat({number_one, opt_space,
              Str("units", CompoundUnits(unit_parts, /*plural=*/false))}),
      Concat({number_other, opt_space,
              Str("units", CompoundUnits(unit_parts, /*plural=*/true))}),
  });
  return Tok(Msg("measure", compound_measure), kStrongClassWeight);
}

// Whether `text` is one UTF-8 character.
bool IsOneCharacter(const std::string& text) {
  if (text.empty()) return false;
  size_t characters = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  }
  return characters == 1;
}

// A rule line of plain text is one pause, as a dash is, not a sign's word
// again and again: a run of four or more of one symbol that is read as a
// word ("========", "~~~~~~~~", "°°°°°°°°", "→→→→"), and a pair of signs
// repeated, at least one of them read as a word, twice or more, with the
// first of the pair again at its end or not ("-=-=-=-=", "=-=-=", "<><>",
// "*=*=*"). The marks that end a sentence or a phrase make no such pair.
Fst SymbolRunToken() {
  std::vector<std::string> read;
  for (const Pairs* pairs : {&kSymbols, &kCurrencySigns}) {
    for (const auto& pair : *pairs) {
      if (IsOneCharacter(pair.first) &&
          std::find(read.begin(), read.end(), pair.first) == read.end()) {
        read.push_back(pair.first);
      }
    }
  }
  std::vector<std::string> signs = read;
  for (const char quiet : std::string("-*_/|\\^")) {
    signs.push_back(std::string(1, quiet));
  }
  std::vector<Fst> runs;
  for (const std::string& one : read) {
    runs.push_back(Concat({Accep(one + one + one + one), Star(Accep(one))}));
  }
  for (size_t a = 0; a < signs.size(); ++a) {
    for (size_t b = 0; b < signs.size(); ++b) {
      if (a == b || (a >= read.size() && b >= read.size())) continue;
      const std::string pair = signs[a] + signs[b];
      runs.push_back(Concat(
          {Accep(pair + pair), Star(Accep(pair)), Ques(Accep(signs[a]))}));
    }
  }
  return Tok(Concat({Str("name", Compose(Optimize(Union(runs)), EscapedCopy())),
                     Insert("pause_length: PAUSE_SHORT phrase_break: true "
                            "type: PUNCT")}),
             kPunctWeight - 0.1);
}

// A currency sign or the degree sign before "sign" or "symbol" is named in
// the singular ("the $ sign" the dollar sign, "the ₹ sign" the rupee sign,
// "the ° symbol" the degree symbol); `word` reads a word.
Fst SignNameToken(const Fst& word) {
  const Pairs names = {
      {"$", "dollar"},        {"\xE2\x82\xAC", "euro"},  {"\xC2\xA3", "pound"},
      {"\xC2\xA5", "yen"},    {"\xE2\x82\xB9", "rupee"}, {"\xC2\xA2", "cent"},
      {"\xC2\xB0", "degree"},
  };
  return Concat(
      {Tok(Msg("abbreviation", Str("text", StringMap(names))),
           kStrongClassWeight - 0.2),
       Close(), Delete(" "),
       Tok(Str("name",
               Compose(AnyCase({"sign", "signs", "symbol", "symbols"}), word)),
           kWordWeight)});
}

// A word of small letters with no vowel letter ("ptr", "md", "src",
// "pkg"): no English word is written so, but for a few sounds ("hmm",
// "nth", "shh"), which stay words. The grapheme-to-phoneme model reads
// such a word losing letters ("ptr" as "ter"), so it is read by its letters
// (the engine still reads it as a word where the lexicon knows it: "mr",
// "st").
Fst VowellessWord() {
  const Fst consonant = Bytes("bcdfghjklmnpqrstvwxz");
  const Fst sounds = Union(
      {Accep("hm"),   Accep("hmm"), Accep("hmmm"), Accep("mm"),   Accep("mmm"),
       Accep("hmph"), Accep("sh"),  Accep("shh"),  Accep("shhh"), Accep("psst"),
       Accep("pst"),  Accep("tsk"), Accep("brr"),  Accep("brrr"), Accep("grr"),
       Accep("grrr"), Accep("nth"), Accep("pfft"), Accep("zzz"),  Accep("mhm"),
       Accep("hmmmm")});
  return Difference(Concat({consonant, Plus(consonant)}), sounds);
}

// The runs of consonants that end words of the lexicon (of its last runs,
// those that begin with a consonant).
std::vector<Fst> ConsonantWordEndings(const std::set<std::string>& last_runs) {
  std::vector<Fst> endings;
  for (const std::string& run : last_runs) {
    if (std::strchr("aeiouy", run[0]) == nullptr) endings.push_back(Accep(run));
  }
  return endings;
}

// The unit short forms written in letters a to z with a small letter
// before a capital ("kHz", "mAh", "kPa", "dB"), which a word in mixed case is
// not parted into (MixedCaseParts).
Fst UnitSpellings() {
  std::vector<Fst> spellings;
  const auto add = [&spellings](const auto& table) {
    for (const Unit& unit : table) {
      const std::string written = unit.written;
      if (written.find_first_not_of(std::string(kUpper) + kLower) !=
          std::string::npos) {
        continue;
      }
      for (size_t i = 1; i < written.size(); ++i) {
        if (std::islower(static_cast<unsigned char>(written[i - 1])) &&
            std::isupper(static_cast<unsigned char>(written[i]))) {
          spellings.push_back(Accep(written));
          break;
        }
      }
    }
  };
  add(kUnits);
  add(kMicroUnits);
  add(kCompoundOnlyUnits);
  add(kShortUnits);
  return Optimize(Union(spellings));
}

// A word in mixed case made of parts that read alone, each a token of its
// own read as it reads alone, so that no letter of a part is lost as the
// grapheme-to-phoneme model reading the whole may lose it ("OpenSSH" as
// "opensh"): "OpenSSH" is "open" and "S S H", "GitHub" "git" and "hub",
// "PowerShell", "macOS", "iPhone", "jQuery", "IOError" (capitals before a
// word), "XMLHttpRequest". A part is a capital and small letters, small
// letters at the start, or two capitals or more; capitals are spelled as
// letters ("letters", which the verbalizer spells or reads by their parts),
// words are words, or letters where they have no vowel ("Http", "tv" of
// "tvOS") or end in consonants that end no word of the lexicon
// (`last_runs`: "Atk", "Idx"). A capital X before small letters is the
// letter and a part of its own after another part ("libXext" "lib X ext"),
// and at the start before small letters spelled ("XftVersion" "X F T
// version") or before a word ("XCreateWindow"; "Xavier", "XenServer" are
// not parted so); "GNU" before small letters is the name ("GNUmakefile",
// "GNUstep"). A possessive "'s" may end the last part. Not parted:
//   - a capital and one small letter before a word ("McDonald", "DeVito",
//     "LeBlanc", "WiFi": a name's prefix), while before capitals alone it
//     is a part ("MySQL"), but for "Mc" ("McDONALD");
//   - capitals and one small letter ("URLs", "IPv", "PKEYs": a plural, or
//     the letters of a version), and a single capital ("LaTeX", "PhD");
//   - an "e" before an X ("eXtended", "eXist": a word written so), and
//     "Mac" before a capital ("MacKenzie");
//   - the unit short forms ("kHz", "mAh", "kPa"; UnitSpellings).
// The parts are written in order, a blank between two: "N" and the text of
// a word, "L" and the text of letters, "G" and "GNU" for the name ("NOpen
// LSSH"); a reading with "GNU" weighs less than one without.
Fst MixedCaseParts(const std::set<std::string>& last_runs) {
  const Fst upper = Bytes(kUpper);
  const Fst lower = Bytes(kLower);
  const Fst letter = Letter();
  const Fst consonant = Bytes("bcdfghjklmnpqrstvwxz");
  const Fst vowelless = Concat(
      {Bytes("BCDFGHJKLMNPQRSTVWXZbcdfghjklmnpqrstvwxz"), Plus(consonant)});
  const std::vector<Fst> word_endings = ConsonantWordEndings(last_runs);
  const Fst odd_ending = word_endings.empty()
                             ? NoText()
                             : Difference(Plus(consonant), Union(word_endings));
  // Spelled: no vowel, or a vowel and an ending no word has.
  const Fst spelled_part = Optimize(Union(
      {vowelless, Concat({Star(letter), Bytes("aeiouyAEIOUY"), odd_ending})}));
  const Fst possessive = Ques(Accep("'s"));
  const auto name = [](const Fst& text) { return Concat({Insert("N"), text}); };
  const auto letters = [](const Fst& text) {
    return Concat({Insert("L"), text});
  };
  // A word part: a name, or its letters.
  const auto word_part = [&](const Fst& written) {
    return Union(
        {name(Concat({Difference(written, spelled_part), possessive})),
         letters(Concat({Compose(written, spelled_part), possessive}))});
  };
  const Fst gap = Insert(" ");
  const Fst x = letters(Accep("X"));
  const Fst small = word_part(Plus(lower));
  const Fst not_x = Difference(upper, Accep("X"));
  // An X and small letters that are spelled are one token of letters ("Xst"
  // "X S T"; the letters "st" alone would be the lexicon's "st").
  const Fst x_spelled = letters(
      Concat({Accep("X"), Compose(Plus(lower), spelled_part), possessive}));
  const Fst x_word = Union(
      {x_spelled, Concat({x, gap,
                          name(Concat({Difference(Plus(lower), spelled_part),
                                       possessive}))})});
  const Fst word = Union({word_part(Concat({not_x, Plus(lower)})), x_word});
  const Fst plain_long_word = word_part(Concat({not_x, lower, Plus(lower)}));
  const Fst long_word = Union({plain_long_word, x_word});
  const Fst short_word = name(Difference(Concat({not_x, lower}), Accep("Mc")));
  const Fst caps = letters(Concat({upper, Plus(upper), possessive}));
  const Fst lead = Union({name(Difference(Plus(lower), spelled_part)),
                          letters(Compose(Plus(lower), spelled_part))});
  // After the first part: words, and capitals before a long word or last.
  const Fst then_part =
      Union({Concat({gap, word}), Concat({gap, caps, gap, long_word})});
  const Fst tail =
      Concat({Star(then_part), gap,
              Union({word, Concat({caps, Ques(Concat({gap, long_word}))})})});
  // The first part: small letters, or a word of three letters or more,
  // before the others; capitals, a capital and one small letter and
  // capitals, or an X, before a long word; a capital and one small letter
  // before capitals alone ("MySQL").
  const Fst first_caps = Union({caps, Concat({short_word, gap, caps}), x});
  // An X and small letters first only where those are spelled ("Xft", not
  // "Xen" of "XenServer").
  const Fst any_parts =
      Union({Concat({Union({lead, plain_long_word, x_spelled}), tail}),
             Concat({first_caps, gap, long_word, Ques(tail)}),
             Concat({short_word, gap, caps})});
  // Not "e" before an X, nor "Mac" before a capital (a name's prefix, as
  // "Mc" is: "MacKenzie", "MacArthur").
  const Fst any_text = Star(AnyByte());
  const Fst whole = Union({Concat({Accep("e"), Accep("X"), any_text}),
                           Concat({Accep("Mac"), upper, any_text})});
  const Fst parts =
      Compose(Difference(Optimize(InputSide(any_parts)), whole), any_parts);
  // "GNU", the name, before small letters and any parts after them.
  const Fst gnu = Concat({Insert("G"), Accep("GNU"), gap, small, Ques(tail)});
  // "GNU" and a part weighs less than the parts of its letters.
  return Union({Concat({parts, Insert("", 0.1)}), gnu});
}

}  // namespace

Fst BuildEnglishMixedCaseParts(const LexiconSpellings& lexicon) {
  const Fst parts = MixedCaseParts(lexicon.last_runs);
  // The unit short forms stay one word ("kHz", "mAh").
  const Fst parted_words =
      Optimize(Difference(Optimize(InputSide(parts)), UnitSpellings()));
  return Compose(parted_words, parts);
}

Fst BuildEnglishDeterminersBeforeDates() {
  std::vector<Fst> vowel, consonant;
  for (const char* month : kMonths) {
    (std::strchr("aeiou", month[0]) != nullptr ? vowel : consonant)
        .push_back(Accep(month));
  }
  const Fst any_month = Union({Union(vowel), Union(consonant)});
  std::vector<Fst> determiners;
  for (const char* word : {"the", "my", "your", "his", "her", "its", "our",
                           "their", "this", "that"}) {
    std::string capitalized = word;
    capitalized[0] = static_cast<char>(std::toupper(capitalized[0]));
    determiners.push_back(Accep(word));
    determiners.push_back(Accep(capitalized));
  }
  const auto before = [](const Fst& word, const Fst& months) {
    return Concat({word, Delete(" "), DeleteFst(months)});
  };
  return Optimize(Union({before(Union(determiners), any_month),
                         before(Union({Cross("a", "an"), Cross("A", "An"),
                                       Accep("an"), Accep("An")}),
                                Union(vowel)),
                         before(Union({Accep("a"), Accep("A"), Cross("an", "a"),
                                       Cross("An", "A")}),
                                Union(consonant))}));
}

Fst BuildEnglishUnitsAfterArticles() {
  // Most units lose the "s" that ends them or the word before "per" or
  // "of" ("kilowatt hours" kilowatt hour, "miles per hour" mile per hour);
  // the others are mapped whole ("feet", "degrees celsius", "minutes" the
  // noun).
  const auto without_s = [](const std::string& plural) {
    size_t end = plural.size();
    for (const char* joint : {" per ", " of "}) {
      end = std::min(end, plural.find(joint));
    }
    if (end == 0 || plural[end - 1] != 's') return std::string();
    return plural.substr(0, end - 1) + plural.substr(end);
  };
  std::map<std::string, std::string> whole;
  const auto add = [&](const std::string& singular, const std::string& plural) {
    if (without_s(plural) != singular &&
        (plural != singular || !without_s(plural).empty())) {
      whole[plural] = singular;
    }
  };
  for (const UnitText& unit : UnitTexts()) add(unit.singular, unit.plural);
  for (const Unit& unit : kShortUnits) add(unit.singular, unit.plural);
  const Fst mapped = StringMap(Pairs(whole.begin(), whole.end()));
  const Fst word = Plus(Bytes(std::string(kLower) + "_"));
  const Fst words = Concat({word, Star(Concat({Accep(" "), word}))});
  const Fst drop_s =
      Union({Concat({words, Delete("s")}),
             Concat({words, Delete("s"), Union({Accep(" per "), Accep(" of ")}),
                     words})});
  // The whole mapping weighs less: the engine takes the best path.
  return Compact(Concat(
      {DeleteFst(Union({Accep("a"), Accep("A"), Accep("an"), Accep("An")})),
       Delete(" "), Union({mapped, Weighted(drop_s, 1)})}));
}

Fst BuildEnglishCapitalsRuns(const LexiconSpellings& lexicon) {
  std::vector<Fst> runs;
  const auto add = [&runs](char tag, const std::set<std::string>& strings) {
    for (const std::string& text : strings) {
      runs.push_back(Accep(std::string(1, tag) + Uppercase(text)));
    }
  };
  add('f', lexicon.first_runs);
  add('m', lexicon.middle_runs);
  add('l', lexicon.last_runs);
  add('p', lexicon.first_pairs);
  add('q', lexicon.last_pairs);
  add('b', lexicon.first_run_letters);
  add('c', lexicon.common_last_runs);
  add('d', lexicon.commonest_last_runs);
  // Capitals that speakers say as words though their letters look like an
  // abbreviation's (no English word ends in "NSI", none begins with "ECM";
  // the "Y" of "YOLO" is a consonant, which the runs count as a vowel).
  add('w', {"ANSI", "ECMA", "YOLO"});
  // A word in capitals and capitals after it that the grammars spell but
  // that are the word of their letters there: "US" after a verb
  // or a preposition that the pronoun follows is the pronoun ("LET US GO",
  // "CONTACT US"); the country's letters stand elsewhere ("THE US
  // ECONOMY", "IN THE US", "FLIGHTS TO US CITIES").
  for (const char* before :
       {"LET",     "LETS",    "TELL",    "TELLS",   "TOLD",   "GIVE",
        "GIVES",   "GAVE",    "SEND",    "SHOW",    "HELP",   "JOIN",
        "CONTACT", "ASK",     "ALLOW",   "LEAD",    "SAVE",   "FORGIVE",
        "BLESS",   "CALL",    "EMAIL",   "FOLLOW",  "WITH",   "ABOUT",
        "AMONG",   "BETWEEN", "AGAINST", "WITHOUT", "BEHIND", "UPON"}) {
    runs.push_back(Accep(std::string("v") + before + " US"));
  }
  // The unit short forms in small letters and capitals without a vowel
  // ("kHz", "dB", "Mbps"), which stay words.
  const auto add_units = [&runs](const auto& table) {
    for (const Unit& unit : table) {
      const std::string written = unit.written;
      if (written.find_first_not_of(std::string(kUpper) + kLower) ==
              std::string::npos &&
          written.find_first_of("aeiouyAEIOUY") == std::string::npos &&
          written.find_first_of(kUpper) != std::string::npos &&
          written.find_first_of(kLower) != std::string::npos) {
        runs.push_back(Accep("u" + written));
      }
    }
  };
  add_units(kUnits);
  add_units(kMicroUnits);
  add_units(kCompoundOnlyUnits);
  add_units(kShortUnits);
  // Words in mixed case that are spelled, not read as words: the binary
  // units alone ("sizes in MiB" M I B, as "MB" is spelled; after a number
  // they are the units' names).
  for (const char* spelled : {"KiB", "MiB", "GiB", "TiB"}) {
    runs.push_back(Accep(std::string("s") + spelled));
  }
  // Names of a small "i" or "e" before capitals whose letters the lexicon
  // also holds as a word ("ios", "eid"): the prefix and the capitals
  // ("iOS" I O S), where the same letters typed with the caps lock on are
  // the word ("eAT" eat, "iRON" iron).
  for (const char* name : {"iOS", "eID", "iLO"}) {
    runs.push_back(Accep(std::string("i") + name));
  }
  // A weekday's short form that is no word and the capitalised word after
  // it that the lexicon holds, with which it is a name or a phrase of
  // another language, not the weekday: the French "mon" before a noun
  // ("Mon Dieu", "Mon Cher"), the Vietnamese given names Thu and Tue before
  // a family name ("Thu Nguyen", "Tue Lam"). The engine reads the form as
  // the weekday before every other word the lexicon holds ("Mon Wed Fri",
  // "Closed Mon For Repairs", "Fri Night"), and as the word before a
  // capitalised word it lacks ("Mon Chéri").
  for (const char* word :
       {"dieu", "cher", "cheri", "ami", "amie", "amour", "coeur", "petit",
        "frere", "pere", "fils", "oncle", "tresor", "bebe", "seigneur",
        "capitaine", "copain", "chou"}) {
    runs.push_back(Accep(std::string("nmon ") + word));
  }
  for (const char* given : {"thu", "tue"}) {
    for (const char* family :
         {"nguyen", "tran", "le",    "pham",   "hoang", "huynh",
          "phan",   "vu",   "vo",    "dang",   "bui",   "ngo",
          "duong",  "ly",   "lam",   "truong", "dinh",  "trinh",
          "luong",  "luu",  "quach", "doan",   "chau",  "kieu",
          "mai",    "cao",  "ha",    "ho",     "tang"}) {
      runs.push_back(Accep(std::string("n") + given + " " + family));
    }
  }
  // What joins two weekdays' short forms in a list or a range of days, in
  // small letters ("Sat and Sun", "Sat & Sun", "Mon/Wed/Fri", "Sat to
  // Mon"): beside another short form so joined, "Wed", "Sat" and "Sun" are
  // the weekdays, elsewhere the words.
  for (const char* joiner : {"and", "&", "/", "-", "\xE2\x80\x93", "to"}) {
    runs.push_back(Accep(std::string("j") + joiner));
  }
  return Optimize(Union(runs));
}

// Letter sequences: capitals (read as a word when the lexicon knows the
// spelling or when the engine finds them said as words); the token of
// capitals, which the rules after it join with others.
Fst LetterSequences(const Fst& cardinal_token, const Fst& decimal_token,
                    TokenGrammars& tokens) {
  // Capitals, spelled or read by their parts; those said as words the
  // engine reads as words (BuildEnglishCapitalsRuns).
  const Fst capitals = Concat({Bytes(kUpper), Plus(Bytes(kUpper))});
  const Fst letters_token = Tok(Str("letters", capitals), kClassWeight);
  // The capitals, their possessive ("FBI's" spelled, then /z/; it is a word
  // when the lexicon knows the capitals: "SHE'S", "USA's") and their plural
  // ("URLs", "IDs": the letters, then /z/, which the lexicon reads instead
  // where it knows the spelling), in one token.
  tokens[kLetterEdge].push_back(Tok(
      Str("letters",
          Concat({capitals, Ques(Union({PossessiveEnding(), Accep("s")}))})),
      kClassWeight));
  // A name in capitals with "v" and its version ("GPLv3", "IPv6"): the
  // letters, the letter v, then the number. A name of three capitals or more
  // is a token of its own, which is a word where the lexicon knows it
  // ("ELFv2", "ARMv7"); two letters stay spelled ("IPv6": not "ip"). The
  // "v" costs nothing, so that the name and its version weigh as one token
  // of letters and a number do.
  const Fst upper = Bytes(kUpper);
  const Fst two_letters = Concat({upper, upper});
  const Fst longer = Difference(capitals, two_letters);
  const Fst version = Union({cardinal_token, decimal_token});
  tokens[kDigitEdge].push_back(Concat(
      {Tok(Str("letters", Concat({two_letters, Accep("v")})), kClassWeight),
       AdjacentClose(kLetterEdge), version}));
  tokens[kDigitEdge].push_back(
      Concat({Tok(Str("letters", longer), kClassWeight), LetterClose(),
              Tok(Str("letters", Accep("v")), 0), AdjacentClose(kLetterEdge),
              version}));
  return letters_token;
}

Fst BuildEnglishClassifier(const LexiconSpellings& lexicon) {
  const NumberPieces c = MakeNumberPieces();
  const Fst digit = Digit();
  const Fst space = Delete(" ");
  const Fst opt_space = Ques(space);

  TokenGrammars tokens;

  // Numbers.
  const Fst cardinal = Msg("cardinal", Str("integer", c.integer));
  const Fst cardinal_token = Tok(cardinal, kClassWeight);
  tokens[kDigitEdge].push_back(cardinal_token);
  // Leading zeros or more than fifteen digits: read digit by digit.
  tokens[kDigitEdge].push_back(
      Tok(Str("digit", Union({Concat({Accep("0"), Plus(digit)}),
                              Concat({Repeat(digit, 16, 16), Star(digit)})})),
          kClassWeight));
  const Fst decimal_fields =
      Union({c.decimal_body, Concat({c.decimal_body, c.quantity}),
             Concat({Str("integer_part", c.integer), c.quantity})});
  const Fst decimal_token = Tok(Msg("decimal", decimal_fields), kClassWeight);
  tokens[kOtherEdge].push_back(decimal_token);
  const Fst negative_token = Tok(
      Msg("decimal",
          Concat({c.negative,
                  Union({decimal_fields, Str("integer_part", c.integer)})})),
      kClassWeight);
  tokens[kOtherEdge].push_back(negative_token);
  tokens[kLetterEdge].push_back(
      Tok(Msg("ordinal", Concat({Str("integer", c.integer), OrdinalSuffix()})),
          kClassWeight));
  // "1ª": the feminine ordinal indicator after a number.
  tokens[kOtherEdge].push_back(Tok(
      Msg("ordinal", Concat({Str("integer", c.integer), Delete("\xC2\xAA")})),
      kClassWeight));
  // "1.º", "2.ª": an ordinal indicator after a number and a full stop, as
  // Spanish and Portuguese write ordinals.
  tokens[kOtherEdge].push_back(Tok(
      Msg("ordinal", Concat({Str("integer", c.integer), Delete("."),
                             Union({Delete("\xC2\xBA"), Delete("\xC2\xAA")})})),
      kClassWeight));
  // Fractions: 3/4, 1 1/2, ½, 1½.
  const Fst slash_fraction = Concat({Str("numerator", c.integer), Delete("/"),
                                     Str("denominator", c.integer)});
  // Every vulgar fraction character.
  Pairs vulgar_fractions;
  const struct {
    int code_point;
    int numerator;
    int denominator;
  } kVulgarFractions[] = {
      {0xBC, 1, 4},   {0xBD, 1, 2},    {0xBE, 3, 4},   {0x2150, 1, 7},
      {0x2151, 1, 9}, {0x2152, 1, 10}, {0x2153, 1, 3}, {0x2154, 2, 3},
      {0x2155, 1, 5}, {0x2156, 2, 5},  {0x2157, 3, 5}, {0x2158, 4, 5},
      {0x2159, 1, 6}, {0x215A, 5, 6},  {0x215B, 1, 8}, {0x215C, 3, 8},
      {0x215D, 5, 8}, {0x215E, 7, 8},  {0x2189, 0, 3},
  };
  for (const auto& fraction : kVulgarFractions) {
    vulgar_fractions.emplace_back(
        Utf8Of(fraction.code_point),
        "numerator: \"" + std::to_string(fraction.numerator) +
            "\" denominator: \"" + std::to_string(fraction.denominator) +
            "\" ");
  }
  const Fst vulgar = StringMap(vulgar_fractions);
  // Ratings ("4.5/5") are read below, where a rating stands.
  const Fst fraction_fields =
      Union({slash_fraction, vulgar,
             Concat({Str("integer_part", c.integer), space, slash_fraction}),
             Concat({Str("integer_part", c.integer), vulgar})});
  const Fst fraction_token =
      Tok(Msg("fraction", Concat({Ques(c.negative), fraction_fields})),
          kClassWeight);
  tokens[kOtherEdge].push_back(fraction_token);

  // Money.
  const Fst money_token = MoneyToken(c);
  // Classes that may end in letters count as ending in a letter, so that no
  // word sticks to them (3 am|ong).
  tokens[kLetterEdge].push_back(money_token);

  // Times.
  const Fst time_token = TimeToken();
  tokens[kLetterEdge].push_back(time_token);

  // Dates and years.
  const Fst year = Str("year", YearDigits());
  AddDates(year, tokens);
  AddWeekdays(year, tokens);
  AddDayRanges(tokens);

  // Measures: the unit in the singular after exactly 1.
  std::vector<Fst> singular_units, plural_units;
  for (const UnitText& unit : UnitTexts()) {
    const Fst before = unit.after_space ? opt_space : Accep("");
    singular_units.push_back(
        Concat({before, Str("units", Cross(unit.written, unit.singular))}));
    plural_units.push_back(
        Concat({before, Str("units", Cross(unit.written, unit.plural))}));
  }
  const Fst number_one = Msg("cardinal", Str("integer", c.integer_one));
  const Fst number_other = Union(
      {Msg("cardinal", Str("integer", c.integer_not_one)),
       Msg("decimal", Concat({Ques(c.negative), c.decimal_body})),
       Msg("decimal", Concat({c.negative, Str("integer_part", c.integer)})),
       Msg("fraction", fraction_fields)});
  const Fst measure = Union({Concat({number_one, Union(singular_units)}),
                             Concat({number_other, Union(plural_units)})});
  const Fst measure_token = Tok(Msg("measure", measure), kStrongClassWeight);
  tokens[kLetterEdge].push_back(measure_token);
  // Heights: 6'2" -> six feet two inches.
  auto length = [&](const char* mark, const char* singular,
                    const char* plural) {
    return Tok(
        Msg("measure",
            Union({Concat({number_one, Delete(mark),
                           Str("units", Insert(singular))}),
                   Concat({Msg("cardinal", Str("integer", c.integer_not_one)),
                           Delete(mark), Str("units", Insert(plural))})})),
        kStrongClassWeight);
  };
  tokens[kLetterEdge].push_back(
      Concat({length("'", "foot", "feet"), AdjacentClose(kOtherEdge),
              length("\"", "inch", "inches")}));

  tokens[kDigitEdge].push_back(TelephoneToken());

  tokens[kLetterEdge].push_back(ElectronicToken());

  const Fst letters_token =
      LetterSequences(cardinal_token, decimal_token, tokens);
  // Roman numerals are letters here; the Roman-numeral stage reads them as
  // numbers where a context word asks for it (Henry VIII, World War II).
  const Fst dotted_letter = Concat({SpelledLetter(), Delete(".")});
  tokens[kOtherEdge].push_back(
      Tok(Msg("abbreviation", Str("text", Plus(dotted_letter))), kPunctWeight));

  // Abbreviations and symbols.
  const Fst abbreviation_token =
      Tok(Msg("abbreviation", Str("text", StringMap(kAbbreviations))),
          kStrongClassWeight);
  tokens[kOtherEdge].push_back(abbreviation_token);
  // The name GNU written "Gnu" before capitals that join it ("GnuPG",
  // "GnuTLS"): the name, then the capitals as they read alone. The capitals
  // cost nothing, so that the two weigh as the name alone does.
  tokens[kLetterEdge].push_back(Concat(
      {Tok(Msg("abbreviation", Str("text", Cross("Gnu", "gnu_n"))),
           kStrongClassWeight),
       LetterClose(),
       Tok(Str("letters", Concat({Bytes(kUpper), Plus(Bytes(kUpper))})), 0)}));
  tokens[kOtherEdge].push_back(
      Tok(Msg("abbreviation", Str("text", StringMap(kSymbols))), kPunctWeight));
  AddShortFormsBeforeNumbers(cardinal_token, year, tokens);

  // Superscripts: powers and footnote marks.
  const WrittenNumbers written = MakeWrittenNumbers();
  const Superscripts marks = MakeSuperscripts(written.numbers);
  AddSuperscripts(marks, tokens);

  // Punctuation.
  std::vector<Fst> punctuation;
  for (const Punctuation& entry : kPunctuation) {
    punctuation.push_back(
        Concat({Str("name", Compose(Accep(entry.text), EscapedCopy())),
                Insert(std::string("pause_length: ") + entry.pause +
                       (entry.phrase_break ? " phrase_break: true" : "") +
                       " type: PUNCT")}));
  }
  tokens[kOtherEdge].push_back(Tok(Union(punctuation), kPunctWeight));
  // A hyphen with a blank after it is a dash ("yes - no"), a phrase break;
  // the blank is read inside its block.
  tokens[kOtherEdge].push_back(
      Tok(Concat({Str("name", Accep("-")), Delete(" "),
                  Insert("pause_length: PAUSE_SHORT phrase_break: true "
                         "type: PUNCT")}),
          kPunctWeight - 0.1));
  // Two hyphens or more are a dash too, blanks or none around them, as
  // plain text writes one ("the program--to make sure").
  tokens[kOtherEdge].push_back(
      Tok(Concat({Str("name", Concat({Accep("--"), Star(Accep("-"))})),
                  Insert("pause_length: PAUSE_SHORT phrase_break: true "
                         "type: PUNCT")}),
          kPunctWeight - 0.1));
  // Rule lines: runs of one symbol or of a pair of signs.
  tokens[kOtherEdge].push_back(SymbolRunToken());

  // Ranges: 10-20, 1990-1995, $5-$10, 9:00-17:00, 10-20%.
  const Fst to = Tok(Concat({Insert("name: \"to\""),
                             Union({Delete("-"), Delete("\xE2\x80\x93")})}),
                     0.3);
  const Fst range_start =
      Union({cardinal_token, decimal_token, money_token, time_token,
             Tok(Msg("date", year), kClassWeight)});
  tokens[kOtherEdge].push_back(
      Concat({range_start, AdjacentClose(kDigitEdge), to,
              AdjacentClose(kOtherEdge), range_start}));
  // A range that ends in a unit ends in letters, which no letter may follow:
  // "3.1-3.5 have" and "8859-1 West" hold no hectares or watts.
  // The short units too ("25-30 min", "1.5-2 hrs").
  const Fst range_head = Concat(
      {range_start, AdjacentClose(kDigitEdge), to, AdjacentClose(kOtherEdge)});
  tokens[kLetterEdge].push_back(Concat(
      {range_head, Union({measure_token,
                          ShortUnitMeasureToken(number_one, number_other)})}));

  // Words: letters (any non-ASCII character counts as one), with apostrophes
  // inside. Whole UTF-8 characters only, so that no word ends inside one.
  // A hyphen joins no words: the parts of "general-purpose" are words of
  // their own with a hyphen between them, which is no pause, so that each
  // part is read as the lexicon has it. Only the prefix "re-" stays on its
  // word ("re-enter"): the lexicon reads "re" alone as the note of the
  // scale (/r ey/).
  const Fst other_script = OtherScriptCharacter();
  const Fst tail = ByteRange(0x80, 0xBF);
  const Fst other_script_start =
      Union({Concat({Accep("\xE3"), ByteRange(0x81, 0xBF), Star(tail)}),
             Concat({ByteRange(0xE4, 0xE9), Plus(tail)}),
             Concat({ByteRange(0xF0, 0xF4), Plus(tail)})});
  const Fst word_char =
      Union({Letter(), Difference(Concat({ByteRange(0xC0, 0xFF), Plus(tail)}),
                                  other_script_start)});
  const Fst plain_word =
      Concat({word_char,
              Ques(Concat({Star(Union({word_char, Accep("'")})), word_char}))});
  const Fst word_accep =
      Concat({Ques(Concat({Union({Accep("re"), Accep("Re"), Accep("RE")}),
                           Accep("-")})),
              plain_word});
  // Typographic punctuation is not part of a word's edges.
  const Fst edge_punctuation = Union(
      {Accep("\xE2\x80\x9C"), Accep("\xE2\x80\x9D"), Accep("\xE2\x80\x98"),
       Accep("\xE2\x80\x99"), Accep("\xE2\x80\xA6"), Accep("\xC2\xAB"),
       Accep("\xC2\xBB"), Accep("\xE2\x80\x93"), Accep("\xE2\x80\x94")});
  // Ellipsis, dashes, no-break space, and the signs read as words ("mc²"
  // is "mc" and "²"), inside a word part it.
  std::vector<Fst> parting = {Accep("\xE2\x80\xA6"), Accep("\xE2\x80\x93"),
                              Accep("\xE2\x80\x94"), Accep("\xC2\xA0")};
  for (const Pairs* pairs : {&kCurrencySigns, &kSymbols}) {
    for (const auto& pair : *pairs) {
      if (static_cast<unsigned char>(pair.first[0]) >= 0x80) {
        parting.push_back(Accep(pair.first));
      }
    }
  }
  parting.push_back(marks.character);
  // A vulgar fraction before letters is a number of its own ("½mv²").
  for (const auto& fraction : vulgar_fractions) {
    parting.push_back(Accep(fraction.first));
  }
  const Fst bad_words =
      Union({Concat({edge_punctuation, Star(AnyByte())}),
             Concat({Star(AnyByte()), edge_punctuation}),
             Concat({Star(AnyByte()), Union(parting), Star(AnyByte())})});
  // Accented letters are written without their accents, but for the
  // spellings that the lexicon holds with them, and for the words with a
  // sounded letter (a final "é", "ç", "è", "ê", "ñ"): those are written
  // with the letters' codes (SoundSpelling), which the transliteration
  // reads.
  // Small letters without a vowel are read by their letters
  // (VowellessWord).
  const Fst vowelless_token =
      Tok(Str("letters", VowellessWord()), kClassWeight);
  tokens[kLetterEdge].push_back(vowelless_token);
  // Small letters before a number ("utf8", "amd64") are a word here, which
  // the engine reads by its letters where it ends as no English word ends
  // (BuildEnglishCapitalsRuns).
  // A word in mixed case is a word here, which a rule of its own reads by
  // its parts (BuildEnglishMixedCaseParts).
  const Fst written_word =
      Compose(Difference(word_accep, bad_words), EscapedCopy());
  const Fst folded_word = Compose(written_word, AccentFold());
  Fst word = folded_word;
  Fst unknown = InputSide(written_word);
  std::vector<Fst> words;
  if (!lexicon.accented.empty()) {
    const Fst known = AnyCase(lexicon.accented);
    words.push_back(Compose(known, written_word));
    unknown = Difference(unknown, known);
  }
  if (!lexicon.vowel_final.empty() || !lexicon.with_n_y.empty() ||
      !lexicon.with_s.empty() || !lexicon.open_e.empty()) {
    // Only words that SoundSpelling writes in letters a to z; a word with
    // other characters is written without accents.
    const Fst marked = Optimize(Compose(
        Optimize(Union({EndsInFinalE(), HasSoundedLetter(), BeginsWithChE()})),
        SoundSpellable()));
    words.push_back(Compose(Difference(unknown, marked), folded_word));
    words.push_back(
        Compose(Compose(Optimize(Compose(unknown, marked)), written_word),
                SoundSpelling()));
  } else if (!words.empty()) {
    words.push_back(Compose(unknown, folded_word));
  }
  if (!words.empty()) word = Union(words);
  const Fst word_token = Tok(Str("name", word), kWordWeight);
  tokens[kLetterEdge].push_back(word_token);
  // A word of ideographs, those beyond U+FFFF among them ("𠮷野家" is one
  // word, which the voice leaves out whole when it can say none of it).
  tokens[kOtherEdge].push_back(Tok(
      Str("name", Compose(Plus(other_script), EscapedCopy())), kWordWeight));
  // A word or letters, a hyphen and a number: COVID-19, F-16.
  tokens[kDigitEdge].push_back(
      AfterWordAndHyphen(Union({word_token, letters_token}), cardinal_token));
  // "St. Louis": saint before a capitalized word.
  tokens[kLetterEdge].push_back(Concat(
      {Tok(Msg("abbreviation", Str("text", Cross("St.", "saint"))),
           kStrongClassWeight - 0.2),
       Close(), space,
       Tok(Str("name", Compose(Concat({Bytes(kUpper), Star(AnyByte())}), word)),
           kWordWeight)}));
  // "The $ sign": the dollar sign.
  tokens[kLetterEdge].push_back(SignNameToken(word));

  // Numbers written with dots, slashes and superscripts.
  const Fst version_token = VersionToken(written);
  tokens[kDigitEdge].push_back(version_token);
  const Fst slash_pair = SlashPairToken(written);
  tokens[kDigitEdge].push_back(slash_pair);
  tokens[kDigitEdge].push_back(
      AfterWordAndHyphen(Union({word_token, letters_token}),
                         Union({decimal_token, version_token, slash_pair})));
  AddRatings(written, word, tokens);
  AddSuperscriptFractions(c, written, marks, tokens);
  AddPowers(c, marks, word, word_token, tokens);
  tokens[kLetterEdge].push_back(CompoundMeasureToken(number_one, number_other));
  AddShortUnitsAfterNumbers(number_one, number_other, word, range_head, tokens);
  // A range of short units starts with a number ("25-30 min", "1.5-2 hrs").
  tokens[kDigitEdge].push_back(StandardNumberToken());

  // Anything else: one character, skipped without a pause.
  std::string ascii;
  for (int b = 1; b < 0x80; ++b) {
    if (b != ' ' && b != '\t' && b != '\n' && b != '\r') {
      ascii.push_back(static_cast<char>(b));
    }
  }
  const Fst fallback =
      Union({Bytes(ascii), ByteRange(0x80, 0xBF),
             Concat({ByteRange(0xC0, 0xFF), Star(ByteRange(0x80, 0xBF))})});
  tokens[kOtherEdge].push_back(
      Tok(Concat({Str("name", Compose(fallback, EscapedCopy())),
                  Insert("type: PUNCT")}),
          kFallbackWeight));

  const Fst blank = Union({Delete(" "), Delete("\t"), Delete("\n"),
                           Delete("\r"), Delete("\xC2\xA0")});
  const Fst marker = Ques(Delete("<pre></pre>"));
  // A token followed by another without a blank ends with an adjacent
  // close; any other token by a close and a blank, or the end of the text.
  std::vector<Fst> adjacent, any;
  for (int edge = 0; edge < 3; ++edge) {
    const Fst group = Compact(Union(tokens[edge]));
    adjacent.push_back(
        Concat({group, AdjacentClose(static_cast<EdgeClass>(edge))}));
    any.push_back(group);
  }
  const Fst any_token = Union(any);
  const Fst body = Concat({marker,
                           Star(Union({blank, Union(adjacent),
                                       Concat({any_token, Close(), blank})})),
                           Ques(Concat({any_token, Close()})), marker});
  return Compact(Compose(AdjacentByteShifter(), Optimize(body)));
}

Fst BuildEnglishVerbalizer(const EnglishNumbers& n,
                           const LexiconSpellings& /*lexicon*/) {
  const Fst digit = Digit();
  std::vector<Fst> classes;

  // Cardinals, ordinals, digit strings.
  classes.push_back(VMsg("cardinal", VStr("integer", n.cardinal)));
  classes.push_back(VMsg("ordinal", VStr("integer", n.ordinal)));
  // The definite ordinal of a Roman numeral after a name: Henry the eighth.
  classes.push_back(VMsg(
      "ordinal", Fields({VStr("integer", Concat({Insert(" the"), n.ordinal})),
                         VStr("morphosyntactic_features", Delete("__DEF"))})));
  classes.push_back(VStr("digit", n.digits));

  // Decimals.
  const Fst negative =
      Concat({VNum("negative", Cross("true", " minus")), Sep()});
  const Fst point = Concat({Insert(" point"), n.digits});
  const Fst quantity = VStr("quantity", CopyWords());
  const Fst decimal_body =
      Concat({Ques(negative),
              Union({Concat({VStr("integer_part", n.cardinal),
                             ThenMaybe(VStr("fractional_part", point))}),
                     VStr("fractional_part", point)}),
              ThenMaybe(quantity)});
  classes.push_back(VMsg("decimal", decimal_body));

  // Fractions.
  const Fst small_denominators = Union({Accep("2"), Accep("4")});
  const Fst other_denominator =
      Compose(Difference(InputSide(n.ordinal), small_denominators), n.ordinal);
  const Fst singular_denominator =
      Union({Cross("2", " half"), Cross("4", " quarter"), other_denominator});
  const Fst plural_denominator =
      Union({Cross("2", " halves"), Cross("4", " quarters"),
             Concat({other_denominator, Insert("s")})});
  const Fst fraction_body = Concat(
      {Ques(negative),
       Ques(Concat({VStr("integer_part", n.cardinal), Insert(" and"), Sep()})),
       Union(
           {Fields({VStr("numerator", Cross("1", " one")),
                    VStr("denominator", singular_denominator)}),
            Fields({VStr("numerator", n.cardinal_not_one),
                    VStr("denominator", plural_denominator)}),
            // 4.5/5 -> four point five out of five.
            Fields({VStr("numerator",
                         Concat({n.cardinal, Cross(".", " point"), n.digits})),
                    VStr("denominator",
                         Concat({Insert(" out of"), n.cardinal}))})})});
  classes.push_back(VMsg("fraction", fraction_body));

  // Money: the currency first, then the amount in its units.
  std::vector<Fst> money;
  const Fst two_digit_cents_one = Cross("01", " one");
  for (const Currency& currency : kCurrencies) {
    const std::string major_singular =
        std::string(" ") + currency.major_singular;
    const std::string major_plural = std::string(" ") + currency.major_plural;
    const bool has_minor = currency.minor_singular[0] != '\0';
    std::vector<Fst> amounts;
    const Fst whole = Union({Concat({VStr("integer_part", Cross("1", " one")),
                                     Insert(major_singular)}),
                             Concat({VStr("integer_part", n.cardinal_not_one),
                                     Insert(major_plural)})});
    // Decimal amounts, amounts with a quantity, or without a minor unit
    // (the reading in minor units wins where there is one).
    amounts.push_back(Weighted(
        Concat({Ques(Concat({VStr("integer_part", n.cardinal), Sep()})),
                VStr("fractional_part", point), ThenMaybe(quantity),
                Insert(major_plural)}),
        1));
    amounts.push_back(Concat({VStr("integer_part", n.cardinal), Sep(), quantity,
                              Insert(major_plural)}));
    amounts.push_back(whole);
    if (has_minor) {
      const std::string minor_singular =
          std::string(" ") + currency.minor_singular;
      const std::string minor_plural = std::string(" ") + currency.minor_plural;
      Pairs tens;
      const char* const tens_words[] = {"",       "ten",   "twenty", "thirty",
                                        "forty",  "fifty", "sixty",  "seventy",
                                        "eighty", "ninety"};
      for (int d = 1; d <= 9; ++d) {
        tens.emplace_back(std::string(1, static_cast<char>('0' + d)),
                          std::string(" ") + tens_words[d]);
      }
      const Fst minor = Union(
          {Concat({two_digit_cents_one, Insert(minor_singular)}),
           Concat(
               {Compose(Concat({digit, digit}),
                        Compose(Difference(Concat({digit, digit}),
                                           Union({Accep("00"), Accep("01")})),
                                Union({Concat({Delete("0"), n.cardinal}),
                                       n.cardinal}))),
                Insert(minor_plural)}),
           Concat({StringMap(tens), Insert(minor_plural)})});
      // $5.50, $5.00, $0.50, $.50 (these win over the decimal reading).
      amounts.push_back(Concat(
          {whole, Sep(),
           VStr("fractional_part", Union({Concat({Insert(" and"), minor}),
                                          Delete("00"), Delete("0")}))}));
      amounts.push_back(
          Concat({Ques(Concat({VStr("integer_part", Delete("0")), Sep()})),
                  VStr("fractional_part", minor)}));
    }
    money.push_back(Concat(
        {VStr("currency",
              Union({Delete(currency.code), Delete(Uppercase(currency.code))})),
         Sep(), VMsg("amount", Concat({Ques(negative), Union(amounts)}))}));
  }
  classes.push_back(VMsg("money", Union(money)));

  // Times: hours, minutes, seconds, suffix, zone.
  Pairs hours_12, hours_other;
  for (int h = 0; h <= 24; ++h) {
    (h >= 1 && h <= 12 ? hours_12 : hours_other)
        .emplace_back(std::to_string(h), std::to_string(h));
  }
  const Fst hour = VNum("hours", n.cardinal);
  const Fst suffix =
      VStr("suffix", StringMap({{"am", " a_n m"}, {"pm", " p m"}}));
  const Fst zone = VStr("zone", SpellLetters());
  // Seconds after the minutes; ":00" says nothing, as on a clock.
  const Fst seconds = VNum(
      "seconds",
      Union({Concat({Insert(" and"), Cross("1", " one"), Insert(" second")}),
             Concat(
                 {Insert(" and"),
                  Compose(Difference(InputSide(n.cardinal_not_one), Accep("0")),
                          n.cardinal_not_one),
                  Insert(" seconds")}),
             Delete("0")}));
  const Fst time_body = Union({
      // 3:00 -> three o'clock; 15:00 -> fifteen hundred; 1:00:00 -> one
      // o'clock; 10:00:15 -> ten o'clock and fifteen seconds.
      Concat({Fields({VNum("hours", Compose(StringMap(hours_12), n.cardinal)),
                      VNum("minutes", Cross("0", " oclock"))}),
              ThenMaybe(seconds)}),
      Concat(
          {Fields({VNum("hours", Compose(StringMap(hours_other), n.cardinal)),
                   VNum("minutes", Cross("0", " hundred"))}),
           ThenMaybe(seconds)}),
      // 3:00 pm -> three p m; 12:00:00 am -> twelve a m.
      Concat({hour, Sep(), VNum("minutes", Delete("0")), ThenMaybe(seconds),
              Sep(), suffix}),
      // 3:05:10 pm.
      Concat({hour, Sep(), VNum("minutes", n.minutes), ThenMaybe(seconds),
              ThenMaybe(suffix)}),
      // 3 pm.
      Fields({hour, suffix}),
      // The hour alone (from markup).
      VNum("hours", Concat({Compose(StringMap(hours_12), n.cardinal),
                            Insert(" oclock")})),
  });
  classes.push_back(VMsg("time", Concat({time_body, ThenMaybe(zone)})));

  // Dates: weekday, month, day, year (the US order).
  const Fst words = CopyWords();
  const Fst era = VStr(
      "era",
      StringMap(
          {{"BC", " b c"}, {"AD", " a d"}, {"BCE", " b c e"}, {"CE", " c e"}}));
  // A date's year of two digits from 00 to 09 reads with "oh": 12/31/03 is
  // December thirty-first, oh three.
  const Fst year =
      VStr("year",
           Union({n.year,
                  Concat({Cross("0", " oh"),
                          Union({Cross("0", " oh"),
                                 Compose(Bytes("123456789"), n.cardinal)})})}));
  // Month names, or their numbers as markup may give them.
  Pairs month_numbers;
  for (int i = 1; i <= 12; ++i) {
    month_numbers.emplace_back(std::to_string(i),
                               std::string(" ") + kMonths[i - 1]);
  }
  const Fst month = Union({words, StringMap(month_numbers)});
  const Fst date_body = Concat(
      {Ques(Concat({VStr("weekday", words), Sep()})),
       Union({Concat({VStr("month", month), Sep(), VStr("day", n.ordinal),
                      ThenMaybe(year)}),
              // Style 1, the day first: the thirty-first of December, oh
              // three.
              Concat({VNum("style", Delete("1")), Sep(),
                      VStr("day", Concat({Insert(" the"), n.ordinal})), Sep(),
                      VStr("month", Concat({Insert(" of"), month})),
                      ThenMaybe(year)}),
              Fields({VStr("month", month), year}),
              Concat({year, ThenMaybe(era)}),
              Fields({VStr("year", n.plural),
                      VStr("morphosyntactic_features", Delete("plural"))})})});
  classes.push_back(VMsg("date", date_body));

  // Measures.
  const Fst measure_number =
      Union({VMsg("cardinal", VStr("integer", n.cardinal)),
             VMsg("decimal", decimal_body), VMsg("fraction", fraction_body)});
  classes.push_back(
      VMsg("measure", Fields({measure_number, VStr("units", words)})));

  // Telephone numbers: digit groups with short pauses between them.
  const Fst digits_oh = n.digits_oh;
  const Fst group = VStr("number_part", digits_oh);
  const Fst telephone_body = Concat(
      {Ques(Concat(
           {VStr("country_code", digits_oh), Insert(" sil|short"), Sep()})),
       group, Star(Concat({Sep(), Insert(" sil|short"), group})),
       ThenMaybe(VStr("extension",
                      Concat({Insert(" sil|short extension"), digits_oh})))});
  classes.push_back(VMsg("telephone", telephone_body));

  // Electronic addresses: letter runs as words, digits one by one, symbols
  // by name.
  Pairs digit_words;
  for (int d = 0; d <= 9; ++d) {
    const char* const names[] = {"zero", "one", "two",   "three", "four",
                                 "five", "six", "seven", "eight", "nine"};
    digit_words.emplace_back(std::string(1, static_cast<char>('0' + d)),
                             std::string(" ") + names[d]);
  }
  const Fst symbol_names = StringMap({{".", " dot"},
                                      {"-", " dash"},
                                      {"_", " underscore"},
                                      {"/", " slash"},
                                      {":", " colon"},
                                      {"@", " at"},
                                      {"~", " tilde"},
                                      {"?", " question mark"},
                                      {"=", " equals"},
                                      {"&", " and"},
                                      {"#", " hash"},
                                      {"%", " percent"},
                                      {"+", " plus"}});
  const Fst electronic_text = Star(
      Union({Weighted(Concat({Insert(" "), Plus(Lowercase())}), 1),
             Cross("www", " w w w"), StringMap(digit_words), symbol_names}));
  const Fst electronic_body = Concat(
      {Ques(Concat({VStr("protocol", Concat({SpellLetters(),
                                             Insert(" colon slash slash")})),
                    Sep()})),
       Ques(Concat({VStr("username", electronic_text), Insert(" at"), Sep()})),
       VStr("domain", electronic_text),
       ThenMaybe(VNum("port", Concat({Insert(" colon"), n.digits}))),
       ThenMaybe(VStr("path", electronic_text))});
  classes.push_back(VMsg("electronic", electronic_body));

  // Letter sequences, abbreviations and symbols. Capitals that the engine
  // wrote as parts (CapitalsAsParts) are read as those parts ("K mac" as
  // " k mac", "simple Q" as " simple q", "P keys" as " p keys"); any others
  // are spelled.
  const Fst parts = CapitalsAsParts();
  classes.push_back(
      VStr("letters", Union({Weighted(SpellLettersWithPossessive(), 1),
                             Weighted(parts, 0.1)})));
  // Verbatim text, character by character; blanks and characters without
  // a name are passed over.
  classes.push_back(VStr(
      "verbatim",
      Star(Union({Concat({Insert(" "), Lowercase()}), StringMap(digit_words),
                  symbol_names, Weighted(Delete(" "), 0),
                  Weighted(DeleteFst(AnyByteBut("\"")), 1)}))));
  classes.push_back(
      VMsg("percent", Concat({decimal_body, Insert(" percent")})));
  classes.push_back(VMsg("abbreviation", VStr("text", words)));

  return Compact(Union(classes));
}

namespace {

// The value of the first pronunciation record (` p {id: "..." v: "TEXT"`)
// of a text lexicon line at or after `from`, with the position of its
// closing quote in *end; false when there is none from there.
bool NextLexiconPronunciation(const std::string& line, size_t from,
                              std::string* pronunciation, size_t* end) {
  static const std::string kPronunciationKey = " p {id: \"";
  static const std::string kValueKey = "v: \"";
  const size_t at = line.find(kPronunciationKey, from);
  if (at == std::string::npos) return false;
  const size_t v = line.find(kValueKey, at + kPronunciationKey.size());
  if (v == std::string::npos) return false;
  const size_t start = v + kValueKey.size();
  *end = line.find('"', start);
  if (*end == std::string::npos) return false;
  *pronunciation = line.substr(start, *end - start);
  return true;
}

// Whether the reading ends as a final "é" of the spelling sounds: in "ey",
// or for a spelling ending in "s" in "ey" and "s" or "z".
bool SoundsFinalVowel(const std::string& spelling,
                      const std::vector<std::string>& phones) {
  const auto is_ey = [](const std::string& phone) {
    return IsVowelPhone(phone) && phone.compare(0, phone.size() - 1, "ey") == 0;
  };
  if (StringPiece(spelling).ends_with("e")) {
    return !phones.empty() && is_ey(phones.back());
  }
  return phones.size() >= 2 && (phones.back() == "s" || phones.back() == "z") &&
         is_ey(phones[phones.size() - 2]);
}

// Whether the reading sounds a "c" where an English reader reads "k"
// (before "a", "o", "u" or at the end) as "s", as a "ç" sounds
// ("facade" /f ax0 . s aa1 d/; not "cascade"): the spelling has such a
// "c", and the reading more "s" than the spelling has "s" and soft "c"
// (before "e", "i", "y").
bool SoundsHardCAsS(const std::string& spelling,
                    const std::vector<std::string>& phones) {
  // The "s" and "z" sounds that the letters other than a hard "c" make at
  // most: one each "s", "z", "x" and soft "c"; a reading with more sounds
  // a hard "c" as "s" (an "s" may sound "z": "francaise"
  // /f r aa0 n . s eh1 z/).
  int hard = 0, letters = 0, sounds = 0;
  for (size_t i = 0; i < spelling.size(); ++i) {
    const char next = i + 1 < spelling.size() ? spelling[i + 1] : '\0';
    if (std::strchr("sxz", spelling[i]) != nullptr) ++letters;
    if (spelling[i] != 'c') continue;
    if (next == '\0' || next == 'a' || next == 'o' || next == 'u') ++hard;
    if (next == 'e' || next == 'i' || next == 'y') ++letters;
  }
  for (const std::string& phone : phones) {
    sounds += phone == "s" || phone == "z";
  }
  return hard > 0 && sounds > letters;
}

// The indexes of the letters "e" of the spelling that the reading sounds
// as an "è" or "ê" sounds in English, where French writes them: before
// the consonants of a final silent "e" ("-ère", "-ème", "-èque", the "-ée"
// of "mêlée", "-es" too). Such an "e" is a lone "e" (no vowel letter
// beside it) read "eh" or "ey" ("crepe" /k r ey1 p/, "tete" /t eh1 t/), or
// the "e" of an "ie" read other than "iy" (the "ière" of "premiere"
// /p r eh0 . m ih1 r/). The spelling's vowel letters (a, e, i, o, u but
// after "q", and a "y" after a letter and before none of them) are read
// by runs, one vowel of the reading a run, a final "e" (or the "e" of a
// final "es") after a consonant silent; a spelling whose runs and vowels
// do not meet so has none. (Every "e" of the lexicon's spellings would
// make the transliteration a third larger, mostly with spellings no one
// writes with these letters.)
std::vector<size_t> OpenEPlaces(const std::string& spelling,
                                const std::vector<std::string>& phones) {
  const auto is_vowel_letter = [&spelling](size_t i) {
    const char c = spelling[i];
    if (c == 'u' && i > 0 && spelling[i - 1] == 'q') return false;
    if (std::strchr("aeiou", c) != nullptr) return true;
    return c == 'y' && i > 0 &&
           (i + 1 == spelling.size() ||
            std::strchr("aeiou", spelling[i + 1]) == nullptr);
  };
  // The runs of vowel letters, [first, last).
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t i = 0; i < spelling.size();) {
    if (!is_vowel_letter(i)) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < spelling.size() && is_vowel_letter(end)) ++end;
    runs.emplace_back(i, end);
    i = end;
  }
  std::vector<std::string> vowels;
  for (const std::string& phone : phones) {
    if (IsVowelPhone(phone)) vowels.push_back(BarePhone(phone));
  }
  std::vector<size_t> places;
  // A final "e" after a consonant: silent, or the reading is none that an
  // accented spelling takes ("boheme" /b ow0 . hh ey1 . m ey0/).
  if (!runs.empty()) {
    const auto& last = runs.back();
    const std::string after = spelling.substr(last.second);
    if (last.second - last.first == 1 && spelling[last.first] == 'e' &&
        last.first > 0 && (after.empty() || after == "s")) {
      if (runs.size() != vowels.size() + 1) return places;
      runs.pop_back();
    }
  }
  if (runs.size() != vowels.size()) return places;
  // Whether the letters after `e` are consonants ("qu" among them), then
  // "e", "es", "ee" or "ees".
  const auto before_silent_e = [&spelling](size_t e) {
    size_t i = e + 1;
    while (i < spelling.size()) {
      if (spelling.compare(i, 2, "qu") == 0) {
        i += 2;
      } else if (std::strchr("bcdfghjklmnpqrstvwxz", spelling[i]) != nullptr) {
        ++i;
      } else {
        break;
      }
    }
    const std::string rest = spelling.substr(i);
    return i > e + 1 &&
           (rest == "e" || rest == "es" || rest == "ee" || rest == "ees");
  };
  for (size_t r = 0; r < runs.size(); ++r) {
    const std::string run =
        spelling.substr(runs[r].first, runs[r].second - runs[r].first);
    const size_t e = runs[r].second - 1;
    if (!before_silent_e(e)) continue;
    if ((run == "e" && (vowels[r] == "eh" || vowels[r] == "ey")) ||
        (run == "ie" && vowels[r] != "iy")) {
      places.push_back(e);
    }
  }
  return places;
}

bool HasNY(const std::vector<std::string>& phones) {
  for (size_t i = 0; i + 1 < phones.size(); ++i) {
    if (phones[i] == "n" && phones[i + 1] == "y") return true;
  }
  return false;
}

}  // namespace

Fst BuildEnglishTransliteration(const LexiconSpellings& lexicon) {
  const Fst lower = Bytes(kLower);
  const Fst plural = Ques(Accep("s"));
  const Fst british = Union({
      // colour, behaviour, labours -> color, behavior, labors.
      Concat({Star(lower), Bytes("lbvnmdi"), Cross("our", "or"),
              Ques(Union({Accep("s"), Accep("ed"), Accep("ing"), Accep("ite"),
                          Accep("able")}))}),
      // centre, fibres -> center, fibers.
      Concat({Plus(lower), Bytes("tb"), Cross("re", "er"), plural}),
      // realised, organisation -> realized, organization.
      Concat({Plus(lower), Cross("is", "iz"),
              Union({Accep("e"), Accep("es"), Accep("ed"), Accep("ing"),
                     Accep("ation"), Accep("ations")})}),
  });
  std::vector<Fst> rules = {Weighted(british, 0.5),
                            Weighted(Star(AnyByte()), 1)};
  // The codes of the sounded letters (SoundSpelling) as those letters,
  // which the grapheme-to-phoneme model reads with their sounds.
  Pairs codes, first_ch;
  for (const auto& pair : SoundLetterCodes()) {
    codes.emplace_back(pair.second, pair.first);
    // A word that begins with "ch" and an "é", "è" or "ê" (written as
    // their codes, SoundSpelling) begins with the "sh" of French
    // ("chèvre", "chère", "chêne", "chéri", "Chénier"), which the model
    // would read as the "ch" of "cheese"; the lexicon's bare spelling of
    // such a word is not taken ("chèque" is not read as "cheque").
    if (pair.second[0] == 'e') {
      first_ch.emplace_back("ch" + pair.second, "sh" + pair.first);
    }
  }
  // Spellings of letters a to z only reach the rule; a code is read as its
  // letter rather than as its four letters, which cost more.
  const Fst code = Concat({Star(AnyByte()), Accep("qx"), Star(AnyByte())});
  const Fst letters =
      Concat({Ques(StringMap(first_ch)),
              Star(Union({StringMap(codes), Weighted(Bytes(kLower), 0.001)}))});
  // The model learnt no word with these letters, so that beside them it
  // may read a final "e" as a vowel of its own ("crêpe" as /k r eh p iy/):
  // in the spelling it reads, a final "e" after a consonant is left out,
  // and so is the "e" of a final "es" but after an "s", "x" or "z"
  // ("crêpes" as "crêps"); a final "ce" is "s" ("nièce" as "nièss"), and
  // a final "che" "sh" ("crèche" as "crèsh", "crèches" as "crèshes"), as
  // in French. A final "ge" stays, which the model reads as "j".
  const Fst any = Star(AnyByte());
  const Fst n_tilde_or_c_cedilla =
      Union({Accep("\xC3\xA7"), Accep("\xC3\xB1")});
  const Fst before_final_e =
      Union({Bytes("bdfhjklmnpqrstvwxz"), n_tilde_or_c_cedilla});
  const Fst before_final_es =
      Union({Bytes("bdfhjklmnpqrtvw"), n_tilde_or_c_cedilla});
  const Fst che = Concat({any, Accep("che"), Ques(Accep("s"))});
  // The vowel letters, with those that the codes stand for.
  const Fst vowel = Union({Bytes("aeiouy"), Accep("\xC3\xA8"),
                           Accep("\xC3\xA9"), Accep("\xC3\xAA")});
  // An "s" between vowels sounds "z": without its final "e" the model
  // reads it as the silent "s" of "français", so that "se" after a vowel
  // is written "z" ("française" as "françaiz", "Thérèse" as "thérèz");
  // but in "oise", whose "oi" the model reads as "oy" before a "z" (the
  // "s" of "niçoise" stays silent, as before).
  const Fst voiced_se = Difference(Concat({any, vowel, Accep("se")}),
                                   Concat({any, Accep("oise")}));
  // A final "re" after a consonant that "r" follows in one syllable is
  // the "ruh" of French, which the model reads in a final "ra" ("chèvre"
  // as "chèvra" /sh eh1 . v r ax0/, "zèbre" as "zèbra", "Sèvres" as
  // "sèvras"): without its "e" the model drops the "r" ("zèbr" /z eh1 b/).
  const Fst consonant_r = Bytes("bcdfgkptv");
  const Fst final_re =
      Concat({any, consonant_r, Accep("re"), Ques(Accep("s"))});
  const Fst silent_e =
      Difference(Union({Concat({any, before_final_e, Accep("e")}),
                        Concat({any, before_final_es, Accep("es")})}),
                 Union({che, voiced_se, final_re}));
  const Fst final_ce = Concat({any, Accep("ce")});
  const Fst silent_final_e = Union({
      Concat({any, Cross("che", "sh")}),
      Concat({any, Cross("ches", "shes")}),
      Concat({any, Cross("ce", "s")}),
      Compose(voiced_se, Concat({any, Cross("se", "z")})),
      Concat({any, consonant_r, Cross("re", "ra"), Ques(Accep("s"))}),
      Compose(silent_e, Concat({any, Delete("e"), Ques(Accep("s"))})),
      Difference(any, Union({che, silent_e, final_ce, voiced_se, final_re})),
  });
  rules.push_back(
      Weighted(Compose(Compose(code, letters), silent_final_e), 0.25));
  // The sound spellings of accented words whose bare spellings the lexicon
  // sounds right are read as those spellings, before anything else.
  const Pairs sounds = SoundSpellingsOfLexicon(lexicon);
  if (!sounds.empty()) {
    // Each pair as the copy of what its two sides share at their starts
    // and ends around the cross of the rest, so that the map shares the
    // spellings' common parts.
    std::vector<Fst> pairs;
    for (const auto& pair : sounds) {
      const std::string& in = pair.first;
      const std::string& out = pair.second;
      size_t start = 0;
      while (start < in.size() && start < out.size() &&
             in[start] == out[start]) {
        ++start;
      }
      size_t end = 0;
      while (end < in.size() - start && end < out.size() - start &&
             in[in.size() - 1 - end] == out[out.size() - 1 - end]) {
        ++end;
      }
      pairs.push_back(
          Concat({Accep(in.substr(0, start)),
                  Cross(in.substr(start, in.size() - start - end),
                        out.substr(start, out.size() - start - end)),
                  Accep(in.substr(in.size() - end))}));
    }
    rules.push_back(Compact(Union(pairs)));
  }
  // Any other spelling stays as it is.
  return Optimize(Union(rules));
}

namespace {

// The start of a word of two letters or more that is none of `words` (in
// small letters): two letters that begin none of them, or a beginning of
// one of them (two letters or more) followed by a byte that continues none
// of them, a letter after a whole one. A word that the text ends in before
// it is done reads as none of these.
Fst WordOtherThan(const std::vector<std::string>& words) {
  const std::string letters = std::string(kUpper) + kLower;
  const std::set<std::string> whole(words.begin(), words.end());
  std::set<std::string> beginnings;
  for (const std::string& word : words) {
    for (size_t n = 2; n <= word.size(); ++n) {
      beginnings.insert(word.substr(0, n));
    }
  }
  std::vector<Fst> parts;
  std::vector<Fst> two_letter_beginnings;
  for (const std::string& beginning : beginnings) {
    if (beginning.size() == 2) {
      two_letter_beginnings.push_back(Accep(beginning));
    }
    std::string next;
    for (int byte = 1; byte <= 255; ++byte) {
      const char c = static_cast<char>(byte);
      if (whole.count(beginning) > 0 && letters.find(c) == std::string::npos) {
        continue;
      }
      if (beginnings.count(beginning + c) > 0) continue;
      next.push_back(c);
    }
    parts.push_back(Concat({Accep(beginning), Bytes(next)}));
  }
  const Fst letter = Letter();
  parts.push_back(
      Difference(Concat({letter, letter}), Union(two_letter_beginnings)));
  return Optimize(Union(parts));
}

// The minus sign written as a dash: before a blank and a word of two
// letters or more, at the start of the text (a list's dash, "− relative to
// the style sheet") or after a word of two letters or more or a mark of
// punctuation ("the sheet − absolute"), it becomes the hyphen, which
// between blanks is a dash. Where a number, a single letter or any other
// sign stands before it or after it ("3 − 2", "x − y", "f(x) − g(x)",
// "n − 1", "−5"), it stays the minus sign, and so it does where it is
// named, before "or", "and" and the words that name a sign ("− or +", "the
// − sign", "the − key"), and between words before a number word ("ten −
// two") or after a verb that begins a formula ("is revenue − cost"). Two or
// more before a letter are hyphens ("−−verbose").
Fst MinusSignAsDash() {
  const std::string minus = "\xE2\x88\x92";
  const Fst blank = Bytes(" \t\n\r");
  const Fst letter = Letter();
  const std::vector<std::string> naming = {
      "or",       "and",       "sign",      "signs",     "symbol",
      "symbols",  "key",       "keys",      "button",    "buttons",
      "operator", "operators", "character", "characters"};
  std::vector<std::string> naming_or_number = naming;
  for (const char* number :
       {"zero",     "one",      "two",      "three",   "four",    "five",
        "six",      "seven",    "eight",    "nine",    "ten",     "eleven",
        "twelve",   "thirteen", "fourteen", "fifteen", "sixteen", "seventeen",
        "eighteen", "nineteen", "twenty",   "thirty",  "forty",   "fifty",
        "sixty",    "seventy",  "eighty",   "ninety",  "hundred", "thousand",
        "million",  "billion",  "half",     "pi",      "infinity"}) {
    naming_or_number.push_back(number);
  }
  const Fst word_after = Concat({Plus(blank), WordOtherThan(naming)});
  // After a word that a verb beginning a formula stands before ("Profit is
  // revenue − cost") it stays the minus sign: the word before the minus
  // sign follows a word that is no such verb or a mark that begins no
  // formula (not "=", "(", "+" ...), or the text's start, which byte 1
  // stands for while the rule reads. The verbs are those of the present
  // ("is", "are", "equals"): each more costs the rule some 6 KB.
  const std::string letters = std::string(kUpper) + kLower;
  const Fst verb = Union({Accep("is"), Accep("are"), Accep("equals")});
  const Fst word = Concat({letter, Plus(letter), Plus(blank)});
  const Fst no_formula = Union(
      {Concat({AnyByteBut(letters), Difference(Plus(letter), verb), Plus(blank),
               word}),
       Concat({AnyByteBut(letters + " \t\n\r=+*/(<>"), Star(blank), word})});
  const Fst after_word = Compose(
      Compose(
          Concat({Insert("\x01"), Star(AnyByte())}),
          CdRewrite(Cross(minus, "-"), no_formula,
                    Concat({Plus(blank), WordOtherThan(naming_or_number)}))),
      Concat({Delete("\x01"), Star(AnyByte())}));
  const Fst after_mark = CdRewrite(
      Cross(minus, "-"), Concat({Bytes(",;:.!?"), Plus(blank)}), word_after);
  const Fst within = Compose(after_word, after_mark);
  const Fst at_start = Concat({Star(blank), Accep(minus), word_after});
  const Fst any_text = Star(AnyByte());
  const Fst first =
      Union({Concat({Star(blank), Cross(minus, "-"), word_after, any_text}),
             Difference(any_text, Concat({at_start, any_text}))});
  // Two minus signs or more before a letter are an option's hyphens
  // ("−−verbose", as manual pages print "--verbose"): each before another
  // minus sign, then the last after the hyphen it left.
  const Fst doubled = Compose(CdRewrite(Cross(minus, "-"), Accep(""),
                                        Concat({Plus(Accep(minus)), letter})),
                              CdRewrite(Cross(minus, "-"), Accep("-"), letter));
  return Compose(Compose(Optimize(first), within), Optimize(doubled));
}

}  // namespace

Fst BuildEnglishRewrite() {
  // Typographic characters made plain, everywhere. Each becomes one
  // character that counts as many text positions as it does, so that the
  // tokens keep the positions of the text as sent; the ellipsis stays as it
  // is (the tokenizer reads it as a mark of its own that ends a sentence),
  // and so does the minus sign ("5 − 3" is five minus three, where a
  // hyphen between blanks is a dash; BuildEnglishMinusSign reads where it
  // stands as a dash).
  const Fst plain = CdRewrite(StringMap({{"\xE2\x80\x9C", "\""},
                                         {"\xE2\x80\x9D", "\""},
                                         {"\xE2\x80\x98", "'"},
                                         {"\xE2\x80\x99", "'"},
                                         {"\xC2\xA0", " "}}),
                              Accep(""), Accep(""));
  // The en dash between numbers becomes a hyphen (10-15 is a range);
  // elsewhere dashes stay, as pauses. Thousands separators stay too: the
  // classifier reads 2,500 as a number, not as a year.
  const Fst digit = Digit();
  const Fst ranges = CdRewrite(Cross("\xE2\x80\x93", "-"), digit, digit);
  return Optimize(Compose(plain, ranges));
}

Fst BuildEnglishMinusSign() { return Optimize(MinusSignAsDash()); }

std::vector<std::string> LexiconAccentedSpellings(
    const std::string& lexicon_text) {
  static const std::set<std::string>* const accented = [] {
    auto* characters = new std::set<std::string>;
    for (const auto& pair : AccentedLetters()) characters->insert(pair.first);
    for (int c = kFirstCombiningMark; c <= kLastCombiningMark; ++c) {
      characters->insert(Utf8Of(c));
    }
    return characters;
  }();
  std::set<std::string> found;
  ForEachLexiconLine(lexicon_text, [&](const std::string& line) {
    // Each search starts after the value before, so that a line is read
    // once however it is made.
    std::string spelling;
    size_t end = 0;
    for (size_t from = 0; NextLexiconSpelling(line, from, &spelling, &end);
         from = end + 1) {
      for (const std::string& c : zovoru::tts::SplitUtf8Characters(spelling)) {
        if (accented->count(c) > 0) {
          found.insert(spelling);
          break;
        }
      }
    }
  });
  return std::vector<std::string>(found.begin(), found.end());
}

namespace {

// The letter runs that begin, stand inside and end three spellings or more
// of letters a to z (of two runs or more), split as the English tokenizer
// splits capitals (LetterRuns).
void ReadLetterRuns(const std::vector<std::string>& spellings,
                    LexiconSpellings* out) {
  std::map<std::string, int> first, middle, last;
  std::map<std::string, int> first_pairs, last_pairs, first_letters;
  for (const std::string& spelling : spellings) {
    if (spelling.find('\'') != std::string::npos) continue;
    const std::vector<std::string> runs = zovoru::tts::LetterRuns(spelling);
    if (runs.size() < 2) continue;
    ++first[runs.front()];
    ++first_letters[runs[0] + runs[1][0]];
    ++last[runs.back()];
    for (size_t i = 1; i + 1 < runs.size(); ++i) ++middle[runs[i]];
    if (runs.size() > 2) {
      ++first_pairs[runs[0] + runs[1]];
      ++last_pairs[runs[runs.size() - 2] + runs.back()];
    } else if (spelling.size() >= 3 &&
               zovoru::tts::IsEnglishVowelLetter(spelling[0])) {
      // A word of two runs that begins with a vowel ("opt", "arg", "elf")
      // ends the compounds that code names join in capitals ("SOCKOPT",
      // "GETOPT"), however few longer spellings end with it.
      out->last_pairs.insert(spelling);
    }
  }
  const auto keep = [](const std::map<std::string, int>& counts, int least,
                       std::set<std::string>* runs) {
    for (const auto& entry : counts) {
      if (entry.second >= least) runs->insert(entry.first);
    }
  };
  keep(first, 3, &out->first_runs);
  keep(middle, 3, &out->middle_runs);
  keep(last, 3, &out->last_runs);
  keep(first_pairs, 4, &out->first_pairs);
  keep(last_pairs, 2, &out->last_pairs);
  keep(first_letters, 4, &out->first_run_letters);
  keep(last, 8, &out->common_last_runs);
  keep(last, 10, &out->commonest_last_runs);
}

}  // namespace

LexiconSpellings ReadLexiconSpellings(const std::string& lexicon_text) {
  LexiconSpellings spellings;
  spellings.accented = LexiconAccentedSpellings(lexicon_text);
  // The readings of each plain spelling (letters a to z and apostrophes),
  // over all its lines.
  std::map<std::string, std::vector<std::vector<std::string>>> readings;
  // The number of lines (word ids) of each.
  std::map<std::string, int> lines;
  ForEachLexiconLine(lexicon_text, [&](const std::string& line) {
    std::vector<std::vector<std::string>> phones;
    std::string text;
    size_t end = 0;
    for (size_t from = 0; NextLexiconPronunciation(line, from, &text, &end);
         from = end + 1) {
      phones.push_back(PhonesOfPronunciation(text));
    }
    if (phones.empty()) return;
    for (size_t from = 0; NextLexiconSpelling(line, from, &text, &end);
         from = end + 1) {
      bool plain = !text.empty();
      for (char c : text)
        plain = plain && ((c >= 'a' && c <= 'z') || c == '\'');
      if (!plain) continue;
      auto& all = readings[text];
      all.insert(all.end(), phones.begin(), phones.end());
      ++lines[text];
    }
  });
  for (const auto& entry : readings) {
    const std::string& spelling = entry.first;
    // A spelling of several word ids is read by the one its context
    // chooses, which a word written another way does not get.
    const bool one_word = lines[spelling] == 1;
    bool final_vowel = one_word && (StringPiece(spelling).ends_with("e") ||
                                    StringPiece(spelling).ends_with("es") ||
                                    StringPiece(spelling).ends_with("e's"));
    bool n_y = one_word && spelling.find('n') != std::string::npos;
    bool s = one_word;
    // The places that every reading sounds as "è" and "ê" do.
    std::vector<size_t> open_e;
    bool first = true;
    for (const std::vector<std::string>& phones : entry.second) {
      final_vowel = final_vowel && SoundsFinalVowel(spelling, phones);
      n_y = n_y && HasNY(phones);
      s = s && SoundsHardCAsS(spelling, phones);
      if (!one_word) continue;
      const std::vector<size_t> here = OpenEPlaces(spelling, phones);
      if (first) {
        open_e = here;
      } else {
        std::vector<size_t> both;
        std::set_intersection(open_e.begin(), open_e.end(), here.begin(),
                              here.end(), std::back_inserter(both));
        open_e.swap(both);
      }
      first = false;
    }
    if (final_vowel) spellings.vowel_final.push_back(spelling);
    if (n_y) spellings.with_n_y.push_back(spelling);
    if (s) spellings.with_s.push_back(spelling);
    if (!open_e.empty()) spellings.open_e[spelling] = open_e;
  }
  std::vector<std::string> plain;
  for (const auto& entry : readings) plain.push_back(entry.first);
  ReadLetterRuns(plain, &spellings);
  return spellings;
}

std::map<std::string, Fst> BuildEnglishGrammars(
    const LexiconSpellings& lexicon) {
  const EnglishNumbers numbers = BuildEnglishNumbers();
  std::map<std::string, Fst> rules;
  rules["TOKENIZE_AND_CLASSIFY"] = BuildEnglishClassifier(lexicon);
  rules["MIXED_CASE_PARTS"] = BuildEnglishMixedCaseParts(lexicon);
  rules["CAPITALS_RUNS"] = BuildEnglishCapitalsRuns(lexicon);
  rules["DETERMINERS_BEFORE_DATES"] = BuildEnglishDeterminersBeforeDates();
  rules["UNITS_AFTER_ARTICLES"] = BuildEnglishUnitsAfterArticles();
  rules["ALL"] = BuildEnglishVerbalizer(numbers, lexicon);
  rules["REWRITE"] = BuildEnglishRewrite();
  rules["MINUS_SIGN"] = BuildEnglishMinusSign();
  rules["TRANS"] = BuildEnglishTransliteration(lexicon);
  rules["ROMAN_NUMERAL"] = BuildEnglishRomanNumeral();
  rules["MORPHOSYNTACTIC_FEATURES"] = BuildEnglishRomanNumeralFeatures();
  return rules;
}

std::string EnglishSpokenSymbols() {
  // Every text the rules read that holds a symbol: the units, currency
  // signs, symbols read as words and punctuation, the cent sign and the
  // minus sign.
  std::string written = "\xC2\xA2\xE2\x88\x92";
  for (const UnitText& unit : UnitTexts()) written += unit.written;
  written += SuperscriptCharacters();
  for (const Pairs* pairs : {&kCurrencySigns, &kSymbols}) {
    for (const auto& pair : *pairs) written += pair.first;
  }
  for (const Punctuation& entry : kPunctuation) written += entry.text;
  // Only the characters that tokenization would read otherwise (symbols
  // that part words, characters read as their compatibility form: the "²"
  // of "m²").
  std::string spoken;
  for (const int rune : zovoru::tts::SpokenSymbolsOf(written)) {
    if (zovoru::tts::NeedsListing(rune)) {
      char bytes[4];
      spoken.append(bytes, EncodeRune(bytes, &rune));
    }
  }
  return spoken;
}

zovoru::tts::EngineConfig EnglishEngineConfig() {
  zovoru::tts::EngineConfig config;
  zovoru::tts::TextnormParams* textnorm = config.mutable_textnorm();
  const struct {
    const char* name;
    float duration;
    zovoru::tts::Token::PauseLength length;
  } pauses[] = {
      {"short", 0.15f, zovoru::tts::Token::PAUSE_SHORT},
      {"medium", 0.2f, zovoru::tts::Token::PAUSE_MEDIUM},
      {"long", 0.5f, zovoru::tts::Token::PAUSE_LONG},
      {"none", 0.0f, zovoru::tts::Token::PAUSE_NONE},
  };
  for (const auto& entry : pauses) {
    zovoru::tts::TextnormParams::Pause* pause = textnorm->add_pause();
    pause->set_name(entry.name);
    pause->set_duration(entry.duration);
    pause->set_length(entry.length);
  }
  // Hyphenated words are pronounced part by part.
  textnorm->set_compound_boundaries_at_hyphens(true);
  textnorm->add_tokenization_rule()->set_name("TOKENIZE_AND_CLASSIFY");
  textnorm->add_verbalization_rule()->set_name("ALL");
  textnorm->set_spoken_symbols(EnglishSpokenSymbols());
  return config;
}

namespace {

// The bytes of `rule` as a const FST: a record per state and per arc.
int64_t ConstFstBytes(const Fst& rule) {
  int64_t arcs = 0;
  for (fst::StateIterator<Fst> it(rule); !it.Done(); it.Next()) {
    arcs += rule.NumArcs(it.Value());
  }
  return rule.NumStates() * int64_t{20} + arcs * int64_t{16};
}

// `compact` where it takes at least a tenth fewer bytes than `rule`, else
// `rule`: a rule made only a little smaller keeps the order of its states,
// in which the rewrites walk it.
const Fst& SmallerOf(const Fst& rule, const Fst& compact) {
  return ConstFstBytes(compact) * 10 <= ConstFstBytes(rule) * 9 ? compact
                                                                : rule;
}

}  // namespace

std::map<std::string, Fst> CompactRules(
    const std::map<std::string, Fst>& rules) {
  std::map<std::string, Fst> compact;
  for (const auto& entry : rules) {
    compact[entry.first] = SmallerOf(entry.second, Compact(entry.second));
  }
  return compact;
}

namespace {

// Whether `bytes` end with the index of a whole archive of `entries`
// entries as the table writer leaves it: their positions (a count, then
// one 64-bit offset each, rising, past the header and before the index),
// then the count again. A write that failed midway (a full disk, memory
// that ran out) leaves no such end.
bool ArchiveIsWhole(const std::string& bytes, size_t entries) {
  auto read64 = [&bytes](size_t at) {
    int64_t value;
    std::memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
  };
  const size_t index_bytes = 8 * (entries + 2);
  // The header: the magic number and the version, 32 bits each.
  const size_t header_bytes = 8;
  if (bytes.size() < header_bytes + index_bytes) return false;
  const size_t index = bytes.size() - index_bytes;
  if (read64(bytes.size() - 8) != static_cast<int64_t>(entries) ||
      read64(index) != static_cast<int64_t>(entries)) {
    return false;
  }
  int64_t last = static_cast<int64_t>(header_bytes) - 1;
  for (size_t k = 0; k < entries; ++k) {
    const int64_t position = read64(index + 8 + 8 * k);
    if (position <= last || position >= static_cast<int64_t>(index)) {
      return false;
    }
    last = position;
  }
  return true;
}

}  // namespace

bool WriteGrammarArchive(const std::map<std::string, Fst>& rules,
                         const std::string& path, std::string* error) {
  const std::string cannot =
      "cannot write the grammar archive " + base::PrintableText(path);
  // OpenFst's archive writer takes only a path, which it opens itself (and
  // ends the process on one it cannot open), and tells no write that
  // fails: the archive is made in memory and checked whole there, then
  // written to `path`, which is removed when that fails midway.
  auto write = [&rules, &cannot](const std::string& memory_path,
                                 std::string* error) {
    std::unique_ptr<fst::FarWriter<Arc>> writer(
        fst::FarWriter<Arc>::Create(memory_path, fst::FarType::STTABLE));
    if (writer == nullptr || writer->Error()) {
      *error = cannot;
      return false;
    }
    // Each rule is stored as a const FST with its arrays aligned, which the
    // engine uses where the archive's bytes lie instead of copying it.
    const bool align = FLAGS_fst_align;
    FLAGS_fst_align = true;
    for (const auto& entry : rules) {
      Fst rule = entry.second;
      fst::ArcSort(&rule, fst::ILabelCompare<Arc>());
      writer->Add(entry.first, fst::ConstFst<Arc>(rule));
    }
    FLAGS_fst_align = align;
    const bool failed = writer->Error();
    // The index is written when the writer goes.
    writer.reset();
    std::string bytes;
    if (failed || !base::ReadWholeFile(memory_path, &bytes, error) ||
        !ArchiveIsWhole(bytes, rules.size())) {
      *error = cannot;
      return false;
    }
    return true;
  };
  if (!base::WriteThroughMemoryFile(path, write, error)) {
    if (error->empty()) *error = cannot;
    return false;
  }
  return true;
}

namespace {

// Writes a message in the binary format; false with *error set on failure
// (a file cut by a write that failed is removed).
bool WriteMessage(const google::protobuf::Message& message,
                  const std::string& path, const std::string& what,
                  std::string* error) {
  std::string bytes;
  if (!message.SerializeToString(&bytes)) {
    *error = "cannot write the " + what + " " + base::PrintableText(path);
    return false;
  }
  return base::WriteWholeFile(path, bytes, error);
}

}  // namespace

bool WriteEnglishTextnormData(const std::string& directory,
                              std::string* error) {
  return WriteEnglishTextnormData(directory, "", error);
}

bool WriteEnglishTextnormData(const std::string& directory,
                              const std::string& lexicon_text_path,
                              std::string* error) {
  std::string text;
  if (!lexicon_text_path.empty()) {
    if (!base::ReadWholeFile(lexicon_text_path, &text, error)) {
      *error += " (the text lexicon)";
      return false;
    }
    if (text.empty()) {
      *error = base::CannotRead(lexicon_text_path, "the text lexicon is empty");
      return false;
    }
  }
  return WriteEnglishTextnormDataWithLexicon(directory, text, error);
}

bool WriteEnglishTextnormDataWithLexicon(const std::string& directory,
                                         const std::string& lexicon_text,
                                         std::string* error) {
  zovoru::tts::HomographDefinitions homographs = EnglishHomographDefinitions();
  LexiconSpellings lexicon;
  if (!lexicon_text.empty()) {
    AddLexiconHomographs(lexicon_text, &homographs);
    lexicon = ReadLexiconSpellings(lexicon_text);
  }
  // The engine checks and digests every byte of the archive at each
  // start: the rules go there in their compact form where that is
  // markedly smaller.
  const std::map<std::string, Fst> rules =
      CompactRules(BuildEnglishGrammars(lexicon));
  if (!WriteGrammarArchive(rules, directory + "/" + kGrammarArchiveName,
                           error)) {
    return false;
  }
  return WriteMessage(EnglishEngineConfig(),
                      directory + "/" + kEngineConfigName,
                      "engine configuration", error) &&
         WriteMessage(homographs, directory + "/" + kHomographsName,
                      "homograph definitions", error) &&
         WriteMessage(EnglishRomanNumeralContextWords(),
                      directory + "/" + kRomanNumeralsName,
                      "Roman-numeral context words", error);
}

}  // namespace grammars
}  // namespace voicedata
