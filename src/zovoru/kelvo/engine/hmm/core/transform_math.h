// Speaker adaptation of Gaussians by block-diagonal affine transforms, the
// acceptance check of a transform set, and the copies between PDFs and the
// column matrices of the frequency-warping conversion.
#ifndef ZOVORU_KELVO_ENGINE_HMM_CORE_TRANSFORM_MATH_H_
#define ZOVORU_KELVO_ENGINE_HMM_CORE_TRANSFORM_MATH_H_

#include <vector>

#include "Eigen/Dense"
#include "zovoru/kelvo/engine/hmm/core/pdf.h"
#include "zovoru/kelvo/engine/hmm/math/matrix_ops.h"
#include "zovoru/kelvo/public/linear_transform.pb.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// Size of a block: the integer square root of its value count.
int BlockSize(const LinearTransformProto::SquareMatrixProto& block);

// N(mu, diag(s)) -> N(A (mu - b), diag(A diag(s) A^T)); with `accurate` the
// variances are the clamped reciprocals of the pseudo-inverse's diagonal.
// Both vectors are to be treated as invalid after a false result.
bool ApplyLinearTransform(const LinearTransformProto& transform, bool accurate,
                          std::vector<float>* mean,
                          std::vector<float>* variance);
// C -> A C A^T.
bool TransformCovariance(const LinearTransformProto& transform,
                         DenseMatrix* covariance);
// mu -> A (mu - b).
bool TransformMean(const LinearTransformProto& transform,
                   std::vector<float>* mean);

// True when the transform is usable on `dimension`-dimensional PDFs: at
// least one block, every block square, the blocks covering exactly the
// bias, and the bias `dimension` long (any length when `dimension` < 0).
bool IsValidLinearTransform(const LinearTransformProto& transform,
                            int dimension);

// Checks a transform set before synthesis uses it: every malformed
// transform is dropped with a warning (the classes that named it are left
// unadapted), class entries naming no transform are reset to 0, and the set
// must map every one of `num_classes` regression classes (when
// `num_classes` >= 0). False when the class map is too short or no usable
// transform is left.
bool AcceptHmmTransform(int num_classes, HmmTransform* transform);

bool CopyPdfToMatrices(const Pdf& pdf, Eigen::MatrixXd* mean,
                       Eigen::MatrixXd* variance);
bool CopyMatricesToPdf(const Eigen::MatrixXd& mean,
                       const Eigen::MatrixXd& variance, Pdf* pdf);

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_CORE_TRANSFORM_MATH_H_
