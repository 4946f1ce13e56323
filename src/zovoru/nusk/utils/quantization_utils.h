// 8-bit quantization of weights: codes 0 to 255 over a float range.
#ifndef ZOVORU_NUSK_UTILS_QUANTIZATION_UTILS_H_
#define ZOVORU_NUSK_UTILS_QUANTIZATION_UTILS_H_

#include "base/integral_types.h"

namespace nusk {

// Writes `count` floats for the codes of `values` quantized over
// [range_min, range_max]: with d = range_max - range_min (-0.1 when it is
// exactly 0), scale = 255 / d and offset = round(range_min * scale), halves
// away from zero, code q becomes (q + offset) / scale.
void Dequantize(const uint8* values, int64 count, float* output,
                float range_min, float range_max);

}  // namespace nusk

#endif  // ZOVORU_NUSK_UTILS_QUANTIZATION_UTILS_H_
