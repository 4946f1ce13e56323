// Bit vectors read and mapped from arbitrary bytes, then queried.
#include <cstddef>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/bit_vector.h"
#include "zovoru/kelvo/engine/common/core/fuzz_input.h"

namespace {

using zovoru::kelvo::BitVector;

// Touches every word and a spread of bits.
uint32_t Use(const BitVector& v) {
  uint32_t sum = 0;
  for (uint32_t w = 0; w < v.num_words() && w < 4096; ++w) sum += v.Word(w);
  for (uint32_t i = 0; i < v.size() && i < 4096; i += 7) sum += v.Get(i);
  if (v.size() > 0) sum += v.Get(v.size() - 1);
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::fuzz::QuietLogger();
  const zovoru::kelvo::fuzz::Input input(data, size);
  volatile uint32_t sink = 0;
  {
    BitVector v;
    if (v.Read(input.Memory().get())) sink = sink + Use(v);
  }
  {
    BitVector v;
    if (v.Read(input.Stream().get())) sink = sink + Use(v);
  }
  {
    auto file = input.Memory();
    BitVector v;
    if (v.Map(file.get())) {
      sink = sink + Use(v);
      // A mapped vector copies its words before the first change.
      BitVector copy(v);
      if (copy.size() > 0) copy.Reset(copy.size() - 1);
      sink = sink + Use(copy);
    }
  }
  return 0;
}
