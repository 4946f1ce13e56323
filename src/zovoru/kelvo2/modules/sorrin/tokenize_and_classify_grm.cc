/*
 * Turns the input of an utterance into tokens by running text through a cascade of grammar rules
 * and parsing the final output as token messages. Setup resolves the rules once; Run then walks
 * the input parts in order, sends text and addresses through the cascade, and builds tokens for
 * markup words, pauses and other classes directly. Tokens made from text are afterwards classified
 * against the lexicon, and spellings with stress marks are resolved in a last pass. Setup must
 * have succeeded before Run, which uses the rules and the phonology definitions unchecked.
 */
#include "zovoru/kelvo2/modules/sorrin/tokenize_and_classify_grm.h"

#include <algorithm>
#include <utility>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo2/arch/converters.h"
#include "zovoru/kelvo2/controller/tts_system.h"
#include "zovoru/kelvo2/modules/sorrin/utils/protobuf_parser.h"
#include "zovoru/portable/fst/best_path.h"
#include "zovoru/portable/grm/grm_utils.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/base/text_message_parse.h"
#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/nlp/fst/compose_connected.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/nlp/fst/text_work_within.h"
#include "zovoru/tts/engine/phonology/base/lexical_word.h"
#include "zovoru/tts/engine/phonology/base/spelling_stress.h"
#include "zovoru/tts/engine/textnorm/base/tokenize_and_classify_grm.h"
#include "zovoru/tts/engine/utterance/token_util.h"
// OpenFst after the engine's logging.
#include <fst/compose.h>
#include <fst/shortest-path.h>
#include <fst/string.h>
#include <fst/vector-fst.h>

namespace zovoru {
namespace kelvo {

namespace {

// Required of every grammar, even when the parameters name a cascade that does not use it.
const char kMainRule[] = "TOKENIZE_AND_CLASSIFY";

TTSModuleRegisterer<TokenizeAndClassifyGrmModule> registration(
    "tokenize_and_classify_sorrin");

}  // namespace

// The number of lexicon words with the lower-cased spelling decides the type: one gives WORD with
// its id, none gives EXL, and several give HOMOGRAPH, which has no word id yet. Without a lexicon
// each token becomes EXL; without a locale a default one does the lower-casing.
void ClassifyTokenBySpelling(const tts::Lexicon* lexicon,
                             const LanguageLocale* locale, Token* token) {
  const std::string spelling = Utf8ToLower(
      locale != nullptr ? *locale : LanguageLocale(), token->name());
  token->set_spelling(spelling);
  std::vector<tts::LexicalWord> words;
  if (lexicon != nullptr) lexicon->GetWordsFromSpelling(spelling, &words);
  if (words.size() == 1) {
    token->set_type(Token::WORD);
    token->set_wordid(words[0].id());
  } else if (words.empty()) {
    token->set_type(Token::EXL);
  } else {
    token->set_type(Token::HOMOGRAPH);
  }
}

bool TokenizeAndClassifyGrm::Setup(tts::GrmManager* grammar, bool borrowed,
                                   const tts::TextnormParams& params,
                                   const tts::PhonologyDefinitions& definitions,
                                   const LanguageLocale* locale,
                                   const tts::Lexicon* lexicon) {
  // The copy frees the caller from keeping `definitions` alive; the other overload shares
  // ownership instead of copying.
  auto copy = std::make_shared<tts::PhonologyDefinitions>(definitions);
  tts::DropUnknownFields(copy.get());
  return Setup(
      grammar, borrowed, params,
      std::shared_ptr<const tts::PhonologyDefinitions>(std::move(copy)), locale,
      lexicon);
}

bool TokenizeAndClassifyGrm::Setup(
    tts::GrmManager* grammar, bool borrowed, const tts::TextnormParams& params,
    std::shared_ptr<const tts::PhonologyDefinitions> definitions,
    const LanguageLocale* locale, const tts::Lexicon* lexicon) {
  // Comes before anything that can fail, so a grammar passed as owned is freed with this object
  // even if the set-up stops halfway.
  SetGrmManager(grammar, borrowed);
  set_fst_name(kMainRule);
  if (!Init()) return false;
  // The listed rules run in their order, each on the result of the one before; without a list the
  // main rule does all the work.
  if (params.tokenization_rule_size() > 0) {
    for (const tts::FstRule& rule : params.tokenization_rule()) {
      if (!CheckRequiredRule(rule.name()) || !LoadFst(rule.name())) {
        return false;
      }
    }
  } else if (!LoadFst(kMainRule)) {
    return false;
  }
  // The lexicon and the locale are held as plain pointers and must outlive this object, whereas
  // the definitions are shared.
  lexicon_ = lexicon;
  locale_ = locale;
  phonology_definitions_ = std::move(definitions);
  return true;
}

// Appends one step to the cascade. fsts_, lookahead_ and loaded_names_ run in parallel, so each
// successful path adds exactly one element to all three.
bool TokenizeAndClassifyGrm::LoadFst(const std::string& name) {
  // A rule named twice in the cascade uses the transducer loaded the first
  // time: expanding it again would free the one already in use.
  for (size_t i = 0; i < loaded_names_.size(); ++i) {
    if (loaded_names_[i] == name) {
      fsts_.push_back(fsts_[i]);
      lookahead_.push_back(lookahead_[i]);
      loaded_names_.push_back(name);
      return true;
    }
  }
  const fst::Fst<fst::StdArc>* rule = grm_manager_->GetFst(name);
  if (rule == nullptr) {
    KELVO_LOG_ERROR("TokenizeAndClassifyGrm: Missing FST %s.", name.c_str());
    return false;
  }
  // Look-ahead matching is recognized by the type name of the FST. The flag is taken before the
  // expansion and kept, because TokenizePiece must treat such a rule differently later.
  const bool lookahead =
      rule->Type().find("ilabel_lookahead") != std::string::npos;
  if (lookahead) {
    const fst::Fst<fst::StdArc>* expanded =
        nlp_fst::grm_utils::ExpandLookAheadFst(*rule);
    if (expanded == nullptr) {
      KELVO_LOG_ERROR("Failed to expand FST - its type is not known.");
      return false;
    }
    grm_manager_->SetFst(name, expanded);
    // The manager now holds the expanded FST under this name, so the cascade has to use that one
    // and not the FST it replaced.
    rule = expanded;
  }
  fsts_.push_back(rule);
  lookahead_.push_back(lookahead);
  loaded_names_.push_back(name);
  return true;
}

bool TokenizeAndClassifyGrm::Run(Utterance* utterance) {
  // The text is enclosed by two boundary tokens, so an utterance without any input still yields
  // two tokens.
  AddBoundaryToken(utterance);
  const tts::Sentence& input = utterance->input();
  for (int i = 0; i < input.say_size(); ++i) {
    if (!ProcessSay(utterance, input.say(i), i)) return false;
  }
  AddBoundaryToken(utterance);
  if (phonology_definitions_->has_spelling_stress_mark() &&
      !phonology_definitions_->spelling_stress_mark().empty()) {
    // An empty mark would be found in every spelling.
    ResolveStressedSpellings(utterance);
  }
  // The level is tested first to spare the cost of printing all tokens when the record would be
  // dropped.
  if (GetLogLevel() <= LOGGER_DEBUG) {
    LogDebug("Tokenize: Tokens\n%s\n\n", utterance->TokensToString().c_str());
  }
  return true;
}

// Handles one input part; if several fields are set, the first in the order text, address, words,
// word sequence wins. A part with none of these becomes a single token, either a pause or a
// converted class.
bool TokenizeAndClassifyGrm::ProcessSay(Utterance* utterance,
                                        const tts::Say& say, int index) {
  // Marks where this part's tokens begin, for the classification and for the parent links set at
  // the end.
  const int first = utterance->uttp_.tokens_size();
  if (say.has_text()) {
    if (!Tokenize(utterance, say.text())) return false;
    ClassifyNewTokens(first, utterance);
  } else if (say.has_address()) {
    // An address is written out as message text and read by the same grammar, which must therefore
    // accept the form "address { ... }".
    const std::string text =
        "address { " + MessageToString(say.address()) + " }";
    if (!Tokenize(utterance, text)) return false;
    ClassifyNewTokens(first, utterance);
  } else if (say.has_words()) {
    std::string id;
    const std::string& words = say.words();
    // Runs one step past the end so that the last id is flushed like the others. For "a  b" the
    // second space finds `id` empty and adds nothing, and "b" is added at i == 4.
    for (size_t i = 0; i <= words.size(); ++i) {
      if (i == words.size() || words[i] == ' ') {
        if (!id.empty() && !AddMarkupWord(id, "", utterance)) return false;
        id.clear();
      } else {
        id.push_back(words[i]);
      }
    }
  } else if (say.word_sequence_size() > 0) {
    for (const tts::MarkupWord& word : say.word_sequence()) {
      if (!AddMarkupWord(word.id(), word.variant(), utterance)) return false;
    }
  } else {
    Token* token = utterance->AddToken();
    if (say.has_pause()) {
      token->set_wordid("sil");
      token->set_pause_duration(say.pause());
      token->set_type(Token::PUNCT);
    } else {
      token->set_type(Token::SEMIOTIC_CLASS);
      if (!ConvertSayToToken(say, token)) return false;
    }
  }
  // Links each new token to its input part and gives it that part's voice modification; the
  // boundary tokens added by Run lie outside this range.
  for (int i = first; i < utterance->uttp_.tokens_size(); ++i) {
    Token* token = utterance->mutable_token(i);
    token->set_parent(index);
    if (say.has_voicemod()) {
      tts::CopyOwningEachPart(say.voicemod(), token->mutable_voice_mod());
    }
  }
  return true;
}

bool TokenizeAndClassifyGrm::Tokenize(Utterance* utterance,
                                      const std::string& text) {
  if (text.empty()) return true;
  if (!tts::TokenizeAndClassifyGrm::ReadsInPieces(text, kMaxPieceBytes)) {
    // One piece, within the budget of the piece (a fresh one unless a
    // caller opened it).
    tts::TextWorkScope work;
    // A piece recorded by a caller that opened the budget is left as it is.
    if (work.budget()->piece().empty()) work.budget()->set_piece(text);
    // A spent budget counts as success without tokens; every other failure ends the run.
    return TokenizePiece(utterance, text, 0) || LeftOut(*work.budget());
  }
  // A long text runs through the cascade in the pieces that the engine's
  // tokenizer cuts it into, each within a budget of its own, so that the
  // work grows with the length of the text; the tokens of a piece count
  // their text positions from the start of the whole text. The cascade
  // reads every byte of a piece, so the pieces are bounded in bytes.
  uint32_t offset = 0;
  for (const auto& range :
       tts::TokenizeAndClassifyGrm::BytePieces(text, kMaxPieceBytes)) {
    const std::string piece =
        text.substr(range.first, range.second - range.first);
    // Declared before the scope that uses it, so it is destroyed after the scope has ended.
    tts::TextWorkBudget budget;
    budget.set_piece(piece);
    tts::TextWorkScope work(&budget);
    if (!TokenizePiece(utterance, piece, offset) && !LeftOut(budget)) {
      return false;
    }
    // Advanced even when the piece was left out, so later tokens keep their true positions. With
    // pieces of 300, 200 and 50 positions the offsets are 0, 300 and 500. The unit is text
    // positions, not the bytes by which the text was cut.
    offset += tts::TextPositionLength(piece);
  }
  return true;
}

bool TokenizeAndClassifyGrm::LeftOut(const tts::TextWorkBudget& budget) {
  // A piece that spent its budget (its record written where it was spent)
  // is left out; the text goes on with the next piece.
  return budget.Spent();
}

// Applies the cascade to one piece. `current` starts as the text, becomes the best output of each
// rule in turn, and is finally parsed into tokens. No token is added before all rules have
// succeeded.
bool TokenizeAndClassifyGrm::TokenizePiece(Utterance* utterance,
                                           const std::string& text,
                                           uint32_t offset) {
  fst::StdVectorFst current;
  fst::StringCompiler<fst::StdArc> compiler(fst::TokenType::BYTE);
  // The FST gets one arc per byte, so a character of three bytes in UTF-8 takes three arcs; the
  // rules work on bytes too.
  compiler(text, &current);
  // The budget of the text's piece, or one of this tokenization's own: a
  // rule that spends it has written the one record.
  tts::TextWorkScope work;
  for (size_t i = 0; i < fsts_.size(); ++i) {
    const fst::Fst<fst::StdArc>& rule = *fsts_[i];
    // A look-ahead rule numbers its input labels in its own way, so the input must be renumbered
    // to match before the two are composed.
    if (lookahead_[i] &&
        !nlp_fst::grm_utils::RelabelForLookAhead(rule, &current)) {
      KELVO_LOG_ERROR("Failed to relabel input FST (unknown type: %s).",
                      rule.Type().c_str());
      return false;
    }
    // Bounded by the work one text may make; a look-ahead rule read as it
    // means.
    fst::StdVectorFst composed;
    std::string bound_error;
    if (!tts::ComposeTextWithRule(current, rule,
                                  tts::ComposeFilterChoice::kAuto,
                                  lookahead_[i], &composed, &bound_error)) {
      // A spent budget and a real failure return the same false; the different records, and
      // LeftOut in the caller, keep them apart.
      if (tts::TextWorkSpent()) {
        tts::ReportTextWorkSpent("Tokenization with rule " + loaded_names_[i],
                                 text);
      } else {
        KELVO_LOG_ERROR("Failed to tokenize input: [%s] with rule %s: %s.",
                        text.c_str(), loaded_names_[i].c_str(),
                        bound_error.c_str());
      }
      return false;
    }
    // A rule used in place whose state failed its checks when the
    // composition reached it (recorded there): its paths are not the rule's.
    if (composed.Properties(fst::kError, false)) {
      KELVO_LOG_ERROR("Failed to apply the damaged rule %s.",
                      loaded_names_[i].c_str());
      return false;
    }
    // An empty composition means that the rule does not accept this input.
    if (composed.Start() == fst::kNoStateId) {
      KELVO_LOG_ERROR("Failed to tokenize input: [%s]", text.c_str());
      return false;
    }
    std::string error;
    // Only the single best path goes on, so a later rule cannot revive an alternative that was
    // dropped here.
    if (!nlp_fst::BestPath(composed, &current, &error)) {
      if (tts::TextWorkSpent()) {
        tts::ReportTextWorkSpent("Tokenization with rule " + loaded_names_[i],
                                 text);
      } else {
        KELVO_LOG_ERROR("Failed to tokenize input: [%s] with rule %s: %s.",
                        text.c_str(), loaded_names_[i].c_str(), error.c_str());
      }
      return false;
    }
  }
  const int first = utterance->uttp_.tokens_size();
  if (!ProtobufParser(&current).Parse(utterance, true, true)) {
    KELVO_LOG_ERROR("Error in reading token string.");
    return false;
  }
  if (offset == 0) return true;
  // Starts at this piece's first token, as the tokens of earlier pieces have been shifted already;
  // adding the offset twice would move them too far. Unset positions stay unset.
  for (int t = first; t < utterance->uttp_.tokens_size(); ++t) {
    Token* token = utterance->mutable_token(t);
    if (token->has_start_index()) {
      token->set_start_index(token->start_index() + offset);
    }
    if (token->has_end_index()) {
      token->set_end_index(token->end_index() + offset);
    }
  }
  return true;
}

// Completes what the grammar left open in the tokens from `first` on. A token with neither name
// nor type becomes a semiotic class, and one with a name but no type is looked up by its spelling;
// a named token that has a type keeps it.
void TokenizeAndClassifyGrm::ClassifyNewTokens(int first,
                                               Utterance* utterance) const {
  const LanguageLocale no_locale;
  const LanguageLocale& locale = locale_ != nullptr ? *locale_ : no_locale;
  for (int i = first; i < utterance->uttp_.tokens_size(); ++i) {
    Token* token = utterance->mutable_token(i);
    if (!token->has_name() && !token->has_type()) {
      token->set_type(Token::SEMIOTIC_CLASS);
    }
    if (token->has_letters() || token->has_verbatim()) {
      const std::string text =
          token->has_letters() ? token->letters() : token->verbatim();
      // Letters that the lexicon knows as a word are read as that word. With the spelling "tan" in
      // the lexicon, letters "TAN" become a token named "TAN" with spelling "tan".
      if (lexicon_ != nullptr &&
          lexicon_->HasSpelling(Utf8ToLower(locale, text))) {
        token->set_name(text);
        token->clear_letters();
        token->clear_verbatim();
        // Needs the name set just above, and overwrites a type given earlier, including the
        // semiotic class from the first step.
        ClassifyTokenBySpelling(lexicon_, locale_, token);
      }
    } else if (token->has_name() && !token->has_type()) {
      ClassifyTokenBySpelling(lexicon_, locale_, token);
    }
  }
}

bool TokenizeAndClassifyGrm::AddMarkupWord(const std::string& id,
                                           const std::string& variant,
                                           Utterance* utterance) {
  const tts::Lexicon* lexicon = nullptr;
  // The system lexicon comes first, so a user word with the same id does not replace its entry
  // here.
  if (lexicon_ != nullptr && lexicon_->HasWord(id)) {
    lexicon = lexicon_;
  } else if (utterance->user_lexicon()->HasWord(id)) {
    lexicon = utterance->user_lexicon();
  }
  if (lexicon == nullptr) {
    KELVO_LOG_ERROR("Wordid %s (specified via markup) not in lexicon",
                    id.c_str());
    // An unknown id is an error and not a word to be guessed: ProcessSay passes the false on and
    // the whole run fails.
    return false;
  }
  Token* token = utterance->AddToken();
  token->set_wordid(id);
  token->set_type(Token::WORD);
  if (!variant.empty()) {
    tts::LexicalWord word;
    // The variant is checked in the lexicon that supplied the id; without a variant the token
    // leaves the choice open.
    if (!lexicon->GetWord(id, &word)) return false;
    if (!word.HasPronunciation(variant)) {
      KELVO_LOG_ERROR("Variant %s of word %s (from markup) not in lexicon",
                      variant.c_str(), id.c_str());
      return false;
    }
    token->set_variant(variant);
  }
  return true;
}

// Gives words spelled with a stress mark a second chance: the mark tells which syllable is
// stressed, and the lexicon is searched for the bare spelling with a pronunciation stressed there.
void TokenizeAndClassifyGrm::ResolveStressedSpellings(
    Utterance* utterance) const {
  const std::string& mark = phonology_definitions_->spelling_stress_mark();
  for (int i = 0; i < utterance->uttp_.tokens_size(); ++i) {
    Token* token = utterance->mutable_token(i);
    // Only tokens that found no word by their marked spelling are tried.
    if (token->type() != Token::EXL ||
        token->spelling().find(mark) == std::string::npos) {
      continue;
    }
    std::string vowel;
    int syllable = -1;
    if (tts::SetStressFromSpelling(*phonology_definitions_, token->spelling(),
                                   &vowel, &syllable)) {
      const std::string bare =
          tts::RemoveStressMarks(token->spelling(), mark, "");
      std::vector<tts::LexicalWord> words;
      if (lexicon_ != nullptr) lexicon_->GetWordsFromSpelling(bare, &words);
      bool found = false;
      for (const tts::LexicalWord& word : words) {
        for (const auto& entry : word.pronunciations()) {
          const tts::LexicalPronunciation& pronunciation = entry.second;
          // The syllable index counts from 0, so index 1 needs at least two syllables, of which
          // the second has stress 1. The count is tested before the syllable is read, and the
          // first match in lexicon order wins.
          if (syllable >= 0 && pronunciation.num_syllables() > syllable &&
              pronunciation.syllable(syllable).stress() == 1) {
            token->set_wordid(word.id());
            token->set_type(Token::WORD);
            found = true;
            break;
          }
        }
        if (found) break;
      }
    }
    // Still unresolved, so the marked spelling is kept separately to preserve the stress for later
    // steps.
    if (token->type() == Token::EXL) {
      token->set_spelling_with_stress(token->spelling());
    }
  }
}

void TokenizeAndClassifyGrm::AddBoundaryToken(Utterance* utterance) {
  Token* token = utterance->AddToken();
  token->set_type(Token::PUNCT);
  // Sets the name explicitly to empty, so the token counts as having a name.
  token->set_name("");
  token->set_phrase_break(true);
}

bool TokenizeAndClassifyGrmModule::Setup(ProjectFile* project) {
  tts::GrmManager* grammar = nullptr;
  // The tokenizer owns the grammar from here on, so the returns below need no clean-up.
  if (!LoadAlgorithmGrammar(project, "tokenize_and_classify", &tokenizer_,
                            &grammar)) {
    return false;
  }
  tts::EngineConfig config;
  if (!LoadEngineConfig(project, &config)) return false;
  const std::shared_ptr<const tts::PhonologyDefinitions>& definitions =
      system_->phonology()->shared_definitions();
  // Kept as a member because the tokenizer holds only a pointer to it and reads it in every run.
  locale_.reset(
      new LanguageLocale(LocaleForLanguageCode(definitions->language())));
  // Passes the grammar that the tokenizer already holds; SetGrmManager recognizes the same pointer
  // and deletes nothing, and `false` keeps the ownership as it was.
  return tokenizer_.Setup(grammar, false, config.textnorm(), definitions,
                          locale_.get(), system_->lexicon());
}

bool TokenizeAndClassifyGrmModule::Run(Utterance* utterance) {
  return tokenizer_.Run(utterance);
}

}  // namespace kelvo
}  // namespace zovoru
