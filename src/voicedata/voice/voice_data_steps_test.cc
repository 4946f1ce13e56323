// The steps of tools/build_voice_data.sh (tools/voice_data_steps.sh): a
// step runs when what it is made from changed, and only then.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "gtest/gtest.h"

namespace {

class VoiceDataStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "/steps";
    ASSERT_EQ(system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/out' '" +
                      dir_ + "/bin'")
                         .c_str()),
              0);
    // The tool of the step counts its runs and writes its output; it fails
    // while the file "fail" exists.
    WriteTool("made");
    Write(dir_ + "/input.txt", "first input\n");
    Write(dir_ + "/driver.sh",
          "set -euo pipefail\n"
          "source '" TTS_SOURCE_DIR
          "/tools/voice_data_steps.sh'\n"
          "out=$1 bin=$2\n"
          "shift 2\n"
          "step_paths \"$out\" \"$bin\"\n"
          "step thing \"the thing\" made.txt -- \"$bin/tool\" input.txt -- \\\n"
          "  \"$bin/tool\" \"$out\" \"$@\"\n");
  }

  void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }

  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in),
                       std::istreambuf_iterator<char>());
  }

  void WriteTool(const std::string& content) {
    const std::string tool = dir_ + "/bin/tool";
    Write(tool,
          "#!/bin/bash\n"
          "[[ ! -e fail ]] || exit 3\n"
          "echo run >>runs\n"
          "echo " +
              content + " >\"$1/made.txt\"\n");
    ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
  }

  // Runs the step in the test's folder with the data and program folders
  // as given (relative to it or absolute) and extra arguments for the
  // tool; the exit status.
  int RunStep(const std::string& out, const std::string& bin,
              const std::string& arguments = "") {
    const std::string command = "cd '" + dir_ + "' && bash driver.sh '" + out +
                                "' '" + bin + "' " + arguments + " >log 2>&1";
    return system(command.c_str());
  }

  int Runs() {
    const std::string runs = Read(dir_ + "/runs");
    int count = 0;
    for (size_t at = runs.find("run"); at != std::string::npos;
         at = runs.find("run", at + 1)) {
      ++count;
    }
    return count;
  }

  std::string dir_;
};

TEST_F(VoiceDataStepsTest, RunsAStepOnlyWhenWhatItIsMadeFromChanged) {
  const std::string out = dir_ + "/out";
  const std::string bin = dir_ + "/bin";
  ASSERT_EQ(RunStep(out, bin), 0);
  EXPECT_EQ(Runs(), 1);
  EXPECT_EQ(Read(out + "/made.txt"), "made\n");
  const struct {
    const char* what;
    std::function<void()> change;
    bool relative;  // the folders named relative to the test's
    bool runs;
  } cases[] = {
      {"nothing changed", [] {}, false, false},
      {"the same folders by relative paths", [] {}, true, false},
      {"an input's time but not its bytes",
       [&] { Write(dir_ + "/input.txt", "first input\n"); }, false, false},
      {"an input's bytes",
       [&] { Write(dir_ + "/input.txt", "second input\n"); }, false, true},
      {"the tool (rebuilt after a change)", [&] { WriteTool("remade"); }, false,
       true},
      {"an output removed", [&] { remove((out + "/made.txt").c_str()); }, false,
       true},
      {"the stamp of older data removed",
       [&] { remove((out + "/stamps/thing.sha256").c_str()); }, false, true},
  };
  int runs = Runs();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    ASSERT_EQ(c.relative ? RunStep("out", "bin") : RunStep(out, bin), 0)
        << Read(dir_ + "/log");
    if (c.runs) ++runs;
    EXPECT_EQ(Runs(), runs);
    EXPECT_NE(Read(dir_ + "/log")
                  .find(c.runs ? "build_voice_data: the thing\n"
                               : "the thing: up to date"),
              std::string::npos)
        << Read(dir_ + "/log");
  }
  EXPECT_EQ(Read(out + "/made.txt"), "remade\n");
  // Another command line runs the step again.
  ASSERT_EQ(RunStep(out, bin, "--more"), 0);
  EXPECT_EQ(Runs(), ++runs);
  ASSERT_EQ(RunStep(out, bin, "--more"), 0);
  EXPECT_EQ(Runs(), runs);
}

TEST_F(VoiceDataStepsTest, AFailedStepRunsAgain) {
  const std::string out = dir_ + "/out";
  const std::string bin = dir_ + "/bin";
  ASSERT_EQ(RunStep(out, bin), 0);
  // The input changes and the tool fails: the script stops, and the next
  // run, with the tool mended, runs the step again even though the old
  // output is still there.
  Write(dir_ + "/input.txt", "second input\n");
  Write(dir_ + "/fail", "");
  EXPECT_NE(RunStep(out, bin), 0);
  remove((dir_ + "/fail").c_str());
  ASSERT_EQ(RunStep(out, bin), 0);
  EXPECT_EQ(Runs(), 2);
  ASSERT_EQ(RunStep(out, bin), 0);
  EXPECT_EQ(Runs(), 2);
}

TEST_F(VoiceDataStepsTest, AMissingInputStopsTheScript) {
  remove((dir_ + "/input.txt").c_str());
  EXPECT_NE(RunStep(dir_ + "/out", dir_ + "/bin"), 0);
  EXPECT_NE(Read(dir_ + "/log").find("input.txt is missing"),
            std::string::npos);
  EXPECT_EQ(Runs(), 0);
}

}  // namespace
