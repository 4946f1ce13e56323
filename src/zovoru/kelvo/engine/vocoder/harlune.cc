/*
 * Buffers vocoder frames and turns them into audio one pitch period at a time. PushFrameParameters
 * stores a frame; PullFrameWaveform places the next period, has its frames sampled and processed,
 * lets the DSP engine synthesize it, applies gain, equalizer and compressor, and hands out blocks
 * of one frame size. last_sample_index_ counts time along the pushed frames, while buffer_ and
 * pitchmarks_ follow the output; duration scaling makes the two drift apart. Initialize must come
 * before the first push, and Flush ends the stream.
 */
#include "zovoru/kelvo/engine/vocoder/harlune.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>
#include <type_traits>
#include <utility>

#include "base/logging.h"
#include "zovoru/kelvo/engine/dsp/core/interpolator_base.h"
#include "zovoru/kelvo/engine/vocoder/common.h"

namespace zovoru {
namespace kelvo {

// Interpolates linearly, 0.1 per step around 1.0 at scale 0: a scale of 2.5 falls between 1.2 and
// 1.3 and gives 1.25.
bool DurationScaleToFactor(float scale, float* factor) {
  static const std::vector<float> kScale = {-7, -6, -5, -4, -3, -2, -1, 0,
                                            1,  2,  3,  4,  5,  6,  7};
  static const std::vector<float> kFactor = {0.3f, 0.4f, 0.5f, 0.6f, 0.7f,
                                             0.8f, 0.9f, 1.0f, 1.1f, 1.2f,
                                             1.3f, 1.4f, 1.5f, 1.6f, 1.7f};
  sigmod::InterpolatorLinear<float> interpolator;
  ENSURE(interpolator.Initialize(kScale, kFactor));
  *factor = interpolator.Interpolate(scale);
  return true;
}

template <typename SpectralSampler>
Harlune<SpectralSampler>::Harlune() = default;

// Takes ownership of the three raw pointers before the first check, so the caller must not delete
// them even on failure. The prerequisite data is only pointed to and must outlive this object.
template <typename SpectralSampler>
bool Harlune<SpectralSampler>::Initialize(
    const HarlunePrerequisiteData<float>* prerequisite_data,
    SpectralSampler* spectral_sampler,
    ProcessHarmonicSpectra* spectral_processor, DspEngine* dsp_engine) {
  spectral_sampler_.reset(spectral_sampler);
  spectral_processor_.reset(spectral_processor);
  dsp_engine_.reset(dsp_engine);
  prerequisite_data_ = prerequisite_data;
  ENSURE(spectral_sampler_ != nullptr && spectral_processor_ != nullptr &&
         dsp_engine_ != nullptr && prerequisite_data_ != nullptr);
  frame_size_ = spectral_processor_->frame_shift();
  ENSURE(equalizer_.Initialize(spectral_sampler_->output_sample_rate()));
  apply_low_shelf_equalizer_ = false;
  ENSURE(compressor_.Initialize(
      HarluneParams_DynamicRangeCompressionType_NO_COMPRESSION, output_gain_,
      spectral_sampler_->output_sample_rate()));
  Reset();
  return true;
}

// Both counters restart at -1, so that the first pushed frame gets index 0 and the first period
// starts at position 0. The f0 and duration factors and the output gain keep their values.
template <typename SpectralSampler>
void Harlune<SpectralSampler>::Reset() {
  frame_buffer_.Clear();
  buffer_.clear();
  number_pushed_frames_ = -1;
  last_sample_index_ = -1.0f;
  allow_duration_scaling_ = true;
  use_duration_scale_ = false;
  allow_f0_scaling_ = true;
  morphing_palette_ = nullptr;
  if (spectral_processor_ != nullptr)
    spectral_processor_->set_voiced_samples(0);
  pitchmarks_.clear();
  pitchmarks_.reserve(512);
  voicings_.clear();
  voicings_.reserve(512);
}

template <typename SpectralSampler>
bool Harlune<SpectralSampler>::SetF0ScalingFactor(float value) {
  if (!allow_f0_scaling_) return true;
  ENSURE_GE(value, 0.25f);
  ENSURE_LE(value, 4.00f);
  f0_scaling_factor_ = value;
  return true;
}

// The factor is output length over input length: at 2, a period of 80 samples moves the input
// position by only 40, so speech lasts twice as long. A disallowed change is ignored and still
// returns true.
template <typename SpectralSampler>
bool Harlune<SpectralSampler>::SetDurationScalingFactor(float value) {
  if (!allow_duration_scaling_) return true;
  ENSURE_GE(value, 0.10f);
  ENSURE_LE(value, 10.00f);
  if (use_duration_scale_) {
    float factor = 1.0f;
    ENSURE(DurationScaleToFactor(value, &factor));
    value = factor;
  }
  duration_scaling_factor_ = value;
  inverse_duration_scaling_factor_ = 1.0f / value;
  return true;
}

template <typename SpectralSampler>
bool Harlune<SpectralSampler>::SetParams(const HarluneParams& params) {
  ENSURE(spectral_sampler_ != nullptr);
  ENSURE(spectral_processor_->set_maximum_voiced_frequency(
      params.maximum_voiced_frequency()));
  ENSURE(spectral_processor()->set_aperiodicity_boost(
      params.aperiodicity_boost()));
  spectral_processor_->set_use_noise_modulation(params.use_noise_modulation());
  ENSURE(dsp_engine()->set_modulation_factor(params.modulation_factor()));
  spectral_sampler_->unvoiced_scale_factor_ =
      std::pow(10.0f, params.unvoiced_scale_factor() / 20.0f);
  spectral_sampler_->phase_model_ = params.phase_model();
  ENSURE(compressor_.Initialize(params.dynamic_range_compression(),
                                params.output_gain(),
                                spectral_sampler()->output_sample_rate()));
  ENSURE(spectral_sampler()->set_postfilter_enhancement_factor(
      params.postfilter_factor()));
  output_gain_ = params.output_gain();
  apply_low_shelf_equalizer_ = params.apply_low_shelf_equalizer();
  use_duration_scale_ = params.use_duration_scale();
  allow_duration_scaling_ = params.allow_duration_scaling();
  allow_f0_scaling_ = params.allow_f0_scaling();
  return true;
}

template <typename SpectralSampler>
bool Harlune<SpectralSampler>::SetMorphing(
    const ZovoruMorphingTransformPalette& palette) {
  morphing_palette_ = &palette;
  ENSURE(SetMorphing(std::string()));
  return true;
}

// An empty name stands for the palette's default speaker; if that is empty too, morphing is
// switched off. Otherwise the first speaker with a matching id wins.
template <typename SpectralSampler>
bool Harlune<SpectralSampler>::SetMorphing(const std::string& name) {
  if (morphing_palette_ == nullptr) {
    LOG(ERROR) << "Error: morphing_palette_ == nullptr";
    return false;
  }
  const std::string target =
      name.empty() ? morphing_palette_->default_speaker_reference() : name;
  if (target.empty()) {
    spectral_sampler_->zovoru_morphing_ = nullptr;
    zovoru_morphing_.set_enabled(false);
    morphing_target_.clear();
    return true;
  }
  if (target == morphing_target_) return true;
  for (int n = 0; n < morphing_palette_->speaker_size(); ++n) {
    ENSURE(morphing_palette_->speaker(n).has_speaker_id());
    if (morphing_palette_->speaker(n).speaker_id() == target) {
      ENSURE(SetMorphing(morphing_palette_->speaker(n)));
      morphing_target_ = target;
      return true;
    }
  }
  LOG(ERROR) << "Morphing target `" << target << "` not found.";
  return false;
}

template <typename SpectralSampler>
bool Harlune<SpectralSampler>::SetMorphing(
    const ZovoruMorphingTransform& transform) {
  ENSURE(prerequisite_data_ != nullptr);
  ENSURE(zovoru_morphing_.Initialize(&prerequisite_data_->mel_warper(),
                                     transform));
  // A transform without frequency warping builds no maps: the sampler then
  // must not read them.
  spectral_sampler_->zovoru_morphing_ =
      zovoru_morphing_.enabled() ? &zovoru_morphing_ : nullptr;
  return true;
}

template <typename SpectralSampler>
bool Harlune<SpectralSampler>::PushFrameParameters(
    const std::vector<float>& amplitudes, const std::vector<float>& phases,
    const std::vector<float>& aperiodicities, float f0) {
  ++number_pushed_frames_;
  ENSURE(spectral_sampler_ != nullptr);
  // Shifting by the difference of the log means multiplies f0: means of log 100 and log 150 turn
  // 120 Hz into 180 Hz. Unvoiced frames have f0 = 0, which has no usable logarithm.
  if (f0 > 0 && zovoru_morphing_.enabled()) {
    f0 = std::exp(std::log(f0) - zovoru_morphing_.source_f0_mean() +
                  zovoru_morphing_.target_f0_mean());
  }
  std::unique_ptr<ZovoruFrame> frame(new ZovoruFrame);
  if (!frame->Initialize(spectral_sampler_->output_sample_rate(),
                         static_cast<float>(number_pushed_frames_), amplitudes,
                         phases, aperiodicities, f0_scaling_factor_ * f0)) {
    LOG(ERROR) << "Error: (!(frame->Initialize( "
                  "spectral_sampler_->output_sample_rate(), "
                  "number_pushed_frames_, amplitudes, phases, aperiodicities, "
                  "f0_scaling_factor_ * f0))). message: "
               << f0;
    return false;
  }
  return PushFrame(std::move(frame));
}

// Stamps the frame with the length of the voiced run so far: with a frame shift of 80, voiced
// frames get 80, 160, 240, and an unvoiced one restarts the count at 0. The buffer must have room,
// so pulls have to keep up with pushes.
template <typename SpectralSampler>
bool Harlune<SpectralSampler>::PushFrame(std::unique_ptr<ZovoruFrame> frame) {
  int32 counter = 0;
  if (frame->f0 != 0.0f) {
    counter = spectral_processor_->voiced_samples() +
              spectral_processor_->frame_shift();
  }
  spectral_processor_->set_voiced_samples(counter);
  frame->voiced_samples = counter;
  ENSURE(!frame_buffer_.IsFull());
  ENSURE(frame_buffer_.Push(std::move(frame)));
  return true;
}

// Places the next period on the input time line, where frame i covers samples i * n to i * n + n -
// 1. The right frame holds the period's last sample: with n = 80, start 0 and an advance of 100,
// that is sample 99, in frame 1. If a needed frame has not arrived, *placed stays false and
// last_sample_index_ is untouched, so the search can be repeated after the next push.
template <typename SpectralSampler>
bool Harlune<SpectralSampler>::FindNextPeriod(int left_frame_index,
                                              int* right_frame_index, int* t0,
                                              bool* placed) {
  *placed = false;
  const ZovoruFrame* left = frame_buffer_.Get(left_frame_index);
  ENSURE(left != nullptr);
  *t0 = left->t0;
  // Unvoiced periods last half the frame's t0: 160 becomes 80.
  if (left->f0 == 0.0f) *t0 /= 2;
  float advance = static_cast<float>(*t0) * inverse_duration_scaling_factor_;
  const float pos = last_sample_index_ + 1.0f;
  const float n = static_cast<float>(frame_size_);
  const int newest = frame_buffer_.end_index();
  *right_frame_index = static_cast<int>(std::ceil((pos + advance) / n) - 1.0f);
  const int unscaled_index =
      static_cast<int>(std::ceil((pos + static_cast<float>(*t0)) / n) - 1.0f);
  // The unscaled position must be buffered too, because the voicing test below reads that frame.
  if (*right_frame_index > newest || unscaled_index > newest) return true;
  if (left->f0 == 0.0f && unscaled_index >= left_frame_index) {
    const ZovoruFrame* next = frame_buffer_.Get(unscaled_index);
    ENSURE(next != nullptr);
    // Unvoiced sound running into a voiced frame takes over that frame's period. The right frame
    // is found again for the new t0, and this one period advances without duration scaling.
    if (next->f0 > 0.0f) {
      *t0 = next->t0;
      *right_frame_index = static_cast<int>(
          std::ceil((pos + static_cast<float>(*t0)) / n) - 1.0f);
      if (*right_frame_index > newest) return true;
      advance = static_cast<float>(*t0);
    }
  }
  last_sample_index_ += advance;
  ENSURE_LE(left_frame_index, *right_frame_index);
  *placed = true;
  return true;
}

// Synthesizes periods until a full block is ready. An empty waveform with a true result means that
// more frames are needed; samples short of a block wait in buffer_.
template <typename SpectralSampler>
bool Harlune<SpectralSampler>::PullFrameWaveform(std::vector<float>* waveform) {
  ENSURE(spectral_sampler_ != nullptr);
  while (true) {
    if (static_cast<int>(buffer_.size()) >= frame_size_) {
      ENSURE(SplitHeadFromVector(frame_size_, &buffer_, waveform));
      return true;
    }
    if (frame_buffer_.IsEmpty()) {
      waveform->clear();
      return true;
    }
    const int left_frame_index = frame_buffer_.start_index();
    int right_frame_index = 0;
    int t0 = 0;
    bool placed = false;
    ENSURE(FindNextPeriod(left_frame_index, &right_frame_index, &t0, &placed));
    if (!placed) {
      waveform->clear();
      return true;
    }
    ENSURE(SynthesizeNextPeriod(left_frame_index, right_frame_index, t0));
  }
}

template <typename SpectralSampler>
bool Harlune<SpectralSampler>::SynthesizeNextPeriod(int left_frame_index,
                                                    int right_frame_index,
                                                    int t0) {
  ZovoruFrame* left = frame_buffer_.Get(left_frame_index);
  ZovoruFrame* right = frame_buffer_.Get(right_frame_index);
  ENSURE(left != nullptr && right != nullptr);
  // Only frame 0 must be prepared as a left frame; a later one was already prepared as the right
  // frame of the period before.
  if (left_frame_index == 0) {
    ENSURE(spectral_sampler_->Sample(left));
    ENSURE(spectral_processor_->Process(left));
  }
  ENSURE(spectral_sampler_->Sample(right));
  ENSURE(spectral_processor_->Process(right));
  std::vector<ZovoruFrame*> period_frames;
  // Above 0.5 the two bounding frames are enough. At 0.4 a t0 of 80 advances 200 samples, so the
  // frames passed over join the list as well.
  if (duration_scaling_factor_ > 0.5f) {
    period_frames = {left, right};
  } else {
    for (int i = left_frame_index; i <= right_frame_index; ++i) {
      ZovoruFrame* frame = frame_buffer_.Get(i);
      ENSURE(frame != nullptr);
      period_frames.push_back(frame);
    }
    // Thinning comes first, so that only the remaining frames are sampled. f0 must be set before
    // sampling because setting it resets the harmonics, and the check comes last because it
    // compares the resulting amplitude counts.
    RemoveRepeatedFrames(&period_frames);
    ENSURE(SelectLoudestFrames(&period_frames));
    InterpolateF0AcrossPeriod(&period_frames);
    for (size_t n = 1; n + 1 < period_frames.size(); ++n) {
      ENSURE(spectral_sampler_->Sample(period_frames[n]));
      ENSURE(spectral_processor_->Process(period_frames[n]));
    }
    ENSURE(SanityCheckFrameSequence(period_frames));
  }
  std::vector<const ZovoruFrame*> frames(period_frames.begin(),
                                         period_frames.end());
  std::vector<float> period_wave;
  ENSURE(dsp_engine_->SynthesizePeriod(t0, frames, &period_wave));
  // A pitchmark is the output index of a period's last sample: periods of 80 and 100 give 79 and
  // 179. voicings_ gets one entry per mark.
  pitchmarks_.push_back(pitchmarks_.empty() ? t0 - 1 : pitchmarks_.back() + t0);
  voicings_.push_back(right->f0 != 0.0f);
  float peak = 0.0f;
  for (float v : period_wave) peak = std::max(peak, std::fabs(v));
  if (peak >= 32767.0f) {
    LOG(ERROR) << "Clipped frame detected. last_sample_index_ = "
               << last_sample_index_;
    for (size_t n = 0; n < period_frames.size(); ++n) {
      LOG(ERROR) << "FRAME " << n << "\n" << period_frames[n]->frame_index;
    }
  }
  ProcessPeriodOutput(&period_wave);
  buffer_.insert(buffer_.end(), period_wave.begin(), period_wave.end());
  // Deletion comes last, since the frame lists hold bare pointers into the buffer. The right frame
  // is the next period's left frame.
  ENSURE(frame_buffer_.DeleteUntilItem(right_frame_index));
  return true;
}

template <typename SpectralSampler>
void Harlune<SpectralSampler>::ProcessPeriodOutput(
    std::vector<float>* period_wave) {
  for (float& x : *period_wave) {
    float y = output_gain_ * x;
    if (apply_low_shelf_equalizer_) y = equalizer_.ProcessSample(y);
    x = compressor_.ProcessSample(y);
  }
}

// Pads with copies of the newest frame until the periods reach the end of the real frames, then
// hands out what is left in buffer_, even less than a block. Frames still buffered and the
// position are left for Reset to clear.
template <typename SpectralSampler>
bool Harlune<SpectralSampler>::Flush(std::vector<float>* waveform) {
  waveform->clear();
  ENSURE(spectral_sampler_ != nullptr);
  if (!frame_buffer_.IsEmpty()) {
    const ZovoruFrame* last = frame_buffer_.Get(frame_buffer_.end_index());
    ENSURE(last != nullptr);
    // Fixed before padding, so the copies do not move the goal: newest index 4 and frame size 80
    // give 5 * 80 - 1 = 399.
    const float end_position =
        static_cast<float>((frame_buffer_.end_index() + 1) * frame_size_) -
        1.0f;
    // Each repeat moves the newest frame one frame period on, and every
    // period advances by at least one sample, so this ends; the bound
    // only guards against a stalled stream.
    std::vector<float> block;
    for (int repeats = 0; last_sample_index_ < end_position &&
                          repeats < 4 * CircularBuffer<ZovoruFrame>::kSize;
         ++repeats) {
      // The copied f0 is already scaled and morphed, so the copy goes through PushFrame, which
      // applies neither again. It needs a new index, as equal indexes count as repeats.
      std::unique_ptr<ZovoruFrame> pad(new ZovoruFrame);
      ENSURE(pad->Initialize(last->sampling_rate,
                             static_cast<float>(frame_buffer_.end_index() + 1),
                             last->raw_amplitudes, last->raw_phases,
                             last->raw_aperiodicities, last->f0));
      if (frame_buffer_.IsFull()) break;
      ENSURE(PushFrame(std::move(pad)));
      // Fetched again because the pulls below may delete the frame copied before.
      last = frame_buffer_.Get(frame_buffer_.end_index());
      do {
        ENSURE(PullFrameWaveform(&block));
        waveform->insert(waveform->end(), block.begin(), block.end());
      } while (!block.empty());
    }
  }
  waveform->insert(waveform->end(), buffer_.begin(), buffer_.end());
  buffer_.clear();
  return true;
}

// Drops neighbours with equal frame_index. A period needs two ends, so a list reduced to one frame
// holds it twice.
void RemoveRepeatedFrames(std::vector<ZovoruFrame*>* frames) {
  if (frames->size() < 3) return;
  if (frames->front() == frames->back()) {
    *frames = {frames->front(), frames->back()};
    return;
  }
  std::vector<ZovoruFrame*> kept = {frames->front()};
  for (size_t i = 1; i < frames->size(); ++i) {
    if ((*frames)[i]->frame_index != (*frames)[i - 1]->frame_index) {
      kept.push_back((*frames)[i]);
    }
  }
  if (kept.size() == 1) {
    *frames = {kept[0], kept[0]};
  } else {
    frames->swap(kept);
  }
}

// Cuts the list to at most five frames. Both ends stay; the inner frame with the smallest
// raw_amplitudes[0] goes first, the earlier one on a tie. Inner values 3, 1, 4, 2, 5 lose 1, then
// 2.
bool SelectLoudestFrames(std::vector<ZovoruFrame*>* frames) {
  while (frames->size() > 5) {
    int best_index = -1;
    float best = FLT_MAX;
    for (size_t i = 1; i + 1 < frames->size(); ++i) {
      const std::vector<float>& raw = (*frames)[i]->raw_amplitudes;
      // A frame without parameters counts as the quietest.
      const float energy = raw.empty() ? -FLT_MAX : raw[0];
      if (energy < best) {
        best = energy;
        best_index = static_cast<int>(i);
      }
    }
    ENSURE_GE(best_index, 1);
    frames->erase(frames->begin() + best_index);
  }
  return true;
}

// Spaces the inner f0 values evenly by list position, not by frame_index: ends of 100 and 200 Hz
// in a list of five give 125, 150 and 175. The buffered frames themselves are changed.
void InterpolateF0AcrossPeriod(std::vector<ZovoruFrame*>* frames) {
  const int n = static_cast<int>(frames->size());
  if (n < 3) return;
  ZovoruFrame* first = frames->front();
  ZovoruFrame* last = frames->back();
  // An unvoiced end has no pitch to interpolate from, so only the two ends are kept.
  if ((first->f0 != 0.0f) != (last->f0 != 0.0f)) {
    *frames = {first, last};
    return;
  }
  const float step = (last->f0 - first->f0) / static_cast<float>(n - 1);
  for (int k = 1; k < n - 1; ++k) {
    ZovoruFrame* frame = (*frames)[k];
    frame->SetF0AndResetHarmonics(first->f0 + static_cast<float>(k) * step);
    frame->amplitudes_only = true;
  }
}

// Requires harmonic counts that run one way: 40, 45, 52 passes, 40, 55, 52 fails. Each inner frame
// then has at least as many harmonics as the smaller end, so those common to both ends exist
// throughout.
bool SanityCheckFrameSequence(const std::vector<ZovoruFrame*>& frames) {
  if (frames.size() < 3) return true;
  const bool rising =
      frames.front()->amplitudes.size() < frames.back()->amplitudes.size();
  for (size_t n = 1; n < frames.size(); ++n) {
    const size_t previous = frames[n - 1]->amplitudes.size();
    const size_t current = frames[n]->amplitudes.size();
    if (rising ? previous <= current : previous >= current) continue;
    std::ostringstream message;
    message << "condition failed: frames[n - 1]->amplitudes.size() ("
            << previous << ") " << (rising ? "<=" : ">=")
            << " frames[n]->amplitudes.size() (" << current << "). message: ";
    for (const ZovoruFrame* frame : frames) {
      message << "FRAME:\n";
      WriteZovoruFrame(message, *frame);
    }
    LOG(ERROR) << message.str();
    return false;
  }
  return true;
}

// The sampler is set up first because the processor's rate and the frame size follow the output
// rate it reports, not the one requested.
template <typename T, typename HarluneType>
bool HarluneCreator(const HarlunePrerequisiteData<T>& prerequisite_data,
                    int32 frame_period, float input_sample_rate,
                    float output_sample_rate, HarluneType* harlune) {
  using Sampler =
      typename std::remove_pointer<decltype(harlune->spectral_sampler())>::type;
  std::unique_ptr<DspEngine> dsp_engine(new DspEngine);
  std::unique_ptr<Sampler> spectral_sampler(new Sampler);
  if (!spectral_sampler->Initialize(prerequisite_data, input_sample_rate,
                                    output_sample_rate)) {
    LOG(ERROR) << "Error: !(spectral_sampler->Initialize( prerequisite_data, "
                  "input_sample_rate, output_sample_rate))";
    return false;
  }
  const int rate = static_cast<int>(spectral_sampler->output_sample_rate());
  std::unique_ptr<ProcessHarmonicSpectra> spectral_processor(
      new ProcessHarmonicSpectra);
  // frame_period counts samples at the input rate: 80 at 16000 Hz become 120 at 24000 Hz, and
  // 110.25, cut to 110, at 22050 Hz.
  const int frame_size =
      static_cast<int>(static_cast<float>(frame_period) *
                       (static_cast<float>(rate) / input_sample_rate));
  ENSURE_GT(frame_size, 0);
  ENSURE(spectral_processor->Initialize(static_cast<float>(rate), frame_size));
  if (!harlune->Initialize(&prerequisite_data, spectral_sampler.release(),
                           spectral_processor.release(),
                           dsp_engine.release())) {
    LOG(ERROR) << "Error: !(harlune->Initialize( &prerequisite_data, "
                  "spectral_sampler, spectral_processor, dsp_engine))";
    return false;
  }
  return true;
}

// The templates are defined in this .cc, so a sampler type used elsewhere needs a line below or
// linking fails.
#define HARLUNE_INSTANCE(Sampler)                                 \
  template class Harlune<Sampler>;                                \
  template bool HarluneCreator<float, Harlune<Sampler>>(          \
      const HarlunePrerequisiteData<float>&, int32, float, float, \
      Harlune<Sampler>*);

HARLUNE_INSTANCE(SpectralSamplerForMcep)
HARLUNE_INSTANCE(SpectralSamplerForMcepWithBandAperiodicitiesAndPostFilter)
HARLUNE_INSTANCE(SpectralSamplerForMelLspWithBandAperiodicities)
HARLUNE_INSTANCE(SpectralSamplerForMcepWithDbAperiodicitiesAndPostFilter)

#undef HARLUNE_INSTANCE

}  // namespace kelvo
}  // namespace zovoru
