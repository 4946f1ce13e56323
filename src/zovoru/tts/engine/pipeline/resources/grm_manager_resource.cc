/*
 * Turns one archive file into a GrmManager in a fixed order: open, load, check the listed names,
 * expand, hand over. A unique_ptr owns the manager until the last step, so an early error return
 * frees it and the caller takes ownership only on success.
 */
#include "zovoru/tts/engine/pipeline/resources/grm_manager_resource.h"

#include <memory>

#include "zovoru/tts/engine/pipeline/core/data_source.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/grm_far_resource_params.pb.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res LoadGrmManager(const vrella::Params& params,
                   const std::vector<std::string>& prefixes, GrmManager** out) {
  // Params without this extension yield the default message, whose data source names no path, so
  // the load fails at the open below.
  const GrmFarResourceParams& far =
      params.GetExtension(GrmFarResourceParams::id);
  std::unique_ptr<GrmManager> manager(new GrmManager);
  const std::string prefix = prefixes.empty() ? std::string() : prefixes[0];
  std::unique_ptr<FileResource> file(OpenDataSource(prefix, far.data_source()));
  if (file == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to parse GRM data source");
  }
  if (!manager->LoadArchive(file.get())) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to load FST from " + far.data_source().path());
  }
  file.reset();
  // Stops at the first gap: with A and C in the archive, a list of A, B, C reports B.
  for (const std::string& name : far.fst_names()) {
    if (manager->GetFst(name) == nullptr) {
      return Res(TTS_INITIALIZATION_ERROR,
                 "Failed to find FST with name " + name);
    }
  }
  // Every user shares this manager read-only from here on.
  manager->ExpandLookAheadFsts();
  *out = manager.release();
  return Res();
}

GrmManagerResourceBuilder::GrmManagerResourceBuilder()
    : ResourceBuilderBase("GrmManager", &LoadGrmManager) {}

REGISTER_CLASS(GrmManagerResourceBuilder);

}  // namespace tts
}  // namespace zovoru
