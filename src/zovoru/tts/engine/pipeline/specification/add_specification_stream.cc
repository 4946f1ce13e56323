/*
 * Puts targets of the resource's kind into an utterance unless its domain flag rules that kind
 * out. Init fetches the resource that UpdateUtterance reads, so it must succeed before the first
 * utterance arrives. A false return from UpdateUtterance reports failure, while an utterance
 * skipped for its domain returns true.
 */
#include "zovoru/tts/engine/pipeline/specification/add_specification_stream.h"

#include "base/logging.h"
#include "zovoru/tts/engine/hmm/labels/hmm_label_generator.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res AddSpecificationStream::Init(const ResourceReferenceParams& refs) {
  const AddSpecificationResource* resource = nullptr;
  Res res =
      resource_manager()->GetResource(refs.add_specification_ref(), &resource);
  if (res.code() != 0) return res;
  resource_ = resource;
  return Res();
}

bool AddSpecificationStream::UpdateUtterance(Utterance* utterance) {
  const Specification::Type type = resource_->specification_type();
  // An unset flag differs from false: without it neither skip below applies, and targets of either
  // kind are added.
  const bool has_in_domain =
      utterance->has_statistical_concatenative_data() &&
      utterance->statistical_concatenative_data().has_in_domain();
  if (has_in_domain) {
    const bool in_domain =
        utterance->statistical_concatenative_data().in_domain();
    if (type == Specification::PARAMETRIC_SYNTHESIS && in_domain) return true;
    if (type == Specification::UNIT_SELECTION && !in_domain) return true;
  }
  if (!resource_->algo()->Apply(utterance, type, false,
                                session_params_.generate_diagnostics())) {
    LOG(ERROR) << "Failed to add specification!";
    return false;
  }
  // Must follow Apply, because the names go onto the targets it has just added.
  if (resource_->feature_set_type() == AddSpecificationResourceParams::HMM &&
      !AddHmmModelNames(resource_->hmm_features(), type, utterance)) {
    LOG(ERROR) << "Failed to add HMM features!";
    return false;
  }
  return true;
}

REGISTER_CLASS(AddSpecificationStream);

}  // namespace tts
}  // namespace zovoru
