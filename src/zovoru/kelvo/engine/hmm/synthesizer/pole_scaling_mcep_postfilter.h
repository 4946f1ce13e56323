// The per-frame part of the pole-scaling mel-cepstral postfilter: frame i's
// coefficients c[k] are multiplied by exp(k * over_emphasis * s), s being
// the per-frame scale factors of frames i-1, i and i+1 smoothed with the
// weights 0.15, 0.7 and 0.15. The vocoder calls ScaleFrame for every frame
// that has a successor, after priming the history with frame 0's factor.
#ifndef ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_POLE_SCALING_MCEP_POSTFILTER_H_
#define ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_POLE_SCALING_MCEP_POSTFILTER_H_

#include <vector>

namespace zovoru {
namespace kelvo {
namespace hmm {

class PoleScalingMcepPostfilter {
 public:
  // Largest coefficient count the de-emphasis table covers.
  static constexpr int kMaxCoefficients = 40;

  // The high-pass variant (apply_hp_filter) needs a matrix this engine does
  // not have; the vocoder data refuses it before building a postfilter.
  PoleScalingMcepPostfilter(bool do_deemphasis, bool apply_hp_filter,
                            float scale_over_emphasis)
      : apply_hp_filter_(apply_hp_filter),
        do_deemphasis_(do_deemphasis),
        scale_over_emphasis_(scale_over_emphasis) {}

  // Shifts the entry's factor into the two-value history and, when `c` is
  // not null, scales c[1..n-1] in place. Frames of more than
  // kMaxCoefficients coefficients are left unscaled.
  void ScaleFrame(int n, const std::vector<float>& entry, float* c,
                  std::vector<float>* history) const;

  bool apply_hp_filter() const { return apply_hp_filter_; }
  bool do_deemphasis() const { return do_deemphasis_; }
  float scale_over_emphasis() const { return scale_over_emphasis_; }

 private:
  bool apply_hp_filter_;
  bool do_deemphasis_;
  float scale_over_emphasis_;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_POLE_SCALING_MCEP_POSTFILTER_H_
