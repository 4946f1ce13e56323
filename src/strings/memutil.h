// Primitives over byte blocks given as a pointer and a length. None of them
// stops at a NUL byte inside a block; sets given as C strings are
// NUL-terminated and so cannot hold the byte 0.
#ifndef STRINGS_MEMUTIL_H_
#define STRINGS_MEMUTIL_H_

#include <cstddef>

class StringPiece;

// 0 when the blocks are equal ignoring ASCII case, else the difference of the
// first pair of lowered bytes that differ (as unsigned bytes).
int MemCaseCompare(const char* a, const char* b, size_t n);

// A heap copy of the n bytes, released with free(); null when allocation
// fails.
char* MemDuplicate(const char* p, size_t n);

// The last byte equal to c, or null. Only c in 0..255 can match.
const char* MemReverseFindChar(const char* p, int c, size_t n);

// Number of leading bytes that are (not) in the set.
size_t MemSpan(const char* p, size_t n, const char* accept);
size_t MemComplementSpan(const char* p, size_t n, const char* reject);

// The first byte that is in accept, or null.
const char* MemFindAnyOf(const char* p, size_t n, const char* accept);

// The first occurrence of the needle in the haystack, or null. An empty
// needle gives the haystack's start.
const char* MemFind(const char* haystack, size_t haystack_len,
                    const char* needle, size_t needle_len);

// Single-scan variants: quadratic in the worst case. MemCaseFind ignores
// ASCII case.
const char* MemFindSimple(const char* haystack, int haystack_len,
                          const char* needle, size_t needle_len);
const char* MemCaseFind(const char* haystack, int haystack_len,
                        const char* needle, size_t needle_len);

// A hash that ignores ASCII case: h = h * 5 + lower(byte), 32-bit unsigned.
struct CaseInsensitiveHash {
  size_t operator()(StringPiece text) const;
};

#endif  // STRINGS_MEMUTIL_H_
