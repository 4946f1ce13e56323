/*
 * Runs buffered synthesis for an embedded voice: one call builds a state for an utterance, and
 * later calls each fill the caller's buffer from that state, which carries the progress in
 * between.
 */
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/specialized_hmm_voice.h"

#include <memory>

#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/hmm_synthesizer_imp.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {

template <typename Traits>
CommonHmmSynthesisState* SpecializedHmmVoice<Traits>::InitBuffered(
    const TreeMap* params, const ZovoruMorphingTransform* transform,
    LinguisticUtterance* utterance) {
  HmmSynthesizerImp<Traits> imp(this);
  EmbeddedHmmSynthesisState* state =
      imp.InitBuffered(params, transform, utterance);
  // Only a state that was really made is marked ready; a null result passes straight to the
  // caller.
  if (state != nullptr) state->set_status(kBufferedReady);
  return state;
}

template <typename Traits>
int SpecializedHmmVoice<Traits>::BufferedFrame(UtteranceData* /*request*/,
                                               int16_t* buffer, int capacity,
                                               CommonHmmSynthesisState* state) {
  auto* embedded_state = BufferedStateToDeliver<EmbeddedHmmSynthesisState>(
      state, "Not a state of an embedded HMM voice");
  if (embedded_state == nullptr) return 0;
  // DeliverFrames updates this local copy of the status, which is stored back below so that the
  // next call resumes from it.
  int status = state->status();
  const int n =
      DeliverFrames(*embedded_state->params(), embedded_state->vocoder_data(),
                    embedded_state->frames(), buffer, capacity, &status);
  state->set_status(status);
  return n;
}

// The member bodies are in this .cc, so each kind declared extern in the header has to be
// instantiated here to link.
template class SpecializedHmmVoice<StandardHmmVoiceTraits>;
template class SpecializedHmmVoice<QuantizedHmmVoiceTraits<uint16>>;
template class SpecializedHmmVoice<QuantizedHmmVoiceTraits<uint8>>;
template class SpecializedHmmVoice<BinaryHmmVoiceTraits>;

}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
