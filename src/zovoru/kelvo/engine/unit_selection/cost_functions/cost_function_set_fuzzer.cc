// Cost-function-set settings from arbitrary parameter text, and the DI
// square-root block from arbitrary bytes (from memory and from a stream
// that cannot tell its size). A set that reads is used for a feature cost
// and a prosody cost over records cut from the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"
#include "zovoru/kelvo/engine/unit_selection/cost_functions/cost_function_set_manhattan.h"
#include "zovoru/kelvo/engine/unit_selection/cost_functions/manhattan_target_cost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zovoru::kelvo;  // NOLINT
  fuzz::QuietLogger();
  const fuzz::Input input(data, size);
  for (int kind = 0; kind < 2; ++kind) {
    auto file = kind == 0 ? input.Memory() : input.Stream();
    FastVoiceDataDI di;
    if (di.LoadMemoryMapped(file.get())) {
      volatile uint8 last = di.sqrt_table()[FastVoiceDataDI::kMaxSquare];
      (void)last;
    }
  }

  const std::string text(input.data(), input.size());
  TreeMap params;
  if (!TreeMap::StringToTreeMap(text, &params)) return 0;
  LinguisticAttributes attributes;
  attributes.Compile(params);
  FastVoiceDataD voice_data;
  if (!voice_data.Initialize(params, &attributes)) return 0;
  const CostFunctionSetManhattan& set = voice_data.cost_function_set();
  IOModelD target = {};
  IOModelD model = {};
  std::memcpy(&target, input.data(), std::min(size, sizeof(target)));
  if (size > sizeof(target)) {
    std::memcpy(&model, input.data() + sizeof(target),
                std::min(size - sizeof(target), sizeof(model)));
  }
  TreeMap costs;
  FeatureCost(set, target, model, &costs);
  UnitProsody unit = {};
  std::memcpy(&unit, input.data(), std::min(size, sizeof(unit)));
  float cost;
  ProsodyCost(set.prosody, attributes, "a-b", unit, params, &costs, &cost);
  return 0;
}
