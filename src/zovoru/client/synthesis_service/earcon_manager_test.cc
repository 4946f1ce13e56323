/*
 * Builds WAVE files byte by byte, feeds them or raw samples to an EarconManager, and checks the
 * cues by mixing them into buffers whose contents are known beforehand. The small builders nest:
 * samples become a data chunk, chunks are joined after a format chunk, and the whole gets its RIFF
 * header. PlayOut then turns a loaded cue back into samples, so most checks compare the sound
 * itself and not the manager's state. Managers that run at the cue's own rate give exact values,
 * while the resampling test allows a tolerance. The last test runs the control calls on a second
 * thread against the mixing.
 */
#include "zovoru/client/synthesis_service/earcon_manager.h"

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru_client_synthesis_service {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// WAVE fields are little-endian. The bytes are copied in memory order, so Le16 and Le32 count on a
// little-endian host.
std::string Le16(uint16 v) {
  return std::string(reinterpret_cast<char*>(&v), 2);
}
std::string Le32(uint32 v) {
  return std::string(reinterpret_cast<char*>(&v), 4);
}

// The size field counts the body without the 8 header bytes. An odd body gets no padding byte, so
// the next chunk starts directly after it.
std::string Chunk(const std::string& id, const std::string& body) {
  return id + Le32(static_cast<uint32>(body.size())) + body;
}

// The derived fields follow from the arguments: stereo at 16000 Hz and 16 bits gives 64000 bytes
// per second and 4 bytes per frame. The body is 16 bytes long, and the malformed cases below rely
// on these offsets.
std::string Fmt(int channels, int rate, int bits = 16, int format = 1) {
  return Chunk("fmt ", Le16(format) + Le16(channels) + Le32(rate) +
                           Le32(channels * bits * rate / 8) +
                           Le16(channels * bits / 8) + Le16(bits));
}

std::string Data(const std::vector<int16>& samples) {
  return Chunk("data",
               std::string(reinterpret_cast<const char*>(samples.data()),
                           samples.size() * 2));
}

// The RIFF size covers the four letters "WAVE" and the chunks, but not the 8 bytes before them.
std::string Wav(const std::string& chunks) {
  return "RIFF" + Le32(static_cast<uint32>(4 + chunks.size())) + "WAVE" +
         chunks;
}

// Replaces a file of the same name and leaves it in place after the test. The binary mode keeps
// the bytes as they are.
std::string WriteFile(const std::string& name, const std::string& bytes) {
  const std::string path = testing::TempDir() + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return path;
}

// The cue as it sounds: mixed alone into silent buffers of `frames` frames
// until it stops.
std::vector<int16> PlayOut(EarconManager* manager, int32 index, int32 channels,
                           int32 frames = 4096) {
  // The result is a whole number of buffers, padded with silence after the cue's end. It stays
  // empty when no cue has the index, because IsPlaying is then false from the start. `channels`
  // must be the manager's own count, or the mixing call ends the process.
  std::vector<int16> out;
  manager->Play(index);
  while (manager->IsPlaying(index)) {
    std::vector<int16> buffer(frames * channels, 0);
    manager->FillAudioBuffer(buffer.data(), frames, channels);
    out.insert(out.end(), buffer.begin(), buffer.end());
  }
  return out;
}

// The LIST chunk has three bytes and no padding, so the reader has to step over an odd chunk to
// find the samples. Cue and output share one rate, which allows exact comparison: 100 + 50 mono
// frames become 150 stereo frames with equal channels.
TEST(EarconManagerTest, LoadsMonoWaveWithSeveralDataChunksOntoStereo) {
  std::vector<int16> first(100), second(50);
  for (int i = 0; i < 100; ++i) first[i] = i + 1;
  for (int i = 0; i < 50; ++i) second[i] = -(i + 1);
  const std::string path = WriteFile(
      "two_chunks.wav",
      Wav(Fmt(1, 44100) + Chunk("LIST", "abc") + Data(first) + Data(second)));
  EarconManager manager(44100, 2);
  const int32 index = manager.LoadWavFile(path);
  ASSERT_EQ(index, 0);
  const std::vector<int16> out = PlayOut(&manager, index, 2, 150);
  // The buffer is as long as the cue, so 300 samples also show that the cue stops in the same call
  // that mixes its last frame. One more round would give 600.
  ASSERT_EQ(out.size(), 300u);
  for (int i = 0; i < 150; ++i) {
    const int16 expected = i < 100 ? first[i] : second[i - 100];
    ASSERT_EQ(out[2 * i], expected) << i;
    ASSERT_EQ(out[2 * i + 1], expected) << i;
  }
  EXPECT_EQ(manager.LoadWavFile(path), 1);  // Indexes follow load order.
  EXPECT_EQ(manager.NumEarcons(), 2);
}

TEST(EarconManagerTest, EmptyDataChunksAndTheRateBoundsAreTaken) {
  const std::vector<int16> pcm(10, 7);
  EarconManager manager(1000, 1);
  // An empty data chunk before the samples adds nothing.
  EXPECT_EQ(
      manager.LoadWavBytes(Wav(Fmt(1, 1000) + Chunk("data", "") + Data(pcm))),
      0);
  EXPECT_EQ(PlayOut(&manager, 0, 1, 10), pcm);
  // Ten frames at 192000 Hz are less than one frame at 1000 Hz (10 × 1000 / 192000 is about 0.05),
  // so only the index is checked here.
  EXPECT_EQ(manager.LoadWavBytes(Wav(Fmt(1, 192000) + Data(pcm))), 1);
  // Nothing but empty data chunks: no cue.
  testing::internal::CaptureStderr();
  // The LIST chunk brings the file to 72 bytes, so the refusal comes from the lack of samples and
  // not from the file's length.
  EXPECT_EQ(manager.LoadWavBytes(Wav(Fmt(1, 1000) + Chunk("data", "") +
                                     Chunk("LIST", std::string(20, 'x')))),
            -1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Error reading WAV file"));
}

TEST(EarconManagerTest, MalformedFilesAreRefusedWithARecord) {
  const std::string pcm = Data(std::vector<int16>(20, 5));
  const std::string fmt = Fmt(1, 16000);
  // The format body starts after 8 header bytes. Fourteen of its 16 bytes leave out the bits per
  // sample; the long variant has 16 + 1010 = 1026 bytes.
  std::string short_fmt = Chunk("fmt ", fmt.substr(8, 14));
  std::string long_fmt = Chunk("fmt ", fmt.substr(8) + std::string(1010, 0));
  std::string bad_byte_rate = fmt;
  // Flips the lowest bit of the byte rate, at offset 8 of the body: 32000 becomes 32001 and no
  // longer agrees with the other fields.
  bad_byte_rate[8 + 8] ^= 1;
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"short", Wav(fmt + pcm).substr(0, 39),
       "File too short to be a WAV file."},
      {"not_riff", "RIFX" + Wav(fmt + pcm).substr(4),
       "File is not WAV format."},
      {"not_wave", Wav(fmt + pcm).replace(8, 4, "AVI "),
       "File is not WAV format."},
      {"data_first", Wav(pcm + fmt), "Error reading WAV file"},
      {"8_bit", Wav(Fmt(1, 16000, 8) + pcm), "Error reading WAV file"},
      {"24_bit", Wav(Fmt(1, 16000, 24) + pcm), "Error reading WAV file"},
      {"float", Wav(Fmt(1, 16000, 16, 3) + pcm), "Error reading WAV file"},
      {"3_channels", Wav(Fmt(3, 16000) + pcm), "Error reading WAV file"},
      {"bad_byte_rate", Wav(bad_byte_rate + pcm), "Error reading WAV file"},
      {"fmt_too_short", Wav(short_fmt + pcm + pcm), "Error reading WAV file"},
      {"fmt_too_long", Wav(long_fmt + pcm), "Error reading WAV file"},
      {"rate_0", Wav(Fmt(1, 0) + pcm), "Error reading WAV file"},
      // At 1 Hz a few kilobytes would become gigabytes at the output's rate.
      {"rate_1", Wav(Fmt(1, 1) + pcm), "Error reading WAV file"},
      {"rate_999", Wav(Fmt(1, 999) + pcm), "Error reading WAV file"},
      {"rate_192001", Wav(Fmt(1, 192001) + pcm), "Error reading WAV file"},
      // Data chunks must hold whole frames, also when shorter than one.
      {"partial_stereo_frame", Wav(Fmt(2, 16000) + Chunk("data", "ab")),
       "Error reading WAV file"},
      {"partial_mono_frame", Wav(Fmt(1, 16000) + Chunk("data", "abc")),
       "Error reading WAV file"},
      {"no_data", Wav(fmt + Chunk("LIST", std::string(30, 'x'))),
       "Error reading WAV file"},
      {"overlong_chunk", Wav(fmt + pcm) + "data" + Le32(100) + "abcd",
       "Error reading WAV file"},
      {"huge_chunk", Wav(fmt + pcm) + "junk" + Le32(0xFFFFFFFF),
       "Error reading WAV file"},
  };
  EarconManager manager(16000, 1);
  for (const auto& c : cases) {
    const std::string path = WriteFile(std::string(c.name) + ".wav", c.bytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(manager.LoadWavFile(path), -1) << c.name;
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.message))
        << c.name;
  }
  // No refused file may leave a cue behind, since that would shift the indexes of later ones.
  EXPECT_EQ(manager.NumEarcons(), 0);

  // A file that cannot be opened also gives -1, but without any record.
  testing::internal::CaptureStderr();
  EXPECT_EQ(manager.LoadWavFile(testing::TempDir() + "/missing.wav"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(EarconManagerTest, StereoOntoMonoAveragesTowardZero) {
  EarconManager manager(44100, 1);
  // The averages are 3 / 2 = 1, -3 / 2 = -1, 65534 / 2 = 32767 and again -3 / 2 = -1. The third
  // pair needs a sum wider than 16 bits, and the negative ones would give -2 if rounded down.
  const std::vector<int16> stereo = {3, 0, -3, 0, 32767, 32767, -7, 4};
  const int32 index = manager.AddEarcon(4, stereo.data(), 2, 44100);
  EXPECT_THAT(PlayOut(&manager, index, 1, 4), ElementsAre(1, -1, 32767, -1));
}

TEST(EarconManagerTest, MixesOverBuffersAndStops) {
  EarconManager manager(44100, 1);
  const std::vector<int16> cue(1000, 1);
  const int32 index = manager.AddEarcon(1000, cue.data(), 1, 44100);
  manager.Play(index);
  std::vector<int16> buffer(256);
  // Three buffers take 768 of the 1000 frames, so the fourth gets the remaining 232 and keeps its
  // old contents after them.
  for (int round = 0; round < 3; ++round) {
    std::fill(buffer.begin(), buffer.end(), 10);
    manager.FillAudioBuffer(buffer.data(), 256, 1);
    EXPECT_THAT(buffer, Each(11));
  }
  EXPECT_TRUE(manager.AnyPlaying());
  std::fill(buffer.begin(), buffer.end(), 10);
  manager.FillAudioBuffer(buffer.data(), 256, 1);
  EXPECT_THAT(std::vector<int16>(buffer.begin(), buffer.begin() + 232),
              Each(11));
  EXPECT_THAT(std::vector<int16>(buffer.begin() + 232, buffer.end()), Each(10));
  EXPECT_FALSE(manager.IsPlaying(index));
  EXPECT_FALSE(manager.AnyPlaying());

  // A restarted cue plays from its first frame again.
  manager.Play(index);
  std::fill(buffer.begin(), buffer.end(), 0);
  manager.FillAudioBuffer(buffer.data(), 256, 1);
  // Restarts the cue after 256 frames were mixed and thrown away. If it went on from there, only
  // 744 ones would be counted below; the four buffers hold 1024 frames, room for all 1000.
  manager.Play(index);
  std::vector<int16> total;
  for (int round = 0; round < 4; ++round) {
    std::fill(buffer.begin(), buffer.end(), 0);
    manager.FillAudioBuffer(buffer.data(), 256, 1);
    total.insert(total.end(), buffer.begin(), buffer.end());
  }
  EXPECT_EQ(std::count(total.begin(), total.end(), 1), 1000);
}

TEST(EarconManagerTest, MixingClampsAfterEachCue) {
  EarconManager manager(8000, 1);
  const std::vector<int16> up = {10000, 10000}, down = {-10000, -10000};
  // Cues are mixed in load order, which matters once a sum clamps. The second sample goes -30000 +
  // 10000 - 10000 and never reaches a limit.
  manager.Play(manager.AddEarcon(2, up.data(), 1, 8000));
  manager.Play(manager.AddEarcon(2, down.data(), 1, 8000));
  std::vector<int16> buffer = {30000, -30000};
  manager.FillAudioBuffer(buffer.data(), 2, 1);
  // 30000 + 10000 clamps to 32767 before the second cue takes 10000 off.
  EXPECT_THAT(buffer, ElementsAre(22767, -30000));

  EarconManager one(8000, 1);
  one.Play(one.AddEarcon(2, up.data(), 1, 8000));
  one.Play(one.AddEarcon(2, down.data(), 1, 8000));
  // Only the second cue is left: -30000 - 10000 clamps to -32768, and 5 - 10000 gives -9995.
  one.Stop(0);
  buffer = {-30000, 5};
  one.FillAudioBuffer(buffer.data(), 2, 1);
  EXPECT_THAT(buffer, ElementsAre(-32768, -9995));
}

TEST(EarconManagerTest, CuesAtAnotherRateAreResampledPerChannel) {
  EarconManager manager(44100, 2);
  std::vector<int16> stereo;
  for (int i = 0; i < 1000; ++i) {
    stereo.push_back(1000);
    stereo.push_back(-500);
  }
  const int32 index = manager.AddEarcon(1000, stereo.data(), 2, 22050);
  ASSERT_EQ(index, 0);
  const std::vector<int16> out = PlayOut(&manager, index, 2, 2000);
  // Doubling the rate turns 1000 frames into 2000, exactly one buffer. A single frame more would
  // need a second buffer and give 8000 samples.
  ASSERT_EQ(out.size(), 4000u);  // At most 44100 × 1000 / 22050 frames.
  // The first and last 100 frames are left out, because a resampled signal may deviate near its
  // ends. Different values per channel would expose swapped or mixed channels.
  for (int i = 100; i < 1900; ++i) {
    ASSERT_NEAR(out[2 * i], 1000, 20) << i;
    ASSERT_NEAR(out[2 * i + 1], -500, 20) << i;
  }
  // Mono onto stereo at another rate: both channels alike.
  const std::vector<int16> mono(300, 700);
  const int32 other = manager.AddEarcon(300, mono.data(), 1, 16000);
  const std::vector<int16> both = PlayOut(&manager, other, 2, 2000);
  for (size_t i = 0; i + 1 < both.size(); i += 2) {
    ASSERT_EQ(both[i], both[i + 1]) << i;
  }
}

TEST(EarconManagerTest, UnknownIndexesAndBadCuesAreRefused) {
  EarconManager manager(44100, 2);
  manager.Play(0);
  manager.Play(-1);
  manager.Stop(3);
  EXPECT_FALSE(manager.IsPlaying(0));
  EXPECT_FALSE(manager.AnyPlaying());
  const std::vector<int16> samples(4, 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(manager.AddEarcon(2, samples.data(), 1, 0), -1);
  EXPECT_EQ(manager.AddEarcon(-2, samples.data(), 1, 44100), -1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Cannot add an earcon"));
  // An empty cue stays in the list and stops as soon as it plays.
  const int32 empty = manager.AddEarcon(0, samples.data(), 1, 44100);
  // Index 0 shows that the two refused cues before it took no place in the list.
  EXPECT_EQ(empty, 0);
  std::vector<int16> buffer(8, 4);
  manager.Play(empty);
  manager.FillAudioBuffer(buffer.data(), 4, 2);
  EXPECT_THAT(buffer, Each(4));
  EXPECT_FALSE(manager.IsPlaying(empty));
}

TEST(EarconManagerDeathTest, ChannelMismatchesEndTheProcess) {
  EarconManager manager(44100, 2);
  // Twelve samples are four frames of three channels, enough for either call. Each statement runs
  // in a child process, so the manager here survives the first check. The expected exit codes
  // differ: 255 from mixing, 0 from adding.
  std::vector<int16> buffer(12);
  EXPECT_EXIT(manager.FillAudioBuffer(buffer.data(), 4, 3),
              testing::ExitedWithCode(255),
              "Fatal: EarconManager was initialized with 2 channels, but "
              "FillAudioBuffer is requesting 3 channels.");
  EXPECT_EXIT(manager.AddEarcon(4, buffer.data(), 3, 44100),
              testing::ExitedWithCode(0),
              "Fatal: unsupported number of channels");
}

// The control side adds, starts and stops cues while the audio thread
// mixes; the manager's own lock keeps the two apart.
TEST(EarconManagerTest, ControlAndAudioThreadsShareTheCues) {
  EarconManager manager(44100, 2);
  // Every cue sample is 2, so any mix of cues is even. Even 200 cues at once add up to 400, far
  // below the clamping limit, so an odd sample would mean a damaged mix.
  const std::vector<int16> cue(2 * 300, 2);
  const int kRounds = 200;
  std::thread control([&] {
    for (int i = 0; i < kRounds; ++i) {
      const int32 index = manager.AddEarcon(300, cue.data(), 2, 44100);
      manager.Play(index);
      // i / 2 and i / 3 never exceed i, so these calls reach cues that have already been added. A
      // cue of 300 frames spans five buffers of 64, so they can hit one in the middle of playing.
      manager.Play(i / 2);
      if (i % 3 == 0) manager.Stop(i / 3);
      if (i % 50 == 0) manager.StopAll();
    }
  });
  std::vector<int16> buffer(2 * 64);
  for (int i = 0; i < kRounds; ++i) {
    std::fill(buffer.begin(), buffer.end(), 0);
    manager.AnyPlaying();
    manager.FillAudioBuffer(buffer.data(), 64, 2);
    for (int16 sample : buffer) ASSERT_EQ(sample % 2, 0);
  }
  // The count is final only after the join, and the thread uses locals of this test by reference.
  control.join();
  EXPECT_EQ(manager.NumEarcons(), kRounds);
}

}  // namespace
}  // namespace zovoru_client_synthesis_service
