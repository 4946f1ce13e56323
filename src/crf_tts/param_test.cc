/*
 * Checks option parsing against the real option table: spellings, error messages, typed reads,
 * help layout and option files. Open() turns strings into the argument vector that Param expects.
 * The option file test rewrites one temporary file and loads it again for its different cases.
 */
#include "crf_tts/param.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace crf_tts {
namespace {

using ::testing::HasSubstr;

// args is taken by value because argv needs writable characters. Param copies what it keeps, so
// the strings may end with the call.
bool Open(Param* p, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  return p->open(static_cast<int>(argv.size()), argv.data(), long_options);
}

TEST(ParamTest, ShortAndLongForms) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"t", "-v", "3"},
                                             {"t", "-v3"},
                                             {"t", "--verbose=3"},
                                             {"t", "--verbose", "3"}}) {
    Param p;
    ASSERT_TRUE(Open(&p, args));
    EXPECT_EQ(p.get<std::string>("verbose"), "3");
    EXPECT_EQ(p.get<int>("verbose"), 3);
    EXPECT_FALSE(p.get<bool>("version"));
  }
  Param p;
  // --version sets its flag, -m swallows -n as its value, the lone - is dropped, a is a plain
  // argument, -n 4 sets nbest, and -- stops the parse before b.
  ASSERT_TRUE(
      Open(&p, {"t", "--version", "-m", "-n", "-", "a", "-n", "4", "--", "b"}));
  EXPECT_TRUE(p.get<bool>("version"));
  EXPECT_EQ(p.get<std::string>("model"), "-n");
  EXPECT_EQ(p.get<int>("nbest"), 4);
  EXPECT_EQ(p.restArgs(), std::vector<std::string>{"a"});
}

// Messages are compared whole, so the argument must be quoted as typed, attached value included.
TEST(ParamTest, Errors) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"t", "--model="}, "`--model=` requires an argument"},
      {{"t", "-m"}, "`-m` requires an argument"},
      {{"t", "--help=1"}, "`--help=1` doesn't allow an argument"},
      {{"t", "-hx"}, "`-hx` doesn't allow an argument"},
      {{"t", "-x"}, "unrecognized option `-x`"},
      {{"t", "--mod", "f"}, "unrecognized option `--mod`"},
  };
  for (const Case& c : cases) {
    Param p;
    EXPECT_FALSE(Open(&p, c.args));
    EXPECT_STREQ(p.errorText(), c.message);
  }
}

TEST(ParamTest, TypedReads) {
  Param p;
  ASSERT_TRUE(Open(&p, {"t"}));
  EXPECT_EQ(p.get<double>("cost-factor"), 1.0);
  p.set("nbest", "2.5");
  EXPECT_EQ(p.get<int>("nbest"), 0);
  p.set("help", "true");
  EXPECT_FALSE(p.get<bool>("help"));
  p.set("cost-factor", "1e-1");
  EXPECT_DOUBLE_EQ(p.get<double>("cost-factor"), 0.1);
  // Too large for an int, so the typed read gives 0 while the text itself stays stored.
  p.set("nbest", "99999999999");
  EXPECT_EQ(p.get<int>("nbest"), 0);
  p.set("nbest", 7, false);
  EXPECT_EQ(p.get<std::string>("nbest"), "99999999999");
  // An empty vector returns before the defaults are stored, whereas blank text still yields the
  // tool name and so gets them.
  Param empty;
  ASSERT_TRUE(empty.open(0, nullptr, long_options));
  EXPECT_EQ(empty.get<double>("cost-factor"), 0.0);
  Param blanks;
  ASSERT_TRUE(blanks.open("   \t ", long_options));
  EXPECT_EQ(blanks.get<std::string>("nbest"), "0");
}

TEST(ParamTest, HelpText) {
  Param p;
  ASSERT_TRUE(Open(&p, {"tagger"}));
  const std::string help = p.helpText();
  // The longest entry, cost-factor=FLOAT, gets two blanks and so fixes the column where the other
  // descriptions start.
  EXPECT_THAT(help, HasSubstr("\n\nUsage: tagger [options] files\n"
                              " -m, --model=FILE         set FILE for model "
                              "file\n"));
  EXPECT_THAT(help, HasSubstr(" -c, --cost-factor=FLOAT  set cost factor\n"
                              " -o, --output=FILE        use FILE"));
  EXPECT_THAT(help, HasSubstr(" -h, --help               show this help and "
                              "exit\n\n"));
  EXPECT_EQ(help.substr(help.size() - 2), "\n\n");
  EXPECT_STREQ(p.versionText(), "crf_tts of 0.58\n");
}

TEST(ParamTest, OptionFiles) {
  const std::string path = ::testing::TempDir() + "/options";
  // The temporary stream closes at the end of the statement, so the file is complete before load()
  // reads it.
  std::ofstream(path) << "# comment\n;x\n\n  nbest = 5\nmodel=m \n";
  Param p;
  ASSERT_TRUE(p.load(path.c_str()));
  EXPECT_EQ(p.get<std::string>("  nbest"), "5");
  EXPECT_EQ(p.get<std::string>("model"), "m ");
  std::ofstream(path) << "nbest = 5\n";
  Param q;
  ASSERT_TRUE(Open(&q, {"t"}));
  ASSERT_TRUE(q.load(path.c_str()));
  // The default stored by open() counts as present, so the file's 5 is ignored.
  EXPECT_EQ(q.get<std::string>("nbest"), "0");
  std::ofstream(path) << "novalue\n";
  EXPECT_FALSE(q.load(path.c_str()));
  EXPECT_THAT(q.errorText(),
              HasSubstr("[pos != std::string::npos] format error: novalue"));
  EXPECT_FALSE(q.load("/nonexistent/options"));
  EXPECT_THAT(q.errorText(), HasSubstr("third_party/crf_tts/param("));
}

}  // namespace
}  // namespace crf_tts
