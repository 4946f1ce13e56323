/*
 * Answers questions about a label from a standard HMM voice. One query returns the PDF index that
 * a decision tree picks. The duration query looks up the duration PDF, lets SetStateDurations fill
 * a temporary model with frame counts, and scales the total by the frame shift fixed at
 * construction.
 */
#include "zovoru/kelvo/engine/hybrid/tamblor/tamblor_hmm_interface.h"

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/core/model.h"
#include "zovoru/kelvo/engine/hmm/core/synthesis_control_params.h"
#include "zovoru/kelvo/engine/hmm/pdf_pools/pdf_pools.h"

namespace zovoru {
namespace kelvo {

TamblorHmmInterface::TamblorHmmInterface(const hmm::StandardHmmVoice* voice)
    : voice_(voice) {
  // Without a voice or a positive rate the frame shift stays 0, which also avoids a division by
  // zero. A period of 80 at a rate of 16000 gives 0.005 s.
  if (voice_ != nullptr && voice_->GetSampleRate() > 0) {
    frame_shift_ = static_cast<float>(voice_->GetFramePeriod()) /
                   static_cast<float>(voice_->GetSampleRate());
  }
}

int32 TamblorHmmInterface::NumStates() const {
  if (voice_ == nullptr) return 0;
  return voice_->pdf_pools().num_states;
}

bool TamblorHmmInterface::GetPdf(const std::string& label, int32 tree_index,
                                 int32 state, int32* pdf_index) const {
  *pdf_index = -1;
  // The range is checked before the cast below, so no value outside 0 to 4 becomes a ModelType.
  if (voice_ == nullptr || tree_index < 0 || tree_index > 4) return false;
  int index = -1;
  hmm::Pdf pdf;
  if (!voice_->GetPdf(label, static_cast<hmm::ModelType>(tree_index), state,
                      &index, &pdf)) {
    return false;
  }
  *pdf_index = index;
  return true;
}

float TamblorHmmInterface::GetDuration(const std::string& label) const {
  if (voice_ == nullptr ||
      voice_->decision_trees().GetTreeSet(hmm::MODEL_TYPE_DUR) == nullptr) {
    KELVO_LOG(LogError, "Duration trees not loaded");
    return -1.0f;
  }
  int index = -1;
  hmm::Pdf pdf;
  if (!voice_->GetPdf(label, hmm::MODEL_TYPE_DUR, 0, &index, &pdf)) {
    KELVO_LOG(LogError, "Could not find duration for model \"%s\"",
              label.c_str());
    return -1.0f;
  }
  const hmm::SynthesisControlParams params;
  hmm::Model model(NumStates(), &params, nullptr);
  model.set_name(label);
  model.set_morph_type(0);
  // Starts at zero in each call, so a duration does not depend on labels queried earlier.
  float remainder = 0.0f;
  if (!hmm::SetStateDurations(&model, voice_->pdf_pools(), index, nullptr,
                              &remainder, false)) {
    KELVO_LOG(LogError,
              "Encountered invalid duration data. Voice may be corrupt");
    return -1.0f;
  }
  return static_cast<float>(model.duration()) * frame_shift_;
}

}  // namespace kelvo
}  // namespace zovoru
