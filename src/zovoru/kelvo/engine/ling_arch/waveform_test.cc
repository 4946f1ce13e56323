/*
 * Checks the wave handle through its public methods, with short sample lists whose results can be
 * worked out by hand. Ownership is tested by letting a handle view a local wave, writing through
 * the handle and comparing that wave afterwards. The file tests save into a string and load it
 * back through a Source.
 */
#include "zovoru/kelvo/engine/ling_arch/waveform.h"

#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::ElementsAre;
using testutil::Kind;
using testutil::LogCapture;
using testutil::Saved;
using testutil::Source;

Wave MakeWave(std::vector<int16> samples, int rate) {
  Wave wave;
  wave.Set(static_cast<int>(samples.size()), rate, samples.data());
  return wave;
}

TEST(WaveTest, SetReplacesTheSamples) {
  Wave wave = MakeWave({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 8000);
  const int16 three[] = {7, 8, 9};
  wave.Set(3, 22050, three);
  EXPECT_THAT(wave.samples(), ElementsAre(7, 8, 9));
  wave.set_sample_rate(11025);
  EXPECT_EQ(wave.samples().size(), 3u);
  // The null pointer goes with a count of 0, so there are no samples to read; the rate is still
  // taken over.
  wave.Set(0, 44100, nullptr);
  EXPECT_TRUE(wave.samples().empty());
  EXPECT_EQ(wave.sample_rate(), 44100);
}

TEST(WaveformTest, DefaultOwnsAnEmptyWave) {
  Waveform w;
  EXPECT_TRUE(w.owned());
  EXPECT_TRUE(w.wave()->samples().empty());
  EXPECT_EQ(w.wave()->sample_rate(), 16000);
}

TEST(WaveformTest, WritesNeverReachAViewedWave) {
  const Wave original = MakeWave({1, 2, 3}, 8000);
  // The blocks share this wave, so a write that leaked through in one would also upset the {1, 2,
  // 3} the next one starts from.
  Wave viewed = original;
  {
    Waveform w(&viewed);
    EXPECT_FALSE(w.owned());
    w.Resize(5);
    EXPECT_TRUE(w.owned());
    EXPECT_THAT(w.wave()->samples(), ElementsAre(1, 2, 3, 0, 0));
    EXPECT_EQ(w.wave()->sample_rate(), 8000);
  }
  {
    Waveform w(&viewed);
    w.Zero();
    EXPECT_THAT(w.wave()->samples(), ElementsAre(0, 0, 0));
  }
  {
    Waveform w(&viewed);
    EXPECT_TRUE(w.ApplyGain(2.0f));
    EXPECT_THAT(w.wave()->samples(), ElementsAre(2, 4, 6));
  }
  {
    Wave other = MakeWave({7}, 22050);
    const std::string file =
        Saved([&](tts::FileResource* f) { return Waveform(&other).Save(f); });
    Source source(Kind::kMemory, file);
    Waveform w(&viewed);
    ASSERT_TRUE(w.Load(source.get()));
    EXPECT_THAT(w.wave()->samples(), ElementsAre(7));
    EXPECT_EQ(w.wave()->sample_rate(), 22050);
  }
  EXPECT_EQ(viewed.samples(), original.samples());
  EXPECT_EQ(viewed.sample_rate(), 8000);
}

TEST(WaveformTest, CopyFromAndReset) {
  Waveform w;
  w.CopyFrom(MakeWave({4, 5}, 11025));
  // Passes the handle its own wave, which works only because CopyFrom copies before it releases.
  w.CopyFrom(*w.wave());
  EXPECT_THAT(w.wave()->samples(), ElementsAre(4, 5));
  EXPECT_EQ(w.wave()->sample_rate(), 11025);
  Wave outside;
  w.Reset(&outside);
  EXPECT_FALSE(w.owned());
  EXPECT_EQ(w.wave(), &outside);
  // Taken: owned, with the samples and rate of the source, which is left
  // without them; the viewed wave is not touched.
  outside = MakeWave({9}, 8000);
  Wave source = MakeWave({1, 2, 3}, 32000);
  w.TakeFrom(std::move(source));
  EXPECT_TRUE(w.owned());
  EXPECT_THAT(w.wave()->samples(), ElementsAre(1, 2, 3));
  EXPECT_EQ(w.wave()->sample_rate(), 32000);
  EXPECT_TRUE(source.samples().empty());
  EXPECT_THAT(outside.samples(), ElementsAre(9));
}

TEST(WaveformTest, Gain) {
  std::vector<int16> s = {20000, -20000, 100};
  EXPECT_FALSE(Waveform::ScaleSamples(s.data(), 3, 2.0f));
  // The products 40000 and -40000 pass the limits and are clamped; 100 becomes 200 as usual, yet
  // the result is false for the whole call.
  EXPECT_THAT(s, ElementsAre(32766, -32767, 200));
  std::vector<int16> t = {3, -3};
  EXPECT_TRUE(Waveform::ScaleSamples(t.data(), 2, 0.5f));
  // 1.5 and -1.5 lose their fraction toward zero; that is not clamping, so the result is true.
  EXPECT_THAT(t, ElementsAre(1, -1));
  // With a count of 0 the loop does not run, so the null pointer is not read.
  EXPECT_TRUE(Waveform::ScaleSamples(nullptr, 0, 9.0f));
}

class WaveformFileTest : public ::testing::TestWithParam<Kind> {};

TEST_P(WaveformFileTest, SaveLoadAndBadFiles) {
  // 32767 can survive the round trip because Save and Load do not go through ScaleSamples, which
  // would lower it to 32766.
  Wave wave = MakeWave({-5, 0, 5, 32767}, 44100);
  const std::string file =
      Saved([&](tts::FileResource* f) { return Waveform(&wave).Save(f); });
  Source source(GetParam(), file);
  Waveform back;
  ASSERT_TRUE(back.Load(source.get()));
  EXPECT_EQ(back.wave()->samples(), wave.samples());
  EXPECT_EQ(back.wave()->sample_rate(), 44100);

  LogCapture log;
  // back still holds the wave loaded above, so the checks below show that a rejected header leaves
  // samples and rate alone.
  Source junk(GetParam(), "not a wave file at all, really");
  EXPECT_FALSE(back.Load(junk.get()));
  EXPECT_EQ(back.wave()->samples(), wave.samples());
  EXPECT_EQ(back.wave()->sample_rate(), 44100);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WaveformFileTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         testutil::KindName);

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
