// FixedPointCoder: signed fixed-point codes with m integer bits (the sign
// not counted) and n fraction bits, m + n + 1 bits in all.
//
// A value v becomes q = clamp(round(v * 2^n), -2^(m+n), 2^(m+n) - 1), with
// halves rounded away from zero; the value read back is q / 2^n. The code is
// q in two's complement over m + n + 1 bits.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_FIXED_POINT_CODER_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_FIXED_POINT_CODER_H_

#include <cmath>

#include "base/integral_types.h"
#include "base/logging.h"

class FixedPointCoder {
 public:
  // Ends the process when m < 0, n < 0 or m + n + 1 > 64.
  FixedPointCoder(int m, int n) : m_(m), n_(n) {
    CHECK(m_ >= 0);
    CHECK(n_ >= 0);
    CHECK(m_ + n_ + 1 <= 64);
  }

  int integer_bits() const { return m_; }
  int fraction_bits() const { return n_; }
  int width() const { return m_ + n_ + 1; }

  // The clamped integer q of a value. A value that is not a number gives 0
  // (callers reject such inputs by their error bound).
  int64 Quantize(double value) const {
    const double scaled = std::round(std::ldexp(value, n_));
    const double lo = -std::ldexp(1.0, m_ + n_);
    const double hi = std::ldexp(1.0, m_ + n_) - 1.0;
    if (std::isnan(scaled)) return 0;
    if (scaled <= lo) return static_cast<int64>(lo);
    if (scaled >= hi) return static_cast<int64>(hi);
    return static_cast<int64>(scaled);
  }

  // The value a quantized integer stands for.
  double Dequantize(int64 q) const {
    return std::ldexp(static_cast<double>(q), -n_);
  }

  // The low m + n + 1 bits of q.
  uint64 Encode(double value) const {
    const uint64 q = static_cast<uint64>(Quantize(value));
    return width() == 64 ? q : q & ((uint64{1} << width()) - 1);
  }

  // Sign-extends a code of m + n + 1 bits back to q.
  int64 SignExtend(uint64 code) const {
    if (width() == 64) return static_cast<int64>(code);
    const uint64 sign = uint64{1} << (m_ + n_);
    code &= (uint64{1} << width()) - 1;
    return static_cast<int64>(code ^ sign) - static_cast<int64>(sign);
  }

  double Decode(uint64 code) const { return Dequantize(SignExtend(code)); }

 private:
  int m_;
  int n_;
};

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_FIXED_POINT_CODER_H_
