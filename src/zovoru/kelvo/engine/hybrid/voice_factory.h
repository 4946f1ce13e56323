// Chooses and builds the unit-selection voice class that serves a voice,
// from four string settings of its parameters: "synthesis_method",
// "target_cost_method", "cost_function_set" and "prosody_method" (all four
// are required, whatever the combination):
//
//   text voice           target cost "manhattan"            flexible voice
//   memory-mapped voice  "unit_selection" + "manhattan",
//                        or "hmm" + prosody "unit_selection";
//                        cost-function set "D" or "DI"       D or DI voice
//
// Every other combination is refused with an error naming the value. The
// voice classes register their constructors with
// RegisterUnitSelectionVoiceMaker; a class without one is refused with an
// error naming it.
#ifndef ZOVORU_KELVO_ENGINE_HYBRID_VOICE_FACTORY_H_
#define ZOVORU_KELVO_ENGINE_HYBRID_VOICE_FACTORY_H_

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_voice.h"

namespace zovoru {
namespace kelvo {

enum class UnitSelectionVoiceClass {
  kFlexible,  // the text voice format
  kD,         // the binary D layout
  kDI13,      // the binary DI layout with 13 coefficients per unit
};

// The voice class for `params`; false after one error for a refused or
// incomplete configuration.
bool ChooseUnitSelectionVoiceClass(const TreeMap& params, bool memory_mapped,
                                   UnitSelectionVoiceClass* voice_class);

// Makes a new, empty voice of one class, owned by the caller.
typedef UnitSelectionVoice* (*UnitSelectionVoiceMaker)();
// Installs the maker of a voice class (null removes it). Called from static
// initialisers of the voice classes, before any voice is built.
void RegisterUnitSelectionVoiceMaker(UnitSelectionVoiceClass voice_class,
                                     UnitSelectionVoiceMaker maker);

// A new voice of the chosen class whose parameters are set; null (after an
// error) when the configuration is refused, the class cannot be built or
// the voice refuses its parameters. The caller owns the voice.
UnitSelectionVoice* CreateUnitSelectionVoiceFromParams(const TreeMap& params,
                                                       bool memory_mapped);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HYBRID_VOICE_FACTORY_H_
