#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_voice.h"

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

bool UnitSelectionVoice::SetParams(const TreeMap& params) {
  if (params.Contains("unit_type")) {
    const Val* unit_type = params.Get("unit_type");
    // Only a text value names the unit type; anything else is reported and
    // leaves the mark alone.
    if (unit_type->type != Val::STRING) {
      KELVO_LOG(LogWarn, "Ignoring unit_type that is not a string");
    } else if (unit_type->AsString() == "diphone") {
      is_diphone_ = true;
    }
  }
  return linguistic_attributes_.Compile(params);
}

}  // namespace kelvo
}  // namespace zovoru
