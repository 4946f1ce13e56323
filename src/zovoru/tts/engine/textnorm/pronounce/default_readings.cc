#include "zovoru/tts/engine/textnorm/pronounce/default_readings.h"

namespace zovoru {
namespace tts {

std::map<std::string, std::string> BuildDefaultReadings(
    const HomographDefinitions& definitions) {
  std::map<std::string, std::string> readings;
  for (const HomographDefinition& definition : definitions.definition()) {
    if (!definition.is_default()) continue;
    // emplace keeps the earlier definition of a spelling.
    readings.emplace(definition.spelling(), definition.wordid());
  }
  return readings;
}

}  // namespace tts
}  // namespace zovoru
