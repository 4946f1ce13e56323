// The engine configuration of a voice: one EngineConfig message read from a
// message file, with the process-wide overrides applied before it is handed
// out. A pipeline definition declares it with the class name "EngineConfig";
// stages and algorithm builders find it through `engine_config_ref`
// (default "engine_config").
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_ENGINE_CONFIG_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_ENGINE_CONFIG_RESOURCE_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/pipeline/resources/proto_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resource_builder_base.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {

// Process-wide settings read at every load of an engine configuration; set
// them before the voice's resources are loaded.
//
// An EngineConfig fragment in the text format, merged into every loaded
// configuration (singular fields replaced, repeated fields appended,
// sub-messages merged field by field). Empty: nothing is merged.
extern std::string engine_overrides;
// When 0 or greater, the number of units that unit-selection preselection
// keeps (`unit_selection.preselection.num_search_units`), winning over the
// file and over `engine_overrides`. Negative (initially -1): not set.
extern int32 num_search_units_override;

class EngineConfigResource : public ProtoResource<EngineConfig> {
 public:
  // The loader of "EngineConfigResourceBuilder" (see proto_resource.h).
  static Res LoadFromParams(const vrella::Params& params,
                            const std::vector<std::string>& prefixes,
                            EngineConfig** out);

  // Applies `engine_overrides`, then `num_search_units_override`.
  // TTS_RUNTIME_ERROR "Could not merge engine overrides into engine config."
  // when the overrides are not a valid EngineConfig fragment.
  Res Initialize() override;
};

// Builds the resource class "EngineConfig".
class EngineConfigResourceBuilder
    : public vrella::ResourceBuilderBase<EngineConfig> {
 public:
  EngineConfigResourceBuilder();
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_ENGINE_CONFIG_RESOURCE_H_
