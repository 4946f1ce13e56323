// Dynamic time warping of parameter tracks: aligns a reference track A with
// a track B of the same channels, writes a track of A's length made of the
// aligned frames of B, and gives the frame mapping, which can re-index any
// other track of B's timeline.
#ifndef ZOVORU_KELVO_ENGINE_HMM_DSP_WARP_H_
#define ZOVORU_KELVO_ENGINE_HMM_DSP_WARP_H_

#include <vector>

#include "zovoru/kelvo/engine/ling_arch/track.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// The mapping is refilled with one 0 per frame of A first. With
// time_warping false (frequency warping, not implemented) the output stays
// untouched and the result is false. Tracks of fewer than two frames or of
// different channel counts are refused (false, output untouched).
bool WarpTrack(const Track& a, const Track& b, Track* output,
               std::vector<int>* mapping, bool time_warping);
bool WarpTrack(const Track& a, const Track& b, Track* output,
               bool time_warping);

// The track becomes mapping.size() frames, frame i holding the old frame
// mapping[i]. False (track unchanged) when an entry is not a frame of it.
bool ApplyFrameMapping(const std::vector<int>& mapping, Track* track);

// The same operations under the names the track refinement uses.
inline bool DynamicTimeWarp(const Track& generated, const Track& natural,
                            Track* aligned, std::vector<int>* path,
                            bool time_warping) {
  return WarpTrack(generated, natural, aligned, path, time_warping);
}
inline bool ApplyWarpPath(const std::vector<int>& path, Track* track) {
  return ApplyFrameMapping(path, track);
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DSP_WARP_H_
