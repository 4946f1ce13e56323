/*
 * Builds a curve of per-frame weights in two passes over shared members. The constructor samples
 * the transition tables from the three scales; Build then adds up unit durations, records each
 * unit end that falls inside the frames in boundaries_ and sets the weight there, and Shape fills
 * the frames between those ends. Reindex rearranges a finished curve, so it belongs after Build.
 */
#include "zovoru/kelvo/engine/hmm/synthesizer/lmge_weight_function.h"

#include <algorithm>
#include <cmath>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/tree_map_features.h"
#include "zovoru/kelvo/engine/common/core/val.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

bool LmgeWeightFunction::Valid(const std::vector<double>& scales) {
  if (scales.size() != 3) return false;
  for (double s : scales) {
    if (!std::isfinite(s)) return false;
  }
  const double l = scales[0], m = scales[1], u = scales[2];
  // The strict order keeps s_u - s_m away from zero and gives a_ a positive value in both
  // directions, so the constructor's divisions stay finite.
  return (l < m && m < u) || (u < m && m < l);
}

LmgeWeightFunction::LmgeWeightFunction(const std::vector<double>& scales,
                                       bool mirrored)
    : mirrored_(mirrored) {
  s_l_ = scales.size() > 0 ? scales[0] : 0.0;
  s_m_ = scales.size() > 1 ? scales[1] : 0.5;
  s_u_ = scales.size() > 2 ? scales[2] : 1.0;
  // With these two constants the curve equals s_m at x = 0 and nears s_u for large x. Scales 0,
  // 0.5, 1 give a_ = b_ = 1, the plain logistic curve. x runs from -6.5 to 5.5, so s_m lies
  // between entries 6 and 7.
  a_ = (s_m_ - s_l_) / (s_u_ - s_m_);
  b_ = (s_u_ - s_l_) * a_;
  rise_.resize(kTableSize);
  fall_.resize(kTableSize);
  for (int i = 0; i < kTableSize; ++i) {
    const double x = i - kTableSize / 2.0;
    const double g = b_ / (std::exp(-x) + a_);
    rise_[i] = s_l_ + g;
    fall_[i] = s_u_ - g;
  }
}

bool LmgeWeightFunction::Build(uint32 frame_count, bool use_join_cost,
                               const LinguisticStream& specification,
                               float frame_shift) {
  boundaries_.clear();
  zero_join_.clear();
  boundaries_.push_back(0);
  built_ = false;
  weights_.assign(frame_count, -1.0);
  if (!(frame_shift > 0.0f) || !std::isfinite(frame_shift)) {
    KELVO_LOG_ERROR("Invalid frame shift %f for LMGE weights", frame_shift);
    return false;
  }
  float time = 0.0f;
  bool placing = true;
  for (const LinguisticItem* item = specification.head(); item != nullptr;
       item = item->next()) {
    const TreeMap* uf = FindFeatureSet(*item, "uf");
    float duration = 0.0f;
    if (uf == nullptr || !NumberFeature(*uf, "val_duration", &duration)) {
      return false;
    }
    if (!std::isfinite(duration) || duration < 0.0f) {
      KELVO_LOG_ERROR("Invalid unit duration %f for LMGE weights", duration);
      return false;
    }
    float join = 1.0f;
    float next_join = 1.0f;
    if (use_join_cost) {
      if (!NumberFeature(*uf, "join_cost", &join)) {
        KELVO_LOG_ERROR("Feature '%s' not defined!", "join_cost");
        return false;
      }
      if (item->next() != nullptr) {
        const TreeMap* next_uf = FindFeatureSet(*item->next(), "uf");
        if (next_uf == nullptr ||
            !NumberFeature(*next_uf, "join_cost", &next_join)) {
          KELVO_LOG_ERROR("Feature '%s' not defined!", "join_cost");
          return false;
        }
      }
    }
    time += duration;
    const float position = time / frame_shift;
    // Once an end reaches frame_count no later one is placed, but the loop goes on so that the
    // remaining items are still checked.
    if (!placing || !(position < static_cast<float>(frame_count))) {
      placing = false;
      continue;
    }
    const uint32 f = static_cast<uint32>(position);
    // The end frame belongs to the join with the next unit; the last item keeps next_join at 1 and
    // so gets s_u. Two ends in one frame leave the later weight.
    weights_[f] = next_join == 0.0f ? s_l_ : s_u_;
    zero_join_.push_back(join == 0.0f);
    boundaries_.push_back(f);
  }
  Shape();
  built_ = true;
  return true;
}

void LmgeWeightFunction::Shape() {
  const int n = static_cast<int>(weights_.size());
  const int segments = static_cast<int>(boundaries_.size()) - 1;
  for (int i = 0; i < segments; ++i) {
    const int s = static_cast<int>(boundaries_[i]);
    const int len = static_cast<int>(boundaries_[i + 1]) - s;
    const int third = len / 3;
    const int two_thirds = 2 * len / 3;
    // Build has already set the weight at each unit end, so later segments start one frame on;
    // frame 0 of the first segment is still unset.
    int j = i == 0 ? 0 : 1;
    const double step = third > 0 ? static_cast<double>(kTableSize) / third : 0;
    for (; j < third; ++j) {
      double w;
      if (zero_join_[i]) {
        w = s_l_;
      } else if (len >= 12) {
        // A segment of 12 frames has third = 4 and step = 3.25, which picks entries 0, 3, 7 and
        // 10. In long segments rounding can reach 13, hence the clamp.
        const int k = static_cast<int>(std::floor(j * step + 0.5));
        w = fall_[std::min(kTableSize - 1, k)];
      } else {
        // Short segments use a straight line: with len 9, s_u 1 and s_l 0, the values for j = 0,
        // 1, 2 are 1, 2/3 and 1/3.
        w = s_u_ + j * ((s_l_ - s_u_) * 3 / len);
      }
      weights_[s + j] = w;
    }
    for (; j < two_thirds; ++j) weights_[s + j] = s_l_;
    const bool natural_end = i + 1 < segments && zero_join_[i + 1];
    for (; j < len; ++j) {
      double w;
      if (natural_end) {
        w = s_l_;
      } else if (len >= 12) {
        const int k =
            static_cast<int>(std::floor((j - two_thirds) * step + 0.5));
        w = rise_[std::min(kTableSize - 1, k)];
      } else {
        w = s_l_ + (j - two_thirds) * ((s_u_ - s_l_) * 3 / len);
      }
      weights_[s + j] = w;
    }
  }
  for (int f = static_cast<int>(boundaries_.back()) + 1; f < n; ++f) {
    weights_[f] = s_u_;
  }
  // Without any unit end inside the frames, frame 0 is like the frames
  // after the last end rather than left at the fill value.
  if (segments == 0 && n > 0) weights_[0] = s_u_;
  if (mirrored_ && n > 0) {
    // Swaps the two ends of the range: between 0 and 1, a weight of 0.25 becomes 0.75.
    for (double& w : weights_) w = s_u_ - w + s_l_;
  }
}

bool LmgeWeightFunction::Reindex(const std::vector<uint32>& path) {
  // The copy is needed because a path may repeat or reorder frames while weights_ is being
  // overwritten. boundaries_ keeps the old frame numbers.
  const std::vector<double> old = weights_;
  weights_.assign(path.size(), 0.0);
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] >= old.size()) return false;
    weights_[i] = old[path[i]];
  }
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
