// Speech morphing toward another speaker by dynamic frequency warping and
// weighting: a harmonic's envelope is read at a warped frequency with a
// cepstral weighting added, its aperiodicity is read at the warped
// frequency, and F0 moves in the log domain from the source speaker's mean
// to the target's. Built from one transform of the voice's palette.
#ifndef ZOVORU_KELVO_ENGINE_VOCODER_ZOVORU_MORPHING_H_
#define ZOVORU_KELVO_ENGINE_VOCODER_ZOVORU_MORPHING_H_

#include <vector>

#include "zovoru/kelvo/engine/dsp/core/interpolator_base.h"
#include "zovoru/kelvo/engine/vocoder/harlune_prerequisite_data.h"
#include "zovoru/kelvo/engine/voice_conversion/voice_conversion_freq_warp_transforms.pb.h"
#include "zovoru/kelvo/public/zovoru_morphing_transform.pb.h"

namespace zovoru {
namespace kelvo {

class ZovoruMorphing {
 public:
  ZovoruMorphing() = default;
  // The interpolators point into this object's own arrays.
  ZovoruMorphing(const ZovoruMorphing&) = delete;
  ZovoruMorphing& operator=(const ZovoruMorphing&) = delete;

  // Disabled first; enabled when the transform has frequency warping and
  // that warping is usable. A transform without it succeeds, disabled.
  bool Initialize(const MelFrequencyWarper* mel_warper,
                  const ZovoruMorphingTransform& zovoru_morphing);
  bool Initialize(const FrequencyWarpAndWeightTransforms& transforms);

  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled) { enabled_ = enabled; }
  float linear_factor() const { return linear_factor_; }
  float source_f0_mean() const { return source_f0_mean_; }
  float target_f0_mean() const { return target_f0_mean_; }
  const std::vector<float>& bias_mcep() const { return bias_mcep_; }
  const std::vector<float>& source_freq_in_radians() const {
    return source_freq_in_radians_;
  }
  const std::vector<float>& target_freq_in_radians() const {
    return target_freq_in_radians_;
  }

  // The source-voice frequency of a target-voice frequency, in radians or
  // in mel-warped radians; the end values outside the maps. Only for an
  // enabled morphing.
  float TargetToSourceInRadians(float omega) const {
    return target_to_source_in_radians_.Interpolate(omega);
  }
  float TargetToSourceInMelRadians(float omega) const {
    return target_to_source_in_mel_radians_.Interpolate(omega);
  }

  // The warper's conversion of one angle (radians) onto its warped scale.
  static float WarpAngle(const MelFrequencyWarper& warper, float omega);

 private:
  bool enabled_ = false;
  float linear_factor_ = 1.0f;
  std::vector<float> source_freq_in_radians_;
  std::vector<float> target_freq_in_radians_;
  std::vector<float> source_freq_in_mel_radians_;
  std::vector<float> target_freq_in_mel_radians_;
  std::vector<float> bias_mcep_;
  float target_f0_mean_ = 0;
  float source_f0_mean_ = 0;
  const MelFrequencyWarper* mel_warper_ = nullptr;
  // Lookups move the interpolators' cached segment only.
  mutable sigmod::InterpolatorLinear<float> target_to_source_in_radians_;
  mutable sigmod::InterpolatorLinear<float> target_to_source_in_mel_radians_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_VOCODER_ZOVORU_MORPHING_H_
