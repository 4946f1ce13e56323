/*
 * Pins the layout that Init gives for the known profile at several rates, and what is left in
 * place when Init fails for the rate or for the name.
 */
#include "zovoru/kelvo/voice_building/dsp/coder/vocoder_parameter_profile.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::HasSubstr;

TEST(VocoderParameterProfileTest, KnownProfileByRate) {
  const struct {
    float rate;
    bool ok;
    float factor;
    int bands;
  } cases[] = {{16000, true, 0.42f, 5},  {48000, true, 0.46f, 11},
               {8000, true, 0.31f, 5},   {22050, true, 0.46f, 7},
               {44100, false, 0.46f, 0}, {11025, false, 0.36025f, 0}};
  // The failing rates 44100 and 11025 still expect dimension 40 and 3 windows, since Init sets
  // these before it asks for the bands; only the band count stays 0.
  for (const auto& c : cases) {
    VocoderParameterProfile profile;
    testing::internal::CaptureStderr();
    EXPECT_EQ(profile.Init("SWOP_APR_MGC_LF0_D_A", c.rate), c.ok) << c.rate;
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NEAR(profile.warping_factor(), c.factor, 1e-5) << c.rate;
    EXPECT_EQ(profile.spectral_dimension(), 40);
    EXPECT_EQ(profile.window_count(), 3);
    EXPECT_EQ(profile.band_count(), c.bands) << c.rate;
    if (!c.ok) {
      EXPECT_THAT(errors, HasSubstr("Error: !(bands.Init(false))"));
    }
  }
}

TEST(VocoderParameterProfileTest, OtherNamesFailQuietly) {
  VocoderParameterProfile profile;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(profile.Init("MGC_ONLY", 16000));
  // An unknown name returns before the band layout is tried, so nothing is logged, yet the warping
  // factor is already set.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(profile.name(), "MGC_ONLY");
  EXPECT_NEAR(profile.warping_factor(), 0.42f, 1e-6);
  EXPECT_EQ(profile.spectral_dimension(), 0);
  EXPECT_EQ(profile.band_count(), 0);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
