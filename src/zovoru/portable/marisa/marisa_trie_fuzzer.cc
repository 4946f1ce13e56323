// Trie images read and mapped from arbitrary bytes, then queried.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zovoru/portable/marisa/marisa_trie.h"

namespace {

// Feeds the keys the trie reports back into it as queries and drops the answers, so a fault shows
// only as a crash, a hang or a sanitizer report.
void Use(const zovoru::MarisaTrie& trie) {
  std::vector<uint32_t> ids;
  std::vector<std::string> keys;
  trie.PredictiveSearch("", &ids, &keys);
  keys.push_back("");
  keys.push_back("a");
  // The bound is inclusive to ask for one id past the end: with 3 keys, id 3 restores as "".
  for (int id = 0; id <= trie.NumKeys() && id < 1024; ++id) {
    keys.push_back(trie.RestoreKey(id));
  }
  for (const std::string& key : keys) {
    const uint32_t id = trie.Lookup(key);
    if (id != zovoru::MarisaTrie::NotFoundId()) trie.RestoreKey(id);
    std::string prefix;
    trie.FindLongestPrefix(key + "x", &prefix);
    if (!key.empty()) {
      std::vector<uint32_t> found;
      trie.PredictiveSearch(key.substr(0, 1), &found, nullptr);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<zovoru::MarisaTrie> read(
      zovoru::MarisaTrie::ReadFromStream(bytes));
  if (read != nullptr) Use(*read);
  // Mapped in place from an aligned copy, and copied from a misaligned one.
  std::vector<uint64_t> buffer(size / 8 + 2);
  // The buffer has room for the shift: 7 bytes of input get 16, and offset 4 uses 11.
  for (size_t offset : {0, 4}) {
    char* at = reinterpret_cast<char*>(buffer.data()) + offset;
    if (size > 0) std::memcpy(at, data, size);
    // Scoped to the pass, since a trie mapped in place must be gone before the next copy
    // overwrites its image.
    std::unique_ptr<zovoru::MarisaTrie> mapped(
        zovoru::MarisaTrie::MapFromMemory(at, size));
    if (mapped != nullptr) Use(*mapped);
  }
  return 0;
}
