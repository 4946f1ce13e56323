// The sequence analyzer of the voice's language (the phonology's language
// code) over the morphology pack, with the morphosyntactic feature map;
// resource class "PortableSequenceAnalyzerResource", references phonology_ref,
// morph_pack_ref and morph_feature_mapping_ref.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_ANALYZE_MORPHOLOGY_PORTABLE_SEQUENCE_ANALYZER_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_ANALYZE_MORPHOLOGY_PORTABLE_SEQUENCE_ANALYZER_RESOURCE_H_

#include <memory>
#include <string>

#include "zovoru/tts/engine/nlp/morphology/portable_sequence_analyzer.h"
#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resource_reference_params.pb.h"
#include "zovoru/tts/engine/textnorm/utils/morphosyntactic_feature_map.h"

namespace zovoru {
namespace tts {

class PortableSequenceAnalyzerResource
    : public CompoundResource<PortableSequenceAnalyzerResource,
                              ResourceReferenceParams,
                              PortableSequenceAnalyzerResource> {
 public:
  PortableSequenceAnalyzerResource() = default;
  PortableSequenceAnalyzerResource(
      const MorphosyntacticFeatureMap* feature_map,
      std::unique_ptr<nlp::morphology::PortableSequenceAnalyzer> analyzer)
      : feature_map_(feature_map), analyzer_(std::move(analyzer)) {}

  // Looks up the phonology, the pack and the feature map (the first
  // failure unchanged); TTS_INITIALIZATION_ERROR "Failed to initialize
  // analyzer!" when the language has no analyzer or the pack does not suit
  // it.
  Res Build(const vrella::Params& params, const ResourceReferenceParams& refs,
            vrella::ResourceManager* mgr, const std::string& prefix,
            PortableSequenceAnalyzerResource** out) override;

  const MorphosyntacticFeatureMap* feature_map() const { return feature_map_; }
  const nlp::morphology::PortableSequenceAnalyzer* analyzer() const {
    return analyzer_.get();
  }

 private:
  const MorphosyntacticFeatureMap* feature_map_ = nullptr;  // not owned
  std::unique_ptr<nlp::morphology::PortableSequenceAnalyzer> analyzer_;
};

typedef PortableSequenceAnalyzerResource
    PortableSequenceAnalyzerResourceResourceBuilder;

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_ANALYZE_MORPHOLOGY_PORTABLE_SEQUENCE_ANALYZER_RESOURCE_H_
