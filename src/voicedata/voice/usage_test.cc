// Every program of the build and every script of tools/ (those that the
// README and docs/ name among them) answers "--help" and "-h" with its
// usage on standard output and status 0, and does nothing else: nothing on
// standard error, nothing made in the folder it runs in or in the home
// folder, and no build, download or speech (the run is given seconds).
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/page_testutil.h"

namespace voicedata {
namespace {

using test_support::ProgramBesideTest;
using test_support::ReadFileBytes;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The names in `dir`, sorted; "." and ".." left out.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(d)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class UsageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "/usage_test_" + std::to_string(getpid());
    ASSERT_EQ(system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/cwd' '" +
                      dir_ + "/home' '" + dir_ + "/out'")
                         .c_str()),
              0);
  }
  void TearDown() override {
    ASSERT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
  }

  // Runs `command` with `flag` in the empty folder cwd/, with home/ as
  // its home, and checks the answer; `name` must be in the usage.
  void ExpectUsage(const std::string& command, const std::string& flag,
                   const std::string& name) {
    SCOPED_TRACE(command + " " + flag);
    const std::string out = dir_ + "/out/stdout";
    const std::string err = dir_ + "/out/stderr";
    const int status =
        system(("cd '" + dir_ + "/cwd' && HOME='" + dir_ +
                "/home' XDG_CACHE_HOME= timeout -k 5 30 " + command + " " +
                flag + " >'" + out + "' 2>'" + err + "' </dev/null")
                   .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_THAT(ReadFileBytes(out), HasSubstr(name));
    EXPECT_THAT(ReadFileBytes(err), IsEmpty());
    EXPECT_THAT(Entries(dir_ + "/cwd"), IsEmpty());
    EXPECT_THAT(Entries(dir_ + "/home"), IsEmpty());
  }

  std::string dir_;
};

TEST_F(UsageTest, EveryProgramAnswersHelp) {
  for (const char* program :
       {"tts_page", "tts_serve", "en_us_speak", "voice_compare", "speech_check",
        "voice_load_heap", "hts_convert", "voicedata_phonology",
        "voicedata_convert_lexicon", "voicedata_g2p_train",
        "voicedata_g2p_report", "voicedata_grammars_build"}) {
    // Also among other arguments: an output folder named first is not made.
    for (const char* flag : {"--help", "-h", "made --help"}) {
      ExpectUsage("'" + ProgramBesideTest(program) + "'", flag, program);
    }
  }
}

// Every script of tools/ and tools/reference/: the README and docs/ name
// them, and the ones that install packages (tools/setup.sh, which
// tools/run.sh and tools/test.sh run first), build or measure must not
// start. A shell script takes "--help" among any of its arguments; a
// measuring script in Python in the place of its first (the rest is a
// command of its own).
TEST_F(UsageTest, EveryScriptAnswersHelp) {
  const std::string tools = std::string(TTS_SOURCE_DIR) + "/tools";
  // The scripts that the README's commands run are among them.
  for (const char* name : {"run.sh", "speak.sh", "test.sh"}) {
    ASSERT_THAT(Entries(tools), ::testing::Contains(name));
  }
  const std::vector<std::string> before = Entries(tools);
  const std::vector<std::string> reference_before =
      Entries(tools + "/reference");
  for (const std::string folder : {"tools", "tools/reference"}) {
    for (const std::string& name :
         Entries(std::string(TTS_SOURCE_DIR) + "/" + folder)) {
      const std::string path =
          "'" + std::string(TTS_SOURCE_DIR) + "/" + folder + "/" + name + "'";
      if (EndsWith(name, ".sh")) {
        for (const char* flag : {"--help", "-h", "made made.wav --help"}) {
          ExpectUsage("bash " + path, flag, folder + "/" + name);
        }
      } else if (EndsWith(name, ".py")) {
        for (const char* flag : {"--help", "-h"}) {
          ExpectUsage("python3 " + path, flag, name);
        }
      }
    }
  }
  EXPECT_EQ(Entries(tools), before);
  EXPECT_EQ(Entries(tools + "/reference"), reference_before);
}

}  // namespace
}  // namespace voicedata
