// The makers of the built-in unit-selection voice classes (the text voice,
// the D and the DI voices), installed in the voice factory when the program
// starts.
#ifndef ZOVORU_KELVO_ENGINE_HYBRID_UNIT_SELECTION_VOICE_MAKERS_H_
#define ZOVORU_KELVO_ENGINE_HYBRID_UNIT_SELECTION_VOICE_MAKERS_H_

namespace zovoru {
namespace kelvo {

// Installs the three makers (again).
void RegisterBuiltInUnitSelectionVoices();

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HYBRID_UNIT_SELECTION_VOICE_MAKERS_H_
