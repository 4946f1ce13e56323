#include "zovoru/lstm/mean_stddev_normalizer.h"

#include "base/logging.h"

namespace lstm {
namespace {

// The record of a deviation that is not greater than 0; `name` is the list
// as the check spells it.
bool CheckPositive(const google::protobuf::RepeatedField<float>& std_devs,
                   const char* name) {
  for (int i = 0; i < std_devs.size(); ++i) {
    // Written as a negated comparison so that NaN fails too.
    if (!(std_devs.Get(i) > 0.0)) {
      LOG(ERROR) << "condition failed: " << name << "(i) (" << std_devs.Get(i)
                 << ") > 0.0 (" << 0.0 << ").";
      base_logging::ConditionFailedHook();
      return false;
    }
  }
  return true;
}

// Shared part of the two in-place passes: the vector size must match both
// lists, so that no value outside them is read.
bool SizeFits(const google::protobuf::RepeatedField<float>& means,
              const google::protobuf::RepeatedField<float>& std_devs,
              int64 size, int64 count, const char* what) {
  if (size != means.size() || size != std_devs.size() || count < 0) {
    LOG(ERROR) << "Cannot " << what << " " << count << " vectors of size "
               << size << " with " << means.size() << " means and "
               << std_devs.size() << " standard deviations";
    return false;
  }
  return true;
}

}  // namespace

MeanStdDevNormalizer::MeanStdDevNormalizer(const MeanStdDev& input,
                                           const MeanStdDev& output)
    : input_means_(input.mean()),
      input_std_devs_(input.std_dev()),
      output_means_(output.mean()),
      output_std_devs_(output.std_dev()),
      output_size_(output.mean_size()) {}

bool MeanStdDevNormalizer::CheckMeansStdDevs() const {
  ENSURE_EQ(input_means_.size(), input_std_devs_.size());
  ENSURE_EQ(output_means_.size(), output_std_devs_.size());
  return CheckPositive(input_std_devs_, "input_std_devs_") &&
         CheckPositive(output_std_devs_, "output_std_devs_");
}

bool MeanStdDevNormalizer::InitDurations() {
  frames_per_step_ = 0;
  ENSURE(CheckMeansStdDevs());
  ENSURE_EQ(output_size_, 1);
  return true;
}

bool MeanStdDevNormalizer::InitAcousticFrames(
    const AcousticFrameLayout& layout) {
  frames_per_step_ = 0;
  ENSURE(CheckMeansStdDevs());
  // An empty output or a layout without values cannot be divided into
  // frames; both are refused like a remainder.
  const int64 frame_size = layout.FrameSize();
  if (frame_size <= 0 || output_size_ == 0 || output_size_ % frame_size != 0) {
    LOG(ERROR) << "Inconsistent output size: output_means=" << output_size_
               << " frame_config=" << frame_size
               << " (amplitude=" << layout.amplitude
               << ", ap=" << layout.aperiodicity << ", f0=" << layout.log_f0
               << ", voicing=" << (layout.voicing ? 1 : 0) << ")";
    return false;
  }
  frames_per_step_ = static_cast<int>(output_size_ / frame_size);
  return true;
}

bool MeanStdDevNormalizer::NormalizeInputs(float* values, int64 size,
                                           int64 count) const {
  if (!SizeFits(input_means_, input_std_devs_, size, count, "normalize")) {
    return false;
  }
  const float* means = input_means_.data();
  const float* std_devs = input_std_devs_.data();
  for (int64 v = 0; v < count; ++v) {
    float* x = values + v * size;
    for (int64 i = 0; i < size; ++i) {
      // A true division, not a product with a stored reciprocal: the two
      // differ in the last bit.
      x[i] = (x[i] - means[i]) / std_devs[i];
    }
  }
  return true;
}

bool MeanStdDevNormalizer::DenormalizeOutputs(float* values, int64 size,
                                              int64 count) const {
  if (!SizeFits(output_means_, output_std_devs_, size, count, "denormalize")) {
    return false;
  }
  const float* means = output_means_.data();
  const float* std_devs = output_std_devs_.data();
  for (int64 v = 0; v < count; ++v) {
    float* y = values + v * size;
    for (int64 i = 0; i < size; ++i) {
      const float scaled = y[i] * std_devs[i];
      y[i] = scaled + means[i];
    }
  }
  return true;
}

}  // namespace lstm
