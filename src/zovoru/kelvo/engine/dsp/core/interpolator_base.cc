/*
 * Averages runs of equal x in place, so that a sorted list with repeats can become a strictly
 * increasing table.
 */
#include "zovoru/kelvo/engine/dsp/core/interpolator_base.h"

namespace sigmod {

bool FixDuplicateXAxisEntries(std::vector<float>* x_data,
                              std::vector<float>* y_data) {
  ENSURE(x_data->size() == y_data->size());
  std::vector<float>& x = *x_data;
  std::vector<float>& y = *y_data;
  size_t out = 0;
  size_t i = 0;
  while (i < x.size()) {
    size_t end = i + 1;
    float sum = y[i];
    while (end < x.size() && x[end] == x[i]) {
      sum += y[end];
      ++end;
    }
    // The write index never passes the start of the current run, so no unread entry is
    // overwritten.
    x[out] = x[i];
    y[out] = end - i == 1 ? y[i] : sum / static_cast<float>(end - i);
    ++out;
    i = end;
  }
  x.resize(out);
  y.resize(out);
  return true;
}

}  // namespace sigmod
