// Cutting an utterance into analysis frames between the LSTM duration and
// acoustic networks.
//
// Every parametric synthesis target gets a whole number of frames (one per
// frame shift) for its predicted durations, carrying the rounding remainder
// from one target to the next so that the running frame total follows the
// running duration total. The utterance gets output 0 with the frames, the
// frame/target links, and a start and end time per target.
//
//   ParametricSynthesisUtils utils(frame_config.frame_shift());
//   if (!utils.AddAcousticFrames(&utterance)) ...           // logged
//   if (!utils.AddTimingInfo(apply_voicemod, &utterance)) ...
#ifndef ZOVORU_TTS_ENGINE_NEURAL_NETWORK_PARAMETRIC_SYNTHESIS_UTILS_H_
#define ZOVORU_TTS_ENGINE_NEURAL_NETWORK_PARAMETRIC_SYNTHESIS_UTILS_H_

#include "base/integral_types.h"
#include "zovoru/tts/engine/utterance/acoustic_frame_config.pb.h"
#include "zovoru/tts/engine/utterance/parametric_synthesis_data.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

// The longest duration one synthesis target may have; longer predictions
// (or pause lengths) are cut to it.
constexpr float kMaxUnitDurationSeconds = 60.0f;
// The longest utterance, in seconds of frames, that is cut into frames.
constexpr float kMaxUtteranceSeconds = 600.0f;
// And in frames, whatever the frame shift.
constexpr int64 kMaxUtteranceFrames = 1 << 22;

// The word that a synthesis target belongs to (target -> phoneme ->
// syllable -> word, the word found by its `own_index`), or null when a
// link on the way is missing or leaves its list.
const Word* FindWordOfSpecification(const Utterance& utterance,
                                    const Specification& spec);

// The duration factor of a word's voice modification: `dur_scale`, 1 when
// absent (or when the word is null).
float WordDurScale(const Word* word);

class ParametricSynthesisUtils {
 public:
  explicit ParametricSynthesisUtils(float frame_shift)
      : frame_shift_(frame_shift) {}

  float frame_shift() const { return frame_shift_; }

  // Frames for `duration` seconds, rounding (residual + duration) / frame
  // shift half away from zero and carrying the remainder in *residual; at
  // least 1. A duration that is not positive or not finite, or a frame
  // shift that is not positive, gives 1 after an ERROR record with the
  // residual unchanged; a duration above kMaxUnitDurationSeconds counts as
  // that many seconds.
  int32 DurationToNumFrames(float duration, float* residual) const;

  // Appends output 0 with the frames of every target's durations and
  // links frames and targets, once the frames are admitted
  // (kelvo::AdmitFrames, asked before any is made: refused, output 0 has
  // no frames and the targets no links). False after an ERROR record, with the
  // utterance unchanged, when outputs exist already, a target has no
  // durations or the utterance would be longer than kMaxUtteranceSeconds
  // or kMaxUtteranceFrames.
  bool AddAcousticFrames(Utterance* utterance) const;

  // Appends the start and end time of every target to output 0's timing,
  // from each target's first duration, scaled by its word's `dur_scale`
  // unless apply_voicemod (then the durations are scaled already). False
  // after an ERROR record when there is no output or a target has no
  // durations (earlier entries stay).
  bool AddTimingInfo(bool apply_voicemod, Utterance* utterance) const;

  // A predicted voicing value of 0 or more is voiced (NaN is not).
  static bool IsVoiced(float value) { return value >= 0.0f; }
  static bool IsVoiced(const ParametricSynthesisOutput_AcousticFrame& frame) {
    return frame.has_vocoder_param() && frame.vocoder_param().voiced();
  }

  // Every parameter description present has windows and a dimensionality
  // that is a whole number of windows.
  static bool IsValidFrameConfig(const AcousticFrameConfig& frame_config);

 private:
  float frame_shift_;
};

bool IsValidZovoruParamSpec(const ZovoruParamSpec& spec);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NEURAL_NETWORK_PARAMETRIC_SYNTHESIS_UTILS_H_
