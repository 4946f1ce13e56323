/*
 * Drives the vocoder through its public calls and checks results that can be worked out by hand.
 * The fixture shares one set of 16 kHz prerequisite data, makes new vocoders with 80-sample
 * frames, and pushes chosen frames with one pull after each push. At 16 kHz an F0 of 200 Hz has a
 * period of 80 samples, exactly one frame, which makes block sizes and pitch marks predictable.
 * Further tests pin which settings are refused, what a reset keeps, and how a morphing target
 * reaches the sampler; the last one calls the fast-tempo list functions without a vocoder.
 */
#include "zovoru/kelvo/engine/vocoder/harlune.h"

#include <google/protobuf/text_format.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace {

using BandHarlune =
    Harlune<SpectralSamplerForMcepWithBandAperiodicitiesAndPostFilter>;

// Holds five values because the sampler set up by Make() accepts that number; ResetAndOverflow
// passes three instead to make a pull fail.
const std::vector<float> kBandAp = {-40, -30, -20, -10, -5};

class HarluneTest : public ::testing::Test {
 protected:
  // The data is built once for the suite and only read afterwards. Each vocoder keeps a plain
  // pointer to it, so it may be deleted only after the last test has destroyed its own vocoders.
  static void SetUpTestSuite() {
    data_ = new HarlunePrerequisiteData<float>;
    ASSERT_TRUE(data_->Initialize(16000, 25));
  }
  static void TearDownTestSuite() { delete data_; }

  // With `params` false the vocoder stays as the creator left it. Applying even a default
  // HarluneParams changes the output stage, as OutputProcessingFollowsTheParameters shows, so the
  // two states are not interchangeable.
  static std::unique_ptr<BandHarlune> Make(bool params = true) {
    std::unique_ptr<BandHarlune> h(new BandHarlune);
    EXPECT_TRUE(HarluneCreator<float>(*data_, 80, 16000.0f, 16000.0f, h.get()));
    if (params) {
      EXPECT_TRUE(h->SetParams(HarluneParams()));
    }
    return h;
  }

  // Pushes the frames (F0 per frame, 0 unvoiced) and pulls after each
  // push; returns every sample, the flushed tail included when `flush`.
  static std::vector<float> Vocode(BandHarlune* h,
                                   const std::vector<float>& f0s, bool flush,
                                   std::vector<int>* per_pull = nullptr) {
    std::vector<float> out, block;
    for (float f0 : f0s) {
      EXPECT_TRUE(h->PushFrameParameters({5.0f, 0.3f, -0.1f}, {}, kBandAp, f0));
      // One pull follows each push, so at most 80 samples leave per frame. At a duration factor of
      // 2 a frame yields about 160, and the surplus stays buffered until Flush. The pull replaces
      // the content of `block`, which is why the vector can be reused.
      EXPECT_TRUE(h->PullFrameWaveform(&block));
      if (per_pull != nullptr)
        per_pull->push_back(static_cast<int>(block.size()));
      out.insert(out.end(), block.begin(), block.end());
    }
    // The flushed tail is added to the result but not to `per_pull`, since its length need not be
    // 0 or 80.
    if (flush) {
      EXPECT_TRUE(h->Flush(&block));
      out.insert(out.end(), block.begin(), block.end());
    }
    return out;
  }

  static HarlunePrerequisiteData<float>* data_;
};

HarlunePrerequisiteData<float>* HarluneTest::data_ = nullptr;

// |DFT| of the samples at a frequency, normalised by the length.
float Magnitude(const std::vector<float>& x, float hz, float rate) {
  // Summed in double so that rounding over thousands of samples stays far below the magnitudes
  // compared. The input must not be empty, as the sum is divided by its length.
  double re = 0, im = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    const double w = 2 * M_PI * hz * n / rate;
    re += x[n] * std::cos(w);
    im -= x[n] * std::sin(w);
  }
  return static_cast<float>(std::sqrt(re * re + im * im) / x.size());
}

TEST_F(HarluneTest, SteadyVoicedFramesGiveOneBlockPerPull) {
  std::unique_ptr<BandHarlune> h = Make();
  EXPECT_EQ(h->frame_size(), 80);
  std::vector<int> per_pull;
  const std::vector<float> out =
      Vocode(h.get(), std::vector<float>(40, 200.0f), false, &per_pull);
  for (int n : per_pull) EXPECT_EQ(n, 80);
  // Fatal, because the next lines index the first three marks.
  ASSERT_GE(h->pitchmarks().size(), 3u);
  // A mark is the index of the last sample of its period. Counting starts at -1, so periods of 80
  // samples end at -1 + 80 = 79, then 159 and 239.
  EXPECT_EQ(h->pitchmarks()[0], 79);
  EXPECT_EQ(h->pitchmarks()[1], 159);
  EXPECT_EQ(h->pitchmarks()[2], 239);
  for (bool v : h->voicings()) EXPECT_TRUE(v);
  for (float v : out) {
    EXPECT_LE(std::fabs(v), 32767.0f);
  }
  // The energy lies at the harmonics of 200 Hz, not between them.
  const std::vector<float> steady(out.begin() + 800, out.end());
  // Dropping the first 800 of 3200 samples leaves 2400, past the onset. That is 30 periods of 200
  // Hz and 15 of 100 Hz, so both the harmonics and the midpoints complete whole cycles and no
  // window is needed against leakage.
  for (int k = 1; k <= 5; ++k) {
    EXPECT_GT(Magnitude(steady, 200.0f * k, 16000),
              20 * Magnitude(steady, 200.0f * k + 100, 16000))
        << k;
  }
  // The same input gives the same samples.
  std::unique_ptr<BandHarlune> again = Make();
  // Compared sample for sample, so a new instance must not depend on anything an earlier one did,
  // including the state of any noise source.
  EXPECT_EQ(Vocode(again.get(), std::vector<float>(40, 200.0f), false), out);
}

TEST_F(HarluneTest, F0StepsAndVoicingFlips) {
  std::unique_ptr<BandHarlune> h = Make();
  std::vector<float> f0s;
  for (int i = 0; i < 10; ++i) f0s.push_back(0);
  for (int i = 0; i < 10; ++i) f0s.push_back(160);
  for (int i = 0; i < 10; ++i) f0s.push_back(250);
  for (int i = 0; i < 10; ++i) f0s.push_back(0);
  std::vector<int> per_pull;
  const std::vector<float> out = Vocode(h.get(), f0s, true, &per_pull);
  // A 100-sample period is longer than an 80-sample frame, so a pull may find too few samples
  // ready and return none; a partial block would break the contract.
  for (int n : per_pull) EXPECT_TRUE(n == 0 || n == 80);
  // Every frame's time is covered, tail included.
  EXPECT_GE(out.size(), 40u * 80u);
  // The last period may run past the final frame, so the total can exceed 3200 samples, but by
  // less than 280.
  EXPECT_LT(out.size(), 41u * 80u + 200u);
  // Pitch marks step by the periods in force: 80 for unvoiced (half of
  // 160), 100 at 160 Hz, 64 at 250 Hz.
  const std::vector<int32>& marks = h->pitchmarks();
  std::vector<int> spacings;
  for (size_t i = 1; i < marks.size(); ++i) {
    spacings.push_back(marks[i] - marks[i - 1]);
  }
  // An F0 step switches the period at once: no spacing between 100 and 64 may appear, as it would
  // if F0 were smoothed across frames.
  for (int s : spacings) {
    EXPECT_TRUE(s == 80 || s == 100 || s == 64) << s;
  }
  EXPECT_NE(std::find(spacings.begin(), spacings.end(), 100), spacings.end());
  EXPECT_NE(std::find(spacings.begin(), spacings.end(), 64), spacings.end());
  // After a flush the last mark is also the last sample handed out, so nothing is lost or left in
  // the buffer.
  EXPECT_EQ(static_cast<size_t>(marks.back() + 1), out.size());
}

TEST_F(HarluneTest, TempoScaling) {
  std::unique_ptr<BandHarlune> slow = Make();
  ASSERT_TRUE(slow->SetDurationScalingFactor(2.0f));
  const std::vector<float> out =
      Vocode(slow.get(), std::vector<float>(20, 200.0f), true);
  // 20 frames of 80 samples stretched by 2 give 3200. The margin of 200 samples, two and a half
  // periods, allows for output that ends on a period and not on a frame.
  EXPECT_NEAR(out.size(), 2 * 20 * 80, 200);
  std::unique_ptr<BandHarlune> fast = Make();
  ASSERT_TRUE(fast->SetDurationScalingFactor(0.25f));
  const std::vector<float> quick =
      Vocode(fast.get(), std::vector<float>(40, 200.0f), true);
  EXPECT_NEAR(quick.size(), 40 * 80 / 4, 200);
}

TEST_F(HarluneTest, ScalingSetters) {
  std::unique_ptr<BandHarlune> h = Make();
  EXPECT_TRUE(h->SetF0ScalingFactor(0.25f));
  EXPECT_TRUE(h->SetF0ScalingFactor(4.0f));
  EXPECT_FALSE(h->SetF0ScalingFactor(0.24f));
  EXPECT_FALSE(h->SetF0ScalingFactor(4.01f));
  // NaN compares false with both limits, so a check written as "below the minimum or above the
  // maximum" would let it through.
  EXPECT_FALSE(h->SetF0ScalingFactor(NAN));
  EXPECT_EQ(h->f0_scaling_factor(), 4.0f);
  EXPECT_TRUE(h->SetDurationScalingFactor(0.1f));
  EXPECT_TRUE(h->SetDurationScalingFactor(10.0f));
  EXPECT_FALSE(h->SetDurationScalingFactor(0.09f));
  HarluneParams params;
  params.set_allow_f0_scaling(false);
  params.set_use_duration_scale(true);
  ASSERT_TRUE(h->SetParams(params));
  // While scaling is not allowed the setter reports success and leaves the factor alone, so even
  // the out-of-range 100 returns true and 4 stays in force.
  EXPECT_TRUE(h->SetF0ScalingFactor(100));
  EXPECT_EQ(h->f0_scaling_factor(), 4.0f);
  const struct {
    float scale, factor;
  } kScale[] = {{2, 1.2f}, {7, 1.7f}, {9, 1.7f}, {0.5f, 1.05f}};
  // Each scale step adds 0.1 to a factor of 1: 2 gives 1.2 and 0.5 gives 1.05, while 9 is held at
  // the end value 1.7.
  for (const auto& s : kScale) {
    ASSERT_TRUE(h->SetDurationScalingFactor(s.scale));
    EXPECT_NEAR(h->duration_scaling_factor(), s.factor, 1e-6) << s.scale;
  }
  EXPECT_FALSE(h->SetDurationScalingFactor(-2));
  params.set_maximum_voiced_frequency(3000);
  EXPECT_FALSE(h->SetParams(params));
}

TEST_F(HarluneTest, OutputProcessingFollowsTheParameters) {
  // Before SetParams: gain 1, no equalizer, clipping only.
  std::unique_ptr<BandHarlune> raw = Make(false);
  EXPECT_FALSE(raw->apply_low_shelf_equalizer());
  EXPECT_EQ(raw->compressor().algorithm(), DynamicRangeCompressor::kNone);
  std::unique_ptr<BandHarlune> h = Make(true);
  EXPECT_TRUE(h->apply_low_shelf_equalizer());
  EXPECT_EQ(h->compressor().algorithm(), DynamicRangeCompressor::kAdaptive);
  // Loud frames stay within the 16-bit range.
  std::vector<float> block;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(h->PushFrameParameters({12.0f}, {}, kBandAp, 150));
    ASSERT_TRUE(h->PullFrameWaveform(&block));
    for (float v : block) ASSERT_LE(std::fabs(v), 32767.0f);
  }
}

TEST_F(HarluneTest, ResetAndOverflow) {
  std::unique_ptr<BandHarlune> h = Make();
  ASSERT_TRUE(h->SetDurationScalingFactor(0.5f));
  // Nothing is pulled here, so the frames pile up: 256 fit and the next push is refused instead of
  // overwriting an unread frame.
  for (int i = 0; i < 256; ++i) {
    ASSERT_TRUE(h->PushFrameParameters({0.0f}, {}, kBandAp, 200));
  }
  EXPECT_FALSE(h->PushFrameParameters({0.0f}, {}, kBandAp, 200));
  h->Reset();
  // A second reset in a row must change nothing.
  h->Reset();
  EXPECT_EQ(h->number_pushed_frames(), -1);
  EXPECT_EQ(h->duration_scaling_factor(), 0.5f);
  EXPECT_TRUE(h->pitchmarks().empty());
  std::vector<float> block;
  ASSERT_TRUE(h->PullFrameWaveform(&block));
  EXPECT_TRUE(block.empty());
  ASSERT_TRUE(h->PushFrameParameters({0.0f}, {}, kBandAp, 200));
  // The counter is the index of the newest frame, which is why it reads -1 when empty and 0 after
  // one push.
  EXPECT_EQ(h->number_pushed_frames(), 0);
  // A frame the sampler cannot read fails the pull, not the process.
  std::unique_ptr<BandHarlune> bad = Make();
  // The push takes the frame unchecked by the sampler; the mismatch shows only when the pull
  // synthesizes a period from it.
  ASSERT_TRUE(bad->PushFrameParameters({0.0f}, {}, {0, 0, 0}, 200));
  EXPECT_FALSE(bad->PullFrameWaveform(&block));
  // A never-created vocoder refuses work instead of crashing.
  BandHarlune bare;
  bare.Reset();
  EXPECT_FALSE(bare.PushFrameParameters({0.0f}, {}, kBandAp, 200));
  EXPECT_FALSE(bare.PullFrameWaveform(&block));
}

ZovoruMorphingTransform Speaker(const std::string& id, bool warp) {
  ZovoruMorphingTransform t;
  t.set_speaker_id(id);
  if (warp) {
    FrequencyWarpAndWeightTransforms* w = t.mutable_frequency_warp_weight();
    w->mutable_global()->set_linear_factor(1.0);
    w->mutable_global()->add_source_frequency(1.0);
    w->mutable_global()->add_target_frequency(1.1);
    for (int i = 0; i < 3; ++i) w->mutable_global()->add_frequency_weighting(0);
    w->mutable_prosody()->add_target_f0_mean(std::log(220.0));
    w->mutable_prosody()->add_target_f0_std(0.1);
    w->mutable_prosody()->add_source_f0_mean(std::log(110.0));
  }
  return t;
}

TEST_F(HarluneTest, MorphingTargets) {
  ZovoruMorphingTransformPalette palette;
  palette.set_default_speaker_reference("anna");
  *palette.add_speaker() = Speaker("anna", true);
  *palette.add_speaker() = Speaker("flat", false);
  // The palette's fuzz target reads the wire form and the text form.
  std::string text;
  ASSERT_TRUE(google::protobuf::TextFormat::PrintToString(palette, &text));
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/vocoder",
                              "morphing_palette_fuzzer", "two_speakers",
                              palette.SerializeAsString());
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/vocoder",
                              "morphing_palette_fuzzer", "two_speakers_text",
                              text);
  std::unique_ptr<BandHarlune> h = Make();
  EXPECT_FALSE(h->SetMorphing(std::string("anna")));  // no palette yet
  ASSERT_TRUE(h->SetMorphing(palette));
  EXPECT_EQ(h->morphing_target(), "anna");
  EXPECT_TRUE(h->zovoru_morphing().enabled());
  // The sampler points at the vocoder's own morphing object, and a null pointer is what turns
  // warping off.
  EXPECT_EQ(h->spectral_sampler()->zovoru_morphing_, &h->zovoru_morphing());
  // A target without frequency warping leaves the sampler without maps.
  ASSERT_TRUE(h->SetMorphing(std::string("flat")));
  EXPECT_FALSE(h->zovoru_morphing().enabled());
  EXPECT_EQ(h->spectral_sampler()->zovoru_morphing_, nullptr);
  // A failed selection must leave the earlier target in force.
  EXPECT_FALSE(h->SetMorphing(std::string("zed")));
  EXPECT_EQ(h->morphing_target(), "flat");
  ASSERT_TRUE(h->SetMorphing(std::string()));
  EXPECT_EQ(h->morphing_target(), "anna");
  // Morphed F0 doubles (110 Hz mean to 220 Hz); the frames still vocode.
  std::vector<float> block;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(h->PushFrameParameters({1.0f, 0.1f, 0.0f}, {}, kBandAp, 100));
    ASSERT_TRUE(h->PullFrameWaveform(&block));
  }
  ASSERT_FALSE(h->pitchmarks().empty());
  // The means differ by log 220 - log 110 = log 2, so the pushed 100 Hz becomes 200 Hz and the
  // first period ends at 79.
  EXPECT_EQ(h->pitchmarks()[0], 79);  // 200 Hz at 16 kHz

  ZovoruMorphingTransformPalette no_default;
  ZovoruMorphingTransform nameless = Speaker("x", true);
  nameless.clear_speaker_id();
  *no_default.add_speaker() = nameless;
  *no_default.add_speaker() = Speaker("b", true);
  std::unique_ptr<BandHarlune> g = Make();
  ASSERT_TRUE(g->SetMorphing(no_default));
  EXPECT_EQ(g->spectral_sampler()->zovoru_morphing_, nullptr);
  EXPECT_FALSE(g->SetMorphing(std::string("b")));
}

TEST_F(HarluneTest, FastTempoFrameLists) {
  // Sized up front and never resized, since the lists hold pointers into it.
  std::vector<ZovoruFrame> frames(9);
  std::vector<ZovoruFrame*> list;
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(frames[i].Initialize(16000, i, {static_cast<float>(i % 4)}, {},
                                     {}, 100 + 10 * i));
    list.push_back(&frames[i]);
  }
  ASSERT_TRUE(SelectLoudestFrames(&list));
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list.front(), &frames[0]);
  EXPECT_EQ(list.back(), &frames[8]);
  // Interior survivors: the largest first parameters (3, 3, 2 at 3, 7, 6).
  EXPECT_EQ(list[1], &frames[3]);
  // Frames 2 and 6 tie with a first parameter of 2, and the later one is kept. Survivors stay in
  // time order, not in order of loudness.
  EXPECT_EQ(list[2], &frames[6]);
  EXPECT_EQ(list[3], &frames[7]);
  InterpolateF0AcrossPeriod(&list);
  EXPECT_TRUE(list[1]->amplitudes_only);
  frames[8].SetF0AndResetHarmonics(0);
  std::vector<ZovoruFrame*> flip = {&frames[0], &frames[4], &frames[8]};
  InterpolateF0AcrossPeriod(&flip);
  // The list now runs from voiced to unvoiced, where there is no F0 to interpolate, so the middle
  // frame is dropped and the two ends remain.
  EXPECT_EQ(flip.size(), 2u);
  std::vector<ZovoruFrame*> repeated = {&frames[1], &frames[1], &frames[1]};
  RemoveRepeatedFrames(&repeated);
  // Two entries stay even when they are the same frame, so the list keeps both a left and a right
  // end.
  EXPECT_EQ(repeated.size(), 2u);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
