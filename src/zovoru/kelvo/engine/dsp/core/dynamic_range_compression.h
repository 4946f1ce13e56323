// The last two steps of every waveform generator before float samples (on
// the 16-bit amplitude scale) become 16-bit integers: the output equalizer
// and the dynamic range compressor, which keeps samples within +-32767.
//
// The compressor runs one of three algorithms: none (hard clipping only), a
// fixed piecewise-linear transfer curve, or an adaptive compressor with a
// 1 ms attack and a 15 ms release. Owners run the per-sample steps inline in
// their output loops; the state carries over from call to call until the
// next Initialize.
#ifndef ZOVORU_KELVO_ENGINE_DSP_CORE_DYNAMIC_RANGE_COMPRESSION_H_
#define ZOVORU_KELVO_ENGINE_DSP_CORE_DYNAMIC_RANGE_COMPRESSION_H_

#include <cstring>
#include <string>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/dsp/core/interpolator_base.h"
#include "zovoru/kelvo/engine/vocoder/harlune_params.pb.h"
#include "zovoru/tts/engine/dsp/wavegen/wavegen_config.pb.h"

namespace zovoru {
namespace kelvo {

// Clips to [-32767, 32767]; NaN passes unchanged.
inline float ClipToShortRange(float x) {
  if (x > 32767.0f) x = 32767.0f;
  if (x < -32767.0f) x = -32767.0f;
  return x;
}

// Natural logarithm of a positive normal float to about 1e-2, from its
// exponent and a quadratic in its mantissa.
inline float FastNaturalLog(float v) {
  uint32 bits;
  memcpy(&bits, &v, sizeof(bits));
  const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 128;
  const uint32 mantissa_bits = (bits & 0x007FFFFFu) | 0x3F800000u;
  float m;
  memcpy(&m, &mantissa_bits, sizeof(m));
  return (exponent + (2.0f - m / 3.0f) * m - 2.0f / 3.0f) * 0.6931472f;
}

class AdaptiveCompressor {
 public:
  AdaptiveCompressor();

  // Threshold from the output gain (gains 1, 2, 3, 4, 5 give -8, -8, -8.5,
  // -9, -10 dB under full scale, interpolated, the end values outside),
  // envelope 0, gain 1, attack and release for the sample rate.
  void Initialize(float output_gain, float sample_rate);

  // One sample: the level above the threshold, reduced by 6/7 through a
  // one-pole envelope, sets the gain; returns the clipped, scaled sample.
  float ProcessSample(float x) {
    const float magnitude = x < 0 ? -x : x;
    // A NaN sample counts as the floor level, so it cannot spoil the
    // envelope of the samples after it.
    const float v = magnitude > kFloor ? magnitude : kFloor;
    UpdateGain(FastNaturalLog(v));
    return ClipToShortRange(gain_ * x);
  }

  // One gain for a pair of samples, measured on the louder one.
  void ProcessStereo(float* left, float* right);
  // ProcessSample with the exact logarithm and exponential; the gain field
  // is not used.
  float ProcessSampleExact(float x);
  // The same law in decibels; the envelope then holds the reduction in dB.
  float ProcessSampleDecibel(float x);

  float envelope() const { return envelope_; }
  float gain() const { return gain_; }
  float attack() const { return attack_; }
  float release() const { return release_; }
  float threshold() const { return threshold_; }
  float threshold_db() const { return threshold_db_; }

 private:
  static constexpr float kFloor = 0.032767f;

  // The envelope step and the multiplicative gain update for the level
  // log_level (natural logarithm of the sample magnitude).
  void UpdateGain(float log_level) {
    const float excess = log_level - threshold_;
    const float target = (excess > 0 ? excess : 0.0f) * slope_;
    const float c = target <= envelope_ ? attack_ : release_;
    const float updated = target * (1 - c) + envelope_ * c;
    const float d = updated - envelope_;
    envelope_ = updated;
    const float d2 = d * d;
    const float d3 = d2 * d;
    const float d4 = d3 * d;
    const float d5 = d4 * d;
    gain_ *= 1 + d + d2 * 0.5f + d3 * 0.16666667f + d4 * 0.041666668f +
             d5 * 0.008333334f;
  }

  float sample_rate_ = 0;
  float envelope_ = 0;
  float gain_ = 1;
  float attack_ = 0;
  float release_ = 0;
  float slope_ = 0;
  float threshold_ = 0;
  float threshold_db_ = 0;
  sigmod::InterpolatorLinear<float> threshold_table_;
};

// The fixed piecewise-linear transfer curve: a line of slope 1 up to the
// knee at 16384 (its sum with 16384 rounds a sample to a step of at most
// 1/512), then a segment to 26214 at 29490 and one to 32767 at 65534, the
// same on the negative side, and the end values beyond.
class LinearTransferCurve : public sigmod::InterpolatorLinear<float> {
 public:
  static constexpr float kIn[6] = {-65534, -29490, -16384, 16384, 29490, 65534};
  static constexpr float kOut[6] = {-32767, -26214, -16384,
                                    16384,  26214,  32767};
  // The segment between -kKnee and kKnee, the curve's middle one.
  static constexpr float kKnee = kIn[3];
  static constexpr int kMiddleSegment = 2;

  LinearTransferCurve() { Initialize(kIn, kOut, 6); }

  // The curve's value at x, bit for bit the segment's straight line.
  float Apply(float x) {
    // Strictly under the knee the middle segment's line is
    // -kKnee + ((x + kKnee) * 2 kKnee) / (2 kKnee); the scaling by a power
    // of two and back is exact, which leaves the sum and the difference. It
    // is taken without the segment search (most samples lie there), and
    // the search's remembered segment is left as the search leaves it for
    // these x, so what follows is found as before.
    if (x > -kKnee && x < kKnee) {
      this->CachedIndex_ = kMiddleSegment;
      return (x + kKnee) - kKnee;
    }
    return Interpolate(x);
  }
};

class DynamicRangeCompressor {
 public:
  enum Algorithm {
    kClippingOnly = 0,
    kNone = 1,
    kLinear = 2,
    kAdaptive = 3,
  };

  DynamicRangeCompressor();

  // "non", "linear" or "adaptive"; any other name selects clipping only,
  // logs an error and gives false.
  bool Initialize(const std::string& algorithm, float output_gain,
                  float sample_rate);
  // The vocoder parameters' type: NO_COMPRESSION, LINEAR, ADAPTIVE. A value
  // outside them gives false and keeps the algorithm.
  bool Initialize(HarluneParams::DynamicRangeCompressionType type,
                  float output_gain, float sample_rate);
  // The waveform generation's type: NO_DYNAMIC_RANGE_COMPRESSION,
  // LINEAR_DYNAMIC_RANGE_COMPRESSION, ADAPTIVE_DYNAMIC_RANGE_COMPRESSION.
  bool Initialize(tts::WavegenConfig::DynamicRangeCompressionType type,
                  float output_gain, float sample_rate);

  static bool IsSupportedName(const std::string& name);

  // One output sample.
  float ProcessSample(float x) {
    switch (algorithm_) {
      case kAdaptive:
        return adaptive_.ProcessSample(x);
      case kLinear:
        return linear_curve_.Apply(x);
      default:
        return ClipToShortRange(x);
    }
  }

  int algorithm() const { return algorithm_; }
  AdaptiveCompressor* adaptive() { return &adaptive_; }

 private:
  // Numeric values 0, 1, 2 of both configuration enums.
  bool InitializeFromNumber(int type, float output_gain, float sample_rate);

  int32 algorithm_ = kNone;
  AdaptiveCompressor adaptive_;
  LinearTransferCurve linear_curve_;
};

// The output equalizer: a low-shelf biquad at 800 Hz whose shelf gain is 1,
// scaled by 5.5, so in effect a flat gain of 5.5 (about +14.8 dB) on which
// the voices' output levels are calibrated.
class LowShelfEqualizer {
 public:
  // Computes the coefficients and clears the state; false for a sample rate
  // that is not a positive number.
  bool Initialize(float sample_rate);

  float ProcessSample(float x) {
    const float y = b0_ * x + b1_ * x1_ + b2_ * x2_ + a1_ * y1_ + a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    y0_ = y;
    return y;
  }

  float b0() const { return b0_; }
  float b1() const { return b1_; }
  float b2() const { return b2_; }
  float a1() const { return a1_; }
  float a2() const { return a2_; }

 private:
  float b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  float x1_ = 0, x2_ = 0, y0_ = 0, y1_ = 0, y2_ = 0;
};

// Leaves |x| < 20000 unchanged and bends larger magnitudes towards 32767.
float SoftClip(float x);

// The bits of a float as "s:eeeeeeee:mmm...m" (34 characters).
std::string FloatBitsToString(float x);
// The 32 bits, most significant first.
std::string IntBitsToString(int32 x);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_DSP_CORE_DYNAMIC_RANGE_COMPRESSION_H_
