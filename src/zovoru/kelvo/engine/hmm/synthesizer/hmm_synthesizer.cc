/*
 * Makes the HMM synthesizer available under the name "hmm" and passes voice loading on to the
 * voice factory.
 */
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_synthesizer.h"

#include "zovoru/kelvo/engine/hmm/synthesizer_common/abstract_voice_factory.h"
#include "zovoru/kelvo/engine/synthesizer/synthesizer_registry.h"

namespace zovoru {
namespace kelvo {
namespace {

// Registration happens in this object's constructor, during static initialization.
const SynthesizerRegisterer<HmmSynthesizer> kRegisterer("hmm");

}  // namespace

Synthesizer* HmmSynthesizer::Create() { return new HmmSynthesizer(); }

hmm::HmmVoice* HmmSynthesizer::CreateVoice(tts::FileResource* voice_file) {
  return hmm::AbstractVoiceFactory::CreateVoice(voice_file);
}

}  // namespace kelvo
}  // namespace zovoru
