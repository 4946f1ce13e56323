// Comparison of PDFs within a tolerance: one (mean, variance) pair, and two
// PDF lists (plain PDFs, or F0 PDF records, whose pair lists alone count).
// The first differing pair is logged.
#ifndef ZOVORU_KELVO_ENGINE_HMM_PDF_POOLS_PDF_COMPARATOR_H_
#define ZOVORU_KELVO_ENGINE_HMM_PDF_POOLS_PDF_COMPARATOR_H_

#include <utility>
#include <vector>

#include "zovoru/kelvo/engine/hmm/core/pdf.h"
#include "zovoru/kelvo/engine/hmm/pdf_pools/standard_pdf_pool.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class PdfComparator {
 public:
  // True when means and variances each differ by at most `tolerance`;
  // otherwise logs which of them differs and returns false.
  static bool Compare(const std::pair<float, float>& a,
                      const std::pair<float, float>& b, float tolerance);
};

inline const Pdf& PairsOf(const Pdf& pdf) { return pdf; }
inline const Pdf& PairsOf(const F0Pdf& pdf) { return pdf.pairs; }

// Same number of elements, each with as many pairs, every pair within the
// tolerance. Size differences are not logged; pair differences are.
template <typename Element>
bool PdfListsEqual(const std::vector<Element>& a, const std::vector<Element>& b,
                   float tolerance) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const Pdf& x = PairsOf(a[i]);
    const Pdf& y = PairsOf(b[i]);
    if (x.size() != y.size()) return false;
    for (size_t j = 0; j < x.size(); ++j) {
      if (!PdfComparator::Compare(x[j], y[j], tolerance)) return false;
    }
  }
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_PDF_POOLS_PDF_COMPARATOR_H_
