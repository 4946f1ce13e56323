/*
 * Copies fields with memcpy, so a position in an image needs no alignment.
 */
#include "zarvelclient/ime/yarlo/dictionary/file/codec_util.h"

#include <cstring>

#include "base/logging.h"

namespace yarlo {
namespace dictionary {

void PutInt32(int32_t value, std::ostream* ofs) {
  CHECK(ofs);
  char buf[4];
  std::memcpy(buf, &value, 4);
  ofs->write(buf, 4);
}

int32_t GetInt32(const char* ptr) {
  CHECK(ptr);
  int32_t v;
  std::memcpy(&v, ptr, 4);
  return v;
}

// The outer modulo turns 4 into 0: 8 gives 0, 5 gives 3.
int PaddingFor4(int n) { return (4 - n % 4) % 4; }

}  // namespace dictionary
}  // namespace yarlo
