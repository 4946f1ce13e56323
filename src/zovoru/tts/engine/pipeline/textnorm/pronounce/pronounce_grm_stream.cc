/*
 * Applies a shared pronunciation algorithm to utterances. Init must succeed first, since
 * UpdateUtterance uses the algorithm pointer it fetches without checking it.
 */
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/pronounce_grm_stream.h"

#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res PronounceGrmStream::Init(const ResourceReferenceParams& refs) {
  // A failed phonology lookup is returned unchanged, and the algorithm is then not looked up.
  Res res = resource_manager()->GetResource(refs.phonology_ref(), &phonology_);
  if (res.code() != 0) return res;
  return resource_manager()->GetResource(refs.pronounce_grm_algo_ref(),
                                         &algorithm_);
}

bool PronounceGrmStream::UpdateUtterance(Utterance* utterance) {
  return algorithm_->Apply(utterance, session_params_.generate_diagnostics());
}

REGISTER_CLASS(PronounceGrmStream);

}  // namespace tts
}  // namespace zovoru
