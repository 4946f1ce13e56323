/*
 * Converts phone positions between their four byte codes and their text, and moves pairs of them
 * in and out of a feature tree. Parse strips the boundary marks first, then reads the type letter
 * and looks the place up in the table that ToString writes from, so both directions share one
 * numbering. ReadPair and WritePair add the split at the dash for diphones.
 */
#include "zovoru/kelvo/engine/unit_selection/core/phon_pos.h"

#include <cstdlib>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"

namespace zovoru {
namespace kelvo {
namespace {

// Texts of the consonant places, by code (code 0 is "**").
const char* const kPlaces[] = {"**", "11", "12", "22", "13", "23",
                               "33", "14", "24", "34", "44"};
// Must equal the number of entries in kPlaces, since it bounds both the lookup in ToString and the
// search in Parse.
constexpr int kPlaceCount = 11;

// Takes a boundary mark off the front or the back of `s`.
uint8 TakeMark(std::string* s, bool front) {
  if (s->empty()) return 0;
  const char c = front ? s->front() : s->back();
  uint8 code;
  if (c == '#') {
    code = 1;
  } else if (c == '*') {
    code = 2;
  } else if (c == '~') {
    // A '~' is removed like the other marks but codes as 0, the same as no mark, so ToString does
    // not write it back.
    code = 0;
  } else {
    return 0;
  }
  if (front) {
    s->erase(0, 1);
  } else {
    s->pop_back();
  }
  return code;
}

}  // namespace

const char kPhonPosFeature[] = "joint+segment+this+phon_pos";

std::string PhonPos::ToString() const {
  std::string text;
  if (phone_boundary_before == 1) text += "#";
  if (phone_boundary_before == 2) text += "*";
  static const char* const kTypes[] = {"sil", "v", "i", "f", "c"};
  if (phone_type < 5) text += kTypes[phone_type];
  if (phone_type >= 2 && phone_type <= 4) {
    text += phone_pos_number < kPlaceCount ? kPlaces[phone_pos_number] : "**";
  }
  if (phone_boundary_after == 1) text += "#";
  if (phone_boundary_after == 2) text += "*";
  return text;
}

// For "f22#" the back mark gives boundary after 1, 'f' gives type 3, and "22" is entry 3 of
// kPlaces, so the place is 3. The codes are set as the text is read, so a false return can leave
// some of them changed.
bool PhonPos::Parse(const std::string& text) {
  std::string s = text;
  phone_boundary_before = TakeMark(&s, true);
  phone_boundary_after = TakeMark(&s, false);
  if (s == "sil") {
    // Silence gets a boundary on both sides, whatever marks were read.
    phone_boundary_before = 1;
    phone_type = 0;
    phone_pos_number = 0;
    phone_boundary_after = 1;
    return true;
  }
  if (!s.empty() && s[0] == 'v') {
    phone_type = 1;
    phone_pos_number = 0;
    return true;
  }
  phone_pos_number = 0;
  if (s.empty()) {
    // Nothing but marks: no type and no place to read.
    KELVO_LOG_ERROR("Invalid phone pos data '%s'", s.c_str());
    return false;
  }
  if (s[0] == 'i') phone_type = 2;
  if (s[0] == 'f') phone_type = 3;
  if (s[0] == 'c') phone_type = 4;
  const std::string rest = s.substr(1);
  if (rest == "**") return true;
  const long value = std::strtol(rest.c_str(), nullptr, 10);
  // Starts at 1 because "**" reads as the number 0, as does any text without digits, and would
  // match it.
  for (int code = 1; code < kPlaceCount; ++code) {
    if (value == std::strtol(kPlaces[code], nullptr, 10)) {
      phone_pos_number = static_cast<uint8>(code);
      return true;
    }
  }
  KELVO_LOG_ERROR("Invalid phone pos data '%s'", rest.c_str());
  return false;
}

bool PhonPos::Equals(const PhonPos& other) const {
  if (phone_boundary_before != other.phone_boundary_before) {
    KELVO_LOG_ERROR("Different phone_boundary_before");
    return false;
  }
  if (phone_type != other.phone_type) {
    KELVO_LOG_ERROR("Different phone_type");
    return false;
  }
  if (phone_pos_number != other.phone_pos_number) {
    KELVO_LOG_ERROR("Different phone_pos_number");
    return false;
  }
  if (phone_boundary_after != other.phone_boundary_after) {
    KELVO_LOG_ERROR("Different phone_boundary_after");
    return false;
  }
  return true;
}

// PhonPos::Equals has already logged the differing code; this adds which side it was on.
bool PhonPosPair::Equals(const PhonPosPair& other) const {
  if (!left.Equals(other.left)) {
    KELVO_LOG_ERROR("Different left phone pos");
    return false;
  }
  if (!right.Equals(other.right)) {
    KELVO_LOG_ERROR("Different right phone pos");
    return false;
  }
  return true;
}

void PhonPos::ReadPair(PhonPosPair* pair, bool is_diphone,
                       const TreeMap& features) {
  if (!features.Contains(kPhonPosFeature)) return;
  const Val* value = features.Get(kPhonPosFeature);
  if (value == nullptr || value->type != Val::STRING) return;
  const std::string& text = value->AsString();
  if (!is_diphone) {
    pair->left.Parse(text);
    return;
  }
  // Without a dash the left side takes the whole text and the right side parses an empty string,
  // which logs an error.
  const size_t dash = text.find('-');
  pair->left.Parse(text.substr(0, dash));
  pair->right.Parse(dash == std::string::npos ? std::string()
                                              : text.substr(dash + 1));
}

void PhonPos::WritePair(const PhonPosPair& pair, bool is_diphone,
                        TreeMap* features) {
  std::string text = pair.left.ToString();
  if (is_diphone) text += "-" + pair.right.ToString();
  features->Set(kPhonPosFeature, new Val(Val::MakeString(text)));
}

}  // namespace kelvo
}  // namespace zovoru
