// The vocoder's table-driven cosine and exponential, and its random source.
//
// FastCos reads a 1024-segment table of (value, slope) pairs addressed by a
// 23-bit phase index, so one lookup and one multiply-add give the cosine of
// any angle (negative angles and angles beyond one turn wrap through the
// two's-complement index). FastExp2 is the single-precision 2^x of the fast
// math library (|x| <= 126).
//
// Every object carries its own pseudo-random generator, seeded with 814 when
// the object is built: the random phases of a vocoder component therefore
// depend only on that component's own draws, never on other threads.
#ifndef ZOVORU_KELVO_ENGINE_VOCODER_FAST_MATH_FUNCTIONS_H_
#define ZOVORU_KELVO_ENGINE_VOCODER_FAST_MATH_FUNCTIONS_H_

#include <cmath>
#include <vector>

#include "base/integral_types.h"
#include "util/math/fastmath.h"

namespace zovoru {
namespace kelvo {

// The project's linear congruential generator: x <- x * 6364136223846793005
// + 1 (mod 2^64), each draw the 31 bits (x >> 32) & 0x7FFFFFFF.
class VocoderRandom {
 public:
  explicit VocoderRandom(uint64 seed = 0) : state_(seed) {}
  void Seed(uint64 seed) { state_ = seed; }
  int32 Next() {
    state_ = state_ * 6364136223846793005ULL + 1ULL;
    return static_cast<int32>((state_ >> 32) & 0x7FFFFFFFu);
  }
  // A draw mapped to [0, 1]: its upper 15 bits over 32767.
  float NextUnit() { return static_cast<float>(Next() >> 16) / 32767.0f; }

 private:
  uint64 state_;
};

template <typename T>
class FastMathFunctions;

template <>
class FastMathFunctions<float> {
 public:
  static constexpr int kRandomSeed = 814;

  FastMathFunctions();
  FastMathFunctions(const FastMathFunctions& other) = default;
  FastMathFunctions& operator=(const FastMathFunctions& other) = default;

  // cos(x) for x in radians.
  float FastCos(float x) const {
    float scaled = x * kRadiansToIndex;
    // Angles too large for the 64-bit index are not phases of any signal
    // here; they read as angle 0 instead of overflowing the conversion.
    if (!(std::fabs(scaled) < 9.0e18f)) scaled = 0.0f;
    const int64 wide = static_cast<int64>(scaled);
    const uint32 i = static_cast<uint32>(wide);
    const int s = static_cast<int>((i & 0x7FE000u) >> 13);
    const float u = static_cast<float>(i & 0x1FFFu);
    return cos_table_[2 * s] + u * cos_table_[2 * s + 1];
  }
  // sin(x) as the cosine of x - pi/2.
  float FastSin(float x) const { return FastCos(x - kHalfPi); }

  // 2^f for |f| <= 126 (asserted).
  float FastExp2(float f) const { return exp2_.FastExp2(f); }

  // e^x through FastExp2: 0 below -30, and the exponent limited to the
  // range FastExp2 accepts, so a huge log amplitude gives the largest
  // representable value of that range instead of a failed assertion.
  float SafeExp(float x) const {
    if (!(x >= -30.0f)) return 0.0f;
    float f = x * 1.442695f;
    if (f > 126.0f) f = 126.0f;
    return FastExp2(f);
  }

  VocoderRandom* random() const { return &random_; }
  int random_seed() const { return random_seed_; }

  static constexpr float kPi = 3.14159265358979f;
  static constexpr float kTwoPi = 6.28318530717959f;
  static constexpr float kHalfPi = 1.5707964f;
  static constexpr float kRadiansToIndex = 1335088.375f;

 private:
  int random_seed_ = -1;
  FastMathClass exp2_;
  std::vector<float> cos_table_;
  mutable VocoderRandom random_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_VOCODER_FAST_MATH_FUNCTIONS_H_
