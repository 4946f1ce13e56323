// The English voice's tokenizer: tokenization and classification
// (TokenizeAndClassifyGrm) with the readings of English words that the
// classifier's grammar leaves to it, each from a small rule of the voice's
// grammar archive, which this tokenizer requires:
//   "MINUS_SIGN"                a text that holds the minus sign (U+2212) ->
//                               the same, the signs that stand as dashes
//                               made hyphens; applied before the
//                               classifier.
//   "MIXED_CASE_PARTS"          a word in mixed case -> its parts, each
//                               after its kind: "N" a word, "L" letters,
//                               "G" the name GNU ("NOpen LSSH").
//   "CAPITALS_RUNS"             an acceptor of the lexicon's letter runs
//                               (LetterRuns), each after the letter of its
//                               place ("f" first, "m" inside, "l" last,
//                               "p" and "q" the first and last two, "b" a
//                               first run and a letter, "c" and "d" runs
//                               that end eight and ten spellings), and of
//                               the words that are read so though their
//                               runs say otherwise: "w" said as a word,
//                               "v" a word in capitals and capitals after
//                               it that are the word of their letters
//                               ("vLET US"), "u" a unit short form without
//                               a vowel, "s" a word in mixed case that is
//                               spelled, "i" a name of a small "i" or
//                               "e" and capitals that the lexicon also
//                               holds as a word ("iiOS"), "n" a weekday's
//                               short form and the word after it, in small
//                               letters, that are a name or another
//                               language's phrase ("nmon dieu"), "j"
//                               what joins weekdays' short forms in a
//                               list, in small letters ("jand", "j&").
//   "DETERMINERS_BEFORE_DATES"  a determiner, a blank and a month -> the
//                               determiner as it reads before the month
//                               ("a april" -> "an"); no path for others.
//   "UNITS_AFTER_ARTICLES"      an article, a blank and the units of a
//                               measure -> the units as they read after it
//                               (in the singular).
// The grammar builder writes them (voicedata/grammars); a pipeline
// definition names this tokenizer as the resource class
// "EnglishTokenizeAndClassifyGrm", built like TokenizeAndClassifyGrm.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_ENGLISH_ENGLISH_TOKENIZE_AND_CLASSIFY_GRM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_ENGLISH_ENGLISH_TOKENIZE_AND_CLASSIFY_GRM_H_

#include <string>

#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resource_reference_params.pb.h"
#include "zovoru/tts/engine/textnorm/base/tokenize_and_classify_grm.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

class EnglishTokenizeAndClassifyGrm : public TokenizeAndClassifyGrm {
 public:
  // After Setup: requires the rules of the English readings (an ERROR
  // record naming the first one the archive lacks, and false).
  bool SetupEnglishReadings();

  // The text (its minus signs read first) tokenized as the base does, then
  // its tokens read as English words: capitals said as words, words in
  // mixed case by their parts, a weekday's short form before a name as the
  // word and one that is also a word among weekdays' short forms or before
  // a time as the weekday, and
  // the tokens that a word before them changes; then every token
  // of capitals that the lexicon lacks read by its parts. False when the
  // base fails, the text's work is spent or the tokens pass the piece's
  // allowance (they are taken out again).
  bool Tokenize(const std::string& text, int level, bool first_say,
                bool last_say, Utterance* utterance,
                TextnormDiagnostics* diagnostics) const override;

  // Capitals read as parts ("KMAC" as K and "mac", "HOWTO" as "how" and
  // "to", "PKEYs" as P and "keys"): the lexicon's words of three to eight
  // letters, short words and letters spelled, written for the verbalizer
  // as the letters spelled in capitals and the words in small letters, a
  // blank between two ("K mac"); "" when the capitals are no such parts.
  std::string CapitalsAsParts(const std::string& text) const;

 private:
  // Reads the classifier's word tokens from `first` on by their kinds: a
  // word in mixed case that the archive's rule parts (OpenSSH, GitHub)
  // becomes the tokens of its parts, but for a word the lexicon has whole
  // (NeXT, tHE, eAT) other than the archive's names of a small "i" or "e"
  // before capitals (iOS); words
  // of capitals and small letters without a vowel (Rh, Pb), small letters
  // before a number that end as no word ends (utf8) and the q's that begin
  // or end a word (qqano) are letters. False when the text's work is spent
  // or a part cannot be read.
  bool PartMixedCaseWords(int first, Utterance* utterance) const;
  // Makes each token of capitals from `first` on that speakers say as a
  // word (SaidAsWord; with its plural or possessive) a word token, as the
  // classifier writes one.
  void ReadCapitalsSaidAsWords(int first, Utterance* utterance) const;
  // A weekday's short form that is no word ("Mon", "Thu") read as the
  // weekday before a word with a capital that is no month is that word
  // where the two are a name or another language's phrase: the lexicon
  // lacks the word after it ("Mon Chéri") or the archive's letter runs
  // list the two ("Mon Dieu", "Thu Nguyen"). Before the lexicon's other
  // words it stays the weekday ("Mon Wed Fri", "Fri Night").
  void ReadWeekdaysBeforeNames(int first, Utterance* utterance) const;
  // A weekday's short form that is also a word ("Wed", "Sat", "Sun"),
  // capitalised, is the weekday in a list of weekdays' short forms: beside
  // one that is no word, or another of the three with a comma, a joiner
  // that the archive's letter runs list ("and", "&", "/", "-", "to") or
  // both between them, or none in the week's order ("Mon Wed Fri", "Sat &
  // Sun", "Mon/Wed/Fri", "Sat Sun"), never the same word twice ("The Sun &
  // Sun"); a time of day ends a list on its side but for a comma or a
  // joiner after it ("Sat 9:00-13:00, Sun", against "Mon 9:00 Sun Life").
  // It is the weekday before a time of day, a range of hours or a date
  // ("Wed 2 pm", "Sat 10-2"; "noon" alone a time only where one stands,
  // "until noon", not "the Midnight Sun"; a range before "hours" a count of
  // them), in a line of opening hours, at a line's start before its hours
  // in words ("Sun Closed", "Sat by appointment only", "Sun till 4pm"),
  // and after a full name and a comma before a joiner, a time or the
  // sentence's end ("Open Saturday, Sun and holidays"); after a person's
  // title ("Ms Sun") a name, but where the title is a noun and hours follow
  // ("the President Wed 3 pm"); elsewhere, beside a full name too, it is
  // the word ("Wed them", "On Tuesday, Sun said", "Students Sat Monday").
  // `text` is the text that the tokens were read from (its line breaks
  // part the lines). Written with a
  // full stop, which the classifier reads as the short form's ("Sun."), it
  // is the word and the sentence's end where the stop ends the sentence
  // after "the" and a name's capitalised words ("in the Sun.", "The
  // Baltimore Sun.") or, "Wed.", after "To" in a title ("Couple To Wed."),
  // and the weekday elsewhere ("Closed Sun.", "this Sat."). A weekday's
  // short form with a full stop before a capitalised word that is no month
  // and no weekday ends its sentence ("Closed Mon. Open Sat.").
  void ReadWeekdayWordsInLists(const std::string& text, int first,
                               Utterance* utterance) const;
  // Reads the tokens from `first` on that a word before them changes: a
  // date with the day first after a determiner that the archive's rule
  // reads is read month first, the determiner as the rule writes it ("the
  // 15-apr-2023 release", "a" made "an" before "april"); the units of a
  // measure after an article that the archive's rule reads are as it
  // writes them ("a 5 kg bag", in the singular). False when the text's
  // work is spent.
  bool ReadTokensAfterWords(int first, Utterance* utterance) const;
  // Every token of capitals in the structure that the lexicon lacks read
  // by its parts (CapitalsAsParts).
  void ReadCapitalsByParts(Utterance* utterance) const;
  // The output of the archive's rule `rule` for `input`, on its best path,
  // into `output` ("" where the rule has no path for it); false when the
  // text's work is spent.
  bool ApplyWordRule(const char* rule, const std::string& input,
                     std::string* output) const;
  // Whether capitals that the lexicon lacks are said as a word, not
  // spelled: their runs of vowel and consonant letters stand where the
  // lexicon's spellings have them and begin and end as they do (the
  // archive's letter runs).
  static bool SaidAsWord(const fst::Fst<Arc>& runs, const std::string& word);
  // Whether capitals the lexicon lacks are a vowel letter and a word it has
  // ("OLED" O and "led", "IMAP", "ERANGE"), which are read so, not said as
  // one word; not where the vowel and the letter after it are a word
  // ("INIT", "ASAN").
  bool IsLetterAndWord(const std::string& word) const;
  // Whether two to four small letters with a vowel end in consonants that
  // end no three spellings of the lexicon (the archive's letter runs).
  static bool EndsAsNoWordEnds(const fst::Fst<Arc>& runs,
                               const std::string& word);
};

// Builds the English tokenizer from the resources that
// TokenizeAndClassifyGrmResourceBuilder reads, and the same failures; then
// TTS_RUNTIME_ERROR "Failed to initialize data!" when the archive lacks a
// rule of the English readings.
class EnglishTokenizeAndClassifyGrmResourceBuilder
    : public CompoundResource<EnglishTokenizeAndClassifyGrmResourceBuilder,
                              ResourceReferenceParams, TokenizeAndClassifyGrm> {
 public:
  Res Build(const vrella::Params& params, const ResourceReferenceParams& refs,
            vrella::ResourceManager* mgr, const std::string& prefix,
            TokenizeAndClassifyGrm** out) override;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_ENGLISH_ENGLISH_TOKENIZE_AND_CLASSIFY_GRM_H_
