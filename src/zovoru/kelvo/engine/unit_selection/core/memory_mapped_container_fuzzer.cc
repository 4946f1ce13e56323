// Binary voice containers from arbitrary bytes: the three containers of the
// D layout mapped back to back, then those of the DI layout, and every
// record read through its element.
#include <cstddef>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/unit_selection/core/memory_mapped_container-inl.h"

namespace {

template <typename BaseTypes, typename Models, typename Units>
void LoadThree(zovoru::tts::FileResource* file) {
  BaseTypes base_types;
  Models models;
  Units units;
  if (!base_types.LoadMemoryMapped(file)) return;
  for (int i = 0; i < base_types.size(); ++i) base_types[i].GetName();
  base_types.Find("a-b");
  if (!models.LoadMemoryMapped(file)) return;
  for (int i = 0; i < models.size(); ++i) models[i].Get();
  if (!units.LoadMemoryMapped(file)) return;
  for (int i = 0; i < units.size(); ++i) units[i].Get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zovoru::kelvo;  // NOLINT
  fuzz::QuietLogger();
  const fuzz::Input input(data, size);
  auto d = input.Memory();
  LoadThree<DBaseTypeContainer, DModelContainer, DUnitContainer>(d.get());
  auto di = input.Memory();
  LoadThree<DIBaseTypeContainer, DIModelContainer, DIUnitContainer>(di.get());
  auto stream = input.Stream();
  DModelContainer refused;
  refused.LoadMemoryMapped(stream.get());
  return 0;
}
