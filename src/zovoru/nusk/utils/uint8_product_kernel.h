// Exact sums of products of an 8-bit code matrix with a vector of 16-bit
// values: the core of the 8-bit matrix products when the right-hand side
// has few columns (one batch slot per column), where packing both operands
// for a general matrix product costs more than the product itself.
#ifndef ZOVORU_NUSK_UTILS_UINT8_PRODUCT_KERNEL_H_
#define ZOVORU_NUSK_UTILS_UINT8_PRODUCT_KERNEL_H_

#include "base/integral_types.h"

namespace nusk {

// Forms of the kernel: plain C++ loops, or SSE2 or AVX2 vector code (x86-64
// only).
enum class ProductKernel { kPortable, kSse2, kAvx2 };

// The fastest form this processor runs.
ProductKernel BestProductKernel();

// Whether `kernel` runs on this processor.
bool ProductKernelSupported(ProductKernel kernel);

// sums[i] = the sum over p < k of A(i, p) x x[p], exact, for i < m. A is the
// m x k matrix of codes stored row-major (A(i, p) = a[i * k + p]) when
// `a_row_major`, column-major (a[i + p * m]) otherwise. Nothing for m <= 0;
// zeros for k <= 0. Fatal when `kernel` does not run here.
void Uint8ProductSums(ProductKernel kernel, const uint8* a, bool a_row_major,
                      int32 m, int32 k, const int16* x, int64* sums);

}  // namespace nusk

#endif  // ZOVORU_NUSK_UTILS_UINT8_PRODUCT_KERNEL_H_
