// One word entry of the system dictionary.
#ifndef ZARVELCLIENT_IME_YARLO_DICTIONARY_TOKEN_H_
#define ZARVELCLIENT_IME_YARLO_DICTIONARY_TOKEN_H_

#include <cstdint>
#include <string>

namespace yarlo {

struct Token {
  std::string key;
  // The reading; with an accent type, followed by "_" and the type.
  std::string value;
  int32_t cost = 0;
  uint32_t lid = 0;
  uint32_t rid = 0;
  uint8_t attributes = 0;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_DICTIONARY_TOKEN_H_
