/*
 * Applies block-diagonal affine transforms to Gaussians and decides which transforms are fit for
 * use. ApplyLinearTransform expands the variances to a diagonal covariance matrix, carries it
 * through TransformCovariance, reduces the result to a diagonal again and then moves the mean
 * through TransformMean. The application functions check dimensions only as far as they need to
 * stay in bounds. The full shape check lies in IsValidLinearTransform, which AcceptHmmTransform
 * runs over a whole set, editing the set in place.
 */
#include "zovoru/kelvo/engine/hmm/core/transform_math.h"

#include <cmath>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

int BlockSize(const LinearTransformProto::SquareMatrixProto& block) {
  // The root is truncated, so 5 values give size 2. Callers that need a true square must compare k
  // * k with the value count, as IsValidLinearTransform does.
  return static_cast<int>(std::sqrt(static_cast<double>(block.vals_size())));
}

namespace {

// Builds the n x n block-diagonal matrix; false when a block overruns n.
bool BuildTransformMatrix(const LinearTransformProto& transform, uint32 n,
                          DenseMatrix* a, DenseMatrix* a_transposed) {
  // Only cells inside blocks are assigned below, so the result is block-diagonal only because the
  // resized matrices hold zeros elsewhere.
  a->Resize(n, n);
  a_transposed->Resize(n, n);
  uint32 offset = 0;
  for (const auto& block : transform.blocks()) {
    const uint32 k = static_cast<uint32>(BlockSize(block));
    // Tested before any cell of the block is written. With n = 2 and blocks of size 2 and 1, the
    // second block starts at offset 2 and 2 + 1 exceeds 2.
    if (offset + k > n) {
      KELVO_LOG_ERROR("Wrong dimensions when applying transformation");
      return false;
    }
    for (uint32 r = 0; r < k; ++r) {
      for (uint32 c = 0; c < k; ++c) {
        // Block values are stored row by row. For k = 2, value 1 is row 0, column 1 of the block
        // and lands mirrored in the transposed matrix, which saves a separate transpose pass.
        const float value = block.vals(r * k + c);
        (*a)(offset + r, offset + c) = value;
        (*a_transposed)(offset + c, offset + r) = value;
      }
    }
    offset += k;
  }
  return true;
}

}  // namespace

bool TransformCovariance(const LinearTransformProto& transform,
                         DenseMatrix* covariance) {
  const uint32 n = covariance->rows();
  DenseMatrix a, a_transposed;
  if (!BuildTransformMatrix(transform, n, &a, &a_transposed)) return false;
  // The products go to separate matrices, so the caller's covariance is replaced only after both
  // multiplications succeed.
  DenseMatrix r, s;
  if (!MultiplyMatrices(a, *covariance, &r) ||
      !MultiplyMatrices(r, a_transposed, &s)) {
    KELVO_LOG_ERROR("Failed to multiply matrices");
    return false;
  }
  *covariance = s;
  return true;
}

bool TransformMean(const LinearTransformProto& transform,
                   std::vector<float>* mean) {
  const int n = static_cast<int>(mean->size());
  if (transform.bias_size() != n) {
    KELVO_LOG_ERROR("Wrong bias size (xform bias dim: %d, vec dim: %d)!",
                    transform.bias_size(), n);
    return false;
  }
  // The shifted input is kept in its own vector because each output row needs all inputs of its
  // block, and writing to the mean directly would feed new values into later rows. With block {2,
  // 0, 0, 2}, bias {1, -1} and mean {3, 4}, t is {2, 5} and the mean becomes {4, 10}.
  std::vector<float> t(n);
  for (int i = 0; i < n; ++i) t[i] = (*mean)[i] - transform.bias(i);
  int offset = 0;
  for (const auto& block : transform.blocks()) {
    const int k = BlockSize(block);
    // Blocks before this one have already been written to the mean, so a failure here leaves it
    // partly transformed.
    if (offset + k > n) {
      KELVO_LOG_ERROR("Wrong dimensions when applying transformation");
      return false;
    }
    for (int r = 0; r < k; ++r) {
      float sum = 0.0f;
      for (int c = 0; c < k; ++c) sum += block.vals(r * k + c) * t[offset + c];
      (*mean)[offset + r] = sum;
    }
    offset += k;
  }
  return true;
}

bool ApplyLinearTransform(const LinearTransformProto& transform, bool accurate,
                          std::vector<float>* mean,
                          std::vector<float>* variance) {
  const uint32 n = static_cast<uint32>(variance->size());
  if (mean->size() != n) {
    KELVO_LOG_ERROR("Mean and variance lengths differ (%zu, %u)", mean->size(),
                    n);
    return false;
  }
  // Only the diagonal is filled; the off-diagonal zeros state that the input dimensions are
  // uncorrelated. A block larger than 1 x 1 can make them correlated.
  DenseMatrix covariance(n, n);
  for (uint32 i = 0; i < n; ++i) covariance(i, i) = (*variance)[i];
  if (!TransformCovariance(transform, &covariance)) {
    KELVO_LOG_ERROR("Failed to transform variances!");
    return false;
  }
  // Inverting takes the correlations between dimensions into account. For a covariance of {2, 1;
  // 1, 2} the inverse has 2/3 on its diagonal, so each variance becomes 1.5, where the plain route
  // would keep 2.
  if (accurate && !InvertMatrix(covariance, &covariance)) {
    KELVO_LOG_ERROR("Failed to invert covariance matrix!");
    return false;
  }
  for (uint32 i = 0; i < n; ++i) {
    float x = covariance(i, i);
    if (accurate) {
      // Bounding the diagonal first keeps the reciprocal finite: a zero or negative entry is
      // raised to 1e-30 and gives a variance near 1e30 instead of a division by zero or a negative
      // variance.
      if (static_cast<double>(x) > 1e30) {
        x = 1e30f;
      } else if (static_cast<double>(x) < 1e-30) {
        x = 1e-30f;
      }
      x = 1.0f / x;
    }
    (*variance)[i] = x;
  }
  // The mean comes last, so a wrong bias length is noticed only after the variances have been
  // overwritten.
  if (!TransformMean(transform, mean)) {
    KELVO_LOG_ERROR("Failed to transform means!");
    return false;
  }
  return true;
}

bool IsValidLinearTransform(const LinearTransformProto& transform,
                            int dimension) {
  if (transform.blocks_size() == 0) return false;
  int covered = 0;
  for (const auto& block : transform.blocks()) {
    const int k = BlockSize(block);
    // Three values give k = 1, and 1 * 1 differs from 3, so the block is refused. An empty block
    // needs the separate zero test, because 0 * 0 does equal its value count.
    if (k == 0 || k * k != block.vals_size()) return false;
    covered += k;
  }
  if (covered != transform.bias_size()) return false;
  return dimension < 0 || dimension == covered;
}

bool AcceptHmmTransform(int num_classes, HmmTransform* transform) {
  const int count = transform->transforms_size();
  std::vector<bool> usable(count);
  int usable_count = 0;
  for (int i = 0; i < count; ++i) {
    usable[i] = IsValidLinearTransform(transform->transforms(i), -1);
    if (usable[i]) {
      ++usable_count;
    } else {
      KELVO_LOG(LogWarn,
                "Dropping linear transform %d: its blocks are not square or "
                "do not match its bias",
                i + 1);
      // The transform is emptied but its slot stays, because class entries refer to transforms by
      // position and removing one would shift all later numbers.
      transform->mutable_transforms(i)->Clear();
    }
  }
  for (int c = 0; c < transform->classes_to_xforms_size(); ++c) {
    const uint32 index = transform->classes_to_xforms(c);
    // Class entries count from 1 and 0 means no transform, hence the index - 1 below. The range
    // test must come before that lookup, or usable would be read past its end.
    if (index == 0) continue;
    if (index > static_cast<uint32>(count)) {
      KELVO_LOG(LogWarn,
                "Regression class %d names transform %u of %d; left "
                "unadapted",
                c, index, count);
      transform->set_classes_to_xforms(c, 0);
    } else if (!usable[index - 1]) {
      transform->set_classes_to_xforms(c, 0);
    }
  }
  // Extra class entries are accepted; only a shortage is refused. The set has already been edited
  // by then, even when the result is false.
  if (num_classes >= 0 && transform->classes_to_xforms_size() < num_classes) {
    KELVO_LOG_ERROR(
        "The transform maps %d regression classes, the voice has %d",
        transform->classes_to_xforms_size(), num_classes);
    return false;
  }
  if (usable_count == 0) {
    KELVO_LOG_ERROR("The transform holds no usable linear transform");
    return false;
  }
  return true;
}

bool CopyPdfToMatrices(const Pdf& pdf, Eigen::MatrixXd* mean,
                       Eigen::MatrixXd* variance) {
  const Eigen::Index n = static_cast<Eigen::Index>(pdf.size());
  mean->resize(n, 1);
  variance->resize(n, 1);
  for (Eigen::Index i = 0; i < n; ++i) {
    (*mean)(i, 0) = pdf[i].first;
    (*variance)(i, 0) = pdf[i].second;
  }
  return true;
}

bool CopyMatricesToPdf(const Eigen::MatrixXd& mean,
                       const Eigen::MatrixXd& variance, Pdf* pdf) {
  // The shape checks come before the resize, so a mismatched pair of matrices leaves the PDF as it
  // was.
  ENSURE(mean.rows() == variance.rows());
  ENSURE(mean.cols() == 1);
  ENSURE(variance.cols() == 1);
  pdf->resize(mean.rows());
  for (Eigen::Index i = 0; i < mean.rows(); ++i) {
    (*pdf)[i] = {static_cast<float>(mean(i, 0)),
                 static_cast<float>(variance(i, 0))};
  }
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
