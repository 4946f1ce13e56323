// Phone positions: where a phone stands in its syllable and word, as four
// one-byte codes (boundary before, phone type, place within its consonant
// group with the group's size, boundary after), with the text form
//   [#*~] (sil | v | [ifc] (** | kn)) [#*~]
// e.g. "#i12", "f22#", "#sil#". A diphone carries a pair of positions,
// written "left-right" under "joint+segment+this+phon_pos" in its features.
// The four bytes, in this order, are also the stored form inside binary
// model records.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_PHON_POS_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_PHON_POS_H_

#include <string>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"

namespace zovoru {
namespace kelvo {

struct PhonPosPair;

// The feature that holds a model's or segment's phone positions.
extern const char kPhonPosFeature[];

struct PhonPos {
  uint8 phone_boundary_before = 0;
  uint8 phone_type = 0;
  uint8 phone_pos_number = 0;
  uint8 phone_boundary_after = 0;

  std::string ToString() const;
  // Sets the codes from `text`; false (with an error) for a consonant place
  // that has no code, or for nothing left once the marks are taken off.
  bool Parse(const std::string& text);
  // True when all four codes are equal; else logs the first difference.
  bool Equals(const PhonPos& other) const;

  // Reads the pair from the string under kPhonPosFeature (split at the
  // first '-' for a diphone); nothing changes without that feature or when
  // it holds no string.
  static void ReadPair(PhonPosPair* pair, bool is_diphone,
                       const TreeMap& features);
  // Stores the pair's text under kPhonPosFeature.
  static void WritePair(const PhonPosPair& pair, bool is_diphone,
                        TreeMap* features);
};
static_assert(sizeof(PhonPos) == 4, "a phone position is four bytes");

struct PhonPosPair {
  PhonPos left;
  PhonPos right;
  bool Equals(const PhonPosPair& other) const;
};
static_assert(sizeof(PhonPosPair) == 8, "a phone-position pair is 8 bytes");

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_PHON_POS_H_
