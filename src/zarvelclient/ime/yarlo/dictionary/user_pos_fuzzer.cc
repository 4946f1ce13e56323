// Verifies arbitrary bytes as the two blocks of a user part-of-speech table
// (the first byte splits them) and, when they pass, uses the table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zarvelclient/ime/yarlo/dictionary/user_pos.h"

// Feeds the table's own listed names back into its lookups, so that the searches and the stemming
// run on records that passed verification. Rejected input simply returns 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  // The token part is a multiple of 8 bytes unless the input is too short. With 100 bytes and a
  // first byte of 2, it takes 16 and the strings get 83.
  const size_t split = std::min<size_t>(size - 1, data[0] * 8u);
  // The extra word keeps the buffer non-empty when its part has no bytes, and uint32_t elements
  // align the block.
  std::vector<uint32_t> tokens(split / 4 + 1);
  std::vector<uint32_t> strings((size - 1 - split) / 4 + 1);
  std::memcpy(tokens.data(), data + 1, split);
  std::memcpy(strings.data(), data + 1 + split, size - 1 - split);
  const StringPiece token_block(reinterpret_cast<const char*>(tokens.data()),
                                static_cast<int>(split));
  const StringPiece string_block(reinterpret_cast<const char*>(strings.data()),
                                 static_cast<int>(size - 1 - split));
  if (!yarlo::dictionary::UserPOS::VerifyData(token_block, string_block)) {
    return 0;
  }
  const yarlo::dictionary::UserPOS pos(token_block, string_block);
  std::vector<std::string> names;
  pos.ListPOSNames(&names);
  std::vector<yarlo::UserPOSInterface::WordToken> tokens_out;
  for (const std::string& name : names) {
    uint16_t id;
    pos.HasPOS(name);
    pos.LookupPOSId(name, &id);
    pos.BuildTokens("かく", "書く", name, &tokens_out);
  }
  return 0;
}
