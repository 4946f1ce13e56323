#include "zovoru/kelvo/engine/hybrid/voice_factory.h"

#include <memory>
#include <string>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace {

constexpr char kTamblorRefused[] =
    "Tamblor is currently not supported on Pellarn!";

UnitSelectionVoiceMaker* Makers() {
  static UnitSelectionVoiceMaker makers[3] = {nullptr, nullptr, nullptr};
  return makers;
}

const char* ClassName(UnitSelectionVoiceClass voice_class) {
  switch (voice_class) {
    case UnitSelectionVoiceClass::kFlexible:
      return "flexible (text format)";
    case UnitSelectionVoiceClass::kD:
      return "D";
    case UnitSelectionVoiceClass::kDI13:
      return "DI";
  }
  return "";
}

// The text value under `name`; false after an error when it is missing or
// not a text.
bool ReadSetting(const TreeMap& params, const char* name, std::string* value) {
  if (!params.Contains(name)) {
    KELVO_LOG_ERROR("Unit selection voice parameters lack \"%s\"", name);
    return false;
  }
  const Val* found = params.Get(name);
  if (found->type != Val::STRING) {
    KELVO_LOG_ERROR("Unit selection voice parameter \"%s\" is not a string",
                    name);
    return false;
  }
  *value = found->AsString();
  return true;
}

}  // namespace

bool ChooseUnitSelectionVoiceClass(const TreeMap& params, bool memory_mapped,
                                   UnitSelectionVoiceClass* voice_class) {
  std::string synthesis_method, target_cost_method, cost_function_set,
      prosody_method;
  if (!ReadSetting(params, "synthesis_method", &synthesis_method) ||
      !ReadSetting(params, "target_cost_method", &target_cost_method) ||
      !ReadSetting(params, "cost_function_set", &cost_function_set) ||
      !ReadSetting(params, "prosody_method", &prosody_method)) {
    return false;
  }
  if (!memory_mapped) {
    if (target_cost_method == "manhattan") {
      *voice_class = UnitSelectionVoiceClass::kFlexible;
      return true;
    }
    if (target_cost_method == "tamblor") {
      KELVO_LOG_ERROR("%s", kTamblorRefused);
    } else if (target_cost_method == "brovik") {
      KELVO_LOG_ERROR("Brovik is currently not supported on Pellarn!");
    } else {
      KELVO_LOG_ERROR("Unsupported flexible target cost method \"%s\"",
                      target_cost_method.c_str());
    }
    return false;
  }
  if (synthesis_method == "unit_selection") {
    if (target_cost_method == "manhattan") {
      if (cost_function_set == "D") {
        *voice_class = UnitSelectionVoiceClass::kD;
        return true;
      }
      if (cost_function_set == "DI") {
        *voice_class = UnitSelectionVoiceClass::kDI13;
        return true;
      }
      KELVO_LOG_ERROR("Feature set '%s' unsupported for Manhattan",
                      cost_function_set.c_str());
    } else if (target_cost_method == "tamblor") {
      KELVO_LOG_ERROR("%s", kTamblorRefused);
    } else if (target_cost_method == "brovik") {
      KELVO_LOG_ERROR("Brovik is currently not supported on Pellarn!");
    } else {
      KELVO_LOG_ERROR("Target cost method '%s' unsupported",
                      target_cost_method.c_str());
    }
    return false;
  }
  if (synthesis_method == "hmm") {
    if (prosody_method != "unit_selection") {
      KELVO_LOG_ERROR("Invalid prosody method '%s' for HMM",
                      prosody_method.c_str());
      return false;
    }
    if (cost_function_set == "D") {
      *voice_class = UnitSelectionVoiceClass::kD;
      return true;
    }
    if (cost_function_set == "DI") {
      *voice_class = UnitSelectionVoiceClass::kDI13;
      return true;
    }
    KELVO_LOG_ERROR("Feature set '%s' unsupported for Oskel",
                    cost_function_set.c_str());
    return false;
  }
  if (synthesis_method == "vinsak") {
    KELVO_LOG_ERROR("%s", kTamblorRefused);
    return false;
  }
  KELVO_LOG_ERROR("Synthesis method '%s' unsupported",
                  synthesis_method.c_str());
  return false;
}

void RegisterUnitSelectionVoiceMaker(UnitSelectionVoiceClass voice_class,
                                     UnitSelectionVoiceMaker maker) {
  Makers()[static_cast<int>(voice_class)] = maker;
}

UnitSelectionVoice* CreateUnitSelectionVoiceFromParams(const TreeMap& params,
                                                       bool memory_mapped) {
  UnitSelectionVoiceClass voice_class;
  if (!ChooseUnitSelectionVoiceClass(params, memory_mapped, &voice_class)) {
    return nullptr;
  }
  const UnitSelectionVoiceMaker maker = Makers()[static_cast<int>(voice_class)];
  if (maker == nullptr) {
    KELVO_LOG_ERROR("The %s unit selection voice is not part of this build",
                    ClassName(voice_class));
    return nullptr;
  }
  std::unique_ptr<UnitSelectionVoice> voice(maker());
  if (voice == nullptr || !voice->SetParams(params)) {
    KELVO_LOG_ERROR("Failed to initialize unit selection voice!");
    return nullptr;
  }
  return voice.release();
}

}  // namespace kelvo
}  // namespace zovoru
