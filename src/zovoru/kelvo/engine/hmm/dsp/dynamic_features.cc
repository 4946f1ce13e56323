/*
 * Builds regression windows and applies the default set to a track, widening each frame from D
 * channels to 3 D. AppendDynamicFeatures computes everything into a separate buffer first, because
 * the windows read the original values of neighbouring frames, and only then clears, resizes and
 * refills the track.
 */
#include "zovoru/kelvo/engine/hmm/dsp/dynamic_features.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

std::vector<std::vector<float>> MakeDefaultDeltaWindows() {
  return {{1.0f}, {-0.5f, 0.0f, 0.5f}, {1.0f, -2.0f, 1.0f}};
}

std::vector<std::vector<float>> MakeDeltaWindows(const DynamicWindow& windows) {
  std::vector<std::vector<float>> result;
  for (int w = 0; w < windows.count; ++w) {
    const int left = windows.left_width(w);
    const int right = windows.right_width(w);
    const float c0 = windows.coefficient(w, 0);
    // The side coefficient exists only right of the centre.
    const float c1 = right >= 1 ? windows.coefficient(w, 1) : 0.0f;
    std::vector<float> window;
    if (left < right) {
      // With left 0, right 1, c0 0 and c1 0.5 this gives {-0.5, 0, 0.5}.
      window.assign(right - left, -c1);
      window.push_back(c0);
      window.insert(window.end(), right - left, c1);
    } else {
      window.push_back(c0);
    }
    result.push_back(window);
  }
  return result;
}

bool AppendDynamicFeatures(Track* track) {
  const std::vector<std::vector<float>> windows = MakeDefaultDeltaWindows();
  const int frames = track->num_frames();
  const int channels = track->num_channels();
  const int count = static_cast<int>(windows.size());
  std::vector<float> result(static_cast<size_t>(frames) * channels * count,
                            0.0f);
  for (int w = 0; w < count; ++w) {
    const int half = static_cast<int>(windows[w].size()) / 2;
    for (int t = 0; t < frames; ++t) {
      for (int d = 0; d < channels; ++d) {
        float sum = 0.0f;
        bool missing = false;
        for (int j = -half; j <= half; ++j) {
          const int frame = t + j;
          // Neighbours outside the track add nothing, as if they were 0: at frame 0 the delta is
          // half the value of frame 1.
          if (frame < 0 || frame >= frames) continue;
          const float value = track->value(frame, d);
          // The test comes before the multiplication, so a missing centre value makes the delta
          // missing too, although its coefficient is 0.
          if (value == kMissingTrackValue) {
            missing = true;
            break;
          }
          sum += windows[w][j + half] * value;
        }
        // Values are grouped by frame, then window, then channel: with 5 channels, the delta of
        // channel 3 in frame 2 lands at (2 x 3 + 1) x 5 + 3 = 38.
        result[(static_cast<size_t>(t) * count + w) * channels + d] =
            missing ? kMissingTrackValue : sum;
      }
    }
  }
  track->Clear();
  if (!track->Resize(frames, count * channels)) return false;
  for (int t = 0; t < frames; ++t) {
    for (int w = 0; w < count; ++w) {
      for (int d = 0; d < channels; ++d) {
        track->set_value(
            t, w * channels + d,
            result[(static_cast<size_t>(t) * count + w) * channels + d]);
      }
    }
  }
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
