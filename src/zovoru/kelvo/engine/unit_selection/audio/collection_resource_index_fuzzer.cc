// Collection index files from arbitrary bytes, read from memory and from a
// stream that cannot tell its size.
#include <cstddef>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/unit_selection/audio/collection_resource_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zovoru::kelvo;  // NOLINT
  fuzz::QuietLogger();
  const fuzz::Input input(data, size);
  for (int kind = 0; kind < 2; ++kind) {
    auto file = kind == 0 ? input.Memory() : input.Stream();
    CollectionResourceIndex index;
    if (!index.Read(file.get())) continue;
    index.GetFileId("a");
    index.GetFileName(index.NumFiles() - 1);
  }
  return 0;
}
