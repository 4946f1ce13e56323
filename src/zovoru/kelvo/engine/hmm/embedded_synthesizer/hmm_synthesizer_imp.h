// The frame-synchronous synthesis driver of the embedded voices, one
// per-call object over a voice. Its steps share the HMM voices' code where
// the behaviour is the same.
#ifndef ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_HMM_SYNTHESIZER_IMP_H_
#define ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_HMM_SYNTHESIZER_IMP_H_

#include <cstdint>
#include <memory>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/core/model.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/frame_synthesis_data.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/pdf2zovoru_converter.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/specialized_hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/vocoder_data.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_synthesis_state.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_synthesizer_imp.h"
#include "zovoru/kelvo/engine/hmm/voice_modification/hmm_voice_modification.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {

// Delivers the next samples of the utterance into `out` (at most
// `capacity`) and returns how many were written. Every frame 0 .. N - 1 is
// rendered, N being the number of mel-cepstral frame PDFs; a frame that
// does not fit is held and its rest starts the next call, so nothing is lost
// or repeated whatever the capacity. `status` becomes running, failed (on a
// vocoder failure, returning 0), or finished once the last sample has been
// delivered; with "no_vocoder" or without frames it finishes at once with
// no samples.
int DeliverFrames(const SynthesisControlParams& cfg, FrameVocoder* vocoder,
                  FrameSynthesisData* data, int16_t* out, int capacity,
                  int* status);

// The per-utterance state of frame-synchronous synthesis: the shared HMM
// synthesis state (parameters, models, status) with the prepared frame PDFs,
// the generator streams and the vocoder data.
class EmbeddedHmmSynthesisState : public CommonHmmSynthesisState {
 public:
  // Nothing is owned.
  EmbeddedHmmSynthesisState(const HmmVoice* voice, TreeMap* parameter_map,
                            LinguisticUtterance* utterance)
      : CommonHmmSynthesisState(voice, parameter_map, utterance) {}

  // The shared set-up, then the vocoder data of the configured excitation.
  // False (logged) when either fails: a state without a working vocoder
  // has nothing to synthesize with.
  bool Initialize();

  FrameSynthesisData* frames() { return &frames_; }
  VocoderData* vocoder_data() { return &vocoder_data_; }

 private:
  FrameSynthesisData frames_;
  VocoderData vocoder_data_;
};

template <typename Traits>
class HmmSynthesizerImp {
 public:
  explicit HmmSynthesizerImp(const SpecializedHmmVoice<Traits>* voice)
      : voice_(voice), common_(voice) {}

  // One model per target item, its state PDFs found through the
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

  // A new state with the utterance's parameters and its model sequence,
  // owned by the caller, or null (logged).
  EmbeddedHmmSynthesisState* SetupModels(
      const TreeMap* params, const ZovoruMorphingTransform* transform,
      LinguisticUtterance* utterance) {
    std::unique_ptr<EmbeddedHmmSynthesisState> state(
        new EmbeddedHmmSynthesisState(voice_, const_cast<TreeMap*>(params),
                                      utterance));
    if (!state->Initialize()) {
      KELVO_LOG_ERROR("Failed to initialize synthesis state");
      return nullptr;
    }
    if (utterance == nullptr || !state->params()->UpdateAndCheck(*utterance)) {
      KELVO_LOG_ERROR("Failed to update and check synthesis parameters");
      return nullptr;
    }
    if (!BuildModelSequence(state->params(), utterance, state->utterance_hmm(),
                            transform, state->has_mixed_excitation())) {
      return nullptr;
    }
    return state.release();
  }

  // Prepares one utterance for buffered synthesis: models, voice
  // modification of the durations, the frames asked for (AdmitFrames), the
  // items' timing and the frame PDFs.
  // The new state (owned by the caller) or null (logged); an utterance
  // without models is refused by the voice modification.
  EmbeddedHmmSynthesisState* InitBuffered(
      const TreeMap* params, const ZovoruMorphingTransform* transform,
      LinguisticUtterance* utterance) {
    std::unique_ptr<EmbeddedHmmSynthesisState> state(
        SetupModels(params, transform, utterance));
    if (state == nullptr) {
      KELVO_LOG_ERROR("Failed to setup models");
      return nullptr;
    }
    UtteranceHmm* hmm = state->utterance_hmm();
    HmmVoiceModification modification(utterance, state->params(), hmm);
    if (!modification.Initialize()) {
      KELVO_LOG_ERROR("Failed to initialize HMM voice modification.");
      return nullptr;
    }
    modification.ModifyDurations();
    state->params()->mcep_gvweight *= modification.GvWeightScale();
    state->params()->num_rls_delay_frame =
        modification.LookaheadFrames(state->params()->num_rls_delay_frame);
    if (!AdmitUtteranceFrames(*state->params(), *hmm,
                              "Synthesis with the embedded HMM voice")) {
      // Refused before any frame is made: the state, without frames,
      // finishes at its first frame call with no audio.
      hmm->Clear();
      return state.release();
    }
    if (!hmm->models.empty()) {
      hmm::HmmSynthesizerImp<Traits>::WriteItemTiming(*state->params(), *hmm,
                                                      utterance);
    }
    if (!ConvertPdfs(*state, &modification, state->frames())) {
      KELVO_LOG_ERROR("Failed to initialize parameter generator");
      return nullptr;
    }
    return state.release();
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
