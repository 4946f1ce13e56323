// The small binary voice of the search tests: base types "a-b" (models 0,
// 1, 2 and 4) and "b-a" (model 3), models 0 {0 1 2}, 1 {3 4}, 2 {5 6 7},
// 3 {8 9} and 4 {} over ten units; unit k lies in file k % 2 right after
// unit k - 2, so k - 2 and k are recorded neighbours.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_SEARCH_TESTUTIL_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_SEARCH_TESTUTIL_H_

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/unit_selection/core/specialized_unit_selection_voice-inl.h"

namespace zovoru {
namespace kelvo {
namespace testing_util {

inline void BuildSearchTestVoice(DVoice* voice) {
  ASSERT_TRUE(voice->mutable_base_types()->Resize(2));
  auto& base_types = *voice->mutable_base_types();
  base_types[0].SetName("a-b");
  base_types[0].SetId(0);
  base_types[0].model_ids = {0, 1, 2, 4};
  base_types[1].SetName("b-a");
  base_types[1].SetId(1);
  base_types[1].model_ids = {3};
  const int firsts[] = {0, 3, 5, 8, 10};
  const int counts[] = {3, 2, 3, 2, 0};
  ASSERT_TRUE(voice->mutable_models()->Resize(5));
  for (int j = 0; j < 5; ++j) {
    IOModelD model = {};
    model.first_unit_id = firsts[j];
    model.num_unit_ids = static_cast<uint16>(counts[j]);
    model.model_id = j;
    model.base_type_id = j == 3 ? 1 : 0;
    (*voice->mutable_models())[j].Set(model);
  }
  ASSERT_TRUE(voice->mutable_units()->Resize(10));
  for (int k = 0; k < 10; ++k) {
    IOUnitD unit = {};
    unit.head.unit_id = k;
    unit.head.model_id = k < 3 ? 0 : k < 5 ? 1 : k < 8 ? 2 : 3;
    unit.head.filename_id = static_cast<uint16>(k % 2);
    unit.head.start_pm = static_cast<uint16>(k);
    unit.head.prev_unit_id = k >= 2 ? k - 2 : -1;
    (*voice->mutable_units())[k].Set(unit);
  }
}

}  // namespace testing_util
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_SEARCH_TESTUTIL_H_
