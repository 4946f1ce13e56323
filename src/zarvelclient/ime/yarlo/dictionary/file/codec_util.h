// 32-bit fields of the dictionary file, in host (little-endian) order.
#ifndef ZARVELCLIENT_IME_YARLO_DICTIONARY_FILE_CODEC_UTIL_H_
#define ZARVELCLIENT_IME_YARLO_DICTIONARY_FILE_CODEC_UTIL_H_

#include <cstdint>
#include <ostream>

namespace yarlo {
namespace dictionary {

void PutInt32(int32_t value, std::ostream* ofs);
int32_t GetInt32(const char* ptr);
// Bytes that pad `n` bytes to a multiple of 4.
int PaddingFor4(int n);

}  // namespace dictionary
}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_DICTIONARY_FILE_CODEC_UTIL_H_
