/*
 * Turns generated parameter streams into samples by pairing one excitation source with the MLSA
 * vocoder. Initialize must come first, since it creates the vocoder and the source that the
 * control parameters select. For a frame, the caller fills the excitation buffer through
 * GenerateFirstFrameExcitation or GenerateNextFrameExcitation, and a synthesis call then passes
 * that buffer and the frame's spectrum row to the vocoder. SetUpSpectrum loads frame 0 and, if
 * asked, arms the scaling hook that the vocoder then owns.
 */
#include "zovoru/kelvo/engine/hmm/synthesizer/vocoder_data.h"

#include <cmath>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/pole_scaling_mcep_postfilter.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// The postfilter behind the vocoder's scaling hook.
class PoleScalingHook : public SpectralFrameScaler {
 public:
  // Keeps its own copy of the filter, because the caller's filter is a local that ends before the
  // vocoder is done with the hook.
  explicit PoleScalingHook(const PoleScalingMcepPostfilter& filter)
      : filter_(filter) {}
  void ScaleFrame(int n, const std::vector<float>& entry, float* c,
                  std::vector<float>* history) const override {
    filter_.ScaleFrame(n, entry, c, history);
  }

 private:
  PoleScalingMcepPostfilter filter_;
};

}  // namespace

bool PulseNoiseExcitation::Initialize(const HmmVoice& voice) {
  return Initialize(voice.GetSampleRate(), voice.GetFramePeriod());
}

// Assigning a fresh object restores the generator seed, drops the spare Gaussian and sets the
// track position to 0, so the same F0 track gives the same output again.
bool PulseNoiseExcitation::Initialize(int sample_rate, int frame_period) {
  *this = PulseNoiseExcitation();
  sample_rate_ = sample_rate;
  frame_period_ = frame_period;
  return true;
}

float PulseNoiseExcitation::NextGaussian() {
  // An accepted pair yields two values. The second is computed here from the r2_ and scale_ kept
  // by the previous call, without advancing the generator.
  if (has_spare_ == 1) {
    has_spare_ = 0;
    return r2_ * scale_;
  }
  has_spare_ = 1;
  float s;
  do {
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. Bits 16 to 30 give 0
    // to 32767, mapped below to -1 to 1.
    random_state_ = random_state_ * 1103515245u + 12345u;
    const float u1 = ((random_state_ >> 16) & 0x7fff) / 32767.0f;
    r1_ = 2 * u1 - 1;
    random_state_ = random_state_ * 1103515245u + 12345u;
    const float u2 = ((random_state_ >> 16) & 0x7fff) / 32767.0f;
    r2_ = 2 * u2 - 1;
    s = r1_ * r1_ + r2_ * r2_;
  } while (s > 1.0f || s == 0.0f);
  // The loop has rejected s == 0, which would break both the logarithm and the division, and s >
  // 1, which would make the root's argument negative.
  scale_ = std::sqrt(-2.0f * std::log(s) / s);
  return r1_ * scale_;
}

bool PulseNoiseExcitation::GenerateFrame(const std::vector<float>& f0,
                                         float* output) {
  // The index advances on each call, even past the end, where the value 0 selects noise.
  const float value =
      frame_index_ < static_cast<int>(f0.size()) ? f0[frame_index_] : 0.0f;
  ++frame_index_;
  return Excite(value, output);
}

bool PulseNoiseExcitation::Excite(float value, float* output) {
  // The period is counted in samples: 200 Hz at 16000 Hz gives 80.
  const float p =
      value != 0.0f ? static_cast<float>(sample_rate_) / value : 0.0f;
  // A negative period marks the very first frame. Setting the counter to the full period makes the
  // first increment pass it, so a voiced start has its pulse on sample 0.
  if (period_ < 0) {
    period_ = p;
    pulse_counter_ = p;
  }
  float step = 0.0f;
  if (p != 0.0f && period_ != 0.0f) {
    // Both ends are voiced, so the period glides. From 160 to 80 over 80 samples with an
    // interpolation period of 1, the step is -1 per sample.
    step = (p - period_) * interpolation_period_ / frame_period_;
  } else {
    // If either end is unvoiced, the whole frame is noise. The counter is preset to the new period
    // so that a voiced frame following this one opens with a pulse.
    pulse_counter_ = p;
    period_ = 0.0f;
  }
  int k = (interpolation_period_ + 1) / 2;
  for (int j = 0; j < frame_period_; ++j) {
    float x;
    if (period_ == 0.0f) {
      x = NextGaussian();
    } else {
      pulse_counter_ += 1.0f;
      if (pulse_counter_ >= period_) {
        // One pulse of height sqrt(T) every T samples has a mean power of 1, which matches the
        // unit variance of the noise.
        x = std::sqrt(period_);
        // Subtracting instead of clearing keeps the fraction: with a period of 106.67 the counter
        // fires at 107 and carries 0.33 into the next period.
        pulse_counter_ -= period_;
      } else {
        x = 0.0f;
      }
    }
    output[j] = x;
    if (--k == 0) {
      period_ += step;
      k = interpolation_period_;
    }
  }
  // Stores the exact target, which removes rounding left by the steps and, after a noise frame,
  // tells the next call whether this frame was voiced.
  period_ = p;
  return true;
}

}  // namespace hmm

VocoderData::~VocoderData() {
  // The vocoder is null if Initialize was never called.
  if (vocoder_ != nullptr) vocoder_->Release();
}

bool VocoderData::Initialize(const hmm::SynthesisControlParams& params,
                             const hmm::HmmVoice& voice) {
  vocoder_ = std::make_unique<hmm::MlsaVocoder>();
  const int type = voice.voice_type();
  const bool cepstral = type != 1 && type != 4 && type != 7;
  if (!vocoder_->Initialize(params, voice.GetCepstralOrder(),
                            voice.GetSampleRate(), voice.GetFramePeriod(),
                            voice.gamma_stage(), cepstral)) {
    KELVO_LOG(LogError, "Failed to initialize vocoder");
    return false;
  }
  // A negative frame period would convert to a huge unsigned count, hence the clamp to 0.
  own_excitation_.assign(std::max(voice.GetFramePeriod(), 0), 0.0f);
  excitation_type_ = params.excitation_type;
  switch (excitation_type_) {
    case kCosine:
      cosine_excitation_ =
          std::make_unique<hmm::CosineEmbeddedMixedExcitation>();
      if (!cosine_excitation_->Init(voice)) {
        KELVO_LOG(LogError,
                  "Failed to initialize mixed excitation (voicing strength)");
        return false;
      }
      return true;
    case kPulses:
      pulses_excitation_ =
          std::make_unique<hmm::PulsesEmbeddedMixedExcitation>();
      if (!pulses_excitation_->Init(voice)) {
        KELVO_LOG(LogError,
                  "Failed to initialize mixed excitation (voicing strength)");
        return false;
      }
      return true;
    case kPulseNoise:
      return pulse_noise_.Initialize(voice);
    default:
      KELVO_LOG(LogError, "Failed to initialize excitation");
      return false;
  }
}

float* VocoderData::ExcitationBuffer(hmm::UtteranceParameters* parameters) {
  return parameters->excitation_buffer != nullptr
             ? parameters->excitation_buffer
             : own_excitation_.data();
}

bool VocoderData::GenerateFirstFrameExcitation(
    hmm::UtteranceParameters* parameters, float* output) {
  switch (excitation_type_) {
    case kCosine:
      return cosine_excitation_ != nullptr &&
             cosine_excitation_->GenerateFirstFrame(
                 parameters->f0, parameters->me.params,
                 parameters->me.num_frames, output);
    case kPulses:
      return pulses_excitation_ != nullptr &&
             pulses_excitation_->GenerateFirstFrame(
                 parameters->f0, parameters->me.params,
                 parameters->me.num_frames, output);
    default:
      return pulse_noise_.GenerateFrame(parameters->f0, output);
  }
}

// The mixed sources get no F0 here because they received the track with the first frame.
// Pulse/noise is handed the track on every call and finds its place with its own index, so its
// first and next frames take the same path.
bool VocoderData::GenerateNextFrameExcitation(
    hmm::UtteranceParameters* parameters, float* output) {
  switch (excitation_type_) {
    case kCosine:
      return cosine_excitation_ != nullptr &&
             cosine_excitation_->GenerateNextFrame(
                 parameters->me.params, parameters->me.num_frames, output);
    case kPulses:
      return pulses_excitation_ != nullptr &&
             pulses_excitation_->GenerateNextFrame(
                 parameters->me.params, parameters->me.num_frames, output);
    default:
      return pulse_noise_.GenerateFrame(parameters->f0, output);
  }
}

// Returns a writable pointer into the stream itself, not a copy. Rows are stride floats apart, and
// the frame is widened before multiplying so that the offset cannot overflow an int.
float* VocoderData::SpectrumRow(hmm::UtteranceParameters* parameters,
                                int frame) {
  const hmm::MlParameterStream& spectrum = parameters->spectrum;
  if (spectrum.params.data == nullptr || frame < 0 ||
      frame >= spectrum.num_frames) {
    KELVO_LOG(LogError, "No spectrum for frame %d (%d frames)", frame,
              spectrum.num_frames);
    return nullptr;
  }
  return &spectrum.params
              .data[static_cast<size_t>(frame) * spectrum.params.stride];
}

bool VocoderData::SetFrameSpectrum(const hmm::SynthesisControlParams& params,
                                   hmm::UtteranceParameters* parameters) {
  float* row = SpectrumRow(parameters, 0);
  if (vocoder_ == nullptr || row == nullptr) return false;
  // The vocoder takes the order, one less than the number of static values: 4 values mean order 3.
  return vocoder_->SetFrameCoefficients(params, row,
                                        parameters->spectrum.static_dim - 1);
}

bool VocoderData::SetUpSpectrum(const hmm::SynthesisControlParams& params,
                                hmm::UtteranceParameters* parameters) {
  if (!parameters->pole_scaling) return SetFrameSpectrum(params, parameters);
  return SetFrameSpectrumWithPoleScaling(
      params, parameters, parameters->scale_do_deemphasis,
      parameters->scale_apply_hp_filter, parameters->scale_over_emphasis);
}

bool VocoderData::SetFrameSpectrumWithPoleScaling(
    const hmm::SynthesisControlParams& params,
    hmm::UtteranceParameters* parameters, bool do_deemphasis,
    bool apply_hp_filter, float scale_over_emphasis) {
  if (vocoder_ == nullptr) return false;
  // Refused before any vocoder state changes, so an earlier setup stays in force.
  if (apply_hp_filter) {
    KELVO_LOG(LogError,
              "apply_mcep_hp_filter is not supported: its high-pass matrix "
              "is not available");
    return false;
  }
  vocoder_->frame_index = 0;
  // Drops the hook of an earlier call, which would otherwise stay armed when this utterance has
  // fewer than two scale entries.
  vocoder_->scaler.reset();
  const std::vector<std::vector<float>>& scales =
      parameters->spectrum.side_tracks;
  if (scales.size() < 2) {
    vocoder_->scale_list = nullptr;
  } else {
    const hmm::PoleScalingMcepPostfilter filter(do_deemphasis, apply_hp_filter,
                                                scale_over_emphasis);
    // Only the address is stored, so the parameters and their side_tracks must stay alive and in
    // place while the vocoder uses the list.
    vocoder_->scale_list = &scales;
    vocoder_->scaler = std::make_unique<hmm::PoleScalingHook>(filter);
    vocoder_->scale_history.resize(2, 0.0f);
    // With null coefficients this call scales no row; it only gives the history its start from
    // entry 0. It has to precede the loading of frame 0 below, which already goes through the
    // hook.
    filter.ScaleFrame(parameters->spectrum.static_dim, scales[0], nullptr,
                      &vocoder_->scale_history);
  }
  return SetFrameSpectrum(params, parameters);
}

bool VocoderData::SynthesizeFrame(const hmm::SynthesisControlParams& params,
                                  hmm::UtteranceParameters* parameters,
                                  int frame, int16* output, int* position) {
  float* row = SpectrumRow(parameters, frame);
  if (vocoder_ == nullptr || row == nullptr) return false;
  vocoder_->frame_index = frame;
  // Frames beyond the end of the voicing mask count as unvoiced. SpectrumRow has already turned
  // away negative frames, so the cast cannot wrap.
  const bool voiced = static_cast<uint32>(frame) < parameters->voiced.size() &&
                      parameters->voiced.Get(frame);
  return vocoder_->SynthesizeFrame(
      params, row, parameters->spectrum.static_dim - 1, output, position,
      ExcitationBuffer(parameters), voiced, true);
}

// Differs from SynthesizeFrame in that the vocoder gets neither a voicing flag nor an output
// position.
bool VocoderData::SynthesizeBufferedFrame(
    const hmm::SynthesisControlParams& params,
    hmm::UtteranceParameters* parameters, int frame, int16* output) {
  float* row = SpectrumRow(parameters, frame);
  if (vocoder_ == nullptr || row == nullptr) return false;
  return vocoder_->SynthesizeFrameToBuffer(
      params, row, parameters->spectrum.static_dim - 1, output,
      ExcitationBuffer(parameters), true);
}

}  // namespace kelvo
}  // namespace zovoru
