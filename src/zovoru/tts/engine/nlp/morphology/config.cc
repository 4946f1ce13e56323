/*
 * Restores the configuration lines one by one in key-id order and hands each to the inherited
 * parser, giving up at the first that cannot be restored or parsed.
 */
#include "zovoru/tts/engine/nlp/morphology/config.h"

#include <string>

#include "base/logging.h"

namespace zovoru {
namespace tts {
namespace nlp {
namespace morphology {

bool Config::Load(FileResource* resource) {
  if (!lines_.Load(resource)) {
    LOG(ERROR) << "Failed to load dictionary!";
    return false;
  }
  for (uint32 id = 0; id < lines_.Size(); ++id) {
    std::string line;
    if (!lines_.Restore(id, &line)) {
      LOG(ERROR) << "Failed to restore key " << id;
      return false;
    }
    // Nothing is rolled back on failure: lines parsed earlier stay applied, so discard the object.
    if (!ParseLine(line, static_cast<int>(id))) {
      LOG(ERROR) << "Malformed configuration line " << id;
      return false;
    }
  }
  return true;
}

bool Config::Save(FileResource* resource) const {
  return lines_.Save(resource);
}

}  // namespace morphology
}  // namespace nlp
}  // namespace tts
}  // namespace zovoru
