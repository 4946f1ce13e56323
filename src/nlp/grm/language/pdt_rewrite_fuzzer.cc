// Pushdown and multi-stack rewrites over rules built from the input: each
// group of four bytes adds an arc (source, input label, output label,
// target) to a rule of at most 8 states over a few byte labels and two
// parenthesis pairs; the first byte picks the input string and whether the
// rewrite is the multi-stack one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zovoru/tts/engine/nlp/grm/grm_fuzz_ops.h"
#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
// OpenFst after the engine's logging.
#include <fst/string.h>
#include <fst/vector-fst.h>

namespace {

constexpr int kStates = 8;
constexpr int kLabels[] = {0, 'a', 'b', 'x', 1000, 1001, 1002, 1003};

fst::StdVectorFst Pairs(std::initializer_list<std::pair<int, int>> pairs) {
  fst::StdVectorFst result;
  result.AddState();
  result.SetStart(0);
  result.SetFinal(0, 0);
  for (const auto& pair : pairs) {
    result.AddArc(0, fst::StdArc(pair.first, pair.second, 0, 0));
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const zovoru::tts::grm_fuzzing::FuzzTextWork work;
  const uint8_t mode = data[0];
  auto* rule = new fst::StdVectorFst;
  for (int s = 0; s < kStates; ++s) rule->AddState();
  rule->SetStart(0);
  rule->SetFinal(kStates - 1, 0);
  for (size_t i = 1; i + 4 <= size && i < 1 + 4 * 64; i += 4) {
    rule->AddArc(data[i] % kStates,
                 fst::StdArc(kLabels[data[i + 1] % 8], kLabels[data[i + 2] % 8],
                             (data[i + 3] >> 3) % 4, data[i + 3] % kStates));
  }
  zovoru::tts::GrmManager manager;
  manager.SetFst("rule", rule);
  manager.SetFst("parens",
                 new fst::StdVectorFst(Pairs({{1000, 1001}, {1002, 1003}})));
  manager.SetFst("stacks",
                 new fst::StdVectorFst(Pairs({{1000, 1}, {1002, 2}})));
  const std::string input = std::string(1 + (mode & 7), 'a') + "b";
  fst::StdVectorFst output;
  manager.Rewrite("rule", input, &output, "parens");
  if (mode & 0x80) {
    fst::StdVectorFst input_fst;
    const fst::StringCompiler<fst::StdArc> compiler(fst::TokenType::BYTE);
    compiler(input, &input_fst);
    manager.Rewrite("rule", input_fst, &output, "parens", "stacks");
  }
  return 0;
}
