/*
 * Gives each unresolved homograph of an utterance a word id by choosing one of the readings its
 * spelling has in the homograph map. Apply walks the words in order, and ResolveWord gathers a
 * word's neighbours, token and readings in a Frame and hands it to the Resolve steps in turn. The
 * first step that finds a reading calls Select, which writes the id, and the later steps are not
 * tried. When no step decides, the reading marked as default is taken, or else the first one. Init
 * supplies the map and so has to run before Apply, and the order of the definitions in it settles
 * ties.
 */
#include "zovoru/tts/engine/textnorm/base/resolve_homographs_simple.h"

#include <list>
#include <utility>

#include "base/logging.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"
#include "zovoru/tts/engine/textnorm/utils/token_utils.h"

namespace zovoru {
namespace tts {
namespace {

const char kSilence[] = "sil";

// Built during static initialisation, before any thread starts.
const std::vector<std::string>& DefaultMorphosyntacticPrecedence() {
  // The vector is allocated once and not deleted, so the reference handed out stays valid even
  // while other static objects are being destroyed at exit.
  static const std::vector<std::string>* const kDefault =
      new std::vector<std::string>{"POS",           "gender", "number",
                                   "gender-number", "case",   "BASE_FORM",
                                   "animacy",       "person", "suppletive"};
  return *kDefault;
}
const std::vector<std::string>& kDefaultMorphosyntacticPrecedence =
    DefaultMorphosyntacticPrecedence();

// A pause is known by its id and not by its spelling or type. A homograph that still awaits its id
// is therefore not taken for one.
bool IsSilence(const Word& word) {
  return word.has_id() && word.id() == kSilence;
}

// Empty pieces are dropped, so "a  b" split at " " gives "a" and "b", and an empty text gives no
// pieces. The delimiter must not be empty: `start` would then stop advancing and the loop would
// not end.
std::vector<std::string> SplitSkipEmpty(const std::string& text,
                                        const std::string& delimiter) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // After the last piece `end` is the size of the text, so adding the delimiter's length takes
  // `start` past it and ends the loop. For "a b", `start` goes 0, 2, 4 against a size of 3.
  while (start <= text.size()) {
    size_t end = text.find(delimiter, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + delimiter.size();
  }
  return pieces;
}

// The token that the word's parent link names; null without a (valid) link.
const Token* TokenOfWord(const LinguisticStructure& structure,
                         const Word& word) {
  if (!word.has_links() || !word.links().has_parent()) return nullptr;
  const int parent = word.links().parent();
  if (parent < 0 || parent >= structure.tokens_size()) return nullptr;
  return &structure.tokens(parent);
}

// A word without a token has an empty class name, so callers can compare the result without
// testing the link first.
std::string SemioticClassOfWord(const LinguisticStructure& structure,
                                const Word& word) {
  const Token* token = TokenOfWord(structure, word);
  return token == nullptr ? std::string() : SemioticClassName(*token);
}

// Capitals are looked for in the name of the word's token, not in the word's spelling. A word
// without a token does not count as proper.
bool IsProperWord(const LinguisticStructure& structure, const Word& word) {
  const Token* token = TokenOfWord(structure, word);
  return token != nullptr && IsCapitalizedWord(*token);
}

bool Contains(const google::protobuf::RepeatedPtrField<std::string>& list,
              const std::string& text) {
  for (const std::string& entry : list) {
    if (entry == text) return true;
  }
  return false;
}

}  // namespace

// If several readings are marked as default the first one wins, and null means that none is. The
// result points into `definitions` and is valid only as long as that vector is unchanged.
const HomographDefinition* DefaultHomographDefinition(
    const std::vector<HomographDefinition>& definitions) {
  for (const HomographDefinition& definition : definitions) {
    if (definition.is_default()) return &definition;
  }
  return nullptr;
}

// Holds for one leading ASCII capital with no other ASCII capital after it: "Paris" passes, while
// "I" (too short), "USA" and "PhD" do not.
bool IsCapitalizedWord(const Token& token) {
  if (token.type() != Token::WORD && token.type() != Token::HOMOGRAPH &&
      token.type() != Token::EXL) {
    return false;
  }
  if (!token.has_name()) return false;
  const std::string& name = token.name();
  // The test works on bytes. A name that starts with a non-ASCII letter, such as "Élan", fails
  // here because its first byte lies outside A to Z.
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'Z') return false;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] >= 'A' && name[i] <= 'Z') return false;
  }
  return true;
}

namespace homograph_internal {

// `anchor` is the homograph's position within the pattern, counted from 0. With index 4 and anchor
// 1, a pattern of three words is compared with words 3, 4 and 5. An anchor of -1 means that the
// position is found from the homograph's spelling.
bool MatchesPattern(const LinguisticStructure& structure, int index,
                    const std::vector<std::string>& pattern, int anchor,
                    bool full_match_only) {
  if (pattern.empty()) return false;
  if (index < 0 || index >= structure.words_size()) return false;
  int position = anchor;
  if (position == -1) {
    const std::string& spelling = structure.words(index).spelling();
    // Only the first place where the spelling occurs is tried. A pattern that contains the
    // homograph twice needs an explicit anchor to match at the second place.
    for (size_t k = 0; k < pattern.size(); ++k) {
      if (pattern[k] == spelling) {
        position = static_cast<int>(k);
        break;
      }
    }
    if (position == -1) return false;
  }
  // The anchor can come straight from a definition and have any value, so the subtraction is done
  // in 64 bits, where it cannot overflow.
  const int64_t start = static_cast<int64_t>(index) - position;
  if (start < 0) return false;
  const int64_t n = static_cast<int64_t>(pattern.size());
  for (int64_t k = 0; k < n; ++k) {
    // This bound has to be tested before the cast below, since `start + k` may not fit an int when
    // the anchor is a large negative number.
    if (start + k >= structure.words_size()) return false;
    const Word& word = structure.words(static_cast<int>(start + k));
    // Words and pattern are compared place by place and silences are not skipped, so a pause
    // between two words normally breaks the match.
    if (!word.has_spelling() || word.spelling() != pattern[k]) return false;
  }
  if (!full_match_only) return true;
  // For a full match everything outside the pattern's range must be silence, so pauses before and
  // after the words do no harm but a single further word does.
  for (int j = 0; j < structure.words_size(); ++j) {
    if (j >= start && j < start + n) continue;
    if (!IsSilence(structure.words(j))) return false;
  }
  return true;
}

// Passes over stop words and words without a spelling, however many there are, and does not stop
// at silences as such. It can therefore reach across a pause, which the `previous` and `next` of a
// Frame do not. `direction` is -1 or +1.
const Word* FindNeighbourWord(
    const LinguisticStructure& structure, int index, int direction,
    const google::protobuf::RepeatedPtrField<std::string>& stop_words) {
  for (int j = index + direction; j >= 0 && j < structure.words_size();
       j += direction) {
    const Word& word = structure.words(j);
    if (word.has_spelling() && !Contains(stop_words, word.spelling())) {
      return &word;
    }
  }
  return nullptr;
}

// Splits an analysis such as "run~~POS=VERB~~number=sg" into BASE_FORM=run, POS=VERB and
// number=sg. If a name occurs twice, the later value replaces the earlier one. On false,
// `features` may hold the pieces read before the bad one, so callers must not use it.
bool ParseAnalysisFeatures(const std::string& analysis,
                           std::map<std::string, std::string>* features) {
  features->clear();
  const std::vector<std::string> pieces = SplitSkipEmpty(analysis, "~~");
  if (pieces.empty()) return false;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const size_t equals = pieces[i].find('=');
    if (equals == std::string::npos) {
      // Only the first piece may be the base form.
      if (i != 0) return false;
      (*features)["BASE_FORM"] = pieces[i];
      continue;
    }
    // A piece needs exactly one "=" with a name before it. The value may be empty: "case=" is
    // accepted.
    if (pieces[i].find('=', equals + 1) != std::string::npos || equals == 0) {
      return false;
    }
    (*features)[pieces[i].substr(0, equals)] = pieces[i].substr(equals + 1);
  }
  return true;
}

}  // namespace homograph_internal

ResolveHomographsSimple::ResolveHomographsSimple()
    : TextnormAlgorithm("ResolveHomographSimple") {}

// Appends to whatever `map` already holds, so several sets of definitions can be gathered in one
// map. The readings of a spelling keep the order in which they were added, on which the resolution
// steps rely to settle ties.
bool ResolveHomographsSimple::BuildHomographMap(
    const HomographDefinitions& definitions, HomographMap* map) {
  for (const HomographDefinition& definition : definitions.definition()) {
    (*map)[definition.spelling()].push_back(definition);
  }
  return true;
}

// A spelling with no reading marked as default gets no entry here, whereas ResolveWord would fall
// back to its first reading.
void ResolveHomographsSimple::BuildDefaultWordIds(
    const HomographDefinitions& definitions,
    std::map<std::string, std::string>* map) {
  map->clear();
  HomographMap grouped;
  BuildHomographMap(definitions, &grouped);
  for (const auto& entry : grouped) {
    const HomographDefinition* chosen =
        DefaultHomographDefinition(entry.second);
    if (chosen != nullptr) (*map)[entry.first] = chosen->wordid();
  }
}

// Copies the map, so the caller's need not outlive the call. The overload that takes a shared_ptr
// avoids the copy.
bool ResolveHomographsSimple::Init(const HomographMap& homographs,
                                   const LanguageLocale* locale,
                                   const TextnormParams& params) {
  return Init(std::make_shared<const HomographMap>(homographs), locale, params);
}

bool ResolveHomographsSimple::Init(
    std::shared_ptr<const HomographMap> homographs,
    const LanguageLocale* locale, const TextnormParams& params) {
  homographs_ = std::move(homographs);
  // Only the pointer is kept, so the locale must live as long as this object resolves words. Null
  // is allowed, and a default LanguageLocale is then used for lowercasing.
  locale_ = locale;
  if (params.homograph_morphosyntactic_precedence_size() > 0) {
    for (const std::string& name :
         params.homograph_morphosyntactic_precedence()) {
      morphosyntactic_precedence_.push_back(name);
    }
  } else {
    morphosyntactic_precedence_ = kDefaultMorphosyntacticPrecedence;
  }
  return true;
}

// Returns true even when a homograph could not be resolved; such a word is left without an id and
// noted in the diagnostics if they are on.
bool ResolveHomographsSimple::Apply(Utterance* utterance,
                                    bool diagnostics) const {
  // Without words nothing changes, not even the diagnostics.
  if (!utterance->has_linguistic()) return true;
  TextnormDiagnostics* record = GetTextnormDiagnostics(utterance, diagnostics);
  for (int i = 0; i < utterance->linguistic().words_size(); ++i) {
    const Word& word = utterance->linguistic().words(i);
    // An unset type() reads as the enum's default value, hence the has_type() test. Words that
    // already have an id are skipped, so an earlier choice is kept and a second run changes
    // nothing that the first one resolved.
    if (word.type() != Word::HOMOGRAPH || !word.has_type() || word.has_id()) {
      continue;
    }
    // ResolveWord has to stay on the left of the `&&`: with the null test first, nothing would be
    // resolved when no diagnostics are recorded.
    if (!ResolveWord(i, utterance, record) && record != nullptr) {
      DiagnosticsLog(name(), record)
          .Append("Failed to resolve homograph of word [")
          .AppendWord(utterance->linguistic().words(i))
          .Append("].");
    }
  }
  return true;
}

// False only when the map has no reading for the spelling. The Frame holds pointers into the
// utterance and the map, so the steps must not add or remove words.
bool ResolveHomographsSimple::ResolveWord(
    int index, Utterance* utterance, TextnormDiagnostics* diagnostics) const {
  LinguisticStructure* structure = utterance->mutable_linguistic();
  Frame frame;
  frame.index = index;
  frame.structure = structure;
  frame.utterance = utterance;
  frame.word = structure->mutable_words(index);
  frame.previous = nullptr;
  frame.next = nullptr;
  // `previous` and `next` are null both at the edge of the sentence and beside a silence, so the
  // steps that use them treat a pause like a sentence boundary.
  if (index >= 1 && !IsSilence(structure->words(index - 1))) {
    frame.previous = &structure->words(index - 1);
  }
  if (index < structure->words_size() - 1 &&
      !IsSilence(structure->words(index + 1))) {
    frame.next = &structure->words(index + 1);
  }
  frame.token = TokenOfWord(*structure, *frame.word);
  frame.diagnostics = diagnostics;

  // Stands in for a map that is null, which then behaves like one without any readings.
  static const HomographMap kNone;
  const HomographMap& homographs =
      homographs_ != nullptr ? *homographs_ : kNone;
  auto found = homographs.find(frame.word->spelling());
  if (found == homographs.end() || found->second.empty()) {
    LOG(ERROR) << "No homograph resolution rules found for ["
               << frame.word->spelling() << "]";
    return false;
  }
  frame.definitions = &found->second;
  const std::vector<HomographDefinition>& definitions = found->second;
  // A lone reading is taken without testing its conditions, even if none of them would hold here.
  if (definitions.size() == 1) {
    Select(frame, definitions[0], "] because of [only one rule given].");
    return true;
  }
  // The order is the priority of the steps. Each one goes through all the readings before the next
  // is tried, so if reading A fits by a neighbour word and reading B by its POS category, B is
  // chosen although A comes first.
  if (ResolveBySentencePosition(frame) || ResolveByCaseSensitiveText(frame) ||
      ResolveByPosCategory(frame) || ResolveByA11yLevel(frame) ||
      ResolveByMorphosyntacticFeatures(frame) ||
      ResolveBySemioticClass(frame) || ResolveByContextPattern(frame) ||
      ResolveByNeighbourWords(frame) || ResolveByProperNeighbours(frame) ||
      ResolveByRoleRules(frame)) {
    return true;
  }
  const HomographDefinition* chosen = DefaultHomographDefinition(definitions);
  if (chosen != nullptr) {
    Select(frame, *chosen, "] because of [default choice].");
    return true;
  }
  Select(frame, definitions[0],
         "] because of [choosing the first rule as tie break].");
  return true;
}

// `suffix` has to begin with "]", which closes the bracket opened before the word id in the
// message. Setting the id is what marks the word as resolved for Apply.
void ResolveHomographsSimple::Select(const Frame& frame,
                                     const HomographDefinition& definition,
                                     const std::string& suffix) const {
  if (frame.diagnostics != nullptr) {
    DiagnosticsLog(name(), frame.diagnostics)
        .Append("Resolving homograph [")
        .Append(frame.word->spelling())
        .Append("] to [")
        .Append(definition.wordid())
        .Append(suffix);
  }
  frame.word->set_id(definition.wordid());
}

// A word with no neighbour on either side fits both flags, and the first reading that has one of
// them wins.
bool ResolveHomographsSimple::ResolveBySentencePosition(
    const Frame& frame) const {
  for (const HomographDefinition& definition : *frame.definitions) {
    if (frame.previous == nullptr && definition.sentence_initial()) {
      Select(frame, definition, "] because of [sentence initial].");
      return true;
    }
    if (frame.next == nullptr && definition.sentence_final()) {
      Select(frame, definition, "] because of [sentence final].");
      return true;
    }
  }
  return false;
}

// The comparison is exact, so that readings can be told apart by their capitals, as "Polish" and
// "polish".
bool ResolveHomographsSimple::ResolveByCaseSensitiveText(
    const Frame& frame) const {
  if (frame.token == nullptr) return false;
  for (const HomographDefinition& definition : *frame.definitions) {
    if (definition.has_text() && frame.token->name() == definition.text()) {
      Select(frame, definition, "] by case-sensitive text.");
      return true;
    }
  }
  return false;
}

bool ResolveHomographsSimple::ResolveByPosCategory(const Frame& frame) const {
  if (frame.token == nullptr || !frame.token->has_syntax() ||
      !frame.token->syntax().has_category()) {
    return false;
  }
  const std::string category = frame.token->syntax().category();
  for (const HomographDefinition& definition : *frame.definitions) {
    for (const std::string& entry : definition.pos_category()) {
      if (entry == category) {
        Select(frame, definition, "] based on POS category [" + category + "]");
        return true;
      }
    }
  }
  return false;
}

// Chooses the reading with the lowest level that is not below the level of the token's Say. For a
// Say of level 2 and readings of levels 1, 3 and 4 this is 3. Equal levels go to the earlier
// reading, and readings without a level take no part.
bool ResolveHomographsSimple::ResolveByA11yLevel(const Frame& frame) const {
  if (frame.token == nullptr) return false;
  if (!frame.token->has_links() || !frame.token->links().has_parent() ||
      frame.token->links().parent() == -1) {
    return false;
  }
  const int say_index = frame.token->links().parent();
  const Sentence& sentence = frame.utterance->sentence();
  // The parent link is used as an index into the sentence, so it is checked against the number of
  // Say entries before use.
  if (say_index < 0 || say_index >= sentence.say_size()) return false;
  const Say& say = sentence.say(say_index);
  if (!say.has_textnorm_level()) return false;
  const int level = static_cast<int>(say.textnorm_level());
  const HomographDefinition* best = nullptr;
  for (const HomographDefinition& definition : *frame.definitions) {
    if (!definition.has_textnorm_level()) continue;
    const int candidate = static_cast<int>(definition.textnorm_level());
    if (candidate < level) continue;
    if (best == nullptr ||
        candidate < static_cast<int>(best->textnorm_level())) {
      best = &definition;
    }
  }
  if (best == nullptr) return false;
  Select(frame, *best, "] based on a11y level.");
  return true;
}

// Keeps the readings' feature entries that agree with the token on every listed feature the token
// has, and takes the first that is left. If the token has none of the listed features nothing is
// filtered out, and the first well-formed entry wins.
bool ResolveHomographsSimple::ResolveByMorphosyntacticFeatures(
    const Frame& frame) const {
  if (frame.token == nullptr || !frame.token->has_syntax()) return false;
  const Syntax& syntax = frame.token->syntax();
  std::string analysis;
  // Only the first analysis is read. The second source is consulted when the first has no entries,
  // not when its entry fails to parse.
  if (syntax.pendrell_analyzer_features_size() > 0) {
    analysis = syntax.pendrell_analyzer_features(0);
  } else if (syntax.vokam_analyzer_features_size() > 0) {
    analysis = syntax.vokam_analyzer_features(0);
  } else {
    return false;
  }
  // An analysis that does not parse counts as none.
  std::map<std::string, std::string> token_features;
  if (!homograph_internal::ParseAnalysisFeatures(analysis, &token_features)) {
    return false;
  }
  // Each entry of a reading is a candidate of its own, paired with the reading's index, so one
  // fitting entry is enough. Erasing from a list leaves the iterators to the other candidates
  // valid.
  std::list<std::pair<std::map<std::string, std::string>, size_t>> candidates;
  for (size_t d = 0; d < frame.definitions->size(); ++d) {
    for (const std::string& entry :
         (*frame.definitions)[d].morphosyntactic_features()) {
      std::map<std::string, std::string> features;
      // A malformed entry of a definition matches nothing.
      if (!homograph_internal::ParseAnalysisFeatures(entry, &features)) {
        continue;
      }
      candidates.emplace_back(std::move(features), d);
    }
  }
  for (const std::string& feature : morphosyntactic_precedence_) {
    auto wanted = token_features.find(feature);
    if (wanted == token_features.end()) continue;
    const std::string& value = wanted->second;
    const bool base_form = feature == "BASE_FORM";
    // A base form may also match in lower case: the token's "Run" accepts a candidate "Run" or
    // "run". The reverse does not hold, as the candidate itself is not lowercased.
    const std::string lowered =
        base_form ? Utf8ToLower(
                        locale_ != nullptr ? *locale_ : LanguageLocale(), value)
                  : std::string();
    for (auto it = candidates.begin(); it != candidates.end();) {
      auto own = it->first.find(feature);
      // A candidate that lacks the feature is treated as having an empty value, so it is dropped
      // unless the token's own value is empty too.
      const std::string candidate =
          own == it->first.end() ? std::string() : own->second;
      if (candidate == value || (base_form && candidate == lowered)) {
        ++it;
      } else {
        it = candidates.erase(it);
      }
    }
  }
  if (candidates.empty()) return false;
  Select(frame, (*frame.definitions)[candidates.front().second],
         "] because of [morphosyntactic features=[" + analysis + "]].");
  return true;
}

// The follow_semclass entries are compared with the word before the homograph and the
// before_semclass entries with the word after it.
bool ResolveHomographsSimple::ResolveBySemioticClass(const Frame& frame) const {
  const LinguisticStructure& structure = *frame.structure;
  for (const HomographDefinition& definition : *frame.definitions) {
    for (const std::string& semclass : definition.follow_semclass()) {
      if (frame.previous != nullptr &&
          SemioticClassOfWord(structure, *frame.previous) == semclass) {
        Select(frame, definition,
               "] because of [follow_semclass=[" + semclass + "]].");
        return true;
      }
    }
    for (const std::string& semclass : definition.before_semclass()) {
      if (frame.next != nullptr) {
        if (SemioticClassOfWord(structure, *frame.next) == semclass) {
          Select(frame, definition,
                 "] because of [before_semclass=[" + semclass + "]].");
          return true;
        }
      } else if (frame.index + 2 < structure.words_size() &&
                 SemioticClassOfWord(
                     structure, structure.words(frame.index + 2)) == semclass) {
        Select(frame, definition,
               "] because of [before_semclass=[" + semclass +
                   "] (skipping one token)].");
        return true;
      }
    }
  }
  return false;
}

bool ResolveHomographsSimple::ResolveByContextPattern(
    const Frame& frame) const {
  for (const HomographDefinition& definition : *frame.definitions) {
    for (const HomographContext& context : definition.context()) {
      const std::vector<std::string> pattern =
          SplitSkipEmpty(context.pattern(), " ");
      // A context without an index passes -1, which lets MatchesPattern find the homograph's place
      // by its spelling. An empty pattern matches nothing.
      if (!homograph_internal::MatchesPattern(
              *frame.structure, frame.index, pattern,
              context.has_index() ? context.index() : -1,
              context.full_match_only())) {
        continue;
      }
      Select(
          frame, definition,
          context.full_match_only()
              ? "] because of [matching pattern [" + context.pattern() +
                    "] (full match)]."
              : "] because of [matching pattern [" + context.pattern() + "]].");
      return true;
    }
  }
  return false;
}

bool ResolveHomographsSimple::ResolveByNeighbourWords(
    const Frame& frame) const {
  for (const HomographDefinition& definition : *frame.definitions) {
    // The neighbours are looked up anew for each reading because each has its own stop words. With
    // "the" as a stop word, the previous word of a homograph after "to the" is "to"; without it,
    // "the".
    const Word* previous = homograph_internal::FindNeighbourWord(
        *frame.structure, frame.index, -1, definition.stop_word());
    const Word* next = homograph_internal::FindNeighbourWord(
        *frame.structure, frame.index, +1, definition.stop_word());
    for (const std::string& word : definition.follow_word()) {
      if (previous != nullptr && previous->spelling() == word) {
        Select(frame, definition, "] because of [follow_word [" + word + "]].");
        return true;
      }
    }
    for (const std::string& word : definition.before_word()) {
      if (next != nullptr && next->spelling() == word) {
        Select(frame, definition, "] because of [before_word [" + word + "]].");
        return true;
      }
    }
  }
  return false;
}

// Looks only at the words directly beside the homograph; a silence there means no neighbour on
// that side.
bool ResolveHomographsSimple::ResolveByProperNeighbours(
    const Frame& frame) const {
  for (const HomographDefinition& definition : *frame.definitions) {
    if (frame.previous != nullptr && definition.follow_proper() &&
        IsProperWord(*frame.structure, *frame.previous)) {
      Select(frame, definition,
             "] because of [follow_proper [ word with id=[" +
                 frame.previous->id() + "], spelling=[" +
                 frame.previous->spelling() + "]]].");
      return true;
    }
    if (frame.next != nullptr && definition.before_proper() &&
        IsProperWord(*frame.structure, *frame.next)) {
      Select(frame, definition,
             "] because of [before_proper [ word with id=[" + frame.next->id() +
                 "], spelling=[" + frame.next->spelling() + "]]].");
      return true;
    }
  }
  return false;
}

bool ResolveHomographsSimple::ResolveByRoleRules(const Frame& frame) const {
  // Role rules are optional. These tests come first so that the units are not gathered for a
  // spelling whose readings no rule could choose.
  if (role_rules_ == nullptr || role_rules_->empty() ||
      !HomographRoleRules::HasRoles(*frame.definitions)) {
    return false;
  }
  // The words of the phrase on each side, the nearest first, up to a pause.
  const LinguisticStructure& structure = *frame.structure;
  std::vector<HomographRoleRules::Unit> before, after;
  HomographRoleRules::GatherUnits(
      frame.index, structure.words_size(),
      [&structure](int j, HomographRoleRules::Unit* unit) {
        // A word without a spelling still takes up a place among the units, unlike in
        // FindNeighbourWord, so it counts towards the offsets of the rules.
        const Word& word = structure.words(j);
        if (IsSilence(word)) return false;
        unit->spelling = word.spelling();
        unit->capitalized = IsProperWord(structure, word);
        unit->semclass = SemioticClassOfWord(structure, word);
        return true;
      },
      &before, &after);
  int rule = -1;
  const HomographDefinition* chosen =
      role_rules_->Choose(*frame.definitions, before, after, &rule);
  // Null also covers a spent work budget; ResolveWord then goes on to the default reading, so the
  // word still gets an id.
  if (chosen == nullptr) return false;
  Select(frame, *chosen, "] because of [" + role_rules_->Describe(rule) + "].");
  return true;
}

}  // namespace tts
}  // namespace zovoru
