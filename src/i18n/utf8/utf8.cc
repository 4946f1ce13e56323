/*
 * Validates, splits, decodes and encodes UTF-8 using only the bytes passed in, with no shared
 * state. IsStructurallyValid is the strict check and guards SplitUtf8String, while the two public
 * decoders share one template that is more lenient, letting surrogates through. Errors are
 * reported through the rune and the byte count together, and DecodeRuneStrict turns that pair into
 * a yes or no. RuneLength must follow the same thresholds as EncodeRune, since EncodedLength is
 * built on it.
 */
#include "i18n/utf8/utf8.h"

#include <cstdint>

#include "base/logging.h"

namespace {

inline bool InRange(unsigned char b, unsigned char lo, unsigned char hi) {
  return b >= lo && b <= hi;
}

inline bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

bool IsStructurallyValid(const char* text, int len) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  if (len < 0) return false;  // No text has a negative length.
  const unsigned char* end = p + len;
  while (p < end) {
    const unsigned char b0 = *p;
    if (b0 < 0x80) {
      ++p;
      continue;
    }
    // Second-byte bounds and sequence length by lead byte (the well-formed
    // byte sequences of the Unicode standard).
    unsigned char lo = 0x80, hi = 0xBF;
    int n;
    if (InRange(b0, 0xC2, 0xDF)) {
      n = 2;
    } else if (b0 == 0xE0) {
      n = 3;
      // E0 9F BF would give 0x7FF, which fits in two bytes, so smaller second bytes are overlong.
      lo = 0xA0;
    } else if (InRange(b0, 0xE1, 0xEC) || InRange(b0, 0xEE, 0xEF)) {
      n = 3;
    } else if (b0 == 0xED) {
      n = 3;
      // ED 9F BF is U+D7FF; from ED A0 on the surrogates begin.
      hi = 0x9F;
    } else if (b0 == 0xF0) {
      n = 4;
      // F0 8F BF BF would be 0xFFFF, which fits in three bytes.
      lo = 0x90;
    } else if (InRange(b0, 0xF1, 0xF3)) {
      n = 4;
    } else if (b0 == 0xF4) {
      n = 4;
      // F4 8F BF BF is U+10FFFF, the last code point; F4 90 would start at 0x110000.
      hi = 0x8F;
    } else {
      return false;  // C0, C1, F5..FF or a stray continuation byte.
    }
    // Must come before p[1] is read, since the lead byte may be the last one.
    if (end - p < n) return false;
    if (!InRange(p[1], lo, hi)) return false;
    for (int i = 2; i < n; ++i) {
      if (!IsContinuation(p[i])) return false;
    }
    p += n;
  }
  return true;
}

bool IsStructurallyValid(const std::string& str) {
  return IsStructurallyValid(str.data(), static_cast<int>(str.size()));
}

void SplitUtf8String(const std::string& str, std::vector<std::string>* chars) {
  CHECK(IsStructurallyValid(str));
  chars->clear();
  // There is at most one character per byte, so the vector never grows during the loop.
  chars->reserve(str.size());
  std::string piece;
  for (char c : str) {
    if (IsUtf8TrailByte(c)) {
      piece.push_back(c);
      continue;
    }
    // A character is stored when the next one begins; piece is empty here only at the first byte.
    // For "a\xC3\xA9", C3 stores "a" and the last character is left for the push after the loop.
    if (!piece.empty()) chars->push_back(piece);
    piece.assign(1, c);
  }
  if (!piece.empty()) chars->push_back(piece);
}

bool Utf8IsAscii(const char* text, int text_len) {
  CHECK(text_len >= 0);
  // Returns before the null check, so a null text with length 0 is accepted.
  if (text_len == 0) return true;
  CHECK(text != NULL);
  for (int i = 0; i < text_len; ++i) {
    if (static_cast<unsigned char>(text[i]) & 0x80) return false;
  }
  return true;
}

const char* Utf8BackUpToCharStart(const char* start, const char* p) {
  while (p > start) {
    // Stepping back before looking means the byte at p is never read, so p may be the end of the
    // text.
    --p;
    if (!IsUtf8TrailByte(*p)) break;
  }
  return p;
}

namespace {

// The shared decoder. With limited false the length checks are skipped and
// the NUL that ends every string stops the walk (it is never a
// continuation byte).
template <bool limited>
inline int Decode(int* rune, const char* str, int length) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(str);
  if (limited && length <= 0) {
    *rune = kRuneError;
    return 0;
  }
  const int b0 = s[0];
  if (b0 < 0x80) {
    *rune = b0;
    return 1;
  }
  // The length is tested before the lead byte is judged, so a lone 0x80 or 0xFF yields 0, not 1.
  if (limited && length < 2) {
    *rune = kRuneError;
    return 0;
  }
  const int b1 = s[1];
  // Without a limit this also protects the next read: a NUL at s[1] ends the walk before s[2] is
  // touched.
  if (!IsContinuation(b1)) {
    *rune = kRuneError;
    return 1;
  }
  if (b0 <= 0xDF) {
    const int r = (b0 & 0x1F) << 6 | (b1 & 0x3F);
    // The first test catches stray continuation bytes 80..BF, the second the overlong C0 and C1:
    // C1 BF gives only 0x7F.
    if (b0 < 0xC0 || r < 0x80) {
      *rune = kRuneError;
      return 1;
    }
    *rune = r;
    return 2;
  }
  if (limited && length < 3) {
    *rune = kRuneError;
    return 0;
  }
  const int b2 = s[2];
  if (!IsContinuation(b2)) {
    *rune = kRuneError;
    return 1;
  }
  if (b0 <= 0xEF) {
    const int r = (b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F);
    if (r < 0x800) {
      *rune = kRuneError;
      return 1;
    }
    *rune = r;  // Surrogates are returned as they are.
    return 3;
  }
  if (limited && length < 4) {
    *rune = kRuneError;
    return 0;
  }
  if (b0 > 0xF7) {
    *rune = kRuneError;
    return 1;
  }
  const int b3 = s[3];
  if (!IsContinuation(b3)) {
    *rune = kRuneError;
    return 1;
  }
  const int r =
      (b0 & 0x07) << 18 | (b1 & 0x3F) << 12 | (b2 & 0x3F) << 6 | (b3 & 0x3F);
  if (r < 0x10000 || r > kMaxRune) {
    *rune = kRuneError;
    return 1;
  }
  *rune = r;
  return 4;
}

}  // namespace

int DecodeRuneWithLimit(int* rune, const char* str, int length) {
  return Decode<true>(rune, str, length);
}

int DecodeRune(int* rune, const char* str) {
  return Decode<false>(rune, str, 0);
}

bool DecodeRuneStrict(const char* str, int length, int* rune, int* consumed) {
  *consumed = DecodeRuneWithLimit(rune, str, length);
  // Failures consume 0 or 1 bytes, so a count of 3 with kRuneError can only be a literal EF BF BD.
  return *consumed == 3 || *rune != kRuneError;
}

int EncodeRune(char* out, const int* rune) {
  // As unsigned, a negative rune becomes larger than kMaxRune, so one comparison below replaces
  // both kinds of bad value.
  uint32_t r = static_cast<uint32_t>(*rune);
  if (r <= 0x7F) {
    out[0] = static_cast<char>(r);
    return 1;
  }
  if (r <= 0x7FF) {
    out[0] = static_cast<char>(0xC0 | r >> 6);
    out[1] = static_cast<char>(0x80 | (r & 0x3F));
    return 2;
  }
  if (r > static_cast<uint32_t>(kMaxRune)) r = kRuneError;
  if (r <= 0xFFFF) {
    // For 0x20AC the three bytes are E0 | 2, 80 | 2 and 80 | 2C, that is E2 82 AC.
    out[0] = static_cast<char>(0xE0 | r >> 12);
    out[1] = static_cast<char>(0x80 | (r >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (r & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | r >> 18);
  out[1] = static_cast<char>(0x80 | (r >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (r >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (r & 0x3F));
  return 4;
}

int RuneLength(int rune) {
  const uint32_t r = static_cast<uint32_t>(rune);
  if (r < 0x80) return 1;
  if (r < 0x800) return 2;
  if (r >= 0x10000 && r <= static_cast<uint32_t>(kMaxRune)) return 4;
  return 3;  // 0x800..0xFFFF, and everything written as U+FFFD.
}

int EncodedLength(const int* runes, int count) {
  // Four independent sums per step, so the compiler can keep them in one
  // vector register.
  int sums[4] = {0, 0, 0, 0};
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    for (int j = 0; j < 4; ++j) sums[j] += RuneLength(runes[i + j]);
  }
  int total = sums[0] + sums[1] + sums[2] + sums[3];
  // Adds the up to three runes left over: with count 9, two steps of four and one here.
  for (; i < count; ++i) total += RuneLength(runes[i]);
  return total;
}

bool IsCompleteRune(const char* str, int n) {
  if (n <= 0) return false;
  const unsigned char b0 = static_cast<unsigned char>(str[0]);
  if (b0 < 0x80) return true;
  if (n < 2) return false;
  if (b0 < 0xE0) return true;
  if (n < 3) return false;
  if (n > 3) return true;
  // Exactly three bytes remain possible here, enough unless the lead byte announces four.
  return b0 < 0xF0;
}
