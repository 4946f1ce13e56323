// A Gaussian with diagonal covariance: one (mean, variance) pair per
// dimension, as the PDF pools hold them and the models copy them.
#ifndef ZOVORU_KELVO_ENGINE_HMM_CORE_PDF_H_
#define ZOVORU_KELVO_ENGINE_HMM_CORE_PDF_H_

#include <utility>
#include <vector>

namespace zovoru {
namespace kelvo {
namespace hmm {

using Pdf = std::vector<std::pair<float, float>>;

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_CORE_PDF_H_
