// The network input vectors of the LSTM predictors.
//
// A unit's linguistic feature values become one column of numbers: booleans
// as 1 or 0, integers through the logistic function, floats unchanged,
// followed by optional extra features. The acoustic network's extra
// features tell where a frame lies inside its unit (a coarse code over a
// few overlapping raised-cosine units) and how long the unit lasts (the
// logistic of its duration in seconds).
//
//   NeuralNetworkUtils utils(3);
//   std::vector<float> extra(utils.ExtraFeaturesSize());
//   if (!utils.SetExtraFeatures(0.12f, 24, 5, &extra)) ...   // logged
//   Eigen::MatrixXf input(rows, columns);
//   if (!utils.FeatureToFrame(spec.feature_data(), extra, 0, &input)) ...
#ifndef ZOVORU_TTS_ENGINE_NEURAL_NETWORK_NEURAL_NETWORK_UTILS_H_
#define ZOVORU_TTS_ENGINE_NEURAL_NETWORK_NEURAL_NETWORK_UTILS_H_

#include <vector>

#include "Eigen/Core"
#include "base/integral_types.h"
#include "zovoru/tts/engine/utterance/features.pb.h"
#include "zovoru/tts/engine/utterance/parametric_synthesis_data.pb.h"

namespace zovoru {
namespace tts {

class NeuralNetworkUtils {
 public:
  explicit NeuralNetworkUtils(int32 coarse_coding_length)
      : coarse_coding_length_(coarse_coding_length) {}

  // Elements of an extra-feature vector: the position code and the
  // duration value.
  int ExtraFeaturesSize() const { return coarse_coding_length_ + 1; }
  int32 coarse_coding_length() const { return coarse_coding_length_; }

  // True for the last frame of each group of frames_per_step frames (which
  // must be positive).
  static bool IsLastFrameInStep(int32 frame_index, int32 frames_per_step);

  // Codes the position value / max_value (1 when max_value is 0) into the
  // first code_length elements of *code: with code_length 1 the raw value,
  // above 1 raised-cosine units of which those less than two places from
  // (code_length - 1) * position are active. False after an ERROR record
  // for a negative length, a null or short code vector or a position above
  // 1 (or not a number).
  static bool CoarseCoding(float value, float max_value, int32 code_length,
                           std::vector<float>* code);

  // The position code of frame frame_index of num_frames, then the
  // logistic of the duration. False after ERROR records for a duration
  // that is not positive, no frames, a position outside the unit or a
  // vector without room for ExtraFeaturesSize() elements.
  bool SetExtraFeatures(float dur_in_seconds, int32 num_frames,
                        int32 frame_index,
                        std::vector<float>* extra_features) const;

  // Fills column `index` of *frame from the feature values and the extra
  // features. False after an ERROR record (the column zeroed or partly
  // filled) when they do not fill the column exactly or the column does
  // not exist.
  bool FeatureToFrame(const FeatureData& feature_data,
                      const std::vector<float>& extra_features, int32 index,
                      Eigen::MatrixXf* frame) const;

  // An input vector from the extra features and a frame's vocoder
  // parameters (amplitude, aperiodicity, log F0).
  bool FeatureToFrame(
      const ParametricSynthesisOutput_AcousticFrame& acoustic_frame,
      const std::vector<float>& extra_features, Eigen::VectorXf* frame) const;

 private:
  int32 coarse_coding_length_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NEURAL_NETWORK_NEURAL_NETWORK_UTILS_H_
