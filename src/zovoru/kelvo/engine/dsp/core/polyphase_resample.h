// Sample-rate conversion of a whole signal by rational up- and down-sampling:
// the output rate over the input rate is reduced to L/M, and every output
// sample is one polyphase branch of a Gaussian-windowed sinc low-pass filter
// (integer coefficients scaled by 65536) applied to the input.
//
// Every Resample call converts its input from the beginning: the phase and
// position start at 0 in each call, so one resampler can convert several
// signals one after the other. Sums are taken in 64 bits and the results
// clamped to the sample type's range.
#ifndef ZOVORU_KELVO_ENGINE_DSP_CORE_POLYPHASE_RESAMPLE_H_
#define ZOVORU_KELVO_ENGINE_DSP_CORE_POLYPHASE_RESAMPLE_H_

#include <vector>

#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {

class PolyphaseResampler {
 public:
  // Configures for the two rates (Hz); whether that worked is initialized().
  // `wide_accumulation` is kept for callers that choose between two
  // accumulator widths; both choices accumulate in 64 bits.
  PolyphaseResampler(int input_rate, int output_rate, bool wide_accumulation);
  explicit PolyphaseResampler(bool wide_accumulation);

  // Computes the factors and the filter for the two rates. False, with an
  // error record, when the filter or the up-sampling factor would be out of
  // range (rates that are not positive, input rates from about 63.4 kHz,
  // ratios needing L above 8192).
  bool Initialize(double input_rate, double output_rate);

  // Gain 1; position, offset and phase 0. The configuration stays.
  void Reset();

  // floor(input_length * L / M); 0 when not configured.
  int OutputLength(int input_length) const;

  // Fills the coefficient table (L x fir_length entries).
  void DesignFilter(std::vector<int32>* table) const;

  // Replaces *output with the converted signal. False, leaving *output
  // untouched, when the resampler is not configured.
  bool Resample(const std::vector<int16>& input, std::vector<int16>* output);
  // The same on doubles: the signal is scaled so that its peak maps to
  // about 26214 for the integer filtering and scaled back afterwards.
  bool Resample(const std::vector<double>& input, std::vector<double>* output);

  bool initialized() const { return initialized_; }
  int fir_length() const { return fir_length_; }
  int up_sample_factor() const { return up_sample_factor_; }
  int down_sample_factor() const { return down_sample_factor_; }
  double cutoff() const { return cutoff_; }
  double transition_width() const { return transition_width_; }
  bool wide_accumulation() const { return wide_accumulation_; }

  static constexpr int32 kMaxUpSampleFactor = 8192;
  static constexpr int32 kMaxFilterLength = 4096;

 private:
  // Runs the polyphase filter over `input` into `results`, one per output
  // sample, each clamped to [low, high].
  template <typename Sample>
  void Filter(const std::vector<Sample>& input, const std::vector<int32>& table,
              int64 low, int64 high, std::vector<int64>* results);

  double gain_ = 1.0;
  int32 fir_length_ = 0;
  int32 up_sample_factor_ = 0;
  int32 down_sample_factor_ = 0;
  double input_rate_ = 0;
  double cutoff_ = 0;
  double transition_width_ = 0;
  int64 position_ = 0;
  int64 offset_ = 0;
  int32 phase_ = 0;
  bool initialized_ = false;
  bool wide_accumulation_ = false;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_DSP_CORE_POLYPHASE_RESAMPLE_H_
