/*
 * Checks the warping transforms against matrices worked out by hand, mostly at 16000 Hz with 2048
 * bins, where there are five bands. Identity warpings must give the identity matrix, and other
 * warpings must give the share of each old band that a moved band covers. Refused input is checked
 * through the captured error text and, for the transform calls, an output matrix that must stay as
 * it was.
 */
#include "zovoru/kelvo/engine/dsp/frequency_warping/band_ap_transform_piecewise_linear_frequency_warping.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::HasSubstr;

// Builds a matrix from nested lists. The column count comes from the first row, so there must be
// at least one row and the others must not be longer.
Eigen::MatrixXf Rows(std::initializer_list<std::initializer_list<float>> rows) {
  Eigen::MatrixXf m(rows.size(), rows.begin()->size());
  int r = 0;
  for (const auto& row : rows) {
    int c = 0;
    for (float v : row) m(r, c++) = v;
    ++r;
  }
  return m;
}

class BandApWarpingTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running on an unconfigured warper.
  void SetUp() override { ASSERT_TRUE(warper_.Initialize(2048, 16000)); }

  BandApTransformPiecewiseLinearFrequencyWarping warper_;
};

TEST_F(BandApWarpingTest, LinearFactors) {
  Eigen::MatrixXf t;
  ASSERT_TRUE(warper_.ComputeTransformMatrix(1.0f, &t));
  EXPECT_TRUE(t.isApprox(Eigen::MatrixXf::Identity(5, 5))) << t;
  // Doubling stretches band 0 from 0-1000 Hz to 0-2000 Hz, so rows 0 and 1 both take column 0.
  // Bands 3 and 4 start at 4000 Hz or above and move past the end of the axis, which leaves their
  // columns zero. The tolerance of 1e-2 leaves room for an edge one bin off, 1/256 or about 0.004
  // in a band of 256 bins.
  ASSERT_TRUE(warper_.ComputeTransformMatrix(2.0f, &t));
  EXPECT_TRUE(t.isApprox(Rows({{1, 0, 0, 0, 0},
                               {1, 0, 0, 0, 0},
                               {0, 1, 0, 0, 0},
                               {0, 0, 1, 0, 0},
                               {0, 0, 1, 0, 0}}),
                         1e-2))
      << t;
  // Halving squeezes bands 0 and 1 into the two halves of band 0. The last band is extended to the
  // end of the axis, so it alone fills rows 3 and 4.
  ASSERT_TRUE(warper_.ComputeTransformMatrix(0.5f, &t));
  EXPECT_TRUE(t.isApprox(Rows({{0.5f, 0.5f, 0, 0, 0},
                               {0, 0, 1, 0, 0},
                               {0, 0, 0, 0.5f, 0.5f},
                               {0, 0, 0, 0, 1},
                               {0, 0, 0, 0, 1}}),
                         1e-2))
      << t;
}

TEST_F(BandApWarpingTest, PiecewiseLists) {
  Eigen::MatrixXf t;
  // Without pairs only the two end points remain, and the line between them changes nothing.
  ASSERT_TRUE(warper_.ComputeTransformMatrix({}, {}, &t));
  EXPECT_TRUE(t.isApprox(Eigen::MatrixXf::Identity(5, 5))) << t;

  // Two equal sources become one point with the mean target: (4000, 4000)
  // here, an identity warping again.
  ASSERT_TRUE(warper_.ComputeTransformMatrix({4000, 4000}, {2000, 6000}, &t));
  EXPECT_TRUE(t.isApprox(Eigen::MatrixXf::Identity(5, 5))) << t;

  // Moving 2000 Hz down to 1000 Hz: bands 0-1000 and 1000-2000 land on the
  // two halves of 0-1000, and band 2000-4000 covers 1000-2000.
  ASSERT_TRUE(warper_.ComputeTransformMatrix({2000}, {1000}, &t));
  // The edge at 1000 Hz moves to 500 Hz, row 128, so band 0 keeps 128 of its 256 bins.
  EXPECT_NEAR(t(0, 0), 0.5, 1e-2);
  EXPECT_NEAR(t(0, 1), 0.5, 1e-2);
  EXPECT_NEAR(t(1, 1), 0, 1e-3);
  // The edge at 4000 Hz moves to about 3333 Hz, so band 2 covers the whole of 1000-2000 Hz and
  // more.
  EXPECT_NEAR(t(1, 2), 1, 1e-2);

  // The size differs from the 5 x 5 result, so even a resize without new values would be noticed.
  Eigen::MatrixXf untouched = Eigen::MatrixXf::Constant(2, 2, 7);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(warper_.ComputeTransformMatrix({1, 2}, {1}, &untouched));
  // The lengths match here, so this call gets past the first check and fails on the descending
  // sources.
  EXPECT_FALSE(
      warper_.ComputeTransformMatrix({3000, 2000}, {1, 2}, &untouched));
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_THAT(errors,
              HasSubstr("Error: !(source_freq.size() == target_freq.size())"));
  EXPECT_THAT(errors, HasSubstr("interpolator.Initialize"));
  EXPECT_EQ(untouched, Eigen::MatrixXf::Constant(2, 2, 7));
}

TEST(BandApWarpingRatesTest, OtherRatesAndRefusals) {
  for (int rate : {8000, 22050, 48000}) {
    BandApTransformPiecewiseLinearFrequencyWarping warper;
    ASSERT_TRUE(warper.Initialize(2048, rate)) << rate;
    Eigen::MatrixXf t;
    ASSERT_TRUE(warper.ComputeTransformMatrix(1.0f, &t));
    // The number of bands depends on the rate, so the expected identity takes its size from the
    // warper.
    const int nb = warper.number_of_bands();
    EXPECT_TRUE(t.isApprox(Eigen::MatrixXf::Identity(nb, nb), 1e-2)) << rate;
  }
  BandApTransformPiecewiseLinearFrequencyWarping warper;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(warper.Initialize(2048, 11025));
  // Too few bins to give every band one: refused instead of a singular
  // inverse.
  EXPECT_FALSE(warper.Initialize(4, 16000));
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_THAT(errors, HasSubstr("Unsupported sampling rate (in Hz): 11025"));
  EXPECT_THAT(errors, HasSubstr("Error: !(bands.Init(false))"));
  EXPECT_THAT(errors, HasSubstr("covers no frequency bin"));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
