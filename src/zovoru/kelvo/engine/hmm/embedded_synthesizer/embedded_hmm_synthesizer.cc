/*
 * Makes the embedded HMM synthesizer available by name and directs its voice creation to the
 * embedded factory; everything else is inherited from the common synthesizer.
 */
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/embedded_hmm_synthesizer.h"

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/embedded_voice_factory.h"
#include "zovoru/kelvo/engine/synthesizer/synthesizer_registry.h"

namespace zovoru {
namespace kelvo {
namespace {

// Registration happens during static initialization, so the name can be found only in programs
// that link this object file.
const SynthesizerRegisterer<EmbeddedHmmSynthesizer> kRegisterer("embedded_hmm");

}  // namespace

EmbeddedHmmSynthesizer::EmbeddedHmmSynthesizer() {
  LogInfo("Embedded HMM synthesizer initialized.");
}

EmbeddedHmmSynthesizer::EmbeddedHmmSynthesizer(const TreeMap* params)
    : hmm::SynthesizerCommon(params) {
  LogInfo("Embedded HMM synthesizer initialized.");
}

Synthesizer* CreateEmbeddedHmmSynthesizer() {
  return new EmbeddedHmmSynthesizer();
}

hmm::HmmVoice* EmbeddedHmmSynthesizer::CreateVoice(
    tts::FileResource* voice_file) {
  return hmm::embedded::AbstractVoiceFactory::CreateVoice(voice_file);
}

}  // namespace kelvo
}  // namespace zovoru
