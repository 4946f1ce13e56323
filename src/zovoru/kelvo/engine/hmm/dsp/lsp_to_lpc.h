// Conversion of line spectral pairs to the coefficients of the prediction
// polynomial, in 64-bit fixed point (Q49, with an approximated cosine) or in
// double precision. The work buffers stay between conversions and grow only
// for a larger order.
#ifndef ZOVORU_KELVO_ENGINE_HMM_DSP_LSP_TO_LPC_H_
#define ZOVORU_KELVO_ENGINE_HMM_DSP_LSP_TO_LPC_H_

#include <vector>

#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class LspToLpcConverter {
 public:
  LspToLpcConverter() = default;

  // lsp holds `order` frequencies in radians; lpc receives order + 1 values,
  // lpc[0] = 1. All input is read before any output is written, so the two
  // may overlap.
  void Convert(const float* lsp, float* lpc, int order);
  void ConvertFixedPoint(const float* lsp, float* lpc, int order);
  void ConvertDouble(const float* lsp, float* lpc, int order);
  // Frees both buffers.
  void Release();

  bool use_fixed_point = true;

  int fixed_capacity() const { return fixed_capacity_; }
  int double_capacity() const { return double_capacity_; }

  // The approximated cosine of the fixed-point path (single precision).
  static float ApproximateCosine(double omega);

 private:
  std::vector<int64> fixed_buffer_;
  std::vector<double> double_buffer_;
  int32 fixed_capacity_ = 0;
  int32 double_capacity_ = 0;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DSP_LSP_TO_LPC_H_
