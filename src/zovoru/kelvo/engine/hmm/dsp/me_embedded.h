// Band-filtered mixed excitation: per frame, the periodic and the noise
// signal of a source pass two 33-tap linear-phase filters mixed from fixed
// per-band band-pass filters, each band weighted by its aperiodicity (noise)
// or its complement (periodic), and the two filtered signals are added.
// Only 16000 Hz and 22050 Hz have band filters.
//
// The template serves every source: the cosine harmonic sources (whole
// utterance and frame-synchronous) and the pulse train.
#ifndef ZOVORU_KELVO_ENGINE_HMM_DSP_ME_EMBEDDED_H_
#define ZOVORU_KELVO_ENGINE_HMM_DSP_ME_EMBEDDED_H_

#include <cmath>
#include <memory>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/dsp/ap_bands.h"
#include "zovoru/kelvo/engine/hmm/dsp/cosine_excitation_source.h"
#include "zovoru/kelvo/engine/hmm/dsp/me_pulses_excitation_impl.h"
#include "zovoru/kelvo/engine/hmm/dsp/noise_generator.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// Taps of every band filter.
constexpr int kBandFilterLength = 33;

// Coefficients 0 .. 16 (16 the centre tap) of the band filters of a rate,
// band after band; null for a rate without filters.
const std::vector<std::vector<float>>* BandFilters(int sample_rate);

// out[i] = c[16] x[i-16] + sum_{k=1..15} c[16-k] (x[i-16+k] + x[i-16-k]),
// with the last 33 inputs of the previous call in `history`.
void ApplySymmetricFilter(std::vector<float>* history, const float* input,
                          int n, const std::vector<float>& coefficients,
                          float* output);

// The same filter under the name the pulse mixed excitation uses.
inline void SymmetricFirFilter(std::vector<float>* history, const float* input,
                               int n, const std::vector<float>& coefficients,
                               float* output) {
  ApplySymmetricFilter(history, input, n, coefficients, output);
}

// The noise weight of a band value: decibels unless `linear`.
float BandNoiseWeight(float value, bool linear);

struct ExcitationBuffers {
  void Resize(int n) {
    size = n;
    pulse.resize(n, 0.0f);
    noise.resize(n, 0.0f);
    filtered_pulse.resize(n, 0.0f);
    filtered_noise.resize(n, 0.0f);
  }
  void Zero() {
    std::fill(pulse.begin(), pulse.end(), 0.0f);
    std::fill(noise.begin(), noise.end(), 0.0f);
    std::fill(filtered_pulse.begin(), filtered_pulse.end(), 0.0f);
    std::fill(filtered_noise.begin(), filtered_noise.end(), 0.0f);
  }
  int size = 0;
  std::vector<float> pulse;
  std::vector<float> noise;
  std::vector<float> filtered_pulse;
  std::vector<float> filtered_noise;
};

template <typename Source>
class EmbeddedMixedExcitation {
 public:
  // `generator` (may be null) goes to the source made by Init.
  EmbeddedMixedExcitation(int frame_period, int sample_rate,
                          std::unique_ptr<RandomGenerator> generator = nullptr)
      : frame_period_(frame_period),
        sample_rate_(sample_rate),
        ap_bands_(sample_rate),
        generator_(std::move(generator)) {}
  EmbeddedMixedExcitation(const EmbeddedMixedExcitation&) = delete;
  EmbeddedMixedExcitation& operator=(const EmbeddedMixedExcitation&) = delete;

  bool Init(bool flag) {
    if (!ap_bands_.Init(flag)) return false;
    filters_ = BandFilters(sample_rate_);
    if (filters_ == nullptr ||
        static_cast<int>(filters_->size()) != ap_bands_.NumBands()) {
      KELVO_LOG(LogError,
                "Unsupported sample rate for embedded excitation: %d Hz!",
                sample_rate_);
      return false;
    }
    if (frame_period_ <= 0) {
      KELVO_LOG(LogError, "Invalid frame period for embedded excitation: %d",
                frame_period_);
      return false;
    }
    filter_length_ = kBandFilterLength;
    buffer_length_ = frame_period_ + filter_length_;
    source_ = std::make_unique<Source>(sample_rate_, buffer_length_,
                                       frame_period_, std::move(generator_));
    voiced_history_.assign(kBandFilterLength, 0.0f);
    unvoiced_history_.assign(kBandFilterLength, 0.0f);
    buffers_.Resize(buffer_length_);
    band_weights_.resize(ap_bands_.NumBands());
    voiced_filter_.resize(filter_length_);
    unvoiced_filter_.resize(filter_length_);
    initialized_ = true;
    return true;
  }

  // Frame-synchronous form: the source takes its F0 values by PushF0.
  void StartUtterance(int num_frames) {
    if (!initialized_) return;
    ResetUtterance();
    source_->StartUtterance(num_frames);
    has_utterance_ = num_frames != 0;
    pushed_f0_count_ = 0;
  }
  // Whole-utterance form: borrows the track for the utterance.
  void StartUtterance(const std::vector<float>& f0) {
    if (!initialized_) return;
    ResetUtterance();
    source_->SetF0Track(f0.data(), static_cast<int>(f0.size()));
    has_utterance_ = !f0.empty();
  }

  // One frame of P samples from one value per band. False, with the output
  // untouched, before Init or without an utterance.
  bool GenerateFrame(const float* bands, float* output) {
    if (!initialized_ || !has_utterance_) {
      KELVO_LOG(LogError,
                "Embedded excitation has not been initialized or no "
                "utterance set");
      return false;
    }
    const int num_bands = ap_bands_.NumBands();
    for (int b = 0; b < num_bands; ++b) {
      band_weights_[b] = BandNoiseWeight(bands[b], use_linear_ap_);
    }
    std::fill(voiced_filter_.begin(), voiced_filter_.end(), 0.0f);
    std::fill(unvoiced_filter_.begin(), unvoiced_filter_.end(), 0.0f);
    for (int b = 0; b < num_bands; ++b) {
      const std::vector<float>& row = (*filters_)[b];
      const float w = band_weights_[b];
      for (int k = 0; k <= filter_length_ / 2; ++k) {
        voiced_filter_[k] += row[k] - w * row[k];
        unvoiced_filter_[k] += w * row[k];
      }
    }
    if (first_frame_) {
      source_->GenerateFirstFrame(buffers_.pulse.data(), buffers_.noise.data());
    } else {
      source_->GenerateNextFrame(buffers_.pulse.data(), buffers_.noise.data());
    }
    ApplySymmetricFilter(&voiced_history_, buffers_.pulse.data(), frame_period_,
                         voiced_filter_, buffers_.filtered_pulse.data());
    ApplySymmetricFilter(&unvoiced_history_, buffers_.noise.data(),
                         frame_period_, unvoiced_filter_,
                         buffers_.filtered_noise.data());
    for (int i = 0; i < frame_period_; ++i) {
      output[i] = buffers_.filtered_pulse[i] + buffers_.filtered_noise[i];
    }
    source_->Shift(frame_period_);
    first_frame_ = false;
    return true;
  }

  Source* source() { return source_.get(); }
  bool initialized() const { return initialized_; }
  int frame_period() const { return frame_period_; }
  int buffer_length() const { return buffer_length_; }
  int num_bands() const { return ap_bands_.NumBands(); }
  const std::vector<float>& band_weights() const { return band_weights_; }
  const std::vector<float>& voiced_filter() const { return voiced_filter_; }
  const std::vector<float>& unvoiced_filter() const { return unvoiced_filter_; }
  void set_use_linear_ap(bool linear) { use_linear_ap_ = linear; }
  int pushed_f0_count() const { return pushed_f0_count_; }
  void set_pushed_f0_count(int count) { pushed_f0_count_ = count; }

 private:
  void ResetUtterance() {
    buffers_.Zero();
    voiced_history_.assign(kBandFilterLength, 0.0f);
    unvoiced_history_.assign(kBandFilterLength, 0.0f);
    first_frame_ = true;
  }

  int frame_period_;
  int sample_rate_;
  ApBands ap_bands_;
  bool initialized_ = false;
  bool has_utterance_ = false;
  int filter_length_ = 0;
  int buffer_length_ = 0;
  bool use_linear_ap_ = false;
  std::vector<float> band_weights_;
  std::vector<float> voiced_filter_;
  std::vector<float> unvoiced_filter_;
  std::unique_ptr<Source> source_;
  int pushed_f0_count_ = 0;
  bool first_frame_ = true;
  std::vector<float> voiced_history_;
  std::vector<float> unvoiced_history_;
  ExcitationBuffers buffers_;
  const std::vector<std::vector<float>>* filters_ = nullptr;
  std::unique_ptr<RandomGenerator> generator_;
};

using CosineMixedExcitation = EmbeddedMixedExcitation<CosineExcitationSource>;
using StreamingCosineMixedExcitation =
    EmbeddedMixedExcitation<StreamingCosineExcitationSource>;
using PulseMixedExcitation = EmbeddedMixedExcitation<PulseExcitationSource>;
// The names the pulse mixed excitation of the HMM synthesizer goes by.
template <typename Source>
using EmbeddedExcitation = EmbeddedMixedExcitation<Source>;

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DSP_ME_EMBEDDED_H_
