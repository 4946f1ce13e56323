// A binary (memory-mapped) unit-selection voice as a pipeline resource:
// the voice file is opened, its header line must name a memory-mapped
// voice, the voice factory chooses the D or DI voice from the voice's
// tree-map configuration, the records are mapped in place and the voice is
// initialized. The file stays open for as long as the resource lives.
//
// Pipeline definition: class "Kelvo1UnitSelectionVoiceResource" with a
// Kelvo1UnitSelectionVoiceResourceParams extension (data_source,
// treemap_config_ref naming an earlier TreeMapConfigResource).
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_KELVO1_UNIT_SELECTION_VOICE_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_KELVO1_UNIT_SELECTION_VOICE_RESOURCE_H_

#include <memory>
#include <string>

#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_voice.h"
#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/resources/kelvo1_unit_selection_voice_resource_params.pb.h"
#include "zovoru/vrella3/api/resource_manager.h"

namespace zovoru {
namespace tts {

class Kelvo1UnitSelectionVoiceResource
    : public CompoundResource<Kelvo1UnitSelectionVoiceResource,
                              Kelvo1UnitSelectionVoiceResourceParams,
                              Kelvo1UnitSelectionVoiceResource> {
 public:
  // The voice goes before the file it maps.
  ~Kelvo1UnitSelectionVoiceResource() override;

  Res Build(const vrella::Params& params,
            const Kelvo1UnitSelectionVoiceResourceParams& extension,
            vrella::ResourceManager* mgr, const std::string& prefix,
            Kelvo1UnitSelectionVoiceResource** out) override;

  const kelvo::UnitSelectionVoice* voice() const { return voice_.get(); }

 private:
  std::unique_ptr<FileResource> file_resource_;
  std::unique_ptr<kelvo::UnitSelectionVoice> voice_;
};

typedef Kelvo1UnitSelectionVoiceResource
    Kelvo1UnitSelectionVoiceResourceResourceBuilder;

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_KELVO1_UNIT_SELECTION_VOICE_RESOURCE_H_
