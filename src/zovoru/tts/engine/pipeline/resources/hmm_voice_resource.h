// A first-generation HMM voice file loaded once per resource manager, for
// the hybrid synthesizer resource that names it in `hmm_voice_ref`.
//
// A pipeline definition declares it with the class name "HmmVoiceResource"
// and an HmmVoiceResourceParams extension: the voice file and the tree-map
// configuration resource that configures it. Consumers read `voice`; the
// file stays open for as long as the resource lives.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_HMM_VOICE_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_HMM_VOICE_RESOURCE_H_

#include <memory>
#include <string>

#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/resources/hmm_voice_resource_params.pb.h"
#include "zovoru/vrella3/api/resource_manager.h"

namespace zovoru {
namespace tts {

class HmmVoiceResource
    : public CompoundResource<HmmVoiceResource, HmmVoiceResourceParams,
                              HmmVoiceResource> {
 public:
  // Deletes the voice, then the file.
  ~HmmVoiceResource() override;

  // Looks up the configuration, opens the voice file under `prefix`, checks
  // that its header names an HMM voice (types 2 and 3), has a voice factory
  // make a voice of the file's storage kind and loads it with the
  // configuration's tree map. The configuration's "synthesis_method"
  // chooses the factory: exactly "embedded_hmm" the embedded one (the
  // frame-synchronous voices of buffered synthesis), anything else or no
  // entry the HMM synthesizer's. TTS_INITIALIZATION_ERROR
  // with "Cannot open \"PATH\" for reading", "Expecting HMM voice",
  // "Failed to manufacture HMM voice" or "Failed to load HMM voice"; a
  // failed lookup keeps its error. Nothing stays open after a failure.
  Res Build(const vrella::Params& params,
            const HmmVoiceResourceParams& extension,
            vrella::ResourceManager* mgr, const std::string& prefix,
            HmmVoiceResource** out) override;

  std::unique_ptr<FileResource> file_resource;
  std::unique_ptr<kelvo::hmm::HmmVoice> voice;
};

typedef HmmVoiceResource HmmVoiceResourceResourceBuilder;

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_HMM_VOICE_RESOURCE_H_
