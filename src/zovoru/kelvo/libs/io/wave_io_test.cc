/*
 * Checks WAVE writing and reading against byte strings built by hand, so that a mistake shared by
 * the writer and the reader cannot cancel out. Chunk, Fmt, Riff and Pcm nest to form both expected
 * and malformed files; Saved collects the bytes a writer produces, and Source serves bytes back as
 * a file. The TEST_P cases run on a stdio and a memory file, the others once. Log texts are
 * compared too, so rewording a message can break a test here.
 */
#include "zovoru/kelvo/libs/io/wave_io.h"

#include <cstring>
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
using testutil::Le32;
using testutil::LogCapture;
using testutil::Saved;
using testutil::Source;

// Copies the value's bytes as they lie in memory, which is low byte first on a little-endian host.
std::string Le16(uint16 v) {
  return std::string(reinterpret_cast<char*>(&v), 2);
}

// Adds no pad byte after an odd body; a case that wants one appends it itself.
std::string Chunk(const std::string& id, const std::string& body) {
  return id + Le32(static_cast<uint32>(body.size())) + body;
}

// `extra` goes inside the chunk body, so Le16(0) raises the chunk length from 16 to 18. For mono
// 16-bit at 16000 Hz, align is 1 * 16 / 8 = 2 and the byte rate 32000.
std::string Fmt(uint16 tag, uint16 channels, uint32 rate, uint16 bits,
                const std::string& extra = "") {
  const uint16 align = static_cast<uint16>(channels * bits / 8);
  return Chunk("fmt ", Le16(tag) + Le16(channels) + Le32(rate) +
                           Le32(rate * align) + Le16(align) + Le16(bits) +
                           extra);
}

// The RIFF length counts "WAVE" and the chunks but not the 8 bytes before them.
std::string Riff(const std::string& chunks) {
  return "RIFF" + Le32(static_cast<uint32>(4 + chunks.size())) + "WAVE" +
         chunks;
}

std::string Pcm(std::initializer_list<int16> samples) {
  std::string s;
  for (int16 v : samples) s += Le16(static_cast<uint16>(v));
  return s;
}

class WaveIOTest : public ::testing::TestWithParam<Kind> {};

TEST_P(WaveIOTest, WriteThenRead) {
  WaveIO io;
  const std::vector<int16> samples = {1, -2, 32767, -32768};
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return io.Write(samples, 22050, f); });
  EXPECT_EQ(bytes, Riff(Fmt(1, 1, 22050, 16) +
                        Chunk("data", Pcm({1, -2, 32767, -32768}))));
  // The bytes just checked also become a seed for the fuzzer, which then starts from a valid file.
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/libs/io", "wave_io_fuzzer", "pcm16",
                              bytes);
  Source source(GetParam(), bytes);
  // Starts with a stray value to show that Read replaces the contents rather than appending.
  std::vector<int16> back = {9};
  int32 rate = 0;
  WaveIO reader;
  ASSERT_TRUE(reader.Read(source.get(), &back, &rate));
  EXPECT_EQ(back, samples);
  EXPECT_EQ(rate, 22050);
  // Read returns to the first sample: 12 bytes of RIFF header, 24 of format chunk and 8 of data
  // chunk header make 44.
  EXPECT_EQ(source->Tell(), 44);
  EXPECT_EQ(reader.num_samples(), 4);

  const std::string empty =
      Saved([&](tts::FileResource* f) { return io.Write({}, 16000, f); });
  ASSERT_EQ(empty.size(), 44u);
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/libs/io", "wave_io_fuzzer",
                              "no_samples", empty);
  // With no samples the file is 44 bytes long, and the RIFF length leaves out the first 8, giving
  // 36.
  EXPECT_EQ(empty.substr(4, 4), Le32(36));
  EXPECT_EQ(empty.substr(40, 4), Le32(0));
}

TEST_P(WaveIOTest, UlawFilesDescribeTheirBytes) {
  WaveIO io(ULAW8);
  // 9000 lies above 8159 and so takes the largest code, 0x80, which decodes to 8031. The smaller
  // values show ordinary rounding: 100 comes back as 99 and -1 as -2.
  const std::vector<int16> samples = {0, 100, -1, 9000};
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return io.Write(samples, 8000, f); });
  EXPECT_EQ(bytes,
            Riff(Fmt(7, 1, 8000, 8) +
                 Chunk("data", testutil::Bytes({0xFF, 0xDF, 0x7E, 0x80}))));
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/libs/io", "wave_io_fuzzer", "ulaw",
                              bytes);
  Source source(GetParam(), bytes);
  std::vector<int16> back;
  int32 rate;
  // A default reader takes the file's own coding.
  ASSERT_TRUE(WaveIO().Read(source.get(), &back, &rate));
  EXPECT_THAT(back, ElementsAre(0, 99, -2, 8031));
}

TEST_P(WaveIOTest, HeaderLayouts) {
  struct Case {
    const char* name;
    std::string file;
    int samples;  // -1: refused with `error`.
    const char* error;
  };
  // Ends in 7, which the loop below looks for as proof that the right chunk was read to its end.
  const std::string data = Chunk("data", Pcm({5, 6, 7}));
  // The accepted layouts show that chunks are walked by length and not found by searching for
  // "data", and that an odd chunk may come with or without its pad byte. Among the refused ones,
  // "truncated data" claims 1000 bytes where 4 follow, and the huge length 0xFFFFFFF0 would be -16
  // if taken as a signed 32-bit number.
  const Case cases[] = {
      {"bext first",
       Riff(Chunk("bext", std::string(10, 'b')) + Fmt(1, 1, 16000, 16) + data),
       3, nullptr},
      {"LIST holding the word data",
       Riff(Fmt(1, 1, 16000, 16) + Chunk("LIST", "INFOdata1234") + data), 3,
       nullptr},
      {"odd chunk with pad byte",
       Riff(Fmt(1, 1, 16000, 16) + Chunk("fact", "abc") + std::string(1, '\0') +
            data),
       3, nullptr},
      {"odd chunk without pad byte",
       Riff(Fmt(1, 1, 16000, 16) + Chunk("fact", "abc") + data), 3, nullptr},
      {"extended format", Riff(Fmt(1, 1, 16000, 16, Le16(0)) + data), 3,
       nullptr},
      {"odd data length",
       Riff(Fmt(1, 1, 16000, 16) + Chunk("data", Pcm({1, 2, 3}) + "x")), 3,
       nullptr},
      {"stereo", Riff(Fmt(1, 2, 16000, 16) + data), -1,
       "Attempt to load multi channel audio"},
      {"8-bit PCM", Riff(Fmt(1, 1, 16000, 8) + data), -1,
       "Unsupported wave format 1 with 8 bits per sample"},
      {"float", Riff(Fmt(3, 1, 16000, 32) + data), -1,
       "Unsupported wave format 3 with 32 bits per sample"},
      {"short format", Riff(Chunk("fmt ", std::string(14, '\0')) + data), -1,
       "Invalid of the wave format buffer"},
      {"data before format", Riff(data + Fmt(1, 1, 16000, 16)), -1,
       "no fmt chunk before the data"},
      {"no data", Riff(Fmt(1, 1, 16000, 16)), -1,
       "Unexpected end of file: no data"},
      {"truncated data",
       Riff(Fmt(1, 1, 16000, 16) + "data" + Le32(1000) + Pcm({1, 2})), -1,
       "chunk \"data\" of 1000 bytes runs past the end"},
      {"huge chunk",
       Riff(Chunk("LIST", "").substr(0, 4) + Le32(0xFFFFFFF0u) + data), -1,
       "runs past the end"},
      {"not RIFF", "RIFX" + Riff("").substr(4), -1,
       "Invalid file: Expected \"RIFF\" in header"},
      {"not WAVE", "RIFF" + Le32(4) + "AVI ", -1,
       "Invalid file: Expected \"WAVE\" in header"},
      {"cut length", "RIFF" + std::string(2, '\0'), -1,
       "Failed to read file length"},
  };
  for (const Case& c : cases) {
    Source source(GetParam(), c.file);
    LogCapture log;
    // The 42 is a marker: a refused header must leave the vector as it was.
    std::vector<int16> samples = {42};
    int32 rate = 0;
    const bool ok = WaveIO().Read(source.get(), &samples, &rate);
    if (c.samples < 0) {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_THAT(log.Errors(), HasSubstr(c.error)) << c.name;
      EXPECT_THAT(samples, ElementsAre(42)) << c.name;
    } else {
      ASSERT_TRUE(ok) << c.name << log.Errors();
      EXPECT_EQ(static_cast<int>(samples.size()), c.samples) << c.name;
      // The odd-length case has its own samples 1, 2, 3 and a spare byte, so its last sample is 3;
      // the 7 data bytes give 3 whole samples.
      EXPECT_EQ(
          samples.back(),
          c.samples == 3 && std::string(c.name) == "odd data length" ? 3 : 7)
          << c.name;
      EXPECT_EQ(rate, 16000);
    }
  }
}

TEST_P(WaveIOTest, RawRunsKeepThePosition) {
  const std::string bytes = "ab" + Pcm({10, 20, 30}) + "z";
  Source source(GetParam(), bytes);
  // Moves past "ab", leaving 7 bytes: three samples and one spare byte.
  ASSERT_TRUE(source->Seek(0, 2));
  WaveIO pcm;
  std::vector<int16> out;
  // Five bytes hold two whole 16-bit samples; the fifth byte is dropped.
  ASSERT_TRUE(pcm.ReadAudioData(5, &out, source.get()));
  EXPECT_THAT(out, ElementsAre(10, 20));
  EXPECT_EQ(source->Tell(), 2);
  // The offset counts samples from the current position, so 1 skips the 10.
  ASSERT_TRUE(pcm.ReadAudioData(1, 2, &out, source.get()));
  EXPECT_THAT(out, ElementsAre(20, 30));
  EXPECT_EQ(source->Tell(), 2);
  // A null output is accepted, and the run still counts as read.
  EXPECT_TRUE(pcm.ReadAudioData(0, 1, nullptr, source.get()));

  WaveIO ulaw(ULAW8);
  // The same five bytes give five samples, as u-law takes one byte for each.
  ASSERT_TRUE(ulaw.ReadAudioData(5, &out, source.get()));
  EXPECT_EQ(out.size(), 5u);

  // The first request asks for 1 << 30 samples, or 2^31 bytes, one more than an int32 can hold.
  // The 7 bytes left count as 3 samples in its message.
  LogCapture log;
  // More than the bytes left: refused before anything is sized.
  EXPECT_FALSE(pcm.ReadAudioData(0, 1 << 30, &out, source.get()));
  EXPECT_FALSE(pcm.ReadAudioData(-1, 1, &out, source.get()));
  // PCM8 passes WaveIO's own range check, so this refusal comes from the layer below and has a
  // different text.
  WaveIO pcm8(PCM8);
  EXPECT_FALSE(pcm8.ReadAudioData(0, 1, &out, source.get()));
  EXPECT_EQ(source->Tell(), 2);
  EXPECT_THAT(log.Texts(),
              ElementsAre("WaveIO::ReadSamples: only 3 out of 1073741824 "
                          "values read",
                          "WaveIO::ReadSamples: invalid run -1 + 1",
                          "WaveIO::ReadSamples: Unsupported coding type (1)"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, WaveIOTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         testutil::KindName);

// The header is first written for 0 samples and patched at the end; the result must equal a file
// whose count was known from the start.
TEST(WaveIOTest, StreamingWrite) {
  WaveIO io;
  const std::string bytes = Saved([&](tts::FileResource* f) {
    return io.WriteHeader(16000, 0, f) && io.WriteAudioData({1, 2, 3}, f) &&
           io.UpdateHeaderWaveLength(f, 3);
  });
  EXPECT_EQ(bytes, Riff(Fmt(1, 1, 16000, 16) + Chunk("data", Pcm({1, 2, 3}))));
}

TEST(WaveIOTest, UnknownAndUnwritableCodingTypes) {
  LogCapture log;
  WaveIO io;
  // 3 is the first value past ULAW8. The refused value is still stored, which is why both reads
  // below fail and name it.
  EXPECT_FALSE(io.SetCodingType(3));
  int32 n, rate;
  Source source(Kind::kMemory, "RIFF");
  EXPECT_FALSE(io.ReadHeader(source.get(), &n, &rate));
  std::vector<int16> out;
  EXPECT_FALSE(io.ReadAudioData(4, &out, source.get()));
  EXPECT_THAT(log.Texts(),
              ElementsAre("WaveIO:WaveIO: unknown coding type 3",
                          "WaveIO:ReadHeader: unknown coding type 3",
                          "WaveIO:ReadAudioData: unknown coding type 3"));
  // A valid type lifts the block left by the refused one.
  EXPECT_TRUE(io.SetCodingType(PCM8));
  // PCM8 has no writer: refused, not fatal.
  bool ok = true;
  testutil::SaveToBytes(
      [&](tts::FileResource* f) { return io.Write({1}, 8000, f); }, &ok);
  EXPECT_FALSE(ok);
}

// The name given for type 3 ends in "kbs" while the parser takes "kbps", so that name does not
// lead back to its type: it parses as PCM16, like any unknown name.
TEST(CodingTypeTest, Names) {
  EXPECT_EQ(CodingTypeName(3), "KREL_18kbs");
  EXPECT_EQ(CodingTypeName(9), "UNKNOWN");
  EXPECT_EQ(CodingTypeName(-1), "UNKNOWN");
  EXPECT_EQ(CodingTypeFromName("KREL_18kbps"), KREL_18KBPS);
  EXPECT_EQ(CodingTypeFromName("KREL_18kbs"), PCM16);
  EXPECT_EQ(CodingTypeFromName("ULAW8"), ULAW8);
  EXPECT_EQ(CodingTypeFromName("UNKNOWN"), PCM16);
}

TEST(CodingTypeTest, Ulaw) {
  EXPECT_EQ(CodecRiff::LinearToUlaw(0), 0xFF);
  EXPECT_EQ(CodecRiff::LinearToUlaw(-1), 0x7E);
  EXPECT_EQ(CodecRiff::LinearToUlaw(100), 0xDF);
  EXPECT_EQ(CodecRiff::LinearToUlaw(8159), 0x80);
  EXPECT_EQ(CodecRiff::LinearToUlaw(32767), 0x80);
  EXPECT_EQ(CodecRiff::LinearToUlaw(-32768), 0x00);
  // Zero has two codes, one for each sign, and both decode to 0.
  EXPECT_EQ(CodecRiff::UlawToLinear(0xFF), 0);
  EXPECT_EQ(CodecRiff::UlawToLinear(0x7F), 0);
  EXPECT_EQ(CodecRiff::UlawToLinear(0xDF), 99);
  EXPECT_EQ(CodecRiff::UlawToLinear(0x7E), -2);
  for (int v = -4000; v <= 4000; v += 7) {
    const int back =
        CodecRiff::UlawToLinear(CodecRiff::LinearToUlaw(static_cast<int16>(v)));
    // The tolerance grows with the magnitude because u-law steps do: it is 8 at 100 and 252 at
    // 4000.
    EXPECT_NEAR(back, v, 2 + std::abs(v) / 16) << v;
  }
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
