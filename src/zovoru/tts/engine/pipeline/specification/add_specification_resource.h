// The per-voice builder of synthesis targets: the add-specification step
// (AddSpecification) set up with the voice's phonology and feature set,
// and, for feature sets given as HMM full-context label definitions, that
// definition (to name every target's model).
//
// A pipeline definition names it by the class "AddSpecificationResource"
// with AddSpecificationResourceParams: the phonology (`phonology_ref`), an
// optional universal phonology (`universal_phonology_ref`, used only when
// its definitions declare a universal phone set), the feature-set file
// (`data_source`, a FeatureSet or, with `feature_set_type` HMM, an
// HmmFeatures; binary or text) and the kind of targets the stage builds
// (`specification_type`, which must be set).
//
// The resource never changes after it is built; the add-specification stage
// and the LSTM synthesizer stage read it through const pointers.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_SPECIFICATION_ADD_SPECIFICATION_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_SPECIFICATION_ADD_SPECIFICATION_RESOURCE_H_

#include <memory>
#include <string>

#include "zovoru/tts/engine/hmm/labels/hmm_features.pb.h"
#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/specification/add_specification_resource_params.pb.h"
#include "zovoru/tts/engine/specification/add_specification.h"

namespace zovoru {
namespace tts {

class AddSpecificationResource
    : public CompoundResource<AddSpecificationResource,
                              AddSpecificationResourceParams,
                              AddSpecificationResource> {
 public:
  AddSpecificationResource() = default;
  ~AddSpecificationResource() override;

  Res Build(const vrella::Params& params,
            const AddSpecificationResourceParams& extension,
            vrella::ResourceManager* mgr, const std::string& prefix,
            AddSpecificationResource** out) override;

  const AddSpecification* algo() const { return algo_.get(); }
  const HmmFeatures& hmm_features() const { return hmm_features_; }
  AddSpecificationResourceParams::FeatureSetType feature_set_type() const {
    return feature_set_type_;
  }
  Specification::Type specification_type() const { return specification_type_; }

 private:
  HmmFeatures hmm_features_;
  std::unique_ptr<AddSpecification> algo_;
  AddSpecificationResourceParams::FeatureSetType feature_set_type_ =
      AddSpecificationResourceParams::REGULAR;
  Specification::Type specification_type_ = Specification::NONE;
};

typedef AddSpecificationResource AddSpecificationResourceResourceBuilder;

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_SPECIFICATION_ADD_SPECIFICATION_RESOURCE_H_
