/*
 * Walks the tokens of an utterance from left to right and settles each known homograph in place.
 * ResolveToken looks the text up in the shared map and hands the list of readings to
 * ResolveHomograph, which runs its tests from the most specific to the fallback. A test that holds
 * calls ApplyDefinition; if that fails the token keeps its content and the search goes on with the
 * next candidate. Because tokens change as the walk proceeds, a later token sees its left
 * neighbours already resolved. Setup must come before Apply, which without a map changes no
 * reading.
 */
#include "zovoru/tts/engine/textnorm/homograph_resolution/resolve_token_homographs.h"

#include <google/protobuf/text_format.h>

#include "base/logging.h"
#include "strings/split.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"
#include "zovoru/tts/engine/textnorm/utils/token_utils.h"

namespace zovoru {
namespace tts {
namespace {

// Exact, case-sensitive comparison, so a stop word "very" does not cover "Very".
bool Contains(const google::protobuf::RepeatedPtrField<std::string>& list,
              const std::string& text) {
  for (const std::string& entry : list) {
    if (entry == text) return true;
  }
  return false;
}

// The text a pattern word is compared with: the spelling when not empty,
// else the name.
const std::string& TokenText(const Token& token) {
  return token.spelling().empty() ? token.name() : token.spelling();
}

}  // namespace

ResolveTokenHomographs::ResolveTokenHomographs()
    : GrmAlgorithm("resolve_token_homographs") {}

// Copies the map into shared ownership, so the caller's map may change or go away afterwards.
bool ResolveTokenHomographs::Setup(const GrmManager* grm_manager,
                                   const HomographMap& homographs) {
  return Setup(grm_manager, std::make_shared<const HomographMap>(homographs));
}

bool ResolveTokenHomographs::Setup(
    const GrmManager* grm_manager,
    std::shared_ptr<const HomographMap> homographs) {
  homographs_ = std::move(homographs);
  set_grm_manager(grm_manager);
  return Init();
}

// The finished map is handed over as a pointer to const, which picks the sharing overload and
// avoids a second copy of the definitions.
bool ResolveTokenHomographs::SetupFromDefinitions(
    const GrmManager* grm_manager, const HomographDefinitions& definitions) {
  auto map = std::make_shared<HomographMap>();
  ResolveHomographsSimple::BuildHomographMap(definitions, map.get());
  return Setup(grm_manager, std::move(map));
}

bool ResolveTokenHomographs::Apply(Utterance* utterance,
                                   bool diagnostics) const {
  TextnormDiagnostics* record = GetTextnormDiagnostics(utterance, diagnostics);
  LinguisticStructure* structure = utterance->mutable_linguistic();
  for (int i = 0; i < structure->tokens_size(); ++i) {
    Token* token = structure->mutable_tokens(i);
    Context context{utterance, structure, i, token, record};
    // A skipped token is left alone only if it already has a word id. One marked skip without an
    // id still goes through resolution below.
    if (token->skip() && !token->wordid().empty()) {
      if (record != nullptr) {
        DiagnosticsLog(name(), record)
            .Append("Skipping resolution for token [")
            .AppendToken(*token)
            .Append("]");
      }
    } else if (!token->spelling().empty()) {
      // The spelling takes precedence over the name. A token with a name alone is looked up only
      // when it is verbatim, so ordinary unspelled tokens stay untouched.
      ResolveToken(context, token->spelling());
    } else if (!token->name().empty() && token->has_verbatim()) {
      ResolveToken(context, token->name());
    }
  }
  return true;
}

void ResolveTokenHomographs::ResolveToken(const Context& context,
                                          const std::string& key) const {
  if (homographs_ == nullptr) return;
  auto found = homographs_->find(key);
  // An empty list is turned away here because ResolveHomograph falls back to list[0] and relies on
  // at least one entry.
  if (found == homographs_->end() || found->second.empty()) return;
  // The key is copied: it may be the token's own field.
  if (!context.token->has_spelling()) context.token->set_spelling(key);
  ResolveHomograph(context, found->second);
}

// The suffix has to begin with the bracket that closes the word id: "] as sentence final." gives
// "Resolving [...] to [b] as sentence final.". Nothing is traced when the definition could not be
// applied, so the caller can go on to another candidate.
bool ResolveTokenHomographs::ApplyWithTrace(
    const Context& context, const HomographDefinition& definition,
    const std::string& suffix) const {
  // The trace shows the token as it was before the reading was applied.
  const Token before = *context.token;
  if (!ApplyDefinition(context, definition, definition.spelling())) {
    return false;
  }
  if (context.diagnostics != nullptr) {
    DiagnosticsLog(name(), context.diagnostics)
        .Append("Resolving [")
        .AppendToken(before)
        .Append("] to [")
        .Append(definition.wordid())
        .Append(suffix);
  }
  return true;
}

// Each numbered step goes through the whole list before the next step starts. A later definition
// that passes an early test therefore beats an earlier definition that would pass a later test.
// Within a step the order of the list decides.
void ResolveTokenHomographs::ResolveHomograph(
    const Context& context,
    const std::vector<HomographDefinition>& list) const {
  const LinguisticStructure& structure = *context.structure;
  const int i = context.index;
  const int count = structure.tokens_size();

  // 1. One rule.
  if (list.size() == 1) {
    // The trace is written before the reading is applied, while the token still shows its original
    // content. The conditions of a sole definition are not looked at.
    if (context.diagnostics != nullptr) {
      DiagnosticsLog(name(), context.diagnostics)
          .Append("Resolving [")
          .AppendToken(*context.token)
          .Append("] to [")
          .Append(list[0].wordid())
          .Append("] as there is only one rule.");
    }
    ApplyDefinition(context, list[0], list[0].spelling());
    return;
  }

  // 2. Accessibility level.
  if (ResolveByA11yLevel(context, list)) return;

  // 3. Whole-phrase context.
  for (const HomographDefinition& definition : list) {
    // An explicit index says which word of the pattern is the homograph. Without one, MatchContext
    // searches the pattern for the token's spelling.
    for (const HomographContext& phrase : definition.context()) {
      const std::vector<std::string> words = SplitAtBlanks(phrase.pattern());
      const bool matched =
          phrase.has_index()
              ? MatchContextAt(context, words, phrase.full_match_only(),
                               phrase.index())
              : MatchContext(context, words, phrase.full_match_only());
      if (!matched) continue;
      // Copied for the trace, since applying a translation rule clears the spelling and changes
      // the type.
      const Token before = *context.token;
      if (!ApplyDefinition(context, definition, definition.spelling())) {
        continue;
      }
      if (context.diagnostics != nullptr) {
        DiagnosticsLog log(name(), context.diagnostics);
        log.Append("Resolving [")
            .AppendToken(before)
            .Append("] to [")
            .Append(definition.wordid())
            .Append("] based on large context [")
            .Append(phrase.pattern())
            .Append("]");
        if (phrase.has_index()) {
          log.Append(" index [")
              .Append(static_cast<float>(phrase.index()))
              .Append("]");
        }
      }
      return;
    }
  }

  // Neighbouring tokens, punctuation counting as none.
  const Token* previous = nullptr;
  const Token* next = nullptr;
  // A null pointer stands for either the edge of the token list or a punctuation token. Step 6
  // relies on this: a homograph right after a comma counts as sentence initial.
  if (i - 1 >= 0 && structure.tokens(i - 1).type() != Token::PUNCT) {
    previous = &structure.tokens(i - 1);
  }
  if (i + 1 < count && structure.tokens(i + 1).type() != Token::PUNCT) {
    next = &structure.tokens(i + 1);
  }
  // The class names are read before any definition changes the token.
  const std::string previous_class =
      previous != nullptr ? SemioticClassName(*previous) : std::string();
  const std::string next_class =
      next != nullptr ? SemioticClassName(*next) : std::string();
  // Here next is null although token i + 1 exists, so that token is punctuation and the one behind
  // it is looked at. For "lead" "," "3" with i = 0 and count = 3, the test 0 < 1 holds and the
  // class of "3" is read.
  const std::string after_next_class =
      next == nullptr && i < count - 2
          ? SemioticClassName(structure.tokens(i + 2))
          : std::string();

  // 4. Neighbouring semiotic classes.
  for (const HomographDefinition& definition : list) {
    // The classes to the left of the homograph are tried before those to its right, within the
    // same definition.
    for (const std::string& semclass : definition.follow_semclass()) {
      if (previous != nullptr && previous_class == semclass &&
          ApplyWithTrace(context, definition,
                         "] based on previous semclass [" + semclass + "]")) {
        return;
      }
    }
    for (const std::string& semclass : definition.before_semclass()) {
      if (next == nullptr) {
        // The bound is repeated because after_next_class is also empty when there is no token at i
        // + 2. An empty class name in a definition would otherwise match at the end of the list.
        if (i < count - 2 && after_next_class == semclass &&
            ApplyWithTrace(
                context, definition,
                "] based on semclass after sil [" + semclass + "]")) {
          return;
        }
      } else if (next_class == semclass &&
                 ApplyWithTrace(
                     context, definition,
                     "] based on next semclass [" + semclass + "]")) {
        return;
      }
    }
  }

  // 5. Neighbouring words.
  for (const HomographDefinition& definition : list) {
    // The search is repeated for each definition since each has its own stop words. Unlike
    // previous and next above, these neighbours may lie several tokens away and beyond
    // punctuation.
    const Token* previous_word =
        FindNeighbourToken(context, -1, definition.stop_word());
    const Token* next_word =
        FindNeighbourToken(context, +1, definition.stop_word());
    // The names are copied: applying a definition may change the tokens.
    for (const std::string& word : definition.follow_word()) {
      if (previous_word == nullptr) break;
      // A neighbour matches by spelling or by name, so a definition can ask for the normalized
      // form "very" or the written form "Very".
      if (word != previous_word->spelling() && word != previous_word->name()) {
        continue;
      }
      const std::string shown = previous_word->name();
      if (ApplyWithTrace(context, definition,
                         "] based on previous word [" + shown + "]")) {
        return;
      }
    }
    for (const std::string& word : definition.before_word()) {
      if (next_word == nullptr) break;
      if (word != next_word->spelling() && word != next_word->name()) continue;
      const std::string shown = next_word->name();
      if (ApplyWithTrace(context, definition,
                         "] based on next word [" + shown + "]")) {
        return;
      }
    }
  }

  // 6. Sentence position.
  for (const HomographDefinition& definition : list) {
    // When a definition has both flags and the token stands alone, the initial test is taken and
    // the final one is not reached for that definition.
    if (previous == nullptr && definition.sentence_initial()) {
      if (ApplyWithTrace(context, definition, "] as sentence initial.")) {
        return;
      }
    } else if (next == nullptr && definition.sentence_final()) {
      if (ApplyWithTrace(context, definition, "] as sentence final.")) return;
    }
  }

  // 7. Capitalized neighbours.
  for (const HomographDefinition& definition : list) {
    // Uses the adjacent tokens of step 4, not the word search of step 5, so a stop word or
    // punctuation in between prevents a match.
    if (previous != nullptr && definition.follow_proper() &&
        IsCapitalizedWord(*previous)) {
      if (ApplyWithTrace(context, definition,
                         "] as previous word is proper.")) {
        return;
      }
    } else if (next != nullptr && definition.before_proper() &&
               IsCapitalizedWord(*next)) {
      if (ApplyWithTrace(context, definition, "] as next word is proper.")) {
        return;
      }
    }
  }

  // 8. Case-sensitive text.
  for (const HomographDefinition& definition : list) {
    // Compares with the name, not the spelling. For a token named "Lead" and spelled "lead", the
    // text "Lead" holds and "lead" does not.
    if (!definition.has_text() || definition.text() != context.token->name()) {
      continue;
    }
    const Token before = *context.token;
    // The case-sensitive text, not the definition's spelling, is what a translation rule receives
    // here.
    if (ApplyDefinition(context, definition, definition.text())) {
      if (context.diagnostics != nullptr) {
        DiagnosticsLog(name(), context.diagnostics)
            .Append("Resolving [")
            .AppendToken(before)
            .Append("] to [")
            .Append(definition.wordid())
            .Append("] by case-sensitive text.");
      }
      return;
    }
  }

  // 9. Part of speech.
  if (context.token->has_syntax() && context.token->syntax().has_category()) {
    const std::string category = context.token->syntax().category();
    for (const HomographDefinition& definition : list) {
      for (const std::string& entry : definition.pos_category()) {
        // The outer loop runs over definitions, so the order of the list outranks the order of the
        // categories inside a definition.
        if (entry == category &&
            ApplyWithTrace(context, definition,
                           "] based on POS category [" + category + "]")) {
          return;
        }
      }
    }
  }

  // 10. Role rules.
  if (ResolveByRoleRules(context, list)) return;

  // 11. Default.
  for (const HomographDefinition& definition : list) {
    // Several definitions may be marked default. They are tried in list order until one can be
    // applied.
    if (!definition.is_default()) continue;
    const Token before = *context.token;
    if (ApplyDefinition(context, definition, definition.spelling())) {
      if (context.diagnostics != nullptr) {
        DiagnosticsLog(name(), context.diagnostics)
            .Append("Resolving [")
            .AppendToken(before)
            .Append("] to default: [")
            .Append(definition.wordid())
            .Append("]");
      }
      return;
    }
  }

  // 12. Fallback.
  ApplyDefinition(context, list[0], list[0].spelling());
}

// Picks the lowest definition level that is not below the level of the say the token came from.
// With a say at intermediate and definitions at basic, intermediate and all, basic is too low and
// intermediate wins over all. A false result sends the caller on to the context tests.
bool ResolveTokenHomographs::ResolveByA11yLevel(
    const Context& context,
    const std::vector<HomographDefinition>& list) const {
  const Token& token = *context.token;
  // The parent links the token to its say, and -1 counts as no parent.
  if (!token.has_links() || !token.links().has_parent() ||
      token.links().parent() == -1) {
    return false;
  }
  // A parent outside the say list skips the step.
  const int say_index = token.links().parent();
  const Sentence& sentence = context.utterance->sentence();
  if (say_index < 0 || say_index >= sentence.say_size()) return false;
  const Say& say = sentence.say(say_index);
  if (!say.has_textnorm_level()) return false;
  const int level = static_cast<int>(say.textnorm_level());
  const HomographDefinition* best = nullptr;
  for (const HomographDefinition& definition : list) {
    if (!definition.has_textnorm_level()) continue;
    const int candidate = static_cast<int>(definition.textnorm_level());
    if (candidate < level) continue;
    // The strict comparison keeps the earlier definition when two have the same level.
    if (best == nullptr ||
        candidate < static_cast<int>(best->textnorm_level())) {
      best = &definition;
    }
  }
  if (best == nullptr) return false;
  // Written before the definition is applied, so the token is shown in its original form without a
  // copy. A translation rule is named in place of the word id.
  if (context.diagnostics != nullptr) {
    DiagnosticsLog log(name(), context.diagnostics);
    log.Append("Resolving [").AppendToken(token).Append("] ");
    if (best->has_translation_rule()) {
      log.Append("using translation rule [")
          .Append(best->translation_rule())
          .Append("] based on a11y level.");
    } else {
      log.Append("to [")
          .Append(best->wordid())
          .Append("] based on a11y level.");
    }
  }
  return ApplyDefinition(context, *best, best->spelling());
}

bool ResolveTokenHomographs::ResolveByRoleRules(
    const Context& context,
    const std::vector<HomographDefinition>& list) const {
  // The check for roles comes first so that the neighbours are not gathered for lists the rules
  // cannot tell apart.
  if (role_rules_ == nullptr || role_rules_->empty() ||
      !HomographRoleRules::HasRoles(list)) {
    return false;
  }
  // The tokens of the phrase on each side, the nearest first, up to
  // punctuation.
  const LinguisticStructure& structure = *context.structure;
  std::vector<HomographRoleRules::Unit> before, after;
  HomographRoleRules::GatherUnits(
      context.index, structure.tokens_size(),
      [&structure](int k, HomographRoleRules::Unit* unit) {
        const Token& token = structure.tokens(k);
        // Returning false ends the phrase on this side. A token behind a comma is thus invisible
        // to the role rules, although step 5 can still reach it.
        if (token.type() == Token::PUNCT) return false;
        unit->spelling = TokenText(token);
        unit->capitalized = IsCapitalizedWord(token);
        unit->semclass = SemioticClassName(token);
        return true;
      },
      &before, &after);
  int rule = -1;
  const HomographDefinition* chosen =
      role_rules_->Choose(list, before, after, &rule);
  // The rule number filled in by Choose is used only for the trace. If the chosen reading cannot
  // be applied, the result is false and the default step follows.
  return chosen != nullptr &&
         ApplyWithTrace(context, *chosen,
                        "] based on " + role_rules_->Describe(rule));
}

// Returns true only when the token was changed. A translation rule takes precedence over a word id
// in the same definition, and a definition with neither reports false, after a diagnostic note if
// those are on.
bool ResolveTokenHomographs::ApplyDefinition(
    const Context& context, const HomographDefinition& definition,
    const std::string& text) const {
  Token* token = context.token;
  if (definition.has_translation_rule()) {
    const std::string& rule = definition.translation_rule();
    std::string output;
    if (!Rewrite(rule, text, &output, context.diagnostics)) {
      // A piece whose budget is spent has its one record.
      if (!TextWorkSpent()) {
        LOG(ERROR) << "Failed to rewrite homograph [" << token->spelling()
                   << "] with rule " << rule << ".";
      }
      return false;
    }
    // Merged into a copy, so that a failed merge leaves the token intact.
    Token merged;
    CopyOwningEachPart(*token, &merged);
    if (!google::protobuf::TextFormat::MergeFromString(output, &merged)) {
      LOG(ERROR) << "Failed to merge grammar output [" << output << "]";
      return false;
    }
    // Set after the merge, so the grammar output cannot override the type. The spelling is dropped
    // because the token is now described by its merged fields; what the output does not mention,
    // such as the name, is kept.
    merged.set_type(Token::SEMIOTIC_CLASS);
    merged.clear_spelling();
    token->Swap(&merged);
    return true;
  }
  if (!definition.wordid().empty()) {
    token->set_type(Token::HOMOGRAPH);
    token->set_wordid(definition.wordid());
    return true;
  }
  if (context.diagnostics != nullptr) {
    DiagnosticsLog(name(), context.diagnostics)
        .Append("Matching context [")
        .Append(text)
        .Append("] for token [")
        .Append(token->DebugString())
        .Append("] without resolution.");
  }
  return false;
}

// The first occurrence of the spelling anchors the phrase. In "lead the lead" that is position 0,
// so the homograph as the third word is matched only through an explicit index of 2.
bool ResolveTokenHomographs::MatchContext(
    const Context& context, const std::vector<std::string>& pattern,
    bool full_match_only) const {
  const std::string& spelling = context.token->spelling();
  for (size_t k = 0; k < pattern.size(); ++k) {
    if (pattern[k] == spelling) {
      return MatchContextAt(context, pattern, full_match_only,
                            static_cast<int>(k));
    }
  }
  LOG(ERROR) << "Could not find homograph [" << spelling << "] in phrase";
  return false;
}

bool ResolveTokenHomographs::MatchContextAt(
    const Context& context, const std::vector<std::string>& pattern,
    bool full_match_only, int position) const {
  const LinguisticStructure& structure = *context.structure;
  // Lines the pattern up so that its word at `position` falls on the homograph: for "the lead"
  // with position 1 and the token at index 1, start is 0. The subtraction is done in 64 bits
  // because the index comes from the definitions and may be extreme.
  const int64_t start = static_cast<int64_t>(context.index) - position;
  const int64_t n = static_cast<int64_t>(pattern.size());
  // A pattern that would stick out at either end of the token list cannot match, which also keeps
  // every index in the loop below within range.
  if (start < 0 || n == 0 || start + n > structure.tokens_size()) {
    return false;
  }
  for (int64_t k = 0; k < n; ++k) {
    if (pattern[k] !=
        TokenText(structure.tokens(static_cast<int>(start + k)))) {
      return false;
    }
  }
  // A full match also demands that each token outside the pattern is a phrase break, so the phrase
  // has to stand alone in the utterance.
  if (!full_match_only) return true;
  for (int j = 0; j < structure.tokens_size(); ++j) {
    if (j >= start && j < start + n) continue;
    if (!structure.tokens(j).phrase_break()) return false;
  }
  return true;
}

// Walks from the homograph in the direction of step and returns the nearest acceptable token, or
// null at the edge of the list.
const Token* ResolveTokenHomographs::FindNeighbourToken(
    const Context& context, int step,
    const google::protobuf::RepeatedPtrField<std::string>& stop_words) const {
  const LinguisticStructure& structure = *context.structure;
  for (int k = context.index + step; k >= 0 && k < structure.tokens_size();
       k += step) {
    const Token& token = structure.tokens(k);
    // Spelling and name are tested separately: a token whose spelling is a stop word is still
    // returned if its name is not one. Punctuation is barred only from the test by name.
    if (token.has_spelling() && !Contains(stop_words, token.spelling())) {
      return &token;
    }
    if (token.type() != Token::PUNCT && !token.name().empty() &&
        !Contains(stop_words, token.name())) {
      return &token;
    }
  }
  return nullptr;
}

}  // namespace tts
}  // namespace zovoru
