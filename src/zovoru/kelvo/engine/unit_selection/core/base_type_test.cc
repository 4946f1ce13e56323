/*
 * Checks the text, file and map forms of characterisations, the naming and header rules of both
 * base type forms, and the parsing and printing of phone positions. Output is captured as strings
 * and compared byte for byte, so a change of blanks or number format in the writers fails here.
 * LogCapture objects collect the messages that lookups, parsing and comparison are expected to
 * log. The helpers build heap values whose payload has to be released with Free, either by the
 * test or by the base type that takes them over.
 */
#include "zovoru/kelvo/engine/unit_selection/core/base_type.h"

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/unit_selection/core/acoustic_characterisation.h"
#include "zovoru/kelvo/engine/unit_selection/core/phon_pos.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"

namespace zovoru {
namespace kelvo {
namespace {

using testing_util::LogCapture;
using testing_util::WriteToString;

// Both the value and its vector are on the heap. The caller must call Free and then delete the
// value, or hand it to a base type, which does both.
AcousticCharacterisation* Frame(const std::vector<float>& values) {
  auto* value = new AcousticCharacterisation;
  value->SetType(AcousticCharacterisation::FRAME);
  value->payload.pointer = new std::vector<float>(values);
  return value;
}

// The float lies in the union itself, so deleting the value is enough.
AcousticCharacterisation* Float(float v) {
  auto* value = new AcousticCharacterisation;
  value->SetType(AcousticCharacterisation::VAL);
  value->payload.float_value = v;
  return value;
}

TEST(AcousticCharacterisationTest, TextAndFileFormsOfEachKind) {
  std::unique_ptr<AcousticCharacterisation> frame(Frame({1.5f, 2.0f}));
  EXPECT_EQ("frame_x 2", frame->GetHeader("frame_x"));
  EXPECT_EQ("1.500000 2.000000 ", frame->ToString());
  EXPECT_EQ("1.500000 2.000000 ", WriteToString([&](tts::FileResource* f) {
              EXPECT_TRUE(frame->Write(f));
            }));
  // The unique_ptr deletes the characterisation but not its vector, so Free has to run first. The
  // kind survives the call, and the pointer is null afterwards.
  frame->Free();
  EXPECT_EQ(nullptr, frame->payload.pointer);
  EXPECT_EQ(AcousticCharacterisation::FRAME, frame->type);

  AcousticCharacterisation index;
  index.SetType(AcousticCharacterisation::INDEX);
  index.payload.int_value = -3;
  EXPECT_EQ("-3", index.ToString());
  // For a value kind Free changes nothing, which is why the index can still be added to the map
  // further down.
  index.Free();
  EXPECT_EQ(-3, index.payload.int_value);

  AcousticCharacterisation proto;
  proto.SetType(AcousticCharacterisation::PROTO);
  // The explicit length keeps the NUL inside the message. Built from the literal alone, the string
  // would stop after "a" and the test would miss a writer that cuts at a NUL.
  proto.payload.pointer = new std::string("a\0bcd", 5);
  EXPECT_EQ("p 5", proto.GetHeader("p"));
  EXPECT_EQ(std::string("a\0bcd", 5), WriteToString([&](tts::FileResource* f) {
              EXPECT_TRUE(proto.Write(f));
            }));
  TreeMap map;
  proto.AddToTreeMap("p", &map);
  index.AddToTreeMap("i", &map);
  EXPECT_EQ(std::string("a\0bcd", 5), map.Get("p")->AsString());
  EXPECT_EQ(-3, map.Get("i")->AsInt());
  proto.Free();

  AcousticCharacterisation wave;
  wave.SetType(AcousticCharacterisation::WAVE);
  EXPECT_EQ("Unsupported WAVE", WriteToString([&](tts::FileResource* f) {
              EXPECT_FALSE(wave.Write(f));
            }));
  AcousticCharacterisation odd;
  // 9 is outside the enum and takes the default branches. Their texts differ in case: "Type" from
  // ToString, "type" from Write.
  odd.SetType(9);
  EXPECT_EQ("Unsupported Type", odd.ToString());
  EXPECT_EQ("Unsupported type", WriteToString([&](tts::FileResource* f) {
              EXPECT_FALSE(odd.Write(f));
            }));
}

TEST(AcousticCharacterisationTest, KindFromName) {
  // "val_index_x" holds two markers and pins down the order of the tests, and "my_index_3" shows
  // that a marker need not come first. "proto_x" gives NONE because no marker stands for messages.
  const struct {
    const char* name;
    int kind;
  } kCases[] = {{"val_f0_mid", AcousticCharacterisation::VAL},
                {"my_index_3", AcousticCharacterisation::INDEX},
                {"val_index_x", AcousticCharacterisation::VAL},
                {"frame_mfc", AcousticCharacterisation::FRAME},
                {"track_f0", AcousticCharacterisation::TRACK},
                {"proto_x", AcousticCharacterisation::NONE},
                {"f0", AcousticCharacterisation::NONE}};
  for (const auto& c : kCases) {
    EXPECT_EQ(c.kind, AcousticCharacterisation::TypeFromName(c.name)) << c.name;
  }
}

TEST(BaseTypeTest, NamesAreCutToEightBytes) {
  FlexibleBaseType flexible;
  EXPECT_EQ(-1, flexible.GetId());
  EXPECT_EQ(-1, flexible.GetMetamodel());
  flexible.SetName("abcdefghij");
  EXPECT_EQ("abcdefgh", flexible.GetName());
  char record[16];
  // The filler makes leftovers visible: if SetName did not clear the field, bytes 3 to 7 would
  // still be 'x'.
  std::memset(record, 'x', sizeof(record));
  FastBaseType fast;
  fast.SetRecord(record);
  fast.SetName("a-b");
  EXPECT_EQ(0, std::memcmp(record, "a-b\0\0\0\0\0", 8));
  EXPECT_EQ("a-b", fast.GetName());
  // Eight characters leave no room for a NUL, and byte 8 of the record is still 'x', so reading
  // past the field would lengthen the name.
  fast.SetName("abcdefgh");
  EXPECT_EQ("abcdefgh", fast.GetName());
}

TEST(BaseTypeTest, FastCopiesHeaderOfTextBaseType) {
  FlexibleBaseType source;
  source.SetId(5);
  source.SetMetamodel(2);
  source.SetName("a-b");
  // An odd address: the record is read byte by byte.
  char buffer[20] = {};
  FastBaseType fast;
  // The record takes bytes 1 to 16 of the 20, so its two integers start at offsets 9 and 13 of the
  // buffer.
  fast.SetRecord(buffer + 1);
  LogCapture log;
  fast.CopyFrom(nullptr, source);
  EXPECT_EQ(5, fast.GetId());
  EXPECT_EQ(2, fast.GetMetamodel());
  EXPECT_EQ("a-b", fast.GetName());
  EXPECT_EQ(nullptr, fast.GetAcousticCharacterisation("val_x"));
  EXPECT_EQ(nullptr, source.GetAcousticCharacterisation("val_x"));
  // Drops the log prefix up to its first ']' and the character after it. The exact match also
  // proves that the lookup in the fast base type logged nothing.
  EXPECT_EQ("Acoustic characterisation \"val_x\" not found\n",
            log.messages().substr(log.messages().find(']') + 2));
}

TEST(BaseTypeTest, WritesItsTextBlock) {
  FlexibleBaseType base_type;
  base_type.SetId(3);
  base_type.SetName("a-b");
  base_type.SetMetamodel(4);
  base_type.model_ids = {4, 7};
  // Added in reverse order of name, so the expected text shows the sorting: frame_e comes before
  // val_df0avg_first.
  base_type.AddAcousticCharacterisation("val_df0avg_first", Float(12.5f));
  base_type.AddAcousticCharacterisation("frame_e", Frame({}));
  // The first model id follows five blanks, four from the indent and one from its own format. The
  // empty frame has count 0 and a value line of a single blank.
  EXPECT_EQ(
      "<BASETYPE>\n  <ID> 3\n  <NAME> a-b\n  <METAMODEL> 4\n"
      "  <MODELS>\n     4 7\n  <END_MODELS>\n"
      "      <CHARACTERISATION> frame_e 0\n \n"
      "      <CHARACTERISATION> val_df0avg_first\n 12.500000\n"
      "<END_BASETYPE>\n",
      WriteToString([&](tts::FileResource* f) { base_type.Write(f); }));
  // An untouched base type still writes a complete block, with -1 for both ids, an empty name and
  // an empty model line.
  FlexibleBaseType empty;
  EXPECT_EQ(
      "<BASETYPE>\n  <ID> -1\n  <NAME> \n  <METAMODEL> -1\n"
      "  <MODELS>\n    \n  <END_MODELS>\n<END_BASETYPE>\n",
      WriteToString([&](tts::FileResource* f) { empty.Write(f); }));
}

TEST(PhonPosTest, ParsesAndPrints) {
  // The codes are listed as boundary before, type, position number and boundary after. Several
  // spellings may share one result: "sil", "*sil*" and "~sil" all print as "#sil#". A rejected
  // text can still leave codes behind, as "#f5#" does with {1, 3, 0, 1}.
  const struct {
    const char* text;
    bool ok;
    uint8 codes[4];
    const char* printed;
  } kCases[] = {
      {"sil", true, {1, 0, 0, 1}, "#sil#"},
      {"*sil*", true, {1, 0, 0, 1}, "#sil#"},
      {"~sil", true, {1, 0, 0, 1}, "#sil#"},
      {"#i12#", true, {1, 2, 2, 1}, "#i12#"},
      {"*c***", true, {2, 4, 0, 2}, "*c***"},
      {"v12", true, {0, 1, 0, 0}, "v"},
      {"i15", false, {0, 2, 0, 0}, "i**"},
      {"#f5#", false, {1, 3, 0, 1}, "#f**#"},
      {"i**", false, {0, 2, 0, 2}, "i***"},
      {"i**#", true, {0, 2, 0, 1}, "i**#"},
      {"x12", true, {0, 0, 2, 0}, "sil"},
      {"", false, {0, 0, 0, 0}, "sil"},
      {"#", false, {1, 0, 0, 0}, "#sil"},
  };
  for (const auto& c : kCases) {
    LogCapture log;
    PhonPos pos;
    EXPECT_EQ(c.ok, pos.Parse(c.text)) << c.text;
    // Copying the fields into an array in table order makes the byte comparison independent of how
    // PhonPos lays them out.
    const uint8 got[4] = {pos.phone_boundary_before, pos.phone_type,
                          pos.phone_pos_number, pos.phone_boundary_after};
    EXPECT_EQ(0, std::memcmp(c.codes, got, 4)) << c.text;
    EXPECT_EQ(c.printed, pos.ToString()) << c.text;
    // The message must appear exactly when Parse fails, so an accepted text that logs it is an
    // error too.
    EXPECT_EQ(!c.ok, log.messages().find("Invalid phone pos data") !=
                         std::string::npos)
        << c.text;
  }
}

TEST(PhonPosTest, PairsInFeatures) {
  TreeMap features;
  PhonPosPair pair;
  // With no feature set, the left half reads as "sil".
  PhonPos::ReadPair(&pair, true, features);
  EXPECT_EQ("sil", pair.left.ToString());
  // One feature holds both halves, joined by '-': "#i11" on the left and "v" on the right.
  // WritePair must give back the same text.
  features.Set(kPhonPosFeature, new Val(Val::MakeString("#i11-v")));
  PhonPos::ReadPair(&pair, true, features);
  EXPECT_EQ("#i11", pair.left.ToString());
  EXPECT_EQ("v", pair.right.ToString());
  TreeMap written;
  PhonPos::WritePair(pair, true, &written);
  EXPECT_EQ("#i11-v", written.Get(kPhonPosFeature)->AsString());
  PhonPosPair other = pair;
  // Changes a single field of the right half, so the log must name both the field and the side
  // that differ.
  other.right.phone_type = 2;
  LogCapture log;
  EXPECT_FALSE(pair.Equals(other));
  EXPECT_NE(std::string::npos, log.messages().find("Different phone_type"));
  EXPECT_NE(std::string::npos,
            log.messages().find("Different right phone pos"));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
