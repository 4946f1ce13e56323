#include "zovoru/client/synthesis_service/resampler.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru_client_synthesis_service {
namespace {

using ::testing::HasSubstr;

// Keeps what it receives and answers from a script (1 once it runs out).
class RecordingReceiver : public TtsGenericDataReceiver<short> {
 public:
  int32 Receive(int32 sample_rate, int32 channels, const short* samples,
                int32 frames) override {
    rates.push_back(sample_rate);
    EXPECT_EQ(channels, 1);
    call_frames.push_back(frames);
    received.insert(received.end(), samples, samples + frames);
    if (answers.empty()) return 1;
    const int32 answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  int32 Finish() override {
    ++finishes;
    return finish_answer;
  }

  std::vector<int32> answers;
  int32 finish_answer = 0;
  std::vector<int32> rates;
  std::vector<int32> call_frames;
  std::vector<short> received;
  int finishes = 0;
};

TEST(ResamplerTest, DoublesTheRateInBlocksAndFlushesAtTheEnd) {
  RecordingReceiver out;
  Resampler resampler(&out, 22050, 44100, 4096);
  EXPECT_EQ(resampler.factor(), 2.0);
  const std::vector<short> dc(4096, 1000);
  ASSERT_EQ(resampler.Receive(22050, 1, dc.data(), 4096), 1);
  // What a call makes comes out in blocks (the converter may keep part of
  // it until the next input or the end).
  EXPECT_GE(out.call_frames.size(), 1u);
  for (int32 frames : out.call_frames) EXPECT_LE(frames, 4096);
  for (int32 rate : out.rates) EXPECT_EQ(rate, 44100);
  const size_t before_finish = out.received.size();
  EXPECT_LT(before_finish, 8192u);  // The converter holds back a few.

  const size_t calls = out.call_frames.size();
  ASSERT_EQ(resampler.Finish(), 0);
  EXPECT_GT(out.call_frames.size(), calls);
  EXPECT_EQ(out.finishes, 1);
  EXPECT_GT(out.received.size(), before_finish);
  EXPECT_NEAR(static_cast<double>(out.received.size()), 8192.0, 64.0);
  // Samples are converted without scaling: a steady input stays steady.
  for (size_t i = 200; i < 8000; ++i) {
    ASSERT_NEAR(out.received[i], 1000, 20) << i;
  }
}

TEST(ResamplerTest, LowersTheRate) {
  RecordingReceiver out;
  Resampler resampler(&out, 44100, 22050, 256);
  std::vector<short> sine(10000);
  for (size_t i = 0; i < sine.size(); ++i) {
    sine[i] = static_cast<short>(8000 * std::sin(i * 0.01));
  }
  ASSERT_EQ(resampler.Receive(44100, 1, sine.data(), 10000), 1);
  ASSERT_EQ(resampler.Finish(), 0);
  for (int32 frames : out.call_frames) EXPECT_LE(frames, 256);
  EXPECT_NEAR(static_cast<double>(out.received.size()), 5000.0, 32.0);
  // Output sample i stands for input sample 2i (less the converter's delay,
  // which is what Finish releases, so the count lines up from the start).
  for (size_t i = 100; i < 4900; ++i) {
    ASSERT_NEAR(out.received[i], sine[2 * i], 200) << i;
  }
}

TEST(ResamplerTest, FactorIsTheRateRatio) {
  RecordingReceiver out;
  EXPECT_DOUBLE_EQ(Resampler(&out, 24000, 44100, 4096).factor(), 1.8375);
}

TEST(ResamplerTest, ConvertedValuesTruncateThenClamp) {
  const struct {
    float value;
    short sample;
  } cases[] = {{40000.7f, 32767},   {-12.9f, -12},     {12.9f, 12},
               {-40000.0f, -32768}, {32767.5f, 32767}, {-32768.9f, -32768},
               {0.4f, 0},           {NAN, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Resampler::ToSample(c.value), c.sample) << c.value;
  }
}

TEST(ResamplerTest, DownstreamAnswerOtherThanOneStopsAtOnce) {
  for (int32 answer : {0, 2}) {
    RecordingReceiver out;
    out.answers = {answer};
    Resampler resampler(&out, 22050, 44100, 512);
    const std::vector<short> samples(5000, 3);
    EXPECT_EQ(resampler.Receive(22050, 1, samples.data(), 5000), answer);
    EXPECT_EQ(out.call_frames.size(), 1u);
  }
}

TEST(ResamplerTest, FinishWithoutInputStillFlushesOnce) {
  RecordingReceiver out;
  out.finish_answer = 7;
  Resampler resampler(&out, 16000, 44100, 1024);
  EXPECT_EQ(resampler.Receive(16000, 1, nullptr, 0), 1);
  EXPECT_TRUE(out.call_frames.empty());
  EXPECT_EQ(resampler.Finish(), 7);
  EXPECT_EQ(out.call_frames.size(), 1u);
  EXPECT_EQ(out.finishes, 1);

  // A flush the downstream refuses does not end the downstream stream.
  RecordingReceiver refusing;
  refusing.answers = {0};
  Resampler other(&refusing, 16000, 44100, 1024);
  EXPECT_EQ(other.Finish(), 0);
  EXPECT_EQ(refusing.finishes, 0);
}

TEST(ResamplerTest, FinishDeliversTheWholeTailWithSmallBlocks) {
  // Raising the rate fourfold with small blocks leaves more than one block
  // of output in the converter at the end; all of it must come out.
  RecordingReceiver out;
  Resampler resampler(&out, 11025, 44100, 64);
  const std::vector<short> dc(1000, 500);
  ASSERT_EQ(resampler.Receive(11025, 1, dc.data(), 1000), 1);
  ASSERT_EQ(resampler.Finish(), 0);
  EXPECT_NEAR(static_cast<double>(out.received.size()), 4000.0, 8.0);
}

TEST(ResamplerTest, UnusableRatesAnswerErrors) {
  for (const int32 rate : {0, 100, 20000000}) {
    RecordingReceiver out;
    testing::internal::CaptureStderr();
    Resampler resampler(&out, rate, 44100, 1024);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("Resampler cannot convert " + std::to_string(rate) +
                          " Hz to 44100 Hz"));
    const std::vector<short> samples(10, 1);
    EXPECT_EQ(resampler.Receive(rate, 1, samples.data(), 10), 2);
    EXPECT_EQ(resampler.Finish(), 2);
    EXPECT_TRUE(out.call_frames.empty());
    EXPECT_EQ(out.finishes, 0);
  }
}

TEST(ResamplerTest, AudioItWasNotMadeForIsRefusedWithARecord) {
  // Refused, never the end of the process; the converter still works after.
  struct Case {
    int32 rate, channels;
    const char* record;
  } cases[] = {
      {22050, 2, "Resampler converts mono audio, not audio of 2 channels"},
      {16000, 1, "Resampler got audio at 16000 Hz; it converts 22050 Hz"},
  };
  for (const Case& c : cases) {
    RecordingReceiver out;
    Resampler resampler(&out, 22050, 44100, 1024);
    const std::vector<short> samples(20, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(resampler.Receive(c.rate, c.channels, samples.data(), 10), 2);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.record));
    EXPECT_TRUE(out.call_frames.empty());
    EXPECT_EQ(resampler.Receive(22050, 1, samples.data(), 20), 1);
  }
  RecordingReceiver out;
  Resampler resampler(&out, 22050, 44100, 1024);
  int32 consumed = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(resampler.Process(3, true, &consumed), 2);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("input ended with 3 samples still to convert"));
}

}  // namespace
}  // namespace zovoru_client_synthesis_service
