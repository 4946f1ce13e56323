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
  if (!project->Contains("verbalize")) {
    KELVO_LOG_ERROR("Project file must contain a definition for 'verbalize'");
    return false;
  }
  tts::GrmManager* grammar = nullptr;
  if (!LoadGrammar(project, "verbalize", &grammar)) return false;
  // The verbalizer owns the grammar from here on, also when set-up fails.
  verbalizer_.SetGrmManager(grammar, /*borrowed=*/false);
  tts::EngineConfig config;
  if (project->Contains("engine_config")) {
    if (!LoadProto(project, "engine_config", &config)) return false;
  } else if (project->Contains("textnorm_params")) {
    if (!LoadProto(project, "textnorm_params", config.mutable_textnorm())) {
      return false;
    }
  }
  return verbalizer_.Setup(grammar, false, config.textnorm(),
                           system_->phonology(), system_->lexicon());
}

bool VerbalizeGrmModule::Run(Utterance* utterance) {
  return verbalizer_.Run(utterance);
}

}  // namespace kelvo
}  // namespace zovoru
