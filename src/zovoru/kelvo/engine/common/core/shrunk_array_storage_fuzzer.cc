// Bit-packed value storage, quantized triangles and bit matrices read and
// mapped from arbitrary bytes, then read back.
#include <cstddef>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/basic_types.h"
#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/common/core/quantized_triangle.h"
#include "zovoru/kelvo/engine/common/core/shrunk_array_storage.h"

namespace {

using zovoru::kelvo::ShrunkArrayStorage;

uint32_t Use(const ShrunkArrayStorage& storage, uint32_t count) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < count && i < 4096; ++i) {
    uint32_t value = 0;
    if (storage.Get(i, &value)) sum += value;
    uint16_t small = 0;
    if (storage.Get(i, &small)) sum += small;
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::fuzz::QuietLogger();
  if (size < 1) return 0;
  // The first byte picks the element count handed to the loader.
  const uint32_t count = data[0] * 7u;
  const zovoru::kelvo::fuzz::Input input(data + 1, size - 1);
  volatile uint32_t sink = 0;
  for (bool memory : {true, false}) {
    auto file = memory ? input.Memory() : input.Stream();
    ShrunkArrayStorage storage;
    if (storage.Load(file.get(), count)) sink = sink + Use(storage, count);
    file->Rewind();
    ShrunkArrayStorage uncounted;
    // Without a count only the words bound the reads; the element count
    // the storage holds is unknown, so only index 0 is safe to read.
    if (uncounted.Load(file.get())) sink = sink + Use(uncounted, 1);
  }
  {
    auto file = input.Memory();
    zovoru::kelvo::QuantizedTriangle triangle;
    if (triangle.Map(file.get())) {
      for (uint32_t i = 0; i < triangle.size() && i < 4096; ++i) {
        sink = sink + triangle.entry(i);
      }
    }
  }
  for (bool memory : {true, false}) {
    auto file = memory ? input.Memory() : input.Stream();
    zovoru::kelvo::BitMatrix matrix;
    if (matrix.Read(file.get()) && matrix.rows() > 0 && matrix.cols() > 0) {
      sink = sink + matrix.Get(matrix.rows() - 1, matrix.cols() - 1) +
             matrix.Get(0, 0);
    }
  }
  return 0;
}
