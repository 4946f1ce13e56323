// The homograph definitions of a voice, read from a HomographDefinitions
// message file (binary, else text) and indexed once by spelling: every
// definition, the definitions of the spellings none of whose definitions
// carries morphosyntactic features, the default word id of each spelling
// and the compiled role rules. The homograph resolution and pronunciation
// stages share it.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_HOMOGRAPH_DEFINITIONS_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_HOMOGRAPH_DEFINITIONS_RESOURCE_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zovoru/tts/engine/pipeline/resources/proto_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resource_builder_base.h"
#include "zovoru/tts/engine/textnorm/base/resolve_homographs_simple.h"
#include "zovoru/tts/engine/textnorm/homograph_resolution/homograph_definitions.pb.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {

class HomographDefinitionsResource
    : public ProtoResource<HomographDefinitions> {
 public:
  // The loader of "HomographDefinitionsResourceResourceBuilder": *out
  // receives the indexed definitions (without the parsed message).
  static Res LoadFromParams(const vrella::Params& params,
                            const std::vector<std::string>& prefixes,
                            HomographDefinitionsResource** out);

  // Keeps the file's path (for the records of its role rules) and loads it.
  Res LoadProto(const std::string& prefix,
                const DataSourceParams& source) override;
  // Builds the indexes from the loaded message.
  Res Initialize() override;

  std::unique_ptr<HomographDefinitionsResource> Release() {
    return std::move(built_resource_);
  }

  // Every definition by spelling, each list in file order, held once and
  // shared by the algorithms that resolve with it.
  const HomographMap& homographs() const { return *homographs_; }
  const std::shared_ptr<const HomographMap>& shared_homographs() const {
    return homographs_;
  }
  // The same for the spellings without morphosyntactic features (the same
  // map when no definition has any).
  const HomographMap& non_morphosyntactic_homographs() const {
    return *non_morphosyntactic_homographs_;
  }
  const std::shared_ptr<const HomographMap>&
  shared_non_morphosyntactic_homographs() const {
    return non_morphosyntactic_homographs_;
  }
  // The role rules of the definitions (empty when they have none).
  const std::shared_ptr<const HomographRoleRules>& role_rules() const {
    return role_rules_;
  }
  // The word id of the first default definition of each spelling.
  const std::map<std::string, std::string>& default_wordids() const {
    return default_wordids_;
  }

 private:
  std::unique_ptr<HomographDefinitionsResource> built_resource_;
  std::string path_;
  std::shared_ptr<const HomographMap> non_morphosyntactic_homographs_ =
      std::make_shared<const HomographMap>();
  std::shared_ptr<const HomographMap> homographs_ =
      std::make_shared<const HomographMap>();
  std::map<std::string, std::string> default_wordids_;
  std::shared_ptr<const HomographRoleRules> role_rules_;
};

// Builds the resource class "HomographDefinitionsResource".
class HomographDefinitionsResourceResourceBuilder
    : public vrella::ResourceBuilderBase<HomographDefinitionsResource> {
 public:
  HomographDefinitionsResourceResourceBuilder();
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_HOMOGRAPH_DEFINITIONS_RESOURCE_H_
