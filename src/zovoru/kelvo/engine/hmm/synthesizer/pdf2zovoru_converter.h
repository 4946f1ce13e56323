// Turns the state PDFs of an utterance's models into parameter trajectories
// and speech. GenerateParameters expands the states into per-frame PDF
// sequences of the mel-cepstrum, log-F0 and mixed-excitation streams,
// applies the F0 modification, generates the maximum-likelihood
// trajectories (with global variance when asked) and the F0 of every frame;
// it works once per synthesis state. ConvertToZovoru then vocodes every
// frame, 0 to N - 1, into the waveform, one frame period each, and fills the
// F0 and parameter tracks.
#ifndef ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_PDF2ZOVORU_CONVERTER_H_
#define ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_PDF2ZOVORU_CONVERTER_H_

#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/hmm_synthesis_state.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/lmge.h"
#include "zovoru/kelvo/engine/hmm/voice_modification/hmm_voice_modification.h"
#include "zovoru/kelvo/engine/ling_arch/track.h"
#include "zovoru/kelvo/engine/ling_arch/waveform.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// Per-channel value lists that a refinement step may report, one line each
// in the diagnostics file.
using LmgeDiagnosticsList = LmgeDiagnostics;

// The centre phone of a full-context label: the text between the first '-'
// and the first '+' (from the start without '-', to the end without '+' or
// when the '+' comes first).
std::string CentrePhone(const std::string& label);

// The FFT size of the aperiodicity analysis at a sample rate; 0, with an
// error, for a rate without one.
int DspApFFTSize(int sample_rate);

// Generation and vocoding over a voice's stream sizes; the storage kinds
// differ only in how a state's voicing is decided (`weight_voicing`:
// standard pools compare the voicing weight with "uv_threshold").
class Pdf2ZovoruConverter {
 public:
  // Pool dimensions of the voice (pairs per PDF).
  struct Dimensions {
    int mcp = 0;
    int me = 0;
    int lf0 = 0;
    bool weight_voicing = false;
  };

  // True at once when the state's streams exist. `options`,
  // `voice_modification` and `diagnostics` may be null.
  static bool GenerateParameters(HmmSynthesisState* state,
                                 const HmmVoice& voice,
                                 const Dimensions& dimensions,
                                 const TreeMap* options,
                                 HmmVoiceModification* voice_modification,
                                 LmgeDiagnosticsList* diagnostics);

  // Generation, then every frame into `waveform` (N frame periods). The
  // tracks may be null; `me_track` is filled only with `mcep_track`.
  static bool ConvertToZovoru(HmmSynthesisState* state, const HmmVoice& voice,
                              const Dimensions& dimensions,
                              const TreeMap* options,
                              HmmVoiceModification* voice_modification,
                              Waveform* waveform, Track* mcep_track,
                              Track* me_track, Track* f0_track,
                              LmgeDiagnosticsList* diagnostics);
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_PDF2ZOVORU_CONVERTER_H_
