// The pulse-train source of the band-filtered mixed excitation: single
// pulses of height sqrt(T) one pitch period T apart, plus uniform white
// noise, over a buffer of L = P + 33 samples (the frame and a look-ahead of
// one band-filter length).
#ifndef ZOVORU_KELVO_ENGINE_HMM_DSP_ME_PULSES_EXCITATION_IMPL_H_
#define ZOVORU_KELVO_ENGINE_HMM_DSP_ME_PULSES_EXCITATION_IMPL_H_

#include <memory>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/hmm/dsp/noise_generator.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class PulseExcitationSource {
 public:
  // `generator` may be null (a linear congruential generator of its own).
  PulseExcitationSource(int sample_rate, int buffer_length, int frame_period,
                        std::unique_ptr<RandomGenerator> generator = nullptr);

  // Borrows the track (n values, Hz, 0 unvoiced) and restarts the noise.
  void SetF0Track(const float* f0, int n);
  void GenerateFirstFrame(float* pulse, float* noise);
  // Logs a warning and does nothing past the end of the track.
  void GenerateNextFrame(float* pulse, float* noise);
  void Shift(int n);

  int current_frame() const { return current_frame_; }

 private:
  float Period(int frame) const;
  // The per-sample rule over positions first .. L-1.
  void GenerateRange(int first, int frame, float period, float counter,
                     float* pulse, float* noise);

  int32 sample_rate_;
  std::vector<float> pulse_;
  std::vector<float> noise_;
  int32 buffer_length_;
  int32 frame_period_;
  int32 num_frames_ = 0;
  const float* f0_ = nullptr;
  int32 current_frame_ = 0;
  int32 lookahead_;
  int32 sample_counter_ = 0;
  std::unique_ptr<RandomGenerator> generator_;
};

using PulsesExcitationImpl = PulseExcitationSource;

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DSP_ME_PULSES_EXCITATION_IMPL_H_
