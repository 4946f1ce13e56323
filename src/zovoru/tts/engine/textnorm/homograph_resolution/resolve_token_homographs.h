// Token-level homograph resolution: every token whose spelling (or, for a
// verbatim token, whose name) is a known homograph gets one reading before
// verbalization. The readings come from homograph definitions; a fixed
// sequence of context tests picks one (after a spelling's own conditions the
// role rules, set_role_rules), and the chosen reading either gives
// the token a word id (type HOMOGRAPH) or runs the token's text through a
// translation rule whose token-format output is merged into the token (type
// SEMIOTIC_CLASS).
//
//   ResolveTokenHomographs resolver;
//   resolver.Setup(&grammar, definitions_by_spelling);
//   resolver.Apply(&utterance, /*diagnostics=*/false);
//
// After Setup the object is only read, so one resolver serves every pipeline.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_HOMOGRAPH_RESOLUTION_RESOLVE_TOKEN_HOMOGRAPHS_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_HOMOGRAPH_RESOLUTION_RESOLVE_TOKEN_HOMOGRAPHS_H_

#include <memory>
#include <string>
#include <vector>

#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/textnorm/base/resolve_homographs_simple.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_algorithm.h"
#include "zovoru/tts/engine/textnorm/homograph_resolution/homograph_definitions.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

class ResolveTokenHomographs : public GrmAlgorithm {
 public:
  ResolveTokenHomographs();
  ~ResolveTokenHomographs() override = default;

  // Copies the map, attaches the grammar and returns Init's result (true:
  // no rule is required).
  bool Setup(const GrmManager* grm_manager, const HomographMap& homographs);
  // The same with a map shared, not copied (null: none).
  bool Setup(const GrmManager* grm_manager,
             std::shared_ptr<const HomographMap> homographs);
  // The same with the map built from a definitions message (each definition
  // appended to its spelling's list, in file order).
  bool SetupFromDefinitions(const GrmManager* grm_manager,
                            const HomographDefinitions& definitions);

  // The role rules tried after a spelling's own conditions (none when not
  // set or null); shared, not copied.
  void set_role_rules(std::shared_ptr<const HomographRoleRules> rules) {
    role_rules_ = std::move(rules);
  }

  // Resolves the utterance's tokens in place. Always true.
  bool Apply(Utterance* utterance, bool diagnostics) const override;

 private:
  // What one resolution works on.
  struct Context {
    Utterance* utterance;
    LinguisticStructure* structure;
    int index;
    Token* token;
    TextnormDiagnostics* diagnostics;
  };

  void ResolveToken(const Context& context, const std::string& key) const;
  void ResolveHomograph(const Context& context,
                        const std::vector<HomographDefinition>& list) const;
  bool ApplyDefinition(const Context& context,
                       const HomographDefinition& definition,
                       const std::string& text) const;
  // Applies the definition and, on success, writes the trace "Resolving
  // [token] to [wordid" + suffix.
  bool ApplyWithTrace(const Context& context,
                      const HomographDefinition& definition,
                      const std::string& suffix) const;
  bool ResolveByA11yLevel(const Context& context,
                          const std::vector<HomographDefinition>& list) const;
  bool MatchContext(const Context& context,
                    const std::vector<std::string>& pattern,
                    bool full_match_only) const;
  bool MatchContextAt(const Context& context,
                      const std::vector<std::string>& pattern,
                      bool full_match_only, int position) const;
  const Token* FindNeighbourToken(
      const Context& context, int step,
      const google::protobuf::RepeatedPtrField<std::string>& stop_words) const;

  bool ResolveByRoleRules(const Context& context,
                          const std::vector<HomographDefinition>& list) const;

  std::shared_ptr<const HomographMap> homographs_;
  std::shared_ptr<const HomographRoleRules> role_rules_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_HOMOGRAPH_RESOLUTION_RESOLVE_TOKEN_HOMOGRAPHS_H_
