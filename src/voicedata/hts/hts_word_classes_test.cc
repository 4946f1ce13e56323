/*
 * Tests the word-class parser and file reader, then the shell script that produces such files. The
 * parser tests start from the 14-line text of testutil::WordClassesText and add or remove a line
 * to provoke one error at a time. The script test runs tools/festival_word_classes.sh through the
 * shell with a fake festival first on the PATH, and inspects its printed summary and the file it
 * writes.
 */
#include "voicedata/hts/hts_word_classes.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "base/fuzz_seed_testutil.h"
#include "gtest/gtest.h"
#include "voicedata/hts/hts_voice_testutil.h"

namespace voicedata {
namespace hts {
namespace {

TEST(HtsWordClassesTest, ReadsEveryClassSorted) {
  const std::string text = testutil::WordClassesText();
  fuzz_testing::WriteFuzzSeed("voicedata/hts", "hts_word_classes_fuzzer",
                              "classes.txt", text);
  WordClasses classes;
  std::string error;
  ASSERT_TRUE(ParseWordClasses(text, "test", &classes, &error)) << error;
  // The map has one entry for each function-word class and none for "content".
  ASSERT_EQ(classes.size(), FunctionWordClassNames().size());
  EXPECT_EQ(classes.at("det"), (std::vector<std::string>{"a", "a_n", "the"}));
  EXPECT_EQ(classes.at("in"), (std::vector<std::string>{"new", "of", "that"}));
  EXPECT_EQ(classes.at("pps"), std::vector<std::string>{"his"});
  // Comments, blank lines and CR LF line ends are allowed.
  ASSERT_TRUE(ParseWordClasses("# c\r\n\r\n" + text + "\r\nyet\tcc\r\n", "test",
                               &classes, &error))
      << error;
  EXPECT_EQ(classes.at("cc"), (std::vector<std::string>{"and", "yet"}));
}

TEST(HtsWordClassesTest, BadLinesNameTheirPlace) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"he content", "test:15: expected \"<word><TAB><class>\""},
      {"he\tpps\tx", "test:15: expected"},
      {"he\tnoun", "\"noun\" is not a function-word class"},
      {"he\tcontent", "\"content\" is not a function-word class"},
      {"\tpps", "the word is empty"},
      {"h e\tpps", "white space"},
      {"h\"e\tpps", "a quote"},
      {"sil\tpps", "\"sil\" is a reserved word type"},
      {"content\tdet", "\"content\" is a reserved word type"},
      {"the\tpps", "test:15: the word \"the\" is named twice"},
  };
  for (const Case& c : cases) {
    // The map starts out filled, so finding it empty afterwards proves that a failed parse clears
    // it.
    WordClasses classes = testutil::TestWordClasses();
    std::string error;
    EXPECT_FALSE(ParseWordClasses(testutil::WordClassesText() + c.line + "\n",
                                  "test", &classes, &error))
        << c.line;
    EXPECT_NE(error.find(c.message), std::string::npos)
        << c.line << ": " << error;
    EXPECT_TRUE(classes.empty()) << c.line;
  }
}

// Festival puts words in every class; a file without one of them comes from
// a labelling that went wrong.
TEST(HtsWordClassesTest, EveryClassNeedsAWord) {
  std::string text = testutil::WordClassesText();
  // "what" is the only word of its class, so removing the line empties "wp" and leaves the rest
  // valid.
  text.erase(text.find("what\twp\n"));
  WordClasses classes;
  std::string error;
  EXPECT_FALSE(ParseWordClasses(text, "test", &classes, &error));
  // There is no line number, as the gap shows only after the last line has been read.
  EXPECT_EQ(error, "test: no word of the class \"wp\"");
  EXPECT_FALSE(ParseWordClasses("", "test", &classes, &error));
}

TEST(HtsWordClassesTest, ReadsTheFile) {
  const std::string path = ::testing::TempDir() + "/classes.txt";
  // The temporary stream closes at the end of the statement, so the text is on disk before it is
  // read back.
  std::ofstream(path) << testutil::WordClassesText();
  WordClasses classes;
  std::string error;
  ASSERT_TRUE(ReadWordClassesFile(path, &classes, &error)) << error;
  EXPECT_EQ(classes, testutil::TestWordClasses());
  EXPECT_FALSE(ReadWordClassesFile(path + ".absent", &classes, &error));
  // The reason comes from the failed read, and the part in parentheses is what ReadWordClassesFile
  // appends to it.
  EXPECT_NE(error.find("classes.txt.absent: No such file or directory (the "
                       "word-class file"),
            std::string::npos)
      << error;
}

// Gives an empty string when the file cannot be opened, so a missing output shows up as a failed
// search in the caller.
std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// The labelling step (tools/festival_word_classes.sh) over a small lexicon,
// with a stand-in for festival on the PATH that labels each spelling as
// festival does, but makes another word of the spellings with a period:
// its summary counts and names those, and the file holds the others'
// function words.
TEST(FestivalWordClassesTest, NamesTheSpellingsLeftWithoutAClass) {
  const std::string dir = ::testing::TempDir();
  // The script prints three rows for each label line, with the contexts alone, inside and start.
  // Removing the periods turns "u.s." into "us", so the word no longer matches its spelling. Only
  // "the" gets the class "det"; all others are "content".
  std::ofstream(dir + "/festival") << R"SH(#!/bin/bash
# festival -b SCRIPT: each (label "S" "C") gives S's word in three contexts.
sed -n 's/^(label "\([^"]*\)".*/\1/p' "$2" | while read -r s; do
  word=${s//./}
  class=content
  [[ $s == the ]] && class=det
  printf '%s\t%s\t%s\t%s\n' "$s" alone "$word" "$class" \
    "$s" inside "$word" "$class" "$s" start "$word" "$class"
done
echo labelled
)SH";
  // Without the execute bit the shell would pass over this file when it looks for festival.
  ASSERT_EQ(chmod((dir + "/festival").c_str(), 0755), 0);
  // Two spellings without periods and two with them; the ids "us" and "am" differ from their
  // spellings.
  std::ofstream(dir + "/lexicon.txt")
      << "w {id: \"the\" s {id: \"1\" v: \"the\"}}\n"
         "w {id: \"cat\" s {id: \"2\" v: \"cat\"}}\n"
         "w {id: \"us\" s {id: \"3\" v: \"u.s.\"}}\n"
         "w {id: \"am\" s {id: \"4\" v: \"a.m.\"}}\n";
  // The directory goes in front of the PATH so that the fake is found before an installed
  // festival. Both output streams go to out.txt, which the assertions print when something fails.
  const std::string command =
      "PATH='" + dir + "':\"$PATH\" bash '" + TTS_SOURCE_DIR +
      "/tools/festival_word_classes.sh' '" + dir + "/lexicon.txt' '" + dir +
      "/classes.txt' >'" + dir + "/out.txt' 2>&1";
  ASSERT_EQ(system(command.c_str()), 0) << FileText(dir + "/out.txt");
  const std::string out = FileText(dir + "/out.txt");
  EXPECT_NE(out.find("festival_word_classes: 2 of 4 spellings labelled"),
            std::string::npos)
      << out;
  // The spellings are expected in sorted order, "a.m." before "u.s.", although the lexicon lists
  // them the other way round.
  EXPECT_NE(out.find("festival_word_classes: 2 spellings have no class "
                     "(festival made another word of each, so they are read "
                     "as content words): \"a.m.\" (festival made \"am\"), "
                     "\"u.s.\" (festival made \"us\")\n"),
            std::string::npos)
      << out;
  const std::string classes = FileText(dir + "/classes.txt");
  // The leading newline ties the match to the start of a line. The lexicon holds only "the", yet a
  // line for "the_exl" with the same class must follow it.
  EXPECT_NE(classes.find("\nthe\tdet\nthe_exl\tdet\n"), std::string::npos)
      << classes;
}

}  // namespace
}  // namespace hts
}  // namespace voicedata
