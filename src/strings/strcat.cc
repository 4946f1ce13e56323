/*
 * Joins text and formatted numbers through views: piece sizes are added up, the target is resized
 * to the sum, and Append copies the views in argument order, handing the write position from one
 * call to the next. Two to four arguments have written-out functions, while longer lists reach
 * CatPieces or AppendPieces as an initializer list. The appending functions test their views
 * against the target before it grows, since a view is a bare pointer and length. Functions that
 * copy through Append finish by checking that the write position met the end of the string.
 */
#include "strings/strcat.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "base/logging.h"

namespace {

// Fatal when `src` views the bytes of `dest` or starts right at their end:
// the growth of `dest` may move the bytes that `src` points at.
#define CHECK_NO_OVERLAP(dest, src)                              \
  if (reinterpret_cast<uintptr_t>((src).data()) -                \
          reinterpret_cast<uintptr_t>((dest).data()) >           \
      static_cast<uintptr_t>((dest).size())) {                   \
  } else                                                         \
    ::base_logging::LogMessageFatal(__FILE__, __LINE__).stream() \
        << "Check failed: uintptr_t((" #src ").data() - (" #dest \
           ").data()) > uintptr_t((" #dest ").size()) "

// Returns the position after the copied bytes, which is where the next piece goes. The caller must
// have made room for x beforehand, as nothing here knows the capacity.
inline char* Append(char* out, StringPiece x) {
  const size_t size = static_cast<size_t>(x.size());
  // memcpy requires valid pointers even for a count of zero, so an empty piece skips it whatever
  // its data() is.
  if (size != 0) memcpy(out, x.data(), size);
  return out + size;
}

}  // namespace

// Digits come out lowest first, so they are written backwards from the end of the buffer and the
// piece starts somewhere inside it. For value 255 and width 4 the mask is 0x10ff, which takes four
// shifts to reach zero and gives "00ff". OR-ing in the value keeps digits beyond the width:
// 0x12345 with width 2 still prints all five.
StrCatArg::StrCatArg(HexValue hex) {
  uint64 value = hex.value;
  // A marker bit at the highest digit place keeps the loop going until the
  // minimum width is reached.
  uint64 mask = (uint64{1} << (4 * (hex.width - 1))) | value;
  char* const end = digits + sizeof(digits);
  char* p = end;
  static const char kHexDigits[] = "0123456789abcdef";
  // The body runs before the test, so zero with width 1 still yields one "0".
  do {
    *--p = kHexDigits[value & 15];
    value >>= 4;
    mask >>= 4;
  } while (mask != 0);
  piece.set(p, static_cast<stringpiece_ssize_type>(end - p));
}

namespace strings {
namespace internal {

std::string CatPieces(std::initializer_list<StringPiece> pieces) {
  std::string result;
  size_t total_size = 0;
  for (const StringPiece& piece : pieces) total_size += piece.size();
  result.resize(total_size);
  // Valid for an empty result too: indexing a std::string at its size refers to the terminator.
  char* const begin = &result[0];
  char* out = begin;
  for (const StringPiece& piece : pieces) out = Append(out, piece);
  CHECK(out == begin + result.size());
  return result;
}

void AppendPieces(std::string* result,
                  std::initializer_list<StringPiece> pieces) {
  size_t old_size = result->size();
  size_t total_size = old_size;
  for (const StringPiece& piece : pieces) {
    // The whole list is checked before the resize below, while the target's address is still the
    // one the pieces were made against.
    CHECK_NO_OVERLAP(*result, piece);
    total_size += piece.size();
  }
  result->resize(total_size);
  // Taken after the resize, which may have moved the buffer.
  char* const begin = &(*result)[0];
  char* out = begin + old_size;
  for (const StringPiece& piece : pieces) out = Append(out, piece);
  CHECK(out == begin + result->size());
}

}  // namespace internal
}  // namespace strings

std::string StrCat(const StrCatArg& a, const StrCatArg& b) {
  std::string result;
  result.resize(a.size() + b.size());
  char* const begin = &result[0];
  char* out = begin;
  out = Append(out, a.piece);
  out = Append(out, b.piece);
  CHECK(out == begin + result.size());
  return result;
}

std::string StrCat(const StrCatArg& a, const StrCatArg& b, const StrCatArg& c) {
  std::string result;
  result.resize(a.size() + b.size() + c.size());
  char* const begin = &result[0];
  char* out = begin;
  out = Append(out, a.piece);
  out = Append(out, b.piece);
  out = Append(out, c.piece);
  CHECK(out == begin + result.size());
  return result;
}

std::string StrCat(const StrCatArg& a, const StrCatArg& b, const StrCatArg& c,
                   const StrCatArg& d) {
  std::string result;
  result.resize(a.size() + b.size() + c.size() + d.size());
  char* const begin = &result[0];
  char* out = begin;
  out = Append(out, a.piece);
  out = Append(out, b.piece);
  out = Append(out, c.piece);
  out = Append(out, d.piece);
  CHECK(out == begin + result.size());
  return result;
}

void StrAppend(std::string* result, const StrCatArg& a) {
  // The subtraction is unsigned, so an address below the target wraps to a huge value and passes,
  // while offsets 0 up to and including size() are fatal.
  CHECK_NO_OVERLAP(*result, a);
  result->append(a.data(), a.size());
}

void StrAppend(std::string* result, const StrCatArg& a, const StrCatArg& b) {
  CHECK_NO_OVERLAP(*result, a);
  CHECK_NO_OVERLAP(*result, b);
  // Saved before the resize because it marks where the new bytes begin.
  std::string::size_type old_size = result->size();
  result->resize(old_size + a.size() + b.size());
  char* const begin = &(*result)[0];
  char* out = begin + old_size;
  out = Append(out, a.piece);
  out = Append(out, b.piece);
  CHECK(out == begin + result->size());
}

void StrAppend(std::string* result, const StrCatArg& a, const StrCatArg& b,
               const StrCatArg& c) {
  CHECK_NO_OVERLAP(*result, a);
  CHECK_NO_OVERLAP(*result, b);
  CHECK_NO_OVERLAP(*result, c);
  std::string::size_type old_size = result->size();
  result->resize(old_size + a.size() + b.size() + c.size());
  char* const begin = &(*result)[0];
  char* out = begin + old_size;
  out = Append(out, a.piece);
  out = Append(out, b.piece);
  out = Append(out, c.piece);
  CHECK(out == begin + result->size());
}

void StrAppend(std::string* result, const StrCatArg& a, const StrCatArg& b,
               const StrCatArg& c, const StrCatArg& d) {
  CHECK_NO_OVERLAP(*result, a);
  CHECK_NO_OVERLAP(*result, b);
  CHECK_NO_OVERLAP(*result, c);
  CHECK_NO_OVERLAP(*result, d);
  std::string::size_type old_size = result->size();
  result->resize(old_size + a.size() + b.size() + c.size() + d.size());
  char* const begin = &(*result)[0];
  char* out = begin + old_size;
  out = Append(out, a.piece);
  out = Append(out, b.piece);
  out = Append(out, c.piece);
  out = Append(out, d.piece);
  CHECK(out == begin + result->size());
}
