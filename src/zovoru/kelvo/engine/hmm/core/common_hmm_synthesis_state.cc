/*
 * Ties a voice, a parameter map and an utterance together and works out from the voice type which
 * excitation and pitch form apply. The derived facts hold their defaults until Initialize runs.
 */
#include "zovoru/kelvo/engine/hmm/core/common_hmm_synthesis_state.h"

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

CommonHmmSynthesisState::CommonHmmSynthesisState(const HmmVoice* voice,
                                                 TreeMap* parameter_map,
                                                 LinguisticUtterance* utterance)
    : voice_(voice),
      parameter_map_(parameter_map),
      params_(*voice, parameter_map),
      utterance_(utterance) {}

CommonHmmSynthesisState::~CommonHmmSynthesisState() = default;

bool CommonHmmSynthesisState::Initialize() {
  const int32 type = voice_->voice_type();
  // Created before the checks, so the models exist even when Initialize returns false.
  utterance_hmm_.reset(new UtteranceHmm);
  pitch_in_hertz_ = type == 0 || type == 2 || type == 3 || type == 5 ||
                    type == 8 || type == 9 || type == 10;
  // Types 5 to 10 are mixed. Of the rest only 0 is accepted, so 2 and 3 set the hertz flag and
  // still fail.
  const bool mixed = type >= 5 && type <= 10;
  voice_excitation_type_ = mixed ? kExcitationMixed : kExcitationUnset;
  if (mixed) {
    has_mixed_excitation_ = true;
  } else if (type != 0) {
    KELVO_LOG_ERROR("Unknown mixed excitation type defined in voice");
    return false;
  } else {
    voice_excitation_type_ = kExcitationNone;
    has_mixed_excitation_ = false;
    // Excitation kinds 0 and 1 are the embedded mixed excitations.
    if (static_cast<uint32>(params_.excitation_type) <= 1) {
      // Negative values become large in the unsigned cast, so -3 does not get here, while 0 and 1
      // do.
      KELVO_LOG_ERROR(
          "This voice does not support any type of mixed excitation: "
          "voice(%d), excitation_voice(%d)",
          type, voice_excitation_type_);
      return false;
    }
  }
  f0_gtd_ = type == 8;
  status_ = 0;
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
