#include "zovoru/nusk/utils/uint8_product_kernel.h"

#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace nusk {
namespace {

std::vector<ProductKernel> SupportedKernels() {
  std::vector<ProductKernel> kernels;
  for (ProductKernel k :
       {ProductKernel::kPortable, ProductKernel::kSse2, ProductKernel::kAvx2}) {
    if (ProductKernelSupported(k)) kernels.push_back(k);
  }
  return kernels;
}

// Checks every kernel and both layouts against plain 64-bit sums.
void ExpectExactSums(int32 m, int32 k, const std::vector<uint8>& a,
                     const std::vector<int16>& x) {
  for (bool row_major : {false, true}) {
    std::vector<int64> expected(m, 0);
    for (int32 i = 0; i < m; ++i) {
      for (int32 p = 0; p < k; ++p) {
        const uint8 code = row_major ? a[static_cast<size_t>(i) * k + p]
                                     : a[i + static_cast<size_t>(p) * m];
        expected[i] += int64{code} * x[p];
      }
    }
    for (ProductKernel kernel : SupportedKernels()) {
      std::vector<int64> sums(m, -1);
      Uint8ProductSums(kernel, a.data(), row_major, m, k, x.data(),
                       sums.data());
      for (int32 i = 0; i < m; ++i) {
        ASSERT_EQ(expected[i], sums[i])
            << "kernel " << static_cast<int>(kernel) << " row_major "
            << row_major << " m " << m << " k " << k << " row " << i;
      }
    }
  }
}

TEST(Uint8ProductKernelTest, ShapesAroundEveryBlockAndTail) {
  // Row counts around the 4-row, 32-row and 64-row blocks; lengths around
  // the 16-code vectors, the column pairs and the 32-bit spans (256 codes
  // for column-major A, 1024 and 2048 for row-major A).
  std::mt19937 rng(7);
  for (int32 m : {1, 3, 4, 5, 31, 32, 33, 63, 64, 65, 97, 130}) {
    for (int32 k : {0, 1, 2, 15, 16, 17, 255, 256, 257, 513, 2048, 2067}) {
      std::vector<uint8> a(static_cast<size_t>(m) * k);
      for (uint8& c : a) c = rng() & 0xFF;
      std::vector<int16> x(k);
      for (int16& v : x) v = static_cast<int16>(rng() & 0xFFFF);
      ExpectExactSums(m, k, a, x);
    }
  }
}

TEST(Uint8ProductKernelTest, ExtremeValuesDoNotOverflow) {
  // Largest codes against the most negative and most positive operand
  // values, long enough that a 32-bit accumulator would overflow.
  const int32 m = 70, k = 5000;
  const std::vector<uint8> a(static_cast<size_t>(m) * k, 255);
  for (int16 v : {int16{-32768}, int16{32767}}) {
    ExpectExactSums(m, k, a, std::vector<int16>(k, v));
  }
}

TEST(Uint8ProductKernelTest, EmptyLengthGivesZeros) {
  const uint8 a[] = {1};
  const int16 x[] = {1};
  std::vector<int64> sums(3, 9);
  for (ProductKernel kernel : SupportedKernels()) {
    Uint8ProductSums(kernel, a, true, 3, 0, x, sums.data());
    EXPECT_EQ(std::vector<int64>(3, 0), sums);
  }
}

}  // namespace
}  // namespace nusk
