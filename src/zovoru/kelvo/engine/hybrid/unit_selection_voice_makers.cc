#include "zovoru/kelvo/engine/hybrid/unit_selection_voice_makers.h"

#include "zovoru/kelvo/engine/hybrid/voice_factory.h"
#include "zovoru/kelvo/engine/unit_selection/core/specialized_unit_selection_voice-inl.h"

namespace zovoru {
namespace kelvo {

void RegisterBuiltInUnitSelectionVoices() {
  RegisterUnitSelectionVoiceMaker(
      UnitSelectionVoiceClass::kFlexible,
      []() -> UnitSelectionVoice* { return new FlexibleVoice; });
  RegisterUnitSelectionVoiceMaker(
      UnitSelectionVoiceClass::kD,
      []() -> UnitSelectionVoice* { return new DVoice; });
  RegisterUnitSelectionVoiceMaker(
      UnitSelectionVoiceClass::kDI13,
      []() -> UnitSelectionVoice* { return new DIVoice; });
}

namespace {

const bool kRegistered = [] {
  RegisterBuiltInUnitSelectionVoices();
  return true;
}();

}  // namespace

}  // namespace kelvo
}  // namespace zovoru
