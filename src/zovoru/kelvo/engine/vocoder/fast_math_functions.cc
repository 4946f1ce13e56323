/*
 * Fills the table of cosine values and slopes that FastCos reads, and seeds the object's own
 * generator.
 */
#include "zovoru/kelvo/engine/vocoder/fast_math_functions.h"

namespace zovoru {
namespace kelvo {

constexpr float FastMathFunctions<float>::kPi;
constexpr float FastMathFunctions<float>::kTwoPi;
constexpr float FastMathFunctions<float>::kHalfPi;
constexpr float FastMathFunctions<float>::kRadiansToIndex;

FastMathFunctions<float>::FastMathFunctions() : cos_table_(2048) {
  random_.Seed(kRandomSeed);
  random_seed_ = kRandomSeed;
  const double kTwoPiD = 6.283185307179586;
  for (int k = 0; k < 1024; ++k) {
    const double value = std::cos(kTwoPiD * k / 1024.0);
    const double next = std::cos(kTwoPiD * (k + 1) / 1024.0);
    cos_table_[2 * k] = static_cast<float>(value);
    // The slope is per step of the 13-bit remainder: a segment has 8192 steps, so remainder 4096
    // lands halfway.
    cos_table_[2 * k + 1] = static_cast<float>((next - value) / 8192.0);
  }
}

}  // namespace kelvo
}  // namespace zovoru
