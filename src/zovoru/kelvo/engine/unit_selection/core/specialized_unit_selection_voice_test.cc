/*
 * Checks the text voice and the two binary voices against one small voice written by hand in
 * TextVoice(). The VoiceTest fixture supplies composite audio for the recordings f1 and f2, and
 * LoadText() links a FlexibleVoice to it before reading. A loaded text voice is then saved and
 * read back, or copied into a DVoice or DIVoice, saved as bytes and mapped again. Broken inputs
 * made from the good data must fail to load. Further tests cover unit exclusion, chains of units
 * in a recording, and search data attached to an utterance.
 */
#include <memory>
#include <string>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/unit_selection/core/search_data.h"
#include "zovoru/kelvo/engine/unit_selection/core/specialized_unit_selection_voice-inl.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"

namespace zovoru {
namespace kelvo {
namespace {

using testing_util::CompositeAudioBytes;
using testing_util::LogCapture;
using testing_util::MemoryBytes;
using testing_util::WriteToString;

// Passed to each WriteFuzzSeed call below, so the seeds for the text fuzzer and the binary fuzzer
// name the same directory.
constexpr char kDir[] = "zovoru/kelvo/engine/unit_selection/core";

// A text voice of two base types, three models (model 0 the meta model of
// base type 0) and three units in two recordings.
std::string TextVoice() {
  // Joined from parts because proto_x of unit 0 announces 4 raw bytes, the last of them a NUL. The
  // explicit length 4 keeps that NUL; a plain literal converted to std::string would end before
  // it. A change to those bytes must change the count in the text too.
  return std::string(
             "X_File DataSet\n<VOICE_DATA>\n<FILENAMES>\n  <NUM_FILENAMES> 2\n"
             "f1 f2 \n<END_FILENAMES>\n<END_VOICE_DATA>\n"
             "<BASE_TYPE_DEFINITIONS>\n<NUM_BASETYPES> 2\n"
             "<BASETYPE> <ID> 0 <NAME> a-b <METAMODEL> 0 <MODELS> 1 "
             "<END_MODELS>\n"
             "<CHARACTERISATION> val_df0avg_first 12.5\n"
             "<CHARACTERISATION> frame_mfcstdv_first 2 0.5 0.25\n"
             "<END_BASETYPE>\n"
             "<BASETYPE> <ID> 1 <NAME> b-a <METAMODEL> 2 <MODELS> 2 "
             "<END_MODELS> <END_BASETYPE>\n"
             "<END_BASE_TYPE_DEFINITIONS>\n"
             "<MODEL_DEFINITIONS> <NUM_MODELS> 3\n"
             "<MODEL> <ID> 0 <BASETYPE_ID> 0 <NAME> name=a-b <UNITS> "
             "<END_UNITS> <END_MODEL>\n"
             "<MODEL> <ID> 1 <BASETYPE_ID> 0 <NAME> "
             "name=a-b;joint+segment+this+phon_pos=#i11-v <UNITS> 0 1 "
             "<END_UNITS> <END_MODEL>\n"
             "<MODEL> <ID> 2 <BASETYPE_ID> 1 <NAME> name=b-a <UNITS> 2 "
             "<END_UNITS> <END_MODEL>\n"
             "<END_MODEL_DEFINITIONS>\n"
             "<UNIT_DEFINITIONS> <NUM_UNITS> 3\n"
             "<UNIT> <ID> 0 <MODEL_ID> 1 <NAME> x <FILENAME> f1 <START> 0.1 "
             "<MID> 0.15 <END> 0.2 <STARTPM> 0 <NUMPMTOMID> 2 <NUMPMTOEND> 4 "
             "<PREVID> -1\n"
             "<CHARACTERISATION> val_duration_left 0.0456\n"
             "<CHARACTERISATION> frame_mfc_first 2 1.5 -120.5\n"
             "<CHARACTERISATION> proto_x 4\n") +
         std::string("A \n\0", 4) +
         "\n<END_UNIT>\n"
         "<UNIT> <ID> 1 <MODEL_ID> 1 <FILENAME> f1 <STARTPM> 70000 "
         "<NUMPMTOMID> 300 <PREVID> 0 <UNKNOWN> 7\n"
         "<CHARACTERISATION> val_duration_left 0.5\n"
         "<CHARACTERISATION> frame_mfc_first 1 3\n"
         "<CHARACTERISATION> proto_x 0\n\n"
         "<CHARACTERISATION> val_extra 1\n<END_UNIT>\n"
         "<UNIT> <ID> 2 <MODEL_ID> 2 <FILENAME> f2 <PREVID> -1\n"
         "<CHARACTERISATION> val_duration_left 0.1\n"
         "<CHARACTERISATION> frame_mfc_first 0\n"
         "<CHARACTERISATION> proto_x 1\nz\n<END_UNIT>\n"
         "<END_UNIT_DEFINITIONS>\n";
}

// Members are destroyed in reverse order of declaration: first the composite audio, then the file
// resource it was loaded from, then the bytes under that resource. Keep audio_bytes_ ahead of the
// other two, since the constructor body builds on it.
class VoiceTest : public ::testing::Test {
 protected:
  VoiceTest() : audio_bytes_(CompositeAudioBytes({"f1", "f2"})) {
    audio_file_.reset(new MemoryBytes(audio_bytes_));
    // ASSERT_TRUE returns from the function and so cannot be used in a constructor. A failed load
    // is recorded as a test failure, but the test body still runs.
    EXPECT_TRUE(audio_.Load(audio_file_->file()));
  }

  // Loads `text` into `voice`, linked to the two recordings.
  bool LoadText(const std::string& text, FlexibleVoice* voice) {
    // The voice gets a pointer to the fixture's audio_, so it must not outlive the fixture. Voices
    // that are local to a test body meet this.
    voice->mutable_voice_data()->set_composite_audio(&audio_);
    // The bytes go away when LoadText returns. Tests that use the voice afterwards depend on Load
    // having taken over what it needs from the text.
    MemoryBytes memory(text);
    return voice->Load(memory.file());
  }

  std::string audio_bytes_;
  std::unique_ptr<MemoryBytes> audio_file_;
  CompositeAudio audio_;
};

// Goes through one full cycle: read, inspect, save, read the saved text, save again. It ends with
// two saves that must fail, one for missing composite audio and one for a missing
// characterisation.
TEST_F(VoiceTest, TextVoiceReadsAndWritesBack) {
  FlexibleVoice voice;
  ASSERT_TRUE(LoadText(TextVoice(), &voice));
  fuzz_testing::WriteFuzzSeed(kDir, "text_voice_fuzzer", "voice", TextVoice());
  EXPECT_EQ(2, voice.NumBaseTypes());
  EXPECT_EQ(3, voice.NumModels());
  EXPECT_EQ(3, voice.NumUnits());
  // The list has the three names in the order in which unit 0 gives them. The val_extra of unit 1
  // is absent, which is why the save below leaves it out.
  EXPECT_EQ((std::vector<std::string>{"val_duration_left", "frame_mfc_first",
                                      "proto_x"}),
            voice.voice_data().characterisation_names());
  const FlexibleUnit& unit0 = voice.units()[0];
  // Compared as a string of 4 bytes, so the newline and the closing NUL count as data of the proto
  // and not as its end.
  EXPECT_EQ(std::string("A \n\0", 4),
            *unit0.GetAcousticCharacterisation("proto_x")->proto());
  const FlexibleUnit& unit1 = voice.units()[1];
  // The text gives STARTPM 70000 for unit 1, and 70000 - 65536 = 4464.
  EXPECT_EQ(4464, unit1.start_pm());  // 70004 kept to 16 bits
  // NUMPMTOMID 300 is kept to 8 bits: 300 - 256 = 44.
  EXPECT_EQ(44, unit1.num_pm_to_mid());
  // Unit 2 names f2, the second file name, so its index is 1.
  EXPECT_EQ(1, voice.units()[2].filename_id());
  // The NAME of model 1 packs several key=value features separated by semicolons; the part
  // name=a-b must come out as a feature of its own.
  const TreeMap* features = voice.models()[1].features();
  EXPECT_EQ("a-b", features->Get("name")->AsString());
  // Goes from unit 1 to its model 1 and on to that model's base type 0, which is named a-b.
  EXPECT_EQ("a-b", voice.BaseTypeNameOfUnit(1));

  const std::string saved =
      WriteToString([&](tts::FileResource* f) { EXPECT_TRUE(voice.Save(f)); });
  // The header line, then a text voice that reads back to the same bytes
  // (the extra characterisation of unit 1 is not written).
  ASSERT_GT(saved.size(), 16u);
  EXPECT_EQ(std::string::npos, saved.find("val_extra"));
  fuzz_testing::WriteFuzzSeed(kDir, "text_voice_fuzzer", "written_back",
                              saved.substr(16));
  FlexibleVoice again;
  ASSERT_TRUE(LoadText(saved.substr(16), &again));
  // Comparing whole saves covers every field that is written, without a list of them here: what
  // the second load lost or changed would show as a difference in the bytes.
  EXPECT_EQ(saved, WriteToString([&](tts::FileResource* f) {
              EXPECT_TRUE(again.Save(f));
            }));

  // Without its composite audio file a voice cannot name its units' audio
  // files: the save fails instead of ending the program.
  {
    // The inner block ends this capture before the second LogCapture of the test starts.
    LogCapture log;
    again.mutable_voice_data()->set_composite_audio(nullptr);
    WriteToString([&](tts::FileResource* f) { EXPECT_FALSE(again.Save(f)); });
    EXPECT_NE(std::string::npos,
              log.messages().find("Composite audio not initialized"));
  }

  // A unit that lacks a characterisation the voice names stops the save.
  voice.mutable_units()->operator[](2).RemoveAcousticCharacterisation(
      "proto_x");
  // The removal touches unit 2 only, yet the whole save has to fail and to name proto_x, one of
  // the names in the voice's own list.
  LogCapture log;
  WriteToString([&](tts::FileResource* f) { EXPECT_FALSE(voice.Save(f)); });
  EXPECT_NE(std::string::npos,
            log.messages().find(
                "Couldn't find AcousticCharacterisation to save: \"proto_x\""));
}

// Each case makes one change to the good text and expects the load to fail with a given fragment
// in the log. A new check in the text reader can be covered by one more row.
TEST_F(VoiceTest, TextVoiceRefusesBrokenFiles) {
  const std::string good = TextVoice();
  // Changes the first match only. The text in from must occur in the good voice: otherwise find
  // returns npos and std::string::replace throws out_of_range.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The truncated case drops the last 60 bytes. The final proto_x line, its byte z, END_UNIT and
  // END_UNIT_DEFINITIONS take 29 + 2 + 11 + 23 = 65 bytes with their newlines, so the text ends
  // five characters into the CHARACTERISATION tag.
  const struct {
    std::string text;
    const char* message;
  } kCases[] = {
      {replace("<ID> 1 <BASETYPE_ID> 0", "<ID> 5 <BASETYPE_ID> 0"),
       "Expected model 1 , got model 5"},
      {replace("<BASE_TYPE_DEFINITIONS>", "<BASE_TYPES>"),
       "Missing BASE_TYPE_DEFINITIONS"},
      {replace("proto_x 1\nz", "proto_x 99999\nz"),
       "Failed to read proto. Invalid size read"},
      {replace("val_duration_left 0.1", "wave_x 0.1"),
       "Unknown type of characterisation in voice file: wave"},
      {replace("<FILENAME> f2", "<FILENAME> f9"), "\"f9\""},
      {replace("<NUM_UNITS> 3", "<NUM_UNITS> 300000"),
       "Invalid number of units"},
      {replace("<NUM_MODELS> 3", "<NUM_MODELS> -1"),
       "Invalid number of models"},
      {replace("<UNITS> 2 <END_UNITS>", "<UNITS> 9 <END_UNITS>"),
       "Model 2 names unit 9 of 3"},
      {replace("<BASETYPE_ID> 1", "<BASETYPE_ID> 4"),
       "Model 2 names base type 4 of 2"},
      {good.substr(0, good.size() - 60), "Unexpected end of voice file"},
      {replace("<UNIT> <ID> 2", "<UNIT> <UNIT> <ID> 2"),
       "Found UNIT tag when previous unit still open"},
  };
  // Log and voice are new for each case, so a message from an earlier case cannot satisfy the
  // check.
  for (const auto& c : kCases) {
    LogCapture log;
    FlexibleVoice voice;
    EXPECT_FALSE(LoadText(c.text, &voice)) << c.message;
    EXPECT_NE(std::string::npos, log.messages().find(c.message))
        << c.message << "\n"
        << log.messages();
  }
}

// Converts the text voice to a binary one, saves it, maps the saved bytes and inspects the mapped
// voice. It runs for both binary voice types, so the values it expects must hold for both; what
// belongs to DIVoice alone is checked by the caller.
template <typename Voice>
void ConvertAndMap(const FlexibleVoice& text, const char* seed) {
  Voice binary;
  ASSERT_TRUE(binary.CopyFrom(text));
  const std::string bytes = WriteToString(
      [&](tts::FileResource* f) { EXPECT_TRUE(binary.SaveMemoryMapped(f)); });
  fuzz_testing::WriteFuzzSeed(kDir, "binary_voice_fuzzer", seed,
                              bytes.substr(16));
  // Mapped at an odd address after its header line.
  MemoryBytes memory(bytes, 1);
  ASSERT_TRUE(memory.file()->Seek(0, 16));
  Voice mapped;
  ASSERT_TRUE(mapped.LoadMemoryMapped(memory.file()));
  // Saving the mapped voice must give the same bytes as the save it came from, so mapping neither
  // loses nor reorders a record.
  EXPECT_EQ(bytes, WriteToString([&](tts::FileResource* f) {
              EXPECT_TRUE(mapped.SaveMemoryMapped(f));
            }));
  // Meta models are not in the expected lists: base type 0 has meta model 0 and model 1, while
  // base type 1 has only model 2, which is its meta model.
  EXPECT_EQ(std::vector<int32>{1}, mapped.base_types()[0].model_ids);
  EXPECT_EQ(std::vector<int32>{}, mapped.base_types()[1].model_ids);
  EXPECT_FLOAT_EQ(12.5f, mapped.base_types()[0].Get().val_df0avg_first);
  EXPECT_EQ(0.25f, mapped.base_types()[0].Get().frame_mfcstdv_first[1]);
  const auto model = mapped.models()[1].Get();
  // The unit list 0 1 of model 1 is stored as a range, the first id 0 and the count 2.
  EXPECT_EQ(0, model.first_unit_id);
  EXPECT_EQ(2, model.num_unit_ids);
  // The phon_pos of model 1 is #i11-v; the part before the dash is the left side.
  EXPECT_EQ("#i11", model.phon_pos.left.ToString());
  // The duration 0.0456 is 45.6 thousandths, and the fraction is dropped.
  EXPECT_EQ(45, mapped.units()[0].Get().prosody.val_duration_left);
  EXPECT_EQ(mapped.base_types()[0].GetName(), "a-b");
  EXPECT_EQ(std::vector<int>({0, 1}), mapped.GetFileUnits(0));
  EXPECT_EQ(std::vector<int>({2}), mapped.GetFileUnits(1));
  // The expected text has 12 characters, hence the substr.
  EXPECT_EQ("numunits 3 ;", mapped.Describe(5, 0).substr(0, 12));
  EXPECT_NE(std::string::npos, mapped.Describe(0, 0).find("model_list \"1 \""))
      << mapped.Describe(0, 0);
  EXPECT_NE(std::string::npos, mapped.Describe(6, 0).find("units \"0 1 \""))
      << mapped.Describe(6, 0);
  EXPECT_FALSE(mapped.CopyFrom(text));  // already filled
  LogCapture log;
  EXPECT_FALSE(mapped.Load(memory.file()));
  EXPECT_NE(std::string::npos,
            log.messages().find("Failed to load voice data"));
}

TEST_F(VoiceTest, TextVoiceConvertsToBinaryVoices) {
  FlexibleVoice text;
  ASSERT_TRUE(LoadText(TextVoice(), &text));
  ConvertAndMap<DVoice>(text, "d_voice");
  ConvertAndMap<DIVoice>(text, "di_voice");
  DIVoice di;
  ASSERT_TRUE(di.CopyFrom(text));
  const uint8* table = di.voice_data().sqrt_table();
  ASSERT_NE(nullptr, table);
  // The three values fit half the square root, rounded: 1 gives 0.5 and so 1, 9 gives 1.5 and so
  // 2, and 32768 gives about 90.5 and so 91.
  EXPECT_EQ(1, table[1]);
  EXPECT_EQ(2, table[9]);
  EXPECT_EQ(91, table[32768]);
  // The coefficient -120.5 is rounded away from zero to -121.
  EXPECT_EQ(-121, di.units()[0].Get().frame_mfc_first[1]);
  // A coefficient outside the 8-bit range, or not a number, fails the DI
  // conversion with an error; the D conversion keeps it.
  for (const char* value : {"126.6", "-127.6", "nan"}) {
    // Only the second coefficient of frame_mfc_first in unit 0 changes. The text load has to
    // accept the value, so that the refusal below can only come from the conversion.
    std::string bytes = TextVoice();
    const std::string old_value = "2 1.5 -120.5";
    bytes.replace(bytes.find(old_value), old_value.size(),
                  std::string("2 1.5 ") + value);
    FlexibleVoice odd;
    ASSERT_TRUE(LoadText(bytes, &odd)) << value;
    LogCapture log;
    DIVoice refused;
    EXPECT_FALSE(refused.CopyFrom(odd)) << value;
    EXPECT_NE(std::string::npos, log.messages().find("does not fit 8 bits"))
        << value;
    DVoice kept;
    EXPECT_TRUE(kept.CopyFrom(odd)) << value;
  }
}

// Patches single fields in the saved bytes of a DVoice and expects the mapping to notice that the
// ids no longer agree. The later parts cover a truncated DIVoice, a resource that is not in
// memory, and the text voice.
TEST_F(VoiceTest, BinaryVoiceRefusesInconsistentFiles) {
  FlexibleVoice text;
  ASSERT_TRUE(LoadText(TextVoice(), &text));
  DVoice binary;
  ASSERT_TRUE(binary.CopyFrom(text));
  const std::string bytes = WriteToString(
      [&](tts::FileResource* f) { EXPECT_TRUE(binary.SaveMemoryMapped(f)); });
  // Counts from the start of the file: the 16-byte header line, then 8 bytes before each block of
  // records. Base types take 84 bytes each and models 48, so the models start at 200 and the units
  // at 200 + 144 + 8 = 352. A change to a record's size must be carried over here.
  const size_t models = 16 + 8 + 2 * 84 + 8;
  const size_t units = models + 3 * 48 + 8;
  struct Patch {
    size_t offset;
    std::string bytes;
    const char* message;
  };
  // The first three patches hit model 1, one record of 48 bytes past the first. A unit count of 9
  // from unit 0 gives the range 0 to 8 in the message. The fourth patch hits unit 1, 140 bytes
  // past unit 0. Values are little-endian, and the explicit lengths keep their zero bytes.
  const Patch kCases[] = {
      {models + 48 + 20, std::string("\x07\x00", 2), "names base type 7"},
      {models + 48 + 12, std::string("\x09\x00", 2), "names units 0 to 8"},
      {models + 48 + 16, std::string("\x05\x00\x00\x00", 4),
       "Model 1 of the voice has the id 5"},
      {units + 140 + 16, std::string("\x07\x00\x00\x00", 4), "previous unit 7"},
      {units + 8, std::string("\x09\x00\x00\x00", 4), "model 9"},
  };
  for (const Patch& c : kCases) {
    std::string broken = bytes;
    // The patch replaces as many bytes as it has, so the later blocks stay where they were.
    broken.replace(c.offset, c.bytes.size(), c.bytes);
    MemoryBytes memory(broken);
    memory.file()->Seek(0, 16);
    LogCapture log;
    DVoice mapped;
    EXPECT_FALSE(mapped.LoadMemoryMapped(memory.file())) << c.message;
    EXPECT_NE(std::string::npos, log.messages().find(c.message))
        << c.message << "\n"
        << log.messages();
  }
  // A DI voice whose square-root block is missing.
  DIVoice di;
  ASSERT_TRUE(di.CopyFrom(text));
  std::string di_bytes = WriteToString(
      [&](tts::FileResource* f) { EXPECT_TRUE(di.SaveMemoryMapped(f)); });
  // Cuts off the table's 32769 one-byte entries, for 0 to 32768, together with 4 more bytes of the
  // block.
  di_bytes.resize(di_bytes.size() - 32769 - 4);
  MemoryBytes memory(di_bytes);
  memory.file()->Seek(0, 16);
  DIVoice mapped;
  EXPECT_FALSE(mapped.LoadMemoryMapped(memory.file()));
  // A resource whose bytes are not held in memory.
  const std::string path = ::testing::TempDir() + "/voice";
  std::unique_ptr<tts::FileResource> stream(
      tts::SimpleFileResource::Create(path, 1));
  ASSERT_NE(nullptr, stream);
  LogCapture log;
  DVoice refused;
  EXPECT_FALSE(refused.LoadMemoryMapped(stream.get()));
  EXPECT_NE(std::string::npos,
            log.messages().find("Attempting memory mapped void load from non "
                                "memory mapped resource"));
  // The text voice has no binary form.
  FlexibleVoice flexible;
  MemoryBytes empty("");
  EXPECT_FALSE(flexible.LoadMemoryMapped(empty.file()));
  EXPECT_NE(
      std::string::npos,
      log.messages().find("No memory-mapped operations on flexible data"));
}

TEST_F(VoiceTest, UnitExclusions) {
  // Parameters whose linguistic attributes compile.
  auto params = []() {
    // StringToTreeMap has to succeed for the test to mean anything: without these features the
    // Initialize calls below would run on other attributes.
    auto tree = std::make_unique<TreeMap>();
    EXPECT_TRUE(TreeMap::StringToTreeMap(
        "phone_defs.all { \"a\" \"b\" } ; word_type.x { \"a\" } ; "
        "features.stress { \"1\" } ;",
        tree.get()));
    return tree;
  };
  FlexibleVoice voice;
  ASSERT_TRUE(LoadText(TextVoice(), &voice));
  // Two of the cases show the limits of the format. A doubled space inside the text excludes unit
  // 0 as well, while spaces at the ends do not. The ids 7 and -1 name no unit of this voice and
  // exclude nothing.
  const struct {
    const char* text;
    std::vector<bool> excluded;
  } kCases[] = {
      {" 1 2 ", {false, true, true}},
      {"1  2", {true, true, true}},
      {"", {false, false, false}},
      {"7 -1 2", {false, false, true}},
  };
  for (const auto& c : kCases) {
    FlexibleVoice fresh;
    ASSERT_TRUE(LoadText(TextVoice(), &fresh));
    std::unique_ptr<TreeMap> tree = params();
    tree->Set("unit_exclude", new Val(Val::MakeString(c.text)));
    LinguisticAttributes attributes;
    EXPECT_TRUE(fresh.Initialize(*tree, attributes));
    for (int u = 0; u < 3; ++u) {
      EXPECT_EQ(c.excluded[u], fresh.IsExcluded(u)) << c.text << " " << u;
    }
  }
  LinguisticAttributes attributes;
  // With no unit_exclude parameter, unit 0 stays available.
  EXPECT_TRUE(voice.Initialize(*params(), attributes));
  EXPECT_FALSE(voice.IsExcluded(0));
}

// The voice is built record by record and not loaded, so the chain of previous units can be set
// freely, including to a cycle.
TEST_F(VoiceTest, FileUnitsFollowTheChainWithinBounds) {
  DVoice voice;
  ASSERT_TRUE(voice.mutable_units()->Resize(4));
  // File 2: units 0 (pm 0), 1 (pm 12), 2 (pm 3000); unit 3 in file 3.
  const int32 prev[] = {-1, 0, 1, -1};
  const uint16 start[] = {0, 12, 3000, 5};
  const uint16 file[] = {2, 2, 2, 3};
  for (int k = 0; k < 4; ++k) {
    IOUnitD record = voice.units()[k].Get();
    record.head.unit_id = k;
    record.head.prev_unit_id = prev[k];
    record.head.start_pm = start[k];
    record.head.filename_id = file[k];
    voice.mutable_units()->operator[](k).Set(record);
  }
  // The units come back in recording order, although each record links only to the unit before it.
  EXPECT_EQ(std::vector<int>({0, 1, 2}), voice.GetFileUnits(2));
  EXPECT_EQ(std::vector<int>({3}), voice.GetFileUnits(3));
  LogCapture log;
  EXPECT_TRUE(voice.GetFileUnits(4).empty());
  EXPECT_NE(std::string::npos,
            log.messages().find("Data not present in voice"));
  // A cycle that never reaches the first unit ends.
  IOUnitD record = voice.units()[1].Get();
  // Unit 2 already points back to unit 1, so the chain now runs 2, 1, 2 and never gets to unit 0,
  // the one without a predecessor.
  record.head.prev_unit_id = 2;
  voice.mutable_units()->operator[](1).Set(record);
  EXPECT_TRUE(voice.GetFileUnits(2).empty());
  EXPECT_NE(std::string::npos, log.messages().find("do not lead back"));
}

TEST_F(VoiceTest, SearchDataIsAttachedAndReleased) {
  FlexibleVoice voice;
  ASSERT_TRUE(LoadText(TextVoice(), &voice));
  LinguisticUtterance utterance;
  for (const char* name : {"a-b", "b-a"}) {
    LinguisticItem* item = utterance.Specification()->AppendItem();
    item->AddFeatureSet("mf");
    TreeMap* mf = item->Get("mf")->AsFeats();
    mf->Set("name", new Val(Val::MakeString(name)));
    mf->Set(kPhonPosFeature, new Val(Val::MakeString("v-f11#")));
  }
  LinguisticItem* first = utterance.Specification()->head();
  LinguisticAttributes attributes;
  // A second call replaces the records without leaking the first ones.
  voice.ComputeFastModelFeatures(&utterance, attributes);
  voice.ComputeFastModelFeatures(&utterance, attributes);
  // The item keeps the record behind an untyped pointer. The cast is valid only for the type that
  // ComputeFastModelFeatures of this voice attaches.
  const auto* target = static_cast<const ManhattanTargetFeaturesFlexible*>(
      first->Get(kFastModelFeaturesKey)->payload.pointer);
  EXPECT_EQ("a-b", target->name());
  EXPECT_EQ("f11#", target->phon_pos.right.ToString());
  // One record has score_costs and the other has none, so the release has to cope with both. The
  // objects created here are left to ReleaseUtteranceData; the test deletes none of them.
  auto* diag = new ModelScoreDiagList(2);
  (*diag)[1].score_costs = new TreeMap;
  first->Set(kModelScoresDiagKey, new Val(Val::VOID, diag));
  first->Set(kModelScoresKey, new Val(Val::VOID, new ScoreList(3)));
  first->Set(kDynamicUnitKey, new Val(Val::VOID, new FlexibleUnit(true)));
  voice.ReleaseUtteranceData(&utterance);
  // The second call finds the features already gone and must do nothing harmful.
  voice.ReleaseUtteranceData(&utterance);
  // Only the attached search data may go; the mf set of each item has to survive.
  for (LinguisticItem* item = first; item != nullptr; item = item->next()) {
    EXPECT_TRUE(item->Contains("mf"));
    EXPECT_FALSE(item->Contains(kFastModelFeaturesKey));
    EXPECT_FALSE(item->Contains(kModelScoresKey));
    EXPECT_FALSE(item->Contains(kModelScoresDiagKey));
    EXPECT_FALSE(item->Contains(kDynamicUnitKey));
  }
  EXPECT_NE(std::string::npos, voice.Describe(1, 1).find("desc"));
  EXPECT_NE(std::string::npos, voice.Describe(2, 0).find("filename \"f1\""))
      << voice.Describe(2, 0);
  // A kind or an index outside the voice must give the text of an empty tree.
  EXPECT_EQ(TreeMap().ToString(), voice.Describe(7, 0));
  EXPECT_EQ(TreeMap().ToString(), voice.Describe(0, 99));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
