/*
 * Builds the linear maps that take a target-voice frequency back to the source voice, in plain and
 * in warped radians. The frequency pairs are read from the transform record, scaled by the linear
 * factor and warped point by point with WarpAngle. Only then do they go to the interpolators,
 * which point into these arrays, so the arrays must not be resized afterwards.
 */
#include "zovoru/kelvo/engine/vocoder/zovoru_morphing.h"

#include <cmath>

#include "base/logging.h"
#include "zovoru/kelvo/engine/dsp/frequency_warping/mcep_dsp_tools.h"
#include "zovoru/kelvo/engine/voice_conversion/odfww_common.h"

namespace zovoru {
namespace kelvo {

float ZovoruMorphing::WarpAngle(const MelFrequencyWarper& warper, float omega) {
  const float rate = warper.sample_rate();
  const float pi = 3.14159274f;
  if (rate > 22050.0f) {
    // The mel scale, rescaled so that the Nyquist frequency maps to pi.
    const float hz = omega * (rate * 0.5f) / pi;
    const float nyquist_mel = 1127.0f * std::log(rate * 0.5f / 700.0f + 1.0f);
    // At 24 kHz, pi / 2 is 6000 Hz, about 2546 of 3266 mel, and so becomes about 2.45.
    return 1127.0f * std::log(hz / 700.0f + 1.0f) * (pi / nyquist_mel);
  }
  MelWarpFactorTable table;
  table.Initialize(rate);
  return AllPassWarpFrequency(table.warp_factor(), omega);
}

bool ZovoruMorphing::Initialize(
    const MelFrequencyWarper* mel_warper,
    const ZovoruMorphingTransform& zovoru_morphing) {
  enabled_ = false;
  mel_warper_ = mel_warper;
  if (!zovoru_morphing.has_frequency_warp_weight()) return true;
  // The nested call reads mel_warper_, so the pointer is stored before it; a failure in it returns
  // with morphing still disabled.
  ENSURE(Initialize(zovoru_morphing.frequency_warp_weight()));
  enabled_ = true;
  return true;
}

// Called directly, this overload leaves the object disabled even on success, and it needs the
// warper stored by an earlier call.
bool ZovoruMorphing::Initialize(
    const FrequencyWarpAndWeightTransforms& transforms) {
  enabled_ = false;
  ENSURE(transforms.has_global());
  const FrequencyWarpAndWeightTransform& transform = transforms.global();
  ENSURE(transform.has_linear_factor());
  ENSURE(mel_warper_ != nullptr);
  linear_factor_ = static_cast<float>(transform.linear_factor());
  ENSURE((GetSourceTargetFrequenciesFromProto(
      transform, 0.0f, true, &source_freq_in_radians_, &target_freq_in_radians_,
      &bias_mcep_)));
  ENSURE_EQ(source_freq_in_radians_.size(), target_freq_in_radians_.size());
  const float f = linear_factor_;
  // Both branches multiply the target-to-source ratio by the factor but change only the side that
  // shrinks, so the end points never move past pi: 0.8 takes the target end to about 2.51, and
  // 1.25 takes the source end there.
  if (f <= 1.0f) {
    for (float& v : target_freq_in_radians_) v *= f;
  } else {
    for (float& v : source_freq_in_radians_) v *= 1.0f / f;
  }
  source_freq_in_mel_radians_.resize(source_freq_in_radians_.size());
  target_freq_in_mel_radians_.resize(target_freq_in_radians_.size());
  for (size_t i = 0; i < source_freq_in_radians_.size(); ++i) {
    source_freq_in_mel_radians_[i] =
        WarpAngle(*mel_warper_, source_freq_in_radians_[i]);
    target_freq_in_mel_radians_[i] =
        WarpAngle(*mel_warper_, target_freq_in_radians_[i]);
  }
  ENSURE(target_to_source_in_radians_.Initialize(target_freq_in_radians_,
                                                 source_freq_in_radians_));
  ENSURE(target_to_source_in_mel_radians_.Initialize(
      target_freq_in_mel_radians_, source_freq_in_mel_radians_));
  ENSURE(transforms.has_prosody());
  const ProsodyAdaptation& prosody = transforms.prosody();
  ENSURE_GT(prosody.target_f0_mean().size(), 0);
  ENSURE_GT(prosody.target_f0_std().size(), 0);
  ENSURE_GT(prosody.source_f0_mean().size(), 0);
  // Just the first entry of each mean is used, whatever the length of the list.
  target_f0_mean_ = static_cast<float>(prosody.target_f0_mean(0));
  source_f0_mean_ = static_cast<float>(prosody.source_f0_mean(0));
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
