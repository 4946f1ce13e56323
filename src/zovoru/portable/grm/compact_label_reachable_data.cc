#include "zovoru/portable/grm/compact_label_reachable_data.h"

namespace nlp_fst {
namespace grm_utils {
namespace internal {

int64 BytesLeftInStream(std::istream& strm) {
  if (!strm) return -1;
  const std::streampos here = strm.tellg();
  if (here == std::streampos(-1)) return -1;
  strm.seekg(0, std::ios_base::end);
  const std::streampos end = strm.tellg();
  // A stream that cannot seek to its end is put back as it was.
  strm.clear();
  strm.seekg(here);
  if (!strm || end == std::streampos(-1) || end < here) {
    strm.clear();
    return -1;
  }
  return static_cast<int64>(end - here);
}

bool CountFitsStream(int64 count, int64 item_bytes, int64 bytes_left) {
  if (count < 0) return false;
  if (bytes_left < 0) return true;
  return count <= bytes_left / item_bytes;
}

}  // namespace internal
}  // namespace grm_utils
}  // namespace nlp_fst
