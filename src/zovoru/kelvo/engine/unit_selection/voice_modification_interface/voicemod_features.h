// Feature access shared by the voice-modification sources.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_VOICE_MODIFICATION_INTERFACE_VOICEMOD_FEATURES_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_VOICE_MODIFICATION_INTERFACE_VOICEMOD_FEATURES_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/common/core/tree_map_features.h"

namespace zovoru {
namespace kelvo {
namespace voicemod {

// An integer (a float is truncated); `default_value` when absent or not a
// number.
int32 GetInteger(const TreeMap& features, const std::string& name,
                 int32 default_value);
// Present and the bool true.
bool IsTrue(const TreeMap& features, const std::string& name);
void SetNumber(TreeMap* features, const std::string& name, float value);
void SetFloatList(TreeMap* features, const std::string& name,
                  const std::vector<float>& values);
// The item's "name", or "UNKNOWN".
std::string NameOf(const TreeMap& features);
// The names of one level, sorted byte-wise.
std::vector<std::string> SortedNames(const TreeMap& features);
bool StartsWith(const std::string& text, const std::string& prefix);

}  // namespace voicemod
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_VOICE_MODIFICATION_INTERFACE_VOICEMOD_FEATURES_H_
