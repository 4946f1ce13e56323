// The F0 contour of an HMM utterance from its generated log-F0 track, and
// the morph types of the target items. Normally the contour is the
// models' own F0. In copycat mode the items' measured F0 values (five per
// item) make a target contour, emphasised word ranges raise it, and two
// weights blend the target's excursions and mean with the model's.
#ifndef ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_F0_GENERATOR_H_
#define ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_F0_GENERATOR_H_

#include <vector>

#include "zovoru/kelvo/engine/common/core/bit_vector.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/hmm/core/model.h"
#include "zovoru/kelvo/engine/hmm/core/synthesis_control_params.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"

namespace zovoru {
namespace kelvo {

// 0 nothing, 1 F0, 2 duration, 3 both taken over from the item's data
// ("morph" set with true bools "f0" and "duration"); a "sil" item never
// takes its F0 over.
int GetMorphType(const TreeMap& item);

// Rows of log F0: the first value of each row is the frame's log F0.
struct Lf0Rows {
  const float* data = nullptr;
  int stride = 1;
  int rows = 0;
};

class F0Generator {
 public:
  // Frames below this are unvoiced.
  static constexpr float kVoicingFloor = 50.0f;

  // Fills `output` with n values in Hz (0 unvoiced). `control` may be null
  // (the model contour). With `per_frame_rows` frame f reads row f,
  // otherwise rows are consumed by the voiced frames in order. False, with
  // an error and the output as it was, for weights outside [0, 1], for a
  // control set without a bool "copycat", and for items missing the values
  // the copycat contour or the emphasis needs.
  static bool Generate(const hmm::SynthesisControlParams& params,
                       const LinguisticUtterance& utterance,
                       const std::vector<hmm::Model*>& models,
                       const Lf0Rows& lf0, const BitVector& voiced, int n,
                       const TreeMap* control, bool per_frame_rows,
                       std::vector<float>* output);

  // Converts frames first .. first+count-1 into out[0 .. count-1];
  // `voiced_row` counts the rows used by voiced frames. A row past the
  // track gives 0.
  static void Lf0ToF0(const hmm::SynthesisControlParams& params,
                      const Lf0Rows& lf0, const BitVector& voiced, int first,
                      int count, int* voiced_row, bool per_frame_rows,
                      float* out);

  // Multiplies F0 by the emphasis factors interpolated between the items'
  // anchors (never below 1). False, with an error, for an "f0emph" without
  // a numeric "factor".
  static bool ApplyEmphasis(const LinguisticUtterance& utterance,
                            const std::vector<hmm::Model*>& models,
                            std::vector<float>* f0);
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_F0_GENERATOR_H_
