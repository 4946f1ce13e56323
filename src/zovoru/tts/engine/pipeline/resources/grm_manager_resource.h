// The grammar archive of a voice: one FST archive file read, once, into a
// GrmManager that serves the archive's rules by name. A pipeline definition
// declares it with the class name "GrmManager" and a GrmFarResourceParams
// extension; stages and algorithm builders find it through `grm_far_ref`.
//
// Rules of the compact input-label look-ahead types are expanded here, once,
// before the manager is handed out; afterwards nobody changes it.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_GRM_MANAGER_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_GRM_MANAGER_RESOURCE_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/pipeline/resources/resource_builder_base.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {

// Reads the archive named by the params' data source under the first prefix
// and checks that it holds every listed FST name. TTS_INITIALIZATION_ERROR
// "Failed to parse GRM data source" (no file), "Failed to load FST from
// <path>" (not an archive) or "Failed to find FST with name <name>"; *out is
// then left alone.
Res LoadGrmManager(const vrella::Params& params,
                   const std::vector<std::string>& prefixes, GrmManager** out);

// Builds the resource class "GrmManager".
class GrmManagerResourceBuilder
    : public vrella::ResourceBuilderBase<GrmManager> {
 public:
  GrmManagerResourceBuilder();
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_GRM_MANAGER_RESOURCE_H_
