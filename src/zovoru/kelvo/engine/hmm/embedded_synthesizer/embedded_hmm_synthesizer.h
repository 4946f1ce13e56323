// The Kelvo engine's embedded HMM synthesizer, registered as
// "embedded_hmm": the common HMM synthesizer whose voices come from the
// embedded voice factory, so that it holds voices of any of the four storage
// kinds and synthesizes buffered only.
#ifndef ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_EMBEDDED_HMM_SYNTHESIZER_H_
#define ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_EMBEDDED_HMM_SYNTHESIZER_H_

#include "zovoru/kelvo/engine/hmm/synthesizer_common/synthesizer_common.h"

namespace zovoru {
namespace kelvo {

class EmbeddedHmmSynthesizer : public hmm::SynthesizerCommon {
 public:
  // Writes the information record "Embedded HMM synthesizer initialized.".
  EmbeddedHmmSynthesizer();
  explicit EmbeddedHmmSynthesizer(const TreeMap* params);

  // A new unloaded embedded voice of the file's storage kind, or null.
  hmm::HmmVoice* CreateVoice(tts::FileResource* voice_file) override;
};

// The registry's factory: a synthesizer without parameters or voice.
Synthesizer* CreateEmbeddedHmmSynthesizer();

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_EMBEDDED_HMM_SYNTHESIZER_H_
