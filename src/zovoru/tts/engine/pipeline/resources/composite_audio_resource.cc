/*
 * Opens a composite audio file and keeps it beside the reader made over it. The registered builder
 * is given LoadCompositeAudioResource, which checks the params, fills a new resource through Load
 * and passes it to the caller only on success.
 */
#include "zovoru/tts/engine/pipeline/resources/composite_audio_resource.h"

#include "zovoru/tts/engine/pipeline/core/data_source.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res CompositeAudioResource::Load(const std::string& root,
                                 const DataSourceParams& source) {
  // On a repeated call the old reader has to go first, because the next line destroys the file it
  // reads from.
  composite_audio.reset();
  file_resource.reset(OpenDataSource(root, source));
  if (file_resource == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to open CAF data source");
  }
  composite_audio.reset(new kelvo::CompositeAudio);
  if (!composite_audio->Load(file_resource.get())) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to load composite audio index");
  }
  return Res();
}

Res LoadCompositeAudioResource(const vrella::Params& params,
                               const std::vector<std::string>& prefixes,
                               CompositeAudioResource** out) {
  if (!params.HasExtension(DataSourceParams::id)) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Invalid params: expected DataSourceParams!");
  }
  std::unique_ptr<CompositeAudioResource> resource(new CompositeAudioResource);
  // Only the first prefix serves as the root; with no prefixes the root is empty. On failure
  // `resource` deletes the object, and `out` is not written.
  const Res res =
      resource->Load(prefixes.empty() ? std::string() : prefixes.front(),
                     params.GetExtension(DataSourceParams::id));
  if (!res.ok()) return res;
  *out = resource.release();
  return Res();
}

CompositeAudioResourceResourceBuilder::CompositeAudioResourceResourceBuilder()
    : ResourceBuilderBase("CompositeAudioResource",
                          &LoadCompositeAudioResource) {}

REGISTER_CLASS(CompositeAudioResourceResourceBuilder);

}  // namespace tts
}  // namespace zovoru
