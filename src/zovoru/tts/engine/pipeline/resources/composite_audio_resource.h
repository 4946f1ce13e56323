// The composite audio file of a unit-selection or hybrid voice as a
// pipeline resource: the file is opened once, its header and entry table
// are read, and it stays open for as long as the resource lives, so that
// the synthesizers read the waveforms of the units they select on demand.
//
// Pipeline definition: class "CompositeAudioResource" with a
// DataSourceParams extension; users name it in a `composite_audio_ref`.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_COMPOSITE_AUDIO_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_COMPOSITE_AUDIO_RESOURCE_H_

#include <memory>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/unit_selection/audio/composite_audio.h"
#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/pipeline/core/data_source_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/resource_builder_base.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {

class CompositeAudioResource {
 public:
  CompositeAudioResource() = default;
  CompositeAudioResource(const CompositeAudioResource&) = delete;
  CompositeAudioResource& operator=(const CompositeAudioResource&) = delete;
  // The composite audio goes before the file it reads.
  ~CompositeAudioResource() {
    composite_audio.reset();
    file_resource.reset();
  }

  // Opens `source` under `root` and reads the file's header and table.
  Res Load(const std::string& root, const DataSourceParams& source);

  std::unique_ptr<FileResource> file_resource;
  std::unique_ptr<kelvo::CompositeAudio> composite_audio;
};

// The loader of "CompositeAudioResourceResourceBuilder".
Res LoadCompositeAudioResource(const vrella::Params& params,
                               const std::vector<std::string>& prefixes,
                               CompositeAudioResource** out);

class CompositeAudioResourceResourceBuilder
    : public vrella::ResourceBuilderBase<CompositeAudioResource> {
 public:
  CompositeAudioResourceResourceBuilder();
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_COMPOSITE_AUDIO_RESOURCE_H_
