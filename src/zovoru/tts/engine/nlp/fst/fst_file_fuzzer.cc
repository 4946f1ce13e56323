// Single FST files through the engine's FST file reader, then used as the
// engine uses grammars.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "zovoru/tts/engine/nlp/fst/compact_fst.h"
#include "zovoru/tts/engine/nlp/grm/grm_fuzz_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Values that no bytes back, which compact stores may claim in a few
  // bytes, bounded for the whole input.
  nlp_fst::UnbackedValueBudget budget(
      zovoru::tts::grm_fuzzing::kUnbackedValues);
  nlp_fst::UnbackedValueBudget::Scope scope(&budget);
  const zovoru::tts::grm_fuzzing::FuzzTextWork work;
  auto resource = zovoru::tts::grm_fuzzing::ResourceWith(data, size);
  if (resource == nullptr) return 0;
  std::unique_ptr<fst::Fst<fst::StdArc>> read(
      zovoru::tts::ReadFstFromFileResource(resource.get()));
  if (read != nullptr) zovoru::tts::grm_fuzzing::Exercise(*read);
  return 0;
}
