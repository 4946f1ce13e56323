// The per-frame weights of the track refinement: every frame gets a weight
// between s_l (inside units and at natural joins) and s_u (at real joins),
// with sampled sigmoid transitions of 13 points whose centre value is s_m.
// Units are the synthesis targets, their natural durations
// ("val_duration" of their "uf" set, seconds) placing their ends on the
// frame grid; a join is natural when the later unit's "join_cost" is exactly
// 0. The refinement weighs each frame's error by one minus its weight. For
// diphone voices the finished curve is mirrored between s_l and s_u.
#ifndef ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_LMGE_WEIGHT_FUNCTION_H_
#define ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_LMGE_WEIGHT_FUNCTION_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class LmgeWeightFunction {
 public:
  static constexpr int kTableSize = 13;

  // `scales` holds s_l, s_m and s_u; `mirrored` is the diphone flag. The
  // values must be valid (see Valid).
  LmgeWeightFunction(const std::vector<double>& scales, bool mirrored);

  // Whether three scales give a finite sigmoid: s_m strictly between s_l and
  // s_u (in either order).
  static bool Valid(const std::vector<double>& scales);

  // One weight per frame of `frame_count` from the synthesis targets.
  // False (logged) when an item lacks "uf" or its "val_duration", when a
  // duration is negative or not finite, or (with `use_join_cost`) when an
  // item or its successor lacks a numeric "join_cost".
  bool Build(uint32 frame_count, bool use_join_cost,
             const LinguisticStream& specification, float frame_shift);
  // Weight i becomes the old weight at frame path[i]; false when an entry
  // is not an old frame.
  bool Reindex(const std::vector<uint32>& path);

  const std::vector<double>& weights() const { return weights_; }
  const std::vector<double>& rise() const { return rise_; }
  const std::vector<double>& fall() const { return fall_; }
  const std::vector<uint32>& boundaries() const { return boundaries_; }
  bool built() const { return built_; }

 private:
  void Shape();

  std::vector<double> weights_;
  bool built_ = false;
  double s_u_ = 0;
  double s_l_ = 0;
  double s_m_ = 0;
  double a_ = 0;
  double b_ = 0;
  std::vector<double> rise_;
  std::vector<double> fall_;
  std::vector<uint32> boundaries_;
  std::vector<bool> zero_join_;
  bool mirrored_ = false;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_LMGE_WEIGHT_FUNCTION_H_
