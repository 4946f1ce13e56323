/*
 * Generates a pulse signal and a noise signal sample by sample, in frames that overlap by
 * lookahead_ samples. An utterance starts with SetF0Track, or with StartUtterance and PushF0 in
 * the streaming class, followed by GenerateFirstFrame. Each GenerateNextFrame needs a Shift by the
 * frame period before it, which brings the look-ahead samples to the front of the buffers. Phase,
 * noise generator and F0 segment carry over between calls, so samples must be made in time order.
 */
#include "zovoru/kelvo/engine/hmm/dsp/cosine_excitation_source.h"

#include <algorithm>
#include <cmath>

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kHalfPi = 1.5707964f;

// Truncates toward zero into 32 bits, wrapping like two's complement; 0 for
// values no integer holds.
int32 TruncateWrapped(float v) {
  // The negated comparison also catches NaN, and the limit lies below 2^63, so the cast to int64
  // is defined.
  if (!(std::fabs(v) < 9.0e18f)) return 0;
  return static_cast<int32>(
      static_cast<uint32>(static_cast<uint64>(static_cast<int64>(v))));
}

}  // namespace

CosineLookupTable::CosineLookupTable() {
  for (int i = 0; i < 256; ++i) {
    values_[i] = static_cast<float>(std::cos(2 * kPi * i / 256));
  }
}

float CosineLookupTable::operator()(float x) const {
  // The factor turns radians into steps of 1/256 turn, and the mask wraps negatives: x = -1 gives
  // -40, and -40 & 255 = 216, whose cosine equals that of entry 40.
  return values_[TruncateWrapped(x * 40.743664f) & 255];
}

FixedPointCosineTable::FixedPointCosineTable() {
  for (int k = 0; k < 64; ++k) {
    const double here = std::cos(2 * kPi * k / 64);
    const double next = std::cos(2 * kPi * (k + 1) / 64);
    values_[k] = static_cast<float>(here);
    slopes_[k] = static_cast<float>((next - here) / 131072);
  }
}

float FixedPointCosineTable::operator()(float x) const {
  const int32 u = TruncateWrapped(x * 1335088.375f);
  // The top 6 of the 23 phase bits pick the segment and the low 17 the position in it. For x = 1,
  // u is 1335088, so k = 10 and r = 24368.
  const int k = (u >> 17) & 63;
  const int r = u & 0x1FFFF;
  return values_[k] + static_cast<float>(r) * slopes_[k];
}

CosineExcitationSource::CosineExcitationSource(
    int sample_rate, int buffer_length, int frame_period,
    std::unique_ptr<RandomGenerator> generator)
    : buffer_length_(buffer_length),
      frame_period_(frame_period),
      lookahead_(buffer_length - frame_period),
      sample_rate_(sample_rate),
      generator_(std::move(generator)) {
  if (generator_ == nullptr) {
    generator_ = std::make_unique<LinearCongruentialGenerator>();
  }
  generator_->Seed(kExcitationNoiseSeed);
}

void CosineExcitationSource::Restart(int num_frames) {
  generator_->Seed(kExcitationNoiseSeed);
  num_frames_ = num_frames;
  default_harmonics_ =
      std::floor(static_cast<float>(sample_rate_) * 0.5f / 150.0f);
  phase_ = 0.0f;
  pulse_.assign(buffer_length_, 0.0f);
  noise_.assign(buffer_length_, 0.0f);
  frame_counter_ = 0;
}

void CosineExcitationSource::SetF0Track(const float* f0, int n) {
  Restart(n);
  f0_interpolation_.SetPoints(f0, n);
}

void CosineExcitationSource::GenerateSample(int s, float f0) {
  phase_ = static_cast<float>(
      static_cast<double>(phase_) +
      static_cast<double>(f0) * (2 * kPi / static_cast<double>(sample_rate_)));
  float harmonics, gain;
  // At 16000 Hz an F0 of 100 gives 80 harmonics and a gain of 1 / sqrt(80). In the other branch an
  // F0 of 0 makes the gain 0, so the pulse is silent while the phase stands still.
  if (f0 > 40.0f) {
    harmonics = std::floor(static_cast<float>(sample_rate_ / 2) / f0);
    gain = 1.0f / std::sqrt(harmonics);
  } else {
    harmonics = default_harmonics_;
    gain = std::sqrt((std::fabs(f0) + std::fabs(f0)) /
                     static_cast<float>(sample_rate_));
  }
  const float h = phase_ * 0.5f;
  // With K harmonics this is the closed form of sin(phase) + sin(2 phase) + ... + sin(K phase), so
  // the cost does not grow with K; subtracting kHalfPi turns each cosine into a sine. Where den
  // vanishes the phase is a whole number of turns and the sum is 0, hence the default value.
  const float den = fixed_cosine_table_(h - kHalfPi);
  float value = 0.0f;
  if (!(std::fabs(den) < 1e-7f)) {
    const float a = harmonics * h;
    value = gain * cosine_table_((h + a) - kHalfPi) *
            cosine_table_(a - kHalfPi) / den;
  }
  pulse_[s] = value;
  const float x = UniformNoise(generator_.get());
  noise_[s] = (x + x) * 0.7f;
}

void CosineExcitationSource::GenerateRange(int first, int step, float* pulse,
                                           float* noise) {
  for (int s = first; s < buffer_length_; ++s) {
    // Samples from frame_period_ on belong to the next F0 segment, so step starts again at 0.
    if (s == frame_period_) {
      f0_interpolation_.Next(frame_period_ + 1);
      step = 0;
    }
    GenerateSample(s, f0_interpolation_.Value(step));
    pulse[s] = pulse_[s];
    noise[s] = noise_[s];
    ++step;
  }
}

void CosineExcitationSource::GenerateFirstFrame(float* pulse, float* noise) {
  f0_interpolation_.Interpolate(frame_period_ + 1);
  GenerateRange(0, 0, pulse, noise);
  ++frame_counter_;
}

void CosineExcitationSource::AdvanceFrame() {
  if (static_cast<int64>(f0_interpolation_.id()) + 1 <
      f0_interpolation_.size()) {
    ++frame_counter_;
    f0_interpolation_.set_id(frame_counter_);
    f0_interpolation_.set_interpolated(false);
  } else if (frame_counter_ == num_frames_ - 2) {
    ++frame_counter_;
  }
}

void CosineExcitationSource::GenerateNextFrame(float* pulse, float* noise) {
  // Dropping whole turns keeps the float phase small, and so precise, without changing the
  // waveform.
  phase_ =
      static_cast<float>(phase_ - std::floor(phase_ / (2 * kPi)) * (2 * kPi));
  for (int s = 0; s < lookahead_; ++s) {
    pulse[s] = pulse_[s];
    noise[s] = noise_[s];
  }
  AdvanceFrame();
  f0_interpolation_.Interpolate(frame_period_ + 1);
  // Steps 0 to lookahead_ - 1 of this segment went into the look-ahead copied above, so generation
  // resumes at step lookahead_.
  GenerateRange(lookahead_, lookahead_, pulse, noise);
}

void CosineExcitationSource::Shift(int n) {
  const int length = static_cast<int>(pulse_.size());
  n = std::min(std::max(n, 0), length);
  std::copy(pulse_.begin() + n, pulse_.end(), pulse_.begin());
  std::copy(noise_.begin() + n, noise_.end(), noise_.begin());
  std::fill(pulse_.end() - n, pulse_.end(), 0.0f);
  std::fill(noise_.end() - n, noise_.end(), 0.0f);
}

StreamingCosineExcitationSource::StreamingCosineExcitationSource(
    int sample_rate, int buffer_length, int frame_period,
    std::unique_ptr<RandomGenerator> generator)
    : CosineExcitationSource(sample_rate, buffer_length, frame_period,
                             std::move(generator)) {}

int StreamingCosineExcitationSource::WindowSize(int buffer_length,
                                                int frame_period) {
  return static_cast<int>(std::ceil(static_cast<float>(buffer_length) /
                                    static_cast<float>(frame_period))) +
         2;
}

void StreamingCosineExcitationSource::StartUtterance(int num_frames) {
  Restart(num_frames);
  f0_window_.resize(WindowSize(buffer_length_, frame_period_), 0.0f);
}

void StreamingCosineExcitationSource::PushF0(float f0) {
  if (f0_window_.empty()) return;
  std::copy(f0_window_.begin() + 1, f0_window_.end(), f0_window_.begin());
  f0_window_.back() = f0;
  f0_interpolation_.SetPoints(f0_window_.data(),
                              static_cast<int>(f0_window_.size()));
}

void StreamingCosineExcitationSource::AdvanceFrame() {
  if (frame_counter_ + 3 < num_frames_) {
    if (static_cast<int64>(f0_interpolation_.id()) + 1 <
        f0_interpolation_.size()) {
      // PushF0 slides the values past a fixed position, so the index returns to 1 instead of
      // following the frame counter as in the base class. With num_frames_ 10 this stops once the
      // counter reaches 7.
      f0_interpolation_.set_id(1);
      f0_interpolation_.set_interpolated(false);
    }
    ++frame_counter_;
  } else if (frame_counter_ + 1 < num_frames_) {
    ++frame_counter_;
  }
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
