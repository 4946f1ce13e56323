// What the Tamblor target cost asks of the HMM voice: the PDF its decision
// trees choose for a label in a stream and state, and a model's duration.
#ifndef ZOVORU_KELVO_ENGINE_HYBRID_TAMBLOR_TAMBLOR_HMM_INTERFACE_H_
#define ZOVORU_KELVO_ENGINE_HYBRID_TAMBLOR_TAMBLOR_HMM_INTERFACE_H_

#include <string>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/specialized_hmm_voice.h"

namespace zovoru {
namespace kelvo {

class TamblorHmmInterface {
 public:
  // Over a standard HMM voice (not owned; null: no voice, every query
  // fails). The frame shift is the voice's frame period over its rate.
  explicit TamblorHmmInterface(const hmm::StandardHmmVoice* voice);
  virtual ~TamblorHmmInterface() = default;

  // Emitting states of the voice's models; 0 without a voice.
  virtual int32 NumStates() const;
  // The 0-based PDF index chosen for `label` by tree `tree_index` (0
  // duration, 1 mel-cepstrum, 2 mixed excitation, 3 log F0, 4
  // supra-segmental) in `state`; false, with -1, when there is none.
  virtual bool GetPdf(const std::string& label, int32 tree_index, int32 state,
                      int32* pdf_index) const;
  // The model's duration in seconds, or -1 on failure (reported).
  virtual float GetDuration(const std::string& label) const;

  float frame_shift() const { return frame_shift_; }

 protected:
  void set_frame_shift(float frame_shift) { frame_shift_ = frame_shift; }

 private:
  const hmm::StandardHmmVoice* voice_;
  float frame_shift_ = 0.0f;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HYBRID_TAMBLOR_TAMBLOR_HMM_INTERFACE_H_
