// Tree maps read from arbitrary text, written, copied, merged and compared.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::fuzz::QuietLogger();
  using zovoru::kelvo::TreeMap;
  const zovoru::kelvo::fuzz::Input input(data, size);
  auto file = input.Memory();
  TreeMap tree;
  tree.Read(file.get());
  const std::string text = tree.ToString();
  // References may grow a small file into tens of thousands of values (the
  // reader bounds them); the whole-tree operations below are exercised on
  // trees of moderate size, which keeps each input within the time limit
  // under the sanitizers.
  if (text.size() > (1 << 16)) return 0;
  TreeMap copy;
  copy.DeepCopy(tree);
  TreeMap merged;
  merged.Merge(tree);
  merged.Merge(copy);
  volatile bool sink = TreeMap::Equals(tree, copy);
  // The written line reads back.
  TreeMap reread;
  TreeMap::StringToTreeMap(text, &reread);
  // Paths from the input's first line.
  const std::string all(input.data(), input.size());
  const std::string first = all.substr(0, all.find('\n'));
  sink = sink || tree.ContainsPath(first) || tree.PathIsTrue(first);
  for (const auto& entry : tree.map()) {
    sink = sink || tree.ContainsPath(entry.first + "." + first);
  }
  TreeMap features;
  zovoru::kelvo::ParseKeyValueFeatures(all, &features);
  (void)sink;
  return 0;
}
