#include "zovoru/tts/engine/pipeline/textnorm/rewrite_grm_stream.h"

#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stage.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res RewriteGrmStream::Init(const ResourceReferenceParams& refs) {
  const GrmManager* grammar = nullptr;
  Res res = resource_manager()->GetResource(refs.grm_far_ref(), &grammar);
  if (res.code() < 0) return res;
  const EngineConfig* config = nullptr;
  res = resource_manager()->GetResource(refs.engine_config_ref(), &config);
  if (res.code() < 0) return res;
  if (!rewrite_.Setup(TextnormParamsOf(*config), grammar)) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to initialize rewrite!");
  }
  return Res();
}

bool RewriteGrmStream::UpdateUtterance(Utterance* utterance) {
  return rewrite_.Apply(utterance, session_params_.generate_diagnostics());
}

REGISTER_CLASS(RewriteGrmStream);

}  // namespace tts
}  // namespace zovoru
