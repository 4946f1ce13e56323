/*
 * Turns the tokens of an utterance into words. Setup must succeed first: it loads the grammar and
 * fills the tables of rules, pauses and number styles that the other methods only read. Run then
 * walks the tokens in order: plain ones become words directly, punctuation becomes pauses, and
 * semiotic classes are serialized to markup, rewritten by each rule in turn and printed as text.
 * That text is split at blanks, and every piece becomes a pause or a word looked up in the
 * lexicon. Words are appended and linked to their token by index, so the order of calls fixes the
 * order of speech.
 */
#include "zovoru/kelvo2/modules/sorrin/verbalize_grm.h"

#include <algorithm>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/portable/fst/best_path.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/nlp/fst/text_work_within.h"
#include "zovoru/tts/engine/textnorm/utils/number_factorization.h"
#include "zovoru/tts/engine/textnorm/utils/protobuf_serializer.h"
// OpenFst after the engine's logging.
#include <fst/rmepsilon.h>
#include <fst/string.h>
#include <fst/vector-fst.h>

namespace zovoru {
namespace kelvo {

namespace {

// Runs of blanks and blanks at either end give no empty pieces: " a  b " yields "a" and "b". Only
// the space character separates; a tab or newline stays inside its piece.
std::vector<std::string> SplitAtBlanks(const std::string& text) {
  std::vector<std::string> pieces;
  std::string current;
  for (char c : text) {
    if (c == ' ') {
      if (!current.empty()) pieces.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) pieces.push_back(current);
  return pieces;
}

tts::TextnormParams_Pause MakePause(const char* name, float duration,
                                    tts::Token::PauseLength length) {
  tts::TextnormParams_Pause pause;
  pause.set_name(name);
  pause.set_duration(duration);
  pause.set_length(length);
  return pause;
}

}  // namespace

// Needs a lexicon and a word whose spelling is already set. Exactly one entry gives a WORD with
// that entry's id. Several give a HOMOGRAPH and none gives an EXL, and in both cases the id is
// left untouched for the caller to settle.
void ClassifyWordBySpelling(const tts::Lexicon* lexicon, Word* word) {
  std::vector<tts::LexicalWord> words;
  lexicon->GetWordsFromSpelling(word->spelling(), &words);
  if (words.size() == 1) {
    word->set_type(Word::WORD);
    word->set_id(words[0].id());
  } else if (words.size() > 1) {
    word->set_type(Word::HOMOGRAPH);
  } else {
    word->set_type(Word::EXL);
  }
}

// Returns false at the first thing the grammar or the parameters cannot satisfy, leaving the
// object partly set up and not fit for Run. `phonology` is read at once and must not be null.
// `lexicon` may be null, in which case verbalized words become EXL; otherwise it is used on later
// calls and must stay alive.
bool VerbalizeGrm::Setup(tts::GrmManager* grammar, bool borrowed,
                         const tts::TextnormParams& params,
                         const tts::Phonology* phonology,
                         const tts::Lexicon* lexicon) {
  // The name and the manager have to be in place before Init, and the rule checks further down
  // need the grammar that it prepares.
  set_fst_name("ALL");
  SetGrmManager(grammar, borrowed);
  if (!Init()) return false;
  lexicon_ = lexicon;
  phonology_ = phonology;
  // For language "en" and region "us" the prefix is "en-us." and the default variant "en-us.0".
  // ApplyVariant uses the same prefix to complete short variant names.
  variant_prefix_ = phonology->language() + "-" + phonology->region() + ".";
  default_variant_ = variant_prefix_ + "0";
  number_factorization_ = 0;
  // Each name stands for a flag and the flags are combined with OR, so order and repeats do not
  // matter. Zero is the answer for an unknown name and stops the setup, rather than silently
  // dropping a style.
  for (const std::string& name : params.number_factorization()) {
    const uint32_t flag = tts::NumberStyleFromString(name);
    if (flag == 0) {
      KELVO_LOG_ERROR("Unknown number factorization: %s", name.c_str());
      return false;
    }
    number_factorization_ |= static_cast<int32_t>(flag);
  }
  if (params.verbalization_rule_size() > 0) {
    rules_.assign(params.verbalization_rule().begin(),
                  params.verbalization_rule().end());
  }
  // Only the main rule of an entry is required. Checking here makes a misspelt rule name fail at
  // setup instead of on every token.
  for (const tts::FstRule& rule : rules_) {
    if (!CheckRequiredRule(rule.name()) || !CheckOptionalRule(rule.parens()) ||
        !CheckOptionalRule(rule.redup())) {
      return false;
    }
  }
  // Without configured rules a single "ALL" rule is used, with the reduplication and parenthesis
  // rules attached only where the grammar has them. After this `rules_` holds at least one entry,
  // and the failure messages of VerbalizeToken rely on that when they name the last rule.
  if (rules_.empty()) {
    tts::FstRule rule;
    rule.set_name("ALL");
    if (HasRule("REDUP")) rule.set_redup("REDUP");
    if (HasRule("PARENS")) rule.set_parens("PARENS");
    rules_.push_back(rule);
  }
  // A configured list replaces the defaults as a whole; the two are not merged. The first entry
  // matters most, because it is the fallback for a pause that cannot be found, here "short" with
  // 0.05.
  pauses_.assign(params.pause().begin(), params.pause().end());
  if (pauses_.empty()) {
    pauses_.push_back(MakePause("short", 0.05f, tts::Token::PAUSE_SHORT));
    pauses_.push_back(MakePause("medium", 0.08f, tts::Token::PAUSE_MEDIUM));
    pauses_.push_back(MakePause("long", 0.19f, tts::Token::PAUSE_LONG));
    pauses_.push_back(MakePause("none", 0.0f, tts::Token::PAUSE_NONE));
  }
  duplicated_types_.insert(params.duplicated_message_types().begin(),
                           params.duplicated_message_types().end());
  return true;
}

// Always returns true: a token that lacks what its type needs is logged and gives no word, and the
// rest of the utterance goes on. The sentence style is applied first because it changes the
// records that are serialized for the grammar.
bool VerbalizeGrm::Run(Utterance* utterance) {
  ApplySentenceStyle(utterance);
  const int count = utterance->uttp_.tokens_size();
  for (int i = 0; i < count; ++i) {
    const Token& token = utterance->token(i);
    bool report = false;
    switch (token.type()) {
      case Token::WORD:
        if (!token.has_wordid()) {
          report = true;
        } else {
          Word* word = AddTokenWord(utterance, i, Word::WORD);
          // The id comes from the token without a lexicon lookup, and a variant given on the token
          // is taken as it stands, replacing the default that NewWord set.
          word->set_id(token.wordid());
          if (token.has_variant()) {
            word->set_variant(token.variant());
            word->set_variant_forced(true);
          }
        }
        break;
      case Token::SEMIOTIC_CLASS:
      case Token::WORD_NEEDS_VERBALIZATION:
        if (!token.skip()) {
          if (GetLogLevel() <= LOGGER_DEBUG) {
            LogDebug("Verbalizing: [%s]\n", MessageToString(token).c_str());
          }
          // A failed verbalization comes back as an empty string, which splits into no pieces, so
          // the token simply gets no words.
          AddVerbalizedWords(utterance, i, VerbalizeToken(token));
        }
        break;
      case Token::HOMOGRAPH:
        if (!token.has_spelling()) {
          report = true;
        } else {
          Word* word = AddTokenWord(utterance, i, Word::HOMOGRAPH);
          if (token.has_wordid()) word->set_id(token.wordid());
        }
        break;
      case Token::EXL:
        if (!token.has_spelling()) {
          report = true;
        } else {
          AddTokenWord(utterance, i, Word::EXL);
        }
        break;
      case Token::PUNCT:
        // The most specific request wins: an explicit duration, then a phrase break, which counts
        // as a medium pause, then a named length. A token with a duration of 0.3 and a phrase
        // break therefore pauses for 0.3.
        if (token.has_pause_duration()) {
          AddPause(utterance, i, token.pause_duration());
        } else if (token.phrase_break()) {
          AddPauseOfLength(utterance, i, Token::PAUSE_MEDIUM);
        } else if (token.pause_length() != Token::PAUSE_NONE) {
          AddPauseOfLength(utterance, i, token.pause_length());
        }
        break;
    }
    if (report) {
      KELVO_LOG_ERROR("Unable to verbalize token [%s]",
                      MessageToString(utterance->token(i)).c_str());
    }
  }
  // An utterance that produced no word or just one gets a closing "sil", attached to the last
  // token. Thus a lone "hello" becomes "hello", "sil", and an utterance whose tokens all failed
  // still has one word. Without tokens there is no parent to attach it to, so nothing is added.
  if (utterance->uttp_.words_size() <= 1 && count > 0) {
    AddTokenWord(utterance, count - 1, Word::WORD)->set_id("sil");
  }
  const int words = utterance->uttp_.words_size();
  if (words > 0) {
    // Pause lengths at the two edges are dropped, though a "sil" standing there stays as a word.
    // With one word both lines act on the same one, which does no harm.
    utterance->mutable_word(0)->clear_pause_length();
    utterance->mutable_word(words - 1)->clear_pause_length();
  }
  return true;
}

// Copies the sentence-wide style number of a class into the matching record of every
// SEMIOTIC_CLASS token, replacing a style already in the record. A date style of 2, for example,
// sets `style` to 2 in each date record. Tokens of other types are left as they are.
void VerbalizeGrm::ApplySentenceStyle(Utterance* utterance) const {
  if (!utterance->input().has_style()) return;
  const tts::Style& style = utterance->input().style();
  const google::protobuf::Reflection* style_reflection = style.GetReflection();
  for (int i = 0; i < utterance->uttp_.tokens_size(); ++i) {
    Token* token = utterance->mutable_token(i);
    if (token->type() != Token::SEMIOTIC_CLASS) continue;
    const google::protobuf::Reflection* reflection = token->GetReflection();
    // The record field and the style field share the class's name.
    for (const char* name :
         {"fraction", "time", "measure", "telephone", "date", "money"}) {
      const google::protobuf::FieldDescriptor* style_field =
          style.GetDescriptor()->FindFieldByName(name);
      const google::protobuf::FieldDescriptor* record_field =
          token->GetDescriptor()->FindFieldByName(name);
      // The record must be known to be present before MutableMessage is called, since that call
      // would create an absent one and turn, say, a time token into one that also has an empty
      // date.
      if (style_field == nullptr || record_field == nullptr ||
          !style_reflection->HasField(style, style_field) ||
          !reflection->HasField(*token, record_field)) {
        continue;
      }
      google::protobuf::Message* record =
          reflection->MutableMessage(token, record_field);
      const google::protobuf::FieldDescriptor* target =
          record->GetDescriptor()->FindFieldByName("style");
      if (target == nullptr) continue;
      // Reflection does not convert types: both the style field and the record's `style` have to
      // be int32, or protobuf aborts the process.
      record->GetReflection()->SetInt32(
          record, target, style_reflection->GetInt32(style, style_field));
    }
  }
}

// Replaces a record by a duplicator holding it twice, so that the grammar can choose between two
// readings of the same content. At most one record is replaced: the first one, in the order of the
// list below, that is both configured and present. Returns false, with `token` and `name`
// untouched, when there is none.
bool VerbalizeGrm::DuplicateClassRecord(Token* token, std::string* name) const {
  if (duplicated_types_.empty()) return false;
// The field name serves both as accessor and as the string compared with the configuration, so the
// two cannot drift apart. Both copies are taken before the record is cleared, because clearing
// first would duplicate an empty record.
#define KELVO2_DUPLICATE(field)                                       \
  if (duplicated_types_.count(#field) != 0 && token->has_##field()) { \
    tts::Duplicator duplicator;                                       \
    *duplicator.add_##field() = token->field();                       \
    *duplicator.add_##field() = token->field();                       \
    token->clear_##field();                                           \
    *token->mutable_duplicator() = duplicator;                        \
    *name = #field;                                                   \
    return true;                                                      \
  }
  KELVO2_DUPLICATE(date)
  KELVO2_DUPLICATE(decimal)
  KELVO2_DUPLICATE(fraction)
  KELVO2_DUPLICATE(measure)
  KELVO2_DUPLICATE(money)
  KELVO2_DUPLICATE(ordinal)
  KELVO2_DUPLICATE(time)
#undef KELVO2_DUPLICATE
  return false;
}

// Returns the text to speak, or an empty string after any failure. It works on a copy stripped of
// the bookkeeping fields, because whatever stays set is serialized and the rules would have to
// match it. The name survives only for WORD_NEEDS_VERBALIZATION. The utterance's own token is not
// changed.
std::string VerbalizeGrm::VerbalizeToken(const Token& token) const {
  Token copy(token);
  if (copy.type() != Token::WORD_NEEDS_VERBALIZATION) copy.clear_name();
  copy.clear_parent();
  copy.clear_first_daughter();
  copy.clear_last_daughter();
  copy.clear_skip();
  copy.clear_next_space();
  copy.clear_type();
  copy.clear_phrase_break();
  copy.clear_start_index();
  copy.clear_end_index();
  copy.clear_user_features();
  copy.clear_voice_mod();
  copy.clear_syntax();
  copy.clear_spelling();
  copy.clear_wordid();
  std::string duplicated;
  if (DuplicateClassRecord(&copy, &duplicated)) {
    LogDebug("Duplicated semiotic class of type %s in code.",
             duplicated.c_str());
  }
  fst::StdVectorFst current;
  tts::ProtobufSerializer serializer(
      copy, &current, static_cast<uint32>(number_factorization_));
  // Fills `current` with the markup as a machine, which the rules below rewrite step by step. The
  // number style flags collected in Setup are handed to the serializer.
  serializer.Serialize();
  // The budget of the piece that the token came from, or one of the
  // token's own; every rule's work below charges it, and a rule that spends
  // it writes the one record (of the markup, where no piece was named).
  tts::TextWorkScope work;
  if (work.budget()->piece().empty()) {
    work.budget()->set_piece(MessageToString(copy));
  }
  // The output may grow past the markup by the bound of a rewrite.
  const int64_t markup_bytes =
      std::max<int64_t>(0, static_cast<int64_t>(current.NumStates()) - 1);
  // The rules form a chain: the output of one is the input of the next, so their order matters,
  // and one failing rule ends the whole verbalization.
  for (const tts::FstRule& rule : rules_) {
    if (rule.has_redup()) {
      fst::StdVectorFst reduplicated;
      // Reduplication is optional. If its rewrite fails or gives nothing, `current` stays as it
      // was and the main rule runs on it alone; if it succeeds, the doubled form joins the
      // original as an alternative.
      if (Rewrite(rule.redup(), current, &reduplicated, "") &&
          reduplicated.NumStates() > 0) {
        const std::string what = "Reduplication by " + rule.redup();
        // The copies and the union, charged before they are made.
        if (!tts::UnionWithTwiceWithin(&current, reduplicated)) {
          tts::ReportTextWorkSpent(what, "");
          return "";
        }
        // Epsilon removal would not end on a cycle of epsilons that costs
        // less than nothing.
        const std::string cycle = nlp_fst::FindNegativeCostCycle(
            current, nlp_fst::CycleArcs::kEpsilons,
            nlp_fst::CycleStates::kEvery);
        // Asked before `cycle` is looked at, so that a search cut short by the budget is not
        // mistaken for one that found no cycle.
        if (tts::TextWorkSpent()) {
          tts::ReportTextWorkSpent(what, "");
          return "";
        }
        if (!cycle.empty()) {
          LogWarn(
              "Failure to verbalize in FST %s after reduplication by %s: "
              "%s\n",
              rule.name().c_str(), rule.redup().c_str(), cycle.c_str());
          return "";
        }
        // Charged first with the epsilon closures that it copies: a rule
        // whose output reads nothing along long paths costs the budget, not
        // the process's memory.
        if (!tts::RmEpsilonWithin(&current)) {
          tts::ReportTextWorkSpent(what, "");
          return "";
        }
        // The text is built only when it will be logged, since printing and doubling it costs time
        // for every token.
        if (GetLogLevel() <= LOGGER_DEBUG) {
          std::string printed;
          const fst::StringPrinter<fst::StdArc> printer(fst::TokenType::BYTE);
          printer(reduplicated, &printed);
          // The alternative added: the result written twice.
          printed += printed;
          LogDebug("Reduplication successful: %s", printed.c_str());
        }
      }
    }
    fst::StdVectorFst output;
    // A rewrite may report success and still leave a machine without states, which means that no
    // path matched. Both outcomes count as failure.
    if (!Rewrite(rule.name(), current, &output, rule.parens()) ||
        output.NumStates() == 0) {
      if (work.Spent()) return "";  // its one record written
      const std::string text = MessageToString(copy);
#define KELVO2_VERBALIZE_FAILURE \
  "Failure to verbalize in FST %s: for markup [%s] (and permutations)\n"
      // Failure on verbatim markup is logged at a lower level than for other classes; the result
      // is the same empty string.
      if (copy.has_verbatim()) {
        LogInfo(KELVO2_VERBALIZE_FAILURE, rule.name().c_str(), text.c_str());
      } else {
        LogWarn(KELVO2_VERBALIZE_FAILURE, rule.name().c_str(), text.c_str());
      }
#undef KELVO2_VERBALIZE_FAILURE
      return "";
    }
    current = output;
  }
  std::string text;
  if (rules_.empty()) {
    FstToString(current, &text);
    return text;
  }
  // The machine that the rules made for this token: name the last of them.
  std::string error;
  // `error` is shared by the printing and the growth check, so the message below can give the
  // reason of whichever step failed.
  const bool printed = grm_ops::FstToString(current, &text, &error);
  // The length limit depends on the markup's size, taken as the number of states less one: a
  // straight path of 20 bytes has 21 states. Text that printed well but grew past the bound is
  // refused like text that could not be printed.
  if (printed && tts::TextGrowthWithin(
                     markup_bytes, static_cast<int64_t>(text.size()), &error)) {
    return text;
  }
  // The text may hold the complete but overlong result, so it is emptied before the failure
  // returns.
  text.clear();
  if (tts::TextWorkSpent()) {
    tts::ReportTextWorkSpent("Verbalization by " + rules_.back().name(), "");
    return text;
  }
  {
    if (!printed) KELVO_LOG_ERROR("Failed to print FST to string.");
    LogWarn("Failure to verbalize in FST %s%s: %s, for markup [%s]\n",
            rules_.back().name().c_str(),
            rules_.size() > 1 ? " (the last of the verbalization rules)" : "",
            error.empty() ? "its output has no path" : error.c_str(),
            MessageToString(copy).c_str());
  }
  return text;
}

// The rules steer pauses through reserved pieces: "two sil|long three" gives a word, the pause
// named "long" and another word. A plain "sil" is a medium pause. The size test demands at least
// one character after the bar, so "sil|" alone goes the way of a word.
void VerbalizeGrm::AddVerbalizedWords(Utterance* utterance, int token,
                                      const std::string& text) const {
  for (const std::string& piece : SplitAtBlanks(text)) {
    if (piece == "sil") {
      AddPauseOfLength(utterance, token, Token::PAUSE_MEDIUM);
    } else if (piece.size() > 4 && piece.compare(0, 4, "sil|") == 0) {
      AddNamedPause(utterance, token, piece.substr(4));
    } else {
      // The spelling set here still includes any "|variant" part. ResolveWordText replaces it and
      // also sets the type, which NewWord leaves open.
      Word* word = NewWord(utterance, token, piece);
      ResolveWordText(piece, word);
    }
  }
}

// Splits at the first bar: "read|1" gives text "read" and variant "1". Without a bar the whole
// piece is the text and the variant is empty.
void VerbalizeGrm::ResolveWordText(const std::string& piece, Word* word) const {
  const size_t bar = piece.find('|');
  const std::string text = piece.substr(0, bar);
  const std::string variant =
      bar == std::string::npos ? "" : piece.substr(bar + 1);
  ResolveWordId(text, variant, word);
}

// Tries `text` as a lexicon id first and only then as a spelling. An exact id names one entry and
// so avoids the ambiguity of a spelling shared by several.
void VerbalizeGrm::ResolveWordId(const std::string& text,
                                 const std::string& variant, Word* word) const {
  tts::LexicalWord lexical;
  if (lexicon_ != nullptr && lexicon_->GetWord(text, &lexical)) {
    word->set_id(text);
    word->set_type(Word::WORD);
    // An id such as "bass_fish" is spelled "bass" if the lexicon knows that spelling. Otherwise
    // the first spelling listed for the entry is used, and the id itself only when the entry has
    // none.
    const size_t underscore = text.find('_');
    if (underscore != std::string::npos &&
        lexicon_->HasSpelling(text.substr(0, underscore))) {
      word->set_spelling(text.substr(0, underscore));
    } else if (lexical.num_spellings() > 0) {
      word->set_spelling(lexical.spellings().begin()->second);
    } else {
      word->set_spelling(text);
    }
    ApplyVariant(lexical, variant, word);
    return;
  }
  word->set_spelling(text);
  // With no lexicon nothing can be looked up: the text serves as both id and spelling, and a
  // requested variant is not applied.
  if (lexicon_ == nullptr) {
    word->set_type(Word::EXL);
    word->set_id(text);
    return;
  }
  ClassifyWordBySpelling(lexicon_, word);
  if (word->type() == Word::WORD) {
    tts::LexicalWord entry;
    if (lexicon_->GetWord(word->spelling(), &entry)) {
      ApplyVariant(entry, variant, word);
    }
  } else if (word->type() == Word::EXL) {
    word->set_id(word->spelling());
  }
}

// Looks for the variant as written, then with the prefix of the voice's language and region: "1"
// is also tried as "en-us.1". The variant is marked as forced only when the entry has a
// pronunciation for it. Otherwise a warning is logged and the word keeps the default from NewWord.
void VerbalizeGrm::ApplyVariant(const tts::LexicalWord& lexical,
                                const std::string& variant, Word* word) const {
  if (variant.empty()) return;
  const std::string prefixed = variant_prefix_ + variant;
  if (lexical.HasPronunciation(variant)) {
    word->set_variant(variant);
    word->set_variant_forced(true);
  } else if (lexical.HasPronunciation(prefixed)) {
    word->set_variant(prefixed);
    word->set_variant_forced(true);
  } else {
    KELVO_LOG(LogWarn, "Unknown variant %s (or %s) in word %s", variant.c_str(),
              prefixed.c_str(), lexical.id().c_str());
  }
}

// Every word passes through here, which keeps the links in both directions consistent: the word
// stores its token, and the token stores its first and last word. The first index is set once and
// the last on each call, so words 3, 4 and 5 give 3 and 5. That range is unbroken only if all
// words of a token are added before those of the next. The type is left to the caller.
Word* VerbalizeGrm::NewWord(Utterance* utterance, int token,
                            const std::string& spelling) const {
  Word* word = utterance->AddWord();
  const int index = utterance->uttp_.words_size() - 1;
  Token* parent = utterance->mutable_token(token);
  if (!parent->has_first_daughter()) parent->set_first_daughter(index);
  parent->set_last_daughter(index);
  word->set_parent(token);
  if (!spelling.empty()) word->set_spelling(spelling);
  word->set_variant(default_variant_);
  if (parent->has_voice_mod()) {
    tts::CopyOwningEachPart(parent->voice_mod(), word->mutable_voice_mod());
  }
  return word;
}

// Makes a word that takes its spelling, and its stress marking if present, from the token itself.
// The id is left to the caller, because its source depends on the token's type.
Word* VerbalizeGrm::AddTokenWord(Utterance* utterance, int token,
                                 Word::Type type) const {
  const std::string spelling = utterance->token(token).spelling();
  Word* word = NewWord(utterance, token, spelling);
  word->set_type(type);
  const Token& parent = utterance->token(token);
  if (parent.has_spelling_with_stress()) {
    word->set_spelling_with_stress(parent.spelling_with_stress());
  }
  return word;
}

// Two pauses in a row never add up: when the last word is already "sil", the longer duration wins
// and no word is added. So 0.05 followed by 0.19 gives one pause of 0.19, and the reverse order
// gives the same. The merged pause stays with the earlier token, and the later one may end up
// without words.
void VerbalizeGrm::AddPause(Utterance* utterance, int token,
                            float duration) const {
  const int words = utterance->uttp_.words_size();
  if (words > 0 && utterance->word(words - 1).id() == "sil") {
    Word* last = utterance->mutable_word(words - 1);
    if (duration > last->pause_length()) last->set_pause_length(duration);
    return;
  }
  Word* word = NewWord(utterance, token, "sil");
  word->set_type(Word::WORD);
  word->set_id("sil");
  // Removes the "sil" that NewWord stored as spelling, so that a pause is recognized by its id and
  // carries no text.
  word->clear_spelling();
  if (duration > 0) word->set_pause_length(duration);
}

// Takes the first table entry with the requested length. Since configured pauses replace the
// defaults, a table may lack one: a medium pause then falls back to the first entry, with a
// warning.
void VerbalizeGrm::AddPauseOfLength(Utterance* utterance, int token,
                                    Token::PauseLength length) const {
  for (const tts::TextnormParams_Pause& pause : pauses_) {
    if (static_cast<int>(pause.length()) == static_cast<int>(length)) {
      AddPause(utterance, token, pause.duration());
      return;
    }
  }
  KELVO_LOG(LogWarn, "Unknown pause type requested");
  AddPause(utterance, token, pauses_.empty() ? 0 : pauses_[0].duration());
}

// Names must match exactly, including case. An unknown name still gives a pause, with the duration
// of the first entry, so a mistake in the grammar's output does not run two words together.
void VerbalizeGrm::AddNamedPause(Utterance* utterance, int token,
                                 const std::string& name) const {
  for (const tts::TextnormParams_Pause& pause : pauses_) {
    if (pause.name() == name) {
      AddPause(utterance, token, pause.duration());
      return;
    }
  }
  KELVO_LOG(LogWarn, "Unknown pause duration requested: %s", name.c_str());
  AddPause(utterance, token, pauses_.empty() ? 0 : pauses_[0].duration());
}

}  // namespace kelvo
}  // namespace zovoru
