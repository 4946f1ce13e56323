/*
 * Prepares and runs level control and equalization for float samples on the 16-bit scale.
 * Initialization turns the output gain and sample rate into the threshold and smoothing factors
 * that the per-sample methods read, so it has to come first. Those methods share one envelope,
 * which carries the recent level from sample to sample. An algorithm chosen by name or number is
 * stored and steers later samples; choosing the adaptive one also resets its state.
 */
#include "zovoru/kelvo/engine/dsp/core/dynamic_range_compression.h"

#include <cmath>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace {

// Threshold (dB under full scale) by output gain.
const float kThresholdGains[] = {1, 2, 3, 4, 5};
const float kThresholdDecibels[] = {-8, -8, -8.5f, -9, -10};

}  // namespace

AdaptiveCompressor::AdaptiveCompressor() {
  threshold_table_.Initialize(kThresholdGains, kThresholdDecibels, 5);
}

void AdaptiveCompressor::Initialize(float output_gain, float sample_rate) {
  threshold_db_ = threshold_table_.Interpolate(output_gain);
  // Converts dB under full scale to a natural logarithm: ln(10)/20 per dB, plus ln(32767). For -8
  // dB this is -0.921 + 10.397 = 9.476, a magnitude of about 13045.
  threshold_ = threshold_db_ * 0.115129255f + 10.397177f;
  sample_rate_ = sample_rate;
  // Envelope and gain are reset together: UpdateGain multiplies the gain by about exp of each
  // envelope change, so the gain tracks exp(envelope) only from a matching start.
  envelope_ = 0;
  gain_ = 1;
  attack_ = std::exp(-1.0f / (sample_rate * 0.001f));
  release_ = std::exp(-1.0f / (sample_rate * 0.015f));
  slope_ = -0.857142866f;
}

void AdaptiveCompressor::ProcessStereo(float* left, float* right) {
  const float l = std::fabs(*left), r = std::fabs(*right);
  const float louder = l > r ? l : r;
  const float v = louder > kFloor ? louder : kFloor;
  UpdateGain(FastNaturalLog(v));
  *left = ClipToShortRange(gain_ * *left);
  *right = ClipToShortRange(gain_ * *right);
}

float AdaptiveCompressor::ProcessSampleExact(float x) {
  const float magnitude = std::fabs(x);
  const float v = magnitude > kFloor ? magnitude : kFloor;
  const float excess = std::log(v) - threshold_;
  const float target = (excess > 0 ? excess : 0.0f) * slope_;
  // Reduction is negative here, so a target at or below the envelope asks for more reduction and
  // takes the faster attack.
  const float c = target <= envelope_ ? attack_ : release_;
  envelope_ = target * (1 - c) + envelope_ * c;
  return ClipToShortRange(std::exp(envelope_) * x);
}

float AdaptiveCompressor::ProcessSampleDecibel(float x) {
  const float u = x * 3.0518509e-05f;
  const float magnitude = std::fabs(u);
  const float level =
      20.0f * std::log10(magnitude > 1e-6f ? magnitude : 1e-6f) - threshold_db_;
  const float over = (level > 0 ? level : 0.0f) * slope_;
  // The envelope is a positive reduction in this form while over is zero or negative, hence the
  // flipped signs. A full-scale sample with a -8 dB threshold gives over = -6.86 and pulls the
  // envelope towards 6.86.
  const float c = -envelope_ >= over ? attack_ : release_;
  envelope_ = envelope_ * c - over * (1 - c);
  return ClipToShortRange(u * std::pow(10.0f, envelope_ / -20.0f) * 32767.0f);
}

DynamicRangeCompressor::DynamicRangeCompressor() = default;

bool DynamicRangeCompressor::Initialize(const std::string& algorithm,
                                        float output_gain, float sample_rate) {
  if (algorithm == "non") {
    algorithm_ = kNone;
  } else if (algorithm == "linear") {
    algorithm_ = kLinear;
  } else if (algorithm == "adaptive") {
    algorithm_ = kAdaptive;
    adaptive_.Initialize(output_gain, sample_rate);
  } else {
    algorithm_ = kClippingOnly;
    KELVO_LOG(LogError,
              "dynamic range compression algorithm `%s` is not supported. no "
              "compression is used, just clipping",
              algorithm.c_str());
    return false;
  }
  return true;
}

bool DynamicRangeCompressor::Initialize(
    HarluneParams::DynamicRangeCompressionType type, float output_gain,
    float sample_rate) {
  return InitializeFromNumber(static_cast<int>(type), output_gain, sample_rate);
}

bool DynamicRangeCompressor::Initialize(
    tts::WavegenConfig::DynamicRangeCompressionType type, float output_gain,
    float sample_rate) {
  return InitializeFromNumber(static_cast<int>(type), output_gain, sample_rate);
}

// The configuration numbers lie one below the Algorithm values: 2 selects kAdaptive, which is 3,
// so a plain cast would pick the wrong algorithm.
bool DynamicRangeCompressor::InitializeFromNumber(int type, float output_gain,
                                                  float sample_rate) {
  switch (type) {
    case 0:
      algorithm_ = kNone;
      return true;
    case 1:
      algorithm_ = kLinear;
      return true;
    case 2:
      algorithm_ = kAdaptive;
      adaptive_.Initialize(output_gain, sample_rate);
      return true;
    default:
      return false;
  }
}

// Has to accept the same names as the Initialize overload that takes a string.
bool DynamicRangeCompressor::IsSupportedName(const std::string& name) {
  return name == "non" || name == "linear" || name == "adaptive";
}

bool LowShelfEqualizer::Initialize(float sample_rate) {
  if (!(sample_rate > 0) || !std::isfinite(sample_rate)) {
    KELVO_LOG(LogError, "equalizer sample rate %f is not a positive number",
              static_cast<double>(sample_rate));
    return false;
  }
  const float ratio = 800.0f / sample_rate;
  const double w = ratio * 2.0 * M_PI;
  const double s = std::sin(w), c = std::cos(w);
  const double d = 2.0 + 2.0 * s;
  b0_ = 5.5f;
  // b1 and b2 are -5.5 times a1 and a2, so the filter's zeros cancel its poles. At 16000 Hz a1 is
  // about 1.453 and b1 about -7.992.
  b1_ = static_cast<float>(5.5 * (-4.0 * c) / d);
  b2_ = static_cast<float>(5.5 * (2.0 - 2.0 * s) / d);
  a1_ = static_cast<float>(4.0 * c / d);
  a2_ = static_cast<float>(-(2.0 - 2.0 * s) / d);
  x1_ = x2_ = y0_ = y1_ = y2_ = 0;
  return true;
}

float SoftClip(float x) {
  // The excess is scaled by 12767 / x, which joins the straight part at 20000 and approaches
  // 32767: 30000 gives 10000 * 12767 / 30000 + 20000 = 24255.67.
  if (x >= 20000.0f) return (x - 20000.0f) * 12767.0f / x + 20000.0f;
  if (x <= -20000.0f) return (x + 20000.0f) * 12767.0f / -x - 20000.0f;
  return x;
}

std::string FloatBitsToString(float x) {
  uint32 bits;
  memcpy(&bits, &x, sizeof(bits));
  std::string text;
  for (int b = 31; b >= 0; --b) {
    text += ((bits >> b) & 1) ? '1' : '0';
    if (b == 31 || b == 23) text += ':';
  }
  return text;
}

std::string IntBitsToString(int32 x) {
  // Shifting the unsigned copy brings in zeros, whatever the sign of x.
  const uint32 bits = static_cast<uint32>(x);
  std::string text;
  for (int b = 31; b >= 0; --b) text += ((bits >> b) & 1) ? '1' : '0';
  return text;
}

}  // namespace kelvo
}  // namespace zovoru
