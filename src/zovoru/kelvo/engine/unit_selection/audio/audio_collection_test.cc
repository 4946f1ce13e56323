/*
 * Checks units and index files built in memory, so that expected numbers can be worked out from
 * the input. The fixture's samples equal their own positions, which lets a sample value show where
 * it was read. Unit tests run a collection over a real CompositeAudio, also past the end of an
 * entry, and the seed test repeats the reading for other file versions. The index test feeds one
 * good and several damaged files to the same CollectionResourceIndex.
 */
#include "zovoru/kelvo/engine/unit_selection/audio/audio_collection.h"

#include <memory>
#include <string>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/unit_selection/audio/collection_resource_index.h"
#include "zovoru/kelvo/engine/unit_selection/audio/composite_audio_testutil.h"
#include "zovoru/kelvo/engine/unit_selection/audio/composite_file_collection_resource.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"

namespace zovoru {
namespace kelvo {
namespace {

using testing_util::LogCapture;
using testing_util::MemoryBytes;

using composite_audio_testing::PutLittle;

// A version-3 composite file of one recording "rec": 500 samples of value
// i, pitch marks 100, 180, 260, 340 with voicing 0, 3, 1, 0.
std::string Recording() {
  std::vector<int16> samples(500);
  for (int i = 0; i < 500; ++i) samples[i] = static_cast<int16>(i);
  return composite_audio_testing::MakeCompositeFile(
      3, {{"rec", samples, {100, 180, 260, 340}, {0, 3, 1, 0}}});
}

// Member order matters: memory_ is made from bytes_, audio_ loads from memory_ and collection_ is
// created over audio_. Destruction runs in reverse, so each outlives what was built on it.
class AudioCollectionTest : public ::testing::Test {
 protected:
  AudioCollectionTest() : bytes_(Recording()), memory_(bytes_) {
    fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/unit_selection/audio",
                                "audio_collection_fuzzer", "recording", bytes_);
    EXPECT_TRUE(audio_.Load(memory_.file()));
    collection_.reset(CreateCompositeAudioCollection(&audio_));
  }
  std::string bytes_;
  MemoryBytes memory_;
  CompositeAudio audio_;
  std::unique_ptr<AudioCollection> collection_;
  WaveIO wave_io_;
};

// Worked from marks 100, 180, 260, 340 with start 1 and 2 marks to the end: the mark before the
// start gives wave_start 100, the last frame ends at 340 - 100 = 240, and samples 100 to 340
// inclusive make 241. Without num_pm_to_mid the mid centre is 120, halfway between 80 and 160.
TEST_F(AudioCollectionTest, ReadsAUnitWithItsExtraSamples) {
  TreeMap description;
  description.Set("filename_id", new Val(Val::MakeInt(0)));
  description.Set("start_pm", new Val(Val::MakeInt(1)));
  description.Set("num_pm_to_end", new Val(Val::MakeInt(2)));
  UnitAudio unit;
  unit.unit_description = &description;
  unit.extra_samples_start.resize(5);
  unit.extra_samples_end.resize(3);
  ASSERT_TRUE(collection_->ReadSamplesAndPitchmarks(&unit, &wave_io_));
  EXPECT_EQ(100, unit.wave_start);
  EXPECT_EQ(80, unit.first_frame_centre);
  EXPECT_EQ(160, unit.last_frame_centre);
  EXPECT_EQ(240, unit.last_frame_end);
  EXPECT_EQ(120, unit.mid_frame_centre);
  EXPECT_EQ(161, unit.unit_duration);
  ASSERT_EQ(241u, unit.samples.size());
  EXPECT_EQ(100, unit.samples[0]);
  EXPECT_EQ(340, unit.samples[240]);
  EXPECT_EQ((std::vector<int16>{95, 96, 97, 98, 99}), unit.extra_samples_start);
  EXPECT_EQ((std::vector<int16>{341, 342, 343}), unit.extra_samples_end);
  EXPECT_EQ((std::vector<int32>{80, 160}), unit.pitchmarks);
  // Labels 3 and 1 belong to marks 180 and 260; both are nonzero.
  EXPECT_EQ("1 1", BitVectorToString(unit.voicing, " "));
  // Mid frame centre not in the pitch marks: the record is incomplete.
  LogCapture log;
  EXPECT_FALSE(unit.Validate());
  unit.mid_frame_centre = 80;
  EXPECT_TRUE(unit.Validate());
}

// The 200 leading extras do not fit before wave_start 100 and go before any read. The 400 trailing
// ones would need 100 + 241 + 400 = 741 of 500 samples, so the first read fails and the unit is
// read alone.
TEST_F(AudioCollectionTest, ExtraSamplesOutsideTheRecordingAreDropped) {
  UnitAudio unit;
  unit.extra_samples_start.resize(200);
  unit.extra_samples_end.resize(400);
  LogCapture log;
  ASSERT_TRUE(collection_->ReadSamplesAndPitchmarks(0, 1, 1, 2, true, &unit,
                                                    &wave_io_));
  EXPECT_TRUE(unit.extra_samples_start.empty());
  EXPECT_TRUE(unit.extra_samples_end.empty());
  EXPECT_EQ(241u, unit.samples.size());
  EXPECT_EQ(80, unit.mid_frame_centre);
  // A failed first attempt must leave no message when the second succeeds.
  EXPECT_EQ("", log.messages());
}

TEST_F(AudioCollectionTest, ReadsStayInsideTheEntry) {
  const auto* resource = collection_->resource();
  int32 marks[5];
  uint8 labels[5];
  LogCapture log;
  // Mark 3 is the last of four, so one of two is there; labels 2 to 4 likewise give two of three.
  EXPECT_FALSE(resource->ReadPitchmarks(0, 3, 2, marks));
  EXPECT_NE(std::string::npos,
            log.messages().find("ReadPitchmarks: only 1 out of 2 values read"));
  EXPECT_FALSE(resource->ReadVoicedUnvoicedLabels(0, 2, 3, labels));
  EXPECT_NE(std::string::npos,
            log.messages().find(
                "ReadVoicedUnvoicedLabels: only 2 out of 3 values read"));
  // A unit whose end mark is past the file's marks.
  UnitAudio unit;
  // The end mark would be 2 + 2 = 4, while the marks are 0 to 3.
  EXPECT_FALSE(resource->ReadUnitAudioHeaderInfo(0, 2, 0, 2, false, &unit));
  EXPECT_NE(std::string::npos,
            log.messages().find("cannot read all the parameters"));
  // start_pm 0 reads as 1.
  EXPECT_TRUE(resource->ReadUnitAudioHeaderInfo(0, 0, 0, 2, false, &unit));
  EXPECT_EQ(100, unit.wave_start);
  std::vector<int16> samples;
  // 490 + 20 passes the 500 samples; the next call asks for entry 3 where only 0 exists.
  EXPECT_FALSE(resource->ReadSamples(0, 490, 20, &samples, &wave_io_));
  EXPECT_FALSE(resource->ReadSamples(3, 0, 1, &samples, &wave_io_));
  // The id is cut to 16 bits, so 65536 becomes 0.
  EXPECT_EQ("rec", resource->GetFileName(65536));
  EXPECT_EQ(0u, resource->GetChecksum());
  CompositeFileCollectionResource empty;
  EXPECT_EQ(0, empty.NumFiles());
  EXPECT_EQ(-1, empty.GetFileId("rec"));
  EXPECT_EQ(22050, empty.GetSampleRate());
}

std::string IndexFile(int version, const std::vector<std::string>& names) {
  // The explicit length is needed because a plain literal would end at its first NUL. Names are
  // padded to 256 bytes below, so one of exactly 256 gets no NUL.
  std::string bytes("\0\0\0", 3);
  bytes.push_back(static_cast<char>(version));
  PutLittle(CollectionResourceIndex::kMagic, 4, &bytes);
  PutLittle(names.size(), 4, &bytes);
  for (std::string name : names) {
    name.resize(256, '\0');
    bytes += name;
  }
  return bytes;
}

// Seeds of the collection's fuzz target in the other versions of the
// composite file, with two short recordings; each reads its units.
TEST(AudioCollectionSeedsTest, EveryVersionReadsItsUnits) {
  std::vector<int16> rising(120), falling(90);
  for (int i = 0; i < 120; ++i) rising[i] = static_cast<int16>(10 * i);
  for (int i = 0; i < 90; ++i) falling[i] = static_cast<int16>(-7 * i);
  for (int version : {1, 2, 4}) {
    SCOPED_TRACE(version);
    const std::string bytes = composite_audio_testing::MakeCompositeFile(
        version, {{"up", rising, {20, 50, 80, 110}, {1, 1, 0, 1}},
                  {"down", falling, {15, 35, 55, 75}, {0, 1, 1, 0}}});
    fuzz_testing::WriteFuzzSeed(
        "zovoru/kelvo/engine/unit_selection/audio", "audio_collection_fuzzer",
        "two_recordings_version" + std::to_string(version), bytes);
    MemoryBytes memory(bytes);
    CompositeAudio audio;
    ASSERT_TRUE(audio.Load(memory.file()));
    std::unique_ptr<AudioCollection> collection(
        CreateCompositeAudioCollection(&audio));
    WaveIO wave_io;
    for (int id = 0; id < 2; ++id) {
      UnitAudio unit;
      // Start 0 reads as 1, so the end mark is mark 3: 110 of 120 samples and 75 of 90, both
      // inside.
      EXPECT_TRUE(collection->ReadSamplesAndPitchmarks(id, 0, 1, 2, false,
                                                       &unit, &wave_io))
          << id;
      EXPECT_FALSE(unit.samples.empty()) << id;
    }
  }
}

TEST(CollectionResourceIndexTest, ReadsNamesAndRefusesBadFiles) {
  const std::string long_name(256, 'x');
  const std::string good = IndexFile(1, {"a", "b", long_name});
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/unit_selection/audio",
                              "collection_resource_index_fuzzer", "index",
                              good);
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/unit_selection/audio",
                              "collection_resource_index_fuzzer", "no_files",
                              IndexFile(1, {}));
  MemoryBytes memory(good);
  CollectionResourceIndex index;
  ASSERT_TRUE(index.Read(memory.file()));
  EXPECT_EQ(3, index.NumFiles());
  EXPECT_EQ(1, index.GetFileId("b"));
  EXPECT_EQ(2, index.GetFileId(long_name));
  EXPECT_EQ(-1, index.GetFileId("c"));
  EXPECT_EQ("", index.GetFileName(3));
  std::string huge = IndexFile(1, {});
  // These are the low bytes of the count, which becomes 0x7F7F7F = 8355711. That is under the
  // reader's limit of 8388607, so the refusal comes from the file being too short.
  huge[8] = huge[9] = huge[10] = '\x7f';
  // Twelve zero bytes have a wrong version too, but the magic is checked first. The cut to 100
  // bytes leaves 88 of the 256 name bytes.
  const struct {
    std::string bytes;
    const char* message;
  } kCases[] = {
      {IndexFile(2, {"a"}), "expected VERSION_1 index data"},
      {"1234567", "Failed to read file header"},
      {std::string(12, '\0'), "magic number mismatch"},
      {IndexFile(1, {"a"}).substr(0, 100), "Failed to read index data"},
      {huge, "Failed to read index data"},
  };
  for (const auto& c : kCases) {
    LogCapture log;
    MemoryBytes bad(c.bytes);
    EXPECT_FALSE(index.Read(bad.file()));
    EXPECT_NE(std::string::npos, log.messages().find(c.message)) << c.message;
    // `index` held the good names before the first bad file; a failed Read must leave none.
    EXPECT_EQ(-1, index.GetFileId("a"));
  }
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
