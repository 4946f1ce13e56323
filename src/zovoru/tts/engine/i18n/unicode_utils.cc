/*
 * Walks UTF-8 text character by character and turns it into pieces, offsets, code points or
 * reversed text, and encodes code points back. Those walks share one loop that relies on the
 * string's terminating NUL. Repairing malformed text and classifying letter case decode with an
 * explicit length instead, the latter only after the whole input has passed a validity check.
 */
#include "zovoru/tts/engine/i18n/unicode_utils.h"

#include <cwctype>

#include "base/logging.h"
#include "i18n/utf8/rune_properties.h"
#include "i18n/utf8/utf8.h"

namespace zovoru {
namespace tts {

namespace {

// Calls fn(offset, length, code_point) for every character of text.
template <typename Fn>
void ForEachCharacter(const std::string& text, Fn fn) {
  // DecodeRune gets no length. The NUL that c_str() guarantees after the last byte stops a
  // sequence cut off at the end, so "\xE2\x82" is read as two bad bytes and not continued past the
  // string.
  const char* data = text.c_str();
  size_t offset = 0;
  // Bounded by size and not by a NUL, so a NUL inside the text is visited as a character too.
  while (offset < text.size()) {
    int code_point;
    const int n = DecodeRune(&code_point, data + offset);
    fn(static_cast<int>(offset), n, code_point);
    offset += n;
  }
}

}  // namespace

std::vector<std::string> SplitUtf8Characters(const std::string& text) {
  std::vector<std::string> chars;
  // The byte count is an upper bound on the characters, since each takes at least one byte.
  chars.reserve(text.size());
  ForEachCharacter(text, [&](int offset, int n, int) {
    chars.push_back(text.substr(offset, n));
  });
  return chars;
}

bool DecodeUnicodeChar(const char* text, int* offset, int* code_point) {
  *offset += DecodeRune(code_point, text + *offset);
  return true;
}

std::vector<int> Utf8CharOffsets(const std::string& text) {
  std::vector<int> offsets;
  offsets.reserve(text.size());
  ForEachCharacter(text,
                   [&](int offset, int, int) { offsets.push_back(offset); });
  return offsets;
}

std::vector<int> Utf8ToCodepoints(const std::string& text) {
  std::vector<int> code_points;
  code_points.reserve(text.size());
  ForEachCharacter(text, [&](int, int, int code_point) {
    code_points.push_back(code_point);
  });
  return code_points;
}

bool CodepointsToUtf8(const std::vector<int>& code_points, std::string* out) {
  out->clear();
  out->reserve(code_points.size());
  for (size_t i = 0; i < code_points.size(); ++i) {
    if (code_points[i] > kMaxRune) {
      LOG(ERROR) << "Failed to encode unicode character at offset " << i;
      return false;
    }
    char buf[kMaxUtf8Bytes];
    // EncodeRune fills buf while the arguments are evaluated, so append already sees the finished
    // bytes and their count.
    out->append(buf, EncodeRune(buf, &code_points[i]));
  }
  return true;
}

bool EncodeUnicodeChar(int code_point, int* num_bytes, char* buffer) {
  if (code_point > kMaxRune) return false;
  *num_bytes = EncodeRune(buffer, &code_point);
  return true;
}

std::string ReverseUtf8(const std::string& text) {
  // Same byte length as the input, filled from the back. For "a\xE2\x82\xAC" followed by "b", end
  // goes 5, 4, 1, 0: "a" lands at 4, the three-byte character at 1 and "b" at 0.
  std::string reversed(text.size(), '\0');
  size_t end = text.size();
  ForEachCharacter(text, [&](int offset, int n, int) {
    end -= n;
    text.copy(&reversed[end], n, offset);
  });
  return reversed;
}

bool IsAlphaChar(int code_point) { return IsAlphaRune(code_point); }
bool IsDigitChar(int code_point) { return IsDigitRune(code_point); }
bool IsSpaceChar(int code_point) { return IsSpaceRune(code_point); }
bool IsUpperChar(int code_point) { return IsUpperRune(code_point); }
bool IsLowerChar(int code_point) { return IsLowerRune(code_point); }
bool IsTitleChar(int code_point) { return IsTitleRune(code_point); }

bool IsPunctChar(int code_point) {
  return std::iswpunct(static_cast<wint_t>(code_point)) != 0;
}

int ReplaceMalformedUtf8(const std::string& text, std::string* out) {
  if (IsStructurallyValid(text)) {
    *out = text;
    return 0;
  }
  static const char kReplacement[] = "\xEF\xBF\xBD";
  // Built aside and swapped in at the end, so out may point to text itself while p still reads
  // from it.
  std::string result;
  // Only a first estimate: a replaced byte grows from one to three, and append enlarges the string
  // when needed.
  result.reserve(text.size() + text.size() / 2);
  int replaced = 0;
  const char* p = text.data();
  int left = static_cast<int>(text.size());
  while (left > 0) {
    int rune;
    int used = DecodeRuneWithLimit(&rune, p, left);
    // The length tells an error from a literal U+FFFD in the text, which decodes to the same value
    // but uses three bytes. An encoded surrogate is consumed whole, so its three bytes give one
    // replacement.
    const bool malformed =
        (used <= 1 && rune == kRuneError) || (rune >= 0xD800 && rune <= 0xDFFF);
    // Without this step p and left would not move and the loop would never end.
    if (used == 0) used = 1;  // cut off at the end: one byte at a time
    if (malformed) {
      result.append(kReplacement, 3);
      ++replaced;
    } else {
      result.append(p, used);
    }
    p += used;
    left -= used;
  }
  out->swap(result);
  return replaced;
}

void ReplaceMalformedUtf8ForReader(const std::string& text,
                                   const std::string& reader,
                                   std::string* out) {
  const int replaced = ReplaceMalformedUtf8(text, out);
  if (replaced > 0) {
    LOG(ERROR) << reader << ": " << replaced
               << " malformed UTF-8 sequences in the text, each read as "
                  "U+FFFD";
  }
}

bool ToUtf8String(const std::string& in, std::string* out) {
  *out = in;
  return true;
}

bool FromUtf8String(const std::string& in, std::string* out) {
  *out = in;
  return true;
}

int GetCaseType(const std::string& text) {
  return GetCaseType(text.data(), static_cast<int>(text.size()));
}

int GetCaseType(const char* data, int len) {
  // Must come first: the loops below add the decoder's length to offset without a guard against
  // zero, which a cut-off sequence would give.
  if (!IsStructurallyValid(data, len)) {
    LOG(ERROR) << "UTF8 string invalid!";
    return kCaseInvalid;
  }
  int offset = 0;
  // The next character that is lower, upper or title case, as lower (false)
  // or upper (true; titlecase counts as upper). False at the end.
  auto next_cased = [&](bool* upper) {
    while (offset < len) {
      int rune;
      offset += DecodeRuneWithLimit(&rune, data + offset, len - offset);
      if (IsLowerRune(rune)) {
        *upper = false;
        return true;
      }
      if (IsUpperRune(rune) || IsTitleRune(rune)) {
        *upper = true;
        return true;
      }
    }
    return false;
  };
  bool first_upper, second_upper;
  if (!next_cased(&first_upper)) return kCaseNone;
  // A single cased character counts as all upper, not as capitalized: "A" and "1-A" give
  // kCaseAllUpper.
  if (!next_cased(&second_upper)) {
    return first_upper ? kCaseAllUpper : kCaseAllLower;
  }
  // Lower followed by upper fits none of the uniform types, whatever comes later.
  if (second_upper && !first_upper) return kCaseMixed;
  while (offset < len) {
    int rune;
    offset += DecodeRuneWithLimit(&rune, data + offset, len - offset);
    // The rest must agree with the second cased character, not the first: "Abc" passes, while
    // "AbC" and "ABc" are mixed.
    if (second_upper ? IsLowerRune(rune) : IsUpperRune(rune)) {
      return kCaseMixed;
    }
  }
  // A lower first character implies a lower second one here, because the opposite pair has already
  // returned.
  if (!first_upper) return kCaseAllLower;
  return second_upper ? kCaseAllUpper : kCaseCapitalized;
}

}  // namespace tts
}  // namespace zovoru
