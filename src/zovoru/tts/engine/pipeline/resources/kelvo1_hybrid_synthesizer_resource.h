// The first-generation hybrid synthesizer, assembled from resources that
// other entries of the pipeline definition built: the voice's tree-map
// configuration and either an HMM voice or a unit-selection voice with its
// composite audio. The synthesizer owns none of them.
//
// A pipeline definition declares it with the class name
// "Kelvo1HybridSynthesizerResource" and a
// Kelvo1HybridSynthesizerResourceParams extension; the hybrid synthesizer
// stage names it in `kelvo1_hybrid_synth_ref` and reads `synthesizer` and
// `params`. Nothing changes it after the build.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_KELVO1_HYBRID_SYNTHESIZER_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_KELVO1_HYBRID_SYNTHESIZER_RESOURCE_H_

#include <memory>
#include <string>

#include "zovoru/kelvo/engine/hybrid/hybrid_synthesizer.h"
#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/resources/kelvo1_hybrid_synthesizer_resource_params.pb.h"
#include "zovoru/vrella3/api/resource_manager.h"

namespace zovoru {
namespace tts {

class Kelvo1HybridSynthesizerResource
    : public CompoundResource<Kelvo1HybridSynthesizerResource,
                              Kelvo1HybridSynthesizerResourceParams,
                              Kelvo1HybridSynthesizerResource> {
 public:
  ~Kelvo1HybridSynthesizerResource() override = default;

  // Looks up the configuration and gives a new synthesizer its tree map and
  // compiled linguistic attributes; then, when `hmm_voice_ref` is set (even
  // empty), the HMM voice resource's voice, else the composite audio and
  // unit-selection voice resources. A failed lookup keeps its error;
  // attributes that do not compile give TTS_INITIALIZATION_ERROR "Failed to
  // compile linguistic attributes"; the unit-selection set-up needs
  // resources this engine does not have yet and is refused with
  // TTS_INITIALIZATION_ERROR.
  Res Build(const vrella::Params& params,
            const Kelvo1HybridSynthesizerResourceParams& extension,
            vrella::ResourceManager* mgr, const std::string& prefix,
            Kelvo1HybridSynthesizerResource** out) override;

  Kelvo1HybridSynthesizerResourceParams params;
  std::unique_ptr<kelvo::HybridSynthesizer> synthesizer;
};

typedef Kelvo1HybridSynthesizerResource
    Kelvo1HybridSynthesizerResourceResourceBuilder;

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_KELVO1_HYBRID_SYNTHESIZER_RESOURCE_H_
