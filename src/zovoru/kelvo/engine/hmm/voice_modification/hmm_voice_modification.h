// Voice-modification requests of the text front end applied to an
// utterance's HMM models: pauses inserted after words ("pause", seconds, on
// a word) and per-token duration and F0 scaling factors ("voicemod" ->
// "word" -> "dur" / "f0" on a token). Durations change before parameter
// generation; F0 changes on the log-F0 frame means (whole-utterance
// generation) or on the log-F0 PDFs (frame-synchronous generation).
#ifndef ZOVORU_KELVO_ENGINE_HMM_VOICE_MODIFICATION_HMM_VOICE_MODIFICATION_H_
#define ZOVORU_KELVO_ENGINE_HMM_VOICE_MODIFICATION_HMM_VOICE_MODIFICATION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/bit_vector.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/hmm/core/model.h"
#include "zovoru/kelvo/engine/hmm/core/synthesis_control_params.h"
#include "zovoru/kelvo/engine/hmm/parameter_generator/ml_parameter_generator.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class HmmVoiceModification {
 public:
  static constexpr float kMinFactor = 0.1f;
  static constexpr float kMaxFactor = 10.0f;
  static constexpr float kMaxPauseSeconds = 20.0f;
  static constexpr float kMinLogF0 = 3.91202f;
  static constexpr float kMaxLogF0 = 5.99146f;
  static constexpr double kGvWeightEasePerOctave = 0.15;
  static constexpr double kLeastGvWeightScale = 0.5;
  static constexpr int64_t kFullGvWeightFrames = 300;

  // None of the pointers is owned.
  HmmVoiceModification(LinguisticUtterance* utterance,
                       const SynthesisControlParams* params,
                       UtteranceHmm* utterance_hmm);

  // False for a missing or empty model sequence and for a target stream
  // whose item count differs from the model count.
  bool Initialize();
  // Pauses and duration factors; false when a model refuses its duration.
  bool ModifyDurations();
  // F0 factors on column 0 of the log-F0 stream's frame means (one row per
  // voiced frame).
  bool ModifyF0(const BitVector& voiced, MlParameterStream* lf0);
  // F0 factors on element 0 of the log-F0 PDFs (one per voiced frame).
  bool ModifyF0Pdfs(const BitVector& voiced,
                    std::vector<std::vector<float>>* pdfs);
  // The token's factor `name`, limited to [0.1, 10]; 1 when absent.
  static float GetScalingFactor(const TreeMap& token, const std::string& name);

  // The factor on the mel-cepstral global variance's weight for the
  // utterance that ModifyDurations saw, the product of two parts. Its
  // length: the square root of the speech between the edge silences at the
  // voice's own pace, before any factor, in frames, over
  // kFullGvWeightFrames, 1 at most. The voice's variance target is that of
  // whole sentences; a word or a short phrase spans too few sounds to show
  // it, and refined towards it in full its spectrum's peaks rise 10 to 16
  // dB and the waveform past full scale ("Five.", "Tab.", "Bad."). Its
  // stretch: 1 at 1, less by
  // kGvWeightEasePerOctave for each doubling or halving, kLeastGvWeightScale at
  // least. The voice's variance target is that of speech at its own pace: on
  // speech made faster, whose states sit near their one-frame floor and whose
  // trajectories the dynamic windows smooth, and on speech made slower, the
  // full weight lifts the spectrum's peaks past full scale.
  float GvWeightScale() const;
  // The frame-synchronous generator's reach ahead (its delay in frames) for
  // the stretch ModifyDurations made: `frames` times the square root of the
  // stretch, rounded, where it lengthened the speech, at most
  // kMaxRlsDelayFrames; `frames` where it kept or shortened it. With only
  // the voice's few frames ahead, speech slowed down meets the step from a
  // drawn-out closure into a burst unprepared, and the waveform's onset
  // overshoots full scale (at a quarter of the pace: 4 frames instead of 2
  // stop it; the whole stretch, 8, would too, at three times the
  // generator's work).
  int LookaheadFrames(int frames) const;

  // The factor on the means of dynamic window `window` (1 for the first
  // differences, 2 for the second) of the mel-cepstral densities, for the
  // stretch ModifyDurations made: 1 / stretch to the power `window` where
  // it lengthened the speech, 1 where it kept or shortened it. A window's
  // mean is a change from one frame to the next; held over a state made
  // several times as long, the unscaled change adds up past the state's
  // own level (at a quarter of the pace the log gain of "Close the
  // window." rose 4 units above any the voice has, 30 dB, and its vowel
  // went past full scale). Taken from a table that ModifyDurations fills
  // where it sets the stretch: the converters ask for it on every state or
  // frame of the utterance.
  float DynamicMeanScale(int window) const {
    if (window <= 0) return 1.0f;
    return window < kTabledWindows ? dynamic_mean_scales_[window]
                                   : PowDynamicMeanScale(window);
  }
  // The factor on the precisions (inverse variances) of dynamic window
  // `window` of the mel-cepstral densities: the stretch to the power 2 *
  // `window` where ModifyDurations shortened the speech, 1 where it kept or
  // lengthened it. Sped up, a sound's change from frame to frame is as many
  // times larger as its states are shorter, and its spread with it; held to
  // the voice's own spread the trajectories could not reach a short vowel's
  // level between its neighbours at their one-frame floor (at rate 4 "Pick
  // up." came out 11 dB and "Stop it." 8 dB below rate 1). The means stay:
  // grown with the stretch too, they lifted some words past full scale.
  // Taken from a table as DynamicMeanScale is.
  float DynamicPrecisionScale(int window) const {
    if (window <= 0) return 1.0f;
    return window < kTabledWindows ? dynamic_precision_scales_[window]
                                   : PowDynamicPrecisionScale(window);
  }

  bool has_voicemod() const { return has_voicemod_; }
  float frame_shift() const { return frame_shift_; }

 private:
  // The dynamic windows whose scales the tables hold (0 to 3: a voice has
  // its static window and two dynamic ones); a window past them gets its
  // scale worked out on each call.
  static constexpr int kTabledWindows = 4;

  // The scales of `window` for the current stretch, worked out.
  float PowDynamicMeanScale(int window) const;
  float PowDynamicPrecisionScale(int window) const;
  // Fills the tables of the scales for the current stretch.
  void SetDynamicScales();

  // Applies log(factor) to the value for every voiced frame of the models.
  template <typename Apply>
  void WalkF0(const BitVector& voiced, Apply apply);

  LinguisticUtterance* utterance_;
  UtteranceHmm* utterance_hmm_;
  bool has_voicemod_ = false;
  float frame_shift_;
  // Whether the voice sets the edge silences' length (sils_duration).
  bool set_silences_;
  // How much longer (above 1) or shorter the duration factors made the
  // speech between the edge silences, as ModifyDurations left it; 1 before
  // it and without factors. The pauses it inserts do not count.
  double speech_stretch_ = 1.0;
  // The frames of the speech between the edge silences before the factors
  // (all frames without set silences), as ModifyDurations found them.
  int64_t natural_frames_ = 0;
  // DynamicMeanScale and DynamicPrecisionScale of windows 0 to
  // kTabledWindows - 1 for speech_stretch_, filled by the constructor and
  // again wherever the stretch is set.
  float dynamic_mean_scales_[kTabledWindows] = {};
  float dynamic_precision_scales_[kTabledWindows] = {};
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_VOICE_MODIFICATION_HMM_VOICE_MODIFICATION_H_
