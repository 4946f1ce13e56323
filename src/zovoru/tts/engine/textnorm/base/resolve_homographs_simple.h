// Word-level homograph resolution: every HOMOGRAPH word of an utterance that
// has no id yet gets the word id of one of the homograph definitions of its
// spelling. The definitions of a spelling are tried against a fixed order of
// tests (sentence position, the word's token, the neighbouring words,
// context patterns, capitalised neighbours); the first test that selects a
// definition decides, then the role rules (set_role_rules), then the default
// definition, then the first one.
//
//   ResolveHomographsSimple resolver;
//   resolver.Init(map, &locale, textnorm_params);
//   resolver.Apply(&utterance, /*diagnostics=*/false);
//
// After Init the object is only read, so one resolver serves every pipeline.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_BASE_RESOLVE_HOMOGRAPHS_SIMPLE_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_BASE_RESOLVE_HOMOGRAPHS_SIMPLE_H_

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "i18n/utf8/case_conversion.h"
#include "zovoru/tts/engine/textnorm/base/homograph_role_rules.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_algorithm.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_params.pb.h"
#include "zovoru/tts/engine/textnorm/homograph_resolution/homograph_definitions.pb.h"
#include "zovoru/tts/engine/utterance/linguistic_structure.pb.h"
#include "zovoru/tts/engine/utterance/token.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

// The definitions of every spelling (exact bytes), each list in file order.
using HomographMap =
    std::unordered_map<std::string, std::vector<HomographDefinition>>;

// The definition read when no context selects one: the first of the list
// marked `is_default`; null when none is. The resolvers and the default word
// ids of the pronunciation steps both take it, so they agree.
const HomographDefinition* DefaultHomographDefinition(
    const std::vector<HomographDefinition>& definitions);

// True for a WORD, HOMOGRAPH or EXL token whose name has at least two bytes,
// begins with an ASCII capital letter and has no further ASCII capital.
bool IsCapitalizedWord(const Token& token);

class ResolveHomographsSimple : public TextnormAlgorithm {
 public:
  ResolveHomographsSimple();
  ~ResolveHomographsSimple() override = default;

  // Appends a copy of every definition to the list of its spelling (the map
  // is not cleared first). Always true.
  static bool BuildHomographMap(const HomographDefinitions& definitions,
                                HomographMap* map);
  // Clears the map, then maps each spelling to the word id of its default
  // definition (DefaultHomographDefinition), the reading that the
  // pronunciation steps take; spellings without one are absent.
  static void BuildDefaultWordIds(const HomographDefinitions& definitions,
                                  std::map<std::string, std::string>* map);

  // Copies the map, keeps the locale (not owned) and takes the configured
  // morphosyntactic precedence (the built-in nine names when the parameters
  // list none). Always true.
  bool Init(const HomographMap& homographs, const LanguageLocale* locale,
            const TextnormParams& params);
  // The same with the map shared, not copied (null: none).
  bool Init(std::shared_ptr<const HomographMap> homographs,
            const LanguageLocale* locale, const TextnormParams& params);

  // The role rules tried after a spelling's own conditions (none when not
  // set or null); shared, not copied.
  void set_role_rules(std::shared_ptr<const HomographRoleRules> rules) {
    role_rules_ = std::move(rules);
  }

  // Resolves every HOMOGRAPH word without id. Always true.
  bool Apply(Utterance* utterance, bool diagnostics) const;

  const std::vector<std::string>& morphosyntactic_precedence() const {
    return morphosyntactic_precedence_;
  }

 private:
  // The word at `index` with its neighbours, its token and its definitions.
  struct Frame {
    int index;
    LinguisticStructure* structure;
    Utterance* utterance;
    Word* word;
    const Word* previous;  // null at the sentence start or after "sil"
    const Word* next;      // null at the sentence end or before "sil"
    const Token* token;    // null without a parent link
    const std::vector<HomographDefinition>* definitions;
    TextnormDiagnostics* diagnostics;
  };

  // False only when the spelling has no definitions (ERROR record).
  bool ResolveWord(int index, Utterance* utterance,
                   TextnormDiagnostics* diagnostics) const;
  // Writes the trace and the word id.
  void Select(const Frame& frame, const HomographDefinition& definition,
              const std::string& suffix) const;

  bool ResolveBySentencePosition(const Frame& frame) const;
  bool ResolveByCaseSensitiveText(const Frame& frame) const;
  bool ResolveByPosCategory(const Frame& frame) const;
  bool ResolveByA11yLevel(const Frame& frame) const;
  bool ResolveByMorphosyntacticFeatures(const Frame& frame) const;
  bool ResolveBySemioticClass(const Frame& frame) const;
  bool ResolveByContextPattern(const Frame& frame) const;
  bool ResolveByNeighbourWords(const Frame& frame) const;
  bool ResolveByProperNeighbours(const Frame& frame) const;
  bool ResolveByRoleRules(const Frame& frame) const;

  const LanguageLocale* locale_ = nullptr;  // not owned
  std::shared_ptr<const HomographMap> homographs_;
  std::vector<std::string> morphosyntactic_precedence_;
  std::shared_ptr<const HomographRoleRules> role_rules_;
};

// Helpers of the context tests, exposed for their tests.
namespace homograph_internal {

// Whether the pattern words match the words around word `index`; the
// homograph stands at `anchor` in the pattern (-1: at the first pattern word
// equal to its spelling). With `full_match_only` every word outside the
// match must be a silence word.
bool MatchesPattern(const LinguisticStructure& structure, int index,
                    const std::vector<std::string>& pattern, int anchor,
                    bool full_match_only);

// The nearest word from `index` in `direction` (-1 or +1) that has a
// spelling not among the stop words; null when none.
const Word* FindNeighbourWord(
    const LinguisticStructure& structure, int index, int direction,
    const google::protobuf::RepeatedPtrField<std::string>& stop_words);

// Parses an analysis "base~~key=value~~..." into a map (the base form under
// "BASE_FORM"); false for an empty or malformed analysis.
bool ParseAnalysisFeatures(const std::string& analysis,
                           std::map<std::string, std::string>* features);

}  // namespace homograph_internal

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_BASE_RESOLVE_HOMOGRAPHS_SIMPLE_H_
