/*
 * Registers the grammar verbalizer as a pipeline module. Setup stops at the first step that fails:
 * the grammar comes first, then the engine configuration, and both must load before the verbalizer
 * is configured; Run only forwards.
 */
#include "zovoru/kelvo2/modules/sorrin/verbalize_grm_module.h"

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo2/controller/tts_system.h"
#include "zovoru/tts/engine/config/engine_config.pb.h"

namespace zovoru {
namespace kelvo {

namespace {

TTSModuleRegisterer<VerbalizeGrmModule> registration("verbalize_sorrin");

}  // namespace

bool VerbalizeGrmModule::Setup(ProjectFile* project) {
  tts::GrmManager* grammar = nullptr;
  if (!LoadAlgorithmGrammar(project, "verbalize", &verbalizer_, &grammar)) {
    return false;
  }
  tts::EngineConfig config;
  if (!LoadEngineConfig(project, &config)) return false;
  // `false` means not borrowed, so the verbalizer owns the grammar from here.
  return verbalizer_.Setup(grammar, false, config.textnorm(),
                           system_->phonology(), system_->lexicon());
}

bool VerbalizeGrmModule::Run(Utterance* utterance) {
  return verbalizer_.Run(utterance);
}

}  // namespace kelvo
}  // namespace zovoru
