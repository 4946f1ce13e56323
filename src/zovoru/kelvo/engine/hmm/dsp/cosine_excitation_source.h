// The raw signals of the cosine mixed excitation: a band-limited harmonic
// train that follows F0 sample by sample (K harmonics of equal amplitude up
// to the Nyquist frequency, through lookup tables) and uniform white noise.
// The source keeps L = P + 33 samples, so that every frame also delivers a
// look-ahead of one band-filter length; samples are generated in time
// order, each once.
//
// CosineExcitationSource takes the utterance's whole F0 track;
// StreamingCosineExcitationSource takes F0 values one frame at a time into a
// short window.
#ifndef ZOVORU_KELVO_ENGINE_HMM_DSP_COSINE_EXCITATION_SOURCE_H_
#define ZOVORU_KELVO_ENGINE_HMM_DSP_COSINE_EXCITATION_SOURCE_H_

#include <memory>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/dsp/core/incremental_linear_interpolation.h"
#include "zovoru/kelvo/engine/hmm/dsp/noise_generator.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// 256-entry cosine table; negative arguments wrap around.
class CosineLookupTable {
 public:
  CosineLookupTable();
  float operator()(float x) const;

 private:
  float values_[256];
};

// 64-segment piecewise-linear cosine over a phase of 2^23 units per turn.
class FixedPointCosineTable {
 public:
  FixedPointCosineTable();
  float operator()(float x) const;

 private:
  float values_[64];
  float slopes_[64];
};

class CosineExcitationSource {
 public:
  // `generator` may be null (a linear congruential generator of its own).
  CosineExcitationSource(int sample_rate, int buffer_length, int frame_period,
                         std::unique_ptr<RandomGenerator> generator = nullptr);
  virtual ~CosineExcitationSource() = default;

  // Whole-utterance form: borrows the track (n values, Hz, 0 unvoiced) and
  // restarts the noise.
  void SetF0Track(const float* f0, int n);
  void GenerateFirstFrame(float* pulse, float* noise);
  void GenerateNextFrame(float* pulse, float* noise);
  void Shift(int n);

  float phase() const { return phase_; }
  float default_harmonics() const { return default_harmonics_; }
  const IncrementalLinearInterpolation& interpolation() const {
    return f0_interpolation_;
  }
  // The harmonic value and noise of one sample (writes position s).
  void GenerateSample(int s, float f0);
  const std::vector<float>& pulse_buffer() const { return pulse_; }
  const std::vector<float>& noise_buffer() const { return noise_; }

 protected:
  // Restarts noise, phase, buffers and counters for an utterance.
  void Restart(int num_frames);
  // Moves the F0 segment at the start of a next frame.
  virtual void AdvanceFrame();
  void GenerateRange(int first, int step, float* pulse, float* noise);

  std::vector<float> pulse_;
  std::vector<float> noise_;
  int32 buffer_length_;
  int32 frame_period_;
  int32 num_frames_ = 0;
  IncrementalLinearInterpolation f0_interpolation_;
  int32 frame_counter_ = 0;
  int32 lookahead_;
  float phase_ = 0.0f;
  int32 sample_rate_;
  float default_harmonics_ = 0.0f;
  CosineLookupTable cosine_table_;
  FixedPointCosineTable fixed_cosine_table_;
  std::unique_ptr<RandomGenerator> generator_;
};

class StreamingCosineExcitationSource : public CosineExcitationSource {
 public:
  StreamingCosineExcitationSource(
      int sample_rate, int buffer_length, int frame_period,
      std::unique_ptr<RandomGenerator> generator = nullptr);

  // Number of F0 window slots: ceil(L / P) + 2.
  int window_size() const { return static_cast<int>(f0_window_.size()); }
  static int WindowSize(int buffer_length, int frame_period);

  void StartUtterance(int num_frames);
  void PushF0(float f0);
  const std::vector<float>& f0_window() const { return f0_window_; }

 protected:
  void AdvanceFrame() override;

 private:
  std::vector<float> f0_window_;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DSP_COSINE_EXCITATION_SOURCE_H_
