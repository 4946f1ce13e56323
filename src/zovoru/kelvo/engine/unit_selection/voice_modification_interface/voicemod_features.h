// Feature access shared by the voice-modification sources.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_VOICE_MODIFICATION_INTERFACE_VOICEMOD_FEATURES_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_VOICE_MODIFICATION_INTERFACE_VOICEMOD_FEATURES_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"

namespace zovoru {
namespace kelvo {
namespace voicemod {

// Whether `name` holds an integer or a float.
bool HasNumber(const TreeMap& features, const std::string& name);
// The number under `name` (which must be present).
float GetNumber(const TreeMap& features, const std::string& name);
// An integer (a float is truncated); `default_value` when absent or not a
// number.
int32 GetInteger(const TreeMap& features, const std::string& name,
                 int32 default_value);
// Present and the bool true.
bool IsTrue(const TreeMap& features, const std::string& name);
void SetNumber(TreeMap* features, const std::string& name, float value);
void SetFloatList(TreeMap* features, const std::string& name,
                  const std::vector<float>& values);
// The feature set under `name`, or null when absent or not a set.
TreeMap* FindSet(const TreeMap& features, const std::string& name);
// The feature set under `name`, made (replacing any other value) when
// missing.
TreeMap* EnsureSet(TreeMap* features, const std::string& name);
// The item's "name", or "UNKNOWN".
std::string NameOf(const TreeMap& features);
// The names of one level, sorted byte-wise.
std::vector<std::string> SortedNames(const TreeMap& features);
bool StartsWith(const std::string& text, const std::string& prefix);

}  // namespace voicemod
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_VOICE_MODIFICATION_INTERFACE_VOICEMOD_FEATURES_H_
