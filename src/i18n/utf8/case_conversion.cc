/*
 * Converts UTF-8 text by decoding one character at a time, mapping it and appending the result to
 * a new string. Lowercasing and uppercasing share one loop and differ in the two mapping functions
 * they pass to it; capitalizing maps the first character itself and copies the rest.
 */
#include "i18n/utf8/case_conversion.h"

#include "i18n/utf8/rune_properties.h"
#include "i18n/utf8/utf8.h"

namespace {

inline char AsciiToLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char AsciiToUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

void AppendRune(int rune, std::string* out) {
  char buf[kMaxUtf8Bytes];
  out->append(buf, EncodeRune(buf, &rune));
}

// Converts text character by character. A one-byte character (ASCII, or a
// byte that begins no well-formed sequence) goes through ascii, which leaves
// bytes from 0x80 unchanged; every other character through append_rune.
template <typename AsciiFn, typename RuneFn>
std::string Convert(const std::string& text, AsciiFn ascii,
                    RuneFn append_rune) {
  std::string result;
  result.reserve(text.size());
  // DecodeRune gets no length, so a sequence cut off at the end of the text relies on the NUL from
  // c_str to end it. The loop itself runs to size(), so embedded NULs are converted like other
  // bytes.
  const char* data = text.c_str();
  size_t offset = 0;
  while (offset < text.size()) {
    int rune;
    const int n = DecodeRune(&rune, data + offset);
    if (n == 1) {
      // The byte is passed on, not the decoded rune, so a malformed 0xFF comes out as 0xFF.
      result.push_back(ascii(data[offset]));
    } else {
      append_rune(rune, &result);
    }
    offset += n;
  }
  return result;
}

}  // namespace

LanguageLocale LocaleForLanguageCode(const std::string& code) {
  return LanguageLocale(code);
}

LanguageLocale LocaleForLanguage(Language language) {
  return LanguageLocale(LanguageCode(language));
}

std::string Utf8ToLower(const LanguageLocale& /*locale*/,
                        const std::string& text) {
  return Convert(text, AsciiToLower, [](int rune, std::string* out) {
    AppendRune(ToLowerRune(rune), out);
  });
}

std::string Utf8ToUpper(const LanguageLocale& /*locale*/,
                        const std::string& text) {
  return Convert(text, AsciiToUpper, [](int rune, std::string* out) {
    if (rune == 0xDF) {
      out->append("SS");  // The one character whose uppercase is two.
    } else {
      AppendRune(ToUpperRune(rune), out);
    }
  });
}

std::string Utf8Capitalize(const LanguageLocale& /*locale*/,
                           const std::string& text) {
  // Needed because the NUL of an empty text would decode as one byte, and append from position 1
  // would then throw.
  if (text.empty()) return text;
  int rune;
  const int n = DecodeRune(&rune, text.c_str());
  std::string result;
  result.reserve(text.size());
  if (n == 1) {
    const char c = text[0];
    if (c >= 'A' && c <= 'Z') return text;
    result.push_back(AsciiToUpper(c));
  } else {
    // Without this check U+01C4, an uppercase digraph, would turn into its titlecase form U+01C5.
    if (IsUpperRune(rune)) return text;
    AppendRune(ToTitleRune(rune), &result);
  }
  result.append(text, n, std::string::npos);
  return result;
}
