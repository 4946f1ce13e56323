// The one-dimensional quantizer with which the quantized voices build their
// codebooks (a Lloyd iteration seeded by systematic sampling), and the
// compression kind of a voice as the Kelvo parameter "hmm_compression".
#ifndef ZOVORU_KELVO_ENGINE_HMM_PDF_POOLS_SCALAR_QUANTIZER_H_
#define ZOVORU_KELVO_ENGINE_HMM_PDF_POOLS_SCALAR_QUANTIZER_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class ScalarQuantizer {
 public:
  // Fills `codebook` with k codewords for `values`: codeword i starts as
  // values[i * floor(N / k)], then passes assign every value to its nearest
  // codeword (mean absolute error) and move codewords to their means, until
  // the relative error change is below `tolerance` or the pass count
  // exceeds `max_iterations`. No values or k = 0 give an empty codebook.
  static void Quantize(const std::vector<float>& values, uint32 k,
                       uint32 max_iterations, std::vector<float>* codebook,
                       bool verbose, float tolerance);
  // Index of the first nearest codeword (stored through `nearest`); -1 for
  // an empty codebook.
  static int FindNearest(const std::vector<float>& codebook, float* nearest,
                         float x);
};

// The kind under "hmm_compression": 1 to 3 as stored, anything else 0.
int GetCompressionType(const TreeMap& params);
void SetCompressionType(TreeMap* params, int type);

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_PDF_POOLS_SCALAR_QUANTIZER_H_
