// Concatenation into std::string.
//
//   std::string s = StrCat("id ", 42, " at ", HexValue(addr, 8));
//   StrAppend(&s, ", score ", 0.5f);
//
// Each argument is a string, a piece, a C string, an integer, a float or
// double, or a HexValue. Numbers are formatted into the argument's own stack
// buffer; the target is sized once and each piece copied once.
//
// StrAppend refuses (fatally) any argument that views the target string
// itself: copy it first.
#ifndef STRINGS_STRCAT_H_
#define STRINGS_STRCAT_H_

#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <string>

#include "base/integral_types.h"
#include "strings/numbers.h"
#include "strings/stringpiece.h"

// An unsigned value printed as lower-case hexadecimal digits, zero-padded to
// at least `width` digits (1 to 16).
struct HexValue {
  explicit HexValue(uint64 v, int width = 1) : value(v), width(width) {
    assert(width >= 1 && width <= 16);
  }
  uint64 value;
  int width;
};

// One argument of StrCat and StrAppend. It lives on the caller's stack for
// one call and is never copied; `piece` views either the caller's bytes or
// the number text in `digits`.
class StrCatArg {
 public:
  StrCatArg(int32 i)  // NOLINT(runtime/explicit)
      : piece(digits, FastInt32ToBufferLeft(i, digits) - digits) {}
  StrCatArg(uint32 i)  // NOLINT(runtime/explicit)
      : piece(digits, FastUInt32ToBufferLeft(i, digits) - digits) {}
  StrCatArg(int64 i)  // NOLINT(runtime/explicit)
      : piece(digits, FastInt64ToBufferLeft(i, digits) - digits) {}
  StrCatArg(uint64 i)  // NOLINT(runtime/explicit)
      : piece(digits, FastUInt64ToBufferLeft(i, digits) - digits) {}
  StrCatArg(float f)  // NOLINT(runtime/explicit)
      : piece(FloatToBuffer(f, digits)) {}
  StrCatArg(double d)  // NOLINT(runtime/explicit)
      : piece(DoubleToBuffer(d, digits)) {}
  StrCatArg(HexValue hex);                        // NOLINT(runtime/explicit)
  StrCatArg(const char* c_str) : piece(c_str) {}  // NOLINT(runtime/explicit)
  StrCatArg(const std::string& str)               // NOLINT(runtime/explicit)
      : piece(str) {}
  StrCatArg(StringPiece pc) : piece(pc) {}  // NOLINT(runtime/explicit)

  StrCatArg(const StrCatArg&) = delete;
  StrCatArg& operator=(const StrCatArg&) = delete;

  const char* data() const { return piece.data(); }
  size_t size() const { return static_cast<size_t>(piece.size()); }

  StringPiece piece;
  char digits[32];
};

namespace strings {
namespace internal {

// The pieces in order, as a new string / appended to *result. Pieces given
// to AppendPieces must not view *result.
std::string CatPieces(std::initializer_list<StringPiece> pieces);
void AppendPieces(std::string* result,
                  std::initializer_list<StringPiece> pieces);

}  // namespace internal
}  // namespace strings

inline std::string StrCat() { return std::string(); }
inline std::string StrCat(const StrCatArg& a) { return a.piece.ToString(); }
std::string StrCat(const StrCatArg& a, const StrCatArg& b);
std::string StrCat(const StrCatArg& a, const StrCatArg& b, const StrCatArg& c);
std::string StrCat(const StrCatArg& a, const StrCatArg& b, const StrCatArg& c,
                   const StrCatArg& d);

// Five or more arguments.
template <typename... Args>
std::string StrCat(const StrCatArg& a, const StrCatArg& b, const StrCatArg& c,
                   const StrCatArg& d, const StrCatArg& e,
                   const Args&... rest) {
  return strings::internal::CatPieces(
      {a.piece, b.piece, c.piece, d.piece, e.piece,
       static_cast<const StrCatArg&>(rest).piece...});
}

void StrAppend(std::string* result, const StrCatArg& a);
void StrAppend(std::string* result, const StrCatArg& a, const StrCatArg& b);
void StrAppend(std::string* result, const StrCatArg& a, const StrCatArg& b,
               const StrCatArg& c);
void StrAppend(std::string* result, const StrCatArg& a, const StrCatArg& b,
               const StrCatArg& c, const StrCatArg& d);

// Five or more arguments.
template <typename... Args>
void StrAppend(std::string* result, const StrCatArg& a, const StrCatArg& b,
               const StrCatArg& c, const StrCatArg& d, const StrCatArg& e,
               const Args&... rest) {
  strings::internal::AppendPieces(
      result, {a.piece, b.piece, c.piece, d.piece, e.piece,
               static_cast<const StrCatArg&>(rest).piece...});
}

#endif  // STRINGS_STRCAT_H_
