// Tests of the excitation sources and the band-filtered mixed excitation.
#include <cmath>
#include <memory>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/dsp/cosine_excitation_source.h"
#include "zovoru/kelvo/engine/hmm/dsp/me_embedded.h"
#include "zovoru/kelvo/engine/hmm/dsp/me_pulses_excitation_impl.h"
#include "zovoru/kelvo/engine/hmm/dsp/noise_generator.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::testing::HasSubstr;
using testutil::LogCapture;

constexpr int kP = 80;
// Frame period plus the 33 taps of a band filter, the same buffer length that
// EmbeddedMixedExcitation::Init hands its source.
constexpr int kL = kP + 33;

// Draws 0 for ever: uniform noise of -0.5 exactly. Counts the reseeds.
class ConstantGenerator : public RandomGenerator {
 public:
  // Borrows the counter, which must outlive the generator and the source that takes ownership of
  // it.
  explicit ConstantGenerator(int* seeds) : seeds_(seeds) {}
  void Seed(uint32) override { ++*seeds_; }
  int32 Next() override { return 0; }

 private:
  int* seeds_;
};

// Seed must restore the whole state: PulseExcitationSource::SetF0Track reseeds for every utterance
// so that the noise starts over.
TEST(NoiseGeneratorTest, ReseededGeneratorRepeats) {
  LinearCongruentialGenerator a(kExcitationNoiseSeed);
  std::vector<int32> first;
  for (int i = 0; i < 5; ++i) first.push_back(a.Next());
  a.Seed(kExcitationNoiseSeed);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.Next(), first[i]);
  for (int32 v : first) EXPECT_GE(v, 0);
}

TEST(CosineSourceTest, HarmonicCountAndGain) {
  CosineExcitationSource source(16000, kL, kP);
  const std::vector<float> f0 = {0, 0};
  source.SetF0Track(f0.data(), 2);
  EXPECT_EQ(source.default_harmonics(), 53.0f);
  // Unvoiced: the harmonic part is exactly 0 while the noise goes on.
  std::vector<float> pulse(kL), noise(kL);
  source.GenerateFirstFrame(pulse.data(), noise.data());
  for (int i = 0; i < kL; ++i) ASSERT_EQ(pulse[i], 0.0f);
  float noise_energy = 0;
  for (float v : noise) {
    EXPECT_LE(std::fabs(v), 0.7f);
    noise_energy += v * v;
  }
  EXPECT_GT(noise_energy, 0.0f);
}

TEST(CosineSourceTest, WholeUtteranceF0Contour) {
  // Track 100, 200, 300, ...: frame 0 ramps 100 -> 200, frame 1 continues
  // on 300 -> 400 after its look-ahead.
  std::vector<float> track;
  for (int i = 1; i <= 10; ++i) track.push_back(100.0f * i);
  CosineExcitationSource source(16000, kL, kP);
  source.SetF0Track(track.data(), static_cast<int>(track.size()));
  std::vector<float> pulse(kL), noise(kL);
  source.GenerateFirstFrame(pulse.data(), noise.data());
  // The look-ahead runs on segment 200 -> 300 in steps of 100 / 81.
  EXPECT_EQ(source.interpolation().id(), 1u);
  // Value at index 79 of the segment: 200 + 79 * 100 / 81 = 297.53.
  EXPECT_NEAR(source.interpolation().Value(kP - 1), 297.53f, 0.01f);
  // Every frame is followed by a Shift of one frame period, the order that
  // EmbeddedMixedExcitation::GenerateFrame keeps.
  source.Shift(kP);
  source.GenerateNextFrame(pulse.data(), noise.data());
  EXPECT_EQ(source.interpolation().id(), 3u);  // look-ahead segment 400->500
  // Two sources driven alike make the same noise (each has its own seed).
  CosineExcitationSource other(16000, kL, kP);
  other.SetF0Track(track.data(), static_cast<int>(track.size()));
  std::vector<float> pulse2(kL), noise2(kL);
  other.GenerateFirstFrame(pulse2.data(), noise2.data());
  other.Shift(kP);
  other.GenerateNextFrame(pulse2.data(), noise2.data());
  EXPECT_EQ(noise, noise2);
  EXPECT_EQ(pulse, pulse2);
}

TEST(CosineSourceTest, StreamingWindow) {
  StreamingCosineExcitationSource source(16000, kL, kP);
  source.StartUtterance(10);
  ASSERT_EQ(source.window_size(), 4);
  // Five values go into a window of four, so the 100 pushed first drops out and 110 becomes the
  // oldest.
  for (float f : {100.0f, 110.0f, 120.0f, 130.0f, 140.0f}) source.PushF0(f);
  EXPECT_THAT(source.f0_window(),
              ::testing::ElementsAre(110.0f, 120.0f, 130.0f, 140.0f));
  std::vector<float> pulse(kL), noise(kL);
  source.GenerateFirstFrame(pulse.data(), noise.data());
  // The first sample used F0 110: its phase advanced by 2 pi 110 / 16000.
  CosineExcitationSource probe(16000, kL, kP);
  const std::vector<float> flat = {110.0f, 110.0f};
  probe.SetF0Track(flat.data(), 2);
  probe.GenerateSample(0, 110.0f);
  EXPECT_EQ(pulse[0], probe.pulse_buffer()[0]);
}

TEST(PulseSourceTest, PulsePositions) {
  // 200 Hz at 16000 Hz: T = 80, pulses at 0, 81, 161, 241 (a pulse due on
  // a frame switch comes one sample later).
  const std::vector<float> f0(6, 200.0f);
  // The counter starts at T = 80, so sample 0 raises it to 81, fires and leaves 1. It is 81 again
  // at sample 80, but the frame switch there writes 0; sample 81 makes it 82, fires and leaves 2.
  // Each later pulse is again due on a switch, so the spacing stays 80.
  PulseExcitationSource source(16000, kL, kP);
  source.SetF0Track(f0.data(), 6);
  std::vector<int> times;
  std::vector<float> pulse(kL), noise(kL);
  for (int frame = 0; frame < 4; ++frame) {
    if (frame == 0) {
      source.GenerateFirstFrame(pulse.data(), noise.data());
    } else {
      source.GenerateNextFrame(pulse.data(), noise.data());
    }
    // Only the first kP samples count. The 33 look-ahead samples behind them return at the head of
    // the next frame and would be counted twice.
    for (int s = 0; s < kP; ++s) {
      if (pulse[s] != 0) {
        EXPECT_NEAR(pulse[s], std::sqrt(80.0f), 1e-5);
        times.push_back(frame * kP + s);
      }
    }
    // The noise is 2 * 1.2 times a uniform draw, so draws within -0.5 .. 0.5 stay inside the
    // bound.
    for (float v : noise) EXPECT_LE(std::fabs(v), 1.2f);
    source.Shift(kP);
  }
  EXPECT_THAT(times, ::testing::ElementsAre(0, 81, 161, 241));
}

TEST(PulseSourceTest, UnvoicedStartAndEndOfTrack) {
  // T = 160 here. The counter stays 0 through the unvoiced frame 0 and the switch at sample 80,
  // then gains 1 per sample: at time t it is t - 80, which first exceeds 160 at t = 241.
  const std::vector<float> f0 = {0, 100, 100, 100, 100};
  PulseExcitationSource source(16000, kL, kP);
  source.SetF0Track(f0.data(), 5);
  std::vector<int> times;
  std::vector<float> pulse(kL), noise(kL);
  for (int frame = 0; frame < 4; ++frame) {
    if (frame == 0) {
      source.GenerateFirstFrame(pulse.data(), noise.data());
    } else {
      source.GenerateNextFrame(pulse.data(), noise.data());
    }
    for (int s = 0; s < kP; ++s) {
      if (pulse[s] != 0) times.push_back(frame * kP + s);
    }
    source.Shift(kP);
  }
  ASSERT_FALSE(times.empty());
  EXPECT_EQ(times[0], 241);
  LogCapture log;
  // Five values yield four frames: after them current_frame_ is 4, and 4 + 1 >= 5 makes this call
  // warn and return.
  source.GenerateNextFrame(pulse.data(), noise.data());
  EXPECT_THAT(log.text(), HasSubstr("No excitation generation"));
}

TEST(MixedExcitationTest, WeightsAndFilters) {
  // 0 dB gives 1.55 - 0.014 = 1.536, clamped to 1; -60 dB gives 0.00155 - 0.014, clamped to 0;
  // linear 0.5 gives 0.775 - 0.014 = 0.761.
  EXPECT_EQ(BandNoiseWeight(0.0f, false), 1.0f);
  EXPECT_EQ(BandNoiseWeight(-60.0f, false), 0.0f);
  EXPECT_NEAR(BandNoiseWeight(0.5f, true), 0.761f, 1e-6);
  // NaN fails the w > 0 comparison and becomes 0, so such a band counts as fully periodic.
  EXPECT_EQ(BandNoiseWeight(std::nanf(""), true), 0.0f);
  // The 22050 Hz rows sum to a unit impulse at the centre; the 16000 Hz
  // rows nearly so.
  for (int rate : {16000, 22050}) {
    const auto* rows = BandFilters(rate);
    ASSERT_NE(rows, nullptr);
    float centre = 0, side = 0;
    for (const auto& row : *rows) {
      // Tap 16 is the centre, tap 5 a sample of the rest. At 22050 Hz neighbouring bands share an
      // edge, so their sine terms cancel in the sum at tap 5.
      centre += row[16];
      side += row[5];
    }
    EXPECT_NEAR(centre, rate == 22050 ? 1.0f : 1.017f, 2e-3) << rate;
    EXPECT_NEAR(side, 0.0f, rate == 22050 ? 1e-6 : 0.05) << rate;
  }
  EXPECT_NEAR((*BandFilters(22050))[0][1], -0.0038786682f, 1e-7);
  EXPECT_EQ(BandFilters(8000), nullptr);
}

TEST(MixedExcitationTest, NoiseOnlyWhenEveryBandIsAperiodic) {
  int seeds = 0;
  PulseMixedExcitation excitation(kP, 16000,
                                  std::make_unique<ConstantGenerator>(&seeds));
  ASSERT_TRUE(excitation.Init(false));
  const std::vector<float> f0(3, 200.0f);
  excitation.StartUtterance(f0);
  const std::vector<float> bands(5, 0.0f);  // 0 dB: weight 1
  std::vector<float> out(kP, 5.0f);
  ASSERT_TRUE(excitation.GenerateFrame(bands.data(), out.data()));
  // With weight 1 each band adds row[k] - 1 * row[k], so exact zeros are expected.
  for (float v : excitation.voiced_filter()) EXPECT_EQ(v, 0.0f);
  // First sample of an utterance is exactly 0; the constant noise -1.2
  // then comes through the noise filter.
  EXPECT_EQ(out[0], 0.0f);
  // The filter reads inputs i - 31 to i - 1: out[0] sees only the cleared history, out[40] only
  // inputs 9 to 39, all -1.2.
  EXPECT_NE(out[40], 0.0f);
  EXPECT_GE(seeds, 2);  // at construction and at the utterance start
}

TEST(MixedExcitationTest, RefusedRatesAndFramesWithoutUtterance) {
  LogCapture log;
  CosineMixedExcitation at8000(kP, 8000);
  EXPECT_FALSE(at8000.Init(false));
  EXPECT_THAT(log.text(),
              HasSubstr("Unsupported sample rate for embedded excitation: "
                        "8000 Hz!"));
  CosineMixedExcitation excitation(kP, 16000);
  // The filler 3.0 shows at the end that a refused call leaves the output alone.
  std::vector<float> bands(5, -60.0f), out(kP, 3.0f);
  EXPECT_FALSE(excitation.GenerateFrame(bands.data(), out.data()));
  ASSERT_TRUE(excitation.Init(false));
  // An empty contour leaves has_utterance_ false, so a successful Init alone is not enough for
  // GenerateFrame.
  excitation.StartUtterance(std::vector<float>());
  EXPECT_FALSE(excitation.GenerateFrame(bands.data(), out.data()));
  EXPECT_EQ(out[0], 3.0f);
  EXPECT_THAT(log.text(), HasSubstr("has not been initialized"));
}

TEST(MixedExcitationTest, VoicedCosineExcitationIsPeriodic) {
  CosineMixedExcitation excitation(kP, 16000);
  ASSERT_TRUE(excitation.Init(false));
  const std::vector<float> f0(20, 200.0f);
  excitation.StartUtterance(f0);
  // At -60 dB every noise weight is 0: the noise filter is all zeros and the voiced filter is the
  // plain sum of the bands, close to a unit impulse.
  const std::vector<float> bands(5, -60.0f);  // fully periodic
  std::vector<float> all;
  std::vector<float> out(kP);
  for (int f = 0; f < 10; ++f) {
    ASSERT_TRUE(excitation.GenerateFrame(bands.data(), out.data()));
    all.insert(all.end(), out.begin(), out.end());
  }
  // Period 80 samples at 200 Hz: the signal repeats after the start-up.
  for (int i = 300; i < 600; ++i) EXPECT_NEAR(all[i], all[i + 80], 0.05f);
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
