// The US English text-normalization grammars of a voice and the engine
// configuration that goes with them.
//
// Rules of the grammar archive:
//   "TOKENIZE_AND_CLASSIFY"  text of a say element (with "<pre></pre>" on
//                            the sides where other say elements are) ->
//                            token text ("tokens { ... }" blocks). Every
//                            input byte is read inside the block of its
//                            token, blanks after the block before; a token
//                            that another follows without a blank also
//                            reads that token's first byte, which the
//                            engine's parser moves over. So token positions
//                            point into the text.
//   "ALL"                    one token in token text -> words, pauses
//                            "sil|<name>" between them.
//   "REWRITE"                say text -> say text: typographic quotes,
//                            apostrophes, ellipses and spaces made plain, an
//                            en dash between numbers made a hyphen.
//   "MINUS_SIGN"             REWRITE's output -> the same, a minus sign
//                            that stands as a dash before a word made a
//                            hyphen; the English tokenizer applies it only
//                            to a text that holds the sign, before
//                            TOKENIZE_AND_CLASSIFY.
//   "MIXED_CASE_PARTS", "CAPITALS_RUNS", "DETERMINERS_BEFORE_DATES",
//   "UNITS_AFTER_ARTICLES"   the small rules of the English tokenizer's
//                            readings of words (zovoru/tts/engine/pipeline/
//                            textnorm/english/
//                            english_tokenize_and_classify_grm.h says what
//                            each reads and writes).
//   "TRANS"                  spelling of an out-of-lexicon word -> British
//                            spellings made American (colour -> color), the
//                            classifier's codes of accented letters read as
//                            those letters or as the lexicon's bare spelling
//                            (BuildEnglishClassifier), any other spelling
//                            unchanged.
//   "ROMAN_NUMERAL"          a Roman numeral in capitals (2 to 99, not the
//                            lone "I" or "L") -> its value in digits, for
//                            the Roman-numeral stage.
//   "MORPHOSYNTACTIC_FEATURES"  the same numerals -> "" (English numerals
//                            carry no features of their own).
#ifndef VOICEDATA_GRAMMARS_ENGLISH_GRAMMARS_H_
#define VOICEDATA_GRAMMARS_ENGLISH_GRAMMARS_H_

#include <map>
#include <set>
#include <string>
#include <vector>

#include "voicedata/grammars/english_numbers.h"
#include "voicedata/grammars/rule_fst.h"
#include "zovoru/tts/engine/config/engine_config.pb.h"

namespace voicedata {
namespace grammars {

// What the grammars know of a lexicon's spellings (ReadLexiconSpellings
// finds them in a text lexicon). Spellings are as the lexicon holds them,
// in lower case.
struct LexiconSpellings {
  // The spellings held with their accents, kept as they are in any letter
  // case.
  std::vector<std::string> accented;
  // Spellings of one word id ending in "e" (or "es", "e's") all of whose
  // readings end in "ey" (then "s" or "z"), so that they sound a final "é"
  // as "café" has it ("cafe" /k ax0 . f ey1/; not "resume").
  std::vector<std::string> vowel_final;
  // Spellings of one word id with an "n" all of whose readings have "n y",
  // as an "ñ" sounds ("canyon"; not "pinata").
  std::vector<std::string> with_n_y;
  // Spellings of one word id with a "c" before "a", "o", "u" or at the end
  // all of whose readings sound it "s", as a "ç" sounds ("facade"; not
  // "cascade").
  std::vector<std::string> with_s;
  // Spellings of one word id with an "e" before the consonants of a final
  // silent "e" (where French writes "è" and "ê") that all their readings
  // sound as an "è" or "ê" sounds in English, "eh" or "ey" ("crepe"
  // /k r ey1 p/), or, as the "e" of an "ie", as anything but "iy"
  // ("premiere" /p r eh0 . m ih1 r/; not "creme" /k r iy1 m/, "mere"
  // /m ih1 r/ nor "piece"), each with the indexes of those letters.
  std::map<std::string, std::vector<size_t>> open_e;
  // The runs of vowel letters (a, e, i, o, u, y) and of consonant letters
  // that begin, stand inside and end the lexicon's spellings of letters a
  // to z, each kept when three spellings or more have it there: a word in
  // capitals made of such runs is said as a word (CapitalsSaidAsWords).
  std::set<std::string> first_runs, middle_runs, last_runs;
  // The first two runs of the spellings of three runs or more, each kept
  // when four spellings or more begin with it ("REA" begins "read"), and
  // their last two runs, each kept when two spellings or more end with it
  // ("AN" ends "Japan"), with each spelling of two runs that begins with a
  // vowel ("opt": "SOCKOPT" ends so): a word in capitals is said as a word
  // only where its first and last two runs stand so in English spellings
  // ("UCLA" begins with none: "UCL").
  std::set<std::string> first_pairs, last_pairs;
  // A word in capitals that fails one of those two tests is still said as
  // a word where it is long and the other test holds with some slack: its
  // first run and the letter after it begin four spellings or more
  // (first_run_letters: "CHRO" of "CHROOT", whose "CHROO" begins none), or
  // its last run ends eight spellings or more (common_last_runs: the "LY"
  // of "POSIXLY"); a word of four letters, one consonant, one vowel and a
  // last run that ends ten spellings or more, is said too (commonest_last_runs:
  // "FUNC").
  std::set<std::string> first_run_letters, common_last_runs,
      commonest_last_runs;
};

// The rules one by one (BuildEnglishGrammars builds them all). The
// classifier writes words without the accents of their letters ("naïve" as
// "naive"), but for the spellings the lexicon holds with their accents,
// and for the letters whose sound the bare letters may lose: a final "é"
// (or "ée", with an "s" or "'s" after it) is "ey", "ç" is "s", "è" and "ê"
// are "eh", "ñ" is "n y". A word with such a letter is written in letters
// a to z with each such letter as its code, its bare letter, "qx" and a
// letter for the accent: "eqxa" for the final "é" (the silent "e" of "ée"
// left out) and for a "é" after a "ch" that begins the word, while a "é"
// elsewhere is "e", "eqxg" for "è", "eqxh" for "ê",
// "cqxc" for "ç", "nqxn" for "ñ" ("résumé" as "resumeqxa", "crème" as
// "creqxgme"); the other accents are dropped. The transliteration turns
// the codes back into the letters, which the grapheme-to-phoneme model
// reads with their sounds; but where the lexicon's bare spelling sounds
// the final "é", the "ñ", the "ç", the "è" and the "ê" of the word
// (vowel_final, with_n_y, with_s, open_e), into that spelling ("cafeqxa"
// as "cafe", "canqxnon" as "canyon", "facqxcade" as "facade", "creqxhpe"
// as "crepe"), which the lexicon reads, but for a word that begins with
// "ch" and the code of an "e" ("cheqxgque" stays, not "cheque"). Without these
// lists (no lexicon), every word is written without its accents.
Fst BuildEnglishClassifier(const LexiconSpellings& lexicon = {});
// The parts of a word in mixed case made of parts that read alone
// ("OpenSSH", "GitHub", "macOS", "GNUmakefile"), from the word's text: each
// part a letter for its kind ("N" a word, "L" letters, "G" the name GNU) and
// its text, a blank between two ("NOpen LSSH"); no path for any other word.
// The engine applies it to the classifier's word tokens in mixed case alone,
// making a token of each part, so that the classifier, which reads every
// word, holds no rule that only such words need.
Fst BuildEnglishMixedCaseParts(const LexiconSpellings& lexicon = {});
// The lexicon's letter runs, by the places where they stand (LexiconSpellings),
// in capitals, each after a letter for its set: "f" first_runs, "m"
// middle_runs, "l" last_runs, "p" first_pairs, "q" last_pairs, "b"
// first_run_letters, "c" common_last_runs, "d" commonest_last_runs; "w"
// before the capitals said as words whatever their runs ("ANSI"), "u"
// before the unit short forms in both cases without a vowel ("kHz",
// "Mbps"), which are no letters to spell, "v" before a word in
// capitals, a blank and capitals after it that the grammars spell but that
// are the word of their letters there ("vLET US": "LET US" is the pronoun,
// "THE US" the country's letters), "s" before words in mixed case that
// are spelled ("sMiB"), "i" before the names of a small "i" or "e" and
// capitals that the lexicon also holds as words ("iiOS"), and "n" before a
// weekday's short form in small letters, a blank and the word after it in
// small letters with which the form is a name or another language's phrase
// ("nmon dieu", "nthu nguyen"), and "j" before what joins two weekdays'
// short forms in a list or a range, in small letters ("jand", "j&"). The
// engine reads capitals whose runs stand so as words ("GNOME",
// "MERCHANTABILITY", "CHROOT"), others by their letters or parts.
Fst BuildEnglishCapitalsRuns(const LexiconSpellings& lexicon = {});
// A determiner before a date written with the day first ("the
// 15-apr-2023 release", "my 3-Jun-1999 ticket", "a 15-apr-2023 build"),
// which stands where the date's "the" would: from the determiner, a blank
// and the date's month ("the april"), the determiner as it stands before
// the date read month first ("the"; "a" before a month that begins with a
// vowel is "an"); no path for any other word. The engine applies it to a
// word token and the date with the day first after it, so that the
// classifier holds no rule of the two tokens.
Fst BuildEnglishDeterminersBeforeDates();
// The units of a measure after "a" or "an", which describes the noun that
// follows ("a 5 kg bag" a five kilogram bag): from the article, a blank and
// the units in the plural, the units in the singular (on the best path);
// no path for any other word. The engine applies it to a word token and the
// measure after it.
Fst BuildEnglishUnitsAfterArticles();
Fst BuildEnglishVerbalizer(const EnglishNumbers& numbers,
                           const LexiconSpellings& lexicon = {});
Fst BuildEnglishRewrite();
// The minus signs of a text that stand as dashes (before a word, at the
// start of the text or after a word or a mark) made hyphens; a text without
// the sign stays as it is.
Fst BuildEnglishMinusSign();
// British spellings made American, the codes of the sounded letters
// (BuildEnglishClassifier) read as those letters, with a final "e" after
// a consonant but "c" or "g" left out ("teqxhte" as "têt"), a final "ce"
// as "s" and "che" as "sh" ("creqxgche" as "crèsh"), so that the
// grapheme-to-phoneme model reads the final "e" silent; but a final "se"
// after a vowel as "z" ("theqxareqxgse" as "thérèz", not in "oise"), a
// final "re" after a consonant that "r" follows as "ra" ("cheqxgvre" as
// "shèvra", the "ruh" of French), and a "ch" that begins a word before
// "é", "è" or "ê" as "sh" (the classifier writes the "é" after such a
// "ch" as its code wherever it stands: "chéri" as "cheqxari"); and, with
// a lexicon's spellings, before all of these, the
// sound spellings of the lexicon's vowel_final, with_n_y, with_s and
// open_e spellings read as those spellings. Of two spellings of one
// sound spelling ("fiance" and "fiancee" for "fianceqxa") the one without
// the silent "e" is taken.
Fst BuildEnglishTransliteration(const LexiconSpellings& lexicon = {});
Fst BuildEnglishRomanNumeral();
Fst BuildEnglishRomanNumeralFeatures();

// The words with a full stop that the classifier reads as abbreviations
// ("Dr.", "etc.", "Ph.D."), the months' abbreviations ("Jan.", "Sept.")
// and "No." before a number, each once.
std::vector<std::string> EnglishAbbreviationsWithFullStop();

// Every rule of the archive by name.
std::map<std::string, Fst> BuildEnglishGrammars(
    const LexiconSpellings& lexicon = {});

// The spellings of a text lexicon (the "w {id: ... s {... v: SPELLING}}"
// lines the lexicon tool writes) that hold accented letters, which the
// classifier then keeps as they are.
std::vector<std::string> LexiconAccentedSpellings(
    const std::string& lexicon_text);

// The spellings of a text lexicon that the classifier reads accented words
// by: those with accented letters (LexiconAccentedSpellings) and those whose
// readings (the "p {... v: PRONUNCIATION}" records of the spellings' lines,
// all lines of a spelling together) sound a final vowel, "n y", a hard "c"
// as "s" or an "e" as "è" and "ê" sound.
LexiconSpellings ReadLexiconSpellings(const std::string& lexicon_text);

// The engine configuration: text-normalization settings with the pause
// table whose names the verbalizer's "sil|<name>" pieces use.
zovoru::tts::EngineConfig EnglishEngineConfig();

// `rules`, each in its compact form (Compact: the same paths, every input,
// output and weight kept) where that takes at least a tenth fewer bytes as
// a const FST, else as it is.
std::map<std::string, Fst> CompactRules(
    const std::map<std::string, Fst>& rules);

// Writes `rules` as a grammar archive (OpenFst STTable FAR, rules sorted on
// their input labels). False with *error set when the file cannot be
// written whole (then no cut file is left at `path`).
bool WriteGrammarArchive(const std::map<std::string, Fst>& rules,
                         const std::string& path, std::string* error);

// File names inside the output directory.
extern const char kGrammarArchiveName[];  // "en_us_textnorm.far"
extern const char kEngineConfigName[];    // "en_us_engine_config.pb"
extern const char kHomographsName[];      // "en_us_homographs.pb"
extern const char kRomanNumeralsName[];   // "en_us_roman_numerals.pb"

// Builds the grammars and writes the archive, the binary engine
// configuration, the homograph definitions and the Roman-numeral context
// words (english_context_words.h) into `directory` (which must exist).
// With a text lexicon (`lexicon_text_path` not empty), the homograph
// definitions also cover its other spellings of several word ids
// (AddLexiconHomographs), and the classifier reads accented words by its
// spellings (ReadLexiconSpellings). False with *error set on failure.
bool WriteEnglishTextnormData(const std::string& directory, std::string* error);
bool WriteEnglishTextnormData(const std::string& directory,
                              const std::string& lexicon_text_path,
                              std::string* error);
// The same with the text lexicon's bytes (none when empty), read once by
// the caller.
bool WriteEnglishTextnormDataWithLexicon(const std::string& directory,
                                         const std::string& lexicon_text,
                                         std::string* error);

}  // namespace grammars
}  // namespace voicedata

#endif  // VOICEDATA_GRAMMARS_ENGLISH_GRAMMARS_H_
