// Builds the connection-cost matrix over arbitrary bytes and, when they are
// accepted, reads every cost.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zarvelclient/ime/yarlo/converter/connector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  // Words give the 4-byte alignment a raw fuzzer buffer may lack, and the extra one keeps the
  // pointer non-null for empty input.
  std::vector<uint32_t> words(size / 4 + 1);
  if (size > 0) std::memcpy(words.data(), data, size);
  auto connector = yarlo::Connector::Create(
      reinterpret_cast<const char*>(words.data()), static_cast<int>(size), 16);
  if (connector == nullptr) return 0;
  // Caps a run at 64 * 64 pairs.
  const int n = connector->size() < 64 ? connector->size() : 64;
  int64_t total = 0;
  for (int r = 0; r < n; ++r) {
    for (int l = 0; l < n; ++l) {
      total += connector->GetTransitionCost(r, l);
      total += connector->LookupCost(r, l);
    }
  }
  // Using the sum keeps the reads from being optimized away. Costs are not negative, so this
  // returns 0.
  return total == -1;
}
