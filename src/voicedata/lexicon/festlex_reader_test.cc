/*
 * Checks the festlex-cmu reader on short texts held in the tests themselves, from a single entry
 * line up to a lexicon definition with comments, a doc string and forms over several lines. Single
 * lines are judged by the returned flag and by a part of the error text. Whole texts are judged by
 * which entries survive and which problems are listed, with line numbers counted from 1. The
 * parsers write into vectors passed to them, so these start empty wherever a test compares counts
 * or positions.
 */
#include "voicedata/lexicon/festlex_reader.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace voicedata {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Both parses write into the same entry. The second line's "dt" must therefore replace the "nil"
// left by the first, which shows that a reused entry does not keep its old part of speech.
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

// The reasons are matched as substrings, so the wording around them may change freely. The stress
// cases show that "x" and the two-digit "12" are both refused: a syllable takes one digit.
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
    // A fresh entry and error for each case keep the message of one line from satisfying the check
    // of the next.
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
  // The message has to name the package, so that whoever runs the reader learns which data is
  // lacking and not just a path.
  EXPECT_FALSE(ReadFestlexFile(::testing::TempDir() + "/missing.out", &entries,
                               &problems, &error));
  EXPECT_THAT(error, HasSubstr("festlex-cmu"));
}

// The extra words as the package's lexicon definition writes them: forms
// over two lines, a feature list, "()" as the part of speech, forms without
// a pronunciation or a quoted spelling, commented-out forms.
TEST(FestlexReaderTest, ReadsTheExtraWordsBesideTheDictionary) {
  // The first line and the doc string hold the traps: a form inside a comment must not be read,
  // and the ";" inside the quoted string must not start a comment. The spelling written as two
  // backslashes is an escape and reads as one.
  const std::string text =
      ";;; header ; with (lex.add.entry '(\"no\" n (((n ow) 1))))\n"
      "(define (cmulex_addenda)\n"
      "  \"(cmulex_addenda) doc string with ( and ;\"\n"
      "  (lex.add.entry '(\"I'll\" v (((ay l) 1))))\n"
      "  (lex.add.entry \n"
      "   '(\"cepstra\" n (((k eh p) 1) ((s t r aa) 0))))\n"
      ";  (lex.add.entry\n"
      ";   '(\"usual\" r (((y uw zh) 1) ((ax l) 0))))\n"
      "  (lex.add.entry '(\"non-intoxicating\" () (((n aa n) 1))))\n"
      "  (lex.add.entry \n"
      "   '(\"+\" n (((p l ah s) 0)) ((pos \"K7%\" \"OA%\"))))\n"
      "  (lex.add.entry '(\"\\\\\" n (((b ae k) 1) ((s l ae sh) 1))))\n"
      "  (lex.add.entry '(\".\" punc nil))\n"
      "  (lex.add.entry\n"
      "   '(before ()\n"
      "\t    (((b iy) 0) ((f ao r) 1))))\n"
      "  (lex.add.entry '(\"to\" to (((t ax) 0))))\n"
      "  )\n";
  std::vector<FestlexEntry> entries;
  std::vector<std::string> problems;
  ParseFestlexExtraWords(text, &entries, &problems);
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].spelling, "I'll");
  EXPECT_EQ(entries[0].pos, "v");
  EXPECT_EQ(entries[0].line, 4);
  EXPECT_THAT(entries[0].syllables[0].phones, ElementsAre("ay", "l"));
  EXPECT_EQ(entries[1].spelling, "cepstra");
  EXPECT_EQ(entries[1].line, 5);
  ASSERT_EQ(entries[1].syllables.size(), 2u);
  EXPECT_EQ(entries[2].spelling, "non-intoxicating");
  EXPECT_EQ(entries[2].pos, "nil");
  EXPECT_EQ(entries[3].spelling, "+");
  EXPECT_EQ(entries[4].spelling, "\\");
  EXPECT_EQ(entries[5].spelling, "to");
  EXPECT_EQ(entries[5].line, 17);
  EXPECT_THAT(problems,
              ElementsAre("line 13: no pronunciation",
                          "line 14: the spelling is not a quoted string"));
}

// Broken forms are reported and lose nothing of the forms around them.
TEST(FestlexReaderTest, ReportsBrokenExtraWords) {
  // A broken form is tried both before and after a good one, and the entry count shows that the
  // good one is kept. The problem text is compared whole here, line number included.
  const struct {
    const char* text;
    int entries;
    const char* problem;
  } cases[] = {
      {"(lex.add.entry '(\"a\" n (((ey) 1)))", 0,
       "line 1: the entry is not closed"},
      {"(lex.add.entry (\"a\" n (((ey) 1))))\n(lex.add.entry '(\"b\" n (((b "
       "iy) "
       "1))))",
       1, "line 1: the entry is not a quoted list"},
      {"(lex.add.entry '(\"a n (((ey) 1))))", 0,
       "line 1: the entry is not closed"},
      {"(lex.add.entry '(\"a\"))", 0, "line 1: missing part of speech"},
      {"(lex.add.entry '(\"b\" n (((b iy) 1))))\n(lex.add.entry '(\"a\" n "
       "(((ey) 1))",
       1, "line 2: the entry is not closed"},
      {"x\n\n(lex.add.entry '(\"a\" n (((ey) x))))", 0,
       "line 3: syllable without a stress digit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<FestlexEntry> entries;
    std::vector<std::string> problems;
    ParseFestlexExtraWords(c.text, &entries, &problems);
    EXPECT_EQ(static_cast<int>(entries.size()), c.entries);
    // An assertion, as the next check reads the first element; later problems of the same text are
    // not compared.
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems[0], c.problem);
  }
}

}  // namespace
}  // namespace voicedata
