// Ranked bit vectors mapped from arbitrary bytes, then ranked and selected.
#include <cstddef>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/common/core/ranked_bit_vector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::fuzz::QuietLogger();
  const zovoru::kelvo::fuzz::Input input(data, size);
  auto file = input.Memory();
  zovoru::kelvo::RankedBitVector v;
  if (!v.Map(file.get())) return 0;
  volatile uint32_t sink = 0;
  const uint32_t n = v.size();
  // Selects below, at and beyond the counts, and ranks across the vector.
  for (uint32_t k = 0; k <= n + 1 && k < 2048; ++k) {
    sink = sink + v.Select1(k) + v.Select0(k);
  }
  sink = sink + v.Select1(n) + v.Select0(n) + v.Select1(0xFFFFFFFFu);
  if (v.num_words() > 0 && v.num_blocks() > 0) {
    for (uint32_t p = 0; p <= n && p < 2048; ++p) sink = sink + v.Rank1(p);
    sink = sink + v.Rank1(n);
  }
  // The index rebuilt over owned words answers the same way.
  zovoru::kelvo::RankedBitVector copy(v);
  copy.BuildIndex();
  for (uint32_t k = 0; k <= n && k < 256; ++k) sink = sink + copy.Select1(k);
  return 0;
}
