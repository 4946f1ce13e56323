// Distance-table sections of a text voice from arbitrary bytes, read from
// memory and from a stream that cannot tell its size.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/unit_selection/core/distance_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zovoru::kelvo;  // NOLINT
  fuzz::QuietLogger();
  const fuzz::Input input(data, size);
  for (int kind = 0; kind < 2; ++kind) {
    auto file = kind == 0 ? input.Memory() : input.Stream();
    std::unique_ptr<DistanceTableMap> map(ReadDistanceTables(file.get(), 4));
    if (map == nullptr) continue;
    for (const auto& entry : *map) {
      entry.second->Get(0, entry.second->size() - 1);
      std::unique_ptr<QuantizedTriangle> packed(entry.second->ToQuantized(10));
    }
  }
  return 0;
}
