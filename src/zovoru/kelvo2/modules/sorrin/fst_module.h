// The module base of the Sorrin grammar modules: loads a grammar archive
// named by a project-file entry, through the chain's file factory, into a
// new grammar manager, and offers the grammar operations of the grammar
// algorithm base over the module's own grammar.
//
//   tts::GrmManager* grammar = nullptr;
//   if (!LoadGrammar(project, "verbalize", &grammar)) return false;
//   verbalizer_.Setup(grammar, /*borrowed=*/false, ...);
#ifndef ZOVORU_KELVO2_MODULES_SORRIN_FST_MODULE_H_
#define ZOVORU_KELVO2_MODULES_SORRIN_FST_MODULE_H_

#include <string>

#include "zovoru/kelvo2/controller/tts_module.h"
#include "zovoru/kelvo2/modules/sorrin/grm_algorithm.h"
#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/nlp/grm/grm_manager.h"

namespace zovoru {
namespace kelvo {

class FstModule : public TTSModule, public GrmOperations {
 public:
  explicit FstModule(TTSSystem* system) : TTSModule(system) {}
  ~FstModule() override;

  // Loads the archive of entry `name` into a new grammar manager stored in
  // `*grammar` (owned by the caller) on success; `*grammar` is untouched on
  // failure (logged).
  bool LoadGrammar(ProjectFile* project, const std::string& name,
                   tts::GrmManager** grammar);
  // Loads the archive of entry `name` (which the project must define;
  // logged otherwise) and hands it to `algorithm`, which owns it from then
  // on; `*grammar` is set to it.
  bool LoadAlgorithmGrammar(ProjectFile* project, const std::string& name,
                            GrmAlgorithm* algorithm, tts::GrmManager** grammar);
  // Reads the engine configuration of entry "engine_config", or only its
  // text-normalization part from "textnorm_params"; with neither `*config`
  // stays as it is. False (logged) when the entry present cannot be read.
  bool LoadEngineConfig(ProjectFile* project, tts::EngineConfig* config);
  // Loads the archive into the module's own grammar manager (replacing the
  // previous one) and requires the FST `fst_name`.
  bool Init(ProjectFile* project, const std::string& name,
            const std::string& fst_name);

  using GrmOperations::grm_manager;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO2_MODULES_SORRIN_FST_MODULE_H_
