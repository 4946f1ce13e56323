/*
 * Checks the two matrices against each other and against McepLogAmplitude, which computes the same
 * log amplitude without them, then checks resizing and refused sizes. A round trip alone would
 * also pass with a wrong warping, so the comparison at one bin ties the grid and the warping to
 * the shared formula.
 */
#include "zovoru/kelvo/engine/dsp/frequency_warping/mcep_converter.h"

#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/dsp/frequency_warping/mcep_dsp_tools.h"

namespace zovoru {
namespace kelvo {
namespace {

TEST(McepConverterTest, MapsAreInversesAndMatchTheLogAmplitude) {
  // With alpha 0 the warping is the identity and each weight is 1, so this case is the plain
  // cosine fit.
  for (float alpha : {0.0f, 0.42f}) {
    McepConverter converter;
    ASSERT_TRUE(converter.Initialize(257, 40, alpha));
    ASSERT_EQ(converter.cc_lm_.rows(), 257);
    ASSERT_EQ(converter.cc_lm_.cols(), 40);
    ASSERT_EQ(converter.cc_ml_.rows(), 40);
    ASSERT_EQ(converter.cc_ml_.cols(), 257);
    const Eigen::MatrixXf product = converter.cc_ml_ * converter.cc_lm_;
    EXPECT_TRUE(product.isApprox(Eigen::MatrixXf::Identity(40, 40), 1e-3))
        << alpha;

    // Round trip of a mel-cepstrum through its spectrum, whose values are
    // the log amplitude at the grid frequencies.
    std::vector<float> mcep(40, 0.0f);
    for (int m = 0; m < 40; ++m) mcep[m] = std::pow(-0.7f, m) / (m + 1);
    const Eigen::Map<const Eigen::VectorXf> c(mcep.data(), 40);
    const Eigen::VectorXf spectrum = converter.cc_lm_ * c;
    // Bin 100 of the 257 points lies at 100 pi / 256, because both ends are grid points.
    const float w = 100 * static_cast<float>(M_PI) / 256;
    EXPECT_NEAR(spectrum(100), McepLogAmplitude(mcep, alpha, w), 1e-4);
    const Eigen::VectorXf back = converter.cc_ml_ * spectrum;
    EXPECT_LT((back - c).cwiseAbs().maxCoeff(), 1e-3) << alpha;

    // A flat spectrum is all c0.
    const Eigen::VectorXf flat =
        converter.cc_ml_ * Eigen::VectorXf::Constant(257, 2.5f);
    // Column 0 of cc_lm_ is all ones, so a constant 2.5 is 2.5 times that column.
    EXPECT_NEAR(flat(0), 2.5f, 1e-4);
    EXPECT_LT(flat.tail(39).cwiseAbs().maxCoeff(), 1e-3);
  }
}

TEST(McepConverterTest, ReinitialisationAndRefusedSizes) {
  McepConverter converter;
  ASSERT_TRUE(converter.Initialize(257, 40, 0.42f));
  ASSERT_TRUE(converter.Initialize(65, 10, 0.31f));
  EXPECT_EQ(converter.cc_lm_.rows(), 65);
  EXPECT_EQ(converter.cc_ml_.cols(), 65);
  EXPECT_EQ(converter.cc_ml_.rows(), 10);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(converter.Initialize(1, 1, 0.42f));
  // Twenty samples cannot determine 21 coefficients.
  EXPECT_FALSE(converter.Initialize(20, 21, 0.42f));
  EXPECT_FALSE(converter.Initialize(20, 0, 0.42f));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(converter.cc_lm_.rows(), 65);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
