#include "zovoru/tts/engine/pipeline/specification/add_specification_resource.h"

#include "zovoru/tts/engine/hmm/labels/hmm_label_generator.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/pipeline/core/data_source.h"
#include "zovoru/tts/engine/pipeline/core/read_proto_from_file.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

AddSpecificationResource::~AddSpecificationResource() = default;

Res AddSpecificationResource::Build(
    const vrella::Params& /*params*/,
    const AddSpecificationResourceParams& extension,
    vrella::ResourceManager* mgr, const std::string& prefix,
    AddSpecificationResource** out) {
  // Every stage run would fail on a target kind of NONE: refuse it here.
  if (!extension.has_specification_type() ||
      extension.specification_type() == Specification::NONE) {
    return Res(TTS_INITIALIZATION_ERROR,
               "The add-specification resource needs a specification_type");
  }
  const Phonology* phonology = nullptr;
  Res res = mgr->GetResource(extension.phonology_ref(), &phonology);
  if (res.code() != 0) return res;
  std::unique_ptr<FileResource> file(
      OpenDataSource(prefix, extension.data_source()));
  if (file == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to open feature set source");
  }
  HmmFeatures hmm_features;
  FeatureSet feature_set;
  if (extension.feature_set_type() == AddSpecificationResourceParams::HMM) {
    if (!ReadProtoFromFile(file.get(), &hmm_features)) {
      return Res(TTS_INITIALIZATION_ERROR, "Failed to load HMM features set");
    }
    if (!ConvertHmmFeaturesToFeatureSet(hmm_features, &feature_set)) {
      return Res(TTS_INITIALIZATION_ERROR, "Failed to convert HMM features");
    }
  } else if (!ReadProtoFromFile(file.get(), &feature_set)) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to load feature set");
  }
  file.reset();
  const Phonology* universal_phonology = nullptr;
  if (!extension.universal_phonology_ref().empty()) {
    res = mgr->GetResource(extension.universal_phonology_ref(),
                           &universal_phonology);
    if (res.code() != 0) return res;
    if (!universal_phonology->definitions().universal_phoneset()) {
      universal_phonology = nullptr;
    }
  }
  std::unique_ptr<AddSpecification> algo(new AddSpecification);
  algo->set_diphone_units(feature_set.unit_type() == FeatureSet::DIPHONE);
  if (!algo->Init(phonology, feature_set, universal_phonology)) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to initialize specification");
  }
  std::unique_ptr<AddSpecificationResource> built(new AddSpecificationResource);
  built->hmm_features_ = hmm_features;
  built->algo_ = std::move(algo);
  built->feature_set_type_ = extension.feature_set_type();
  built->specification_type_ = extension.specification_type();
  *out = built.release();
  return Res();
}

REGISTER_CLASS(AddSpecificationResourceResourceBuilder);

}  // namespace tts
}  // namespace zovoru
