// Tamblor specification maps read from arbitrary bytes, over a resource
// that knows its size and over one that does not.
#include <cstddef>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/hybrid/tamblor/tamblor_model_spec_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::fuzz::QuietLogger();
  const zovoru::kelvo::fuzz::Input input(data, size);
  volatile int64_t sink = 0;
  {
    zovoru::kelvo::TamblorModelSpecMap map;
    map.Read(input.Memory().get());
    sink = sink + map.size() + map.dimension();
  }
  {
    zovoru::kelvo::TamblorModelSpecMap map;
    map.Read(input.Stream().get());
    sink = sink + map.size();
  }
  return 0;
}
