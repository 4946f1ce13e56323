// Normalisation of an LSTM model's inputs and outputs by the per-dimension
// means and standard deviations of its two mean/std-dev files.
//
//   lstm::MeanStdDevNormalizer normalizer(input_stats, output_stats);
//   if (!normalizer.InitDurations()) ...            // or InitAcousticFrames
//   normalizer.NormalizeInputs(features, size, count);
//   ... run the network ...
//   normalizer.DenormalizeOutputs(outputs, size, count);
//
// The normalizer refers to the lists of both messages without copying them:
// the messages must outlive it and must not change after it is constructed.
#ifndef ZOVORU_LSTM_MEAN_STDDEV_NORMALIZER_H_
#define ZOVORU_LSTM_MEAN_STDDEV_NORMALIZER_H_

#include "base/integral_types.h"
#include "google/protobuf/repeated_field.h"
#include "zovoru/lstm/mean_stddev.pb.h"

namespace lstm {

// The values of one acoustic frame as an acoustic frame configuration
// declares them: the dimensionality of each description (0 for a description
// that the configuration lacks) and whether it has a voicing description.
struct AcousticFrameLayout {
  int32 amplitude = 0;
  int32 aperiodicity = 0;
  int32 log_f0 = 0;
  bool voicing = false;

  // Values per frame; a voicing description adds exactly one, whatever its
  // dimensionality.
  int64 FrameSize() const {
    return static_cast<int64>(amplitude) + aperiodicity + log_f0 +
           (voicing ? 1 : 0);
  }
};

class MeanStdDevNormalizer {
 public:
  MeanStdDevNormalizer(const MeanStdDev& input, const MeanStdDev& output);
  MeanStdDevNormalizer(const MeanStdDevNormalizer&) = delete;
  MeanStdDevNormalizer& operator=(const MeanStdDevNormalizer&) = delete;

  // Checks, in this order, that each file has as many deviations as means
  // (input, then output) and that every deviation is greater than 0 (input,
  // then output, each from the first); zero, negative values and NaN are
  // refused. Writes an ERROR record for the first failure.
  bool CheckMeansStdDevs() const;

  // Checks for the duration model: CheckMeansStdDevs, then exactly one
  // output dimension.
  bool InitDurations();

  // Checks for the acoustic-parameter model: CheckMeansStdDevs, then an
  // output of a whole number (at least one) of frames of the layout's size.
  // On success frames_per_step() tells that number.
  bool InitAcousticFrames(const AcousticFrameLayout& layout);

  int input_size() const { return input_means_.size(); }
  int output_size() const { return output_size_; }
  // Frames per network step after InitAcousticFrames, otherwise 0.
  int frames_per_step() const { return frames_per_step_; }

  // Normalises `count` input vectors of `size` values, stored one after the
  // other, in place: x[i] = (x[i] - mean[i]) / std_dev[i]. False, after an
  // ERROR record and with the values untouched, when `size` is not the
  // number of means and of deviations of the input file.
  bool NormalizeInputs(float* values, int64 size, int64 count) const;

  // Maps `count` output vectors of `size` values back in place:
  // y[i] = y[i] * std_dev[i] + mean[i]. False, after an ERROR record and
  // with the values untouched, when `size` does not fit the output file.
  bool DenormalizeOutputs(float* values, int64 size, int64 count) const;

 private:
  const google::protobuf::RepeatedField<float>& input_means_;
  const google::protobuf::RepeatedField<float>& input_std_devs_;
  const google::protobuf::RepeatedField<float>& output_means_;
  const google::protobuf::RepeatedField<float>& output_std_devs_;
  // Number of output means.
  int output_size_;
  int frames_per_step_ = 0;
};

}  // namespace lstm

#endif  // ZOVORU_LSTM_MEAN_STDDEV_NORMALIZER_H_
