/*
 * Checks both conversion paths against a case that can be solved by hand, against each other, and
 * against the property that defines the frequencies: each is a zero of the symmetric or
 * antisymmetric polynomial formed from the result. Further tests cover the reuse of the work
 * buffers and the accuracy of the approximated cosine. The Convert helper sets the path on the
 * converter it is given, and that setting stays.
 */
#include "zovoru/kelvo/engine/hmm/dsp/lsp_to_lpc.h"

#include <cmath>
#include <vector>

#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> Convert(LspToLpcConverter* converter, bool fixed,
                           const std::vector<float>& lsp) {
  converter->use_fixed_point = fixed;
  std::vector<float> lpc(lsp.size() + 1);
  converter->Convert(lsp.data(), lpc.data(), static_cast<int>(lsp.size()));
  return lpc;
}

// Evaluates A(z) at z = e^{i w} and returns |A|.
double Magnitude(const std::vector<float>& a, double w) {
  double re = 0, im = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    re += a[k] * std::cos(w * k);
    // Coefficient k multiplies z^-k, hence the minus sign on the sine.
    im -= a[k] * std::sin(w * k);
  }
  return std::hypot(re, im);
}

TEST(LspToLpcTest, QuarterFrequenciesGiveSecondOrderNotch) {
  LspToLpcConverter converter;
  for (bool fixed : {true, false}) {
    // Both section coefficients are about 0, so the cascades are (1 + z^-1)(1 + z^-2) and (1 -
    // z^-1)(1 + z^-2); half their sum is 1 + z^-2, that is 1, 0, 1.
    const std::vector<float> lpc =
        Convert(&converter, fixed,
                {static_cast<float>(kPi / 2), static_cast<float>(kPi / 2)});
    ASSERT_EQ(lpc.size(), 3u);
    EXPECT_FLOAT_EQ(lpc[0], 1.0f);
    EXPECT_NEAR(lpc[1], 0.0f, 1e-3);
    EXPECT_NEAR(lpc[2], 1.0f, 1e-3);
  }
}

TEST(LspToLpcTest, FixedPointFollowsDoubleForOddAndEvenOrders) {
  LspToLpcConverter fixed_converter, double_converter;
  for (int order : {3, 4, 10, 24}) {
    std::vector<float> lsp(order);
    for (int i = 0; i < order; ++i) {
      // Gives strictly rising frequencies inside (0, pi); for order 3 they are 0.7, 1.7 and 2.7
      // times pi / 4.
      lsp[i] = static_cast<float>((i + 0.7) * kPi / (order + 1));
    }
    const std::vector<float> fixed = Convert(&fixed_converter, true, lsp);
    const std::vector<float> exact = Convert(&double_converter, false, lsp);
    for (int k = 0; k <= order; ++k) {
      EXPECT_NEAR(fixed[k], exact[k], 0.02 * order) << order << " " << k;
    }
    // The even-indexed frequencies are zeros of the symmetric polynomial
    // A(z) + z^-(m+1) A(1/z): |A(w)| equals |A(w)| of its mirror there, so
    // the polynomial's phase makes P vanish; check through the sum form.
    for (int i = 0; i < order; ++i) {
      const double w = lsp[i];
      double pr = 0, pi = 0;
      for (int k = 0; k <= order; ++k) {
        // Odd-indexed frequencies belong to the antisymmetric polynomial, so the mirrored term is
        // subtracted for them.
        const double sign = (i % 2 == 0) ? 1.0 : -1.0;
        pr +=
            exact[k] * (std::cos(w * k) + sign * std::cos(w * (order + 1 - k)));
        pi -=
            exact[k] * (std::sin(w * k) + sign * std::sin(w * (order + 1 - k)));
      }
      EXPECT_NEAR(std::hypot(pr, pi), 0.0, 1e-3) << order << " " << i;
    }
    // The antisymmetric part vanishes at w = 0, so A there is half the symmetric cascade, whose
    // factors 2 - 2 cos(w) are positive.
    EXPECT_GT(Magnitude(exact, 0.0), 0.0);
  }
}

TEST(LspToLpcTest, BuffersGrowOnlyForLargerOrders) {
  LspToLpcConverter converter;
  std::vector<float> lsp(8, 1.0f);
  std::vector<float> lpc(9);
  converter.ConvertDouble(lsp.data(), lpc.data(), 8);
  converter.ConvertFixedPoint(lsp.data(), lpc.data(), 8);
  // A smaller order must leave the capacity at 8.
  converter.ConvertDouble(lsp.data(), lpc.data(), 4);
  EXPECT_EQ(converter.double_capacity(), 8);
  EXPECT_EQ(converter.fixed_capacity(), 8);
  std::vector<float> longer(12, 1.0f), longer_lpc(13);
  converter.ConvertDouble(longer.data(), longer_lpc.data(), 12);
  EXPECT_EQ(converter.double_capacity(), 12);
}

TEST(LspToLpcTest, ApproximateCosineAtEdges) {
  EXPECT_NEAR(LspToLpcConverter::ApproximateCosine(0.0), 1.0f, 1e-5);
  // pi + pi / 2 wraps to -pi / 2, where the parabola gives -2 + 1 = -1 and the correction is 0.
  EXPECT_NEAR(LspToLpcConverter::ApproximateCosine(kPi), -1.0f, 1e-5);
  for (double w = 0; w <= kPi; w += 0.1) {
    EXPECT_NEAR(LspToLpcConverter::ApproximateCosine(w), std::cos(w), 2e-3);
  }
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
