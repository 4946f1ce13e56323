/*
 * Out-of-line conversions, text form and equality of a tagged value; each looks at the type first
 * and reads just the member that goes with it.
 */
#include "tv/var.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace tv {

int32_t Var::AsInt() const {
  if (type_ == kInt) return int_;
  // The range is tested before the cast, because converting an out-of-range double is undefined.
  // The cast drops the fraction: -2.9 gives -2, while 2147483647.5 is above the limit and gives 0.
  if (type_ == kDouble && std::isfinite(double_) &&
      double_ >= std::numeric_limits<int32_t>::min() &&
      double_ <= std::numeric_limits<int32_t>::max()) {
    return static_cast<int32_t>(double_);
  }
  return 0;
}

double Var::AsDouble() const {
  if (type_ == kDouble) return double_;
  if (type_ == kInt) return int_;
  return 0;
}

std::string Var::DebugString() const {
  std::ostringstream out;
  switch (type_) {
    case kUndefined:
      return "undefined";
    case kNull:
      return "null";
    case kBool:
      return bool_ ? "true" : "false";
    case kInt:
      out << int_;
      break;
    case kDouble:
      out << double_;
      break;
    case kString:
      out << "'" << string_ << "'";
      break;
  }
  return out.str();
}

bool Var::operator==(const Var& other) const {
  // No conversion happens here: the integer 1 and the double 1.0 differ.
  if (type_ != other.type_) return false;
  switch (type_) {
    case kUndefined:
    case kNull:
      return true;
    case kBool:
      return bool_ == other.bool_;
    case kInt:
      return int_ == other.int_;
    case kDouble:
      // A NaN is unequal even to itself, so such a var differs from its own copy.
      return double_ == other.double_;
    case kString:
      return string_ == other.string_;
  }
  return false;
}

}  // namespace tv
