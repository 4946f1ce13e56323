// The first-generation engine's voice configuration as a pipeline resource:
// one or more tree-map text files merged, in order, into one tree map (a
// later file's value wins; each file's "$" references resolve against what
// was read by its end), and the linguistic attributes compiled from it.
//
// A pipeline definition declares it with the class name
// "TreeMapConfigResource" and a TreeMapConfigResourceParams extension. The
// Kelvo voice resources and bridge stages look it up by name and read both
// members; after the build nothing changes it.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_TREEMAP_CONFIG_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_TREEMAP_CONFIG_RESOURCE_H_

#include <memory>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"
#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/resources/treemap_config_resource_params.pb.h"
#include "zovoru/vrella3/api/resource_manager.h"

namespace zovoru {
namespace tts {

class TreeMapConfigResource
    : public CompoundResource<TreeMapConfigResource,
                              TreeMapConfigResourceParams,
                              TreeMapConfigResource> {
 public:
  ~TreeMapConfigResource() override = default;

  // Reads every data source under `prefix` into a new resource's tree map,
  // checks the voice parameters named by `voice_params_ref` (when set),
  // compiles the attributes and applies `num_search_units_override`.
  // TTS_INITIALIZATION_ERROR for a file that cannot be opened ("Failed to
  // open tree map data source") or read ("Failed to load tree map config")
  // and for attributes that do not compile ("Failed to initialize
  // linguistic attributes!"); a failed lookup keeps its error.
  Res Build(const vrella::Params& params,
            const TreeMapConfigResourceParams& extension,
            vrella::ResourceManager* mgr, const std::string& prefix,
            TreeMapConfigResource** out) override;

  // The path of the data source that set the value at the dotted `path`
  // (of the later files, the last that changed it), or "" when no source
  // set it.
  std::string SourceOf(const std::string& path) const;

  kelvo::TreeMap tree_map;
  kelvo::LinguisticAttributes linguistic_attributes;

 private:
  struct Source {
    std::string path;
    // The tree map as this file's read left it; kept only when several
    // files are merged.
    std::unique_ptr<kelvo::TreeMap> after;
  };
  std::vector<Source> sources_;
};

typedef TreeMapConfigResource TreeMapConfigResourceResourceBuilder;

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_TREEMAP_CONFIG_RESOURCE_H_
