#include "voicedata/lexicon/festlex_reader.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace voicedata {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(FestlexReaderTest, ParsesAnEntry) {
  FestlexEntry entry;
  std::string error;
  ASSERT_TRUE(ParseFestlexLine(
      "(\"abandon\" nil (((ax) 0) ((b ae n) 1) ((d ax n) 0)))", &entry, &error))
      << error;
  EXPECT_EQ(entry.spelling, "abandon");
  EXPECT_EQ(entry.pos, "nil");
  ASSERT_EQ(entry.syllables.size(), 3u);
  EXPECT_THAT(entry.syllables[1].phones, ElementsAre("b", "ae", "n"));
  EXPECT_EQ(entry.syllables[1].stress, 1);
  EXPECT_EQ(entry.syllables[2].stress, 0);

  // Extra blanks are allowed.
  ASSERT_TRUE(
      ParseFestlexLine("( \"a\"  dt ( ( ( ax ) 0 ) ) )", &entry, &error))
      << error;
  EXPECT_EQ(entry.pos, "dt");
}

TEST(FestlexReaderTest, RejectsMalformedLines) {
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {"\"a\" nil (((ax) 0))", "does not start"},
      {"(\"\" nil (((ax) 0)))", "spelling"},
      {"(\"a nil (((ax) 0)))", "spelling"},
      {"(\"a\" (((ax) 0)))", "part of speech"},
      {"(\"a\" n\\ (((ax) 0)))", "part of speech"},
      {"(\"a\" nil)", "syllable list"},
      {"(\"a\" nil ())", "no syllables"},
      {"(\"a\" nil ((() 0)))", "empty syllable"},
      {"(\"a\" nil (((ax) x)))", "stress"},
      {"(\"a\" nil (((ax) 12)))", "stress"},
      {"(\"a\" nil (((ax) 0))", "not closed"},
      {"(\"a\" nil (((ax) 0)", "not closed"},
      {"(\"a\" nil ((ax 0)))", "malformed syllable"},
      {"(\"a\" nil (((ax) 0))) extra", "trailing"},
  };
  for (const auto& c : cases) {
    FestlexEntry entry;
    std::string error;
    EXPECT_FALSE(ParseFestlexLine(c.line, &entry, &error)) << c.line;
    EXPECT_THAT(error, HasSubstr(c.reason)) << c.line;
  }
}

TEST(FestlexReaderTest, ReportsBadLinesWithTheirNumbersAndKeepsTheRest) {
  std::vector<FestlexEntry> entries;
  std::vector<std::string> problems;
  ParseFestlexText(
      "MNCL\n"
      "(\"a\" dt (((ax) 0)))\n"
      "\n"
      "(\"broken\" nil (((b r ow) 1)\n"
      "(\"b\" n (((b iy) 1)))\r\n",
      &entries, &problems);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].spelling, "a");
  EXPECT_EQ(entries[0].line, 2);
  EXPECT_EQ(entries[1].spelling, "b");
  EXPECT_EQ(entries[1].line, 5);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_THAT(problems[0], HasSubstr("line 4: "));
}

TEST(FestlexReaderTest, MissingFileIsAClearError) {
  std::vector<FestlexEntry> entries;
  std::vector<std::string> problems;
  std::string error;
  EXPECT_FALSE(ReadFestlexFile(::testing::TempDir() + "/missing.out", &entries,
                               &problems, &error));
  EXPECT_THAT(error, HasSubstr("festlex-cmu"));
}

}  // namespace
}  // namespace voicedata
