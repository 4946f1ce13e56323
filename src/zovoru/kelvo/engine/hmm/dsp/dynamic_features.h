// Delta and delta-delta windows for parameter tracks: the default regression
// windows, window sets built from a window description, and the expansion
// of a track's channels by their dynamic features.
#ifndef ZOVORU_KELVO_ENGINE_HMM_DSP_DYNAMIC_FEATURES_H_
#define ZOVORU_KELVO_ENGINE_HMM_DSP_DYNAMIC_FEATURES_H_

#include <vector>

#include "zovoru/kelvo/engine/hmm/core/dynamic_window.h"
#include "zovoru/kelvo/engine/ling_arch/track.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// A track value of exactly this marks a frame without a value.
constexpr float kMissingTrackValue = -1.0e10f;

// {1}, {-0.5, 0, 0.5}, {1, -2, 1}.
std::vector<std::vector<float>> MakeDefaultDeltaWindows();

// Per window: r - l copies of -c1, c0, r - l copies of c1 when l < r (l, r
// its extents, c0 and c1 its first two coefficients), else c0 alone.
std::vector<std::vector<float>> MakeDeltaWindows(const DynamicWindow& windows);

// Replaces the track's D channels by 3 D: the statics, then the deltas, then
// the delta-deltas; a value whose window touches a missing value is
// missing. False when the track cannot be resized.
bool AppendDynamicFeatures(Track* track);

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DSP_DYNAMIC_FEATURES_H_
