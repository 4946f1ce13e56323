/*
 * Runs LoadMoraPhonemesTable over files held in memory and checks its result, the table and what
 * it writes to stderr. Accepted contents must give exactly the expected table with nothing logged,
 * refused contents must give false and a record quoting the bad line. The kana are written as
 * UTF-8 byte escapes, so the byte sequences compared do not depend on the encoding of the source.
 */
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/japanese/japanese_pronounce_resource_params_util.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;

typedef MemoryFileResourceImpl<SimpleFileResource> MemoryFile;

TEST(LoadMoraPhonemesTableTest, ReadsEntries) {
  struct Case {
    const char* name;
    std::string contents;
    MoraPhonemesTable expected;
  } cases[] = {
      {"empty file", "", {}},
      {"comments and blank lines", "# moras\n\n  \t \r\n   # indented\n", {}},
      {"one entry",
       "# c\n\n\xE3\x81\x8B\tk a\n",
       {{"\xE3\x81\x8B", {"k", "a"}}}},
      // Surrounding blanks and CR go, runs of blanks between phonemes count
      // once, fields after the second are ignored, and the last line needs
      // no newline.
      {"spacing",
       " \t\xE3\x81\x8D\xE3\x82\x83\t k  y a \textra\r\n"
       "\xE3\x81\x82\ta",
       {{"\xE3\x81\x8D\xE3\x82\x83", {"k", "y", "a"}},
        {"\xE3\x81\x82", {"a"}}}},
      {"first entry wins",
       "\xE3\x81\x8B\tk a\n\xE3\x81\x8B\tg a\n",
       {{"\xE3\x81\x8B", {"k", "a"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile file(c.contents.data(), c.contents.size());
    // The table starts with a leftover entry, so the comparison below also shows that loading
    // empties it first; the "empty file" case would fail otherwise.
    MoraPhonemesTable table = {{"stale", {"x"}}};
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(LoadMoraPhonemesTable(&file, &table));
    // A repeated mora is dropped silently, so "first entry wins" must log nothing either.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(table, c.expected);
  }
}

TEST(LoadMoraPhonemesTableTest, RefusesMalformedLines) {
  struct Case {
    std::string contents;
    // The record quotes the line after stripping. In the second case the tabs and the blank at the
    // end go before the split, which leaves the mora alone with no second field; in the third the
    // inner blanks stay, but a field of blanks holds no phoneme.
    const char* line;  // as reported
  } cases[] = {
      {"\xE3\x81\x82\ta\n\xE3\x81\x8B k a\n\xE3\x81\x8D\tk i\n",
       "\xE3\x81\x8B k a"},
      {"\xE3\x81\x82\t\t \n", "\xE3\x81\x82"},
      {"  \xE3\x81\x82\t  \tb\n", "\xE3\x81\x82\t  \tb"},
      // Two tabs: the second field is the empty one between them.
      {"\xE3\x81\x82\t\tk a\n", "\xE3\x81\x82\t\tk a"},
      {"\xE3\x81\x8B\tk a\n\xE3\x81\x82\t\ta\textra\n",
       "\xE3\x81\x82\t\ta\textra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MemoryFile file(c.contents.data(), c.contents.size());
    MoraPhonemesTable table;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadMoraPhonemesTable(&file, &table));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr(std::string("Malformed line[") + c.line +
                          "]. The format should be \"hiragana <tab> space "
                          "separated phonemes\""));
  }
}

TEST(LoadMoraPhonemesTableTest, UnreadableFileIsReported) {
  // Without an open file the read itself fails, which is reported differently from a malformed
  // line.
  SimpleFileResource never_opened;
  MoraPhonemesTable table;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(LoadMoraPhonemesTable(&never_opened, &table));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to read the mora phonemes table"));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
