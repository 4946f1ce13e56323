/*
 * Merges a list of tree-map files into one configuration, compiles linguistic attributes from the
 * result, and can afterwards tell which file set a value. The build works on an object of its own
 * and hands it out once the steps have succeeded, so a failure leaves the caller's pointer as it
 * was. With several files it also keeps a copy of the map after each read, and the source lookup
 * compares neighbouring copies.
 */
#include "zovoru/tts/engine/pipeline/resources/treemap_config_resource.h"

#include <memory>
#include <string>

#include "base/logging.h"
#include "strings/strcat.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/pipeline/core/data_source.h"
#include "zovoru/tts/engine/pipeline/resources/engine_config_resource.h"
#include "zovoru/tts/engine/pipeline/resources/voice_params.pb.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res TreeMapConfigResource::Build(const vrella::Params& /*params*/,
                                 const TreeMapConfigResourceParams& extension,
                                 vrella::ResourceManager* mgr,
                                 const std::string& prefix,
                                 TreeMapConfigResource** out) {
  auto built = std::make_unique<TreeMapConfigResource>();
  for (const DataSourceParams& source : extension.data_sources()) {
    std::unique_ptr<FileResource> file(OpenDataSource(prefix, source));
    if (file == nullptr) {
      return Res(TTS_INITIALIZATION_ERROR,
                 "Failed to open tree map data source");
    }
    std::string fault;
    if (!built->tree_map.Read(file.get(), &fault)) {
      if (fault.empty()) {
        return Res(TTS_INITIALIZATION_ERROR, "Failed to load tree map config");
      }
      // The record names the file, and the line and entry it refuses.
      const std::string record =
          StrCat("Failed to load tree map config: the parameters file \"",
                 file->path().substr(0, 200), "\" is refused: its ", fault);
      LOG(ERROR) << record;
      return Res(TTS_INITIALIZATION_ERROR, record);
    }
    Source read{file->path(), nullptr};
    if (extension.data_sources_size() > 1) {
      read.after = std::make_unique<kelvo::TreeMap>();
      read.after->DeepCopy(built->tree_map);
    }
    built->sources_.push_back(std::move(read));
  }
  // Only the success of the lookup matters here; the pointer itself is not used.
  if (!extension.voice_params_ref().empty()) {
    const VoiceParams* voice_params = nullptr;
    Res res = mgr->GetResource(extension.voice_params_ref(), &voice_params);
    if (res.code() != 0) return res;
  }
  // Needs the fully merged map. With no data sources nothing has been read, and this is the step
  // that fails.
  if (!built->linguistic_attributes.Compile(built->tree_map)) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to initialize linguistic attributes!");
  }
  // Zero counts as an override; a negative value keeps the files' setting.
  if (num_search_units_override >= 0) {
    built->tree_map.Set(
        "num_search_units",
        new kelvo::Val(kelvo::Val::MakeInt(num_search_units_override)));
  }
  // `*out` must be null or own a heap object, since the old one is freed here.
  delete *out;
  *out = built.release();
  return Res();
}

std::string TreeMapConfigResource::SourceOf(const std::string& path) const {
  if (!tree_map.ContainsPath(path)) return "";
  if (sources_.size() == 1) return sources_[0].path;
  // Walks back from the last file. If three files give "hmm", "unit_selection" and
  // "unit_selection", i = 2 sees no change and i = 1 does, so the second file is named: repeating
  // a value does not claim it.
  for (size_t i = sources_.size(); i-- > 0;) {
    const kelvo::TreeMap* after = sources_[i].after.get();
    if (after == nullptr || !after->ContainsPath(path)) continue;
    const kelvo::TreeMap* before =
        i == 0 ? nullptr : sources_[i - 1].after.get();
    if (before == nullptr || !before->ContainsPath(path) ||
        kelvo::Val::ToString(*before->GetPath(path)) !=
            kelvo::Val::ToString(*after->GetPath(path))) {
      return sources_[i].path;
    }
  }
  return "";
}

REGISTER_CLASS(TreeMapConfigResourceResourceBuilder);

}  // namespace tts
}  // namespace zovoru
