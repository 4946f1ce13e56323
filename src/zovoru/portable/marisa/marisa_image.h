// Checks a serialised marisa trie image before the library reads or maps
// it. The library trusts its images: a damaged one is accepted and a later
// lookup reads outside its arrays or walks without end, and the sizes it
// reads size its allocations. ValidateMarisaImage parses the image the way
// the library lays it out and checks everything a lookup relies on:
//
//   - the header, and every vector's byte count against the bytes present
//     (bytes after the trie are ignored, as the library ignores them);
//   - every bit vector's rank and select indexes, recomputed from its bits;
//   - each trie level's LOUDS sequence (a tree whose parents come before
//     their children, so that every upward walk ends at the root), its
//     per-node arrays, its count of first-level nodes;
//   - every link: into the next level's nodes, or into the tail (with a
//     terminator after it);
//   - the cache: a power-of-two table whose live entries repeat what the
//     nodes say.
//
// Image layout (little-endian, every vector padded to 8 bytes): the 16-byte
// header "We love Marisa." NUL, then a trie level: bit vectors for the
// LOUDS, terminal and link flags; the per-node bases (bytes); the link
// extras (a packed vector); the tail (bytes and a bit vector of end flags);
// the next level, present when there are links and no tail; the cache; the
// count of first-level nodes and the configuration flags (32 bits each).
// A vector is its byte count (64 bits) and its elements. A bit vector is a
// vector of 64-bit units, its size and count of set bits (32 bits each),
// its rank index (12-byte entries) and its select indexes for clear and set
// bits (32-bit entries, either may be empty).
#ifndef ZOVORU_PORTABLE_MARISA_MARISA_IMAGE_H_
#define ZOVORU_PORTABLE_MARISA_MARISA_IMAGE_H_

#include <cstddef>
#include <string>

namespace zovoru {

// True when the `size` bytes at `data` are a whole, consistent trie image
// that lookups can use safely. Otherwise false, and *error (when not null)
// says what is wrong.
bool ValidateMarisaImage(const void* data, size_t size, std::string* error);

}  // namespace zovoru

#endif  // ZOVORU_PORTABLE_MARISA_MARISA_IMAGE_H_
