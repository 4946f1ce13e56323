/*
 * Exercises a track from resizing and times through searches, file and text forms to editing,
 * mostly on small tracks from Make whose values reveal their frame and channel. Refusals are
 * checked by the false or null result, often with the captured log text, whose order then matters.
 * The file tests run once for each kind of source, so Load is held to the same behavior on stdio
 * and memory files. Round trips compare with tolerance 0, because the binary forms must return the
 * floats exactly. Some of the saved bytes also become seeds for the fuzzer.
 */
#include "zovoru/kelvo/engine/ling_arch/track.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testutil::Kind;
using testutil::LogCapture;
using testutil::Saved;
using testutil::Source;

// frames x channels, frame f channel c holding 10 f + c, times 0.01 (f + 1).
Track Make(int frames, int channels) {
  // Times start at 0.01 because SetTime refuses zero after the first frame. The frame shift stays
  // 0 and every frame is voiced until a test changes it.
  Track t;
  EXPECT_TRUE(t.Resize(frames, channels));
  for (int f = 0; f < frames; ++f) {
    EXPECT_TRUE(t.SetTime(f, 0.01f * (f + 1)));
    for (int c = 0; c < channels; ++c) t.set_value(f, c, 10.0f * f + c);
  }
  return t;
}

TEST(TrackTest, ResizeKeepsOverlapAndVoicing) {
  Track t = Make(2, 2);
  t.set_voiced(1, false);
  ASSERT_TRUE(t.Resize(3, 2));
  EXPECT_FLOAT_EQ(t.time(1), 0.02f);
  EXPECT_FLOAT_EQ(t.value(1, 1), 11.0f);
  // The added frame starts with time and values zero, but voiced.
  EXPECT_EQ(t.time(2), 0.0f);
  EXPECT_EQ(t.value(2, 0), 0.0f);
  EXPECT_FALSE(t.voiced(1));
  EXPECT_TRUE(t.voiced(2));
  ASSERT_TRUE(t.Resize(3, 4));  // Same frame count: bits untouched.
  EXPECT_FALSE(t.voiced(1));
  EXPECT_FLOAT_EQ(t.value(1, 1), 11.0f);
  LogCapture log;
  // A refused size must leave the earlier three frames in place.
  EXPECT_FALSE(t.Resize(-1, 2));
  EXPECT_EQ(t.num_frames(), 3);
}

TEST(TrackTest, TimesAreCheckedNotFatal) {
  Track t;
  LogCapture log;
  EXPECT_FALSE(t.FillTimes(0.005f, 0));  // No frames.
  ASSERT_TRUE(t.Resize(3, 1));
  EXPECT_FALSE(t.FillTimes(0.0f, 0));
  // Zero is a valid time for frame 0 only. Frame 1 refuses it, and frame 3 lies outside a track of
  // three.
  EXPECT_TRUE(t.SetTime(0, 0.0f));
  EXPECT_FALSE(t.SetTime(1, 0.0f));
  EXPECT_FALSE(t.SetTime(3, 1.0f));
  ASSERT_TRUE(t.FillTimes(0.5f, 2));
  // Frame i gets (2 + i) x 0.5, so the first time is 1.0 and not 0.
  EXPECT_THAT(t.GetTimes(), ElementsAre(1.0f, 1.5f, 2.0f));
  Track other;
  EXPECT_FALSE(other.CopyTimes(t));
  const float times[] = {1, 2};
  EXPECT_FALSE(t.SetTimes(times, 2));
  EXPECT_THAT(log.Texts().back(),
              HasSubstr("input `times` has different number of frames (2 != "
                        "3)"));
  // A track without channels still has its time column, so times can be copied into it.
  ASSERT_TRUE(other.Resize(3, 0));
  ASSERT_TRUE(other.CopyTimes(t));
  EXPECT_EQ(other.frame_shift(), 0.5f);
  EXPECT_EQ(other.GetTimes(), t.GetTimes());
  // Two bits do not match three frames.
  BitVector two(2, true);
  EXPECT_FALSE(t.SetVoicing(two));
}

TEST(TrackTest, Searches) {
  Track empty;
  EXPECT_EQ(empty.NearestFrame(1.0f), -1);
  Track one = Make(1, 0);
  // With a single frame there is nothing to choose, however far away t is.
  EXPECT_EQ(one.NearestFrame(5.0f), 0);
  Track t;
  ASSERT_TRUE(t.Resize(4, 0));
  const float times[] = {0.0f, 1.0f, 2.0f, 3.0f};
  ASSERT_TRUE(t.SetTimes(times, 4));
  EXPECT_EQ(t.NearestFrame(1.5f), 1);  // A tie goes to the earlier frame.
  EXPECT_EQ(t.NearestFrame(1.6f), 2);
  EXPECT_EQ(t.NearestFrame(9.0f), 3);
  EXPECT_EQ(t.NearestFrame(-1.0f), 0);
  // FrameBefore is strict: the frame at exactly 2.0 is not before 2.0, while FrameAtOrAfter
  // accepts it.
  EXPECT_EQ(t.FrameBefore(2.0f), 1);
  EXPECT_EQ(t.FrameAtOrAfter(2.0f), 2);
  // Past the last time the search settles on the last frame, not on -1.
  EXPECT_EQ(t.FrameAtOrAfter(7.0f), 3);
}

TEST(TrackTest, ValuesAndLogarithms) {
  Track t = Make(1, 3);
  t.set_value(0, 0, 1.0f);
  t.set_value(0, 2, -3.0f);
  t.LogChannels();
  std::vector<float> frame;
  t.GetFrame(&frame, 0);
  // Channel 1 still holds the 1 from Make, whose logarithm is 0; the negative channel gets the
  // floor value.
  EXPECT_THAT(frame, ElementsAre(0.0f, logf(1.0f), -1.0e10f));
  int count = 0;
  std::unique_ptr<float[]> all = t.ChannelArray(&count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(all[2], -1.0e10f);
  Track copy;
  copy.set_name("kept");
  ASSERT_TRUE(t.CopyTo(&copy));
  EXPECT_TRUE(copy.Equals(t, 0.0f));
  EXPECT_EQ(copy.name(), "kept");
}

// --- Files.

const char kHeader[] =
    "EST_File Track\nDataType binary2\nNumFrames 2\nNumChannels 3\n"
    "FrameShift 0.005000000\nVoicingEnabled true\nEST_Header_End\n";

// The parameter picks the kind of file that Source wraps around the bytes.
class TrackFileTest : public ::testing::TestWithParam<Kind> {};

TEST_P(TrackFileTest, BinaryRoundTrip) {
  Track t = Make(2, 3);
  // Sets the times 0.005 and 0.010 and also the frame shift that kHeader expects.
  ASSERT_TRUE(t.FillTimes(0.005f, 1));
  t.set_voicing_enabled(true);
  t.set_voiced(0, false);
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return t.SaveBinary(f); });
  // sizeof counts the literal's NUL, hence the - 1. The 34 bytes are two times (8), two voicing
  // bytes and six values (24).
  ASSERT_EQ(bytes.size(), sizeof(kHeader) - 1 + 34);
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/ling_arch", "track_fuzzer",
                              "binary_voiced", bytes);
  EXPECT_EQ(bytes.substr(0, sizeof(kHeader) - 1), kHeader);

  // Inside a larger file: the reader stops after the track.
  Source source(GetParam(), bytes + "tail");
  Track back;
  ASSERT_TRUE(back.Load(source.get()));
  EXPECT_TRUE(back.Equals(t, 0.0f));
  EXPECT_TRUE(back.voicing_enabled());
  EXPECT_EQ(back.frame_shift(), 0.005f);
  // The position must be just before "tail", which shows that nothing beyond the track was
  // consumed.
  EXPECT_EQ(source->Tell(), static_cast<int64>(bytes.size()));
  EXPECT_EQ(Saved([&](tts::FileResource* f) { return back.SaveBinary(f); }),
            bytes);

  t.set_voicing_enabled(false);
  const std::string unvoiced =
      Saved([&](tts::FileResource* f) { return t.SaveBinary(f); });
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/ling_arch", "track_fuzzer",
                              "binary", unvoiced);
  Source source2(GetParam(), unvoiced);
  // back still holds an unvoiced frame 0 from the first load and has the same frame count, so this
  // passes only if Load resets the bits itself.
  ASSERT_TRUE(back.Load(source2.get()));
  EXPECT_TRUE(back.voiced(0));
  EXPECT_FALSE(back.voicing_enabled());
}

TEST_P(TrackFileTest, HeaderVariantsAndErrors) {
  struct Case {
    std::string text;
    const char* error;  // Null when the track loads.
  };
  // Eight zero bytes serve as the times of two frames without channels, or as the first half of
  // the data for two frames with one channel.
  const std::string floats(8, '\0');
  const Case cases[] = {
      {"NumChannels 0 junk EST_File Other DataType binary2 NumFrames 2\n"
       "EST_Header_End\n" +
           floats,
       nullptr},
      {"EST_File Track DataType binary2 NumFrames 0 NumChannels 0 "
       "EST_Header_End\n",
       nullptr},
      {"DataType binary2 NumChannels 1 FrameShift 0 EST_Header_End\n",
       "NumFrames was not found in the track header"},
      {"DataType ascii NumFrames 1 NumChannels 0 EST_Header_End\n" + floats,
       "Track is not binary2 format data"},
      {"DataType binary2 NumFrames 1 NumChannels 0 FrameShift -1 "
       "EST_Header_End\n" +
           floats,
       "Invalid frame shift: -1.000000"},
      {"DataType binary2 NumFrames 1 NumChannels 0",
       "Unexpected end of file while loading track"},
      {"DataType binary2 NumFrames -5 NumChannels 1 EST_Header_End\n",
       "Invalid track size: -5 frames of 1 channels"},
      // Counts far beyond the bytes present are refused before sizing.
      {"DataType binary2 NumFrames 2000000000 NumChannels 2000000000 "
       "EST_Header_End\n" +
           floats,
       "needs"},
      // Without frames the channels have no bytes, and size nothing.
      {"DataType binary2 NumFrames 0 NumChannels 2000000000 "
       "EST_Header_End\n",
       nullptr},
      {"DataType binary2 NumFrames 2 NumChannels 1 EST_Header_End\n" + floats +
           "abc",
       "needs 16 bytes, the file holds 11"},
  };
  for (const Case& c : cases) {
    Source source(GetParam(), c.text);
    Track t;
    LogCapture log;
    // The text is printed on a mismatch to tell which row of the table failed.
    EXPECT_EQ(t.Load(source.get()), c.error == nullptr) << c.text;
    if (c.error != nullptr) {
      EXPECT_THAT(log.Errors(), HasSubstr(c.error));
    }
    // Checked for failing rows too, since Load sets the name before it reads anything.
    EXPECT_EQ(t.name(), source->path());
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TrackFileTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         testutil::KindName);

TEST(TrackTextTest, Ascii) {
  Track t;
  ASSERT_TRUE(t.Resize(1, 2));
  ASSERT_TRUE(t.SetTime(0, 0.01f));
  t.set_voiced(0, false);
  t.set_value(0, 0, 1.0f);
  t.set_value(0, 1, 2.5f);
  // Two decimals shape the values, while the time and frame shift keep nine.
  EXPECT_EQ(t.ToAsciiString(2),
            "EST_File Track\nDataType ascii\nNumFrames 1\nNumChannels 2\n"
            "FrameShift 0.000000000\nVoicingEnabled false\nEST_Header_End\n"
            "0.010000000 0 1.00 2.50\n");
}

TEST(TrackTextTest, SerializedForm) {
  Track t = Make(3, 2);
  t.set_frame_shift(0.0125f);
  t.set_voiced(1, false);
  // Existing text must survive, as SerializeToString appends.
  std::string data = "prefix";
  t.SerializeToString(&data);
  ASSERT_EQ(data.compare(0, 6, "prefix"), 0);
  // Frame 1 is the unvoiced one, hence 101.
  EXPECT_THAT(data, HasSubstr("FrameShift 0.01250\nVoicing 101\n"));
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/ling_arch", "track_fuzzer",
                              "serialized", data.substr(6));
  Track back;
  ASSERT_TRUE(back.ParseFromString(data.substr(6)));
  EXPECT_TRUE(back.Equals(t, 0.0f));
  // t never enabled voicing; the Voicing line alone turns the flag on in back.
  EXPECT_TRUE(back.voicing_enabled());
  EXPECT_FLOAT_EQ(back.frame_shift(), 0.0125f);

  // A track without frames reads back.
  Track empty;
  std::string none;
  empty.SerializeToString(&none);
  // Starts with two frames so that the zero counts below must come from the parse.
  Track parsed = Make(2, 1);
  ASSERT_TRUE(parsed.ParseFromString(none));
  EXPECT_EQ(parsed.num_frames(), 0);
  EXPECT_EQ(parsed.num_channels(), 0);

  LogCapture log;
  EXPECT_FALSE(parsed.ParseFromString(""));
  EXPECT_FALSE(parsed.ParseFromString("EST_File Tracks"));
  EXPECT_FALSE(parsed.ParseFromString("EST_File Track\nDataType ascii\n"));
  // Drops the six-letter prefix and the last byte, leaving 35 of the 36 value bytes.
  EXPECT_FALSE(parsed.ParseFromString(data.substr(6, data.size() - 7)));
  // Both counts fit an int, so it is the comparison with the bytes present that refuses them.
  EXPECT_FALSE(parsed.ParseFromString(
      "EST_File Track\nNumFrames 99999999\nNumChannels 99999999\n"
      "EST_Header_End\n"));
  EXPECT_FALSE(parsed.ParseFromString("EST_File Track\nNumFrames 1\n"));
  // The explicit length of 20 keeps the two NULs: 15 bytes of first line, "Num" and the NULs. The
  // scan must step over them and reach the end instead of stalling.
  EXPECT_FALSE(
      parsed.ParseFromString(std::string("EST_File Track\nNum\0\0", 20)));
  // One message per refused call above, in call order.
  EXPECT_THAT(log.Texts(),
              ElementsAre("Track: data is emtpy", "This is not Track data",
                          "Expected binary2 data, found ascii",
                          "Track: 36 bytes of values expected, 35 present",
                          HasSubstr("bytes of values expected"),
                          "Track: the data ends before EST_Header_End",
                          "Track: the data ends before EST_Header_End"));
}

// --- Editing.

TEST(TrackEditTest, SubTracks) {
  Track t = Make(4, 3);
  t.set_frame_shift(0.01f);
  t.set_voiced(2, false);
  std::unique_ptr<Track> all = t.SubTrack(0, 3, 0, 2);
  ASSERT_NE(all, nullptr);
  // The full range must reproduce every time, bit and value exactly.
  EXPECT_TRUE(all->Equals(t, 0.0f));
  EXPECT_TRUE(all->voicing_enabled());
  std::unique_ptr<Track> part = t.SubTrack(1, 2, 1, 1);
  ASSERT_NE(part, nullptr);
  // Frame 1, channel 0 of the part is frame 2, channel 1 of t: 10 x 2 + 1 = 21.
  EXPECT_EQ(part->value(1, 0), 21.0f);
  EXPECT_FALSE(part->voiced(1));

  LogCapture log;
  EXPECT_EQ(t.SubTrack(0, 4, 0, 0), nullptr);
  // Only the pair (-1, -1) means all channels; -2 is an ordinary bad bound, and so is an end of 4
  // with three channels.
  EXPECT_EQ(t.SubTrackByTime(0.0f, 1.0f, -2, 2), nullptr);
  EXPECT_EQ(t.SubTrackByTime(0.0f, 1.0f, 2, 4), nullptr);
  EXPECT_EQ(Track().SubTrackByTime(0.0f, 1.0f, -1, -1), nullptr);
  EXPECT_THAT(log.Texts(),
              ElementsAre("Incorrect frame indices for sub-track 0<0<=4<4\n",
                          "Incorrect number of channels for sub track",
                          "Incorrect number of channels for sub track",
                          HasSubstr("without frames")));

  // Frames from the one at or before 0.02 to the first after 0.035.
  std::unique_ptr<Track> by_time = t.SubTrackByTime(0.02f, 0.035f, 1, 3);
  ASSERT_NE(by_time, nullptr);
  EXPECT_EQ(by_time->num_frames(), 2);
  EXPECT_EQ(by_time->num_channels(), 3);
  EXPECT_FLOAT_EQ(by_time->time(0), 0.02f);
  // Channel 0 lies below first_channel and stays zero, while channel 2 keeps its number and the 12
  // of frame 1.
  EXPECT_EQ(by_time->value(0, 0), 0.0f);
  EXPECT_EQ(by_time->value(0, 2), 12.0f);
  std::unique_ptr<Track> whole = t.SubTrackByTime(-1.0f, 9.0f, -1, -1);
  ASSERT_NE(whole, nullptr);
  // No time exceeds 9, so e falls back to index 3, and e - s = 3 - 0 gives three frames.
  EXPECT_EQ(whole->num_frames(), 3);
  EXPECT_EQ(whole->num_channels(), 3);
}

TEST(TrackEditTest, CombineKeepsTimes) {
  Track a = Make(2, 2);
  a.set_frame_shift(0.01f);
  Track b = Make(2, 3);
  b.set_voiced(1, false);
  Track c;
  ASSERT_TRUE(c.Combine(a, b));
  EXPECT_EQ(c.num_channels(), 5);
  // Channel 3 is channel 1 of b, after the two channels of a.
  EXPECT_EQ(c.value(1, 3), 11.0f);
  EXPECT_FALSE(c.voiced(1));
  EXPECT_TRUE(c.voiced(0));
  EXPECT_EQ(c.GetTimes(), a.GetTimes());
  EXPECT_EQ(c.frame_shift(), 0.01f);
  Track three;
  // The same track may be passed twice: 2 + 3 + 2 channels.
  ASSERT_TRUE(three.Combine(a, b, a));
  EXPECT_EQ(three.num_channels(), 7);
  LogCapture log;
  EXPECT_FALSE(c.Combine(a, Make(3, 1)));
  // The refused call must leave the five channels from before.
  EXPECT_EQ(c.num_channels(), 5);
  EXPECT_THAT(log.Texts(),
              ElementsAre("Mismatching number of frames: 2 vs. 3"));
}

TEST(TrackEditTest, PadKeepsTimesAndShift) {
  Track t = Make(3, 2);
  t.set_frame_shift(0.01f);
  t.set_voiced(2, false);
  ASSERT_TRUE(t.Pad(0));
  ASSERT_TRUE(t.Pad(2));
  ASSERT_EQ(t.num_frames(), 5);
  EXPECT_FLOAT_EQ(t.time(1), 0.02f);
  // The last time 0.03 plus two shifts of 0.01.
  EXPECT_FLOAT_EQ(t.time(4), 0.05f);
  EXPECT_EQ(t.frame_shift(), 0.01f);
  EXPECT_EQ(t.value(4, 1), 21.0f);
  EXPECT_FALSE(t.voiced(4));
  // Negative counts, and a track without a frame to copy, are refused with false.
  EXPECT_FALSE(t.Pad(-1));
  Track empty;
  EXPECT_FALSE(empty.Pad(1));

  Track a = Make(2, 1);
  Track b = Make(4, 1);
  // t already has five frames and is the longest, so only a and b grow.
  ASSERT_TRUE(t.PadToCommonLength(&a, &b));
  EXPECT_EQ(a.num_frames(), 5);
  EXPECT_EQ(b.num_frames(), 5);
  EXPECT_FALSE(t.PadToCommonLength(&empty));
}

TEST(TrackEditTest, EqualsReportsFirstDifference) {
  Track a = Make(2, 2);
  Track b = a;
  EXPECT_TRUE(a.Equals(b, 0.0f));
  b.set_value(1, 1, b.value(1, 1) + 0.5f);
  // A difference equal to the tolerance still passes; only a larger one fails.
  EXPECT_TRUE(a.Equals(b, 0.5f));
  LogCapture log;
  EXPECT_FALSE(a.Equals(b, 0.25f));
  b.set_voiced(0, false);
  // Frame 0's voicing is reached before the value in frame 1, so only the voicing is reported.
  EXPECT_FALSE(a.Equals(b, 1.0f));
  // Different counts fail without a message, which is why just two texts are expected.
  EXPECT_FALSE(a.Equals(Make(2, 3), 1.0f));
  EXPECT_THAT(log.Texts(),
              ElementsAre("error(1, 1)=0.500000, [11.500000,11.000000]",
                          "voicing error(frame 0): other=0, this=1"));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
