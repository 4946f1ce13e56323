// The per-utterance state both HMM synthesizers share: the voice, the
// synthesizer's parameter map, this utterance's control parameters and
// models, and the excitation and pitch facts the voice type implies.
#ifndef ZOVORU_KELVO_ENGINE_HMM_CORE_COMMON_HMM_SYNTHESIS_STATE_H_
#define ZOVORU_KELVO_ENGINE_HMM_CORE_COMMON_HMM_SYNTHESIS_STATE_H_

#include <memory>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/core/model.h"
#include "zovoru/kelvo/engine/hmm/core/synthesis_control_params.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class CommonHmmSynthesisState {
 public:
  // Excitation kinds of `voice_excitation_type`.
  enum { kExcitationMixed = 0, kExcitationNone = 2, kExcitationUnset = 3 };

  // None of the pointers is owned; the control parameters are read from the
  // voice and `parameter_map` (may be null).
  CommonHmmSynthesisState(const HmmVoice* voice, TreeMap* parameter_map,
                          LinguisticUtterance* utterance);
  virtual ~CommonHmmSynthesisState();
  CommonHmmSynthesisState(const CommonHmmSynthesisState&) = delete;
  CommonHmmSynthesisState& operator=(const CommonHmmSynthesisState&) = delete;

  // Creates the empty utterance models and derives the excitation and pitch
  // facts from the voice type; false for voice types without a known
  // excitation and for a plain voice asked for mixed excitation.
  bool Initialize();

  // The buffered status: 0 ready, 1 running, 2 failed, 3 finished.
  int32 status() const { return status_; }
  void set_status(int32 status) { status_ = status; }
  const HmmVoice* voice() const { return voice_; }
  TreeMap* parameter_map() const { return parameter_map_; }
  SynthesisControlParams* params() { return &params_; }
  const SynthesisControlParams& params() const { return params_; }
  LinguisticUtterance* utterance() const { return utterance_; }
  UtteranceHmm* utterance_hmm() const { return utterance_hmm_.get(); }
  bool pitch_in_hertz() const { return pitch_in_hertz_; }
  bool has_mixed_excitation() const { return has_mixed_excitation_; }
  int32 voice_excitation_type() const { return voice_excitation_type_; }
  bool f0_gtd() const { return f0_gtd_; }

 private:
  int32 status_ = 0;
  const HmmVoice* voice_;
  TreeMap* parameter_map_;
  SynthesisControlParams params_;
  LinguisticUtterance* utterance_;
  std::unique_ptr<UtteranceHmm> utterance_hmm_;
  bool pitch_in_hertz_ = false;
  bool has_mixed_excitation_ = false;
  int32 voice_excitation_type_ = kExcitationUnset;
  bool f0_gtd_ = false;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_CORE_COMMON_HMM_SYNTHESIS_STATE_H_
