/*
 * Searches, compares, copies and hashes byte blocks by explicit length, so a block may hold NUL
 * bytes. The comparison, the case-blind search and the hash fold case through one shared 256-entry
 * table, so they agree on which bytes are equal. MemFind jumps between candidates with memchr,
 * while MemFindSimple and MemCaseFind instantiate one byte-by-byte scan.
 */
#include "strings/memutil.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "strings/stringpiece.h"

namespace {

// 'A'..'Z' to 'a'..'z'; every other byte, 0x80..0xFF included, unchanged.
struct LowerTable {
  unsigned char map[256];
  LowerTable() {
    for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>(i);
    for (int c = 'A'; c <= 'Z'; ++c)
      map[c] = static_cast<unsigned char>(c + 32);
  }
};
const LowerTable kLower;

// The cast matters where char is signed: byte 0xE4 would otherwise index the table at -28.
inline unsigned char Lower(char c) {
  return kLower.map[static_cast<unsigned char>(c)];
}

inline bool InSet(char c, const char* set) {
  // The terminator ends the loop before it is compared, so a NUL byte in a block matches no set.
  for (; *set != '\0'; ++set) {
    if (*set == c) return true;
  }
  return false;
}

template <bool kIgnoreCase>
const char* FindSimple(const char* haystack, int haystack_len,
                       const char* needle, size_t needle_len) {
  if (needle_len == 0) return haystack;
  if (haystack_len <= 0) return nullptr;
  // Needle bytes matched so far, ending just before i. For "aab" in "aaab" the mismatch comes at i
  // = 2 with matched = 2; i drops to 0, the loop step resumes at 1, and the match completes at i =
  // 3, giving 3 + 1 - 3 = 1.
  size_t matched = 0;
  for (int i = 0; i < haystack_len; ++i) {
    const bool same = kIgnoreCase ? Lower(haystack[i]) == Lower(needle[matched])
                                  : haystack[i] == needle[matched];
    if (same) {
      if (++matched == needle_len) return haystack + i + 1 - needle_len;
    } else if (matched > 0) {
      // Restart one byte after the start of the partial match.
      i -= static_cast<int>(matched);
      matched = 0;
    }
  }
  return nullptr;
}

}  // namespace

int MemCaseCompare(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int diff = Lower(a[i]) - Lower(b[i]);
    if (diff != 0) return diff;
  }
  return 0;
}

char* MemDuplicate(const char* p, size_t n) {
  // One byte is requested for n = 0 because malloc(0) may return null, which here has to mean
  // failure.
  char* copy = static_cast<char*>(malloc(n == 0 ? 1 : n));
  if (copy != nullptr && n > 0) memcpy(copy, p, n);
  return copy;
}

const char* MemReverseFindChar(const char* p, int c, size_t n) {
  if (c < 0 || c > 255) return nullptr;
  for (size_t i = n; i > 0; --i) {
    if (static_cast<unsigned char>(p[i - 1]) == c) return p + i - 1;
  }
  return nullptr;
}

size_t MemSpan(const char* p, size_t n, const char* accept) {
  size_t i = 0;
  while (i < n && InSet(p[i], accept)) ++i;
  return i;
}

size_t MemComplementSpan(const char* p, size_t n, const char* reject) {
  size_t i = 0;
  while (i < n && !InSet(p[i], reject)) ++i;
  return i;
}

const char* MemFindAnyOf(const char* p, size_t n, const char* accept) {
  for (size_t i = 0; i < n; ++i) {
    if (InSet(p[i], accept)) return p + i;
  }
  return nullptr;
}

const char* MemFind(const char* haystack, size_t haystack_len,
                    const char* needle, size_t needle_len) {
  if (needle_len == 0) return haystack;
  // Must precede the subtraction below, which would wrap around for a longer needle.
  if (needle_len > haystack_len) return nullptr;
  const char* p = haystack;
  // Candidate starts are the first haystack_len - needle_len + 1 positions.
  const char* const last_start = haystack + (haystack_len - needle_len);
  while (p <= last_start) {
    // The count stops memchr at last_start, so the memcmp of a full needle stays inside the
    // haystack.
    p = static_cast<const char*>(memchr(p, needle[0], last_start - p + 1));
    if (p == nullptr) return nullptr;
    if (memcmp(p, needle, needle_len) == 0) return p;
    ++p;
  }
  return nullptr;
}

const char* MemFindSimple(const char* haystack, int haystack_len,
                          const char* needle, size_t needle_len) {
  return FindSimple<false>(haystack, haystack_len, needle, needle_len);
}

const char* MemCaseFind(const char* haystack, int haystack_len,
                        const char* needle, size_t needle_len) {
  return FindSimple<true>(haystack, haystack_len, needle, needle_len);
}

size_t CaseInsensitiveHash::operator()(StringPiece text) const {
  uint32_t hash = 0;
  for (int i = 0; i < text.size(); ++i) hash = hash * 5 + Lower(text[i]);
  return hash;
}
