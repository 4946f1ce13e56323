/*
 * Checks the packed real transforms against a direct double-precision DFT on random samples and
 * against closed-form results for an impulse, a constant and an alternating signal. DirectDft
 * packs its result as the transforms do, so the two can be compared index by index. The tests take
 * size and function together as one parameter and run for 1024 and 2048 points.
 */
#include "zovoru/kelvo/engine/dsp/core/real_fft.h"

#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace {

typedef std::complex<float> Complex;
typedef void (*RealFft)(const float*, Complex*);

// The expected output by a direct DFT in double precision.
std::vector<std::complex<double>> DirectDft(const std::vector<float>& x) {
  const int n = static_cast<int>(x.size());
  std::vector<std::complex<double>> out(n / 2);
  double nyquist = 0;
  // At k = n/2 the factor e^(-pi i n) is +1 for even n and -1 for odd n, so that bin is a plain
  // alternating sum. The loop below stops before it.
  for (int i = 0; i < n; ++i) nyquist += (i % 2 == 0 ? 1 : -1) * x[i];
  for (int k = 0; k < n / 2; ++k) {
    std::complex<double> sum = 0;
    for (int i = 0; i < n; ++i) {
      const double a = -2.0 * M_PI * static_cast<double>(k) * i / n;
      sum += static_cast<double>(x[i]) * std::complex<double>(cos(a), sin(a));
    }
    out[k] = sum;
  }
  // For real input bin 0 has no imaginary part, which leaves that slot free for the Nyquist value.
  out[0] = std::complex<double>(out[0].real(), nyquist);
  return out;
}

// n must be the size that fft is built for: fft gets bare pointers, reads n samples and writes n /
// 2 values.
struct Size {
  int n;
  RealFft fft;
};

class RealFftTest : public ::testing::TestWithParam<Size> {};

TEST_P(RealFftTest, MatchesDirectDftOnRandomInput) {
  const int n = GetParam().n;
  // A fixed seed makes a failure repeatable.
  std::srand(17);
  std::vector<float> x(n);
  for (float& v : x)
    v = static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX) - 0.5f;
  const std::vector<float> copy = x;
  std::vector<Complex> out(n / 2);
  GetParam().fft(x.data(), out.data());
  EXPECT_EQ(x, copy);  // the input is not modified
  const auto expected = DirectDft(x);
  double peak = 0, worst = 0;
  for (int k = 0; k < n / 2; ++k) {
    peak = std::max(peak, std::abs(expected[k]));
    worst = std::max(
        worst, std::abs(std::complex<double>(out[k].real(), out[k].imag()) -
                        expected[k]));
  }
  // The error is measured against the largest bin, because rounding error follows the size of the
  // whole signal and a bin near zero would have a large relative error of its own.
  EXPECT_LT(worst / peak, 2e-6);
}

TEST_P(RealFftTest, ImpulseConstantAndAlternatingInputs) {
  const int n = GetParam().n;
  std::vector<float> x(n, 0.0f);
  std::vector<Complex> out(n / 2);
  // An impulse at sample 1 gives X[k] = e^(-2 pi i k / n), so each bin shows its own angle; DC is
  // 1 and Nyquist is -1.
  x[1] = 1;
  GetParam().fft(x.data(), out.data());
  EXPECT_NEAR(out[0].real(), 1, 1e-6);
  EXPECT_NEAR(out[0].imag(), -1, 1e-6);
  for (int k = 1; k < n / 2; ++k) {
    const double a = -2.0 * M_PI * k / n;
    ASSERT_NEAR(out[k].real(), cos(a), 1e-5) << k;
    ASSERT_NEAR(out[k].imag(), sin(a), 1e-5) << k;
  }

  x.assign(n, 0.5f);
  GetParam().fft(x.data(), out.data());
  EXPECT_FLOAT_EQ(out[0].real(), n * 0.5f);
  EXPECT_FLOAT_EQ(out[0].imag(), 0);
  for (int k = 1; k < n / 2; ++k) ASSERT_LT(std::abs(out[k]), 1e-3) << k;

  // The alternating signal puts its whole sum, n, into the Nyquist bin, which is the imaginary
  // part of out[0].
  for (int i = 0; i < n; ++i) x[i] = i % 2 == 0 ? 1 : -1;
  GetParam().fft(x.data(), out.data());
  EXPECT_FLOAT_EQ(out[0].real(), 0);
  EXPECT_FLOAT_EQ(out[0].imag(), n);
  for (int k = 1; k < n / 2; ++k) ASSERT_LT(std::abs(out[k]), 1e-3) << k;
}

INSTANTIATE_TEST_SUITE_P(Sizes, RealFftTest,
                         ::testing::Values(Size{1024, &RealFft1024},
                                           Size{2048, &RealFft2048}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                           return "N" + std::to_string(info.param.n);
                         });

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
