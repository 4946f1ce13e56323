/*
 * Shapes both ends of a signal in place with linear ramps, the fade-in before the fade-out, so a
 * sample that lies in both ramps gets both gains.
 */
#include "zovoru/kelvo/engine/unit_selection/dsp/unit_tapering.h"

#include <algorithm>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

bool TaperUnit(int32 fade_in_end, int32 max_fade_in, int32 fade_out_start,
               int32 max_fade_out, std::vector<double>* signal) {
  std::vector<double>& s = *signal;
  const int32 n = static_cast<int32>(s.size());
  fade_in_end = std::min(fade_in_end, n);
  const int32 t1 = std::min(fade_in_end, max_fade_in);
  const int32 start = fade_in_end - t1;
  if (start < 0) {
    KELVO_LOG_ERROR("start_offset = %d < 0", start);
    return false;
  }
  for (int32 i = 0; i < start; ++i) s[i] = 0;
  for (int32 i = 0; i < t1; ++i) {
    s[start + i] *= static_cast<double>(static_cast<float>(i) / t1);
  }
  fade_out_start = std::max<int32>(0, std::min(fade_out_start, n));
  // The extra 1 leaves the last sample to the zeroing loop: n = 10, fade_out_start = 6 and
  // max_fade_out = 8 give t2 = 3, gains 1, 2/3, 1/3, then 0.
  const int32 t2 = std::min(max_fade_out, n - fade_out_start - 1);
  for (int32 i = 0; i < t2; ++i) {
    s[fade_out_start + i] *=
        static_cast<double>(1.0f - static_cast<float>(i) / t2);
  }
  // t2 is -1 when fade_out_start equals n, hence the max.
  for (int32 i = fade_out_start + std::max<int32>(t2, 0); i < n; ++i) {
    s[i] = 0;
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
