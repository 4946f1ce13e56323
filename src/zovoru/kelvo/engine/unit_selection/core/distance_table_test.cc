/*
 * Exercises distance tables and the section and matrix functions around them, largely by round
 * trips: values are set, written to a string, read back from memory and compared. Other cases pin
 * down the rounding and clamping of the 8-bit form and the messages logged for malformed blocks.
 * The section test also hands its two texts to the fuzzer as seeds, and the matrix test works on a
 * real file in the temporary directory.
 */
#include "zovoru/kelvo/engine/unit_selection/core/distance_table.h"

#include <memory>
#include <string>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"

namespace zovoru {
namespace kelvo {
namespace {

using testing_util::LogCapture;
using testing_util::MemoryBytes;
using testing_util::WriteToString;

TEST(DistanceTableTest, SetGetAndTextBlock) {
  DistanceTable table;
  EXPECT_EQ("?", table.GetName());
  // A zero size leaves the table untouched, name included, so the default "?" must survive this
  // call.
  table.Init(0, "ignored");
  EXPECT_EQ("?", table.GetName());
  table.Init(3, "mfcc");
  EXPECT_TRUE(table.Set(0, 1, 1.2f));
  EXPECT_TRUE(table.Set(0, 2, 3.4f));
  EXPECT_TRUE(table.Set(1, 2, 0.5f));
  // Set() accepts the upper triangle alone: the three refused pairs are a reversed one, a diagonal
  // one and one whose column equals the size.
  EXPECT_FALSE(table.Set(2, 0, 9));
  EXPECT_FALSE(table.Set(1, 1, 9));
  EXPECT_FALSE(table.Set(0, 3, 9));
  EXPECT_FLOAT_EQ(3.4f, table.Get(2, 0));
  EXPECT_EQ(0.0f, table.Get(1, 1));
  EXPECT_EQ(0.0f, table.Get(0, 3));
  // The -1 converts to the largest uint32, so this checks an index far outside the table.
  EXPECT_EQ(0.0f, table.Get(-1, 0));
  const std::string text =
      WriteToString([&](tts::FileResource* f) { table.Write(f); });
  // "%5.2f " pads 1.20 to five characters and adds a space, hence the blanks at both ends of a
  // row. The last item has no later partner and gets no row.
  EXPECT_EQ("   <TABLE> mfcc 3\n 1.20  3.40 \n 0.50 \n   <END_TABLE>\n", text);

  MemoryBytes memory(text);
  DistanceTable read;
  ASSERT_TRUE(read.Read(memory.file()));
  // Read() has already quantized at scale 10, so doing it again must not move the values: 1.2
  // becomes 12 and returns as 1.2.
  read.Quantize(10.0f);
  EXPECT_EQ("mfcc", read.GetName());
  EXPECT_FLOAT_EQ(1.2f, read.Get(0, 1));
  EXPECT_FLOAT_EQ(0.5f, read.Get(2, 1));
}

TEST(DistanceTableTest, QuantizesToTenthsUpTo25_5) {
  DistanceTable table;
  table.Init(5, "q");
  // At scale 10 these become 12.5, 12.6, -30 and 300, and are stored as 12, 13, 0 and 255: the tie
  // goes down here, and both ends clamp.
  const float in[] = {1.25f, 1.26f, -3.0f, 30.0f};
  for (int j = 1; j <= 4; ++j) table.Set(0, j, in[j - 1]);
  std::unique_ptr<QuantizedTriangle> packed(table.ToQuantized(10.0f));
  ASSERT_NE(nullptr, packed);
  // Five items make 5 * 4 / 2 = 10 pairs, and pairs that were not set count as zeros.
  EXPECT_EQ(10u, packed->size());
  EXPECT_EQ(12, packed->entry(0));
  EXPECT_EQ(255, packed->entry(3));
  table.Set(1, 2, 7.0f);
  std::unique_ptr<QuantizedTriangle> order(table.ToQuantized(1.0f));
  EXPECT_EQ(7, order->entry(4));  // pairs row by row: (1,2) after (0,4)
  table.Quantize(10.0f);
  const float out[] = {1.2f, 1.3f, 0.0f, 25.5f};
  for (int j = 1; j <= 4; ++j) EXPECT_FLOAT_EQ(out[j - 1], table.Get(0, j));
}

TEST(DistanceTableTest, Sections) {
  DistanceTableMap map;
  EXPECT_EQ("<DISTANCE_TABLES> 0\n<END_DISTANCE_TABLES>\n",
            WriteToString(
                [&](tts::FileResource* f) { WriteDistanceTables(f, map); }));
  // Four blocks but three names: the second "a" replaces the first, "b" has one item and so no
  // values, and the empty table keeps the name "?".
  const std::string section =
      "<TABLE> a 2 1.0 <END_TABLE>\n<TABLE> b 1 <END_TABLE>\n"
      "<TABLE> a 2 2.0 <END_TABLE> <TABLE> ? 0 <END_TABLE>";
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/unit_selection/core",
                              "distance_table_fuzzer", "section", section);
  MemoryBytes memory(section);
  std::unique_ptr<DistanceTableMap> read(ReadDistanceTables(memory.file(), 4));
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(3u, read->size());
  EXPECT_FLOAT_EQ(2.0f, read->at("a")->Get(0, 1));
  EXPECT_EQ(1u, read->at("b")->size());
  EXPECT_EQ(1u, read->count("?"));
  // The tables as the writer puts them, between the section's count line and
  // its end tag, read back.
  const std::string written = WriteToString(
      [&](tts::FileResource* f) { WriteDistanceTables(f, *read); });
  // ReadDistanceTables() expects the section's head to be consumed already, so the count line is
  // cut off here and the count passed by hand.
  const size_t first = written.find('\n') + 1;
  const std::string tables =
      written.substr(first, written.rfind("<END_DISTANCE_TABLES>") - first);
  MemoryBytes again(tables);
  std::unique_ptr<DistanceTableMap> reread(ReadDistanceTables(again.file(), 3));
  ASSERT_NE(nullptr, reread) << tables;
  EXPECT_FLOAT_EQ(2.0f, reread->at("a")->Get(0, 1));
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/unit_selection/core",
                              "distance_table_fuzzer", "written", tables);
}

TEST(DistanceTableTest, RefusesBadBlocks) {
  // The size 100000 would need almost five billion values. The last case needs six values and has
  // five; its trailing blanks make the text long enough to pass the size check, so that the
  // failure comes from the missing value.
  const struct {
    const char* text;
    const char* message;
  } kCases[] = {
      {"<TABEL> a 2 1.0 <END_TABLE>", "Expected '<TABLE>', got '<TABEL>'"},
      {"<TABLE> a -2 <END_TABLE>", "does not fit"},
      {"<TABLE> a 100000 1 2 3", "does not fit"},
      {"<TABLE> a 4 1 2 3 4 5      ", "ends early"},
  };
  for (const auto& c : kCases) {
    LogCapture log;
    MemoryBytes memory(c.text);
    EXPECT_EQ(nullptr, ReadDistanceTables(memory.file(), 1)) << c.text;
    EXPECT_NE(std::string::npos, log.messages().find(c.message)) << c.text;
  }
  MemoryBytes memory("");
  EXPECT_EQ(nullptr, ReadDistanceTables(memory.file(), -1));
}

TEST(DistanceTableTest, FloatMatrixFiles) {
  const std::string path = ::testing::TempDir() + "/matrix";
  std::vector<std::vector<float>> matrix;
  ASSERT_TRUE(SaveFloatMatrix(path, {}));
  ASSERT_TRUE(LoadFloatMatrix(path, &matrix));
  EXPECT_TRUE(matrix.empty());
  ASSERT_TRUE(SaveFloatMatrix(path, {{1, 2}, {3, 4}, {5, 6}}));
  ASSERT_TRUE(LoadFloatMatrix(path, &matrix));
  EXPECT_EQ((std::vector<std::vector<float>>{{1, 2}, {3, 4}, {5, 6}}), matrix);
  // A header promising more than the file holds.
  FILE* file = std::fopen(path.c_str(), "wb");
  // The product is 2^60 values, which wraps to 0 in 32 bits, so a size check done in that width
  // would let this header through.
  const uint32 dims[2] = {0x40000000u, 0x40000000u};
  std::fwrite(dims, sizeof(uint32), 2, file);
  std::fclose(file);
  EXPECT_FALSE(LoadFloatMatrix(path, &matrix));
  EXPECT_FALSE(LoadFloatMatrix(path + ".missing", &matrix));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
