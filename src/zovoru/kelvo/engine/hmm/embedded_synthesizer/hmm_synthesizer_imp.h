// The frame-synchronous synthesis driver of the embedded voices, one
// per-call object over a voice. Its steps share the HMM voices' code where
// the behaviour is the same.
#ifndef ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_HMM_SYNTHESIZER_IMP_H_
#define ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_HMM_SYNTHESIZER_IMP_H_

#include <cstdint>

#include "zovoru/kelvo/engine/hmm/core/model.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/frame_synthesis_data.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/pdf2zovoru_converter.h"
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

  // Prepares the frame PDFs and generator streams of the state's models
  // into `data` (once); `voice_modification` may be null.
  bool ConvertPdfs(const CommonHmmSynthesisState& state,
                   HmmVoiceModification* voice_modification,
                   FrameSynthesisData* data) const {
    return Pdf2ZovoruConverter::Initialize(state, *voice_, Dimensions(),
                                           voice_modification, data);
  }

  // The pool dimensions of the voice (pairs per PDF) and how its states
  // decide their voicing.
  Pdf2ZovoruConverter::Dimensions Dimensions() const {
    Pdf2ZovoruConverter::Dimensions dims;
    const PdfPools<Traits>& pools = voice_->pdf_pools();
    dims.mcp = pools.mcp_dimension;
    dims.me = pools.me_dimension;
    dims.lf0 = pools.lf0_pool.dimension();
    dims.weight_voicing = Traits::kCompressionType == 0;
    return dims;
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
