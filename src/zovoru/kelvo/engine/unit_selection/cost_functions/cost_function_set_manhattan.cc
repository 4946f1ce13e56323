/*
 * Reads the weights and cost tables of the target and join costs from a parameter tree, and keeps
 * a precomputed table of halved square roots. Settings are found through ValueAt, which walks a
 * dotted path and on failure records how far it got; Initialize adds the subtree's own path to
 * name the setting in full. The settings are collected in a fresh set and installed only when the
 * needed reads succeed. The square-root table is separate: PrepareDerivedData computes it,
 * SaveMemoryMapped writes it and LoadMemoryMapped restores it.
 */
#include "zovoru/kelvo/engine/unit_selection/cost_functions/cost_function_set_manhattan.h"

#include <cmath>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"

namespace zovoru {
namespace kelvo {
namespace {

void SetError(SettingError* error, const std::string& path,
              const std::string& problem) {
  if (error == nullptr) return;
  error->path = path;
  error->problem = problem;
}

// The value at the dotted `path`, or null after logging the first missing
// component (or a component that is not a feature set).
const Val* ValueAt(const TreeMap& tree, const std::string& path,
                   SettingError* error) {
  // Each round takes one component off the path. For "unit.f0.scale" the names are unit, f0 and
  // scale; if f0 is missing, the log shows only f0 while `error` gets "unit.f0", the part up to
  // the failure.
  const TreeMap* level = &tree;
  size_t start = 0;
  while (true) {
    const size_t dot = path.find('.', start);
    const std::string name = path.substr(
        start, dot == std::string::npos ? std::string::npos : dot - start);
    // The path up to and including this component.
    const std::string here = path.substr(0, dot);
    // An empty component, as in "a..b" or an empty path, is treated as undefined.
    if (name.empty() || !level->Contains(name)) {
      KELVO_LOG_ERROR("Feature '%s' not defined!", name.c_str());
      SetError(error, here, "not defined");
      return nullptr;
    }
    const Val* value = level->Get(name);
    // The last component may be of any kind; checking it is left to the caller.
    if (dot == std::string::npos) return value;
    if (value->type != Val::FEATS || value->AsFeats() == nullptr) {
      KELVO_LOG_ERROR("Feature '%s' is not a feature set", name.c_str());
      SetError(error, here, "is not a feature set");
      return nullptr;
    }
    level = value->AsFeats();
    start = dot + 1;
  }
}

// "Feature '<where>.<path>' <problem>", `where` being the path of the tree
// the failed read started from (empty for the top of the parameters).
std::string SettingMessage(const std::string& where,
                           const SettingError& error) {
  const std::string path =
      where.empty() ? error.path : where + "." + error.path;
  return "Feature '" + path + "' " + error.problem;
}

}  // namespace

// An integer is converted, so a weight given as a whole number is accepted as well as a float. On
// failure `*value` is left alone, which means a default already there survives.
bool ReadNumberAt(const TreeMap& tree, const std::string& path, float* value,
                  SettingError* error) {
  const Val* found = ValueAt(tree, path, error);
  if (found == nullptr) return false;
  if (found->type == Val::INT) {
    *value = static_cast<float>(found->AsInt());
  } else if (found->type == Val::FLOAT) {
    *value = found->AsFloat();
  } else {
    KELVO_LOG_ERROR("Feature '%s' is not a number", path.c_str());
    SetError(error, path, "is not a number");
    return false;
  }
  return true;
}

const TreeMap* FeatureSetAt(const TreeMap& tree, const std::string& path,
                            SettingError* error) {
  const Val* found = ValueAt(tree, path, error);
  if (found == nullptr) return nullptr;
  if (found->type != Val::FEATS || found->AsFeats() == nullptr) {
    KELVO_LOG_ERROR("Feature '%s' is not a feature set", path.c_str());
    SetError(error, path, "is not a feature set");
    return nullptr;
  }
  return found->AsFeats();
}

// The && chain stops at the first setting that cannot be read, so `error` names that one; fields
// before it have already been overwritten. The thresholds use the same ".scale" suffix as the
// weights.
bool ProsodySettings::Read(const TreeMap& unit, SettingError* error) {
  return ReadNumberAt(unit, "f0.scale", &f0_scale, error) &&
         ReadNumberAt(unit, "vowel_f0.scale", &vowel_f0_scale, error) &&
         ReadNumberAt(unit, "sonorant_f0.scale", &sonorant_f0_scale, error) &&
         ReadNumberAt(unit, "threshold_df0.scale", &threshold_df0, error) &&
         ReadNumberAt(unit, "dur.scale", &dur_scale, error) &&
         ReadNumberAt(unit, "vowel_dur.scale", &vowel_dur_scale, error) &&
         ReadNumberAt(unit, "threshold_ddur.scale", &threshold_ddur, error);
}

// Stops at the first failure too. Not every path ends in ".scale": join_add and the `sub` weights
// hold their number directly under their own name.
bool JoinSettings::Read(const TreeMap& join_function, SettingError* error) {
  return ReadNumberAt(join_function, "join_add", &join_add, error) &&
         ReadNumberAt(join_function, "unit.f0.scale", &f0_scale, error) &&
         ReadNumberAt(join_function, "unit.mfc.scale", &mfc_scale, error) &&
         ReadNumberAt(join_function, "unit.htkz.scale", &htkz_scale, error) &&
         ReadNumberAt(join_function, "unit.f0.sub.f0", &f0_sub, error) &&
         ReadNumberAt(join_function, "unit.f0.sub.obstruent_f0",
                      &obstruent_f0_sub, error) &&
         ReadNumberAt(join_function, "unit.mfc.sub.mfc", &mfc_sub, error) &&
         ReadNumberAt(join_function, "unit.mfc.sub.obstruent_mfc",
                      &obstruent_mfc_sub, error) &&
         ReadNumberAt(join_function, "unit.duration.scale", &duration_scale,
                      error);
}

// Fills the set in three steps: phone positions, mismatch scales, then substitution tables. A
// failure part way leaves the earlier members filled, which Initialize allows for by reading into
// a new set that it drops on failure.
bool CostFunctionSetManhattan::ReadTargetFeatureTables(
    const TreeMap& model, const LinguisticAttributes& attributes,
    SettingError* error) {
  const char kPhonPos[] = "joint+segment+this+phon_pos";
  const TreeMap* phon_pos = FeatureSetAt(model, kPhonPos, error);
  if (phon_pos == nullptr) return false;
  if (!phon_pos_table.Read(*phon_pos)) {
    SetError(error, kPhonPos, "is not a cost table");
    return false;
  }
  const struct {
    const char* key;
    float* scale;
  } kScales[] = {
      {"left+segment+this+word_type", &left_word_type_scale},
      {"left+segment+this+stress", &left_stress_scale},
      {"right+segment+this+word_type", &right_word_type_scale},
      {"right+segment+this+stress", &right_stress_scale},
      {"right+segment+this+sonorant_pollution",
       &right_sonorant_pollution_scale},
  };
  for (const auto& entry : kScales) {
    // The keys contain '+' but no '.', so appending ".scale" gives a path of exactly two
    // components.
    if (!ReadNumberAt(model, std::string(entry.key) + ".scale", entry.scale,
                      error)) {
      return false;
    }
  }
  // The left and right tables of a feature share one symbol table. The left keys for height, vpos
  // and rounding carry the prefix tar_ and the right ones do not, so one key cannot be derived
  // from the other by swapping the side.
  const struct {
    const char* key;
    SubstitutionCostTable* table;
    const SymbolTable& values;
  } kTables[] = {
      {"left+segment+this+phrasing", &left_phrasing, attributes.phrasing()},
      {"right+segment+this+phrasing", &right_phrasing, attributes.phrasing()},
      {"left+segment+prev+tar_height", &left_height, attributes.height()},
      {"right+segment+next+height", &right_height, attributes.height()},
      {"left+segment+prev+tar_vpos", &left_vpos, attributes.vpos()},
      {"right+segment+next+vpos", &right_vpos, attributes.vpos()},
      {"left+segment+prev+tar_rounding", &left_rounding, attributes.rounding()},
      {"right+segment+next+rounding", &right_rounding, attributes.rounding()},
      {"left+segment+prev+voicing", &left_voicing, attributes.voicing()},
      {"right+segment+next+voicing", &right_voicing, attributes.voicing()},
      {"left+segment+prev+poa", &left_poa, attributes.poa()},
      {"right+segment+next+poa", &right_poa, attributes.poa()},
      {"left+segment+prev+manner", &left_manner, attributes.manner()},
      {"right+segment+next+manner", &right_manner, attributes.manner()},
  };
  for (const auto& entry : kTables) {
    const TreeMap* tree = FeatureSetAt(model, entry.key, error);
    if (tree == nullptr) return false;
    if (!entry.table->Read(*tree, entry.values)) {
      SetError(error, entry.key, "is not a cost table");
      return false;
    }
  }
  return true;
}

FastVoiceDataD::FastVoiceDataD() : set_(new CostFunctionSetManhattan) {}

FastVoiceDataD::~FastVoiceDataD() = default;

// When a repeated call fails, the old set and the tamblor_ flag stay in place, but initialized_ is
// then false and initialization_error_ says why. `attributes` is kept as a pointer even on
// failure, so it has to outlive any later use through this object.
bool FastVoiceDataD::Initialize(const TreeMap& params,
                                const LinguisticAttributes* attributes) {
  attributes_ = attributes;
  initialized_ = false;
  initialization_error_.clear();
  auto fail = [this](const std::string& why) {
    initialization_error_ = why;
    return false;
  };
  if (!params.Contains("join_function")) {
    KELVO_LOG_ERROR("Join function details not specified");
    return fail("Join function details not specified");
  }
  // Read into a fresh set, which replaces the current one only when whole.
  std::unique_ptr<CostFunctionSetManhattan> set(new CostFunctionSetManhattan);
  SettingError error;
  const TreeMap* join_function = FeatureSetAt(params, "join_function", &error);
  if (join_function == nullptr) return fail(SettingMessage("", error));
  if (!set->join.Read(*join_function, &error)) {
    return fail(SettingMessage("join_function", error));
  }
  const Val* method = ValueAt(params, "target_cost_method", &error);
  if (method == nullptr) return fail(SettingMessage("", error));
  if (method->type != Val::STRING) {
    KELVO_LOG_ERROR("Feature 'target_cost_method' is not a string");
    return fail("Feature 'target_cost_method' is not a string");
  }
  // Any string other than "tamblor" selects the table-driven target costs, which need the
  // attributes; the tamblor branch accepts a null pointer for them.
  const bool tamblor = method->AsString() == "tamblor";
  if (tamblor) {
    if (!params.Contains("target_weights")) {
      KELVO_LOG_ERROR("Target weights details not specified");
      return fail("Target weights details not specified");
    }
    if (params.Contains("target_function")) {
      KELVO_LOG(LogWarn,
                "Tamblor should not have any target_function defined in the "
                "engine config file.");
    }
  } else {
    if (attributes == nullptr) {
      KELVO_LOG_ERROR("The target cost tables need linguistic attributes");
      return fail("The target cost tables need linguistic attributes");
    }
    const TreeMap* model =
        FeatureSetAt(params, "target_function.model", &error);
    if (model == nullptr) return fail(SettingMessage("", error));
    if (!set->ReadTargetFeatureTables(*model, *attributes, &error)) {
      return fail(SettingMessage("target_function.model", error));
    }
    // Without unit scoring the prosody settings are not required and keep the values of a new set.
    if (params.PathIsTrue("unit_scoring")) {
      const TreeMap* unit =
          FeatureSetAt(params, "target_function.unit", &error);
      if (unit == nullptr) return fail(SettingMessage("", error));
      if (!set->prosody.Read(*unit, &error)) {
        return fail(SettingMessage("target_function.unit", error));
      }
    }
  }
  set_ = std::move(set);
  tamblor_ = tamblor;
  initialized_ = true;
  return true;
}

// For example 8 gives 1.41 and becomes 1, while 9 gives exactly 1.5 and becomes 2. The argument
// must not be negative, and the result fits a byte only up to 261120, where the half root is still
// just below 255.5.
uint8 FastVoiceDataDI::HalfSquareRoot(int32 i) {
  // std::round rounds halves away from zero.
  return static_cast<uint8>(
      std::round(std::sqrt(static_cast<double>(i)) * 0.5));
}

bool FastVoiceDataDI::LoadMemoryMapped(tts::FileResource* file) {
  int32 count;
  if (file->read(&count, sizeof(count), 1) != 1) {
    KELVO_LOG_ERROR("Cannot load voice: the square-root table is missing");
    return false;
  }
  // The number stored is the largest square, not the number of table bytes, which is one more
  // because the table starts at 0.
  if (count != kMaxSquare) {
    KELVO_LOG_ERROR(
        "Cannot load voice: voice has different number of stored square roots "
        "from what is expected in the code.");
    return false;
  }
  // Reading into a new buffer keeps the present table intact if the file ends early.
  std::unique_ptr<uint8[]> table(new uint8[kMaxSquare + 1]);
  if (file->read(table.get(), 1, kMaxSquare + 1) != kMaxSquare + 1) {
    KELVO_LOG_ERROR("Cannot load voice: the square-root table is truncated");
    return false;
  }
  sqrt_table_ = std::move(table);
  return true;
}

bool FastVoiceDataDI::SaveMemoryMapped(tts::FileResource* file) {
  // With no table, nothing at all is written, not even the count, and this counts as success.
  if (sqrt_table_ == nullptr) return true;
  const int32 count = kMaxSquare;
  if (file->Write(&count, sizeof(count), 1) != 1) return false;
  return file->Write(sqrt_table_.get(), 1, kMaxSquare + 1) == kMaxSquare + 1;
}

// The table depends on neither argument. The loop includes kMaxSquare itself, which is why the
// buffer has one more place; the size must stay in step with what LoadMemoryMapped and
// SaveMemoryMapped transfer.
void FastVoiceDataDI::PrepareDerivedData(const UnitSelectionVoice&,
                                         const VoiceDataInterface&) {
  sqrt_table_.reset(new uint8[kMaxSquare + 1]);
  for (int32 i = 0; i <= kMaxSquare; ++i) sqrt_table_[i] = HalfSquareRoot(i);
}

}  // namespace kelvo
}  // namespace zovoru
