// The Manhattan cost-function sets of the binary unit-selection voices and
// the voice data that holds them.
//
// A set is read from the engine parameters when the voice is initialised:
//
//   join_function.join_add, join_function.unit.{f0,mfc,htkz,duration}.scale,
//   join_function.unit.f0.sub.{f0,obstruent_f0},
//   join_function.unit.mfc.sub.{mfc,obstruent_mfc}      -> JoinSettings
//   target_cost_method                                  "tamblor" or other
//   target_function.model.<feature>                     -> target tables
//   target_function.unit.<name>.scale (with unit_scoring) -> ProsodySettings
//
// A key that the set needs and the parameters lack is logged as
// "Feature '<name>' not defined!" and fails the read; the set read before
// (or the empty one) stays in use, so a set is never half read. The voice
// data's initialization_error() then names the setting by its whole path,
// e.g. "Feature 'join_function.unit.mfc.sub.obstruent_mfc' not defined", and
// the voice that holds the data refuses to initialise.
//
// The D layout's voice data stores nothing in the voice file. The DI
// layout's adds the square-root table of its join cost,
//   int32 32768, then 32769 bytes: entry i = round(0.5 * sqrt(i))
// (halves away from zero), built by PrepareDerivedData and mapped back by
// LoadMemoryMapped; a DI voice file without a valid table does not load.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_COST_FUNCTIONS_COST_FUNCTION_SET_MANHATTAN_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_COST_FUNCTIONS_COST_FUNCTION_SET_MANHATTAN_H_

#include <memory>
#include <string>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"
#include "zovoru/kelvo/engine/unit_selection/core/build_time_voice_data.h"
#include "zovoru/kelvo/engine/unit_selection/core/cost_tables.h"

namespace zovoru {
namespace kelvo {

// Why a setting could not be read: its dotted path below the tree the read
// started from and what is wrong with it ("not defined", "is not a number",
// "is not a feature set", "is not a cost table").
struct SettingError {
  std::string path;
  std::string problem;
};

// The number at the dotted `path` below `tree` (an integer is converted);
// false when a component is missing ("Feature '%s' not defined!" with the
// missing name) or the value is not a number (logged). `error`, when given,
// receives the failing path and the problem.
bool ReadNumberAt(const TreeMap& tree, const std::string& path, float* value,
                  SettingError* error = nullptr);

// The feature set at the dotted `path`, or null, logged like ReadNumberAt.
const TreeMap* FeatureSetAt(const TreeMap& tree, const std::string& path,
                            SettingError* error = nullptr);

// Weights of the prosodic target cost, from target_function.unit.
struct ProsodySettings {
  float f0_scale = 0.0f;           // f0
  float vowel_f0_scale = 0.0f;     // vowel_f0
  float sonorant_f0_scale = 0.0f;  // sonorant_f0
  float threshold_df0 = 0.0f;      // threshold_df0
  float dur_scale = 0.0f;          // dur
  float vowel_dur_scale = 0.0f;    // vowel_dur
  float threshold_ddur = 0.0f;     // threshold_ddur

  // Reads every member from `unit` (each the "scale" of its subtree);
  // false at the first missing key, with the members partly read and the
  // key in `error` when given.
  bool Read(const TreeMap& unit, SettingError* error = nullptr);
};

// Weights of the D join cost, from join_function.
struct JoinSettings {
  float join_add = 0.0f;
  float f0_scale = 0.0f;
  float mfc_scale = 0.0f;
  float htkz_scale = 0.0f;
  float f0_sub = 0.0f;
  float obstruent_f0_sub = 0.0f;
  float mfc_sub = 0.0f;
  float obstruent_mfc_sub = 0.0f;
  float duration_scale = 0.0f;

  // Reads every member from `join_function`; false at the first missing
  // key, which `error` (when given) names.
  bool Read(const TreeMap& join_function, SettingError* error = nullptr);
};

// Scales and tables of the categorical target features, the prosody
// settings and the join settings.
class CostFunctionSetManhattan {
 public:
  // Reads the target-feature part from target_function.model: the
  // phone-position table, the five mismatch scales, then the fourteen
  // substitution tables indexed by `attributes`' value maps. False at the
  // first missing or broken entry, which `error` (when given) names.
  bool ReadTargetFeatureTables(const TreeMap& model,
                               const LinguisticAttributes& attributes,
                               SettingError* error = nullptr);

  float left_stress_scale = 0.0f;
  float left_word_type_scale = 0.0f;
  float right_sonorant_pollution_scale = 0.0f;
  float right_stress_scale = 0.0f;
  float right_word_type_scale = 0.0f;
  SubstitutionCostTable left_phrasing;
  SubstitutionCostTable right_phrasing;
  SubstitutionCostTable left_height;
  SubstitutionCostTable right_height;
  SubstitutionCostTable left_vpos;
  SubstitutionCostTable right_vpos;
  SubstitutionCostTable left_rounding;
  SubstitutionCostTable right_rounding;
  SubstitutionCostTable left_voicing;
  SubstitutionCostTable right_voicing;
  SubstitutionCostTable left_poa;
  SubstitutionCostTable right_poa;
  SubstitutionCostTable left_manner;
  SubstitutionCostTable right_manner;
  PhonPosCostTable phon_pos_table;

  ProsodySettings prosody;
  JoinSettings join;
};
typedef CostFunctionSetManhattan CostFunctionSetManhattanD;
typedef CostFunctionSetManhattan CostFunctionSetManhattanDI;

// The voice data of the D layout.
class FastVoiceDataD : public VoiceDataInterface {
 public:
  FastVoiceDataD();
  ~FastVoiceDataD() override;

  // Keeps `attributes` and reads the cost-function set (see the top of
  // this file); false, the earlier set kept and initialization_error()
  // saying why, when a needed key is missing.
  bool Initialize(const TreeMap& params,
                  const LinguisticAttributes* attributes) override;
  // No text form: Save writes nothing, Load refuses.
  bool Save(tts::FileResource*) override { return true; }
  bool Load(tts::FileResource*) override { return false; }
  bool LoadMemoryMapped(tts::FileResource*) override { return true; }
  bool SaveMemoryMapped(tts::FileResource*) override { return true; }
  void PrepareDerivedData(const UnitSelectionVoice&,
                          const VoiceDataInterface&) override {}

  const CostFunctionSetManhattan& cost_function_set() const { return *set_; }
  // The attributes given to Initialize; null before.
  const LinguisticAttributes* attributes() const { return attributes_; }
  // Whether the last Initialize read a complete set.
  bool initialized() const { return initialized_; }
  // Whether the parameters chose the Tamblor target cost.
  bool tamblor() const { return tamblor_; }

 private:
  std::unique_ptr<CostFunctionSetManhattan> set_;
  const LinguisticAttributes* attributes_ = nullptr;
  bool initialized_ = false;
  bool tamblor_ = false;
};

// The voice data of the DI layout: the D data and the square-root table.
class FastVoiceDataDI : public FastVoiceDataD {
 public:
  static constexpr int32 kMaxSquare = 32768;

  // Reads the square-root block; false (with an error) for a missing or
  // wrong count or a short block, the earlier table kept.
  bool LoadMemoryMapped(tts::FileResource* file) override;
  // Writes the block when there is a table.
  bool SaveMemoryMapped(tts::FileResource* file) override;
  // Builds the table.
  void PrepareDerivedData(const UnitSelectionVoice&,
                          const VoiceDataInterface&) override;
  // Null until built or loaded.
  const uint8* sqrt_table() const { return sqrt_table_.get(); }

  // round(0.5 * sqrt(i)), halves away from zero.
  static uint8 HalfSquareRoot(int32 i);

 private:
  std::unique_ptr<uint8[]> sqrt_table_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_COST_FUNCTIONS_COST_FUNCTION_SET_MANHATTAN_H_
