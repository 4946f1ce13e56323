/*
 * Opens a model's file by path and hands it to the virtual Load; the resource is destroyed on
 * return, so a derived Load must not keep the pointer.
 */
#include "zovoru/tts/engine/phonology/g2p/g2p.h"

#include <memory>

#include "base/logging.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace tts {

bool G2p::LoadFromFile(const std::string& path, const Phonology& phonology) {
  std::unique_ptr<FileResource> file(SimpleFileResource::Create(path, 0));
  if (file == nullptr) {
    LOG(ERROR) << "Failed to open: " << path;
    return false;
  }
  return Load(file.get(), phonology);
}

bool G2p::Load(FileResource* /*file*/, const Phonology& /*phonology*/) {
  return true;
}

}  // namespace tts
}  // namespace zovoru
