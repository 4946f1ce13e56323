// The categorical features of the binary model records and the offered
// record-by-record checks of binary base types and units.
//
// A model record carries 21 one-byte feature codes (kModelFeatureNames, in
// stored order), each the index of the feature's value in one symbol table
// of the linguistic attributes; 255 stands for a value the table lacks.
// Voice models get them when a text voice is converted, target records
// ("fast_mf") from each target's "mf" features, so that the target cost
// compares target and candidate code by code.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_COST_FUNCTIONS_BINARY_MODELS_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_COST_FUNCTIONS_BINARY_MODELS_H_

#include <string>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"
#include "zovoru/kelvo/engine/unit_selection/core/acoustic_characterisation.h"
#include "zovoru/kelvo/engine/unit_selection/core/flexible_model.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_records.h"

namespace zovoru {
namespace kelvo {

// The symbol table of feature byte `feature` (0 .. kNumModelFeatures - 1).
const SymbolTable& ModelFeatureTable(const LinguisticAttributes& attributes,
                                     int feature);

// Fills the phone-position pair (from "joint+segment+this+phon_pos", split
// at its first '-') and the 21 feature codes from `features`. A missing key
// leaves its byte; a value the table lacks gives 255 (the table logs it,
// except for "-1"); a value that is not a string, or an index above 254,
// gives 255 with an error.
void ReadModelFeatures(const LinguisticAttributes& attributes,
                       const TreeMap& features, IOModelD* model);

// Writes the 21 features as their symbols (an empty text, logged, for a
// code outside its table) into `tree`.
void DescribeModelFeatures(const LinguisticAttributes& attributes,
                           const IOModelD& model, TreeMap* tree);

// Stores the text unit's value `value` named `name` into a binary unit
// record: "val_f0_first", "val_f0_last", "val_f0_leftmid",
// "val_f0_rightmid" and "val_f0_mid" as whole Hz, "val_duration_left" and
// "val_duration_right" as whole milliseconds, "frame_mfc_first" and
// "frame_mfc_last" as their first 13 values (DI: each rounded to 8 bits,
// halves away from zero). False (logged, the record unchanged) for another
// name ("Unknown AcousticCharacterisation"), a value of another kind, or a
// value that does not fit its field (a DI coefficient outside
// -127.5 .. 126.5 or not a number included).
bool SetAcousticCharacterisation(const std::string& name,
                                 const AcousticCharacterisation& value,
                                 IOUnitD* record);
bool SetAcousticCharacterisation(const std::string& name,
                                 const AcousticCharacterisation& value,
                                 IOUnitDI<13>* record);
bool SetAcousticCharacterisation(const std::string& name,
                                 const AcousticCharacterisation& value,
                                 IOUnitDI<16>* record);

// Fills a binary unit record from a text unit: the unit record, then the
// nine values above that the text unit has (a missing one leaves its field).
// False (logged) when one of them cannot be stored.
bool CopyFromFlexibleUnit(const FlexibleUnit& source, IOUnitD* record);
bool CopyFromFlexibleUnit(const FlexibleUnit& source, IOUnitDI<13>* record);
bool CopyFromFlexibleUnit(const FlexibleUnit& source, IOUnitDI<16>* record);

// Adds a binary unit's description to `tree`: the unit record's integer
// fields, then the durations (seconds) and the five F0 values as floats.
// The coefficient frames are not described.
void DescribeUnit(const UnitRecord& head, const UnitProsody& prosody,
                  TreeMap* tree);
template <typename IO>
void DescribeUnit(const UnitHandle<IO>& unit, TreeMap* tree) {
  DescribeUnit(unit.head(), unit.prosody(), tree);
}

// Whether two binary base types agree: names, model counts and the
// statistics within `tolerance` (NaN never differs), and with `compare_ids`
// also model lists, meta models and ids. The first difference is logged.
bool CompareBaseTypes(const DBaseType& expected, const DBaseType& got,
                      bool compare_ids, float tolerance);

// Whether two D units agree field by field (the file id aside): ids
// exactly, durations (in seconds), F0 values and coefficients within
// `tolerance`, pitch-mark counts exactly. The first difference is logged.
bool CompareUnits(const DUnit& a, const DUnit& b, float tolerance);
// The same for DI units, every field exactly; coefficients 0 .. 12 only.
bool CompareUnits(const DIUnit<13>& a, const DIUnit<13>& b);
bool CompareUnits(const DIUnit<16>& a, const DIUnit<16>& b);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_COST_FUNCTIONS_BINARY_MODELS_H_
