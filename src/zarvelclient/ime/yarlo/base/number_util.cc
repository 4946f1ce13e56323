#include "zarvelclient/ime/yarlo/base/number_util.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "base/logging.h"
#include "zarvelclient/ime/yarlo/base/util.h"

namespace yarlo {
namespace {

template <typename T>
std::string ToDecimal(T value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// "C"-locale white space; bytes of 0x80 and above never are.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

StringPiece SkipLeadingSpaces(StringPiece s) {
  while (!s.empty() && IsSpace(s[0])) s.remove_prefix(1);
  return s;
}

bool OnlySpaces(const char* p) {
  for (; *p != '\0'; ++p) {
    if (!IsSpace(*p)) return false;
  }
  return true;
}

template <typename Narrow>
bool ToNarrowUnsigned(StringPiece str, int base, uint64 max, Narrow* value) {
  uint64 wide;
  if (!NumberUtil::SafeStrToUInt64InBase(str, base, &wide) || wide > max) {
    return false;
  }
  *value = static_cast<Narrow>(wide);
  return true;
}

template <typename Narrow>
bool ToNarrowSigned(StringPiece str, int64 min, int64 max, Narrow* value) {
  int64 wide;
  if (!NumberUtil::SafeStrToInt64(str, &wide) || wide < min || wide > max) {
    return false;
  }
  *value = static_cast<Narrow>(wide);
  return true;
}

}  // namespace

std::string NumberUtil::ToDecimalString(int32 value) {
  return ToDecimal(value);
}
std::string NumberUtil::ToDecimalString(uint32 value) {
  return ToDecimal(value);
}
std::string NumberUtil::ToDecimalString(int64 value) {
  return ToDecimal(value);
}
std::string NumberUtil::ToDecimalString(uint64 value) {
  return ToDecimal(value);
}

int32 NumberUtil::ParseInt32(StringPiece text) {
  std::istringstream in(text.ToString());
  int32 value = 0;
  in >> value;
  return value;
}

bool NumberUtil::IsDigitString(StringPiece text) {
  if (text.empty()) return false;
  // The walk must reach the end of the text: a byte sequence that does not
  // decode is not a digit.
  StringPiece rest = text;
  while (!rest.empty()) {
    char32 c;
    if (!Util::DecodeFirstChar(rest, &c, &rest)) return false;
    if (!((c >= '0' && c <= '9') || (c >= 0xFF10 && c <= 0xFF19))) {
      return false;
    }
  }
  return true;
}

bool NumberUtil::IsAsciiDigitString(StringPiece text) {
  if (text.empty()) return false;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

bool NumberUtil::SafeStrToUInt64InBase(StringPiece str, int base,
                                       uint64* value) {
  CHECK(value);
  str = SkipLeadingSpaces(str);
  if (str.empty() || str.size() > 64) return false;
  if (str[0] == '-') return false;
  char buffer[65];
  std::memcpy(buffer, str.data(), str.size());
  buffer[str.size()] = '\0';
  char* end = nullptr;
  errno = 0;
  *value = std::strtoull(buffer, &end, base);
  if (errno == ERANGE || end == buffer) return false;
  return OnlySpaces(end);
}

bool NumberUtil::SafeStrToUInt64(StringPiece str, uint64* value) {
  return SafeStrToUInt64InBase(str, 10, value);
}

bool NumberUtil::SafeStrToUInt32(StringPiece str, uint32* value) {
  return ToNarrowUnsigned(str, 10, 0xFFFFFFFFull, value);
}

bool NumberUtil::SafeStrToUInt32Hex(StringPiece str, uint32* value) {
  return ToNarrowUnsigned(str, 16, 0xFFFFFFFFull, value);
}

bool NumberUtil::SafeStrToUInt32Octal(StringPiece str, uint32* value) {
  return ToNarrowUnsigned(str, 8, 0xFFFFFFFFull, value);
}

bool NumberUtil::SafeStrToUInt16(StringPiece str, uint16* value) {
  return ToNarrowUnsigned(str, 10, 0xFFFF, value);
}

bool NumberUtil::SafeStrToInt64(StringPiece str, int64* value) {
  str = SkipLeadingSpaces(str);
  if (str.empty()) return false;
  uint64 magnitude;
  if (str[0] == '-') {
    str.remove_prefix(1);
    if (!SafeStrToUInt64InBase(str, 10, &magnitude) ||
        magnitude > 9223372036854775808ull) {
      return false;
    }
    *value = static_cast<int64>(0 - magnitude);
    return true;
  }
  if (!SafeStrToUInt64InBase(str, 10, &magnitude) ||
      magnitude >= 9223372036854775808ull) {
    return false;
  }
  *value = static_cast<int64>(magnitude);
  return true;
}

bool NumberUtil::SafeStrToInt32(StringPiece str, int32* value) {
  return ToNarrowSigned(str, -2147483648ll, 2147483647ll, value);
}

bool NumberUtil::SafeStrToInt16(StringPiece str, int16* value) {
  return ToNarrowSigned(str, -32768, 32767, value);
}

bool NumberUtil::SafeStrToDouble(StringPiece str, double* value) {
  CHECK(value);
  const std::string copy = str.ToString();
  char* end = nullptr;
  errno = 0;
  *value = std::strtod(copy.c_str(), &end);
  if (errno == ERANGE || end == copy.c_str()) return false;
  if (std::isnan(*value) || std::isinf(*value)) return false;
  return OnlySpaces(end);
}

}  // namespace yarlo
