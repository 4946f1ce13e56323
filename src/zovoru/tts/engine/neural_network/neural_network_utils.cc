/*
 * Turns linguistic features or vocoder parameters, plus optional extra features, into the number
 * vectors the networks read. SetExtraFeatures writes the position code through CoarseCoding and
 * puts the squashed duration behind it; the caller then hands that vector to a FeatureToFrame
 * overload. Each overload compares the total number of values with the size of its target before
 * storing any, so the row counter cannot run past the end.
 */
#include "zovoru/tts/engine/neural_network/neural_network_utils.h"

#include <cmath>

#include "base/logging.h"

namespace zovoru {
namespace tts {

namespace {

// 1 / (1 + e^-x): the exponential in single precision, the rest in double.
float Logistic(float x) {
  // For a strongly negative x the exponential overflows to infinity and the result is 0; x = 0
  // gives 0.5.
  const float e = std::exp(-x);
  return static_cast<float>(1.0 / (static_cast<double>(e) + 1.0));
}

}  // namespace

bool NeuralNetworkUtils::IsLastFrameInStep(int32 frame_index,
                                           int32 frames_per_step) {
  // Also keeps the remainder below from dividing by zero. With 3 frames per step, frames 2, 5 and
  // 8 are last.
  if (frames_per_step <= 0) return false;
  return frame_index % frames_per_step == frames_per_step - 1;
}

bool NeuralNetworkUtils::CoarseCoding(float value, float max_value,
                                      int32 code_length,
                                      std::vector<float>* code) {
  // The sign is checked before the cast to size_t, which would turn -1 into a huge length, and the
  // pointer before its size is read.
  ENSURE_GE(code_length, 0);
  ENSURE_NE(code, static_cast<std::vector<float>*>(nullptr));
  ENSURE_GE(code->size(), static_cast<size_t>(code_length));
  const float normalized_value = max_value == 0.0f ? 1.0f : value / max_value;
  // NaN fails this comparison too. There is no lower limit, so negative positions pass.
  ENSURE_LE(normalized_value, 1.0);
  if (code_length == 1) {
    (*code)[0] = value;
  } else if (code_length > 1) {
    const float center = static_cast<float>(code_length - 1) * normalized_value;
    for (int32 i = 0; i < code_length; ++i) {
      const float d = center - static_cast<float>(i);
      // At a distance of 2 the cosine reaches -1 and the unit 0; further out it would rise again,
      // hence the cut. Position 0.5 with 4 units gives center 1.5, distances 1.5, 0.5, -0.5 and
      // -1.5, and the code 0.146, 0.854, 0.854, 0.146.
      if (d > -2.0f && d < 2.0f) {
        (*code)[i] = static_cast<float>(
            0.5 * (1.0 + std::cos(static_cast<double>(d) * M_PI * 0.5)));
      } else {
        (*code)[i] = 0.0f;
      }
    }
  }
  return true;
}

bool NeuralNetworkUtils::SetExtraFeatures(
    float dur_in_seconds, int32 num_frames, int32 frame_index,
    std::vector<float>* extra_features) const {
  ENSURE_GT(dur_in_seconds, 0.0);
  ENSURE_GT(num_frames, 0);
  // The last frame gets position 1. A unit of one frame passes a maximum of 0, which CoarseCoding
  // also treats as position 1.
  ENSURE(CoarseCoding(static_cast<float>(frame_index),
                      static_cast<float>(num_frames - 1), coarse_coding_length_,
                      extra_features));
  // The duration value needs its own element after the code.
  ENSURE_GT(extra_features->size(), static_cast<size_t>(coarse_coding_length_));
  (*extra_features)[coarse_coding_length_] = Logistic(dur_in_seconds);
  return true;
}

bool NeuralNetworkUtils::FeatureToFrame(
    const FeatureData& feature_data, const std::vector<float>& extra_features,
    int32 index, Eigen::MatrixXf* frame) const {
  ENSURE_NE(frame, static_cast<Eigen::MatrixXf*>(nullptr));
  ENSURE_GE(index, 0);
  ENSURE_LT(index, frame->cols());
  auto column = frame->col(index);
  // Cleared before the count is checked, so a mismatch leaves zeros, not old values.
  column.setZero();
  const int64 count = static_cast<int64>(feature_data.bool_features_size()) +
                      feature_data.int_features_size() +
                      feature_data.float_features_size() +
                      static_cast<int64>(extra_features.size());
  // Nothing is stored unless the values fill the column exactly.
  if (count != frame->rows()) {
    LOG(ERROR) << "condition failed: index (" << count << ") == frame->rows() ("
               << frame->rows() << ").";
    return false;
  }
  int64 row = 0;
  for (bool b : feature_data.bool_features()) column(row++) = b ? 1.0f : 0.0f;
  for (int32 v : feature_data.int_features()) {
    column(row++) = Logistic(static_cast<float>(v));
  }
  for (float v : feature_data.float_features()) column(row++) = v;
  for (float v : extra_features) column(row++) = v;
  return true;
}

bool NeuralNetworkUtils::FeatureToFrame(
    const ParametricSynthesisOutput_AcousticFrame& acoustic_frame,
    const std::vector<float>& extra_features, Eigen::VectorXf* frame) const {
  ENSURE_NE(frame, static_cast<Eigen::VectorXf*>(nullptr));
  frame->setZero();
  const auto& param = acoustic_frame.vocoder_param();
  const int64 count = static_cast<int64>(extra_features.size()) +
                      param.amplitude_size() + param.aperiodicity_size() + 1;
  if (count != frame->rows()) {
    LOG(ERROR) << "condition failed: index (" << count << ") == frame->rows() ("
               << frame->rows() << ").";
    return false;
  }
  int64 row = 0;
  // Here the extra features come first, whereas the column overload puts them last.
  for (float v : extra_features) (*frame)(row++) = v;
  for (float v : param.amplitude()) (*frame)(row++) = v;
  for (float v : param.aperiodicity()) (*frame)(row++) = v;
  (*frame)(row++) = param.log_f0();
  return true;
}

}  // namespace tts
}  // namespace zovoru
