// The frame-synchronous synthesis driver of the embedded voices, one
// per-call object over a voice. Its steps share the HMM voices' code where
// the behaviour is the same.
#ifndef ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_HMM_SYNTHESIZER_IMP_H_
#define ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_HMM_SYNTHESIZER_IMP_H_

#include <cstdint>

#include "zovoru/kelvo/engine/hmm/core/model.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/specialized_hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_synthesizer_imp.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {

template <typename Traits>
class HmmSynthesizerImp {
 public:
  explicit HmmSynthesizerImp(const SpecializedHmmVoice<Traits>* voice)
      : voice_(voice), common_(voice) {}

  // One model per specification item, its state PDFs found through the
  // voice's trees and copied out of its pools (mixed excitation only with
  // `mixed_excitation`), transformed, with its state durations; appended to
  // `hmm`. With a total length in `cfg` the durations fill that length and
  // the duration factor of `cfg` is rewritten; the length fails (logged)
  // when it leaves a state without a frame or when the duration variances
  // sum to zero, since no factor can then stretch the models.
  bool BuildModelSequence(SynthesisControlParams* cfg,
                          LinguisticUtterance* utterance, UtteranceHmm* hmm,
                          const ZovoruMorphingTransform* transform,
                          bool mixed_excitation) {
    return common_.SetupModels(cfg, utterance, hmm, transform,
                               /*custom_models=*/nullptr, /*copycat=*/false,
                               mixed_excitation);
  }

  // A new initialised state with the utterance's control parameters, owned
  // by the caller, or null (logged).
  HmmSynthesisState* CreateSynthesisState(const TreeMap* params,
                                          LinguisticUtterance* utterance) {
    return common_.CreateSynthesisState(params, utterance);
  }

  const SpecializedHmmVoice<Traits>* voice() const { return voice_; }

 private:
  const SpecializedHmmVoice<Traits>* voice_;
  hmm::HmmSynthesizerImp<Traits> common_;
};

}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_HMM_SYNTHESIZER_IMP_H_
