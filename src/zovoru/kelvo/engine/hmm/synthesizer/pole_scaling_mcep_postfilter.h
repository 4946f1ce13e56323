// The per-frame part of the pole-scaling mel-cepstral postfilter: frame i's
// coefficients c[k] are multiplied by exp(k * over_emphasis * s), s being
// the per-frame scale factors of frames i-1, i and i+1 smoothed with the
// weights 0.15, 0.7 and 0.15. The vocoder calls ScaleFrame for every frame
// that has a successor, after priming the history with frame 0's factor.
#ifndef ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_POLE_SCALING_MCEP_POSTFILTER_H_
#define ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_POLE_SCALING_MCEP_POSTFILTER_H_

#include <string>
#include <unordered_map>
#include <vector>

#include "zovoru/kelvo/engine/hmm/core/model.h"
#include "zovoru/kelvo/engine/hmm/parameter_generator/ml_parameter_generator.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// Scale factors per model key: one row per HMM state position; the first
// value of a row is that state's factor.
using PoleScaleTable =
    std::unordered_map<std::string, std::vector<std::vector<float>>>;

// Reads a scale file into `table`. Data lines look like
// "{xxxxxxKEY -sINDEX}=V1,V2,..."; other lines are skipped. "nan" and "inf"
// values are read as 0.0. False (logged) when the file cannot be opened.
bool LoadScaleFile(PoleScaleTable* table, const std::string& path);

// Applies one data line of a scale file to `table` (no-op for lines that are
// not data lines).
void ParseScaleLine(const std::string& line, PoleScaleTable* table);

// The table key of a full-context model name: from its second character up
// to the first '='. `central_phone`, when given, receives the phone between
// the '-' and the '+' of that range.
std::string ModelKey(const std::string& model_name,
                     std::string* central_phone = nullptr);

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

  // Writes one scale entry per frame into `stream`'s side track from the
  // state durations of `models`: silences, and models whose key is missing
  // (logged) or whose row for a state is missing or empty, get 0.0, which
  // leaves their frames unscaled.
  static void Apply(const PoleScaleTable& table,
                    const std::vector<Model*>& models,
                    MlParameterStream* stream);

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
