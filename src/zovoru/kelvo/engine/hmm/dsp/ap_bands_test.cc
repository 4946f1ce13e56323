/*
 * Checks the band edges of the four supported rates and the refusal of others, going through Init
 * and the accessors. Each layout is written as one ascending edge list, so the checks also show
 * that neighbouring bands meet without a gap.
 */
#include "zovoru/kelvo/engine/hmm/dsp/ap_bands.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::testing::HasSubstr;

TEST(ApBandsTest, LayoutsByRate) {
  const struct {
    int rate;
    std::vector<double> edges;
  } cases[] = {
      {8000, {0, 1000, 1500, 2000, 3000, 4000}},
      {16000, {0, 1000, 2000, 4000, 6000, 8000}},
      {22050, {0, 900, 2400, 4400, 6200, 8000, 10000, 11025}},
      {48000,
       {0, 900, 2400, 4400, 6200, 8000, 10000, 11025, 13000, 16000, 18000,
        24000}},
  };
  for (const auto& c : cases) {
    ApBands bands(c.rate);
    EXPECT_EQ(bands.NumBands(), 0);
    ASSERT_TRUE(bands.Init(false)) << c.rate;
    // A second Init rebuilds rather than appends.
    ASSERT_TRUE(bands.Init(true)) << c.rate;
    // N edges bound N - 1 bands: the 12 edges at 48000 Hz give 11.
    ASSERT_EQ(bands.NumBands(), static_cast<int>(c.edges.size()) - 1);
    for (int i = 0; i < bands.NumBands(); ++i) {
      EXPECT_EQ(bands.LowerEdge(i), c.edges[i]) << c.rate << " " << i;
      EXPECT_EQ(bands.UpperEdge(i), c.edges[i + 1]) << c.rate << " " << i;
    }
  }
}

TEST(ApBandsTest, UnsupportedRates) {
  for (int rate : {44100, 24000, 0}) {
    ApBands bands(rate);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bands.Init(false));
    // The rate is held as a double, yet the default stream format prints 44100 without a decimal
    // point, so the text matches std::to_string of the int.
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("Unsupported sampling rate (in Hz): " +
                          std::to_string(rate) + "\n"));
    EXPECT_EQ(bands.NumBands(), 0);
  }
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
