/*
 * Checks CompositeAudio against small files built in memory by MakeCompositeFile: loading,
 * lookups, waveforms, tracks, comparison and reads from two threads. The fixture's Load gives such
 * bytes to an object as a file resource that the object owns, while the fixture keeps the bytes
 * themselves. Damaged files are good ones that are cut short or patched at offsets worked out from
 * the layout, so those numbers depend on the header and record sizes. Expected errors are looked
 * up in the text gathered by LogCapture, or in captured stderr for the failed name lookup.
 */
#include "zovoru/kelvo/engine/unit_selection/audio/composite_audio.h"

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/unit_selection/audio/composite_audio_testutil.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace {

using MemoryFile = tts::MemoryFileResourceImpl<tts::SimpleFileResource>;

using composite_audio_testing::MakeCompositeFile;
using composite_audio_testing::Recording;

// The marks are not tied to the sample count: "second" has 3 samples but marks up to 320, and they
// still read back as stored.
const std::vector<Recording>& TwoRecordings() {
  static const std::vector<Recording>* recordings = new std::vector<Recording>{
      {"first", {1, -2, 3, 4}, {1, 3}, {1, 0}},
      {"second", {7, 8, 9}, {0, 160, 320}, {2, 1, 1}},
  };
  return *recordings;
}

// Collects the Kelvo logger's messages.
class LogCapture {
 public:
  // The text is shared by all captures and cleared here, and the destructor removes the callback
  // altogether. Captures must therefore not overlap: the inner one would wipe the outer one's text
  // and leave it deaf.
  LogCapture() {
    messages().clear();
    // The lambda captures nothing, so it reaches the text through the static accessor.
    SetLogCallback([](int, const char*, const char* message) {
      messages() += std::string(message) + "\n";
    });
  }
  ~LogCapture() { SetLogCallback(nullptr); }
  static std::string& messages() {
    static std::string* text = new std::string;
    return *text;
  }
};

class CompositeAudioTest : public ::testing::Test {
 protected:
  // Loads `bytes` into `audio` (the bytes are kept alive by the test).
  bool Load(const std::string& bytes, CompositeAudio* audio) {
    // Each string sits behind its own pointer, so growing files_ does not move bytes whose address
    // an earlier file resource was given. The fixture outlives the objects local to a test body,
    // so the bytes also outlast their readers.
    files_.push_back(std::make_unique<std::string>(bytes));
    return audio->Load(
        new MemoryFile(files_.back()->data(), files_.back()->size()), true);
  }
  std::vector<std::unique_ptr<std::string>> files_;
};

TEST_F(CompositeAudioTest, VersionsLoadToTheSameEntries) {
  std::vector<std::unique_ptr<CompositeAudio>> audios;
  for (int version = 1; version <= 4; ++version) {
    audios.push_back(std::make_unique<CompositeAudio>());
    const std::string bytes = MakeCompositeFile(version, TwoRecordings());
    // Each version's bytes are also written as a fuzzer seed under a name of their own, so the
    // seeds cover all four layouts.
    fuzz_testing::WriteFuzzSeed(
        "zovoru/kelvo/engine/unit_selection/audio", "composite_audio_fuzzer",
        "two_recordings_version" + std::to_string(version), bytes);
    ASSERT_TRUE(Load(bytes, audios.back().get())) << version;
  }
  // Only version 4 has the checksum field; the helper writes this fixed value there.
  EXPECT_EQ(0x12345678u, audios[3]->crc());
  for (int version = 1; version <= 4; ++version) {
    const CompositeAudio& audio = *audios[version - 1];
    SCOPED_TRACE(version);
    EXPECT_EQ(version, audio.version());
    ASSERT_EQ(2u, audio.entries().size());
    EXPECT_EQ("second", audio.GetFileName(1));
    EXPECT_EQ(1, audio.GetFileId("second"));
    std::unique_ptr<Wave> wave(audio.GetWave(1));
    ASSERT_NE(nullptr, wave);
    EXPECT_EQ(std::vector<int16>({7, 8, 9}), wave->samples());
    EXPECT_EQ(16000, wave->sample_rate());
    EXPECT_EQ(160, audio.GetPitchmark(1, 1));
    EXPECT_TRUE(audio.Compare(audio, true));
  }
  // The same recordings, but the versions differ.
  LogCapture log;
  EXPECT_FALSE(audios[2]->Compare(*audios[0], false));
  EXPECT_NE(std::string::npos, log.messages().find("Different file versions"));
}

TEST_F(CompositeAudioTest, FullLengthShortNamesAndLookups) {
  std::vector<Recording> recordings = TwoRecordings();
  // A 32-character name fills the version 2 field and leaves no room for a terminating zero, so
  // the name has to end at the field's width.
  recordings[0].name = std::string(32, 'n');
  CompositeAudio audio;
  ASSERT_TRUE(Load(MakeCompositeFile(2, recordings), &audio));
  EXPECT_EQ(std::string(32, 'n'), audio.GetFileName(0));
  EXPECT_EQ("", audio.GetFileName(2));
  // Starts at a value other than -1, so the check below proves that a failed lookup writes to the
  // id.
  int id = 5;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(audio.FindFileId("none", &id));
  EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStderr().find(
                                   "No audio found for none"));
  EXPECT_EQ(-1, id);
}

TEST_F(CompositeAudioTest, TracksCarryTimesAndVoicing) {
  CompositeAudio audio;
  ASSERT_TRUE(
      Load(MakeCompositeFile(4, TwoRecordings(), /*rate_code=*/4), &audio));
  EXPECT_EQ(22050, audio.GetSampleRate());
  std::unique_ptr<Track> track(audio.GetTrack(1));
  ASSERT_NE(nullptr, track);
  ASSERT_EQ(3, track->num_frames());
  EXPECT_EQ(1, track->num_channels());
  // Mark 160 at 22050 Hz is about 0.00726 s; at the default 16000 Hz it would be 0.01 s, so this
  // also shows that the file's own rate is used.
  EXPECT_FLOAT_EQ(160 / 22050.0f, track->time(1));
  EXPECT_FALSE(track->voiced(0));  // a label of 2 is not "voiced"
  EXPECT_TRUE(track->voiced(1));
  EXPECT_TRUE(track->voicing_enabled());

  LogCapture log;
  EXPECT_EQ(nullptr, audio.GetTrack(-1));
  // Index 2 is the first one past a table of two entries, and mark 3 below is likewise the first
  // past the three marks of "second".
  EXPECT_EQ(nullptr, audio.GetTrack(2));
  EXPECT_NE(std::string::npos, log.messages().find("Invalid filename id: 2"));
  EXPECT_EQ(nullptr, audio.GetWave(2));
  EXPECT_EQ(0, audio.GetPitchmark(1, 3));
  EXPECT_EQ(0, audio.GetPitchmark(1, -1));
}

TEST_F(CompositeAudioTest, EmptyTableAndOddWaveform) {
  CompositeAudio empty;
  ASSERT_TRUE(Load(MakeCompositeFile(3, {}), &empty));
  EXPECT_TRUE(empty.entries().empty());

  // 1001 bytes of PCM16: the last odd byte is dropped.
  Recording odd{"odd", std::vector<int16>(500, 5), {}, {}};
  std::string bytes = MakeCompositeFile(1, {odd});
  // Move the pitch-mark and voicing offsets one byte on and add that byte.
  const size_t pm_field = 8 + 4 + 36;
  // Both offsets are 12 + 44 + 1000 = 1056, or 0x420, so adding one to the low byte needs no
  // carry. They become 1057, the length of the file after the extra byte.
  bytes[pm_field] = static_cast<char>(bytes[pm_field] + 1);
  bytes[pm_field + 4] = static_cast<char>(bytes[pm_field + 4] + 1);
  bytes.push_back(0);
  CompositeAudio audio;
  ASSERT_TRUE(Load(bytes, &audio));
  std::unique_ptr<Wave> wave(audio.GetWave(0));
  ASSERT_NE(nullptr, wave);
  EXPECT_EQ(500u, wave->samples().size());
  // Equal pitch-mark and voicing offsets mean no marks, which gives a track without frames rather
  // than null.
  std::unique_ptr<Track> track(audio.GetTrack(0));
  ASSERT_NE(nullptr, track);
  EXPECT_EQ(0, track->num_frames());
}

TEST_F(CompositeAudioTest, BadHeadersAreRefused) {
  const std::string good = MakeCompositeFile(3, TwoRecordings());
  std::string bad_magic = good;
  std::memset(&bad_magic[4], 0, 4);
  std::string version0 = good;
  version0[3] = 0;
  std::string version5 = good;
  version5[3] = 5;
  std::string huge_count = good;
  // Version 3 has no checksum, so the count is in bytes 8 to 11.
  huge_count[8] = huge_count[9] = huge_count[10] = huge_count[11] = '\xff';
  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {good.substr(0, 7), "Failed to read wave header"},
      {bad_magic, "Found magic number 0, but expected 195157216"},
      {version0, "expected VERSION_1, VERSION_2, VERSION_3 or VERSION_4"},
      {version5, "expected VERSION_1, VERSION_2, VERSION_3 or VERSION_4"},
      {MakeCompositeFile(4, {}).substr(0, 8), "Failed to read CRC checksum"},
      {good.substr(0, 8), "Failed to read waveform count"},
      {huge_count, "cannot hold a table of 4294967295 entries"},
      {good.substr(0, 12 + 280 + 10), "cannot hold a table of 2 entries"},
  };
  // The cut files end, in turn, inside the magic, before the version 4 checksum, before the count,
  // and 10 bytes into the second 280-byte record. Checking the message as well as the result shows
  // that each file is refused at the intended step.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    LogCapture log;
    CompositeAudio audio;
    EXPECT_FALSE(Load(c.bytes, &audio));
    EXPECT_NE(std::string::npos, log.messages().find(c.message))
        << log.messages();
  }
  LogCapture log;
  CompositeAudio audio;
  EXPECT_FALSE(audio.Load(nullptr));
  EXPECT_NE(std::string::npos, log.messages().find("Invalid file resource"));
}

TEST_F(CompositeAudioTest, OffsetsOutsideTheFileAreNotFollowed) {
  std::string bytes = MakeCompositeFile(1, TwoRecordings());
  // Entry 1: a pitch-mark offset far past the end; entry 0: a voicing
  // offset before the pitch marks.
  const size_t entry0 = 8 + 4, entry1 = entry0 + 44;
  // This sets the top byte of the little-endian uint32, which puts the offset above 2 billion.
  bytes[entry1 + 36 + 3] = '\x7f';
  // Entry 0 has its pitch marks at 108 and its voicing at 116. Clearing the low byte makes the
  // voicing offset 0, so the length between them would be negative.
  bytes[entry0 + 40] = 0;
  CompositeAudio audio;
  // Load still succeeds, because entry offsets are only checked when an entry is read.
  ASSERT_TRUE(Load(bytes, &audio));
  LogCapture log;
  EXPECT_EQ(nullptr, audio.GetWave(1));
  EXPECT_EQ(nullptr, audio.GetTrack(1));
  EXPECT_EQ(nullptr, audio.GetTrack(0));
  EXPECT_EQ(0, audio.GetPitchmark(1, 0));
  EXPECT_NE(std::string::npos,
            log.messages().find("CompositeAudio::GetWave: File seek error"));
}

TEST_F(CompositeAudioTest, UndecodableCodingFailsEveryWave) {
  CompositeAudio audio;
  // The coding type does not stop Load; the failure comes with GetWave and is logged under the
  // same text as a seek error.
  ASSERT_TRUE(
      Load(MakeCompositeFile(3, TwoRecordings(), 0, /*coding=*/3), &audio));
  LogCapture log;
  EXPECT_EQ(nullptr, audio.GetWave(0));
  EXPECT_NE(std::string::npos,
            log.messages().find("CompositeAudio::GetWave: File seek error"));
}

TEST_F(CompositeAudioTest, SampleRateCodes) {
  CompositeAudio fresh;
  LogCapture log;
  EXPECT_EQ(16000, fresh.GetSampleRate());
  EXPECT_NE(std::string::npos,
            log.messages().find("Reading sample_rate from uninitialized CAF!"));
  // The rates are listed in the order of their codes, so the loop index is the expected code.
  const int rates[] = {16000, 8000, 48000, 44100, 22050};
  for (int code = 0; code < 5; ++code) {
    CompositeAudio::SampleRateCode found;
    ASSERT_TRUE(CompositeAudio::IntToSampleRate(rates[code], &found));
    EXPECT_EQ(code, found);
  }
  CompositeAudio::SampleRateCode unchanged = CompositeAudio::SAMPLE_RATE_8000;
  EXPECT_FALSE(CompositeAudio::IntToSampleRate(11025, &unchanged));
  EXPECT_EQ(CompositeAudio::SAMPLE_RATE_8000, unchanged);
  // The death check runs the call in a child process, so the fatal check does not end the test
  // program.
  EXPECT_DEATH(CompositeAudio::IntToSampleRateOrDie(11025),
               "Check failed: IntToSampleRate");
}

TEST_F(CompositeAudioTest, CompareMatchesByNameAndChecksContents) {
  std::vector<Recording> reordered = {TwoRecordings()[1], TwoRecordings()[0]};
  std::vector<Recording> changed = TwoRecordings();
  // Changing 9 to 0 keeps every size and offset the same, so only a comparison of the waveform
  // data can find the difference.
  changed[1].samples[2] = 0;
  CompositeAudio expected, swapped, different;
  ASSERT_TRUE(Load(MakeCompositeFile(3, TwoRecordings()), &expected));
  ASSERT_TRUE(Load(MakeCompositeFile(3, reordered), &swapped));
  ASSERT_TRUE(Load(MakeCompositeFile(3, changed), &different));
  EXPECT_TRUE(expected.Compare(expected, true));
  EXPECT_TRUE(expected.Compare(swapped, false));
  LogCapture log;
  // Swapping the recordings moves their data: "first" starts at 572 in one file and at 593 in the
  // other, after the 21 bytes of "second". The contents match by name, but the offsets do not.
  EXPECT_FALSE(expected.Compare(swapped, true));
  EXPECT_FALSE(expected.Compare(different, false));
  EXPECT_NE(std::string::npos,
            log.messages().find("Waveform data for file second differs"));
}

TEST_F(CompositeAudioTest, ConcurrentReadsMatchSequentialOnes) {
  CompositeAudio audio;
  ASSERT_TRUE(Load(MakeCompositeFile(4, TwoRecordings()), &audio));
  std::vector<int16> results[2];
  std::thread readers[2];
  for (int t = 0; t < 2; ++t) {
    // Each thread reads its own entry and writes only its own element of results, so the vectors
    // need no lock; they are read after both joins.
    readers[t] = std::thread([&audio, &results, t] {
      for (int round = 0; round < 50; ++round) {
        std::unique_ptr<Wave> wave(audio.GetWave(t));
        if (wave != nullptr) results[t] = wave->samples();
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(TwoRecordings()[0].samples, results[0]);
  EXPECT_EQ(TwoRecordings()[1].samples, results[1]);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
