// Adapts the Gaussian statistics of an HMM voice to another speaker with a
// frequency-warp-and-weight transform record: log-F0 means are shifted,
// values scaled by a speaking-rate ratio, and the frequency axis of
// mel-cepstral and band-aperiodicity means and variances warped.
//
// Initialise first; the mel-cepstral warper and the power table are built on
// the first ConvertMcep, from its statistics' size, and kept. Every
// operation returns false, after an error record, when a step fails; the
// outputs may then be partly written and the caller keeps its statistics.
#ifndef ZOVORU_KELVO_ENGINE_VOICE_CONVERSION_ODFWW_VOICE_CONVERTER_H_
#define ZOVORU_KELVO_ENGINE_VOICE_CONVERSION_ODFWW_VOICE_CONVERTER_H_

#include "Eigen/Core"
#include "base/integral_types.h"
#include "zovoru/kelvo/engine/dsp/frequency_warping/band_ap_transform_piecewise_linear_frequency_warping.h"
#include "zovoru/kelvo/engine/dsp/frequency_warping/mcep_dsp_tools.h"
#include "zovoru/kelvo/engine/dsp/frequency_warping/mcep_transform_piecewise_linear_frequency_warping.h"
#include "zovoru/kelvo/engine/voice_conversion/voice_conversion_freq_warp_transforms.pb.h"

namespace zovoru {
namespace kelvo {

class OdfwwVoiceConverter {
 public:
  // The resolution of both warpers' frequency axes.
  static constexpr int kNumberDctBins = 2048;

  // alpha: the all-pass constant of the voice's mel-cepstra; the statistics
  // have number_substreams row blocks; sample_rate in Hz (it must have an
  // aperiodicity band layout).
  bool Initialise(float alpha, int number_substreams, int sample_rate);

  // Shifts log-F0 statistics: row i becomes x - source_f0_mean(i) +
  // target_f0_mean(i). The four lists must have one entry per row. The
  // standard deviations are checked but not used: only the means move.
  bool ConvertF0(const ProsodyAdaptation& prosody,
                 Eigen::MatrixXd* source) const;

  // Multiplies every element by speaking_rate_source / speaking_rate_target;
  // the target rate must be positive.
  bool ConvertSpeakingRate(const ProsodyAdaptation& prosody,
                           Eigen::MatrixXd* matrix) const;

  // Warps mel-cepstral means and variances (linear warp by the record's
  // linear_factor, then its piecewise-linear warp), adds the record's
  // frequency_weighting to the static means and restores the static means'
  // spectral power.
  bool ConvertMcep(const FrequencyWarpAndWeightTransform& odfww,
                   const Eigen::MatrixXd& means,
                   const Eigen::MatrixXd& variances,
                   Eigen::MatrixXd* transformed_means,
                   Eigen::MatrixXd* transformed_variances);

  // Warps band-aperiodicity means and variances (no bias, no power
  // correction).
  bool ConvertAperiodicities(const FrequencyWarpAndWeightTransform& odfww,
                             const Eigen::MatrixXd& means,
                             const Eigen::MatrixXd& variances,
                             Eigen::MatrixXd* transformed_means,
                             Eigen::MatrixXd* transformed_variances) const;

 private:
  McepPowerNormalization mcep_power_normalization_;
  McepTransformPiecewiseLinearFrequencyWarping mcep_frequency_warper_;
  BandApTransformPiecewiseLinearFrequencyWarping band_ap_frequency_warper_;
  int32 number_substreams_ = -1;
  float mcep_freq_warp_ = -1.0f;
  int32 sample_rate_ = -1;
  bool initialised_ = false;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_VOICE_CONVERSION_ODFWW_VOICE_CONVERTER_H_
