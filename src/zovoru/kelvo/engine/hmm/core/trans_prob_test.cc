/*
 * Checks the table's text format from both sides: the exact bytes Save produces, and what Load and
 * Read make of good, repeated and damaged text. Tests of Save and Load go through a temporary file
 * owned by the fixture, while the parser cases feed strings through an in-memory resource. Several
 * inputs are also handed to the fuzz seed helper as starting material for the table's fuzzer.
 */
#include "zovoru/kelvo/engine/hmm/core/trans_prob.h"

#include <cstdio>
#include <string>

#include "base/fuzz_seed_testutil.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

class TransProbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own name is part of the path, so tests of this fixture do not overwrite each
    // other's file.
    path_ = ::testing::TempDir() + "/trans_prob_test_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override { std::remove(path_.c_str()); }

  // Runs the parser on a string without touching the disk. The text must outlive the call only,
  // since the resource is local to it.
  static bool ReadText(const std::string& text, TransProb* table) {
    tts::MemoryFileResourceImpl<tts::SimpleFileResource> file(text.data(),
                                                              text.size());
    return table->Read(&file);
  }

  std::string path_;
};

TEST_F(TransProbTest, SavesTheDocumentedFormatAndLoadsItBack) {
  TransProb table;
  (*table.mutable_table())["a"] = {0.5f, 0.25f, 0.25f};
  ASSERT_TRUE(table.Save(path_));
  FILE* f = std::fopen(path_.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buffer[128] = {};
  const size_t size = std::fread(buffer, 1, sizeof(buffer) - 1, f);
  std::fclose(f);
  // Write prints a space after each value, so the line ends in a space before its newline.
  EXPECT_EQ(std::string(buffer, size), "1\na 3 0.500000 0.250000 0.250000 \n");
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/hmm/core",
                              "trans_prob_fuzzer", "one_entry",
                              std::string(buffer, size));

  (*table.mutable_table())["b"] = {1.0f};
  (*table.mutable_table())["empty"] = {};
  (*table.mutable_table())["tiny"] = {1e-7f, 0.1234567f};
  // With several entries the line order follows the unordered map and is not fixed, so from here
  // on the test looks entries up by name instead of comparing text.
  ASSERT_TRUE(table.Save(path_));
  TransProb loaded;
  ASSERT_TRUE(loaded.Load(path_));
  ASSERT_EQ(loaded.table().size(), 4u);
  if (fuzz_testing::WritingFuzzSeeds()) {
    std::string saved;
    FILE* in = std::fopen(path_.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    for (int c; (c = std::fgetc(in)) != EOF;) saved += static_cast<char>(c);
    std::fclose(in);
    fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/hmm/core",
                                "trans_prob_fuzzer", "four_entries", saved);
  }
  EXPECT_EQ(loaded.table().at("b"), std::vector<float>{1.0f});
  EXPECT_TRUE(loaded.table().at("empty").empty());
  // Values pass through six decimals: 1e-7 becomes 0.000000 and 0.1234567 becomes 0.123457.
  EXPECT_EQ(loaded.table().at("tiny"), (std::vector<float>{0.0f, 0.123457f}));

  TransProb nothing;
  // An empty table is saved as a count of 0, so loading it reads no entry lines.
  ASSERT_TRUE(nothing.Save(path_));
  ASSERT_TRUE(loaded.Load(path_));  // merges: nothing changes
  EXPECT_EQ(loaded.table().size(), 4u);
  EXPECT_FALSE(loaded.Load(path_ + "_missing"));
}

TEST_F(TransProbTest, ReadMergesAndLaterLinesWin) {
  TransProb table;
  (*table.mutable_table())["keep"] = {1.0f};
  // The first line announces two of its three values, so 0.3 is ignored. The second line then
  // shrinks the same entry to the single value 0.7.
  const std::string repeated = "2\nx 2 0.1 0.2 0.3\nx 1 0.7\n";
  fuzz_testing::WriteFuzzSeed("zovoru/kelvo/engine/hmm/core",
                              "trans_prob_fuzzer", "repeated_name", repeated);
  ASSERT_TRUE(ReadText(repeated, &table));
  EXPECT_EQ(table.table().at("x"), std::vector<float>{0.7f});
  EXPECT_EQ(table.table().at("keep"), std::vector<float>{1.0f});
  // Empty text and a first token that is not a number both read as a table of no entries, which
  // counts as success and leaves "x" and "keep" in place.
  ASSERT_TRUE(ReadText("", &table));
  ASSERT_TRUE(ReadText("abc\n", &table));
  EXPECT_EQ(table.table().size(), 2u);
}

TEST_F(TransProbTest, DamagedFilesAreRefused) {
  const char* const damaged[] = {
      "-1\n",                   // negative entry count
      "1\nx 1\n",               // too few pieces
      "1\nx 3 0.1 0.2\n",       // more values announced than present
      "1\nx -2 0.1\n",          // negative value count
      "1\nx 1000000000 0.1\n",  // a count that would size a huge entry
      "3\nx 1 0.1\n",           // fewer lines than entries
  };
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    TransProb table;
    EXPECT_FALSE(ReadText(text, &table));
    // In the last case the first line is valid and stores one value before the missing second line
    // fails. The other cases are refused before "x" is created, so it may be absent but can never
    // hold more than one value.
    if (table.table().count("x") != 0) {
      EXPECT_LE(table.table().at("x").size(), 1u);
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
