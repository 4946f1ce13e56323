/*
 * Keeps the wave pointer and its ownership flag in step. Reset, CopyFrom and TakeFrom end the old
 * hold through Release and then set both fields anew, while methods that change samples pass
 * through CopyOnWrite first. WaveIO does the file format work.
 */
#include "zovoru/kelvo/engine/ling_arch/waveform.h"

#include <utility>
#include <vector>

#include "zovoru/kelvo/libs/io/wave_io.h"

namespace zovoru {
namespace kelvo {

Waveform::Waveform() : wave_(new Wave), owned_(true) {}

Waveform::Waveform(Wave* wave) : wave_(wave), owned_(false) {}

Waveform::~Waveform() { Release(); }

void Waveform::Release() {
  if (owned_) delete wave_;
  // With a null pointer and the flag true, a second Release deletes null, which does nothing.
  wave_ = nullptr;
  owned_ = true;
}

void Waveform::Reset(Wave* wave) {
  Release();
  wave_ = wave;
  owned_ = false;
}

void Waveform::CopyFrom(const Wave& source) {
  // Copied before Release, which could otherwise delete the very wave that source refers to.
  Wave* copy = new Wave(source);
  Release();
  wave_ = copy;
  owned_ = true;
}

void Waveform::TakeFrom(Wave&& source) {
  Wave* taken = new Wave(std::move(source));
  Release();
  wave_ = taken;
  owned_ = true;
}

void Waveform::CopyOnWrite() {
  if (owned_) return;
  wave_ = new Wave(*wave_);
  owned_ = true;
}

void Waveform::Resize(int32 count) {
  CopyOnWrite();
  wave_->mutable_samples()->resize(count < 0 ? 0 : count, 0);
}

void Waveform::Zero() {
  CopyOnWrite();
  std::vector<int16>* samples = wave_->mutable_samples();
  samples->assign(samples->size(), 0);
}

bool Waveform::Load(tts::FileResource* file) {
  const int64 start = file->Tell();
  WaveIO io;
  int32 count;
  int32 rate;
  if (!io.ReadHeader(file, &count, &rate)) return false;
  if (!file->Seek(0, start)) return false;
  std::vector<int16> samples;
  const bool ok = io.Read(file, &samples, &rate);
  // The header's count fixes the length: a shorter read is padded with zeros, a longer one cut.
  samples.resize(count);
  CopyOnWrite();
  wave_->mutable_samples()->swap(samples);
  wave_->set_sample_rate(rate);
  return ok;
}

bool Waveform::Save(tts::FileResource* file) const {
  WaveIO io;
  return io.Write(wave_->samples(), wave_->sample_rate(), file);
}

bool Waveform::ApplyGain(float gain) {
  CopyOnWrite();
  std::vector<int16>* samples = wave_->mutable_samples();
  return ScaleSamples(samples->data(), static_cast<int>(samples->size()), gain);
}

bool Waveform::ScaleSamples(int16* samples, int count, float gain) {
  bool clamped = false;
  for (int i = 0; i < count; ++i) {
    float v = static_cast<float>(samples[i]) * gain;
    // Clamped before the cast, because converting an out-of-range float to int16 is undefined.
    // Even a gain of 1 brings 32767 down to 32766 and makes the result false. NaN compares false
    // with both bounds and so reaches the third test.
    if (v > 32766.0f) {
      v = 32766.0f;
      clamped = true;
    } else if (v < -32767.0f) {
      v = -32767.0f;
      clamped = true;
    } else if (v != v) {
      // Not a number: nothing sensible to scale to.
      v = 0.0f;
      clamped = true;
    }
    samples[i] = static_cast<int16>(v);
  }
  return !clamped;
}

}  // namespace kelvo
}  // namespace zovoru
