/*
 * Fills the binary voice records from text voice data. DBaseType::CopyFrom carries a base type's
 * statistics into its record, and the Encode functions narrow floats to the integer fields of unit
 * records. An Encode function that returns false has not written to its output, so the caller must
 * check the result before using it.
 */
#include "zovoru/kelvo/engine/unit_selection/core/voice_records.h"

#include <cmath>

namespace zovoru {
namespace kelvo {

// Position i names feature byte i of a stored model, so reordering the list would change the
// meaning of existing voice files.
const char* const kModelFeatureNames[kNumModelFeatures] = {
    "left+segment+prev+manner",
    "left+segment+prev+name",
    "left+segment+prev+poa",
    "left+segment+prev+tar_height",
    "left+segment+prev+tar_rounding",
    "left+segment+prev+tar_vpos",
    "left+segment+prev+voicing",
    "left+segment+this+phrasing",
    "left+segment+this+stress",
    "left+segment+this+word_type",
    "right+segment+next+height",
    "right+segment+next+manner",
    "right+segment+next+name",
    "right+segment+next+poa",
    "right+segment+next+rounding",
    "right+segment+next+voicing",
    "right+segment+next+vpos",
    "right+segment+this+phrasing",
    "right+segment+this+sonorant_pollution",
    "right+segment+this+stress",
    "right+segment+this+word_type",
};

void DBaseType::CopyFrom(const UnitSelectionVoice* voice,
                         const BaseType& source) {
  FastBaseType::CopyFrom(voice, source);
  // The record is read only after the base class copy, so that the final Set writes back what that
  // copy stored along with the statistics. The handle must already be bound to its bytes.
  IOBaseTypeD record = Get();
  const FlexibleBaseType* text = dynamic_cast<const FlexibleBaseType*>(&source);
  if (text == nullptr) return;
  const auto& values = text->characterisations();
  auto frame = values.find("frame_mfcstdv_first");
  if (frame != values.end() &&
      frame->second->type == AcousticCharacterisation::FRAME &&
      frame->second->frame() != nullptr) {
    const std::vector<float>& v = *frame->second->frame();
    // A longer vector is cut to 13 values; a shorter one leaves the remaining coefficients as they
    // were.
    for (size_t i = 0; i < v.size() && i < kNumMfc; ++i) {
      record.frame_mfcstdv_first[i] = v[i];
    }
  }
  // The pointers lead into the local copy, so nothing found here reaches the voice until Set.
  const struct {
    const char* name;
    float* field;
  } kFloats[] = {{"val_dmfcavg_first", &record.val_dmfcavg_first},
                 {"val_dmfcstdv_first", &record.val_dmfcstdv_first},
                 {"val_df0avg_first", &record.val_df0avg_first},
                 {"val_df0stdv_first", &record.val_df0stdv_first}};
  for (const auto& entry : kFloats) {
    auto found = values.find(entry.name);
    if (found != values.end() &&
        found->second->type == AcousticCharacterisation::VAL) {
      *entry.field = found->second->payload.float_value;
    }
  }
  Set(record);
}

bool EncodeDuration(float seconds, uint16* stored) {
  // Multiplied in single precision, as the stored voices were made: 0.7 s
  // is 700 ms (in double precision the product falls just below 700).
  const float product = seconds * 1000.0f;
  const double ms = std::trunc(static_cast<double>(product));
  // Written as a negated range test so that NaN, which fails every comparison, is rejected too.
  // The longest duration that fits is 65535 ms.
  if (!(ms >= 0 && ms <= 65535)) return false;
  *stored = static_cast<uint16>(ms);
  return true;
}

bool EncodeF0(float hz, uint16* stored) {
  // The fraction is dropped, not rounded: 119.8 Hz is stored as 119.
  const double value = std::trunc(static_cast<double>(hz));
  if (!(value >= 0 && value <= 65535)) return false;
  *stored = static_cast<uint16>(value);
  return true;
}

bool EncodeDICoefficient(float value, int8* stored) {
  // The end points round to -128 and 127, exactly the int8 limits; 2.5 becomes 3 and -2.5 becomes
  // -3.
  if (!(value >= -127.5f && value <= 126.5f)) return false;
  *stored = static_cast<int8>(std::round(value));
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
