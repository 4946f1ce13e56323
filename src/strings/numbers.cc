/*
 * Converts between text and numbers in both directions. The strict parsers demand that the whole
 * piece be one value: integers go through table-driven digit loops that detect overflow, floats
 * through strtof or strtod on a terminated copy. The leading-value readers ignore trailing text
 * and fall back to a default, or to zero in the piece forms, when no number starts the text.
 * Decimal integers are written into caller buffers two digits at a time, the 64-bit writers
 * building on the 32-bit one. Mnemonic suffixes, natural ordering and numeric ranges have scanners
 * of their own.
 */
#include "strings/numbers.h"

#include <cassert>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>

#include "base/logging.h"
#include "strings/memutil.h"
#include "strings/strcat.h"
#include "strings/stringprintf.h"

namespace {

// ASCII classes; bytes 0x80..0xFF belong to none of them.
inline bool IsAsciiSpace(unsigned char c) {
  // The range from '\t' to '\r' also covers line feed, vertical tab and form feed.
  return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool IsAsciiAlnum(unsigned char c) {
  return IsAsciiDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool IsAsciiHexDigit(unsigned char c) {
  return IsAsciiDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// ---------------------------------------------------------------------------
// Integer parsing tables.

// Digit value of every byte: '0'..'9' are 0..9, letters of either case are
// 10..35, everything else 36 (no digit in any base up to 36).
struct DigitValues {
  unsigned char value[256];
  constexpr DigitValues() : value() {
    for (int c = 0; c < 256; ++c) {
      if (c >= '0' && c <= '9') {
        value[c] = static_cast<unsigned char>(c - '0');
      } else if (c >= 'A' && c <= 'Z') {
        value[c] = static_cast<unsigned char>(c - 'A' + 10);
      } else if (c >= 'a' && c <= 'z') {
        value[c] = static_cast<unsigned char>(c - 'a' + 10);
      } else {
        // No permitted base exceeds 36, so the single test digit >= base rejects foreign bytes as
        // well as digits too large for the base.
        value[c] = 36;
      }
    }
  }
};
constexpr DigitValues kDigitValues;

// Per-base overflow limits of an integer type: its largest value divided by
// the base, and (signed types) its smallest value divided by the base,
// truncated toward zero. Bases 0 and 1 are never read.
template <typename T>
struct BaseLimits {
  T max_over_base[37];
  T min_over_base[37];
  constexpr BaseLimits() : max_over_base(), min_over_base() {
    for (int base = 2; base <= 36; ++base) {
      // For int32 and base 10 the two limits are 214748364 and -214748364. A result beyond them
      // cannot be multiplied by the base without overflow.
      max_over_base[base] = std::numeric_limits<T>::max() / base;
      min_over_base[base] = std::numeric_limits<T>::min() / base;
    }
  }
};
template <typename T>
constexpr BaseLimits<T> kBaseLimits{};

// Narrows [*start, *end) to the digits and settles the sign and the base.
bool ParseSignAndBase(StringPiece text, int* base, bool* negative,
                      const char** start_out, const char** end_out) {
  // White space, sign and prefix are removed in that order. With base 16, "-0x1F" therefore
  // parses, while "0x-1F" leaves the '-' to the digit loop, which rejects it.
  if (text.data() == nullptr) return false;
  const char* start = text.data();
  const char* end = start + text.size();
  while (start < end && IsAsciiSpace(*start)) ++start;
  while (start < end && IsAsciiSpace(end[-1])) --end;
  if (start >= end) return false;

  *negative = (*start == '-');
  if (*negative || *start == '+') {
    ++start;
    if (start >= end) return false;
  }

  // The prefix is optional in base 16, but "0x" with nothing after it fails instead of reading as
  // 0.
  if (*base == 16) {
    if (end - start >= 2 && start[0] == '0' &&
        (start[1] == 'x' || start[1] == 'X')) {
      start += 2;
      if (start >= end) return false;
    }
  } else if (*base == 0) {
    // Base 0 lets the text choose: "0x1F" is read in base 16, "017" in base 8 and "17" in base 10.
    // *base is overwritten so that the digit loop gets the real base.
    if (end - start >= 2 && start[0] == '0' &&
        (start[1] == 'x' || start[1] == 'X')) {
      *base = 16;
      start += 2;
      if (start >= end) return false;
    } else if (start[0] == '0') {
      *base = 8;
      // For "0" alone this leaves an empty digit range, which the digit loops turn into 0 and
      // success.
      ++start;
    } else {
      *base = 10;
    }
  } else if (*base < 2 || *base > 36) {
    // The base later indexes the limit tables, whose filled entries are 2..36, so other values
    // have to stop here.
    return false;
  }
  *start_out = start;
  *end_out = end;
  return true;
}

// Accumulates upward and leaves a defined value on failure too: the digits read so far when a
// foreign byte stops it ("12x" gives 12), or the largest value on overflow.
template <typename T>
bool ParsePositiveDigits(const char* start, const char* end, int base,
                         T* value) {
  const T vmax = std::numeric_limits<T>::max();
  const T vmax_over_base = kBaseLimits<T>.max_over_base[base];
  T result = 0;
  for (; start < end; ++start) {
    const int digit = kDigitValues.value[static_cast<unsigned char>(*start)];
    if (digit >= base) {
      *value = result;
      return false;
    }
    // Each overflow test comes before the step it guards, since signed overflow is undefined. For
    // int32 "2147483648", the prefix 214748364 passes this test; times 10 it is 2147483640, which
    // exceeds 2147483647 - 8, so the second test catches the last digit.
    if (result > vmax_over_base) {
      *value = vmax;
      return false;
    }
    result *= base;
    if (result > vmax - digit) {
      *value = vmax;
      return false;
    }
    result += digit;
  }
  *value = result;
  return true;
}

// Mirrors ParsePositiveDigits but accumulates downward, because the smallest signed value has no
// positive counterpart. For int32 "-2147483648" the product -2147483640 is not below vmin + 8, so
// subtracting 8 lands exactly on vmin.
template <typename T>
bool ParseNegativeDigits(const char* start, const char* end, int base,
                         T* value) {
  const T vmin = std::numeric_limits<T>::min();
  const T vmin_over_base = kBaseLimits<T>.min_over_base[base];
  T result = 0;
  for (; start < end; ++start) {
    const int digit = kDigitValues.value[static_cast<unsigned char>(*start)];
    if (digit >= base) {
      *value = result;
      return false;
    }
    if (result < vmin_over_base) {
      *value = vmin;
      return false;
    }
    result *= base;
    if (result < vmin + digit) {
      *value = vmin;
      return false;
    }
    result -= digit;
  }
  *value = result;
  return true;
}

// The result is zeroed first, so a piece without digits, an unusable base or a '-' before an
// unsigned number leaves 0 behind. The base is a by-value parameter that ParseSignAndBase may
// replace.
template <typename T>
bool SafeStrToInt(StringPiece text, T* value, int base) {
  *value = 0;
  bool negative = false;
  const char* start = nullptr;
  const char* end = nullptr;
  if (!ParseSignAndBase(text, &base, &negative, &start, &end)) return false;
  if (!negative) return ParsePositiveDigits(start, end, base, value);
  if constexpr (std::is_unsigned<T>::value) {
    // Any '-' fails for an unsigned type, "-0" included.
    return false;
  } else {
    return ParseNegativeDigits(start, end, base, value);
  }
}

// The accepted forms are those of convert, which skips leading white space by itself. A range
// overflow does not count as failure: "1e999" read as a double stores infinity and returns true.
template <typename F>
bool SafeStrToFloat(StringPiece text, F* value,
                    F (*convert)(const char*, char**)) {
  if (text.empty()) {
    *value = 0;
    return false;
  }
  // The C library needs a terminated copy; short texts stay on the stack.
  char stack_buffer[32];
  std::unique_ptr<char[]> heap_buffer;
  char* buffer = stack_buffer;
  const size_t size = static_cast<size_t>(text.size());
  // A text of 31 bytes still fits on the stack with its terminator; 32 bytes go to the heap.
  // heap_buffer owns that block until the function returns, while buffer merely points at
  // whichever one is in use.
  if (size >= sizeof(stack_buffer)) {
    heap_buffer.reset(new char[size + 1]);
    buffer = heap_buffer.get();
  }
  memcpy(buffer, text.data(), size);
  buffer[size] = '\0';

  char* parsed_end = nullptr;
  *value = convert(buffer, &parsed_end);
  // A number must be there: white space alone is no number.
  if (parsed_end == buffer) return false;
  while (IsAsciiSpace(*parsed_end)) ++parsed_end;
  // The conversion and the white space after it must cover the whole piece:
  // a NUL byte inside it is not the end of the text.
  return parsed_end == buffer + size;
}

// The default is for text that holds no number at all. A number out of range yields the limit
// value that convert returns, and anything after the number is ignored.
template <typename T>
T ParseLeading(const char* text, T default_value,
               T (*convert)(const char*, char**, int), int base) {
  char* end = nullptr;
  const T value = convert(text, &end, base);
  return end == text ? default_value : value;
}

int64 StrToInt64(const char* text, char** end, int base) {
  return strtoll(text, end, base);
}
uint64 StrToUInt64(const char* text, char** end, int base) {
  return strtoull(text, end, base);
}

// A piece need not be terminated, so the conversion runs on a std::string copy and reports a byte
// count instead of a pointer into it. The count includes skipped white space: " 42x" uses 3 bytes.
// It is 0 when there is no number, and the result is then 0 as well.
template <typename T>
T ParseLeadingPiece(StringPiece text, int* used, int base,
                    T (*convert)(const char*, char**, int)) {
  const std::string copy = text.ToString();
  char* end = nullptr;
  const T value = convert(copy.c_str(), &end, base);
  const int consumed = static_cast<int>(end - copy.c_str());
  if (used != nullptr) *used = consumed;
  return consumed == 0 ? 0 : value;
}

// ---------------------------------------------------------------------------
// Integer formatting tables.

// "00", "01", ..., "99": entry n at bytes 2n and 2n + 1.
struct TwoDigits {
  char pair[200];
  constexpr TwoDigits() : pair() {
    for (int i = 0; i < 100; ++i) {
      // Entry 47, for example, puts '4' at byte 94 and '7' at byte 95.
      pair[2 * i] = static_cast<char>('0' + i / 10);
      pair[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr TwoDigits kTwoDigits;

// Each decimal digit followed by a NUL, for one 16-bit store.
struct DigitAndNul {
  // The entry is copied out as raw bytes, so the layout relies on little-endian order: 7 is
  // 0x0037, stored as 0x37 and then 0x00.
  uint16 entry[10];
  constexpr DigitAndNul() : entry() {
    for (int i = 0; i < 10; ++i) entry[i] = static_cast<uint16>('0' + i);
  }
};
constexpr DigitAndNul kDigitAndNul;

// Requires n below 100. It writes no terminator, so the caller has to follow it with another pair
// or a terminating store.
inline char* PutPair(char* p, uint32 n) {
  memcpy(p, &kTwoDigits.pair[2 * n], 2);
  return p + 2;
}

// Writes the last digit and the terminator; returns the terminator.
inline char* PutLastDigit(char* p, uint32 digit) {
  memcpy(p, &kDigitAndNul.entry[digit], 2);
  return p + 1;
}

// The bit pattern 0x7FEFFFFFFFFFFFF5: the largest double less ten units in
// the last place. Above it 15 digits may round to infinity.
double DoublePrecisionCheckMax() {
  const uint64 bits = 0x7FEFFFFFFFFFFFF5ULL;
  double d;
  memcpy(&d, &bits, sizeof(d));
  return d;
}

}  // namespace

// The C library's strtol and strtoul as they behave for a 32-bit long:
// strtol saturates at the 32-bit limits; strtoul saturates at 2^32 - 1 and
// negates a '-' number modulo 2^32.
int32 StrToInt32AsLong(const char* text, char** end, int base) {
  // The 64-bit result still shows by how much a number leaves the 32-bit range, so it can be
  // clamped: "3000000000" gives 2147483647. *end is set past all the digits even then.
  const long long v = strtoll(text, end, base);  // NOLINT(runtime/int)
  if (v > std::numeric_limits<int32>::max()) {
    return std::numeric_limits<int32>::max();
  }
  if (v < std::numeric_limits<int32>::min()) {
    return std::numeric_limits<int32>::min();
  }
  return static_cast<int32>(v);
}

uint32 StrToUint32AsLong(const char* text, char** end, int base) {
  const char* p = text;
  while (IsAsciiSpace(*p)) ++p;
  const bool negative = (*p == '-');
  // strtoull returns 2^64 - 1 both for that number and for overflow, and errno alone tells them
  // apart. It is cleared for the call and put back unless a range error occurred.
  const int saved_errno = errno;
  errno = 0;
  const uint64 v = strtoull(text, end, base);
  const bool range_error = (errno == ERANGE);
  if (!range_error) errno = saved_errno;
  const uint32 kMax = std::numeric_limits<uint32>::max();
  if (range_error) return kMax;
  // strtoull already negated a '-' number modulo 2^64.
  const uint64 magnitude = negative ? 0 - v : v;
  // For "-5", v is 2^64 - 5 and magnitude is 5, so the result is 2^32 - 5 = 4294967291. Testing v
  // itself would wrongly saturate such a small number.
  if (magnitude > kMax) return kMax;
  const uint32 m32 = static_cast<uint32>(magnitude);
  return negative ? 0u - m32 : m32;
}

// ---------------------------------------------------------------------------
// Strict parsers.

bool safe_strto32_base(StringPiece text, int32* value, int base) {
  // The type of value selects the overflow limits and decides whether a '-' is acceptable.
  return SafeStrToInt(text, value, base);
}

bool safe_strto64_base(StringPiece text, int64* value, int base) {
  return SafeStrToInt(text, value, base);
}

bool safe_strtou32_base(StringPiece text, uint32* value, int base) {
  return SafeStrToInt(text, value, base);
}

bool safe_strtou64_base(StringPiece text, uint64* value, int base) {
  return SafeStrToInt(text, value, base);
}

bool safe_strtof(StringPiece text, float* value) {
  return SafeStrToFloat<float>(text, value, &strtof);
}

bool safe_strtod(StringPiece text, double* value) {
  return SafeStrToFloat<double>(text, value, &strtod);
}

// The length selects which words are compared, so no comparison reads past the piece. White space
// is not trimmed: " t" fails. Unlike the number parsers, this one leaves *value untouched on
// failure.
bool safe_strtob(StringPiece text, bool* value) {
  CHECK(value != NULL) << "NULL output boolean given.";
  const char* p = text.data();
  switch (text.size()) {
    case 1:
      if (MemCaseCompare(p, "t", 1) == 0 || MemCaseCompare(p, "y", 1) == 0 ||
          *p == '1') {
        *value = true;
        return true;
      }
      if (MemCaseCompare(p, "f", 1) == 0 || MemCaseCompare(p, "n", 1) == 0 ||
          *p == '0') {
        *value = false;
        return true;
      }
      return false;
    case 2:
      if (MemCaseCompare(p, "no", 2) == 0) {
        *value = false;
        return true;
      }
      return false;
    case 3:
      if (MemCaseCompare(p, "yes", 3) == 0) {
        *value = true;
        return true;
      }
      return false;
    case 4:
      if (MemCaseCompare(p, "true", 4) == 0) {
        *value = true;
        return true;
      }
      return false;
    case 5:
      if (MemCaseCompare(p, "false", 5) == 0) {
        *value = false;
        return true;
      }
      return false;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Leading-value readers.

int32 ParseLeadingInt32(const char* text, int32 default_value) {
  // Base 0 honours prefixes, so "010" reads as 8 here but as 10 in ParseLeadingDecimalInt32.
  return ParseLeading<int32>(text, default_value, &StrToInt32AsLong, 0);
}

uint32 ParseLeadingUInt32(const char* text, uint32 default_value) {
  return ParseLeading<uint32>(text, default_value, &StrToUint32AsLong, 0);
}

int32 ParseLeadingDecimalInt32(const char* text, int32 default_value) {
  return ParseLeading<int32>(text, default_value, &StrToInt32AsLong, 10);
}

uint32 ParseLeadingDecimalUInt32(const char* text, uint32 default_value) {
  return ParseLeading<uint32>(text, default_value, &StrToUint32AsLong, 10);
}

uint64 ParseLeadingUInt64(const char* text, uint64 default_value) {
  return ParseLeading<uint64>(text, default_value, &StrToUInt64, 0);
}

int64 ParseLeadingInt64(const char* text, int64 default_value) {
  return ParseLeading<int64>(text, default_value, &StrToInt64, 0);
}

uint64 ParseLeadingHex64(const char* text, uint64 default_value) {
  return ParseLeading<uint64>(text, default_value, &StrToUInt64, 16);
}

int64 ParseLeadingDecimalInt64(const char* text, int64 default_value) {
  return ParseLeading<int64>(text, default_value, &StrToInt64, 10);
}

uint64 ParseLeadingDecimalUInt64(const char* text, uint64 default_value) {
  return ParseLeading<uint64>(text, default_value, &StrToUInt64, 10);
}

double ParseLeadingDouble(const char* text, double default_value) {
  // strtod sets errno on a range error but does not clear it on success, so a leftover value would
  // look like an error. With the test below, "1e999" gives the default here, where safe_strtod
  // stores infinity.
  errno = 0;
  char* end = nullptr;
  const double value = strtod(text, &end);
  if (end == text || errno != 0) return default_value;
  return value;
}

// Judges the whole leading run of letters and digits, not just a prefix: "yes, please" is true,
// while "yesterday" and "10" give the default. An empty run has length 0 and also gives the
// default.
bool ParseLeadingBool(StringPiece text, bool default_value) {
  StripLeadingWhiteSpace(&text);
  int length = 0;
  while (length < text.size() && IsAsciiAlnum(text[length])) ++length;
  const char* p = text.data();
  switch (length) {
    case 1:
      switch (p[0]) {
        case 'y':
        case 'Y':
        case '1':
          return true;
        case 'n':
        case 'N':
        case '0':
          return false;
        default:
          return default_value;
      }
    case 2:
      if (MemCaseCompare(p, "no", 2) == 0) return false;
      return default_value;
    case 3:
      if (MemCaseCompare(p, "yes", 3) == 0) return true;
      return default_value;
    case 4:
      if (MemCaseCompare(p, "true", 4) == 0) return true;
      return default_value;
    case 5:
      if (MemCaseCompare(p, "false", 5) == 0) return false;
      return default_value;
    default:
      return default_value;
  }
}

int32 ParseLeadingInt32Piece(StringPiece text, int* used, int base) {
  return ParseLeadingPiece<int32>(text, used, base, &StrToInt32AsLong);
}

int64 ParseLeadingInt64Piece(StringPiece text, int* used, int base) {
  return ParseLeadingPiece<int64>(text, used, base, &StrToInt64);
}

// ---------------------------------------------------------------------------
// Special formats.

bool HexStringToUInt64(StringPiece text, uint64* value) {
  // The digit test keeps out the signs, white space and "0x" prefix that the base-16 parser would
  // accept. Sixteen hex digits fill exactly 64 bits, so the parse cannot overflow. *value is not
  // written when this test fails.
  if (text.size() != 16 || !IsAllHexDigits(text.data(), text.size())) {
    return false;
  }
  return safe_strtou64_base(text, value, 16);
}

bool HexStringToUInt128(StringPiece text, uint128* value) {
  value->lo = 0;
  value->hi = 0;
  const int size = text.size();
  if (size == 0 || size > 32 || !IsAllHexDigits(text.data(), size)) {
    return false;
  }
  // The split is counted from the end of the text: of 20 digits, the last 16 go to lo and the
  // first 4 to hi. With 16 digits or fewer, hi keeps the 0 set above.
  const int low_digits = size < 16 ? size : 16;
  if (!safe_strtou64_base(text.substr(size - low_digits), &value->lo, 16)) {
    return false;
  }
  if (size > low_digits) {
    return safe_strtou64_base(text.substr(0, size - low_digits), &value->hi,
                              16);
  }
  return true;
}

// An empty range passes, so callers that need at least one digit have to check the size
// themselves.
bool IsAllHexDigits(const char* p, int len) {
  for (int i = 0; i < len; ++i) {
    if (!IsAsciiHexDigit(p[i])) return false;
  }
  return true;
}

namespace {

// Reads a mnemonic number into *value (0 on failure). On failure *bad is the
// upper-cased byte where the number stopped, or NUL when there was no number.
bool ReadMnemonicNumber(const char* text, uint64* value, char* bad) {
  *value = 0;
  *bad = '\0';
  if (text == nullptr) return false;
  char* end = nullptr;
  const uint64 number = strtoull(text, &end, 10);
  if (end == text) return false;  // no number at all
  if (*end == '\0') {
    *value = number;
    return true;
  }
  // A number was read and the byte after it is not NUL, so a *bad set from here on is not NUL
  // either. The caller relies on that to tell an unknown suffix from a missing number.
  char suffix = *end;
  if (suffix >= 'a' && suffix <= 'z') suffix = static_cast<char>(suffix - 32);
  int shift = 0;
  switch (suffix) {
    case 'K':
      // The shift makes the units powers of 1024: "3k" gives 3 << 10 = 3072.
      shift = 10;
      break;
    case 'M':
      shift = 20;
      break;
    case 'G':
      shift = 30;
      break;
    case 'T':
      shift = 40;
      break;
    default:
      *bad = suffix;
      return false;
  }
  *value = number << shift;
  return true;
}

}  // namespace

bool ParseMnemonicNumber(const char* text, uint64* value) {
  char bad;
  return ReadMnemonicNumber(text, value, &bad);
}

// Logs a failure and returns 0, which is also the result for "0". Callers that must tell the two
// apart need the two-argument form.
uint64 ParseMnemonicNumber(const char* text) {
  uint64 value;
  char bad;
  if (ReadMnemonicNumber(text, &value, &bad)) return value;
  // A NUL in bad means that no number was found. text may be null in this case, so it is replaced
  // before it reaches the stream.
  if (bad == '\0') {
    LOG(ERROR) << "Invalid mnemonic number: `" << (text ? text : "(null)")
               << "' does not start with a number.";
  } else {
    LOG(ERROR) << "Invalid mnemonic: `" << bad << "';"
               << " should be one of `K', `M', `G', and `T'.";
  }
  return 0;
}

namespace {

// Walks both texts together. Where both have a digit, it compares the whole digit runs as numbers;
// elsewhere it compares single unsigned bytes. So "a9" sorts before "a10", although '9' is greater
// than '1'.
int NaturalOrderCompareBytes(const char* a, size_t a_size, const char* b,
                             size_t b_size, bool zeros_matter) {
  size_t i = 0;
  size_t j = 0;
  while (i < a_size && j < b_size) {
    const unsigned char ca = a[i];
    const unsigned char cb = b[j];
    if (IsAsciiDigit(ca) && IsAsciiDigit(cb)) {
      size_t a_digits = i;
      while (a_digits < a_size && a[a_digits] == '0') ++a_digits;
      size_t b_digits = j;
      while (b_digits < b_size && b[b_digits] == '0') ++b_digits;
      size_t a_end = a_digits;
      while (a_end < a_size && IsAsciiDigit(a[a_end])) ++a_end;
      size_t b_end = b_digits;
      while (b_end < b_size && IsAsciiDigit(b[b_end])) ++b_end;
      const size_t a_length = a_end - a_digits;
      const size_t b_length = b_end - b_digits;
      // With leading zeros skipped, the run with more digits is the larger number, and for equal
      // lengths byte order is numeric order. Runs of any length can thus be compared without
      // conversion or overflow.
      if (a_length != b_length) return a_length < b_length ? -1 : 1;
      const int c =
          a_length == 0 ? 0 : memcmp(a + a_digits, b + b_digits, a_length);
      if (c != 0) return c < 0 ? -1 : 1;
      if (zeros_matter) {
        // Equal numbers with more leading zeros sort first: "007" has two against none in "7" and
        // gives -1. The decision is made at once, before any later text is looked at. Without
        // zeros_matter the two runs count as equal.
        const size_t a_zeros = a_digits - i;
        const size_t b_zeros = b_digits - j;
        if (a_zeros != b_zeros) return a_zeros > b_zeros ? -1 : 1;
      }
      i = a_end;
      j = b_end;
    } else {
      if (ca != cb) return ca < cb ? -1 : 1;
      ++i;
      ++j;
    }
  }
  // Everything up to the end of one text compared equal, so the text with bytes left over sorts
  // last.
  if (i < a_size) return 1;
  if (j < b_size) return -1;
  return 0;
}

}  // namespace

int NaturalOrderCompare(StringPiece a, StringPiece b, bool zeros_matter) {
  return NaturalOrderCompareBytes(a.data(), a.size(), b.data(), b.size(),
                                  zeros_matter);
}

int NaturalOrderCompare(const char* a, const char* b, bool zeros_matter) {
  return NaturalOrderCompareBytes(a, strlen(a), b, strlen(b), zeros_matter);
}

// ---------------------------------------------------------------------------
// Integer formatting.

char* FastUInt32ToBufferLeft(uint32 u, char* buffer) {
  // The buffer needs up to 11 bytes: ten digits and the terminator. The returned address of the
  // terminator lets callers append or compute the length.
  if (u < 10) return PutLastDigit(buffer, u);

  // An odd digit count writes its leading digit alone; the rest is pairs.
  uint32 digit;
  // 1234567 writes '1', leaves 234567 and asks for 6 more digits: 23, 45, 67. The number of pairs
  // comes from this count and not from what is left of u, so 1000005 keeps its inner zeros as '1',
  // 00, 00, 05.
  uint32 pair_digits;
  if (u >= 1000000000) {
    pair_digits = 10;
  } else if (u >= 100000000) {
    digit = u / 100000000;
    *buffer++ = static_cast<char>('0' + digit);
    u -= digit * 100000000;
    pair_digits = 8;
  } else if (u >= 10000000) {
    pair_digits = 8;
  } else if (u >= 1000000) {
    digit = u / 1000000;
    *buffer++ = static_cast<char>('0' + digit);
    u -= digit * 1000000;
    pair_digits = 6;
  } else if (u >= 100000) {
    pair_digits = 6;
  } else if (u >= 10000) {
    digit = u / 10000;
    *buffer++ = static_cast<char>('0' + digit);
    u -= digit * 10000;
    pair_digits = 4;
  } else if (u >= 1000) {
    pair_digits = 4;
  } else if (u >= 100) {
    digit = u / 100;
    *buffer++ = static_cast<char>('0' + digit);
    u -= digit * 100;
    pair_digits = 2;
  } else {
    pair_digits = 2;
  }

  uint32 pair;
  // On entry to a case u is below 10 to the power of pair_digits, which keeps each pair in the
  // table's range. Subtracting the written pair restores that condition for the case that follows.
  switch (pair_digits) {
    case 10:
      pair = u / 100000000;  // 10 to 42
      buffer = PutPair(buffer, pair);
      u -= pair * 100000000;
      [[fallthrough]];
    case 8:
      pair = u / 1000000;
      buffer = PutPair(buffer, pair);
      u -= pair * 1000000;
      [[fallthrough]];
    case 6:
      pair = u / 10000;
      buffer = PutPair(buffer, pair);
      u -= pair * 10000;
      [[fallthrough]];
    case 4:
      pair = u / 100;
      buffer = PutPair(buffer, pair);
      u -= pair * 100;
      [[fallthrough]];
    default:
      buffer = PutPair(buffer, u);
  }
  *buffer = '\0';
  return buffer;
}

char* FastInt32ToBufferLeft(int32 i, char* buffer) {
  uint32 u = static_cast<uint32>(i);
  if (i < 0) {
    *buffer++ = '-';
    // Negating in unsigned arithmetic also works for the smallest value: -2147483648 becomes
    // 2147483648, where negating i itself would overflow.
    u = 0u - u;
  }
  return FastUInt32ToBufferLeft(u, buffer);
}

char* FastUInt64ToBufferLeft(uint64 u64, char* buffer) {
  uint32 u32 = static_cast<uint32>(u64);
  if (u32 == u64) return FastUInt32ToBufferLeft(u32, buffer);

  // Splits off the low nine digits, which are written below with zeros kept. The terminator that
  // the 32-bit writer leaves after the upper part is overwritten by the next pair.
  const uint64 top = u64 / 1000000000;
  if (top == static_cast<uint32>(top)) {
    buffer = FastUInt32ToBufferLeft(static_cast<uint32>(top), buffer);
  } else {
    // Here the upper part exceeds 32 bits, so two more digits are cut off. The quotient is at most
    // 184467440, which fits, and top % 100 then supplies the two digits.
    buffer = FastUInt32ToBufferLeft(static_cast<uint32>(u64 / 100000000000ULL),
                                    buffer);
    buffer = PutPair(buffer, static_cast<uint32>(top % 100));
  }

  // The low nine digits, zero-padded.
  u32 = static_cast<uint32>(u64 - top * 1000000000);
  // Four pairs and a single digit make up the nine. 5000000000 has top = 5 and a remainder of 0,
  // so '5' is followed by four times 00 and a last 0.
  uint32 pair = u32 / 10000000;
  buffer = PutPair(buffer, pair);
  u32 -= pair * 10000000;
  pair = u32 / 100000;
  buffer = PutPair(buffer, pair);
  u32 -= pair * 100000;
  pair = u32 / 1000;
  buffer = PutPair(buffer, pair);
  u32 -= pair * 1000;
  pair = u32 / 10;
  buffer = PutPair(buffer, pair);
  u32 -= pair * 10;
  return PutLastDigit(buffer, u32);
}

char* FastInt64ToBufferLeft(int64 i, char* buffer) {
  uint64 u = static_cast<uint64>(i);
  if (i < 0) {
    *buffer++ = '-';
    u = 0 - u;
  }
  return FastUInt64ToBufferLeft(u, buffer);
}

// Returns the number of digits, or 0 when they do not fit with a terminator. The two cannot be
// confused, since the value 0 writes "0" and returns 1. 1295 gives "zz", and 14 bytes are enough
// for the largest value.
size_t UInt64ToBase36Buffer(uint64 value, size_t buf_size, char* buffer) {
  CHECK(buf_size > 0);
  CHECK(buffer);
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  char* const end = buffer + buf_size - 1;
  *end = '\0';
  char* p = end;
  // Digits come out lowest first, so they are written backward from the end of the buffer. Testing
  // at the bottom of the loop makes the value 0 produce its one digit.
  do {
    if (p == buffer) return 0;
    *--p = kDigits[value % 36];
    value /= 36;
  } while (value != 0);
  const size_t digits = static_cast<size_t>(end - p);
  // Source and target may overlap, hence memmove; the extra byte carries the terminator along.
  memmove(buffer, p, digits + 1);
  return digits;
}

std::string UInt64ToHexString(uint64 value) {
  char buffer[17];
  snprintf(buffer, sizeof(buffer), "%016llx",
           static_cast<unsigned long long>(value));  // NOLINT(runtime/int)
  return std::string(buffer);
}

std::string UInt128ToHexString(uint128 value) {
  return StrCat(HexValue(Uint128High64(value), 16),
                HexValue(Uint128Low64(value), 16));
}

// ---------------------------------------------------------------------------
// Floating-point formatting.

char* DoubleToBuffer(double value, char* buffer) {
  static const double kDoublePrecisionCheckMax = DoublePrecisionCheckMax();
  // Comparisons with NaN are false, so NaN skips the short form, as do the infinities and values
  // too close to the largest double.
  if (std::fabs(value) <= kDoublePrecisionCheckMax) {
    int snprintf_result =
        snprintf(buffer, kFastToBufferSize, "%.*g", DBL_DIG, value);
    CHECK(snprintf_result > 0 && snprintf_result < kFastToBufferSize);
    // Keeps the short text if it reads back as the same double. 0.1 stays "0.1", but the double
    // sum of 0.1 and 0.2 prints as "0.3", which reads back differently, so it is printed again as
    // "0.30000000000000004".
    if (strtod(buffer, nullptr) == value) return buffer;
  }
  int snprintf_result =
      snprintf(buffer, kFastToBufferSize, "%.*g", DBL_DIG + 2, value);
  // A result as large as the buffer size would mean that snprintf cut the text short, so it ends
  // the program instead of being returned.
  CHECK(snprintf_result > 0 && snprintf_result < kFastToBufferSize);
  return buffer;
}

char* FloatToBuffer(float value, char* buffer) {
  int snprintf_result = snprintf(buffer, kFastToBufferSize, "%.*g", FLT_DIG,
                                 static_cast<double>(value));
  CHECK(snprintf_result > 0 && snprintf_result < kFastToBufferSize);
  float parsed_value;
  // 16777216 first prints as "1.67772e+07", which reads back as 16777200, so it is printed again
  // in full. NaN equals nothing, itself included, and also takes the second format.
  if (safe_strtof(buffer, &parsed_value) && parsed_value == value) {
    return buffer;
  }
  // Eight digits: the text of messages and diagnostics, which nothing reads
  // back (a few floats need nine to read back exactly).
  snprintf_result = snprintf(buffer, kFastToBufferSize, "%.*g", FLT_DIG + 2,
                             static_cast<double>(value));
  CHECK(snprintf_result > 0 && snprintf_result < kFastToBufferSize);
  return buffer;
}

std::string DoubleToString(double value) {
  char buffer[kFastToBufferSize];
  return std::string(DoubleToBuffer(value, buffer));
}

std::string FloatToString(float value) {
  char buffer[kFastToBufferSize];
  return std::string(FloatToBuffer(value, buffer));
}

std::string BoolToString(bool value) { return value ? "true" : "false"; }

std::string Int64ToMnemonicString(int64 value) {
  const char* sign = value < 0 ? "-" : "";
  int64 magnitude;
  // The smallest value cannot be negated in 64 bits, so the largest one stands in for its
  // magnitude. The text is then "-8388607T".
  if (value == std::numeric_limits<int64>::min()) {
    magnitude = std::numeric_limits<int64>::max();
  } else {
    magnitude = value < 0 ? -value : value;
  }
  static const struct {
    int shift;
    const char* suffix;
  } kUnits[] = {{40, "T"}, {30, "G"}, {20, "M"}, {10, "K"}};
  int64 number = magnitude;
  const char* suffix = "";
  for (const auto& unit : kUnits) {
    // A unit is used from two of it upward, and the rest is cut off: 1536 stays "1536", 2048 gives
    // "2K" and so does 3000.
    if ((magnitude >> unit.shift) > 1) {
      number = magnitude >> unit.shift;
      suffix = unit.suffix;
      break;
    }
  }
  return StringPrintf("%s%lld%s", sign,
                      static_cast<long long>(number),  // NOLINT(runtime/int)
                      suffix);
}

std::string SimpleItoa(int32 value) {
  // Room for a sign, ten digits and the terminator. The string is built from the range up to the
  // returned pointer, which leaves the terminator out.
  char buffer[12];
  return std::string(buffer, FastInt32ToBufferLeft(value, buffer));
}

std::string SimpleItoa(uint32 value) {
  char buffer[11];
  return std::string(buffer, FastUInt32ToBufferLeft(value, buffer));
}

std::string SimpleItoa(int64 value) {
  char buffer[22];
  return std::string(buffer, FastInt64ToBufferLeft(value, buffer));
}

std::string SimpleItoa(uint64 value) {
  char buffer[21];
  return std::string(buffer, FastUInt64ToBufferLeft(value, buffer));
}

namespace {

// A read position in a text that is NUL-terminated (remaining -1) or of
// known length (remaining counts the bytes left).
class Cursor {
 public:
  Cursor(const char* text, ptrdiff_t len) : p_(text), remaining_(len) {}

  // The count is tested first, so that the byte after an unterminated text is not read. A NUL ends
  // the text even when the count says that more follows.
  bool Exhausted() const { return remaining_ == 0 || *p_ == '\0'; }
  // The next byte; only when not exhausted.
  char Peek() const { return *p_; }
  bool At(char c) const { return !Exhausted() && *p_ == c; }
  const char* position() const { return p_; }

  // Call only when not exhausted: a count of 0 would drop to -1, the mark for a NUL-terminated
  // text, and reading would run on.
  void Consume() {
    ++p_;
    if (remaining_ != -1) --remaining_;
  }
  // Steps back over one byte that was already consumed, by Consume or as the last byte of a
  // number.
  void GiveBack() {
    --p_;
    if (remaining_ != -1) ++remaining_;
  }

  // Reads the longest number strtod accepts, when one starts here with '+',
  // '-', '.' or a digit. On success stores it, moves past it and tells
  // whether its text ended in '.'.
  bool ReadNumber(double* value, bool* ends_in_dot) {
    if (Exhausted()) return false;
    const char c = *p_;
    // strtod would also skip white space and accept a bare "inf" or "nan"; this test keeps those
    // from starting a bound.
    if (c != '+' && c != '-' && c != '.' && !(c >= '0' && c <= '9')) {
      return false;
    }
    double v;
    ptrdiff_t used;
    if (remaining_ == -1) {
      char* end;
      v = strtod(p_, &end);
      used = end - p_;
    } else {
      // The text need not be terminated: convert a terminated copy.
      std::unique_ptr<char[]> copy(new char[remaining_ + 1]);
      memcpy(copy.get(), p_, remaining_);
      copy[remaining_] = '\0';
      char* end;
      v = strtod(copy.get(), &end);
      used = end - copy.get();
    }
    if (used == 0) return false;
    *value = v;
    *ends_in_dot = p_[used - 1] == '.';
    p_ += used;
    if (remaining_ != -1) remaining_ -= used;
    return true;
  }

 private:
  const char* p_;
  ptrdiff_t remaining_;
};

// strchr finds the terminator when asked for NUL, so NUL is excluded first. A null set counts as
// empty.
inline bool InSet(const char* set, char c) {
  return set != nullptr && c != '\0' && strchr(set, c) != nullptr;
}

// Whether the range may end at the cursor; sets *end.
bool EndTest(const Cursor& cursor, bool currency, bool two_bounds,
             const DoubleRangeOptions& opts, const char** end,
             bool* has_currency) {
  // This can only switch the flag on; ParseDoubleRange clears it at its start when currency is
  // allowed.
  if (currency && has_currency != nullptr) *has_currency = true;
  *end = cursor.position();
  if (cursor.Exhausted()) return opts.end_of_text_ok;
  if (!InSet(opts.terminators, cursor.Peek())) return false;
  if (two_bounds && cursor.Peek() == '.') --*end;
  return true;
}

}  // namespace

// Reads an optional bound, a separator and another optional bound, or a comparator with one bound,
// and leaves the final verdict to EndTest. On a false result *from and *to may already hold
// numbers that were read, and *end is written only if the scan got as far as EndTest.
bool ParseDoubleRange(const char* text, ptrdiff_t len, const char** end,
                      double* from, double* to, bool* has_currency,
                      const DoubleRangeOptions& opts) {
  if (!opts.keep_unbounded_values) {
    *from = -std::numeric_limits<double>::infinity();
    *to = std::numeric_limits<double>::infinity();
  }
  // The first number is stored in *from before it is known whether "-5" means an upper bound. If
  // it does, the number moves to *to and this value goes back into *from.
  const double initial_from = *from;
  if (has_currency != nullptr && opts.currency_allowed) *has_currency = false;

  assert(len >= -1);
  assert(opts.separators && (*opts.separators != '\0'));
  // These bytes could belong to a number or mark a currency, so as separators they would be
  // ambiguous. '-' and '.' are allowed and get special treatment below.
  assert(strpbrk(opts.separators, "+0123456789eE$") == nullptr);
  assert(opts.num_required_bounds <= 2);

  // A missing text reads as an empty one.
  Cursor cursor(text == nullptr ? "" : text, text == nullptr ? 0 : len);
  bool ends_in_dot = false;

  // One-sided form: "<3", "<=3", ">3", ">=3".
  if (opts.comparators_allowed && (cursor.At('<') || cursor.At('>'))) {
    double* target = cursor.Peek() == '<' ? to : from;
    cursor.Consume();
    // The '=' makes no difference to the result: "<3" and "<=3" both set *to to 3.
    if (cursor.At('=')) cursor.Consume();
    if (opts.currency_allowed && cursor.At('$')) {
      cursor.Consume();
      if (has_currency != nullptr) *has_currency = true;
    }
    if (cursor.Exhausted()) return false;
    if (opts.question_mark_unbounded && cursor.At('?')) {
      cursor.Consume();
    } else if (!cursor.ReadNumber(target, &ends_in_dot)) {
      return false;
    }
    return EndTest(cursor, false, false, opts, end, has_currency);
  }

  // Two-bound form.
  bool currency = false;
  if (opts.currency_allowed && cursor.At('$')) {
    cursor.Consume();
    currency = true;
  }

  bool first_present = false;
  bool leading_dash = false;
  bool trailing_dot = false;
  if (cursor.Exhausted()) {
    // absent
  } else if (opts.question_mark_unbounded && cursor.At('?')) {
    cursor.Consume();
    first_present = true;
  } else {
    // A '-' here can be the separator of a range without a lower bound ("-5"), or the sign of the
    // first number ("-5-10"). It is skipped for now, and whether a separator follows the number
    // decides. The copy allows a return to the dash if no number follows, as in "-$5". When both
    // bounds are required it can only be a sign, and ReadNumber takes it.
    const Cursor before_dash = cursor;
    if (InSet(opts.separators, '-') && !currency &&
        opts.num_required_bounds < 2 && cursor.At('-')) {
      leading_dash = true;
      cursor.Consume();
    }
    if (cursor.ReadNumber(from, &ends_in_dot)) {
      first_present = true;
      if (ends_in_dot && InSet(opts.separators, '.')) {
        // strtod takes "5." from "5..10". Giving the dot back lets the separator step below see
        // both dots.
        cursor.GiveBack();
        trailing_dot = true;
      }
    } else {
      // A lone '-' is then read as the separator.
      cursor = before_dash;
    }
  }
  if (!first_present) {
    if (opts.num_required_bounds == 2) return false;
    if (currency) {
      // A '$' with no number after it is no currency mark. It is put back, so the range can end
      // there only if '$' is a terminator.
      cursor.GiveBack();
      currency = false;
    }
  }

  bool separator = false;
  if (!cursor.Exhausted() && InSet(opts.separators, cursor.Peek())) {
    const char c = cursor.Peek();
    cursor.Consume();
    separator = true;
    if (c == '.') {
      if (cursor.At('.')) {
        // ".." and, after a number that ended in '.', "..." separate too.
        cursor.Consume();
        if (trailing_dot && cursor.At('.')) cursor.Consume();
      } else if (!cursor.Exhausted() && InSet(opts.separators, cursor.Peek())) {
        // In "5.-10" the dot belongs to the first number and the '-' is the actual separator.
        cursor.Consume();
      } else {
        // A single dot does not separate. For "5." the dot is given back here and then skipped as
        // part of the number by the trailing_dot step below.
        cursor.GiveBack();
        separator = false;
      }
    }
  }

  if (!separator) {
    if (trailing_dot) cursor.Consume();
    if (leading_dash && first_present) {
      // "-5": a range with only an upper bound.
      *to = *from;
      *from = initial_from;
    } else if (opts.separator_required || opts.num_required_bounds == 2 ||
               (opts.num_required_bounds == 1 && !first_present)) {
      return false;
    }
    return EndTest(cursor, currency, true, opts, end, has_currency);
  }

  // A separator followed the number, so the skipped dash was its sign: "-5-10" runs from -5 to 10.
  if (leading_dash && first_present) *from = -*from;
  bool second_currency = false;
  // A '$' on the second bound counts only if the first had one or was absent: "$5-$10" and "-$10"
  // qualify, while in "5-$10" the '$' is not consumed.
  if ((currency || (opts.currency_allowed && !first_present)) &&
      cursor.At('$')) {
    cursor.Consume();
    second_currency = true;
  }
  bool second_present = false;
  if (opts.question_mark_unbounded && cursor.At('?')) {
    cursor.Consume();
    second_present = true;
  } else {
    second_present = cursor.ReadNumber(to, &ends_in_dot);
  }
  const uint32 present = (first_present ? 1 : 0) + (second_present ? 1 : 0);
  // An open end such as "5-" has one bound present, so it passes when at most one is required, and
  // *to keeps its unbounded value.
  if (present < opts.num_required_bounds) return false;
  if (second_currency && !second_present) {
    cursor.GiveBack();
    second_currency = false;
  }
  return EndTest(cursor, currency || second_currency, true, opts, end,
                 has_currency);
}
