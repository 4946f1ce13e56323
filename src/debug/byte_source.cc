/*
 * Fills a flat buffer from a pull-style source, one contiguous piece at a time, until the count is
 * met or a peek comes back empty.
 */
#include "debug/byte_source.h"

#include <algorithm>
#include <cstring>

bool CopyFromSource(ByteSource* source, char* dest, size_t n) {
  while (n > 0) {
    StringPiece piece = source->Peek();
    const size_t available = source->Available();
    // A piece may be longer than the count still left, so the excess is cut off before copying.
    if (static_cast<size_t>(piece.size()) > available) {
      piece.remove_suffix(
          static_cast<stringpiece_ssize_type>(piece.size() - available));
    }
    if (piece.empty()) return false;
    const size_t k = std::min(static_cast<size_t>(piece.size()), n);
    memcpy(dest, piece.data(), k);
    dest += k;
    source->Skip(k);
    n -= k;
  }
  return true;
}
