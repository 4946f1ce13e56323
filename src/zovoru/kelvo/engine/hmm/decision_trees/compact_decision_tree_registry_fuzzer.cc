// Feeds arbitrary bytes to the compact tree section reader and walks what
// it accepts.
#include <cstddef>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/compact_decision_tree_registry.h"

// Loads each input twice, from memory and as a stream, since Load uses the bytes in place or
// copies them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zovoru::kelvo::hmm;  // NOLINT
  zovoru::kelvo::fuzz::QuietLogger();
  const zovoru::kelvo::fuzz::Input input(data, size);
  for (int kind = 0; kind < 2; ++kind) {
    auto file = kind == 0 ? input.Memory() : input.Stream();
    // Declared after the file and so destroyed before it, as it may point into the file's bytes.
    CompactDecisionTreeRegistry registry;
    if (!registry.Load(file.get(), {})) continue;
    for (const auto& entry : registry.sets()) {
      for (const char* label : {"a^b-c+d=e", "sil", ""}) {
        TrieSpecQuery query(&registry.query_data());
        query.Initialize(label);
        // Goes one state past the last tree to reach the refusal in FindPdfIndex.
        for (int state = 0; state < entry.second->num_trees() + 1; ++state) {
          uint16 pdf = 0;
          entry.second->FindPdfIndex(&registry, label, state, &pdf, &query);
        }
      }
    }
  }
  return 0;
}
