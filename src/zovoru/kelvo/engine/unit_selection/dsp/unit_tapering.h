// Fading a modified unit's signal in before its first synthesis pitch mark
// and out after its last one.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_UNIT_TAPERING_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_UNIT_TAPERING_H_

#include <vector>

#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {

// Zeroes the signal before fade_in_end - T1 (T1 = min(fade_in_end,
// max_fade_in)) and raises it linearly from 0 over the T1 samples up to
// fade_in_end; lowers it linearly over T2 = min(max_fade_out, n -
// fade_out_start - 1) samples from fade_out_start and zeroes the rest. Ends
// beyond the signal are clamped into it. False (signal unchanged) only for a
// negative start of the fade-in.
bool TaperUnit(int32 fade_in_end, int32 max_fade_in, int32 fade_out_start,
               int32 max_fade_out, std::vector<double>* signal);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_UNIT_TAPERING_H_
