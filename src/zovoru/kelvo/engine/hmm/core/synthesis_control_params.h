// The settings of one HMM synthesis: read from the voice and the
// synthesizer's parameters, overridden per utterance and range-checked.
#ifndef ZOVORU_KELVO_ENGINE_HMM_CORE_SYNTHESIS_CONTROL_PARAMS_H_
#define ZOVORU_KELVO_ENGINE_HMM_CORE_SYNTHESIS_CONTROL_PARAMS_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"

namespace zovoru {
namespace kelvo {

class LinguisticUtterance;

namespace hmm {

class HmmVoice;

// The settings that size a loop synthesis runs on every frame or sample,
// held to what real voices use where the voice runs that loop: a voice
// whose parameters ask for more is refused at load
// (HmmVoice::CheckSynthesisSettings), and an utterance's Check fails past
// them too. The delay frames count only on the frame-synchronous
// (embedded) road, the lattice filter's order only when the vocoder
// filters through it (UsesWarpedLattice), the global-variance steps only
// with `use_gv`. Shipped voices use 2 delay frames, lattice
// filters of 20 to 40 sections and 2 postfilter iterations; HTS voices run
// global variance for at most a few dozen steps. The delay must reach the
// widest dynamic window (15 coefficients, 7 frames ahead); each delay frame
// costs the embedded generators about 2 x (4 x delay + 1) values of every
// dimension a frame.
constexpr int32 kMaxRlsDelayFrames = 16;
constexpr int32 kMaxWarpedLatticeOrder = 64;
constexpr int32 kMaxGvSteps = 100;
constexpr int32 kMaxPostfilterIterations = 5;
// The largest global-variance weights and log F0 delta scale synthesis
// runs: voices use about 1, and past these the generated values leave any
// range that a filter makes sound of. Measured with the English voice on
// both synthesis roads over eight sentences of 1 to 10 seconds (short and
// long ones, dialogue, numbers): a mel-cepstral weight of 1.5 speaks them
// all (a few tens of samples clipped in one); at 1.75 the speech is louder
// and a tenth of a percent of a sentence's samples clip, from 2 on hundreds
// to thousands do, and from 6 on the whole-utterance road makes a burst
// and then over a second of zeros. Log F0 weights of 10 speak them all. A
// log F0 delta scale of 8 speaks them all; from 9 on the embedded road's
// speech has holes of 10 to 35 ms of digital silence. Short phrases clip
// sooner at the full weight, through the voice's output compressor too.
// The weight eases on short speech and away from rate 1
// (HmmVoiceModification::GvWeightScale): over 76 short phrases 1.5 clips
// none at rates 0.25 and 0.5, and on the whole-utterance road two at rate 1
// (up to 0.50 % of "Feed the cat.") and one at each of rates 2, 3 and 4 (up
// to 0.56 %, "Feed the cat."), none on the embedded one.
constexpr float kMaxMcepGvWeight = 1.5f;
constexpr float kMaxGvWeight = 10.0f;
constexpr float kMaxVarscaleF0 = 8.0f;
// The longest silence at each end of an utterance, in milliseconds, with
// the mel-cepstral global variance on, times its weight: the silence's
// frames enter the variance that the refinement restores, which the speech
// between them then takes, and the speech grows louder with the silence,
// the more so the larger the weight. Measured with the English voice on
// both roads at rate 1, over short phrases ("OK.", "Maybe.", "Thank you."
// and 17 more), eight sentences of 1 to 10 seconds and a paragraph: at the
// weight of 1, 375 ms clip no sample, 400 ms clip a few in a short phrase
// (0.14 % of "Maybe."), 500 ms 0.9 % of "Goodbye.", 1000 ms up to 4 % of a
// short phrase, 2000 ms up to 5 % (measured with the full weight on every
// utterance, before short speech took a part of it). The first silence keeps
// its length at every rate, the last one shortens with speech sped up: over 76
// short phrases from rate 0.25 to 4, 375 ms clip none on either road; at a
// weight of 1.5, 250 ms clip none at rates 0.25 and 0.5 and up to 0.86 % of
// a phrase at rate 1, 0.64 % at 2, 0.96 % at 3 and 0.28 % at 4 (three
// phrases at most) on the whole-utterance road, 0.02 % of one at rate 1 on
// the embedded one. Without the global variance, or at a weight of 0, the level
// stays as it is at any length.
constexpr float kMaxGvEdgeSilenceWeightedMs = 375.0f;
// The largest all-pass constant of the frequency warping the filters make
// sound with. Measured with the English voice: at 0.9996 it speaks,
// quietly (a peak of 3 % of full scale), at 0.9997 half of its voiced
// frames are left, at 0.9999 none. A warping other than the one its
// mel-cepstra were analysed with (0.45) reshapes their spectrum, the same
// from the voice file's header as from a top-level "alpha". Over 26 short
// phrases and 13 sentences on both roads at rates 0.25 to 4: 0.3 to 0.85
// clip no sample from rate 1 to 4 (from 0.7 on the speech is quieter; at
// 0.25 the embedded road clips up to 0.14 % of a sentence at 0.85), 0 and
// 0.2 a few (up to 0.1 % of a sentence at rates 1 and 0.25 on the embedded
// road),
// 0.9 clips 7.7 % of a short phrase ("Hi!") at rate 1 on the embedded
// road, 0.95 up to 46 % of a short phrase, and 0.97 to 0.995 46 to 78 % of
// the worst short phrase at rates 0.25 and 1, 15 to 40 % of the worst
// sentence at rate 1 and up to 78 % at 0.25, on both; at rate 4 no
// warping from 0.2 on clips.
constexpr float kMaxAllPassConstant = 0.9996f;
// The refinement of a hybrid voice's PDFs towards natural tracks generates
// the utterance's parameters once an iteration (3 by default).
constexpr int32 kMaxLmgeIterations = 10;

// A setting outside its bound: its key under "hmms", its value and the
// text of what it may be.
struct LoopLengthFault {
  std::string key;
  int32 value = 0;
  std::string allowed;
};

struct SynthesisControlParams {
  SynthesisControlParams() = default;
  // Defaults, then the voice's signal-processing settings and the keys of
  // `params` (may be null).
  SynthesisControlParams(const HmmVoice& voice, const TreeMap* params);

  // Sets the stage and, when it is not 0, gamma = -1/stage.
  void SetStage(int32 new_stage);
  // Applies the utterance's overrides, then Check.
  bool UpdateAndCheck(const LinguisticUtterance& utterance);
  // The range checks; logs the first failure.
  bool Check() const;
  // The message of the first range check that fails, with the dotted path
  // of its setting in *key; null (and *key unchanged) when all pass.
  const char* FirstFailure(const char** key) const;
  // False, with the first setting that sizes a loop of synthesis outside
  // its bound in *fault, when there is one. `delay_frames_needed` is what
  // the frame-synchronous generators need for the voice's dynamic windows
  // (the delay must reach each window's frames ahead and half its span), or
  // -1 on a road that runs no delay.
  bool LoopLengthsWithinBounds(int32 delay_frames_needed,
                               LoopLengthFault* fault) const;
  // Whether the vocoder shapes the excitation with the warped lattice
  // filter: `mcep_wlf` set for a mel-cepstral voice of gamma stage 0.
  bool UsesWarpedLattice() const {
    return mcep_wlf && stage == 0 && cepstral_voice;
  }

  int32 sample_rate = 16000;
  int32 frame_period = 80;
  float alpha = 0.42f;
  int32 stage = 0;
  // The voice's spectrum is mel-cepstral (every voice type but 1, 4 and 7,
  // whose streams are line spectral pairs).
  bool cepstral_voice = true;
  float gamma = 0.0f;
  float dur_factor = 0.0f;
  float multiply_f0 = 1.0f;
  float add_f0 = 0.0f;
  float varscale_f0 = 1.0f;
  float postfilter_coef = 0.4f;
  float uv_threshold = 0.5f;
  float total_length_secs = 0.0f;
  bool use_state_align = false;
  bool use_phone_align = false;
  bool use_gv = false;
  float mcep_gvweight = 1.0f;
  float lf0_gvweight = 0.7f;
  float me_gvweight = 0.7f;
  int32 gv_max_steps = 25;
  float gv_step_size = 0.25f;
  float sils_duration = 200.0f;
  bool vinsak_hybrid = false;
  bool phone_units = true;
  bool save_gen_params = false;
  bool no_vocoder = false;
  bool verbose = false;
  int32 excitation_type = 2;
  bool mcep_wlf = false;
  int32 wlf_filter_order = 40;
  int32 wlf_conversion_fft_order = 256;
  bool process_silences = false;
  float output_gain = 1.0f;
  bool apply_low_shelf_equalizer = false;
  std::string dynamic_range_compression_type = "non";
  bool use_linear_ap = false;
  bool fast_lsp2lpc = true;
  int32 num_pf_iter = 2;
  int32 num_rls_delay_frame = 2;
  bool cmllr_accurate_cov_diag = false;
  float harlune_maximum_voiced_frequency = 5200.0f;
  float harlune_aperiodicity_boost = 10.0f;
  float harlune_modulation_factor = 0.5f;
  float harlune_unvoiced_scale_factor = 1.0f;
  float harlune_phase_dispersion = 0.25f;
};

// Piecewise-linear interpolation through (knots, values), extrapolating
// along the first and last segments; fewer than two knots give the only
// value (or 0).
float InterpolateLinear(float x, const std::vector<float>& knots,
                        const std::vector<float>& values);

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_CORE_SYNTHESIS_CONTROL_PARAMS_H_
