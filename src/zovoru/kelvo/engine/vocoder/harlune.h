// The Harlune harmonic vocoder. Frames of acoustic parameters (a spectral
// envelope, optional phases, aperiodicities, F0) are pushed one frame
// period apart; the vocoder builds the waveform one whole pitch period at a
// time from the frames that bracket the period and hands the samples out
// in blocks of exactly one frame period. Pitch and tempo scaling, speech
// morphing, an output gain, a low-shelf equalizer and dynamic-range
// compression act on the way.
//
// The class is a template over its spectral sampler; HarluneCreator builds
// and wires the sampler, the harmonic-spectra processor and the synthesis
// engine. One thread at a time per instance.
#ifndef ZOVORU_KELVO_ENGINE_VOCODER_HARLUNE_H_
#define ZOVORU_KELVO_ENGINE_VOCODER_HARLUNE_H_

#include <memory>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/dsp/core/dynamic_range_compression.h"
#include "zovoru/kelvo/engine/vocoder/circular_buffer.h"
#include "zovoru/kelvo/engine/vocoder/dsp_engine.h"
#include "zovoru/kelvo/engine/vocoder/harlune_params.pb.h"
#include "zovoru/kelvo/engine/vocoder/harlune_prerequisite_data.h"
#include "zovoru/kelvo/engine/vocoder/process_harmonic_spectra.h"
#include "zovoru/kelvo/engine/vocoder/spectral_sampler_base.h"
#include "zovoru/kelvo/engine/vocoder/zovoru_frame.h"
#include "zovoru/kelvo/engine/vocoder/zovoru_morphing.h"
#include "zovoru/kelvo/public/zovoru_morphing_transform.pb.h"

namespace zovoru {
namespace kelvo {

template <typename SpectralSampler>
class Harlune {
 public:
  Harlune();
  Harlune(const Harlune&) = delete;
  Harlune& operator=(const Harlune&) = delete;

  // Takes the three components (releasing earlier ones), prepares the
  // equalizer and the clipping-only compressor for the sampler's output
  // rate and resets the stream. The prerequisite data must outlive the
  // vocoder.
  bool Initialize(const HarlunePrerequisiteData<float>* prerequisite_data,
                  SpectralSampler* spectral_sampler,
                  ProcessHarmonicSpectra* spectral_processor,
                  DspEngine* dsp_engine);

  // Back to the start of an utterance: no frames, no samples, scaling
  // allowed, no palette, empty pitch marks. Factors, output settings and
  // the morphing stay. Does nothing before a successful Initialize.
  void Reset();

  // 0.25 .. 4 (ignored while F0 scaling is not allowed).
  bool SetF0ScalingFactor(float value);
  // 0.1 .. 10, or a point of the duration scale table when that is in use
  // (ignored while duration scaling is not allowed).
  bool SetDurationScalingFactor(float value);
  // Applies the vocoder parameters to the components and the output.
  bool SetParams(const HarluneParams& params);

  // Attaches the palette (which must outlive the vocoder) and selects its
  // default target.
  bool SetMorphing(const ZovoruMorphingTransformPalette& palette);
  // Selects a target by speaker id; "" means the palette's default, and an
  // empty default switches morphing off.
  bool SetMorphing(const std::string& name);
  // Builds the morphing of one transform; the sampler applies it only when
  // the transform warps frequencies.
  bool SetMorphing(const ZovoruMorphingTransform& transform);

  bool PushFrameParameters(const std::vector<float>& amplitudes,
                           const std::vector<float>& phases,
                           const std::vector<float>& aperiodicities, float f0);
  // Exactly frame_size() samples, or none when more frames are needed.
  bool PullFrameWaveform(std::vector<float>* waveform);
  // The end of the stream: repeats the last frame until the periods have
  // covered every pushed frame, then hands out everything synthesized
  // (whole blocks and the partial rest). Nothing when no frame was pushed.
  bool Flush(std::vector<float>* waveform);

  SpectralSampler* spectral_sampler() { return spectral_sampler_.get(); }
  ProcessHarmonicSpectra* spectral_processor() {
    return spectral_processor_.get();
  }
  DspEngine* dsp_engine() { return dsp_engine_.get(); }
  const SpectralSampler* spectral_sampler() const {
    return spectral_sampler_.get();
  }

  int frame_size() const { return frame_size_; }
  float f0_scaling_factor() const { return f0_scaling_factor_; }
  float duration_scaling_factor() const { return duration_scaling_factor_; }
  float output_gain() const { return output_gain_; }
  bool apply_low_shelf_equalizer() const { return apply_low_shelf_equalizer_; }
  const DynamicRangeCompressor& compressor() const { return compressor_; }
  const ZovoruMorphing& zovoru_morphing() const { return zovoru_morphing_; }
  const std::string& morphing_target() const { return morphing_target_; }
  const std::vector<int32>& pitchmarks() const { return pitchmarks_; }
  const std::vector<bool>& voicings() const { return voicings_; }
  int number_pushed_frames() const { return number_pushed_frames_; }
  int buffered_samples() const { return static_cast<int>(buffer_.size()); }

 private:
  // Buffers a frame that already carries its final F0.
  bool PushFrame(std::unique_ptr<ZovoruFrame> frame);
  // Places the next period: false on an error; *placed false when the
  // frames it needs are not pushed yet.
  bool FindNextPeriod(int left_frame_index, int* right_frame_index, int* t0,
                      bool* placed);
  bool SynthesizeNextPeriod(int left_frame_index, int right_frame_index,
                            int t0);
  void ProcessPeriodOutput(std::vector<float>* period_wave);

  bool allow_f0_scaling_ = true;
  bool allow_duration_scaling_ = true;
  bool use_duration_scale_ = false;
  int32 frame_size_ = 0;
  int32 number_pushed_frames_ = -1;
  float duration_scaling_factor_ = 1.0f;
  float inverse_duration_scaling_factor_ = 1.0f;
  float f0_scaling_factor_ = 1.0f;
  std::vector<float> buffer_;
  float last_sample_index_ = -1.0f;
  CircularBuffer<ZovoruFrame> frame_buffer_;
  std::unique_ptr<SpectralSampler> spectral_sampler_;
  std::unique_ptr<ProcessHarmonicSpectra> spectral_processor_;
  std::unique_ptr<DspEngine> dsp_engine_;
  const HarlunePrerequisiteData<float>* prerequisite_data_ = nullptr;
  ZovoruMorphing zovoru_morphing_;
  const ZovoruMorphingTransformPalette* morphing_palette_ = nullptr;
  std::string morphing_target_;
  DynamicRangeCompressor compressor_;
  LowShelfEqualizer equalizer_;
  bool apply_low_shelf_equalizer_ = false;
  float output_gain_ = 1.0f;
  std::vector<int32> pitchmarks_;
  std::vector<bool> voicings_;
};

// Period-list steps of fast tempo (duration factor 0.5 or less).
void RemoveRepeatedFrames(std::vector<ZovoruFrame*>* frames);
bool SelectLoudestFrames(std::vector<ZovoruFrame*>* frames);
void InterpolateF0AcrossPeriod(std::vector<ZovoruFrame*>* frames);
bool SanityCheckFrameSequence(const std::vector<ZovoruFrame*>& frames);

// The duration factor of a point of the duration scale (-7 .. 7 map to 0.3
// .. 1.7, linear, the end values outside).
bool DurationScaleToFactor(float scale, float* factor);

// Creates the engine, the sampler (for the two rates; an output rate of 0
// is the input rate) and the processor (for the output rate and the frame
// period in output samples) and hands them to the vocoder.
template <typename T, typename HarluneType>
bool HarluneCreator(const HarlunePrerequisiteData<T>& prerequisite_data,
                    int32 frame_period, float input_sample_rate,
                    float output_sample_rate, HarluneType* harlune);
template <typename T, typename HarluneType>
bool HarluneCreator(const HarlunePrerequisiteData<T>& prerequisite_data,
                    int32 frame_period, float sample_rate,
                    HarluneType* harlune) {
  return HarluneCreator<T>(prerequisite_data, frame_period, sample_rate,
                           sample_rate, harlune);
}

extern template class Harlune<SpectralSamplerForMcep>;
extern template class Harlune<
    SpectralSamplerForMcepWithBandAperiodicitiesAndPostFilter>;
extern template class Harlune<SpectralSamplerForMelLspWithBandAperiodicities>;
extern template class Harlune<
    SpectralSamplerForMcepWithDbAperiodicitiesAndPostFilter>;

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_VOCODER_HARLUNE_H_
