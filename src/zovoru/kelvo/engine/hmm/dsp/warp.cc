/*
 * Aligns two tracks by dynamic programming and re-indexes frames by the result. WarpTrack checks
 * the sizes, lets DtwAlign find the cheapest monotonic path of frame pairs, then picks for each
 * frame of A one frame of B from that path and records the choice in the mapping.
 * ApplyFrameMapping can afterwards apply that mapping to another track with B's timeline.
 */
#include "zovoru/kelvo/engine/hmm/dsp/warp.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// Euclidean length of each frame, computed once per track so that the pairwise loop in DtwAlign
// need not repeat it.
std::vector<double> Norms(const Track& track) {
  std::vector<double> norms(track.num_frames());
  for (int i = 0; i < track.num_frames(); ++i) {
    double sum = 0.0;
    for (int c = 0; c < track.num_channels(); ++c) {
      const float v = track.value(i, c);
      sum += v * v;
    }
    norms[i] = std::sqrt(sum);
  }
  return norms;
}

// Fills the path (frame pairs in time order) of the cheapest alignment.
void DtwAlign(const Track& a, const Track& b, std::vector<int>* path_a,
              std::vector<int>* path_b) {
  const int na = a.num_frames();
  const int nb = b.num_frames();
  const int channels = a.num_channels();
  const std::vector<double> norm_a = Norms(a);
  const std::vector<double> norm_b = Norms(b);
  // The cost table has a border row and column, so frames (i, j) live in cell (i + 1, j + 1). The
  // choice table has no border and is indexed by (i, j) directly.
  const int width = nb + 1;
  std::vector<double> cost(static_cast<size_t>(na + 1) * width, 1.0);
  std::vector<int> choice(static_cast<size_t>(na) * nb, 0);
  for (int i = 0; i < na; ++i) {
    for (int j = 0; j < nb; ++j) {
      double sum = 0.0;
      for (int c = 0; c < channels; ++c) {
        // Absolute products ignore sign, so with the division by both norms the similarity stays
        // between 0 and 1 up to rounding, and so does the local cost.
        sum += std::fabs(static_cast<double>(a.value(i, c)) * b.value(j, c));
      }
      const double denominator = norm_a[i] * norm_b[j];
      // A silent frame (all zeros) is similar to nothing.
      const double similarity = denominator > 0 ? sum / denominator : 0.0;
      cost[static_cast<size_t>(i + 1) * width + j + 1] = 1.0 - similarity;
    }
  }
  const double kLargest = std::numeric_limits<double>::max();
  // The border is made prohibitively expensive so that a path can enter only through the corner.
  // The corner must be set to 0 last, because both loops overwrite it.
  for (int j = 0; j <= nb; ++j) cost[j] = kLargest;
  for (int i = 0; i <= na; ++i) cost[static_cast<size_t>(i) * width] = kLargest;
  cost[0] = 0.0;
  for (int i = 0; i < na; ++i) {
    for (int j = 0; j < nb; ++j) {
      const double candidates[3] = {
          cost[static_cast<size_t>(i) * width + j],
          cost[static_cast<size_t>(i) * width + j + 1],
          cost[static_cast<size_t>(i + 1) * width + j]};
      int best = 0;
      for (int k = 1; k < 3; ++k) {
        // The strict comparison lets the diagonal step win ties, then the step in A alone, then
        // the step in B alone.
        if (candidates[k] < candidates[best]) best = k;
      }
      cost[static_cast<size_t>(i + 1) * width + j + 1] += candidates[best];
      choice[static_cast<size_t>(i) * nb + j] = best;
    }
  }
  // The traceback moves first and records afterwards, so the final pair (na - 1, nb - 1) is not on
  // the path. It stops once either index reaches 0, so the path may begin at a pair such as (3, 0)
  // or (0, 1).
  int i = na - 1, j = nb - 1;
  path_a->clear();
  path_b->clear();
  while (i > 0 && j > 0) {
    switch (choice[static_cast<size_t>(i) * nb + j]) {
      case 0:
        --i;
        --j;
        break;
      case 1:
        --i;
        break;
      default:
        --j;
        break;
    }
    path_a->push_back(i);
    path_b->push_back(j);
  }
  std::reverse(path_a->begin(), path_a->end());
  std::reverse(path_b->begin(), path_b->end());
}

}  // namespace

bool WarpTrack(const Track& a, const Track& b, Track* output,
               std::vector<int>* mapping, bool time_warping) {
  mapping->assign(a.num_frames(), 0);
  if (!time_warping) {
    KELVO_LOG(LogError, "Dynamic frequency warping not implemented");
    return false;
  }
  // With at least two frames on both sides the traceback takes at least one step, so the path is
  // not empty.
  if (a.num_frames() < 2 || b.num_frames() < 2 ||
      a.num_channels() != b.num_channels()) {
    KELVO_LOG(
        LogError, "Cannot warp tracks of %d and %d frames, %d and %d channels",
        a.num_frames(), b.num_frames(), a.num_channels(), b.num_channels());
    return false;
  }
  std::vector<int> path_a, path_b;
  DtwAlign(a, b, &path_a, &path_b);
  // b is still read while the output is being written, so output must not be the same track as b.
  if (!output->Resize(a.num_frames(), a.num_channels())) return false;
  for (int k = 0; k < a.num_frames(); ++k) {
    int j = 0;
    if (!path_a.empty()) {
      // The first path step whose A index reaches k wins, so of several B frames paired with k the
      // earliest is taken. Frames beyond the end of the path fall back to its last step: for five
      // distinct frames aligned with themselves the path ends at (3, 3), and k = 4 gets 3.
      size_t position = path_a.size() - 1;
      for (size_t p = 0; p < path_a.size(); ++p) {
        if (path_a[p] >= k) {
          position = p;
          break;
        }
      }
      j = path_b[position];
    }
    for (int c = 0; c < a.num_channels(); ++c) {
      output->set_value(k, c, b.value(j, c));
    }
    (*mapping)[k] = j;
  }
  return true;
}

bool WarpTrack(const Track& a, const Track& b, Track* output,
               bool time_warping) {
  std::vector<int> mapping;
  return WarpTrack(a, b, output, &mapping, time_warping);
}

bool ApplyFrameMapping(const std::vector<int>& mapping, Track* track) {
  // All entries are checked before anything is built, so a bad entry late in the mapping cannot
  // leave the track half changed.
  for (int index : mapping) {
    if (index < 0 || index >= track->num_frames()) {
      KELVO_LOG(LogError, "Frame mapping entry %d outside a track of %d frames",
                index, track->num_frames());
      return false;
    }
  }
  // A separate track is needed because entries may repeat or go backwards: with {2, 2, 0}, new
  // frame 2 needs old frame 0, which writing in place would already have replaced.
  Track mapped;
  if (!mapped.Resize(static_cast<int>(mapping.size()), track->num_channels())) {
    return false;
  }
  for (size_t i = 0; i < mapping.size(); ++i) {
    for (int c = 0; c < track->num_channels(); ++c) {
      mapped.set_value(static_cast<int>(i), c, track->value(mapping[i], c));
    }
  }
  *track = mapped;
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
