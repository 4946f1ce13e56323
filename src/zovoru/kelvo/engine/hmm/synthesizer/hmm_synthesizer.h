// The Kelvo engine's HMM synthesizer, registered as "hmm": the common HMM
// synthesizer whose voices come from the HMM voice factory.
#ifndef ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_HMM_SYNTHESIZER_H_
#define ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_HMM_SYNTHESIZER_H_

#include "zovoru/kelvo/engine/hmm/synthesizer_common/synthesizer_common.h"

namespace zovoru {
namespace kelvo {

class HmmSynthesizer : public hmm::SynthesizerCommon {
 public:
  HmmSynthesizer() = default;
  explicit HmmSynthesizer(const TreeMap* params)
      : hmm::SynthesizerCommon(params) {}

  // The registry's factory: a synthesizer without parameters or voice.
  static Synthesizer* Create();
  hmm::HmmVoice* CreateVoice(tts::FileResource* voice_file) override;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_HMM_SYNTHESIZER_H_
