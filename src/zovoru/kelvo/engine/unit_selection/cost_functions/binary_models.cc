/*
 * Moves data between symbolic descriptions and binary records, and tells whether two binary
 * records agree. Model features travel as one-byte symbol indexes; reading and describing look up
 * the table by feature position, so a code has meaning only with its position and the tables it
 * was made from. Unit values go through SetValue, one template behind the overloads for three
 * record layouts, which finds the field by name and refuses what it cannot hold. CopyUnit runs it
 * over a fixed list of names after copying the unit head. The comparisons stop at the first
 * difference and log it.
 */
#include "zovoru/kelvo/engine/unit_selection/cost_functions/binary_models.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/unit_selection/core/flexible_model.h"

namespace zovoru {
namespace kelvo {

// Twenty positions share ten tables in pairs, for example 3 and 10 both use the heights; position
// 18 has no case of its own and reaches the default, as would a number out of range.
// ReadModelFeatures and DescribeModelFeatures both rely on this mapping, so moving a name without
// its case would code a value by the wrong table.
const SymbolTable& ModelFeatureTable(const LinguisticAttributes& attributes,
                                     int feature) {
  // In the order of kModelFeatureNames.
  switch (feature) {
    case 0:
    case 11:
      return attributes.manner();
    case 1:
    case 12:
      return attributes.phone_mapping();
    case 2:
    case 13:
      return attributes.poa();
    case 3:
    case 10:
      return attributes.height();
    case 4:
    case 14:
      return attributes.rounding();
    case 5:
    case 16:
      return attributes.vpos();
    case 6:
    case 15:
      return attributes.voicing();
    case 7:
    case 17:
      return attributes.phrasing();
    case 8:
    case 19:
      return attributes.stress();
    case 9:
    case 20:
      return attributes.wordtype();
    default:
      return attributes.sonorant_pollution();
  }
}

void ReadModelFeatures(const LinguisticAttributes& attributes,
                       const TreeMap& features, IOModelD* model) {
  PhonPos::ReadPair(&model->phon_pos, true, features);
  for (int f = 0; f < kNumModelFeatures; ++f) {
    const char* key = kModelFeatureNames[f];
    if (!features.Contains(key)) continue;
    const Val* value = features.Get(key);
    if (value->type != Val::STRING) {
      KELVO_LOG_ERROR("Model feature %s is not a string", key);
      model->features[f] = kMissingFeatureValue;
      continue;
    }
    const SymbolTable& table = ModelFeatureTable(attributes, f);
    const int index = table.GetIndex(value->AsString());
    // 255 is reserved for a missing value, which leaves 0 to 254 for symbols. Without this check
    // the cast below would wrap: index 256 would become 0 and pass for the table's first symbol.
    if (index > 254) {
      KELVO_LOG_ERROR(
          "Value %s of model feature %s has the index %d, which "
          "does not fit a feature byte",
          value->AsString().c_str(), key, index);
      model->features[f] = kMissingFeatureValue;
      continue;
    }
    // A negative index, the sign that the table lacks the symbol, is caught before the cast, which
    // would turn -1 into 255 but -2 into 254, a valid code.
    model->features[f] =
        index < 0 ? kMissingFeatureValue : static_cast<uint8>(index);
  }
}

void DescribeModelFeatures(const LinguisticAttributes& attributes,
                           const IOModelD& model, TreeMap* tree) {
  for (int f = 0; f < kNumModelFeatures; ++f) {
    const SymbolTable& table = ModelFeatureTable(attributes, f);
    // The code is handed to the table as it is, 255 included, so each feature gets an entry in the
    // tree even when no symbol belongs to its code.
    tree->Set(kModelFeatureNames[f],
              new Val(Val::MakeString(table.GetSymbol(model.features[f]))));
  }
}

void DescribeUnit(const UnitRecord& head, const UnitProsody& prosody,
                  TreeMap* tree) {
  DescribeUnitRecord(head, tree);
  // Durations are stored in whole milliseconds and described in seconds, so a stored 250 comes out
  // as 0.25; the F0 values only change type.
  const struct {
    const char* key;
    float value;
  } kValues[] = {
      {"val_duration_left", prosody.val_duration_left / 1000.0f},
      {"val_duration_right", prosody.val_duration_right / 1000.0f},
      {"val_f0_first", static_cast<float>(prosody.val_f0_first)},
      {"val_f0_last", static_cast<float>(prosody.val_f0_last)},
      {"val_f0_mid", static_cast<float>(prosody.val_f0_mid)},
      {"val_f0_leftmid", static_cast<float>(prosody.val_f0_leftmid)},
      {"val_f0_rightmid", static_cast<float>(prosody.val_f0_rightmid)},
  };
  for (const auto& entry : kValues) {
    tree->Set(entry.key, new Val(Val::MakeFloat(entry.value)));
  }
}

namespace {

// The names of the stored values, in the order they are copied.
const char* const kUnitValueNames[] = {
    "val_f0_first",    "val_f0_last",       "val_f0_leftmid",
    "val_f0_rightmid", "val_f0_mid",        "frame_mfc_first",
    "frame_mfc_last",  "val_duration_left", "val_duration_right",
};

// Stores a coefficient frame: D copies the floats.
bool StoreFrame(const std::vector<float>& frame, int unit, const char* name,
                float* field) {
  (void)unit;
  (void)name;
  // Extra values of a longer frame are ignored, and a shorter frame leaves the rest of the field
  // as it was. The unused parameters give both overloads the same call, so the field's type alone
  // selects one in SetValue.
  for (size_t i = 0; i < frame.size() && i < kNumMfc; ++i) field[i] = frame[i];
  return true;
}

// DI rounds each to 8 bits; nothing is stored unless all fit.
bool StoreFrame(const std::vector<float>& frame, int unit, const char* name,
                int8* field) {
  // Coding goes into a local array first, so a misfit at index 5 cannot leave indexes 0 to 4 of
  // the record already overwritten.
  int8 coded[kNumMfc];
  const size_t n = std::min<size_t>(frame.size(), kNumMfc);
  for (size_t i = 0; i < n; ++i) {
    if (!EncodeDICoefficient(frame[i], &coded[i])) {
      KELVO_LOG_ERROR("Unit %d: coefficient %f of %s does not fit 8 bits", unit,
                      frame[i], name);
      return false;
    }
  }
  std::copy(coded, coded + n, field);
  return true;
}

// Finds the field for `name` and stores `value` there after checking its kind and range. The
// scalar fields share a table whose flag selects duration or F0 coding; the frames are handled
// apart because their element type depends on Record. The unit id is read from the record for the
// log messages, so the head should be filled in beforehand.
template <typename Record>
bool SetValue(const std::string& name, const AcousticCharacterisation& value,
              Record* record) {
  const int unit = record->head.unit_id;
  UnitProsody& p = record->prosody;
  const struct {
    const char* name;
    uint16* field;
    bool duration;
  } kValues[] = {
      {"val_f0_first", &p.val_f0_first, false},
      {"val_f0_last", &p.val_f0_last, false},
      {"val_f0_leftmid", &p.val_f0_leftmid, false},
      {"val_f0_rightmid", &p.val_f0_rightmid, false},
      {"val_f0_mid", &p.val_f0_mid, false},
      {"val_duration_left", &p.val_duration_left, true},
      {"val_duration_right", &p.val_duration_right, true},
  };
  for (const auto& entry : kValues) {
    if (name != entry.name) continue;
    if (value.type != AcousticCharacterisation::VAL) {
      KELVO_LOG_ERROR("Unit %d: %s is not a single value", unit, entry.name);
      return false;
    }
    const float number = value.payload.float_value;
    // Once a name has matched, this iteration returns either way, so a failed encoding does not
    // fall through to the frame names or the unknown-name message.
    const bool ok = entry.duration ? EncodeDuration(number, entry.field)
                                   : EncodeF0(number, entry.field);
    if (!ok) {
      KELVO_LOG_ERROR("Unit %d: %s %f does not fit its binary field", unit,
                      entry.name, number);
    }
    return ok;
  }
  const bool first = name == "frame_mfc_first";
  if (first || name == "frame_mfc_last") {
    if (value.type != AcousticCharacterisation::FRAME ||
        value.frame() == nullptr) {
      KELVO_LOG_ERROR("Unit %d: %s is not a frame", unit, name.c_str());
      return false;
    }
    return StoreFrame(*value.frame(), unit, name.c_str(),
                      first ? record->frame_mfc_first : record->frame_mfc_last);
  }
  KELVO_LOG_ERROR("Unknown AcousticCharacterisation \"%s\" in fast unit",
                  name.c_str());
  return false;
}

// The head goes in first since SetValue takes the unit id for its messages from it. The first
// value that cannot be stored ends the copy, so after a false return the record is only partly
// filled.
template <typename Record>
bool CopyUnit(const FlexibleUnit& source, Record* record) {
  record->head = source.record();
  record->head.reserved0 = 0;
  record->head.reserved1 = 0;
  for (const char* name : kUnitValueNames) {
    auto found = source.characterisations().find(name);
    // An absent value is no error; its field keeps the caller's content, so a reused record can
    // still hold a value of the previous unit.
    if (found == source.characterisations().end()) continue;
    if (!SetValue(name, *found->second, record)) return false;
  }
  return true;
}

// |a - b| > tolerance, so that NaN never differs.
bool Differs(float a, float b, float tolerance) {
  return std::fabs(a - b) > tolerance;
}

// Checks the fields in a fixed order and keeps only the first failure, so the order decides which
// message is logged. With `exact` the tolerance is ignored and the stored numbers must be equal.
template <typename Record, typename Coefficient>
bool CompareUnitRecords(const Record& a, const Record& b,
                        const Coefficient* a_first, const Coefficient* b_first,
                        const Coefficient* a_last, const Coefficient* b_last,
                        bool exact, float tolerance) {
  const UnitProsody& p = a.prosody;
  const UnitProsody& q = b.prosody;
  // One tolerance serves several units of measure: durations are compared in seconds, F0 in whole
  // Hz. With 0.01, durations of 250 and 255 ms agree (0.005 apart), while F0 values of 120 and 121
  // do not.
  auto differs = [exact, tolerance](float x, float y) {
    return exact ? x != y : Differs(x, y, tolerance);
  };
  const char* failure = nullptr;
  if (a.head.model_id != b.head.model_id) {
    failure = "Model ids are different";
  } else if (a.head.unit_id != b.head.unit_id) {
    failure = "Ids are different";
  } else if (a.head.prev_unit_id != b.head.prev_unit_id) {
    failure = "Previous unit ids are different";
  } else if (exact ? p.val_duration_left != q.val_duration_left
                   : differs(p.val_duration_left / 1000.0f,
                             q.val_duration_left / 1000.0f)) {
    failure = "Duration left values are different";
  } else if (exact ? p.val_duration_right != q.val_duration_right
                   : differs(p.val_duration_right / 1000.0f,
                             q.val_duration_right / 1000.0f)) {
    failure = "Duration right values are different";
  } else if (differs(p.val_f0_leftmid, q.val_f0_leftmid)) {
    failure = "F0 left mid values are different";
  } else if (differs(p.val_f0_rightmid, q.val_f0_rightmid)) {
    failure = "F0 right mid values are different";
  } else if (differs(p.val_f0_mid, q.val_f0_mid)) {
    failure = "F0 mid values are different";
  } else if (differs(p.val_f0_first, q.val_f0_first)) {
    failure = "F0 first values are different";
  } else if (differs(p.val_f0_last, q.val_f0_last)) {
    failure = "F0 last values are different";
  } else {
    // Each index is checked in both frames before the next, so a difference in the last frame at 3
    // is reported rather than one in the first frame at 4.
    for (int i = 0; i < kNumMfc && failure == nullptr; ++i) {
      if (differs(a_first[i], b_first[i])) {
        failure = "First mfcc are different";
      } else if (differs(a_last[i], b_last[i])) {
        failure = "Last mfcc are different";
      }
    }
    // The empty branch keeps a coefficient failure from being replaced by a pitch-mark message.
    if (failure != nullptr) {
    } else if (a.head.start_pm != b.head.start_pm) {
      failure = "Start PMs are different";
    } else if (a.head.num_pm_to_mid != b.head.num_pm_to_mid) {
      failure = "Different number of PMs to mid";
    } else if (a.head.num_pm_to_end != b.head.num_pm_to_end) {
      failure = "Different number of PMs to end";
    }
  }
  if (failure == nullptr) return true;
  KELVO_LOG_ERROR("%s", failure);
  return false;
}

// The records are copied into locals, which keeps the frame pointers valid throughout the call.
// The values are stored as integers, so they can be compared for equality and the tolerance passed
// here has no effect.
template <int N>
bool CompareDIUnits(const DIUnit<N>& a, const DIUnit<N>& b) {
  const IOUnitDI<N> x = a.Get();
  const IOUnitDI<N> y = b.Get();
  return CompareUnitRecords(x, y, x.frame_mfc_first, y.frame_mfc_first,
                            x.frame_mfc_last, y.frame_mfc_last, true, 0.0f);
}

}  // namespace

bool SetAcousticCharacterisation(const std::string& name,
                                 const AcousticCharacterisation& value,
                                 IOUnitD* record) {
  return SetValue(name, value, record);
}

bool SetAcousticCharacterisation(const std::string& name,
                                 const AcousticCharacterisation& value,
                                 IOUnitDI<13>* record) {
  return SetValue(name, value, record);
}

bool SetAcousticCharacterisation(const std::string& name,
                                 const AcousticCharacterisation& value,
                                 IOUnitDI<16>* record) {
  return SetValue(name, value, record);
}

bool CopyFromFlexibleUnit(const FlexibleUnit& source, IOUnitD* record) {
  return CopyUnit(source, record);
}

bool CopyFromFlexibleUnit(const FlexibleUnit& source, IOUnitDI<13>* record) {
  return CopyUnit(source, record);
}

bool CopyFromFlexibleUnit(const FlexibleUnit& source, IOUnitDI<16>* record) {
  return CopyUnit(source, record);
}

// Names and model counts come first, then the statistics, and ids last and only on request. The
// number of models has to match even without compare_ids, although which models they are does not
// matter then.
bool CompareBaseTypes(const DBaseType& expected, const DBaseType& got,
                      bool compare_ids, float tolerance) {
  const IOBaseTypeD e = expected.Get();
  const IOBaseTypeD g = got.Get();
  if (expected.GetName() != got.GetName()) {
    KELVO_LOG_ERROR("Different basetype names (expected=%s, got=%s)",
                    expected.GetName().c_str(), got.GetName().c_str());
    return false;
  }
  if (expected.model_ids.size() != got.model_ids.size()) {
    KELVO_LOG_ERROR(
        "Different number of models in basetype (expected=%d, got=%d)",
        static_cast<int>(expected.model_ids.size()),
        static_cast<int>(got.model_ids.size()));
    return false;
  }
  for (int i = 0; i < kNumMfc; ++i) {
    if (Differs(e.frame_mfcstdv_first[i], g.frame_mfcstdv_first[i],
                tolerance)) {
      KELVO_LOG_ERROR(
          "Different mfcstdv_first values at %d (expected=%f, got=%f)", i,
          e.frame_mfcstdv_first[i], g.frame_mfcstdv_first[i]);
      return false;
    }
  }
  const struct {
    const char* name;
    float expected;
    float got;
  } kStatistics[] = {
      {"dmfcavg_first", e.val_dmfcavg_first, g.val_dmfcavg_first},
      {"dmfcstdv_first", e.val_dmfcstdv_first, g.val_dmfcstdv_first},
      {"df0avg_first", e.val_df0avg_first, g.val_df0avg_first},
      {"df0stdv_first", e.val_df0stdv_first, g.val_df0stdv_first},
  };
  for (const auto& s : kStatistics) {
    if (Differs(s.expected, s.got, tolerance)) {
      KELVO_LOG_ERROR("Different %s (expected=%f, got=%f)", s.name, s.expected,
                      s.got);
      return false;
    }
  }
  // Stopping here lets two base types agree that hold the same statistics but number their models
  // differently, as may happen between two voices.
  if (!compare_ids) return true;
  if (expected.model_ids != got.model_ids) {
    KELVO_LOG_ERROR("Encountered different models during base type comparison");
    return false;
  }
  if (e.meta_model_id != g.meta_model_id) {
    KELVO_LOG_ERROR("Different metal model id (expected=%d, got=%d)",
                    e.meta_model_id, g.meta_model_id);
    return false;
  }
  if (e.id != g.id) {
    KELVO_LOG_ERROR("Different basetype id (expected=%d, got=%d)", e.id, g.id);
    return false;
  }
  return true;
}

bool CompareUnits(const DUnit& a, const DUnit& b, float tolerance) {
  const IOUnitD x = a.Get();
  const IOUnitD y = b.Get();
  return CompareUnitRecords(x, y, x.frame_mfc_first, y.frame_mfc_first,
                            x.frame_mfc_last, y.frame_mfc_last, false,
                            tolerance);
}

bool CompareUnits(const DIUnit<13>& a, const DIUnit<13>& b) {
  return CompareDIUnits(a, b);
}

bool CompareUnits(const DIUnit<16>& a, const DIUnit<16>& b) {
  return CompareDIUnits(a, b);
}

}  // namespace kelvo
}  // namespace zovoru
