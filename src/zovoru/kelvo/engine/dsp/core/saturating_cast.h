// Conversion of floating-point values to integers that never leaves the
// integer's range: a value beyond the range becomes the nearest end of it and
// NaN becomes 0. In range, the value is truncated toward zero as a plain
// conversion would do. (A plain conversion of an out-of-range value is
// undefined.)
#ifndef ZOVORU_KELVO_ENGINE_DSP_CORE_SATURATING_CAST_H_
#define ZOVORU_KELVO_ENGINE_DSP_CORE_SATURATING_CAST_H_

#include <limits>
#include <type_traits>

namespace zovoru {
namespace kelvo {

template <typename Int, typename Float>
Int SaturatingCast(Float value) {
  static_assert(std::is_integral<Int>::value, "integer target");
  static_assert(std::is_floating_point<Float>::value, "floating source");
  if (value != value) return 0;
  // The bounds as long double hold every 64-bit integer exactly; the maximum
  // of a 64-bit type itself is not a long double value that compares safely,
  // so the upper test uses max + 1 (a power of two) exclusively.
  const long double v = value;
  const long double lowest =
      static_cast<long double>(std::numeric_limits<Int>::lowest());
  const long double above =
      static_cast<long double>(std::numeric_limits<Int>::max() / 2 + 1) * 2.0L;
  if (v <= lowest) return std::numeric_limits<Int>::lowest();
  if (v >= above) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_DSP_CORE_SATURATING_CAST_H_
