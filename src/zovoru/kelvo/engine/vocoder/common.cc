/*
 * Range tests for float values, and a helper that cuts samples off the front of a vector.
 */
#include "zovoru/kelvo/engine/vocoder/common.h"

#include "base/logging.h"

namespace zovoru {
namespace kelvo {

bool IsGoodValue(float value) {
  // NaN is the one value that differs from itself, so this comparison catches it.
  ENSURE_EQ(value, value);
  ENSURE_LT(value, kIrrationallyHighNumberForAnyZovoruParameterization);
  ENSURE_GT(value, -kIrrationallyHighNumberForAnyZovoruParameterization);
  return true;
}

bool AllValuesAreSane(const std::vector<float>& vec) {
  for (size_t n = 0; n < vec.size(); ++n) {
    ENSURE(IsGoodValue(vec[n]));
  }
  return true;
}

bool SplitHeadFromVector(int n, std::vector<float>* from,
                         std::vector<float>* head) {
  // An n equal to the size passes and leaves *from empty.
  if (n < 0 || static_cast<size_t>(n) > from->size()) return false;
  head->assign(from->begin(), from->begin() + n);
  from->erase(from->begin(), from->begin() + n);
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
