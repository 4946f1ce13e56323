// The morphology pack as a pipeline resource (class "MorphologyPack"), read
// from the file its DataSourceParams name.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_ANALYZE_MORPHOLOGY_MORPHOLOGY_PACK_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_ANALYZE_MORPHOLOGY_MORPHOLOGY_PACK_RESOURCE_H_

#include <memory>
#include <string>
#include <vector>

#include "zovoru/tts/engine/nlp/morphology/morphology_pack.h"
#include "zovoru/tts/engine/pipeline/core/data_source_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/resource_builder_base.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {

// Opens the source under `root` and reads one pack into *holder (replacing
// what it held). TTS_INITIALIZATION_ERROR "Failed to open morphology pack!"
// or "Failed to load morphology pack!" (the half-read pack then stays in
// the holder). The pack uses the file's memory in place: the host's file
// table keeps it alive.
Res LoadMorphologyPackFromSource(
    const std::string& root, const DataSourceParams& source,
    std::unique_ptr<nlp::morphology::MorphologyPack>* holder);

// The loader of "MorphologyPackResourceBuilder".
Res LoadMorphologyPack(const vrella::Params& params,
                       const std::vector<std::string>& prefixes,
                       nlp::morphology::MorphologyPack** out);

class MorphologyPackResourceBuilder
    : public vrella::ResourceBuilderBase<nlp::morphology::MorphologyPack> {
 public:
  MorphologyPackResourceBuilder();
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_ANALYZE_MORPHOLOGY_MORPHOLOGY_PACK_RESOURCE_H_
