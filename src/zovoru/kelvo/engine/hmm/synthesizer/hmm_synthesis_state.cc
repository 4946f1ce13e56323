/*
 * Sets up the state of one utterance in a fixed order, shared HMM state, generation record, then
 * vocoder data, and stops with a logged error at the first failure.
 */
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_synthesis_state.h"

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

HmmSynthesisState::HmmSynthesisState(const hmm::HmmVoice* voice,
                                     TreeMap* parameter_map,
                                     LinguisticUtterance* utterance)
    : CommonHmmSynthesisState(voice, parameter_map, utterance) {}

bool HmmSynthesisState::Initialize() {
  if (!CommonHmmSynthesisState::Initialize()) {
    KELVO_LOG(LogError, "Core HMM state initialization failed!");
    return false;
  }
  generation_ = std::make_unique<hmm::HmmGenerationState>();
  // The null test must stay first, because the vocoder set-up dereferences the voice.
  if (voice() == nullptr || !vocoder_data_.Initialize(*params(), *voice())) {
    KELVO_LOG(LogError, "Failed to initialize vocoder data");
    return false;
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
