#include "zovoru/tts/engine/pipeline/core/data_source.h"

#include <memory>
#include <string>

#include "base/logging.h"
#include "strings/strcat.h"
#include "zovoru/portable/compat/file/base/compat_file.h"
#include "zovoru/tts/engine/pipeline/core/read_proto_from_file.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace zovoru {
namespace tts {

FileResource* OpenDataSource(const std::string& root,
                             const DataSourceParams& params) {
  if (!params.has_path() || params.path().empty()) {
    LOG(ERROR) << "No path specified for data resource!";
    return nullptr;
  }
  std::unique_ptr<FileResource> resource(new VeskMemoryFileResource());
  const std::string path = file::JoinPath(root, params.path());
  if (!resource->Open(path, 0, false)) {
    LOG(ERROR) << "Failed to open data resource from \"" << path << "\"";
    return nullptr;
  }
  return resource.release();
}

Res LoadProtoFromDataSource(const std::string& root,
                            const DataSourceParams& params,
                            google::protobuf::Message* message) {
  std::unique_ptr<FileResource> resource(OpenDataSource(root, params));
  if (resource == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to open proto data source");
  }
  const bool ok = ReadProtoFromFile(resource.get(), message);
  resource.reset();
  if (!ok) {
    return Res(TTS_INITIALIZATION_ERROR,
               StrCat("Failed to process \"", params.path(), "\""));
  }
  return Res();
}

}  // namespace tts
}  // namespace zovoru
