// Verifies arbitrary bytes as the two blocks of a serialized dictionary (the
// first byte splits them) and, when they pass, searches them; also compiles
// the bytes as a text dictionary.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "zarvelclient/ime/yarlo/rewriter/embedded_dictionary.h"
#include "zarvelclient/ime/yarlo/rewriter/serialized_dictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  // The first byte gives the number of 24-byte token records, clipped to the bytes that follow it:
  // for 100 bytes starting with 2, 48 go to the tokens and 51 to the strings.
  const size_t split = std::min<size_t>(size - 1, data[0] * 24u);
  // uint32_t storage aligns both blocks to 4 bytes; the extra element rounds odd sizes up and
  // keeps data() non-null for an empty block.
  std::vector<uint32_t> tokens(split / 4 + 1);
  std::vector<uint32_t> strings((size - 1 - split) / 4 + 1);
  std::memcpy(tokens.data(), data + 1, split);
  std::memcpy(strings.data(), data + 1 + split, size - 1 - split);
  const StringPiece token_block(reinterpret_cast<const char*>(tokens.data()),
                                static_cast<int>(split));
  const StringPiece string_block(reinterpret_cast<const char*>(strings.data()),
                                 static_cast<int>(size - 1 - split));
  // The constructor ends the process on blocks that fail this check, so the check has to come
  // first.
  if (yarlo::SerializedDictionary::VerifyData(token_block, string_block)) {
    yarlo::SerializedDictionary dictionary(token_block, string_block);
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
      dictionary.equal_range(it.key());
      it.value();
      it.note();
      it.extra_note();
    }
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream input(text);
  std::unique_ptr<uint32_t[]> token_buffer, string_buffer;
  std::pair<StringPiece, StringPiece> blocks;
  if (yarlo::SerializedDictionary::Compile(&input, &token_buffer,
                                           &string_buffer, &blocks)) {
    // Construction verifies the blocks again, so compiled output that does not verify ends the
    // process here. The blocks point into the two buffers, which must outlive `compiled`.
    yarlo::SerializedDictionary compiled(blocks.first, blocks.second);
  }
  // The first compilation has consumed `input`, so the second needs its own stream over the same
  // text.
  std::istringstream again(text);
  std::ostringstream source;
  yarlo::EmbeddedDictionary::Compile("Fuzz", &again, &source);
  return 0;
}
