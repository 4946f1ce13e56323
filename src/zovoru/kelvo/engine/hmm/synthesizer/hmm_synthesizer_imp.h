// The synthesis steps of the HMM voices, one per-call object over a voice:
// the synthesis state, the models of the utterance with their state
// durations and PDFs, voice modification, parameter generation and
// vocoding, and the write-back of timing and F0 into the utterance; for
// whole utterances in one call or frame by frame into caller buffers.
//
// Every frame of the generated parameters is vocoded, so an utterance of N
// frames gives N frame periods of samples, in both modes, and its written
// timing matches them. An utterance without target items gives no samples
// and succeeds.
#ifndef ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_HMM_SYNTHESIZER_IMP_H_
#define ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_HMM_SYNTHESIZER_IMP_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/hmm/core/model.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_debugger.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_synthesis_state.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/pdf2zovoru_converter.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/specialized_hmm_voice.h"
#include "zovoru/kelvo/engine/synthesizer/utterance_data.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// Buffered status values of a synthesis state.
enum BufferedStatus {
  kBufferedReady = 0,
  kBufferedRunning = 1,
  kBufferedFailed = 2,
  kBufferedFinished = 3
};

// The state handed to a voice's BufferedFrame as the voice's own state type:
// null when there is nothing to deliver (no state, or a failed or finished
// one), and null after logging `error` and marking the state failed when
// another kind of voice made it.
template <typename State>
State* BufferedStateToDeliver(CommonHmmSynthesisState* state,
                              const char* error) {
  if (state == nullptr || state->status() == kBufferedFailed ||
      state->status() == kBufferedFinished) {
    return nullptr;
  }
  State* own = dynamic_cast<State*>(state);
  if (own == nullptr) {
    KELVO_LOG_ERROR("%s", error);
    state->set_status(kBufferedFailed);
  }
  return own;
}

// Whether the frames that the models' durations ask for may be made (the
// allowance current on the thread, frame_allowance.h), counted before any
// track, parameter or sample of them is, with the stretch that the voice's
// speaking-rate factor gives them (their frames over those of the states'
// means); `what` names the synthesizer in the record of a refusal outside
// every allowance.
bool AdmitUtteranceFrames(const SynthesisControlParams& cfg,
                          const UtteranceHmm& hmm, const char* what);

template <typename Traits>
class HmmSynthesizerImp {
 public:
  explicit HmmSynthesizerImp(const SpecializedHmmVoice<Traits>* voice)
      : voice_(voice) {}

  // Whole-utterance synthesis into the request's waveform and F0 track
  // (both created when missing, whatever happens).
  bool Synthesize(const TreeMap* params,
                  const ZovoruMorphingTransform* transform,
                  UtteranceData* request);

  // A new initialised state with the utterance's control parameters, owned
  // by the caller, or null (logged).
  HmmSynthesisState* CreateSynthesisState(const TreeMap* params,
                                          LinguisticUtterance* utterance);

  // One model per target item with its durations and PDFs, appended to
  // `hmm`. `custom_models` may be null. In total-length mode the duration
  // factor of `cfg` is rewritten.
  bool SetupModels(SynthesisControlParams* cfg, LinguisticUtterance* utterance,
                   UtteranceHmm* hmm, const ZovoruMorphingTransform* transform,
                   const std::vector<CustomModel>* custom_models, bool copycat,
                   bool mixed_excitation);

  // The questions each model's log-F0 and mel-cepstrum lookups asked, under
  // "f0" and "mcp"; null for storage kinds without text trees.
  std::unique_ptr<QuestionAnswerMap> TraceDecisionTrees(
      const LinguisticUtterance& utterance);

  // Writes "unit_name", "duration" and the five F0 means of every model
  // into its target item's "uf" set.
  static bool UpdateUtteranceFromModels(const UtteranceHmm& hmm,
                                        const Track& f0_track,
                                        LinguisticUtterance* utterance,
                                        float frame_shift);

  // Writes "start", "end" and (half-phone units) "mid" in seconds on every
  // target item from its model's duration, and the phoneme ends from them.
  static void WriteItemTiming(const SynthesisControlParams& cfg,
                              const UtteranceHmm& hmm,
                              LinguisticUtterance* utterance);

  // Writes the refinement diagnostics to "lmge_diag_file" of `params`, one
  // line per entry; true without the key.
  static bool SaveLmgeDiagnostics(const TreeMap* params,
                                  const LmgeDiagnosticsList& diagnostics);
  // The state-duration record (the text file "trace_durs_file", else the
  // serialized record as the utterance feature "hmm_state_durs") and, in
  // verbose mode, the settings and model report "hmm_diag_file".
  bool SaveHmmDiagnostics(const TreeMap* params,
                          const SynthesisControlParams& cfg,
                          const UtteranceHmm& hmm,
                          const QuestionAnswerMap& trace,
                          LinguisticUtterance* utterance);

  // The buffered set-up: models, voice modification (which must succeed),
  // the items' timing and parameter generation. Null (logged) on failure.
  HmmSynthesisState* InitBuffered(const TreeMap* params,
                                  const ZovoruMorphingTransform* transform,
                                  LinguisticUtterance* utterance);
  // Vocodes the next frames into `buffer` (at most `capacity` samples) and
  // returns the number written; a frame that does not fit is held and
  // continues the next call. Finishes the state after the last sample.
  static int BufferedFrame(HmmSynthesisState* state, int16_t* buffer,
                           int capacity);

 private:
  Pdf2ZovoruConverter::Dimensions Dimensions() const;

  const SpecializedHmmVoice<Traits>* voice_;
};

extern template class HmmSynthesizerImp<StandardHmmVoiceTraits>;
extern template class HmmSynthesizerImp<BinaryHmmVoiceTraits>;
extern template class HmmSynthesizerImp<QuantizedHmmVoiceTraits<uint16>>;
extern template class HmmSynthesizerImp<QuantizedHmmVoiceTraits<uint8>>;

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_HMM_SYNTHESIZER_IMP_H_
