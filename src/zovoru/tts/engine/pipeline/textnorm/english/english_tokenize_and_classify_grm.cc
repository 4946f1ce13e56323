#include "zovoru/tts/engine/pipeline/textnorm/english/english_tokenize_and_classify_grm.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "zovoru/portable/fst/best_path.h"
#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/i18n/unicode_utils.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/pipeline/textnorm/english/letter_runs.h"
#include "zovoru/tts/engine/pipeline/textnorm/grm_streams.h"
#include "zovoru/tts/engine/utterance/token_util.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {
namespace {

// The rules of the readings, in the archive.
const char kMinusSignRule[] = "MINUS_SIGN";
const char kMixedCaseRule[] = "MIXED_CASE_PARTS";
const char kCapitalsRunsRule[] = "CAPITALS_RUNS";
const char kDeterminersRule[] = "DETERMINERS_BEFORE_DATES";
const char kArticlesRule[] = "UNITS_AFTER_ARTICLES";
// The minus sign's bytes (U+2212): a text without them is not given to
// its rule, which leaves such a text as it is.
const char kMinusSign[] = "\xE2\x88\x92";
// Whether the acceptor of bytes (the archive's letter runs) accepts
// `text`: each byte read by the first arc that reads it.
bool Accepts(const fst::Fst<fst::StdArc>& rule, const std::string& text) {
  fst::StdArc::StateId state = rule.Start();
  for (const char c : text) {
    if (state == fst::kNoStateId) return false;
    const int label = static_cast<unsigned char>(c);
    fst::StdArc::StateId next = fst::kNoStateId;
    for (fst::ArcIterator<fst::Fst<fst::StdArc>> arcs(rule, state);
         !arcs.Done(); arcs.Next()) {
      if (arcs.Value().ilabel == label) {
        next = arcs.Value().nextstate;
        break;
      }
    }
    state = next;
  }
  return state != fst::kNoStateId &&
         rule.Final(state) != fst::StdArc::Weight::Zero();
}
// Whether the classifier's token is a word alone (its name, its span and
// its place among the tokens) or, with `letters`, capitals alone (their
// letters too, the text they were read from): any other field would make
// its record longer than theirs.
bool IsPlainToken(const Token& token, bool letters) {
  if (!token.has_name() || !token.has_start_index() || !token.has_end_index() ||
      (letters && !token.has_letters())) {
    return false;
  }
  Token plain;
  if (token.has_links()) *plain.mutable_links() = token.links();
  plain.set_start_index(token.start_index());
  plain.set_end_index(token.end_index());
  plain.set_name(token.name());
  if (letters) {
    plain.set_type(Token::SEMIOTIC_CLASS);
    plain.set_letters(token.letters());
  }
  return plain.ByteSizeLong() == token.ByteSizeLong();
}

bool IsPlainLetters(const Token& token) { return IsPlainToken(token, true); }

bool IsPlainWord(const Token& token) { return IsPlainToken(token, false); }

bool HasVowelLetter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), IsEnglishVowelLetter);
}

// Whether a word of letters a to z, in small letters and capitals both, has
// no vowel letter ("Rh", "Pb", "rH", "Qq"): no English word is written so,
// and the grapheme-to-phoneme model loses its letters. The sounds written
// so are words ("Hmm", "Shh").
bool IsVowellessMixedCase(const std::string& word) {
  static const char* const kSounds[] = {
      "hm",   "hmm", "hmmm", "hmmmm", "mm",   "mmm", "hmph",
      "sh",   "shh", "shhh", "psst",  "pst",  "tsk", "brr",
      "brrr", "grr", "grrr", "nth",   "pfft", "zzz", "mhm"};
  if (word.size() < 2 || HasVowelLetter(word)) return false;
  bool small = false, capital = false;
  std::string lower;
  for (const char c : word) {
    if (c >= 'a' && c <= 'z') {
      small = true;
      lower.push_back(c);
    } else if (c >= 'A' && c <= 'Z') {
      capital = true;
      lower.push_back(static_cast<char>(c - 'A' + 'a'));
    } else {
      return false;
    }
  }
  if (!small || !capital) return false;
  for (const char* sound : kSounds) {
    if (lower == sound) return false;
  }
  return true;
}

// Whether a word may be in mixed case and made of parts: letters a to z and
// apostrophes, with a small letter, and a capital after its first letter
// (the rule reads the rest).
bool MayBeMixedCase(const std::string& word) {
  bool small = false, capital = false;
  for (size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (c >= 'a' && c <= 'z') {
      small = true;
    } else if (c >= 'A' && c <= 'Z') {
      capital = capital || i > 0;
    } else if (c != '\'') {
      return false;
    }
  }
  return small && capital;
}

// Whether the token is a weekday's short form that is no word, which the
// classifier reads as the weekday wherever it stands.
bool IsWeekdayShortForm(const Token& token) {
  static const char* const kForms[][2] = {
      {"Mon", "monday"},   {"Tue", "tuesday"},   {"Tues", "tuesday"},
      {"Thu", "thursday"}, {"Thur", "thursday"}, {"Thurs", "thursday"},
      {"Fri", "friday"}};
  if (!token.has_abbreviation() || !token.has_name()) return false;
  for (const auto& form : kForms) {
    if (token.name() == form[0] && token.abbreviation().text() == form[1]) {
      return true;
    }
  }
  return false;
}

// The text with its capitals A to Z in small letters (other bytes as they
// are).
std::string AsciiLower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

const char* const kWeekdays[] = {"monday", "tuesday",  "wednesday", "thursday",
                                 "friday", "saturday", "sunday"};

// Whether the token is a weekday's short form, or a range of two, that the
// classifier reads as the weekdays ("Mon", "Fri.", "Wed.", "Mon-Fri"): its
// short form's text a weekday, or two weekdays with "to" between them, and
// its name no weekday's full name ("Monday-Friday" is none).
bool IsWeekdayShortFormRead(const Token& token) {
  if (!token.has_abbreviation() || !token.has_name()) return false;
  const std::string& text = token.abbreviation().text();
  const auto is_weekday = [](const std::string& word) {
    for (const char* weekday : kWeekdays) {
      if (word == weekday) return true;
    }
    return false;
  };
  const size_t to = text.find(" to ");
  if (to == std::string::npos ? !is_weekday(text)
                              : !is_weekday(text.substr(0, to)) ||
                                    !is_weekday(text.substr(to + 4))) {
    return false;
  }
  const std::string name = AsciiLower(token.name());
  for (const char* weekday : kWeekdays) {
    if (name.find(weekday) != std::string::npos) return false;
  }
  return true;
}

// A short form of a weekday that is also a word ("Wed", "Sat", "Sun"): its
// weekday, and whether it is written with a full stop, which the
// classifier reads as the weekday's short form ("Sun."); the word written
// alone it leaves a word.
struct WeekdayWordForm {
  const char* weekday = nullptr;  // null for any other token
  bool dotted = false;
};

WeekdayWordForm WeekdayWordFormOf(const Token& token) {
  static const char* const kForms[][2] = {
      {"Wed", "wednesday"}, {"Sat", "saturday"}, {"Sun", "sunday"}};
  WeekdayWordForm form;
  const std::string& name = token.name();
  for (const auto& pair : kForms) {
    if (name == pair[0] && IsPlainWord(token)) {
      form.weekday = pair[1];
    } else if (name.size() == 4 && name.compare(0, 3, pair[0]) == 0 &&
               name[3] == '.' && token.has_abbreviation() &&
               token.abbreviation().text() == pair[1]) {
      form.weekday = pair[1];
      form.dotted = true;
    }
  }
  return form;
}

// Whether a word begins with a capital and is no month's name or short
// form (before one, a weekday's short form is the weekday of a date: "Mon
// Jan 5").
bool IsNameButMonth(const std::string& name) {
  static const char* const kMonths[] = {
      "jan",  "january", "feb",    "february", "mar",  "march",
      "apr",  "april",   "may",    "jun",      "june", "jul",
      "july", "aug",     "august", "sep",      "sept", "september",
      "oct",  "october", "nov",    "november", "dec",  "december"};
  if (name.empty() || name[0] < 'A' || name[0] > 'Z') return false;
  const std::string lower = AsciiLower(name);
  for (const char* month : kMonths) {
    if (lower == month) return false;
  }
  return true;
}

template <size_t N>
bool IsOneOf(const std::string& word, const char* const (&words)[N]) {
  return std::any_of(std::begin(words), std::end(words),
                     [&](const char* listed) { return word == listed; });
}

// The token's name in small letters, without the full stop of a short form
// ("Dr." -> "dr").
std::string LowerWithoutStop(const Token& token) {
  std::string name = AsciiLower(token.name());
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

// The titles that stand before a person's name, in small letters: those
// written out in full, which are nouns or surnames too ("the Dean", "Dean
// Wed 9-11"), and their short forms.
const char* const kTitlesWrittenOut[] = {
    "doctor",  "professor", "mister",    "madam", "madame", "reverend",
    "senator", "governor",  "president", "judge", "dean",   "captain"};
const char* const kTitlesShortened[] = {"mr",  "mrs",  "ms",   "mx",
                                        "dr",  "prof", "mme",  "rev",
                                        "sen", "gov",  "pres", "capt"};

// Whether the token is a person's title that a name follows, written with
// a capital, with its full stop or without ("Mr.", "Dr", "Professor"; "Ms",
// which the classifier writes as letters, too): "Wed", "Sat" and "Sun"
// after one are names ("Ask Mr. Sun.").
bool IsPersonsTitle(const Token& token) {
  std::string name = token.name();
  if (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty() || name[0] < 'A' || name[0] > 'Z') return false;
  const bool title_case_letters =
      IsPlainLetters(token) &&
      std::all_of(name.begin() + 1, name.end(),
                  [](char c) { return c >= 'a' && c <= 'z'; });
  if (!IsPlainWord(token) && !token.has_abbreviation() && !title_case_letters) {
    return false;
  }
  const std::string lower = AsciiLower(name);
  return IsOneOf(lower, kTitlesWrittenOut) || IsOneOf(lower, kTitlesShortened);
}

// Whether the token is a person's title written out in full, without a
// full stop ("Dean", "Judge"; not "Dr", "Prof." or "Mr").
bool IsTitleWrittenOut(const Token& token) {
  return IsPlainWord(token) &&
         IsOneOf(AsciiLower(token.name()), kTitlesWrittenOut);
}

// Puts the tokens of `kept` in place of the `count` tokens of `tokens` from
// `first` on, each told its new place.
void ReplaceTokens(int first, int count, std::vector<Token>* kept,
                   google::protobuf::RepeatedPtrField<Token>* tokens) {
  tokens->DeleteSubrange(first, count);
  for (Token& token : *kept) {
    Token* added = tokens->Add();
    added->Swap(&token);
    if (added->has_links()) {
      added->mutable_links()->set_own_index(tokens->size() - 1);
    }
  }
}

}  // namespace

bool EnglishTokenizeAndClassifyGrm::SetupEnglishReadings() {
  for (const char* rule : {kMinusSignRule, kMixedCaseRule, kCapitalsRunsRule,
                           kDeterminersRule, kArticlesRule}) {
    if (grm_manager() == nullptr || grm_manager()->GetFst(rule) == nullptr) {
      LOG(ERROR) << "EnglishTokenizeAndClassifyGrm: Missing FST " << rule
                 << ".";
      return false;
    }
  }
  return true;
}

bool EnglishTokenizeAndClassifyGrm::Tokenize(
    const std::string& text, int level, bool first_say, bool last_say,
    Utterance* utterance, TextnormDiagnostics* diagnostics) const {
  // The budget of the text's piece, or one of this tokenization's own.
  TextWorkScope work;
  // The minus signs that stand as dashes read first; a text that the rule
  // rejects is read as it is.
  std::string read;
  const bool minus = text.find(kMinusSign) != std::string::npos &&
                     Rewrite(kMinusSignRule, text, &read, diagnostics);
  auto* tokens = utterance->mutable_linguistic()->mutable_tokens();
  const int first = tokens->size();
  if (!TokenizeAndClassifyGrm::Tokenize(minus ? read : text, level, first_say,
                                        last_say, utterance, diagnostics)) {
    return false;
  }
  int64_t before = 0;
  for (int t = first; t < tokens->size(); ++t) {
    before += static_cast<int64_t>(tokens->Get(t).ByteSizeLong());
  }
  ReadCapitalsSaidAsWords(first, utterance);
  if (!PartMixedCaseWords(first, utterance)) return false;
  ReadWeekdaysBeforeNames(first, utterance);
  ReadWeekdayWordsInLists(minus ? read : text, first, utterance);
  if (!ReadTokensAfterWords(first, utterance)) return false;
  // What the readings made beside the classifier's tokens, against the
  // piece's allowance.
  int64_t after = 0;
  for (int t = first; t < tokens->size(); ++t) {
    after += static_cast<int64_t>(tokens->Get(t).ByteSizeLong());
  }
  if (after > before &&
      !TextMadeWithin(after - before, "Tokenization with rule " + rule())) {
    tokens->DeleteSubrange(first, tokens->size() - first);
    return false;
  }
  ReadCapitalsByParts(utterance);
  return true;
}

void EnglishTokenizeAndClassifyGrm::ReadWeekdaysBeforeNames(
    int first, Utterance* utterance) const {
  std::unique_ptr<fst::Fst<Arc>> rule;
  auto* tokens = utterance->mutable_linguistic()->mutable_tokens();
  for (int t = first; t + 1 < tokens->size(); ++t) {
    Token* token = tokens->Mutable(t);
    const Token& next = tokens->Get(t + 1);
    if (!IsWeekdayShortForm(*token) || !IsPlainWord(next) ||
        !IsNameButMonth(next.name())) {
      continue;
    }
    // A word the lexicon holds is the weekday's neighbour in a list of
    // weekdays or in a notice ("Mon Wed Fri", "Closed Mon For Repairs"),
    // but where the archive lists the two as a name or a phrase ("Mon
    // Dieu", "Thu Nguyen"); a word it lacks is a name ("Mon Chéri").
    const std::string word = AsciiLower(next.name());
    if (lexicon() != nullptr && lexicon()->HasSpelling(word)) {
      if (rule == nullptr) {
        rule.reset(grm_manager()->GetFstSafe(kCapitalsRunsRule));
        if (rule == nullptr) return;
      }
      if (!Accepts(*rule, "n" + AsciiLower(token->name()) + " " + word)) {
        continue;
      }
    }
    // The word, as the classifier writes one.
    token->clear_abbreviation();
    token->clear_type();
  }
}

namespace {

bool IsComma(const Token& token) {
  return token.type() == Token::PUNCT && token.name() == ",";
}

bool IsDash(const Token& token) {
  return token.type() == Token::PUNCT &&
         (token.name() == "-" || token.name() == "\xE2\x80\x93");
}

bool Capitalised(const Token& token) {
  return !token.name().empty() && token.name()[0] >= 'A' &&
         token.name()[0] <= 'Z';
}

// Whether the token is a number of the day's hours, 0 to 24: one or two
// digits, counted before they are read.
bool IsHourNumber(const Token& token) {
  if (!token.has_cardinal()) return false;
  const std::string& digits = token.cardinal().integer();
  if (digits.empty() || digits.size() > 2) return false;
  int hour = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    hour = hour * 10 + (c - '0');
  }
  return hour <= 24;
}

// Whether the token is a weekday's full name, or a range of two ("On
// Tuesday", "Monday-Friday").
bool IsFullWeekdayName(const Token& token) {
  const std::string name = AsciiLower(token.name());
  for (const char* weekday : kWeekdays) {
    if (IsPlainWord(token) ? name == weekday
                           : token.has_abbreviation() &&
                                 name.find(weekday) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// The words of opening hours that stand after a weekday or a time ("Sun
// closed", "Sat 9-1 off"), in small letters; "by appointment" is one too.
const char* const kHoursWords[] = {"closed", "open", "off"};

// The words before a time that make "noon" and "midnight" a time of day
// ("until noon"), and that stand between a weekday that opens a line and
// its time ("Sun till 4pm").
const char* const kWordsBeforeTimes[] = {"from", "till", "til", "until", "to"};

// The words after a range of numbers that make it a count of hours ("Full
// Sun: 6-8 hours"), not the hours a place opens; "h" is none, since opening
// hours are written with it ("Sat: 10-14 h").
const char* const kWordsOfHoursCounted[] = {"hours", "hrs", "hour", "hr"};

// The words before a title that make it a noun ("the President", "our
// Dean"), not a title before a name.
const char* const kDeterminersOfTitles[] = {
    "the", "a",   "an",    "our",  "your", "my",    "his",
    "her", "its", "their", "this", "that", "every", "each"};

// The prepositions and conjunctions that a sentence goes on from, past a
// line break of wrapped prose too.
const char* const kWordsThatGoOn[] = {
    "in",    "on",    "at",     "of",     "to",   "by",    "with",
    "from",  "for",   "into",   "onto",   "and",  "or",    "but",
    "nor",   "as",    "than",   "like",   "over", "under", "near",
    "about", "after", "before", "through"};

// The positions of the text's line breaks, in the units of the tokens'
// text positions, in order.
std::vector<uint32_t> LineBreakPositions(const std::string& text) {
  std::vector<uint32_t> breaks;
  uint32_t units = 0;
  size_t counted = 0;
  for (size_t i = text.find_first_of("\n\r"); i != std::string::npos;
       i = text.find_first_of("\n\r", i + 1)) {
    units +=
        TextPositionLength(StringPiece(text.data() + counted, i - counted));
    counted = i;
    breaks.push_back(units);
  }
  return breaks;
}

// The tokens of one tokenization, from `first` on, as the reading of "Wed",
// "Sat" and "Sun" sees them: each context that decides whether one is the
// weekday or the word is a function of this window, and Decide() weighs
// them, token by token, from the first on.
class WeekdayWordWindow {
 public:
  // `line_breaks` are the text's (LineBreakPositions).
  WeekdayWordWindow(const google::protobuf::RepeatedPtrField<Token>& tokens,
                    int first, const GrmManager* grm,
                    const std::vector<uint32_t>& line_breaks)
      : tokens_(tokens),
        first_(first),
        end_(tokens.size()),
        grm_(grm),
        line_breaks_(line_breaks),
        listed_(end_ - first_, false),
        weekday_(end_ - first_, false) {}

  // Finds the short forms that are the weekday (`weekdays`, each with the
  // weekday's name: written without a full stop) and those written with
  // a full stop that ends their sentence (`stops`, each with whether it
  // stays the weekday or is the word), in the order of the tokens.
  void Decide(std::vector<std::pair<int, const char*>>* weekdays,
              std::vector<std::pair<int, bool>>* stops);

 private:
  const Token& At(int at) const { return tokens_.Get(at); }
  bool Joins(const Token& token);
  std::string WordAt(int at) const;
  bool ClockWordAt(int at) const;
  bool HourAt(int at) const;
  bool RangeTo(int at) const;
  int TimeAt(int at) const;
  bool TimeEndsAt(int at) const;
  bool HoursWordAt(int at) const;
  bool BeforeTime(int t) const;
  int NextInList(int t, bool* joined);
  bool AfterTitle(int at) const;
  bool TitleStandsAsNoun(int at) const;
  bool StreetBefore(int at) const;
  bool HoursFollow(int t) const;
  bool LineBreakBefore(int at) const;
  bool OpensLine(int t) const;
  bool DaysHoursAfter(int t) const;
  bool OpensLineOfHours(int t) const;
  bool CountOfHoursAt(int at) const;
  int DayAt(int at) const;
  bool EndsSentence(int t, bool dotted) const;
  bool EndsAsWord(int t) const;
  bool EndsBeforeWord(int t) const;
  bool WeekdayAt(int at) const;
  bool AfterHours(int t) const;
  bool HoursAfter(int t) const;
  bool HoursAfterColon(int t) const;
  bool InListAfterFullName(int t);
  void FindLists();

  const google::protobuf::RepeatedPtrField<Token>& tokens_;
  const int first_;
  const int end_;
  const GrmManager* const grm_;
  const std::vector<uint32_t>& line_breaks_;
  // The archive's letter runs, read when a joiner is first looked for.
  std::unique_ptr<fst::Fst<fst::StdArc>> runs_;
  bool runs_read_ = false;
  // By token from `first_` on: one of a list of weekdays; one found the
  // weekday (written without a full stop) by Decide so far.
  std::vector<bool> listed_;
  std::vector<bool> weekday_;
};

// Whether the token joins two weekdays of a list or a range ("and", "&",
// "/", "to"): the archive's letter runs list what does.
bool WeekdayWordWindow::Joins(const Token& token) {
  if (!runs_read_) {
    runs_read_ = true;
    runs_.reset(grm_->GetFstSafe(kCapitalsRunsRule));
  }
  return runs_ != nullptr && Accepts(*runs_, "j" + AsciiLower(token.name()));
}

// The word at `at` in small letters, written as a word or in capitals
// ("BY APPOINTMENT"); empty for any other token and past either end.
std::string WeekdayWordWindow::WordAt(int at) const {
  return at >= first_ && at < end_ &&
                 (IsPlainWord(At(at)) || IsPlainLetters(At(at)))
             ? AsciiLower(At(at).name())
             : std::string();
}

// A time of day written as a word ("noon", "Midnight").
bool WeekdayWordWindow::ClockWordAt(int at) const {
  const std::string word = WordAt(at);
  return word == "noon" || word == "midnight";
}

// Whether a range of hours may begin or end with the token at `at`: a time
// of day, the number of an hour, noon or midnight.
bool WeekdayWordWindow::HourAt(int at) const {
  return At(at).has_time() || IsHourNumber(At(at)) || ClockWordAt(at);
}

bool WeekdayWordWindow::RangeTo(int at) const {
  return At(at).name() == "to" || IsDash(At(at));
}

// The number of tokens of a time of day at `at`: a range of hours, with
// "to" or a dash between its ends ("9-5", read "9 to 5", "6-9pm", "10:00 -
// 14:00", "noon to 4"), or one time that the grammars read as a time, or
// "noon" or "midnight" where they stand as one: after a word that a time
// follows ("until noon") or right after a weekday's short form ("Sat
// noon"), not in a name ("the Midnight Sun"); 0 for none.
int WeekdayWordWindow::TimeAt(int at) const {
  if (at < first_ || at >= end_) return 0;
  if (at + 2 < end_ && HourAt(at) && RangeTo(at + 1) && HourAt(at + 2)) {
    return 3;
  }
  if (At(at).has_time()) return 1;
  if (!ClockWordAt(at) || at - 1 < first_) return 0;
  if (IsOneOf(WordAt(at - 1), kWordsBeforeTimes)) return 1;
  const int day = IsComma(At(at - 1)) ? at - 2 : at - 1;
  return day >= first_ && (WeekdayWordFormOf(At(day)).weekday != nullptr ||
                           IsWeekdayShortFormRead(At(day)))
             ? 1
             : 0;
}

// Whether a range of numbers at `at` counts hours: a word of hours follows
// it, with the full stop of a short form or none ("6-8 hours", "4-6 hrs.").
bool WeekdayWordWindow::CountOfHoursAt(int at) const {
  if (TimeAt(at) != 3 || !IsHourNumber(At(at)) || !IsHourNumber(At(at + 2)) ||
      at + 3 >= end_ || At(at + 3).type() == Token::PUNCT) {
    return false;
  }
  return IsOneOf(LowerWithoutStop(At(at + 3)), kWordsOfHoursCounted);
}

// Whether a time of day or a range of hours ends at `at`.
bool WeekdayWordWindow::TimeEndsAt(int at) const {
  return TimeAt(at) == 1 || (at - 2 >= first_ && TimeAt(at - 2) == 3);
}

// Whether a word of opening hours begins at `at`: one of kHoursWords or
// "by appointment", in any case; the first not before a word in small
// letters ("at 10 am Sun closed the deal" is a sentence).
bool WeekdayWordWindow::HoursWordAt(int at) const {
  const std::string word = WordAt(at);
  if (word == "by") return WordAt(at + 1) == "appointment";
  if (!IsOneOf(word, kHoursWords)) return false;
  if (at + 1 >= end_) return true;
  const Token& next = At(at + 1);
  return !IsPlainWord(next) || next.name().empty() || next.name()[0] < 'a' ||
         next.name()[0] > 'z';
}

// Whether a time of day or a date with its month follows `t`, with a comma
// between or none ("Wed 2 pm", "Sun 9:30", "Sat 10-2", "Wed., Jan. 7"); a
// count of hours is none ("Full Sun 6-8 hours").
bool WeekdayWordWindow::BeforeTime(int t) const {
  int at = t + 1;
  if (at < end_ && IsComma(At(at))) ++at;
  if (at >= end_) return false;
  return (TimeAt(at) > 0 && !CountOfHoursAt(at)) ||
         (At(at).has_date() && At(at).date().has_month());
}

// The next token after `t` that a weekday of a list may be, past a comma,
// a joiner or both between them ("Tue, Thu, and Sat") and the times of day
// that `t` has, with joiners between them ("Sat 9:00-13:00, Sun"); after a
// time only a comma or a joiner goes on with the list ("Mon 9:00 Sun Life"
// ends it), -1 where it ends. `*joined` says whether a comma or a joiner
// stands before the token.
int WeekdayWordWindow::NextInList(int t, bool* joined) {
  int at = t + 1;
  bool comma = false, joiner = false, timed = false;
  while (at < end_) {
    const int time = TimeAt(at);
    if (time > 0) {
      timed = true;
      comma = joiner = false;
      at += time;
      continue;
    }
    const Token& token = At(at);
    if (!comma && IsComma(token)) {
      comma = true;
    } else if (!joiner && Joins(token)) {
      joiner = true;
    } else {
      break;
    }
    ++at;
  }
  *joined = comma || joiner;
  return at < end_ && (*joined || !timed) ? at : -1;
}

// A short form that is also a word, after a person's title, is a name ("Mr.
// Sun", "Prof. Wed"), but where the title stands as a noun and hours follow
// the short form ("the President Wed 3 pm", "Maple Dr. Sat 10am-2pm").
bool WeekdayWordWindow::AfterTitle(int at) const {
  return at - 1 >= first_ && IsPersonsTitle(At(at - 1)) &&
         !(TitleStandsAsNoun(at - 1) && HoursFollow(at));
}

// Whether the title at `at` is no title of the name after it: a noun after
// a determiner ("the Judge", "our Dean"), the "Dr." of a street after a
// house number and the street's name ("123 Maple Dr.", "45 Oak Ridge Dr";
// "Dear Dr. Sun" is a title), or a title written out in full that is a
// surname where a line of hours goes on before it ("Smith Mon 2-4, Dean
// Wed 9-11"; "Mrs. Diaz 9:15, Mr. Sun 9:45" are titles).
bool WeekdayWordWindow::TitleStandsAsNoun(int at) const {
  if (IsOneOf(WordAt(at - 1), kDeterminersOfTitles)) return true;
  if (LowerWithoutStop(At(at)) == "dr" && StreetBefore(at)) return true;
  return IsTitleWrittenOut(At(at)) && AfterHours(at);
}

// Whether a street's name with its house number stands before `at`: one to
// three capitalised words, no title among them, after a number written in
// digits, however the classifier reads it ("1934 Magnolia Dr." is no year).
bool WeekdayWordWindow::StreetBefore(int at) const {
  constexpr int kMostWordsOfName = 3;
  int words = 0;
  for (int before = at - 1; before >= first_; --before, ++words) {
    const Token& token = At(before);
    if (IsPlainWord(token) && Capitalised(token) && !IsPersonsTitle(token)) {
      if (words == kMostWordsOfName) return false;
      continue;
    }
    const std::string& name = token.name();
    return words > 0 && !name.empty() &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
  }
  return false;
}

// Whether hours follow the short form at `t`: a time of day, a range of
// hours or a date (BeforeTime), a colon or a dash before them
// (HoursAfterColon), or a word of hours ("closed").
bool WeekdayWordWindow::HoursFollow(int t) const {
  return BeforeTime(t) || HoursAfterColon(t) || HoursWordAt(t + 1);
}

// Whether a line break of the text stands between the token at `at` and
// the one before it.
bool WeekdayWordWindow::LineBreakBefore(int at) const {
  if (line_breaks_.empty() || at - 1 < first_ || !At(at - 1).has_end_index() ||
      !At(at).has_start_index()) {
    return false;
  }
  const auto next = std::upper_bound(line_breaks_.begin(), line_breaks_.end(),
                                     At(at - 1).end_index());
  return next != line_breaks_.end() && *next < At(at).start_index();
}

// Whether the token at `t` opens a line or the text: only marks (a bullet,
// a dash, a quote; no comma) stand before it on its line, or since the end
// of a sentence or a colon ("Hours: Sun closed"). A line break after a word
// that a sentence goes on from ("in the", "and") is a line of wrapped
// prose, which the sentence goes on over ("We sat in the\nSun till noon").
bool WeekdayWordWindow::OpensLine(int t) const {
  for (int at = t; at > first_; --at) {
    if (LineBreakBefore(at)) {
      return !IsOneOf(WordAt(at - 1), kDeterminersOfTitles) &&
             !IsOneOf(WordAt(at - 1), kWordsThatGoOn);
    }
    const Token& before = At(at - 1);
    if (before.type() != Token::PUNCT || IsComma(before)) return false;
    if (before.pause_length() == Token::PAUSE_LONG || before.name() == ":") {
      return true;
    }
  }
  return true;
}

// Whether the hours of a day follow the short form at `t` in words: a word
// of hours ("Sun Closed", "Sat by appointment only"; "closed" not before a
// word in small letters, "Sun closed higher"), "open" before a time ("Wed
// open 9-5"), "hours" before a range ("Sun hours 12-4"), or a word before
// a time and the time ("Sun till 4pm", "Sat until noon").
bool WeekdayWordWindow::DaysHoursAfter(int t) const {
  const std::string word = WordAt(t + 1);
  return ((word == "closed" || word == "by") && HoursWordAt(t + 1)) ||
         (word == "open" && TimeAt(t + 2) > 0) ||
         (word == "hours" && TimeAt(t + 2) == 3) ||
         (IsOneOf(word, kWordsBeforeTimes) && TimeAt(t + 2) > 0 &&
          !CountOfHoursAt(t + 2));
}

// Whether the short form at `t` opens a line of opening hours of its own
// day: it opens a line, and its hours follow it in words.
bool WeekdayWordWindow::OpensLineOfHours(int t) const {
  return DaysHoursAfter(t) && OpensLine(t);
}

// The week's day of a weekday's short form at `at` that is also a word (1
// for Monday to 7 for Sunday), 8 for one that the classifier reads (or a
// range of two), 0 for none and for a name after a title.
int WeekdayWordWindow::DayAt(int at) const {
  const WeekdayWordForm form = WeekdayWordFormOf(At(at));
  if (form.weekday != nullptr && AfterTitle(at)) return 0;
  if (form.weekday != nullptr && !form.dotted) {
    for (int day = 0; day < 7; ++day) {
      if (std::strcmp(kWeekdays[day], form.weekday) == 0) return day + 1;
    }
  }
  return IsWeekdayShortFormRead(At(at)) ? 8 : 0;
}

// Whether the sentence ends after `t`: nothing follows it, past closing
// quotes and brackets, or a full stop or another mark that ends a sentence
// does; after a short form written with a full stop, which is the stop's,
// a word with a capital or other punctuation too.
bool WeekdayWordWindow::EndsSentence(int t, bool dotted) const {
  int next = t + 1;
  while (next < end_ && At(next).type() == Token::PUNCT &&
         !At(next).phrase_break() &&
         At(next).pause_length() != Token::PAUSE_LONG) {
    ++next;
  }
  if (next >= end_) return true;
  const Token& token = At(next);
  if (token.type() == Token::PUNCT) {
    return dotted || token.pause_length() == Token::PAUSE_LONG;
  }
  return dotted && Capitalised(token);
}

// Whether a short form written with a full stop that ends its sentence is
// the word: "Sun." right after "the", with the capitalised words of a name
// between ("in the Sun.", "The Baltimore Sun.", "the New York Sun."),
// "Sun." right after "a" or "an" ("xterm on a Sun."), "Wed." and "Sat."
// right after "the", and "Wed." after "To" in a title ("Local Couple To
// Wed."); elsewhere it is the weekday ("Closed Sun.", "this Sat.", "Moved
// to Wed.").
bool WeekdayWordWindow::EndsAsWord(int t) const {
  const std::string& name = At(t).name();
  if (name == "Wed." && t - 2 >= first_ && At(t - 1).name() == "To" &&
      IsPlainWord(At(t - 2)) && Capitalised(At(t - 2))) {
    return true;
  }
  // "Wed." and "Sat." right after "the" are the words too ("the Wed.").
  if (name != "Sun.") return WordAt(t - 1) == "the" && IsPlainWord(At(t - 1));
  const std::string before = WordAt(t - 1);
  if (before == "a" || before == "an") return true;
  for (int at = t - 1, names = 0; at >= first_ && names <= 3; --at, ++names) {
    const Token& token = At(at);
    if (!IsPlainWord(token) || !Capitalised(token)) {
      return IsPlainWord(token) && token.name() == "the";
    }
    if (token.name() == "The") return true;
  }
  return false;
}

// Whether the short form at `t`, written with a full stop, ends its
// sentence before a word that begins the next ("Closed Mon. Open Sat.",
// "Sat. BYOB"): a capitalised word or capitals that are no month, no
// weekday and no short form of one ("Wed. Jan. 7", "Mon. Tue. and Wed." go
// on).
bool WeekdayWordWindow::EndsBeforeWord(int t) const {
  const int next = t + 1;
  if (next >= end_) return false;
  const Token& token = At(next);
  return (IsPlainWord(token) || token.has_letters()) &&
         IsNameButMonth(token.name()) && DayAt(next) == 0 &&
         !IsFullWeekdayName(token);
}

// Whether the token at `at` is a weekday: one the classifier reads, a full
// name, one of a list or one found a weekday before it.
bool WeekdayWordWindow::WeekdayAt(int at) const {
  return at >= first_ && (DayAt(at) == 8 || IsFullWeekdayName(At(at)) ||
                          listed_[at - first_] || weekday_[at - first_]);
}

// Whether a line of opening hours goes on before `t`: a time of day or a
// range of hours ends there, past a comma, a semicolon, a bar or a slash
// ("Sat 10am-2pm Sun", "Sat 9-1 | Sun"), or a word of hours after a weekday
// or a time does ("Sat open Sun", "Sat by appointment Sun", "Sat 10am-4pm
// Closed Sun").
bool WeekdayWordWindow::AfterHours(int t) const {
  int at = t - 1;
  if (at > first_) {
    const Token& token = At(at);
    if (token.type() == Token::PUNCT &&
        (token.name() == "," || token.name() == ";" || token.name() == "|" ||
         token.name() == "/")) {
      --at;
    }
  }
  if (at < first_) return false;
  if (TimeEndsAt(at)) return true;
  const int words = WordAt(at) == "appointment" ? 2 : 1;
  return HoursWordAt(at - words + 1) &&
         (WeekdayAt(at - words) || TimeEndsAt(at - words));
}

// Whether a line of opening hours goes on after `t`, past a comma or none:
// a time of day, a range of hours or a word of hours follows it, or the
// sentence ends ("Sat 10am-2pm Sun closed", "Sat 9-1 Sun"), or the day's
// hours in words ("Sun 12-4, Sat hours 10-6").
bool WeekdayWordWindow::HoursAfter(int t) const {
  const int at = t + 1 < end_ && IsComma(At(t + 1)) ? t + 2 : t + 1;
  return EndsSentence(t, false) || TimeAt(at) > 0 || HoursWordAt(at) ||
         DaysHoursAfter(t);
}

// Whether a colon or a dash after `t` stands before a time of day, a range
// of hours or a word of hours ("Sat: 10:00 - 14:00", "Sun: Closed", "Sat -
// 10am to 4pm"), and no article before it.
bool WeekdayWordWindow::HoursAfterColon(int t) const {
  if (t + 2 >= end_) return false;
  const Token& mark = At(t + 1);
  const std::string before = WordAt(t - 1);
  return (IsDash(mark) ||
          (mark.type() == Token::PUNCT && mark.name() == ":")) &&
         before != "the" && before != "a" && before != "an" &&
         ((TimeAt(t + 2) > 0 && !CountOfHoursAt(t + 2)) || HoursWordAt(t + 2));
}

// Whether the short form at `t`, after a weekday's full name and a comma,
// goes on with a list of weekdays: a joiner, a comma and a weekday or the
// sentence's end follows ("Open Saturday, Sun and holidays", "Classes
// Monday, Wed."); before a name or another word it is the word ("On
// Tuesday, Sun said").
bool WeekdayWordWindow::InListAfterFullName(int t) {
  if (t - 2 < first_ || !IsComma(At(t - 1)) || !IsFullWeekdayName(At(t - 2))) {
    return false;
  }
  if (EndsSentence(t, false)) return true;
  if (t + 1 >= end_) return false;
  const Token& next = At(t + 1);
  // A joiner before a capitalised word goes on with a list only to a
  // weekday ("On Tuesday, Sun and Moon were seen" is none).
  const bool weekday_after =
      t + 2 < end_ && (DayAt(t + 2) > 0 || IsFullWeekdayName(At(t + 2)));
  const bool name_after =
      t + 2 < end_ && IsPlainWord(At(t + 2)) && Capitalised(At(t + 2));
  return (Joins(next) && (weekday_after || !name_after)) ||
         (IsComma(next) && weekday_after);
}

// The short forms of the window that stand in a list of weekdays, where
// each is the next one's neighbour in the list: a weekday's short form
// that is no word joins any; two that are also words ("Wed", "Sat", "Sun")
// join where a comma or a joiner stands between them, or none in the
// week's order ("Sat & Sun", "Wed, Sat", "Sat Sun"), never the same word
// twice ("Where the Sun Sat Low", "Sun & Sun").
void WeekdayWordWindow::FindLists() {
  for (int t = first_; t < end_; ++t) {
    const int day = DayAt(t);
    if (day == 0) continue;
    bool joined = false;
    const int next = NextInList(t, &joined);
    if (next < 0) continue;
    const int next_day = DayAt(next);
    if (next_day == 0 || (day < 8 && next_day < 8 &&
                          (day == next_day || (!joined && next_day < day)))) {
      continue;
    }
    listed_[t - first_] = listed_[next - first_] = true;
  }
}

void WeekdayWordWindow::Decide(
    std::vector<std::pair<int, const char*>>* weekdays,
    std::vector<std::pair<int, bool>>* stops) {
  FindLists();
  for (int t = first_; t < end_; ++t) {
    const WeekdayWordForm form = WeekdayWordFormOf(At(t));
    const std::string& name = At(t).name();
    const bool dotted_weekday = IsWeekdayShortFormRead(At(t)) &&
                                !name.empty() && name.back() == '.' &&
                                EndsBeforeWord(t);
    if (form.weekday == nullptr) {
      if (dotted_weekday) stops->emplace_back(t, true);
      continue;
    }
    // After a person's title it is a name ("Ask Mr. Sun.").
    if (AfterTitle(t)) {
      if (form.dotted && EndsSentence(t, true)) stops->emplace_back(t, false);
      continue;
    }
    if (listed_[t - first_] || BeforeTime(t) || HoursAfterColon(t) ||
        (AfterHours(t) && HoursAfter(t)) || OpensLineOfHours(t)) {
      if (!form.dotted) {
        weekdays->emplace_back(t, form.weekday);
        weekday_[t - first_] = true;
      }
      if (dotted_weekday) stops->emplace_back(t, true);
      continue;
    }
    if (form.dotted) {
      const bool word = EndsSentence(t, true) && EndsAsWord(t);
      if (word || dotted_weekday) stops->emplace_back(t, !word);
      continue;
    }
    if (InListAfterFullName(t)) {
      weekdays->emplace_back(t, form.weekday);
      weekday_[t - first_] = true;
    }
  }
}

}  // namespace

void EnglishTokenizeAndClassifyGrm::ReadWeekdayWordsInLists(
    const std::string& text, int first, Utterance* utterance) const {
  auto* tokens = utterance->mutable_linguistic()->mutable_tokens();
  const int end = tokens->size();
  std::vector<std::pair<int, const char*>> weekdays;
  std::vector<std::pair<int, bool>> stops;
  WeekdayWordWindow(*tokens, first, grm_manager(), LineBreakPositions(text))
      .Decide(&weekdays, &stops);
  for (const auto& [t, weekday] : weekdays) {
    // The weekday, as the classifier writes a short form.
    Token* token = tokens->Mutable(t);
    token->set_type(Token::SEMIOTIC_CLASS);
    token->mutable_abbreviation()->set_text(weekday);
  }
  if (stops.empty()) return;
  // Each short form and its full stop, which ends the sentence: the word,
  // as the classifier writes a word, or the weekday, as it writes a short
  // form, and the full stop after it.
  std::vector<Token> kept;
  kept.reserve(end - first + stops.size());
  auto split = stops.begin();
  for (int t = first; t < end; ++t) {
    Token* token = tokens->Mutable(t);
    if (split == stops.end() || split->first != t) {
      kept.emplace_back();
      kept.back().Swap(token);
      continue;
    }
    const bool weekday = split->second;
    ++split;
    Token read, stop;
    if (token->has_links()) {
      *read.mutable_links() = token->links();
      *stop.mutable_links() = token->links();
    }
    SplitTextPositions(*token, ".", &read, &stop);
    read.set_name(token->name().substr(0, token->name().size() - 1));
    if (weekday) {
      read.set_type(Token::SEMIOTIC_CLASS);
      *read.mutable_abbreviation() = token->abbreviation();
    }
    stop.set_name(".");
    stop.set_type(Token::PUNCT);
    stop.set_pause_length(Token::PAUSE_LONG);
    kept.push_back(std::move(read));
    kept.push_back(std::move(stop));
  }
  ReplaceTokens(first, end - first, &kept, tokens);
}

void EnglishTokenizeAndClassifyGrm::ReadCapitalsByParts(
    Utterance* utterance) const {
  if (lexicon() == nullptr || locale() == nullptr) return;
  for (Token& token : *utterance->mutable_linguistic()->mutable_tokens()) {
    if (!token.has_letters()) continue;
    // Letters that the lexicon knows (or, with an ending after an
    // apostrophe, "SHE'S", whose letters before it it knows) are made its
    // word when their types are given.
    const std::string lower = Utf8ToLower(*locale(), token.letters());
    const size_t apostrophe = lower.find('\'');
    if (lexicon()->HasSpelling(lower) ||
        (apostrophe != std::string::npos && apostrophe > 0 &&
         lexicon()->HasSpelling(lower.substr(0, apostrophe)))) {
      continue;
    }
    const std::string parts = CapitalsAsParts(token.letters());
    if (!parts.empty()) token.set_letters(parts);
  }
}

bool EnglishTokenizeAndClassifyGrm::EndsAsNoWordEnds(const fst::Fst<Arc>& runs,
                                                     const std::string& word) {
  if (word.size() < 2 || word.size() > 4 ||
      word.find_first_not_of("abcdefghijklmnopqrstuvwxyz") !=
          std::string::npos) {
    return false;
  }
  const size_t vowel = word.find_last_of("aeiouy");
  if (vowel == std::string::npos || vowel + 1 == word.size()) return false;
  std::string ending = "l" + word.substr(vowel + 1);
  for (size_t i = 1; i < ending.size(); ++i) {
    ending[i] = static_cast<char>(ending[i] - 'a' + 'A');
  }
  return !Accepts(runs, ending);
}

bool EnglishTokenizeAndClassifyGrm::SaidAsWord(const fst::Fst<Arc>& rule,
                                               const std::string& word) {
  const auto has = [&rule](char set, const std::string& text) {
    return Accepts(rule, std::string(1, set) + text);
  };
  if (has('w', word)) return true;
  const std::vector<std::string> runs = LetterRuns(word);
  const size_t n = runs.size();
  if (n < 2) return false;
  const auto vowels = [](const std::string& run) {
    return IsEnglishVowelLetter(run[0]);
  };
  // The first run one that begins spellings, the last one that ends them,
  // each other one that stands inside them (or, with `joined`, a run of
  // consonants inside that is one that ends spellings and one that begins
  // them, as where two words join: the "PHS" of "GLYPHSET").
  const auto runs_stand = [&](bool joined) {
    if (!has('f', runs[0]) || !has('l', runs[n - 1])) return false;
    for (size_t i = 1; i + 1 < n; ++i) {
      if (has('m', runs[i])) continue;
      if (!joined || vowels(runs[i])) return false;
      bool split = false;
      for (size_t k = 1; k < runs[i].size() && !split; ++k) {
        split = has('l', runs[i].substr(0, k)) && has('f', runs[i].substr(k));
      }
      if (!split) return false;
    }
    return true;
  };
  // The first two runs begin spellings so (of three runs or more); the last
  // two end them so, or consonants and a silent "E" end the word
  // ("README").
  const bool begins = n >= 3 && has('p', runs[0] + runs[1]);
  const bool ends = n >= 3 && (has('q', runs[n - 2] + runs[n - 1]) ||
                               (runs[n - 1] == "E" && !vowels(runs[n - 2])));
  // Said as words: four letters or more whose runs stand where spellings
  // have them and that begin and end as they do ("GNOME",
  // "MERCHANTABILITY"; not "UCLA", "XARGS", "ENOENT").
  if (word.size() >= 4 && runs_stand(false) && begins && ends) return true;
  // Also said (but not a word that begins with two vowels, "EINVAL", ends
  // in "Q", "SIMPLEQ", begins with an "E" before a consonant, "EFAULT", or
  // with an "X", "XAUTHORITY"): of five letters or more, of runs that stand
  // so (a run of consonants inside may be two), that
  //   - end as words do and begin with a first run and a letter that four
  //     spellings begin with, but a lone vowel ("CHROOT", "SIOCATMARK";
  //     not "UBSAN"); or
  //   - begin as words do and end with a run that ends eight spellings, but
  //     consonants after two vowels ("POSIXLY", "CONST"; not "ENOENT"), or
  //     begin loosely so and end with such a run of vowels ("INRIA");
  // or of four letters, a consonant, a vowel and a run of two consonants
  // that ends ten spellings ("FUNC", "WADL"; not "DESC").
  if ((IsEnglishVowelLetter(word[0]) && IsEnglishVowelLetter(word[1])) ||
      word.back() == 'Q' || word[0] == 'X' ||
      (word[0] == 'E' && !IsEnglishVowelLetter(word[1]))) {
    return false;
  }
  if (!runs_stand(true)) return false;
  const bool begins_loosely = has('b', runs[0] + runs[1][0]);
  const bool ends_commonly = has('c', runs[n - 1]) &&
                             !(!vowels(runs[n - 1]) && runs[n - 2].size() >= 2);
  const bool lone_vowel_first = vowels(runs[0]) && runs[0].size() == 1;
  if (word.size() >= 5 && ((begins_loosely && !lone_vowel_first && ends) ||
                           (begins && ends_commonly) ||
                           (begins_loosely && ends_commonly &&
                            IsEnglishVowelLetter(word.back())))) {
    return true;
  }
  return word.size() == 4 && n == 3 && !vowels(runs[0]) && word[1] != 'Y' &&
         runs[1].size() == 1 && runs[2].size() == 2 && !vowels(runs[2]) &&
         has('d', runs[2]) && begins;
}

void EnglishTokenizeAndClassifyGrm::ReadCapitalsSaidAsWords(
    int first, Utterance* utterance) const {
  const std::unique_ptr<fst::Fst<Arc>> rule(
      grm_manager()->GetFstSafe(kCapitalsRunsRule));
  if (rule == nullptr) return;
  auto* tokens = utterance->mutable_linguistic()->mutable_tokens();
  for (int t = first; t < tokens->size(); ++t) {
    Token* token = tokens->Mutable(t);
    // Capitals spelled as an abbreviation after a word in capitals before
    // which they are the word of their letters ("vLET US": "LET US" is the
    // pronoun, "THE US" the country's letters).
    if (t > first && token->has_abbreviation() && token->has_name()) {
      const Token& before = tokens->Get(t - 1);
      const std::string previous = IsPlainLetters(before) ? before.letters()
                                   : IsPlainWord(before)  ? before.name()
                                                          : "";
      if (!previous.empty() &&
          Accepts(*rule, "v" + previous + " " + token->name())) {
        token->clear_abbreviation();
        token->clear_type();
      }
      continue;
    }
    if (!IsPlainLetters(*token)) continue;
    // The capitals, but for a plural's "s" or a possessive after them.
    std::string word = token->letters();
    if (word.size() > 2 && word[word.size() - 2] == '\'' &&
        (word.back() == 's' || word.back() == 'S')) {
      word.resize(word.size() - 2);
    } else if (word.size() > 2 && word.back() == 's') {
      word.pop_back();
    }
    if (word.size() < 2 || word.size() > 64 ||
        !std::all_of(word.begin(), word.end(),
                     [](char c) { return c >= 'A' && c <= 'Z'; }) ||
        !SaidAsWord(*rule, word) || IsLetterAndWord(word)) {
      continue;
    }
    // A word, as the classifier writes one.
    const std::string text = token->letters();
    token->clear_letters();
    token->clear_type();
    token->set_name(text);
  }
}

bool EnglishTokenizeAndClassifyGrm::IsLetterAndWord(
    const std::string& word) const {
  if (lexicon() == nullptr || word.size() < 4 || word[0] == 'Y' ||
      !IsEnglishVowelLetter(word[0])) {
    return false;
  }
  std::string lower;
  for (const char c : word) lower.push_back(static_cast<char>(c - 'A' + 'a'));
  // The vowel and the letter after it that are a word of their own begin
  // the word instead ("INIT" is not I and "nit", "INET", "ASAN").
  static const char* const kShortWords[] = {"an", "as", "at", "if", "in", "is",
                                            "it", "of", "on", "or", "up"};
  for (const char* short_word : kShortWords) {
    if (lower.compare(0, 2, short_word) == 0) return false;
  }
  return !lexicon()->HasSpelling(lower) &&
         lexicon()->HasSpelling(lower.substr(1));
}

bool EnglishTokenizeAndClassifyGrm::ApplyWordRule(const char* rule,
                                                  const std::string& input,
                                                  std::string* output) const {
  output->clear();
  fst::StdVectorFst in, out;
  StringToFst(input, &in);
  if (!RewriteFst(rule, GrmCore::kLookAheadNone, &in, &out, nullptr)) {
    return !TextWorkSpent();
  }
  fst::StdVectorFst best;
  std::string error;
  if (!nlp_fst::BestPath(out, &best, &error)) return !TextWorkSpent();
  if (!FstToString(best, output, /*input_side=*/false)) output->clear();
  return true;
}

bool EnglishTokenizeAndClassifyGrm::ReadTokensAfterWords(
    int first, Utterance* utterance) const {
  auto* tokens = utterance->mutable_linguistic()->mutable_tokens();
  for (int t = first + 1; t < tokens->size(); ++t) {
    Token* token = tokens->Mutable(t);
    const bool date = token->has_date() && token->date().style() == 1 &&
                      token->date().has_month();
    const bool measure = token->has_measure() && token->measure().has_units();
    if (!date && !measure) continue;
    // The word and a blank or more before the token.
    Token* before = tokens->Mutable(t - 1);
    if (!IsPlainWord(*before) || !token->has_start_index() ||
        token->start_index() <= before->end_index() + 1) {
      continue;
    }
    std::string read;
    if (date) {
      if (!ApplyWordRule(kDeterminersRule,
                         before->name() + " " + token->date().month(), &read)) {
        return false;
      }
      if (read.empty()) continue;
      before->set_name(read);
      token->mutable_date()->clear_style();
    } else {
      if (!ApplyWordRule(kArticlesRule,
                         before->name() + " " + token->measure().units(),
                         &read)) {
        return false;
      }
      if (!read.empty()) token->mutable_measure()->set_units(read);
    }
  }
  return true;
}

bool EnglishTokenizeAndClassifyGrm::PartMixedCaseWords(
    int first, Utterance* utterance) const {
  const std::unique_ptr<fst::Fst<Arc>> runs(
      grm_manager()->GetFstSafe(kCapitalsRunsRule));
  auto* tokens = utterance->mutable_linguistic()->mutable_tokens();
  std::vector<Token> kept;
  bool parted = false;
  for (int t = first; t < tokens->size(); ++t) {
    const Token& token = tokens->Get(t);
    std::vector<Token> parts;
    const std::string& word = token.name();
    const bool plain = IsPlainWord(token) &&
                       static_cast<int64>(token.end_index()) -
                               static_cast<int64>(token.start_index()) + 1 ==
                           TextPositionLength(word);
    std::string lower;
    for (const char c : word) {
      lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a')
                                           : c);
    }
    // Small letters before a number ("utf8", "amd64", "ipv4"), two to four
    // with a vowel, that end in consonants that no English spelling ends in
    // are read by their letters ("utf" loses its "t" as a word); "var1",
    // "ext4", "sha1" stay words.
    const bool before_number =
        t + 1 < tokens->size() && tokens->Get(t + 1).has_cardinal() &&
        tokens->Get(t + 1).start_index() == token.end_index() + 1;
    // The word kept as one token of its letters, read by them.
    const auto keep_as_letters = [&] {
      Token letters = token;
      letters.set_letters(word);
      letters.set_type(Token::SEMIOTIC_CLASS);
      parted = true;
      kept.push_back(letters);
    };
    if (plain && before_number && runs != nullptr &&
        EndsAsNoWordEnds(*runs, word)) {
      keep_as_letters();
      continue;
    }
    // A word the archive lists as spelled ("MiB" alone: M I B).
    if (plain && runs != nullptr && Accepts(*runs, "s" + word)) {
      keep_as_letters();
      continue;
    }
    if (plain && IsVowellessMixedCase(word) &&
        !(runs != nullptr && Accepts(*runs, "u" + word))) {
      // Read by its letters (or as the lexicon's word: "Mr", "Dr").
      keep_as_letters();
      continue;
    }
    // A word in small letters that begins or ends in "qq", as no English
    // word does ("qqano", "limqq"), which the grapheme-to-phoneme model
    // leaves unspoken: the q's spelled and the rest a word of its own, or
    // all spelled where the rest is shorter than three letters or has no
    // vowel ("aqq").
    const size_t lead = word.find_first_not_of('q');
    const size_t trail = word.size() - 1 - word.find_last_not_of('q');
    if (plain && lead != std::string::npos && (lead >= 2 || trail >= 2) &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyz") ==
            std::string::npos &&
        !(lexicon() != nullptr && lexicon()->HasSpelling(word))) {
      const size_t cut = lead >= 2 ? lead : word.size() - trail;
      const std::string rest =
          lead >= 2 ? word.substr(cut) : word.substr(0, cut);
      Token whole = token;
      whole.set_letters(word);
      whole.set_type(Token::SEMIOTIC_CLASS);
      parted = true;
      if (rest.size() < 3 || !HasVowelLetter(rest)) {
        kept.push_back(whole);
        continue;
      }
      // The two parts, each with its letters' span.
      const std::pair<size_t, size_t> spans[] = {{0, cut}, {cut, word.size()}};
      for (const auto& span : spans) {
        const std::string text =
            word.substr(span.first, span.second - span.first);
        Token part = whole;
        part.set_name(text);
        if (text == rest) {
          part.clear_letters();
          part.clear_type();
        } else {
          part.set_letters(text);
        }
        SetTextSpan(token.start_index() + static_cast<uint32>(span.first),
                    static_cast<uint32>(text.size()), &part);
        kept.push_back(part);
      }
      continue;
    }
    // A word the lexicon has in small letters is that word however it is
    // written: typed with the caps lock on ("tHE", "hELLO", "eAT",
    // "iRON"), a name ("NeXT") or capitals for emphasis ("CONtractor
    // GRAMmar"); but for the names of a small "i" or "e" before capitals
    // that the archive lists, however the lexicon reads the whole ("iOS"
    // "eye O S", not "ios").
    const bool prefix_before_capitals = plain && runs != nullptr &&
                                        (word[0] == 'i' || word[0] == 'e') &&
                                        Accepts(*runs, "i" + word);
    if (plain && MayBeMixedCase(word) &&
        (prefix_before_capitals ||
         !(lexicon() != nullptr && lexicon()->HasSpelling(lower)))) {
      fst::StdVectorFst input, output;
      StringToFst(word, &input);
      std::string read;
      if (RewriteFst(kMixedCaseRule, GrmCore::kLookAheadNone, &input, &output,
                     nullptr)) {
        if (!FstToString(output, &read, /*input_side=*/false)) return false;
      } else if (TextWorkSpent()) {
        return false;
      }
      // The parts, each its kind and its letters ("NOpen LSSH"), which
      // together are the word's letters.
      std::string letters;
      uint32 start = token.start_index();
      for (size_t at = 0; at < read.size();) {
        size_t end = read.find(' ', at);
        if (end == std::string::npos) end = read.size();
        const std::string text = read.substr(at + 1, end - at - 1);
        char kind = read[at];
        at = end + 1;
        if (text.empty() || (kind != 'N' && kind != 'L' && kind != 'G')) {
          letters.clear();
          break;
        }
        Token part;
        if (token.has_links()) *part.mutable_links() = token.links();
        part.set_name(text);
        // A part without a vowel is spelled ("Qq" of "QqCLOS"); two
        // capitals are spelled, not read as the lexicon's short form ("SE"
        // of "SELinux" is no "southeast"): the letters each a part of
        // their own (CapitalsAsParts).
        if (kind == 'N' && !HasVowelLetter(text)) kind = 'L';
        if (kind == 'L' && text.size() == 2 && text[0] >= 'A' &&
            text[0] <= 'Z' && text[1] >= 'A' && text[1] <= 'Z') {
          part.set_letters(text.substr(0, 1) + " " + text.substr(1));
        } else if (kind == 'L') {
          part.set_letters(text);
        }
        if (kind == 'G') part.mutable_abbreviation()->set_text("gnu_n");
        if (kind != 'N') part.set_type(Token::SEMIOTIC_CLASS);
        SetTextSpan(start, static_cast<uint32>(text.size()), &part);
        start += static_cast<uint32>(text.size());
        letters += text;
        parts.push_back(part);
      }
      if (letters != word) parts.clear();
    }
    if (parts.size() > 1) {
      parted = true;
      kept.insert(kept.end(), parts.begin(), parts.end());
    } else {
      kept.push_back(token);
    }
  }
  if (!parted) return true;
  ReplaceTokens(first, tokens->size() - first, &kept, tokens);
  return true;
}

namespace {

// The places between the parts of capitals read as parts: the start, after
// a letter spelled first, after two or three letters first, after a word of
// three letters (or one first that begins with a vowel), after a word of
// four or more, after a short word first or after a word, and the end.
enum PartPlace {
  kPartStart,
  kAfterLetter,
  kAfterTwo,
  kAfterThreeLetters,
  kAfterThree,
  kAfterFirstThree,
  kAfterFour,
  kAfterFirstShort,
  kAfterShort,
  kPartEnd,
  kPartPlaces
};

}  // namespace

std::string EnglishTokenizeAndClassifyGrm::CapitalsAsParts(
    const std::string& text) const {
  if (lexicon() == nullptr) return "";
  // The capitals and a plural's "s" after them ("PKEYs").
  size_t size = text.size();
  const bool plural = size > 1 && text.back() == 's';
  if (plural) --size;
  if (size < 2 || size > 64) return "";
  for (size_t i = 0; i < size; ++i) {
    if (text[i] < 'A' || text[i] > 'Z') return "";
  }
  std::string lower = text.substr(0, size);
  for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
  // A word of the lexicon that may be a part: three to eight letters with
  // a vowel, one of three only where its last letter is no vowel but "y".
  const auto word = [&](size_t at, size_t length) {
    if (length < 3 || length > 8 || at + length > size) return false;
    const std::string spelling = lower.substr(at, length);
    if (std::find_if(spelling.begin(), spelling.end(), IsEnglishVowelLetter) ==
        spelling.end()) {
      return false;
    }
    if (length == 3 && IsEnglishVowelLetter(spelling[2]) &&
        spelling[2] != 'y') {
      return false;
    }
    return lexicon()->HasSpelling(spelling);
  };
  const auto short_word = [&](size_t at) {
    static const char* const kShortWords[] = {
        "at", "to", "in", "on", "of", "by", "up", "or", "if",
        "is", "it", "as", "no", "do", "go", "so", "an", "be"};
    if (at + 2 > size) return false;
    for (const char* short_one : kShortWords) {
      if (lower.compare(at, 2, short_one) == 0) return true;
    }
    return false;
  };
  // Each part weighs a little and each spelled letter a little more, a
  // letter last 0.1 more, so that the reading with the fewest spelled
  // letters and parts is taken.
  constexpr float kPart = 0.0001f;
  constexpr float kLetter = 0.0003f;
  constexpr float kNone = 1e30f;
  struct Step {
    float weight = kNone;
    size_t from = 0;
    int place = 0;
    bool spelled = false;
  };
  // best[at][place]: the lightest reading of the first `at` letters (and
  // the plural's "s" at size + 1) that ends at `place`.
  std::vector<std::array<Step, kPartPlaces>> best(size + 2);
  best[0][kPartStart].weight = 0;
  const auto reach = [&](size_t from, int place, size_t to, int next,
                         float weight, bool spelled) {
    const float total = best[from][place].weight + weight;
    if (total < best[to][next].weight) {
      best[to][next] = {total, from, place, spelled};
    }
  };
  const auto is = [](int place, std::initializer_list<int> places) {
    return std::find(places.begin(), places.end(), place) != places.end();
  };
  const auto consonant = [&](size_t at, bool with_hsy) {
    const char c = lower[at];
    return !IsEnglishVowelLetter(c) && (with_hsy || (c != 'h' && c != 's'));
  };
  for (size_t at = 0; at < size; ++at) {
    for (int place = 0; place < kPartPlaces; ++place) {
      if (best[at][place].weight >= kNone || place == kPartEnd) continue;
      // No word begins with the letter spelled just before it: a doubled
      // capital is spelled whole ("CCID" is C C I D, not C and "cid").
      const bool doubled =
          at > 0 && lower[at - 1] == lower[at] &&
          is(place, {kAfterLetter, kAfterTwo, kAfterThreeLetters});
      const bool before_word =
          !doubled && is(place, {kAfterLetter, kAfterThree, kAfterFour,
                                 kAfterFirstShort, kAfterShort});
      const bool before_long_word =
          before_word ||
          (!doubled && is(place, {kPartStart, kAfterFirstThree, kAfterTwo,
                                  kAfterThreeLetters}));
      // Words of four letters or more, the plural's "s" after the last.
      for (size_t length = 4; length <= 8 && before_long_word; ++length) {
        if (!word(at, length)) continue;
        const float weight = lower[at + length - 1] == 's' ? 6 * kPart : kPart;
        reach(at, place, at + length, kAfterFour, weight, false);
        if (plural && at + length == size) {
          reach(at, place, size + 1, kPartEnd, weight, false);
        }
      }
      // Words of three letters.
      if (!doubled && word(at, 3)) {
        const bool vowel = IsEnglishVowelLetter(lower[at]);
        if (before_word || (!vowel && place == kAfterTwo)) {
          reach(at, place, at + 3, kAfterThree, 2 * kPart, false);
          if (plural && at + 3 == size) {
            reach(at, place, size + 1, kPartEnd, 2 * kPart, false);
          }
        }
        if (place == kPartStart) {
          reach(at, place, at + 3, vowel ? kAfterFirstThree : kAfterThree,
                2 * kPart, false);
        }
      }
      // Short words: first, or after a word (as much as a spelled letter
      // more).
      if (short_word(at)) {
        if (place == kPartStart) {
          reach(at, place, at + 2, kAfterFirstShort, kPart, false);
        } else if (is(place, {kAfterThree, kAfterFour})) {
          reach(at, place, at + 2, kAfterShort, kPart + 2 * kLetter, false);
        }
      }
      // One, two or three letters first.
      if (place == kPartStart) {
        for (size_t count = 1; count <= 3 && at + count <= size; ++count) {
          reach(at, place, at + count,
                count == 1   ? kAfterLetter
                : count == 2 ? kAfterTwo
                             : kAfterThreeLetters,
                count * (kPart + kLetter), true);
        }
      }
      // One consonant last after a word of four letters or more (but "H"
      // and "S"), or two or three consonants; "Y" is none here.
      if (place == kAfterFour) {
        if (at + 1 == size && consonant(at, false)) {
          reach(at, place, size, kPartEnd, 0.1f + kPart + kLetter, true);
        }
        for (size_t count = 2; count <= 3; ++count) {
          if (at + count != size) continue;
          bool all = true;
          for (size_t i = at; i < size; ++i) all = all && consonant(i, true);
          if (all) {
            reach(at, place, size, kPartEnd, 0.1f + 3 * (kPart + kLetter),
                  true);
          }
        }
      }
    }
  }
  // The end: after the plural's "s", or after the last letter at a place
  // that may end.
  size_t at = plural ? size + 1 : size;
  int place = kPartEnd;
  if (!plural) {
    float lightest = best[size][kPartEnd].weight;
    for (const int end : {kAfterThree, kAfterFour, kAfterShort}) {
      if (best[size][end].weight < lightest) {
        lightest = best[size][end].weight;
        place = end;
      }
    }
  }
  if (best[at][place].weight >= kNone) return "";
  // The parts from the last, each spelled letter a capital of its own, each
  // word in small letters (with the plural's "s").
  std::vector<std::string> parts;
  while (at > 0) {
    const Step& step = best[at][place];
    const size_t end = std::min(at, size);
    if (step.spelled) {
      for (size_t i = end; i > step.from; --i) {
        parts.push_back(text.substr(i - 1, 1));
      }
    } else {
      parts.push_back(lower.substr(step.from, end - step.from) +
                      (at > size ? "s" : ""));
    }
    at = step.from;
    place = step.place;
  }
  if (parts.size() < 2) return "";
  std::string written;
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    if (!written.empty()) written += ' ';
    written += *part;
  }
  return written;
}

Res EnglishTokenizeAndClassifyGrmResourceBuilder::Build(
    const vrella::Params& /*params*/, const ResourceReferenceParams& refs,
    vrella::ResourceManager* mgr, const std::string& /*prefix*/,
    TokenizeAndClassifyGrm** out) {
  std::unique_ptr<LexiconBackedAlgorithm<EnglishTokenizeAndClassifyGrm>>
      algorithm;
  bool initialized = false;
  const Res res =
      BuildTokenizeAndClassifyGrm(refs, mgr, &algorithm, &initialized);
  if (res.code() != 0) return res;
  initialized = initialized && algorithm->SetupEnglishReadings();
  return FinishAlgorithm<TokenizeAndClassifyGrm>(
      std::move(algorithm), initialized, "Failed to initialize data!", out);
}

REGISTER_CLASS(EnglishTokenizeAndClassifyGrmResourceBuilder);

}  // namespace tts
}  // namespace zovoru
