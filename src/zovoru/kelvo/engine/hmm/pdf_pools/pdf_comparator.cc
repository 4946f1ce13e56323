/*
 * Compares two (mean, variance) pairs value by value; a difference equal to the tolerance still
 * passes.
 */
#include "zovoru/kelvo/engine/hmm/pdf_pools/pdf_comparator.h"

#include <cmath>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

bool PdfComparator::Compare(const std::pair<float, float>& a,
                            const std::pair<float, float>& b, float tolerance) {
  // The means come first and end the comparison, so a pair that differs in both values logs one
  // message, for its means.
  if (std::fabs(a.first - b.first) > tolerance) {
    KELVO_LOG_ERROR(
        "PDF mismatch for means: (this %f) vs (other %f) [tolerance: %f]",
        a.first, b.first, tolerance);
    return false;
  }
  if (std::fabs(a.second - b.second) > tolerance) {
    KELVO_LOG_ERROR(
        "PDF mismatch for variances: (this %f) vs (other %f) [tolerance: %f]",
        a.second, b.second, tolerance);
    return false;
  }
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
