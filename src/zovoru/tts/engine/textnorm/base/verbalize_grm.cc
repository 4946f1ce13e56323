/*
 * Appends words to an utterance's linguistic structure, token by token, and links each appended
 * word to a parent token. Apply drives the pass: it copies sentence styles into the tokens,
 * verbalizes them in order, settles the pauses at the two ends, then hands voice modifications and
 * prominence down to the words. Plain tokens become words directly, while semiotic ones are
 * serialized to an automaton, rewritten by the rule cascade and split back into pieces that the
 * lexicon resolves. Setup must have succeeded first, because the rules, pause table, variant
 * prefix and lexicon that it stores are read throughout and not changed by the const methods.
 */
#include "zovoru/tts/engine/textnorm/base/verbalize_grm.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "base/logging.h"
#include "strings/split.h"
#include "zovoru/portable/fst/best_path.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/nlp/fst/text_work_within.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"
#include "zovoru/tts/engine/textnorm/utils/number_factorization.h"
#include "zovoru/tts/engine/textnorm/utils/proto_text.h"
#include "zovoru/tts/engine/textnorm/utils/protobuf_serializer.h"
#include "zovoru/tts/engine/textnorm/utils/token_utils.h"
#include "zovoru/tts/engine/utterance/advanced_voice_mod_helper.h"
// OpenFst after the engine's logging.
#include <fst/rmepsilon.h>
#include <fst/vector-fst.h>

namespace zovoru {
namespace tts {
namespace {

const char kSilence[] = "sil";

// A pause for the frame that the sentence split puts on either side of a
// cut in a run too long for one utterance: a phrase break of its own, with
// no text and no say element, that asks for a pause of a given length.
bool IsCutFramePause(const LinguisticStructure& structure, const Word& word) {
  // A word without a parent link cannot be traced back to a token, so it is treated as an ordinary
  // pause.
  if (word.id() != kSilence || !word.links().has_parent()) return false;
  const int parent = word.links().parent();
  // The range check is needed even though a parent link is present: AddWordForToken stores -1 as
  // the parent when the token has no index of its own.
  if (parent < 0 || parent >= structure.tokens_size()) return false;
  const Token& token = structure.tokens(parent);
  // The combination of tests is what singles out the frame. An ordinary punctuation pause fails at
  // least one of them, for instance by carrying a name or by belonging to a say element through
  // its parent link.
  return token.type() == Token::PUNCT && token.phrase_break() &&
         token.name().empty() && token.has_pause_duration() &&
         !token.links().has_parent();
}

TextnormParams::Pause MakePause(const char* name, Token::PauseLength length,
                                float duration) {
  TextnormParams::Pause pause;
  pause.set_name(name);
  pause.set_length(length);
  pause.set_duration(duration);
  return pause;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  // The size test comes first because the subtraction is unsigned: a text shorter than the suffix
  // would otherwise wrap to a huge offset and make compare throw.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

VerbalizeGrm::VerbalizeGrm() : GrmAlgorithm("verbalize_grm") {}

bool VerbalizeGrm::Setup(const GrmManager* grm_manager,
                         const TextnormParams& params,
                         const std::string& language, const std::string& region,
                         const WordLookup* lexicon) {
  // The entry rule is named before Init runs, and a failure there ends the setup before the
  // lexicon, the language or the tables are stored.
  set_rule("ALL");
  set_grm_manager(grm_manager);
  if (!Init()) return false;
  lexicon_ = lexicon;
  language_ = language;
  // For language "en" and region "US" the prefix is "en-US." and the default variant "en-US.0".
  // SetVariant later puts the same prefix before short variant names that come out of the rules.
  variant_prefix_ = language + "-" + region + ".";
  default_variant_ = variant_prefix_ + "0";

  number_factorization_flags_ = 0;
  for (const std::string& name : params.number_factorization()) {
    const uint32 flag = NumberStyleFromString(name);
    // Zero is the answer for an unknown name, so a usable style has at least one bit. The bits of
    // the configured styles are combined and passed to the serializer for each token.
    if (flag == 0) {
      LOG(ERROR) << "Unknown number factorization: " << name;
      return false;
    }
    number_factorization_flags_ |= flag;
  }

  rules_.clear();
  if (!params.verbalization_rule().empty()) {
    for (const FstRule& rule : params.verbalization_rule()) {
      rules_.push_back(rule);
      // Rule names are checked here so that a missing rule fails the setup instead of surfacing
      // while a sentence is being spoken. The parentheses and reduplication rules are optional,
      // hence the check that applies when they are set.
      if (!CheckRule(rule.name()) || !CheckRuleIfSet(rule.parens()) ||
          !CheckRuleIfSet(rule.redup())) {
        return false;
      }
    }
  } else {
    // Without configured rules the cascade is the single rule "ALL", with reduplication and
    // parentheses added when the grammar has rules of those names. Either way rules_ ends up with
    // at least one entry.
    FstRule rule;
    rule.set_name("ALL");
    if (HasRule("REDUP")) rule.set_redup("REDUP");
    if (HasRule("PARENS")) rule.set_parens("PARENS");
    rules_.push_back(rule);
  }

  pauses_.assign(params.pause().begin(), params.pause().end());
  // The separate short, medium and long settings count only when no pause table is given; a
  // configured table replaces them entirely. The order matters too, since the first entry is the
  // fallback of PauseOfLength and PauseByName: with the built-in table that is "short", 0.05
  // unless overridden.
  if (pauses_.empty()) {
    pauses_ = {
        MakePause("short", Token::PAUSE_SHORT,
                  params.has_short_pause_length() ? params.short_pause_length()
                                                  : 0.05f),
        MakePause("medium", Token::PAUSE_MEDIUM,
                  params.has_medium_pause_length()
                      ? params.medium_pause_length()
                      : 0.08f),
        MakePause("long", Token::PAUSE_LONG,
                  params.has_long_pause_length() ? params.long_pause_length()
                                                 : 0.19f),
        MakePause("none", Token::PAUSE_NONE, 0)};
  }
  // The names are compared with the field names listed in DuplicateSemioticValue, so a name
  // outside that list has no effect.
  duplicated_message_types_.insert(params.duplicated_message_types().begin(),
                                   params.duplicated_message_types().end());
  return true;
}

// The first entry with the length wins. A length missing from the table takes the duration of the
// first entry, and an empty table gives 0.
float VerbalizeGrm::PauseOfLength(Token::PauseLength length) const {
  for (const auto& pause : pauses_) {
    if (pause.length() == length) return pause.duration();
  }
  return pauses_.empty() ? 0 : pauses_[0].duration();
}

// An unknown name is not an error: a rule output such as "sil|huge", with no pause called "huge",
// gets the duration of the table's first entry.
float VerbalizeGrm::PauseByName(const std::string& name) const {
  for (const auto& pause : pauses_) {
    if (pause.name() == name) return pause.duration();
  }
  return pauses_.empty() ? 0 : pauses_[0].duration();
}

// Callers pass a text that ends in an opening bracket, which is closed here after the word. With
// null diagnostics nothing is built, so callers need no test of their own.
void VerbalizeGrm::Record(TextnormDiagnostics* diagnostics,
                          const std::string& before, const Word& word) const {
  if (diagnostics == nullptr) return;
  DiagnosticsLog(name(), diagnostics)
      .Append(before)
      .AppendWord(word)
      .Append("]");
}

// Appends the word and widens the token's child range to include it. If the structure holds 4
// words and a token yields three more, its first child becomes 4 and its last child moves from 4
// to 6. The range is contiguous as long as one token's words are appended before the next token's,
// which the loop in Apply ensures.
Word* VerbalizeGrm::AddWordForToken(const std::string& spelling,
                                    LinguisticStructureHelper* helper,
                                    Token* token) const {
  Word* word = helper->AppendWordWithoutLinks();
  // Taken after the append, so it is the index of the new word itself.
  const int index = helper->structure().words_size() - 1;
  Links* links = token->mutable_links();
  // A negative first child counts as unset. Once a real index is there it stays, and later words
  // move just the last child.
  if (!links->has_first_child() || links->first_child() < 0) {
    links->set_first_child(index);
  }
  links->set_last_child(index);
  word->mutable_links()->set_parent(links->has_own_index() ? links->own_index()
                                                           : -1);
  // An empty spelling leaves the field unset rather than set to an empty string.
  if (!spelling.empty()) word->set_spelling(spelling);
  // This default stands unless a token's own variant or SetVariant replaces it afterwards.
  word->set_variant(default_variant_);
  return word;
}

Word* VerbalizeGrm::AddWord(Word::Type type, LinguisticStructureHelper* helper,
                            Token* token) const {
  Word* word = AddWordForToken(token->spelling(), helper, token);
  word->set_type(type);
  if (token->has_spelling_with_stress()) {
    word->set_spelling_with_stress(token->spelling_with_stress());
  }
  return word;
}

// Keeps pauses from piling up: when the last word is already a silence, the longer of the two
// durations is kept and no word is added. Pauses of 0.08 and 0.19 in a row give one silence of
// 0.19, and a following 0.05 leaves it unchanged. The returned word may therefore belong to an
// earlier token, and the current token then gets no child link.
Word* VerbalizeGrm::AddPause(LinguisticStructureHelper* helper, Token* token,
                             TextnormDiagnostics* diagnostics,
                             float duration) const {
  LinguisticStructure* structure = helper->mutable_structure();
  if (structure->words_size() > 0) {
    Word* last = structure->mutable_words(structure->words_size() - 1);
    if (last->id() == kSilence) {
      if (duration > last->pause_length()) last->set_pause_length(duration);
      return last;
    }
  }
  Word* word = AddWordForToken(kSilence, helper, token);
  word->set_type(Word::WORD);
  word->set_id(kSilence);
  // AddWordForToken has just stored the silence id as the spelling. It is removed again because a
  // pause has no written form; the id alone marks the word as a silence.
  word->clear_spelling();
  // A duration of zero still produces the silence word, but with its pause length unset.
  if (duration > 0) word->set_pause_length(duration);
  Record(diagnostics, "Added word [", *word);
  return word;
}

Word* VerbalizeGrm::AddPauseOfLength(Token::PauseLength length,
                                     LinguisticStructureHelper* helper,
                                     Token* token,
                                     TextnormDiagnostics* diagnostics) const {
  return AddPause(helper, token, diagnostics, PauseOfLength(length));
}

Word* VerbalizeGrm::AddPauseByName(const std::string& name,
                                   LinguisticStructureHelper* helper,
                                   Token* token,
                                   TextnormDiagnostics* diagnostics) const {
  return AddPause(helper, token, diagnostics, PauseByName(name));
}

// Replaces the token's semiotic value with a duplicator holding two copies of it, so that the
// rules see the value twice. The classes are tried in the listed order and the first one that is
// both configured and present is handled; the rest are left alone. Returns false, with the token
// unchanged, when none qualifies.
bool VerbalizeGrm::DuplicateSemioticValue(Token* token,
                                          std::string* class_name) const {
  if (duplicated_message_types_.empty()) return false;
  const auto* descriptor = token->GetDescriptor();
  const auto* reflection = token->GetReflection();
  for (const char* name :
       {"date", "decimal", "fraction", "measure", "money", "ordinal", "time"}) {
    if (duplicated_message_types_.count(name) == 0) continue;
    const auto* field = descriptor->FindFieldByName(name);
    if (field == nullptr || !reflection->HasField(*token, field)) continue;
    Duplicator duplicator;
    const auto* list = duplicator.GetDescriptor()->FindFieldByName(name);
    const google::protobuf::Message& value =
        reflection->GetMessage(*token, field);
    for (int i = 0; i < 2; ++i) {
      CopyOwningEachPart(
          value, duplicator.GetReflection()->AddMessage(&duplicator, list));
    }
    // The original field is cleared after the copies are made, since `value` refers into the token
    // and would be emptied by an earlier clear.
    token->mutable_duplicator()->Swap(&duplicator);
    reflection->ClearField(token, field);
    *class_name = name;
    return true;
  }
  return false;
}

bool VerbalizeGrm::VerbalizeInFst(const Token& token, std::string* output,
                                  TextnormDiagnostics* diagnostics,
                                  bool* recorded) const {
  if (recorded != nullptr) *recorded = false;
  // Work goes on in a copy, so the caller's token keeps its links and type, which are still needed
  // when the words are attached. Bookkeeping fields are stripped so that they do not reach the
  // text that the rules must match.
  Token copy = token;
  // The name is content just for a word that needs verbalization; for other types it is dropped.
  // This test has to precede the clearing of the type below.
  if (copy.type() != Token::WORD_NEEDS_VERBALIZATION) copy.clear_name();
  copy.clear_links();
  copy.clear_start_index();
  copy.clear_end_index();
  copy.clear_type();
  copy.clear_phrase_break();
  copy.clear_skip();
  copy.clear_next_space();
  copy.clear_user_features();
  copy.GetReflection()->ClearField(
      &copy, copy.GetDescriptor()->FindFieldByName("voice_mod"));
  copy.clear_syntax();
  copy.clear_spelling();
  copy.clear_wordid();
  std::string duplicated;
  DuplicateSemioticValue(&copy, &duplicated);

  fst::StdVectorFst current;
  // The serializer receives the number styles gathered in Setup, and its automaton is the input of
  // the first rule.
  if (!ProtobufSerializer(copy, &current, number_factorization_flags_)
           .Serialize()) {
    return false;
  }
  // The budget of the piece that the token came from, or one of the
  // token's own; every rule's work below charges it, and a rule that spends
  // it writes the one record (of the markup, where no piece was named).
  TextWorkScope work;
  // A piece whose budget is spent (its record written) has no more words.
  if (work.Spent()) return false;
  if (work.budget()->piece().empty()) {
    work.budget()->set_piece(SingleLineText(copy));
  }
  // The output may grow past the markup by the bound of a rewrite.
  const int64_t markup_bytes =
      std::max<int64_t>(0, static_cast<int64_t>(current.NumStates()) - 1);
  // The rule that made the output: the one whose result grew the machine
  // by the largest factor (the rules after it carry what it wrote, or read
  // it a little longer), else the last.
  const FstRule* maker = rules_.empty() ? nullptr : &rules_.back();
  // Starting at 1 means that a rule must enlarge the automaton to become the maker, and the strict
  // comparison below keeps the earlier rule on a tie. With state counts of 10, 40 and 44 the
  // factors are 4 and 1.1, so the first rule is named although the second ran last.
  double most_grown = 1;
  for (const FstRule& rule : rules_) {
    if (rule.has_redup()) {
      // The reduplication's work is charged under its rule's name.
      TextWorkSpender spender("Reduplication by " + rule.redup());
      fst::StdVectorFst doubled;
      // Reduplication is optional for a given token: when its rule does not apply or yields
      // nothing, the automaton goes on to the main rule as it was.
      if (ApplyRule(rule.redup(), current, &doubled, diagnostics) &&
          doubled.NumStates() > 0) {
        const std::string what = "Reduplication by " + rule.redup();
        // The copies of the result and their union with the input are
        // charged before they are made.
        if (!UnionWithTwiceWithin(&current, doubled)) {
          ReportTextWorkSpent(what, "");
          return false;
        }
        // Epsilon removal sums the costs of epsilon paths: it would not end
        // on a cycle of them that costs less than nothing.
        const std::string cycle = nlp_fst::FindNegativeCostCycle(
            current, nlp_fst::CycleArcs::kEpsilons,
            nlp_fst::CycleStates::kEvery);
        if (TextWorkSpent()) {
          ReportTextWorkSpent(what, "");
          return false;
        }
        if (!cycle.empty()) {
          LOG(ERROR) << "Failure to verbalize in FST " << rule.name()
                     << " after reduplication by " << rule.redup() << ": "
                     << cycle << ", for markup [" << SingleLineText(copy)
                     << "]";
          return false;
        }
        // Charged first with the epsilon closures that it copies: a rule
        // whose output reads nothing along long paths costs the budget, not
        // the process's memory.
        if (!RmEpsilonWithin(&current)) {
          ReportTextWorkSpent(what, "");
          return false;
        }
      }
    }
    // The rule's work (its pushdown expansion's too) under its own name.
    TextWorkSpender spender("Verbalization by " + rule.name());
    fst::StdVectorFst next;
    // An automaton without states counts as a rejection, the same as a failed application. The
    // budget is tested first, so running out of work is not reported as markup that the rule
    // refuses.
    if (!ApplyRule(rule.name(), current, rule.parens(), &next, diagnostics) ||
        next.NumStates() == 0) {
      if (work.Spent()) {
        ReportTextWorkSpent("Verbalization by " + rule.name(), "");
        return false;
      }
      // Also for a token that carries verbatim text: its text would be lost.
      LOG(ERROR) << "Failure to verbalize in FST " << rule.name()
                 << ": for markup [" << SingleLineText(copy)
                 << "] (and permutations)";
      return false;
    }
    // The factor is measured against the input after reduplication, so growth from doubling is not
    // credited to the main rule. The divisor is at least 1 to avoid dividing by zero.
    const double grown = static_cast<double>(next.NumStates()) /
                         static_cast<double>(std::max<fst::StdArc::StateId>(
                             current.NumStates(), 1));
    if (grown > most_grown) {
      most_grown = grown;
      maker = &rule;
    }
    // The composition's result is the next rule's input as it is.
    current = std::move(next);
  }
  // Setup leaves at least one rule behind, so this path serves an object without a completed
  // setup: the markup is printed as it stands. It also guards the uses of `maker` below, which is
  // null without rules.
  if (rules_.empty()) return FstToString(current, output);
  // What the rules made for this token is named after the rule that made
  // it.
  const std::string what = "Verbalization by " + maker->name();
  std::string error;
  const bool printed =
      FstToString(current, output, /*input_side=*/false, &error);
  // The growth test runs only on text that was printed, so `error` holds the reason of whichever
  // of the two steps failed.
  const bool within =
      printed && TextGrowthWithin(markup_bytes,
                                  static_cast<int64_t>(output->size()), &error);
  if (!within) {
    // Emptied on failure so that a caller cannot mistake a partial or oversized text for usable
    // words.
    output->clear();
    if (TextWorkSpent()) {
      ReportTextWorkSpent(what, "");
      return false;
    }
    if (!printed) {
      LOG(ERROR) << "Failed to print FST to string.";
      LOG(ERROR)
          << "Failure to verbalize in FST " << rules_.back().name()
          << (rules_.size() > 1 ? " (the last of the verbalization rules)" : "")
          << ": "
          << (error.empty() ? std::string("its output has no path") : error)
          << ", for markup [" << SingleLineText(copy) << "]";
      return false;
    }
    // An output grown past the bound is named after the rule that made it;
    // the other tokens of the piece that the same rules grow so write no
    // record of their own.
    if (recorded != nullptr) *recorded = true;
    if (work.budget()->FirstRecordOf("Verbalization past the growth bound")) {
      LOG(ERROR) << "Failure to verbalize in FST " << maker->name()
                 << (rules_.size() > 1
                         ? " (the verbalization rule that made the output)"
                         : "")
                 << ": " << error << ", for markup [" << SingleLineText(copy)
                 << "]";
    }
    return false;
  }
  // The words of every token of the piece, against the piece's allowance.
  if (!TextMadeWithin(static_cast<int64_t>(output->size()), what)) {
    output->clear();
    return false;
  }
  return true;
}

// Turns the rules' output into words in order. For "two sil|long cats|1" it adds the word "two",
// the pause named "long", and "cats" with variant "1" requested. Repeated spaces yield no empty
// words, and an output without pieces returns null. The result is the last word added or, for a
// pause merged into an existing silence, that silence.
Word* VerbalizeGrm::AddWordsFromOutput(const std::string& output,
                                       LinguisticStructureHelper* helper,
                                       Token* token,
                                       TextnormDiagnostics* diagnostics) const {
  Word* last = nullptr;
  for (StringPiece piece_view :
       strings::Split(output, " ", strings::SkipEmpty())) {
    const std::string piece = piece_view.ToString();
    if (piece == kSilence) {
      last = AddPauseOfLength(Token::PAUSE_MEDIUM, helper, token, diagnostics);
    } else if (piece.size() >= 5 && piece.compare(0, 4, "sil|") == 0) {
      last = AddPauseByName(piece.substr(4), helper, token, diagnostics);
    } else {
      last = AddWordForToken(piece, helper, token);
      // The word starts out with the whole piece as its spelling, including a variant suffix;
      // parsing replaces that on each of its paths.
      ParseWordPiece(piece, last);
    }
    Record(diagnostics, "Added word [", *last);
  }
  return last;
}

void VerbalizeGrm::ParseWordPiece(const std::string& piece, Word* word) const {
  // The first bar separates text from variant, so in "a|b|c" the variant is "b|c".
  const size_t bar = piece.find('|');
  if (bar == std::string::npos) {
    SetWordFromLexicon(piece, "", word);
  } else {
    SetWordFromLexicon(piece.substr(0, bar), piece.substr(bar + 1), word);
  }
}

// Resolves a piece in two stages. If the lexicon knows the text as a word id, that word is used
// and the variant is considered. Otherwise the text is taken as a spelling and the lexicon decides
// the word type; the requested variant is then not used.
void VerbalizeGrm::SetWordFromLexicon(const std::string& text,
                                      const std::string& variant,
                                      Word* word) const {
  std::string first_spelling;
  if (lexicon_ != nullptr && lexicon_->GetWord(text, &first_spelling)) {
    word->set_id(text);
    word->set_type(Word::WORD);
    // An id may carry a suffix after an underscore. For "read_past" the spelling becomes "read" if
    // the lexicon has that spelling; if not, the lexicon's first spelling for the id is used, or
    // the id itself when that is empty.
    const size_t underscore = text.find('_');
    if (underscore != std::string::npos &&
        lexicon_->HasSpelling(text.substr(0, underscore))) {
      word->set_spelling(text.substr(0, underscore));
    } else {
      word->set_spelling(first_spelling.empty() ? text : first_spelling);
    }
    SetVariant(text, variant, word);
    return;
  }
  word->set_spelling(text);
  // Without a lexicon no type can be looked up, so the text becomes an EXL word with itself as id.
  if (lexicon_ == nullptr) {
    word->set_type(Word::EXL);
    word->set_id(text);
    return;
  }
  SetWordTypeFromLexicon(*lexicon_, word);
  if (word->type() == Word::EXL) word->set_id(text);
}

// Tries the variant as given and then with the language prefix: "1" is looked up as "1" and, for
// en-US, as "en-US.1". The first with a pronunciation is set and marked as forced; if neither has
// one, the default variant remains. Callers must hold a non-null lexicon, which is dereferenced
// without a test.
void VerbalizeGrm::SetVariant(const std::string& id, const std::string& variant,
                              Word* word) const {
  if (variant.empty()) return;
  for (const std::string& name : {variant, variant_prefix_ + variant}) {
    if (lexicon_->HasPronunciation(id, name)) {
      word->set_variant(name);
      word->set_variant_forced(true);
      return;
    }
  }
}

// For German, separates a street ending from the name before it, so that both parts are looked up
// on their own: "hauptstrasse" becomes "haupt strasse". A spelling that is just the ending gives
// one word, as the empty front part is skipped. Returns false without adding words when the
// language or the ending does not match.
bool VerbalizeGrm::SplitGermanStreetName(
    LinguisticStructureHelper* helper, Token* token,
    TextnormDiagnostics* diagnostics) const {
  if (language_ != "de") return false;
  const std::string spelling = token->spelling();
  const size_t n = spelling.size();
  // Both spellings of the ending are 7 bytes long, since the sharp s takes two bytes in UTF-8, so
  // one offset serves both. The sharp s form is also rewritten with "ss" in the words.
  if (n >= 7 && (EndsWith(spelling, "strasse") || EndsWith(spelling,
                                                           "stra\xC3\x9F"
                                                           "e"))) {
    AddWordsFromOutput(spelling.substr(0, n - 7) + " strasse", helper, token,
                       diagnostics);
    return true;
  }
  if (n >= 3 && EndsWith(spelling, "weg")) {
    AddWordsFromOutput(spelling.substr(0, n - 3) + " weg", helper, token,
                       diagnostics);
    return true;
  }
  return false;
}

// Reads the say element that the token hangs from. An explicit false for containing a pause
// suppresses pauses throughout the element; an explicit false for preceding one suppresses just
// the pause at its last token. Features left unset prohibit nothing, nor does a token without a
// valid say element.
bool VerbalizeGrm::IsPauseProhibited(const Utterance& utterance,
                                     const Token& token) const {
  const auto say_of = [&](const Token& t) {
    return t.links().has_parent() ? t.links().parent() : -1;
  };
  const int say_index = say_of(token);
  const auto& says = utterance.sentence().say();
  if (say_index < 0 || say_index >= says.size()) return false;
  const Say& say = says.Get(say_index);
  if (!say.has_prosodic_features()) return false;
  const ProsodicFeatures& features = say.prosodic_features();
  if (features.has_contains_pause() && !features.contains_pause()) return true;
  if (features.has_precedes_pause() && !features.precedes_pause()) {
    const int next =
        (token.links().has_own_index() ? token.links().own_index() : -1) + 1;
    const auto& tokens = utterance.linguistic().tokens();
    // The token is last in its say element when the next token has a different parent. At the end
    // of the token list there is no next token, and this rule does not apply.
    if (next >= 0 && next < tokens.size() &&
        say_of(tokens.Get(next)) != say_index) {
      return true;
    }
  }
  return false;
}

// Copies the sentence's style number for a class into matching semiotic tokens, overwriting a
// style that the token already had. It has to run before verbalization, because the style reaches
// the rules through the serialized token.
void VerbalizeGrm::ApplySentenceStyle(Utterance* utterance) {
  if (!utterance->sentence().has_style()) return;
  const Style& style = utterance->sentence().style();
  const auto* style_reflection = style.GetReflection();
  for (Token& token : *utterance->mutable_linguistic()->mutable_tokens()) {
    if (token.type() != Token::SEMIOTIC_CLASS) continue;
    for (const char* name :
         {"fraction", "time", "measure", "telephone", "date", "money"}) {
      // The lookups are not tested for null, so a name added to this list must be a field of both
      // Token and Style, and its record must have an int32 field "style".
      const auto* record_field = token.GetDescriptor()->FindFieldByName(name);
      const auto* style_field = style.GetDescriptor()->FindFieldByName(name);
      if (!token.GetReflection()->HasField(token, record_field) ||
          !style_reflection->HasField(style, style_field)) {
        continue;
      }
      google::protobuf::Message* record =
          token.GetReflection()->MutableMessage(&token, record_field);
      record->GetReflection()->SetInt32(
          record, record->GetDescriptor()->FindFieldByName("style"),
          style_reflection->GetInt32(style, style_field));
    }
  }
}

// Goes from word to token to say element by parent indices and copies the element's prominence,
// replacing what the word had. A broken or absent link at either step leaves the word as it is.
void VerbalizeGrm::CopySayProminence(const Sentence& sentence,
                                     LinguisticStructureHelper* helper) {
  LinguisticStructure* structure = helper->mutable_structure();
  for (Word& word : *structure->mutable_words()) {
    // Pauses carry no prominence, and words without an id are passed over as well.
    if (word.id() == kSilence || word.id().empty()) continue;
    const int token_index =
        word.links().has_parent() ? word.links().parent() : -1;
    if (token_index < 0 || token_index >= structure->tokens_size()) continue;
    const Token& token = structure->tokens(token_index);
    const int say_index =
        token.links().has_parent() ? token.links().parent() : -1;
    if (say_index < 0 || say_index >= sentence.say_size()) continue;
    const Say& say = sentence.say(say_index);
    if (say.prosodic_features().has_prominence()) {
      *word.mutable_prominence() = say.prosodic_features().prominence();
    }
  }
}

// Chooses the treatment by token type. A case whose required field is missing breaks out of the
// switch and ends at the error record at the bottom, without adding words. False is returned just
// for a semiotic token that the rules could not turn into words.
bool VerbalizeGrm::VerbalizeToken(Token* token_pointer, Utterance* utterance,
                                  LinguisticStructureHelper* helper,
                                  TextnormDiagnostics* diagnostics) const {
  const Token& token = *token_pointer;
  const auto note = [&](const std::string& text) {
    if (diagnostics != nullptr)
      DiagnosticsLog(name(), diagnostics).Append(text);
  };
  switch (token.type()) {
    case Token::WORD:
      if (!token.has_wordid()) break;
      {
        Word* word = AddWord(Word::WORD, helper, token_pointer);
        word->set_id(token.wordid());
        // A variant on the token is forced here without consulting the lexicon, unlike one that
        // comes from rule output.
        if (token.has_variant()) {
          word->set_variant(token.variant());
          word->set_variant_forced(true);
        }
        Record(diagnostics, "Added word [", *word);
      }
      return true;
    case Token::HOMOGRAPH:
      if (!token.has_spelling()) break;
      {
        Word* word = AddWord(Word::HOMOGRAPH, helper, token_pointer);
        if (token.has_wordid()) word->set_id(token.wordid());
        Record(diagnostics, "Added word [", *word);
      }
      return true;
    case Token::EXL:
      if (!token.has_spelling()) break;
      if (SplitGermanStreetName(helper, token_pointer, diagnostics)) {
        return true;
      }
      Record(diagnostics, "Added word [",
             *AddWord(Word::EXL, helper, token_pointer));
      return true;
    case Token::PUNCT:
      if (IsPauseProhibited(*utterance, token)) {
        if (diagnostics != nullptr) {
          DiagnosticsLog(name(), diagnostics)
              .Append("Skipping pause for [")
              .AppendToken(token)
              .Append("] as prosodic_features of parent Say prohibit it");
        }
        return true;
      }
      // An explicit duration takes precedence over a phrase break, which counts as a medium pause,
      // and that over the token's pause length. A token with none of these adds no word, which is
      // still a success.
      if (token.has_pause_duration()) {
        AddPause(helper, token_pointer, diagnostics, token.pause_duration());
      } else if (token.phrase_break()) {
        AddPauseOfLength(Token::PAUSE_MEDIUM, helper, token_pointer,
                         diagnostics);
      } else if (token.pause_length() != Token::PAUSE_NONE) {
        AddPauseOfLength(token.pause_length(), helper, token_pointer,
                         diagnostics);
      }
      return true;
    case Token::SEMIOTIC_CLASS:
    case Token::WORD_NEEDS_VERBALIZATION: {
      // A skipped token succeeds with no words and never reaches the rules.
      if (token.skip()) return true;
      if (diagnostics != nullptr) {
        DiagnosticsLog(name(), diagnostics)
            .Append("Verbalizing Token [")
            .AppendToken(token)
            .Append("] ...");
      }
      std::string output;
      // Joins the budget of the token's piece, or keeps the budget that
      // VerbalizeInFst opens until its failure is known.
      TextWorkScope work;
      bool recorded = false;
      if (!VerbalizeInFst(token, &output, diagnostics, &recorded)) {
        note("Token verbalization failed");
        // A spent budget has written its one record, and so has an output
        // past the growth bound.
        if (!work.Spent() && !recorded) {
          LOG(ERROR) << "Token verbalization failed: [" << DebugString(token)
                     << "]";
        }
        return false;
      }
      note("... verbalized Token to [" + output + "]");
      AddWordsFromOutput(output, helper, token_pointer, diagnostics);
      return true;
    }
    default:
      break;
  }
  LOG(ERROR) << "Unable to verbalize token [" << DebugString(token) << "]";
  return true;
}

bool VerbalizeGrm::Apply(Utterance* utterance, bool diagnostics_on) const {
  TextnormDiagnostics* diagnostics =
      GetTextnormDiagnostics(utterance, diagnostics_on);
  LinguisticStructureHelper helper(utterance);
  ApplySentenceStyle(utterance);
  LinguisticStructure* structure = helper.mutable_structure();
  // A token that cannot be verbalized (its record written) yields no words;
  // the step goes on with the next, and the sentence is spoken.
  const int token_count = structure->tokens_size();
  for (int i = 0; i < token_count; ++i) {
    VerbalizeToken(structure->mutable_tokens(i), utterance, &helper,
                   diagnostics);
  }
  // Gives an utterance with tokens but at most one word a closing silence, hung on the last token.
  // AddWord is used rather than AddPause, which would merge the silence into a lone pause instead
  // of adding a second word.
  if (structure->words_size() <= 1 && structure->tokens_size() > 0) {
    Word* closing =
        AddWord(Word::WORD, &helper,
                structure->mutable_tokens(structure->tokens_size() - 1));
    closing->set_id(kSilence);
  }
  // The pauses at the two ends are the voice's own, but where the sentence
  // split framed a cut in a longer run: that frame's short pause stays, so
  // that the run is read on across the cut.
  if (structure->words_size() > 0) {
    // With a single word both edges are index 0 and it is visited twice, which changes nothing the
    // second time.
    for (const int edge : {0, structure->words_size() - 1}) {
      Word* word = structure->mutable_words(edge);
      if (!IsCutFramePause(*structure, *word)) word->clear_pause_length();
    }
  }
  // Runs once the word list is final, since modifications are handed to existing words. A failure
  // here ends the step before prominence is copied.
  if (!AdvancedVoiceModHelper::DispatchVoiceModToWords(utterance)) {
    LOG(ERROR)
        << "Error: "
           "!(AdvancedVoiceModHelper::DispatchVoiceModToWords(utterance))";
    ::base_logging::ConditionFailedHook();
    return false;
  }
  CopySayProminence(utterance->sentence(), &helper);
  return true;
}

}  // namespace tts
}  // namespace zovoru
