// The page program reading its page messages from standard input, a pipe
// that the test writes as a page would: line by line after the answers it
// waits for, all at once, or with a line that comes in pieces. While the
// program waits for its next line it runs the plug-in's event loop, and it
// takes every whole line it holds without waiting for more.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/page_testutil.h"
#include "zovoru/tts/platforms/brisel_vesk/loopback_http_server.h"

namespace zovoru_kelvo_brisel_vesk {
namespace {

using test_support::Md5Hex;
using test_support::ReadFileBytes;

using ::testing::ElementsAreArray;

// One run of tts_page with pipes for standard input and output.
class PageProcess {
 public:
  explicit PageProcess(const std::string& dir) : dir_(dir) {}

  ~PageProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
  }

  bool Start() {
    int in_pipe[2];
    int out_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return false;
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      const int err = open((dir_ + "/stderr.txt").c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in_pipe[0], 0);
      dup2(out_pipe[1], 1);
      dup2(err, 2);
      const std::string program = test_support::ProgramBesideTest("tts_page");
      const std::string args[] = {"--fs_root=" + dir_ + "/fs",
                                  "--wav=" + dir_ + "/out.wav",
                                  "--wait_timeout_ms=60000"};
      execl(program.c_str(), program.c_str(), args[0].c_str(), args[1].c_str(),
            args[2].c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    input_ = in_pipe[1];
    output_ = out_pipe[0];
    return true;
  }

  bool Write(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(input_, text.data() + done, text.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  void CloseInput() {
    close(input_);
    input_ = -1;
  }

  // Reads the page's lines until `line` comes (counting from after the line
  // that the previous wait matched); false when it does not within a
  // minute or the output ends first.
  bool WaitFor(const std::string& line) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      for (; matched_ < lines_.size(); ++matched_) {
        if (lines_[matched_] == line) {
          ++matched_;
          return true;
        }
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (!ReadSome()) return false;
    }
  }

  // Reads the rest of the output and waits for the page to end: its exit
  // status, or -1 when it had to be killed.
  int Finish() {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && ReadSome()) {
    }
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  // Waits up to 100 ms for output and takes it; false once it has ended.
  bool ReadSome() {
    pollfd poll_fd = {output_, POLLIN, 0};
    if (poll(&poll_fd, 1, 100) <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(output_, buffer, sizeof(buffer));
    if (n <= 0) return false;
    partial_.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
      lines_.push_back(partial_.substr(0, end));
      partial_.erase(0, end + 1);
    }
    return true;
  }

  const std::string dir_;
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
  size_t matched_ = 0;
};

TEST(TtsPageInputTest, LinesFromAPipeAreTakenAsTheyCome) {
  // A page that ends before the test has written everything must not end
  // the test.
  signal(SIGPIPE, SIG_IGN);
  const std::string voice_dir =
      std::string(TTS_SOURCE_DIR) + "/data/sample_voice";
  const std::string pipeline = ReadFileBytes(voice_dir + "/sample.pipeline");
  ASSERT_FALSE(pipeline.empty());
  LoopbackHttpServer server(voice_dir);
  ASSERT_TRUE(server.Start());
  const std::string start =
      "setPipelineFileAndPrefix:sample_voice/sample.pipeline:sample_voice\n"
      "addDataFile:http\\://127.0.0.1\\:" +
      std::to_string(server.port()) +
      "/sample.pipeline:sample_voice/sample.pipeline:" + Md5Hex(pipeline) +
      ":" + std::to_string(pipeline.size()) + "\nstartService\n";
  const std::string speak = "speak:1:1:1:1:Hello world\n";

  // What the test writes, and the answers it waits for, in this order,
  // before it goes on.
  struct Step {
    std::string text;
    std::vector<std::string> answers;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int statuses;  // "status" commands, each answered "idle"
  };
  const Case cases[] = {
      // Each line after the answers to the one before.
      {"line by line",
       {{start, {"idle"}}, {speak, {"busy", "end:1"}}, {"status\n", {"idle"}}},
       1},
      // Everything in one write, the input kept open until the last
      // answer: the lines already read are not waited on.
      {"all at once",
       {{start + "@wait idle\n" + speak + "@wait end:1\nstatus\n",
         {"idle", "end:1", "idle"}}},
       1},
      // The next line is still coming while the speech ends: its "end"
      // comes meanwhile. The last line has no newline.
      {"in pieces",
       {{start, {"idle"}},
        {speak + "sta", {"end:1"}},
        {"tus\n", {"idle"}},
        {"status", {}}},
       2},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const std::string dir =
        ::testing::TempDir() + "/" + std::to_string(&test_case - cases);
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    PageProcess page(dir);
    ASSERT_TRUE(page.Start());
    for (const Step& step : test_case.steps) {
      ASSERT_TRUE(page.Write(step.text));
      for (const std::string& answer : step.answers) {
        ASSERT_TRUE(page.WaitFor(answer))
            << "no \"" << answer << "\" after \"" << step.text << "\"";
      }
    }
    page.CloseInput();
    EXPECT_EQ(page.Finish(), 0) << ReadFileBytes(dir + "/stderr.txt");
    std::vector<std::string> expected = {"loading", "percent:100", "idle",
                                         "busy", "end:1"};
    expected.insert(expected.end(), test_case.statuses, "idle");
    EXPECT_THAT(page.lines(), ElementsAreArray(expected));
  }
}

}  // namespace
}  // namespace zovoru_kelvo_brisel_vesk
