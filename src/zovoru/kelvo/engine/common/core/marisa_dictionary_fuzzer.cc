// Trie dictionaries, key-value tries and string tries loaded from arbitrary
// bytes, then queried.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/common/core/marisa_dictionary.h"
#include "zovoru/kelvo/engine/common/core/marisa_key_value_trie-inl.h"
#include "zovoru/kelvo/engine/common/core/marisa_string_trie.h"

namespace {

using zovoru::kelvo::MarisaDictionary;

// Queries taken from the keys the dictionary restores, and a few others.
void Use(const MarisaDictionary& d) {
  std::vector<std::string> keys;
  std::vector<uint32_t> ids;
  // The empty prefix matches every key, so this walks the whole trie.
  d.PredictiveSearch("", &keys, &ids);
  keys.push_back("");
  keys.push_back("a");
  // The bound includes Size() itself, so one id past the last is tried when there is room. The cap
  // of 1024 limits the time, as the count comes from the input.
  for (uint32_t id = 0; id <= d.Size() && id < 1024; ++id) {
    std::string key;
    if (d.Restore(id, &key)) keys.push_back(key);
  }
  for (const std::string& key : keys) {
    uint32_t id;
    if (d.Find(key, &id)) {
      std::string restored;
      d.Restore(id, &restored);
    }
    std::string prefix;
    // The added letter makes the query longer than the key, so the search has to stop inside the
    // query.
    d.FindLongestPrefix(key + "x", &prefix);
    if (!key.empty()) {
      std::vector<std::string> found;
      std::vector<uint32_t> found_ids;
      d.PredictiveSearch(key.substr(0, 1), &found, &found_ids);
    }
  }
}

template <typename V>
void UseKeyValue(const zovoru::kelvo::MarisaKeyValueTrie<V>& trie) {
  for (uint32_t id = 0; id <= trie.Size() && id < 1024; ++id) {
    std::string key;
    V value;
    // Only keys that the trie restores are looked up; the values are not compared with anything.
    if (trie.Restore(id, &key)) trie.Find(key, &value);
  }
  V value;
  trie.Find("", &value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::fuzz::QuietLogger();
  // The selector needs one byte, and the rest, possibly empty, is the stored form.
  if (size < 1) return 0;
  // The first byte picks the loader.
  const int which = data[0] % 4;
  const zovoru::kelvo::fuzz::Input input(data + 1, size - 1);
  for (bool memory : {true, false}) {
    // Each pass opens a fresh resource, since loading moves its position. It is declared outside
    // the switch so that it outlives the trie, which may be mapped over its bytes.
    auto file = memory ? input.Memory() : input.Stream();
    switch (which) {
      case 0: {
        MarisaDictionary d;
        if (d.Load(file.get())) Use(d);
        break;
      }
      case 1: {
        zovoru::kelvo::MarisaKeyValueTrie<uint32_t> trie;
        if (trie.Load(file.get())) UseKeyValue(trie);
        break;
      }
      case 2: {
        zovoru::kelvo::MarisaKeyValueTrie<uint16_t> trie;
        if (trie.Load(file.get())) UseKeyValue(trie);
        break;
      }
      case 3: {
        zovoru::kelvo::MarisaStringTrie trie;
        if (trie.Load(file.get())) {
          std::string value;
          // The value goes unused: the lookups only have to return without crashing.
          for (const char* key : {"", "a", "key", "apple"}) {
            trie.Find(key, &value);
          }
        }
        break;
      }
    }
  }
  return 0;
}
