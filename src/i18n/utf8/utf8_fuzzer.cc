// The UTF-8 decoders, splitters and case conversions over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "i18n/utf8/case_conversion.h"
#include "i18n/utf8/rune_properties.h"
#include "i18n/utf8/utf8.h"

// Drives the codec with one input: validate, split if valid, decode rune by rune, encode the runes
// again, then convert the case for several languages. Results are not compared, so only crashes,
// failed checks and sanitizer reports count.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const int length = static_cast<int>(size);
  const std::string str(text, size);
  // Writing results to a volatile keeps the compiler from dropping the calls.
  volatile int sink = IsStructurallyValid(text, length) +
                      Utf8IsAscii(text, length) + IsCompleteRune(text, length);
  // Splitting requires valid text (and ends the process otherwise).
  std::vector<std::string> chars;
  if (IsStructurallyValid(str)) SplitUtf8String(str, &chars);
  std::vector<int> runes;
  for (int at = 0; at < length;) {
    int rune;
    const int used = DecodeRuneWithLimit(&rune, text + at, length - at);
    // A count of 0 means the tail is cut off; going on would loop forever at the same position.
    if (used <= 0) break;
    runes.push_back(rune);
    sink = sink + IsAlphaRune(rune) + IsSpaceRune(rune) + IsUpperRune(rune) +
           ToUpperRune(rune) + ToLowerRune(rune) + ToTitleRune(rune) +
           IsIdeographicRune(rune);
    int strict, consumed;
    DecodeRuneStrict(text + at, length - at, &strict, &consumed);
    at += used;
    // used is at least 1, so at - 1 is a valid offset, that of the last byte just decoded.
    if (at <= length) Utf8BackUpToCharStart(text, text + at - 1);
  }
  // Four bytes per rune plus four spare leave room for each write of EncodeRune, whatever the
  // runes are.
  std::string encoded(4 * runes.size() + 4, '\0');
  int out = 0;
  for (const int& rune : runes) {
    if (out + 4 > static_cast<int>(encoded.size())) break;
    out += EncodeRune(&encoded[out], &rune);
  }
  sink = sink + EncodedLength(runes.data(), static_cast<int>(runes.size()));
  for (const char* code : {"", "en", "tr", "lt", "el", "nl"}) {
    const LanguageLocale locale = LocaleForLanguageCode(code);
    sink = sink + Utf8ToLower(locale, str).size() +
           Utf8ToUpper(locale, str).size() + Utf8Capitalize(locale, str).size();
  }
  return 0;
}
