/*
 * Inspects, edits, splits, parses and formats text byte by byte, in free functions that keep no
 * state between calls. Functions taking a string pointer edit in place, and the others return new
 * values. Two splitting rules exist side by side: CutAtEvery keeps empty pieces so that number
 * lists keep their positions, while SplitWith drops them for the Split family. 32-bit integer
 * parsing goes through ParseInt32, which clamps to the int32 limits. The StringTo conversions
 * report no error and give 0 or false for text they cannot read.
 */
#include "zovoru/kelvo/engine/common/core/string_utils.h"

#include <cstdlib>
#include <limits>

#include "strings/numbers.h"
#include "strings/stringprintf.h"

namespace zovoru {
namespace kelvo {
namespace {

// Both limits are held as int64 so that a wide strtoll result is compared with them before it is
// narrowed.
constexpr int64 kInt32Max = std::numeric_limits<int32>::max();
constexpr int64 kInt32Min = std::numeric_limits<int32>::min();

// strtoll in base 10 held to the 32-bit limits, as strtol on a platform with
// a 32-bit long. `end` receives strtoll's end pointer when not null.
int32 ParseInt32(const char* text, const char** end) {
  // The common case, a '-' or none and at most nine digits that a non-digit
  // follows, read here: strtoll gives the same value and end.
  {
    const char* at = text;
    const bool negative = *at == '-';
    if (negative) ++at;
    const char* const digits = at;
    int32 value = 0;
    // Nine digits cannot overflow, as 999999999 is below 2147483647.
    while (at - digits < 9 && *at >= '0' && *at <= '9') {
      value = value * 10 + (*at - '0');
      ++at;
    }
    // A lone '-', a leading blank or '+', or a tenth digit fails this test and is parsed again
    // from the start by strtoll. The terminating NUL counts as a non-digit, so "42" is finished
    // here.
    if (at != digits && !(*at >= '0' && *at <= '9')) {
      if (end != nullptr) *end = at;
      return negative ? -value : value;
    }
  }
  char* stop = nullptr;
  const long long value = std::strtoll(text, &stop, 10);  // NOLINT
  if (end != nullptr) *end = stop;
  // Clamping comes before the cast: "4294967296" gives 2147483647, where a bare cast would give 0.
  // Beyond 64 bits strtoll returns its own limit, which ends up clamped here too.
  if (value > kInt32Max) return static_cast<int32>(kInt32Max);
  if (value < kInt32Min) return static_cast<int32>(kInt32Min);
  return static_cast<int32>(value);
}

// Cuts the text at every separator, keeping empty pieces.
std::vector<std::string> CutAtEvery(const std::string& text, char separator) {
  // N separators give N + 1 pieces: "a,,b" gives "a", "" and "b", and an empty text gives one
  // empty piece.
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t found = text.find(separator, start);
    if (found == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, found - start));
    start = found + 1;
  }
}

// Splits at the positions `find_next(text, start)` reports, dropping empty
// pieces.
template <typename FindNext>
std::vector<std::string> SplitWith(const std::string& text,
                                   FindNext find_next) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // The loop ends at the end of the text, so a trailing separator adds no piece: ",a,,b," gives
  // "a" and "b".
  while (start < text.size()) {
    const size_t found = find_next(text, start);
    if (found == std::string::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    if (found > start) pieces.push_back(text.substr(start, found - start));
    // Steps over one character, so find_next must report separators that are one character long.
    start = found + 1;
  }
  return pieces;
}

}  // namespace

// ---------------------------------------------------------------------------
// Inspection.

bool Contains(const std::string& text, char c) {
  return text.find(c) != std::string::npos;
}

// An empty part is found in every text, the empty one included.
bool ContainsSubstring(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

char FirstChar(const std::string& text) {
  return text.empty() ? '\0' : text.front();
}

char LastChar(const std::string& text) {
  return text.empty() ? '\0' : text.back();
}

bool IsUnescapedQuote(const std::string& text, int position) {
  if (position < 0 || static_cast<size_t>(position) >= text.size() ||
      text[position] != '"') {
    return false;
  }
  // Backslashes escape each other in pairs, so only an odd run escapes the quote: after one
  // backslash the quote is escaped, after two it is not.
  int backslashes = 0;
  for (int i = position - 1; i >= 0 && text[i] == '\\'; --i) ++backslashes;
  return backslashes % 2 == 0;
}

bool IsNewline(char c) { return c == '\n' || c == '\r'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// ---------------------------------------------------------------------------
// Editing in place.

void StripWhitespace(std::string* text) {
  const size_t last = text->find_last_not_of(" \t\r\n");
  if (last == std::string::npos) {
    text->clear();
    return;
  }
  // The tail goes first because `last` is an index into the uncut text. Line ends are stripped
  // only at the back; at the front just spaces and tabs go. A character that is not whitespace is
  // known to remain, so the search below finds a position.
  text->erase(last + 1);
  text->erase(0, text->find_first_not_of(" \t"));
}

// The two ends are handled independently, so an unpaired quote is removed too. The second
// emptiness check is needed for a text that was a single quote character.
void StripQuotes(std::string* text) {
  if (!text->empty() && text->front() == '"') text->erase(0, 1);
  if (!text->empty() && text->back() == '"') text->pop_back();
}

void StripSingleQuote(std::string* text, bool at_front) {
  if (text->empty()) return;
  if (at_front) {
    if (text->front() == '\'') text->erase(0, 1);
  } else if (text->back() == '\'') {
    text->pop_back();
  }
}

// Unlike StripQuotes, this needs the same quote character at both ends, and the size check keeps
// one character from serving as both.
void StripMatchingQuotes(std::string* text, const std::string& quote_chars) {
  if (text->size() < 2 || text->front() != text->back() ||
      !Contains(quote_chars, text->front())) {
    return;
  }
  text->pop_back();
  text->erase(0, 1);
}

void RemoveAll(std::string* text, char c) {
  std::string kept;
  kept.reserve(text->size());
  for (char ch : *text) {
    if (ch != c) kept.push_back(ch);
  }
  text->swap(kept);
}

void ReplaceAll(std::string* text, const std::string& from,
                const std::string& to) {
  // find matches an empty pattern at every position, so the loop below would not end.
  if (from.empty()) return;
  size_t position = 0;
  while ((position = text->find(from, position)) != std::string::npos) {
    text->replace(position, from.size(), to);
    // Continues behind the inserted text, so replacing "a" with "aa" does not match its own output
    // again.
    position += to.size();
  }
}

// ---------------------------------------------------------------------------
// Substrings.

std::string SubstringAfter(const std::string& text, char separator) {
  const size_t found = text.find(separator);
  // A missing separator gives an empty string here, while the SubstringBefore functions give the
  // whole text.
  return found == std::string::npos ? std::string() : text.substr(found + 1);
}

std::string SubstringAfter(const std::string& text,
                           const std::string& separator) {
  const size_t found = text.find(separator);
  return found == std::string::npos ? std::string()
                                    : text.substr(found + separator.size());
}

std::string SubstringBefore(const std::string& text, char separator) {
  // find returns npos when there is no separator, and substr takes npos as everything up to the
  // end.
  return text.substr(0, text.find(separator));
}

std::string SubstringBefore(const std::string& text,
                            const std::string& separator) {
  return text.substr(0, text.find(separator));
}

std::string SubstringBeforeLast(const std::string& text, char separator) {
  // Cuts at the last separator: "a/b/c" gives "a/b" for '/'.
  return text.substr(0, text.rfind(separator));
}

std::string SubstringBeforeLast(const std::string& text,
                                const std::string& separator) {
  return text.substr(0, text.rfind(separator));
}

// ---------------------------------------------------------------------------
// Splitting, joining and lists.

std::vector<std::string> Split(const std::string& text, char separator) {
  return SplitWith(text, [separator](const std::string& t, size_t start) {
    return t.find(separator, start);
  });
}

std::vector<std::string> Split(const std::string& text,
                               const std::string& separators) {
  // Each character of `separators` splits on its own; the string is not matched as a whole.
  return SplitWith(text, [&separators](const std::string& t, size_t start) {
    return t.find_first_of(separators, start);
  });
}

// Braces are removed at every depth, not just the outer pair, so "{a,{b,c}}" with ',' gives the
// flat list "a", "b", "c".
std::vector<std::string> SplitBraced(const std::string& text, char separator) {
  std::string unbraced = text;
  RemoveAll(&unbraced, '{');
  RemoveAll(&unbraced, '}');
  return Split(unbraced, separator);
}

std::string Join(const std::vector<std::string>& parts,
                 const std::string& separator) {
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += separator;
    joined += parts[i];
  }
  return joined;
}

std::string JoinWithSpaces(const std::vector<std::string>& parts) {
  return Join(parts, " ");
}

std::vector<std::string> ExtractQuoted(const std::string& text) {
  std::vector<std::string> quoted;
  size_t position = 0;
  for (;;) {
    const size_t open = text.find('"', position);
    if (open == std::string::npos) break;
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos) {
      // An unclosed quote yields the rest of the text. Backslashes have no meaning here, so an
      // escaped quote also opens or closes a piece.
      quoted.push_back(text.substr(open + 1));
      break;
    }
    quoted.push_back(text.substr(open + 1, close - open - 1));
    position = close + 1;
  }
  return quoted;
}

std::vector<float> ParseFloatList(const std::string& text) {
  std::string trimmed = text;
  StripWhitespace(&trimmed);
  std::vector<float> values;
  if (trimmed.empty()) return values;
  // Every single space separates, and atof reads an empty piece as 0, so "1  2" with two spaces
  // gives 1, 0, 2. Stripping first keeps spaces at the ends from adding such zeros.
  for (const std::string& piece : CutAtEvery(trimmed, ' ')) {
    values.push_back(static_cast<float>(std::atof(piece.c_str())));
  }
  return values;
}

std::vector<int32> ParseIntList(const std::string& text, char separator) {
  std::string trimmed = text;
  StripWhitespace(&trimmed);
  std::vector<int32> values;
  if (trimmed.empty()) return values;
  // Empty pieces become 0, so "1,,3" with ',' gives 1, 0, 3.
  for (const std::string& piece : CutAtEvery(trimmed, separator)) {
    values.push_back(StringToInt(piece));
  }
  return values;
}

std::vector<char> ToCharVector(const std::string& text) {
  return std::vector<char>(text.begin(), text.end());
}

// ---------------------------------------------------------------------------
// Case mapping.

std::string ToLower(const std::string& text) {
  // Maps ASCII letters only and leaves other bytes alone, so multi-byte UTF-8 characters pass
  // through unchanged.
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string ToUpper(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// ---------------------------------------------------------------------------
// Conversions to text.

std::string ToString(float value, int decimals) {
  // The precision comes from `decimals`; printf treats a negative one as absent and prints six
  // decimals.
  return StringPrintf("%.*f", decimals, static_cast<double>(value));
}

std::string ToString(double value, int decimals) {
  return StringPrintf("%.*f", decimals, value);
}

std::string ToString(float value) {
  return StringPrintf("%f", static_cast<double>(value));
}

std::string ToString(double value) { return StringPrintf("%f", value); }

// Widening to int picks the numeric overload, so the value 65 prints as "65"; plain char is a
// separate type whose overload returns the character itself.
std::string ToString(signed char value) { return ToString(int{value}); }

std::string ToString(short value) {  // NOLINT(runtime/int)
  return ToString(int{value});
}

std::string ToString(int value) { return StringPrintf("%d", value); }

std::string ToString(unsigned char value) {
  return ToString(static_cast<unsigned int>(value));
}

std::string ToString(unsigned short value) {  // NOLINT(runtime/int)
  return ToString(static_cast<unsigned int>(value));
}

std::string ToString(unsigned int value) { return StringPrintf("%u", value); }

std::string ToString(long value) {  // NOLINT(runtime/int)
  // A 64-bit value needs at most 20 characters, sign included, plus the terminating NUL.
  char buffer[32];
  FastInt64ToBufferLeft(static_cast<int64>(value), buffer);
  return buffer;
}

std::string ToString(long long value) {  // NOLINT(runtime/int)
  char buffer[32];
  FastInt64ToBufferLeft(static_cast<int64>(value), buffer);
  return buffer;
}

std::string ToString(unsigned long value) {  // NOLINT(runtime/int)
  char buffer[32];
  FastUInt64ToBufferLeft(static_cast<uint64>(value), buffer);
  return buffer;
}

std::string ToString(unsigned long long value) {  // NOLINT(runtime/int)
  char buffer[32];
  FastUInt64ToBufferLeft(static_cast<uint64>(value), buffer);
  return buffer;
}

std::string ToString(char c) { return std::string(1, c); }

std::string ToString(const std::string& text) { return text; }

std::string ToScientificString(float value) {
  return StringPrintf("%e", static_cast<double>(value));
}

// ---------------------------------------------------------------------------
// Number parsing.

int32 StringToInt(const std::string& text) {
  return ParseInt32(text.c_str(), nullptr);
}

int32 CStringToInt(const char* text) { return ParseInt32(text, nullptr); }

int64 StringToInt64(const std::string& text) {
  // Out-of-range text gives the nearest int64 limit, as strtoll does.
  return std::strtoll(text.c_str(), nullptr, 10);
}

double StringToDouble(const std::string& text) {
  return std::strtod(text.c_str(), nullptr);
}

float StringToFloat(const std::string& text) {
  return static_cast<float>(StringToDouble(text));
}

bool StringToBool(const std::string& text) {
  const std::string lower = ToLower(text);
  // Case is ignored, but other spellings such as "1" or "yes" are false.
  return lower == "t" || lower == "true";
}

bool IsInt(const std::string& text) {
  const char* end = nullptr;
  // A clamped number cannot be told from a real limit, so both limits are refused, even the
  // literal "2147483647". Comparing the end pointer with the full size refuses trailing
  // characters, as in "12a".
  const int32 value = ParseInt32(text.c_str(), &end);
  return end == text.c_str() + text.size() && value != kInt32Max &&
         value != kInt32Min;
}

bool IsFloat(const std::string& text) {
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  // Accepts whatever strtod consumes whole, including "1e5", "inf" and "nan"; a trailing space is
  // refused.
  return end == text.c_str() + text.size();
}

// ---------------------------------------------------------------------------
// Quoting and escaping.

std::string QuoteString(const std::string& text) {
  std::string quoted;
  // Room for the worst case, every character escaped plus the two outer quotes.
  quoted.reserve(2 * text.size() + 2);
  quoted.push_back('"');
  for (char c : text) {
    if (c == '\\' || c == '"') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string UnescapeString(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  bool escape_pending = false;
  for (char c : text) {
    if (!escape_pending) {
      if (c == '\\') {
        escape_pending = true;
      } else {
        plain.push_back(c);
      }
      continue;
    }
    // Only an escaped quote or backslash loses its backslash; for others it is put back, so a
    // backslash followed by 'n' stays two characters and does not become a newline.
    if (c != '"' && c != '\\') plain.push_back('\\');
    plain.push_back(c);
    escape_pending = false;
  }
  return plain;
}

std::string EscapeChars(std::string text, const std::string& chars) {
  if (text.empty() || chars.empty() ||
      text.find_first_of(chars) == std::string::npos) {
    return text;
  }
  std::string escaped;
  escaped.reserve(text.size() + text.size() / 2);
  for (char c : text) {
    // A backslash already in the text is escaped only if `chars` contains it, so a caller that
    // needs to reverse the result must include it.
    if (Contains(chars, c)) escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

}  // namespace kelvo
}  // namespace zovoru
