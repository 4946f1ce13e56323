// The per-utterance state of the HMM synthesizer: the shared HMM state plus
// the generation record (the utterance's parameter streams and buffered
// position) and the vocoder data.
#ifndef ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_HMM_SYNTHESIS_STATE_H_
#define ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_HMM_SYNTHESIS_STATE_H_

#include <memory>

#include "zovoru/kelvo/engine/hmm/core/common_hmm_synthesis_state.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/utterance_parameters.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/vocoder_data.h"

namespace zovoru {
namespace kelvo {

class HmmSynthesisState : public hmm::CommonHmmSynthesisState {
 public:
  // Nothing is owned.
  HmmSynthesisState(const hmm::HmmVoice* voice, TreeMap* parameter_map,
                    LinguisticUtterance* utterance);
  ~HmmSynthesisState() override = default;

  // The shared set-up, the generation record and the vocoder data. False,
  // after an error, when any of them fails: a state whose vocoder data
  // could not be set up has no vocoder to synthesize with.
  bool Initialize();

  hmm::HmmGenerationState* generation() { return generation_.get(); }
  VocoderData* vocoder_data() { return &vocoder_data_; }

 private:
  std::unique_ptr<hmm::HmmGenerationState> generation_;
  VocoderData vocoder_data_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_HMM_SYNTHESIS_STATE_H_
