// The frame-synchronous driver of the cosine mixed excitation for buffered
// synthesis: each frame's band aperiodicities are generated here, one frame
// at a time, by the recursive least-squares generator from the utterance's
// mixed-excitation PDFs, and the F0 values reach the harmonic source one
// frame ahead of use (its first W + 1 values with the first frame, one more
// with every later frame).
#ifndef ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_COSINE_EMBEDDED_MIXED_EXCITATION_H_
#define ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_COSINE_EMBEDDED_MIXED_EXCITATION_H_

#include <memory>
#include <vector>

#include "zovoru/kelvo/engine/common/core/bit_vector.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/core/synthesis_control_params.h"
#include "zovoru/kelvo/engine/hmm/dsp/me_embedded.h"
#include "zovoru/kelvo/engine/hmm/parameter_generator/rls_ml_parameter_stream.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {

// What the driver reads of a buffered synthesis: the mixed-excitation
// stream (initialised with its windows and the delay), one PDF per frame of
// the utterance, the voiced-frame mask and the control parameters
// ("use_gv", "use_linear_ap"). Nothing is owned.
struct ExcitationSynthesisInputs {
  RlsMlParameterStream* me_stream = nullptr;
  const std::vector<RlsPdf>* me_pdfs = nullptr;
  const BitVector* voiced = nullptr;
  const SynthesisControlParams* params = nullptr;
};

class CosineEmbeddedMixedExcitation {
 public:
  CosineEmbeddedMixedExcitation() = default;
  CosineEmbeddedMixedExcitation(const CosineEmbeddedMixedExcitation&) = delete;
  CosineEmbeddedMixedExcitation& operator=(
      const CosineEmbeddedMixedExcitation&) = delete;

  // `generator` (may be null) feeds the source's noise.
  bool Init(const HmmVoice& voice,
            std::unique_ptr<RandomGenerator> generator = nullptr);
  // Number of F0 values the first frame needs: the source's window + 1.
  int initial_f0_count() const;

  // Starts the utterance (as many frames as PDFs), pushes the initial F0
  // values, primes the stream and makes frame 0. An utterance shorter than
  // the stream's reach is primed with information-free PDFs.
  bool GenerateFirstFrame(const ExcitationSynthesisInputs& inputs,
                          const std::vector<float>& initial_f0, float* output);
  // The next frame; `f0` is the next value of the F0 sequence.
  bool GenerateNextFrame(const ExcitationSynthesisInputs& inputs, float f0,
                         float* output);

  int frame_index() const { return frame_index_; }

 private:
  bool ValidInputs(const ExcitationSynthesisInputs& inputs) const;
  // Pushes PDF j of the utterance, the information-free PDF for j = N (and,
  // when `prime`, beyond); nothing after it.
  void PushPdf(const ExcitationSynthesisInputs& inputs, int j, bool prime);
  void GenerateBands(const ExcitationSynthesisInputs& inputs);

  std::unique_ptr<StreamingCosineMixedExcitation> excitation_;
  int frame_index_ = 0;
};

}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_COSINE_EMBEDDED_MIXED_EXCITATION_H_
