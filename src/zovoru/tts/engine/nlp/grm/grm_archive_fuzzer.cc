// Grammar archives through the grammar manager: loading, then every rule
// used as the engine uses it, also as a pushdown rule with each other rule
// as its parentheses.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zovoru/tts/engine/nlp/grm/grm_fuzz_ops.h"
#include "zovoru/tts/engine/nlp/grm/grm_manager.h"

namespace {

// Lets the target list the stored rules.
class Manager : public zovoru::tts::GrmManager {
 public:
  std::vector<std::string> Names(size_t most) const {
    std::vector<std::string> names;
    for (const auto& entry : fsts_) {
      if (names.size() == most) break;
      if (entry.second != nullptr) names.push_back(entry.first);
    }
    return names;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Values that no bytes back, which compact stores may claim in a few
  // bytes, bounded for the whole input.
  nlp_fst::UnbackedValueBudget budget(
      zovoru::tts::grm_fuzzing::kUnbackedValues);
  nlp_fst::UnbackedValueBudget::Scope scope(&budget);
  const zovoru::tts::grm_fuzzing::FuzzTextWork work;
  auto resource = zovoru::tts::grm_fuzzing::ResourceWith(data, size);
  if (resource == nullptr) return 0;
  Manager manager;
  if (!manager.LoadArchive(resource.get())) return 0;
  const std::vector<std::string> names = manager.Names(4);
  for (const std::string& name : names) {
    zovoru::tts::grm_fuzzing::Exercise(*manager.GetFst(name));
    std::string output;
    manager.RewriteBytes(name, "ab", &output, "");
    for (const std::string& parens : names) {
      manager.RewriteBytes(name, "aab", &output, parens);
    }
  }
  return 0;
}
