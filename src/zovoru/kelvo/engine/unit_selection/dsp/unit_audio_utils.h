// Small operations on unit audio shared by the joint smoothing and the
// unit-audio processor: the float form of a unit's waveform with its extra
// samples, the halves of its diphone name, number lookups in its features
// and the energy limit of a filtered waveform.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_UNIT_AUDIO_UTILS_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_UNIT_AUDIO_UTILS_H_

#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/unit_selection/audio/unit_audio.h"

namespace zovoru {
namespace kelvo {

// The first (`first`) or second phone of the unit's diphone name "a-b";
// false without a target item, without "name" or for a name that does not
// split into exactly two phones.
bool GetUnitNamePart(const UnitAudio& unit, bool first, std::string* part);

// extra_samples_start, samples and extra_samples_end as one float vector.
void UnitAudioToFloatWave(const UnitAudio& unit, std::vector<float>* wave);
// The inverse: the three vectors keep their lengths; values are saturated
// to the 16-bit range.
void FloatWaveToUnitAudio(const std::vector<float>& wave, UnitAudio* unit);

// Limits the energy and the peak of `modified` against `unfiltered`:
// c = min(sqrt(E_u / E_m), 32757 / peak); below 0.75 the filtering is
// dropped (modified becomes unfiltered), below 1 the waveform is scaled by c,
// otherwise left alone.
void NormalizeModifiedAudioEnergy(const std::vector<float>& unfiltered,
                                  std::vector<float>* modified);

// The number (integer or float) stored under `name`; false when absent or
// of another type.
bool GetNumber(const TreeMap& features, const std::string& name, float* value);
// The number at "selected" -> `name` of a unit description; false when the
// set or the number is missing.
bool GetSelectedNumber(const TreeMap* description, const std::string& name,
                       float* value);
// The float list under `name` (an integer list is converted); empty when
// absent or of another type.
std::vector<float> GetFloatList(const TreeMap& features,
                                const std::string& name);
// The nested feature set under `name`, or null.
TreeMap* GetFeatureSet(const TreeMap& features, const std::string& name);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_UNIT_AUDIO_UTILS_H_
