#include "zovoru/tts/engine/learning/grad_boost/model_suite.h"

#include <utility>

#include "base/logging.h"

namespace zovoru {
namespace tts {
namespace grad_boost {

bool ModelSuite::Load(FileResource* resource) {
  if (!feature_ids_.Load(resource)) {
    LOG(ERROR) << "Failed to load feature IDs!";
    return false;
  }
  int32 count;
  if (resource->read(&count, 4, 1) != 1) {
    LOG(ERROR) << "Failed to read number of models from file!";
    return false;
  }
  // Each model is read before the next: a count larger than the file holds
  // ends at the first name or model that cannot be read.
  for (int32 i = 0; i < count; ++i) {
    std::string name;
    if (!ReadString(resource, &name)) {
      LOG(ERROR) << "Failed to read model name!";
      return false;
    }
    if (models_.count(name) != 0) {
      LOG(ERROR) << "Duplicate model detected!";
      return false;
    }
    std::unique_ptr<Model> model(new Model);
    if (!model->Load(resource)) {
      LOG(ERROR) << "Failed to read model \"" << name << "\" (id: " << i
                 << ")!";
      return false;
    }
    models_.emplace(name, std::move(model));
  }
  return true;
}

}  // namespace grad_boost
}  // namespace tts
}  // namespace zovoru
