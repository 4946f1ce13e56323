// Binary voice files (after the header line) from arbitrary bytes, mapped
// as D and as DI voices; a voice that loads is queried throughout and its
// units joined and models compared by the Manhattan costs.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/unit_selection/core/specialized_unit_selection_voice-inl.h"
#include "zovoru/kelvo/engine/unit_selection/cost_functions/manhattan_join_cost.h"
#include "zovoru/kelvo/engine/unit_selection/cost_functions/manhattan_target_cost.h"

namespace {

template <typename Voice, typename JoinCost>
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
  // Joins and feature costs over the mapped records (zero settings).
  using zovoru::kelvo::FeatureCost;
  using zovoru::kelvo::TreeMap;
  const TreeMap params;
  JoinCost join(&voice, &params);
  const int units = std::min(voice.NumUnits(), 16);
  for (int a = 0; a < units; ++a) {
    for (int b = 0; b < units; ++b) {
      TreeMap diag;
      join.JoinCostWithDiagnostics(0.0f, voice.units()[a], voice.units()[b], b,
                                   &diag);
    }
  }
  const int models = std::min(voice.NumModels(), 16);
  for (int m = 0; m + 1 < models; ++m) {
    FeatureCost(voice.voice_data().cost_function_set(), voice.models()[m].Get(),
                voice.models()[m + 1].Get(), nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zovoru::kelvo;  // NOLINT
  fuzz::QuietLogger();
  const fuzz::Input input(data, size);
  Exercise<DVoice, ManhattanJoinCostD>(input);
  Exercise<DIVoice, ManhattanJoinCostDI>(input);
  return 0;
}
