// The sinusoidal synthesis engine: turns the frames that bound one pitch
// period into the samples of that period. Harmonics that both bounding
// frames have are interpolated with a phase path continuous in value and
// slope at both ends; harmonics of only the right frame are faded in
// (birth), those of only the left frame faded out (death). The aperiodic
// part of every harmonic but the fundamental is a pitch-synchronous
// amplitude modulation driven by the fundamental's phase.
//
// Units: phases and frequencies in table units of 2048 per cycle (a
// frequency is a phase increment per sample), linear amplitudes,
// aperiodicities 0 (periodic) .. 1 (aperiodic).
#ifndef ZOVORU_KELVO_ENGINE_VOCODER_DSP_ENGINE_H_
#define ZOVORU_KELVO_ENGINE_VOCODER_DSP_ENGINE_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/vocoder/fast_math_functions.h"
#include "zovoru/kelvo/engine/vocoder/zovoru_frame.h"

namespace zovoru {
namespace kelvo {

class DspEngine {
 public:
  DspEngine();

  // The depth of the noise modulation, 0 .. 1; false for anything else.
  bool set_modulation_factor(float value);
  float modulation_factor() const { return modulation_factor_; }

  // Exactly t0 samples into *waveform: the first follows the left frame
  // (frames.front()), the last falls on the right frame (frames.back()).
  // Refuses a period shorter than 4 samples, or shorter than 8 when the
  // list holds four or more frames (their amplitude knots need it).
  bool SynthesizePeriod(int t0, const std::vector<const ZovoruFrame*>& frames,
                        std::vector<float>* waveform);

  bool SynthesizeVoiced(int t0, const std::vector<const ZovoruFrame*>& frames,
                        std::vector<float>* waveform);
  // Harmonics 0 .. matched of every frame of the list; matched = -1 gives
  // silence.
  bool SynthesizeMatched(int t0, const std::vector<const ZovoruFrame*>& frames,
                         int matched, std::vector<float>* waveform);
  bool SynthesizeBirth(int t0, const ZovoruFrame& right,
                       const SinusoidRange& birth,
                       std::vector<float>* waveform);
  bool SynthesizeDeath(int t0, const ZovoruFrame& left,
                       const SinusoidRange& death,
                       std::vector<float>* waveform);
  // A copy of the frame with silent amplitudes and random phases.
  bool ConstructFadeOutFrame(const ZovoruFrame& frame, ZovoruFrame* out);

 private:
  static constexpr int kWorkSize = 4096;
  static constexpr float kSilence = 0.0f;
  static constexpr float kModulationOffset = 1.5f;
  static constexpr int kMaxHarmonic = 1000000;

  bool SynthesizeMatchedRef(int t0,
                            const std::vector<const ZovoruFrame*>& frames,
                            int matched, std::vector<float>* waveform);

  float Cos(float phase) const {
    const int64 i = static_cast<int64>(phase);
    return cos_table_[static_cast<uint32>(i) & 2047u];
  }

  float modulation_factor_ = 0.5f;
  std::vector<float> cos_table_;
  FastMathFunctions<float> math_;
  std::vector<float> work_;
  std::vector<float> envelope_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_VOCODER_DSP_ENGINE_H_
