/*
 * Runs ComputeBandAperiodicityTrack on small synthetic spectra and checks the frame count, the
 * channel count and chosen band means. The cases cover the 16 kHz layout, a rate without bands and
 * an FFT size of zero.
 */
#include "zovoru/kelvo/engine/hmm/dsp/band_aperiodicity_track.h"

#include <vector>

#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

TEST(BandAperiodicityTrackTest, AveragesTheBinsOfEachBand) {
  // 16 kHz, FFT 512: 257 bins a frame; band 0 covers bins 0..32, band 1
  // bins 33..64. Two whole frames and a partial third one.
  const int kBins = 257;
  std::vector<float> spectrum(2 * kBins + 100);
  for (size_t i = 0; i < spectrum.size(); ++i) {
    const int bin = static_cast<int>(i % kBins);
    spectrum[i] = bin <= 32 ? 1.0f : (bin <= 64 ? 3.0f : 5.0f);
    // The second frame gets its own level in band 0, so a wrong frame offset would show up in
    // value(1, 0).
    if (i >= kBins && bin <= 32) spectrum[i] = 2.0f;
  }
  std::unique_ptr<Track> track = ComputeBandAperiodicityTrack(
      spectrum.data(), spectrum.size(), 16000, 512);
  ASSERT_NE(track, nullptr);
  // 614 values at 257 bins a frame make 2 whole frames; the last 100 values are dropped.
  EXPECT_EQ(track->num_frames(), 2);
  ASSERT_EQ(track->num_channels(), 5);
  EXPECT_FLOAT_EQ(track->value(0, 0), 1.0f);
  EXPECT_FLOAT_EQ(track->value(0, 1), 3.0f);
  // Band 4 starts after bin 6000 x 512 / 16000 = 192, so it averages bins 193 to 256, which all
  // hold 5.
  EXPECT_FLOAT_EQ(track->value(0, 4), 5.0f);
  EXPECT_FLOAT_EQ(track->value(1, 0), 2.0f);
}

TEST(BandAperiodicityTrackTest, UnsupportedRateGivesFramesWithoutChannels) {
  std::vector<float> spectrum(3 * 257, 0.5f);
  std::unique_ptr<Track> track = ComputeBandAperiodicityTrack(
      spectrum.data(), spectrum.size(), 44100, 512);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->num_frames(), 3);
  EXPECT_EQ(track->num_channels(), 0);
}

TEST(BandAperiodicityTrackTest, RefusesABadFftSize) {
  std::vector<float> spectrum(10, 0.5f);
  EXPECT_EQ(
      ComputeBandAperiodicityTrack(spectrum.data(), spectrum.size(), 16000, 0),
      nullptr);
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
