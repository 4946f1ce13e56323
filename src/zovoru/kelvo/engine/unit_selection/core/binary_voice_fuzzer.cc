// Binary voice files (after the header line) from arbitrary bytes, mapped
// as D and as DI voices; a voice that loads is queried throughout.
#include <cstddef>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/unit_selection/core/specialized_unit_selection_voice-inl.h"

namespace {

template <typename Voice>
void Exercise(const zovoru::kelvo::fuzz::Input& input) {
  auto file = input.Memory();
  Voice voice;
  if (!voice.LoadMemoryMapped(file.get())) return;
  for (int kind = 0; kind <= 5; ++kind) {
    for (int index = 0; index < 3; ++index) voice.Describe(kind, index);
  }
  for (int f = 0; f < 3; ++f) voice.GetFileUnits(f);
  for (int u = 0; u < voice.NumUnits() && u < 64; ++u) {
    voice.BaseTypeNameOfUnit(u);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zovoru::kelvo;  // NOLINT
  fuzz::QuietLogger();
  const fuzz::Input input(data, size);
  Exercise<DVoice>(input);
  Exercise<DIVoice>(input);
  return 0;
}
