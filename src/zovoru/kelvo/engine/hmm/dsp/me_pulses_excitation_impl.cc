/*
 * Produces a pulse train and uniform noise frame by frame from a whole-utterance F0 track. Calls
 * go SetF0Track, GenerateFirstFrame, then Shift by the frame period before each GenerateNextFrame.
 * Every call fills the buffer past the frame end, and Shift moves that look-ahead to the front,
 * where the next call hands it out before generating the rest. The frame index, the pulse counter
 * and the generator state carry the signal across calls.
 */
#include "zovoru/kelvo/engine/hmm/dsp/me_pulses_excitation_impl.h"

#include <algorithm>
#include <cmath>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

PulseExcitationSource::PulseExcitationSource(
    int sample_rate, int buffer_length, int frame_period,
    std::unique_ptr<RandomGenerator> generator)
    : sample_rate_(sample_rate),
      buffer_length_(buffer_length),
      frame_period_(frame_period),
      lookahead_(buffer_length - frame_period),
      generator_(std::move(generator)) {
  if (generator_ == nullptr) {
    generator_ = std::make_unique<LinearCongruentialGenerator>();
  }
  generator_->Seed(kExcitationNoiseSeed);
}

void PulseExcitationSource::SetF0Track(const float* f0, int n) {
  generator_->Seed(kExcitationNoiseSeed);
  pulse_.assign(buffer_length_, 0.0f);
  noise_.assign(buffer_length_, 0.0f);
  num_frames_ = f0 == nullptr ? 0 : n;
  // The track is borrowed, not copied, and must stay alive while frames are generated.
  f0_ = f0;
  current_frame_ = 0;
}

float PulseExcitationSource::Period(int frame) const {
  // 0 stands for no pulses, whether the frame is unvoiced or outside the track.
  if (frame < 0 || frame >= num_frames_ || f0_[frame] == 0.0f) return 0.0f;
  return static_cast<float>(sample_rate_) / f0_[frame];
}

void PulseExcitationSource::GenerateRange(int first, int frame, float period,
                                          float counter, float* pulse,
                                          float* noise) {
  for (int s = first; s < buffer_length_; ++s) {
    if (period != 0.0f) counter += 1.0f;
    if (s == frame_period_ && frame < num_frames_ - 1) {
      ++frame;
      // If the next frame is unvoiced, the current period runs on through the look-ahead. Only the
      // local frame moves; current_frame_ does not.
      if (f0_[frame] != 0.0f) period = Period(frame);
      pulse_[s] = 0.0f;
    } else if (period == 0.0f || counter <= period) {
      pulse_[s] = 0.0f;
    } else {
      // One pulse of energy T every T samples keeps the mean power at 1 whatever the pitch.
      pulse_[s] = std::sqrt(period);
      counter -= period;
    }
    // Exactly one noise value is made per sample, so the noise does not depend on the F0 values.
    const float x = UniformNoise(generator_.get());
    noise_[s] = (x + x) * 1.2f;
    pulse[s] = pulse_[s];
    noise[s] = noise_[s];
  }
  // The counter carries to the next call without its fraction; a counter
  // no integer holds (a broken track) restarts at 0.
  sample_counter_ =
      std::fabs(counter) < 2.0e9f ? static_cast<int32>(counter) : 0;
}

void PulseExcitationSource::GenerateFirstFrame(float* pulse, float* noise) {
  if (pulse_.size() != static_cast<size_t>(buffer_length_)) {
    pulse_.assign(buffer_length_, 0.0f);
    noise_.assign(buffer_length_, 0.0f);
  }
  const float period =
      current_frame_ < num_frames_ ? Period(current_frame_) : 0.0f;
  // Starting the counter at a full period makes a voiced first sample fire at once, and leaves no
  // trace of the previous utterance's counter.
  GenerateRange(0, 0, period, period, pulse, noise);
  ++current_frame_;
}

void PulseExcitationSource::GenerateNextFrame(float* pulse, float* noise) {
  // On refusal the output arrays keep their old contents. A track of 5 values gives 4 frames.
  if (current_frame_ + 1 >= num_frames_) {
    KELVO_LOG(LogWarn,
              "No excitation generation for this frame (current_frame_ + 1 "
              ">= num_frames_)");
    return;
  }
  for (int s = 0; s < lookahead_; ++s) {
    pulse[s] = pulse_[s];
    noise[s] = noise_[s];
  }
  ++current_frame_;
  GenerateRange(lookahead_, current_frame_, Period(current_frame_),
                static_cast<float>(sample_counter_), pulse, noise);
}

void PulseExcitationSource::Shift(int n) {
  const int length = static_cast<int>(pulse_.size());
  // Clamped so that the iterators below stay inside the buffers.
  n = std::min(std::max(n, 0), length);
  std::copy(pulse_.begin() + n, pulse_.end(), pulse_.begin());
  std::copy(noise_.begin() + n, noise_.end(), noise_.begin());
  std::fill(pulse_.end() - n, pulse_.end(), 0.0f);
  std::fill(noise_.end() - n, noise_.end(), 0.0f);
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
