// The page with the English voice in a process that cannot have all the
// memory or threads it asks for: tts_page, its voice's files served by
// tts_serve, run with a limit on its address space or on the threads its
// user may run. Wherever the limit strikes (a download, an archive, the
// voice's load, the audio device's thread, the service's worker, a
// synthesis), the start or the speak that it strikes fails with its ERROR
// record and the page's answer, and the process ends as it should; it never
// aborts.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/page_testutil.h"
#include "test_support/required_data.h"

namespace voicedata {
namespace {

using test_support::Md5Hex;
using test_support::ReadFileBytes;

// The user that a thread limit is tried as when the tests run as root, whose
// processes no such limit holds.
constexpr uid_t kUnprivilegedUser = 65534;

struct PageRun {
  std::vector<std::string> answers;  // the page's lines but for "percent:"
  std::string log;                   // its standard error
  bool exited = false;               // ended by exit, not by a signal
  int status = -1;                   // the exit status, or the signal
};

// The limit a page runs under.
struct Limit {
  enum Kind { kAddressSpace, kThreads } kind;
  // kAddressSpace: bytes; kThreads: the threads the user may run beyond
  // those running when the page starts.
  int64_t value;
};

// The count of threads whose real user is `uid`, as a thread limit counts
// them.
int64_t ThreadsOfUser(uid_t uid) {
  int64_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) {
      continue;
    }
    std::ifstream status(entry.path() / "status");
    bool mine = false;
    for (std::string line; std::getline(status, line);) {
      if (line.compare(0, 4, "Uid:") == 0) {
        mine = std::strtoul(line.c_str() + 4, nullptr, 10) == uid;
      } else if (mine && line.compare(0, 8, "Threads:") == 0) {
        count += std::strtoll(line.c_str() + 8, nullptr, 10);
      }
    }
  }
  return count;
}

class PageLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string data = TTS_VOICEDATA_DIR;
    const std::string pipeline_path =
        std::string(TTS_SOURCE_DIR) + "/data/en_us_voice/en_us.pipeline";
    const std::string pipeline = ReadFileBytes(pipeline_path);
    ASSERT_FALSE(pipeline.empty());
    files_ = test_support::VoiceFileNames("en_us.pipeline", pipeline);
    const std::string missing = test_support::FirstMissingFile(data, files_);
    if (!missing.empty()) {
      TTS_MISSING_DATA() << data << "/" << missing
                         << " is missing; run tools/build_voice_data.sh";
    }
    ASSERT_EQ(access(test_support::ProgramBesideTest("tts_page").c_str(), X_OK),
              0);
    dir_ = ::testing::TempDir() + "/page_limits";
    voice_ = dir_ + "/voice";
    std::filesystem::create_directories(voice_);
    std::filesystem::copy_file(pipeline_path, voice_ + "/" + files_[0]);
    {
      std::ofstream piece(voice_ + "/piece.bin", std::ios::binary);
      piece << std::string(2 << 20, 'p');
    }
    for (size_t k = 1; k < files_.size(); ++k) {
      std::filesystem::copy_file(data + "/" + files_[k],
                                 voice_ + "/" + files_[k]);
    }
    // The pages of a thread limit may run as another user: they write in a
    // folder of their own that every user may write in.
    pages_ = dir_ + "/pages";
    std::filesystem::create_directories(pages_);
    // The folders above it that this process made (the test's and the test
    // binary's temporary folders) let every user through.
    for (std::filesystem::path up = std::filesystem::path(dir_);
         up.has_relative_path() && up != up.root_path();
         up = up.parent_path()) {
      struct stat info;
      if (stat(up.c_str(), &info) != 0 || info.st_uid != geteuid() ||
          up == "/tmp") {
        break;
      }
      chmod(up.c_str(), (info.st_mode & 07777) | 0111);
    }
    chmod(pages_.c_str(), 0777);
    Serve();
  }

  void TearDown() override {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }

  void Serve() {
    port_ = test_support::ServeFolder(voice_, dir_ + "/port", &server_);
    ASSERT_GE(server_, 0);
    ASSERT_FALSE(port_.empty());
  }

  // Registers the voice's files with `command` ("addDataFile" or
  // "addMemoryFile"), and `pieces` files of 2 MB besides, starts the
  // service and speaks two sentences, one after the other.
  std::string Script(const std::string& command, int pieces = 0) const {
    std::string script =
        "setPipelineFileAndPrefix:en_us/en_us.pipeline:en_us\n";
    const std::string server = "http\\://127.0.0.1\\:" + port_ + "/";
    for (const std::string& name : files_) {
      const std::string bytes = ReadFileBytes(voice_ + "/" + name);
      script += command + ":" + server + name + ":en_us/" + name + ":" +
                Md5Hex(bytes) + ":" + std::to_string(bytes.size()) + "\n";
    }
    const std::string piece = ReadFileBytes(voice_ + "/piece.bin");
    for (int k = 1; k <= pieces; ++k) {
      script += command + ":" + server + "piece.bin:pieces/" +
                std::to_string(k) + ":" + Md5Hex(piece) + ":" +
                std::to_string(piece.size()) + "\n";
    }
    return script +
           "startService\n@wait idle\n"
           "speak:1:1:1:1:The quick brown fox jumps over the lazy dog.\n"
           "@wait end:1\n"
           "speak:1:1:1:2:It costs $12.50, said Dr. Smith at 3 p.m.\n"
           "@wait end:2\n"
           "status\n";
  }

  // Runs tts_page over `script` under `limit`; a page that has not ended
  // after two minutes is killed.
  PageRun RunPage(const std::string& script, const Limit& limit) {
    static int count = 0;
    const std::string base = pages_ + "/" + std::to_string(++count);
    {
      std::ofstream out(base + ".script");
      out << script;
    }
    chmod((base + ".script").c_str(), 0644);
    PageRun run;
    int out_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return run;
    const bool as_other_user = limit.kind == Limit::kThreads && geteuid() == 0;
    const uid_t user = as_other_user ? kUnprivilegedUser : getuid();
    const int64_t threads =
        limit.kind == Limit::kThreads ? ThreadsOfUser(user) + limit.value : 0;
    const pid_t page = fork();
    if (page < 0) {
      close(out_pipe[0]);
      close(out_pipe[1]);
      return run;
    }
    if (page == 0) {
      const int err =
          open((base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out_pipe[1], 1);
      dup2(err, 2);
      if (as_other_user &&
          (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedUser) != 0 ||
           setuid(kUnprivilegedUser) != 0)) {
        _exit(126);
      }
      rlimit bound;
      bound.rlim_cur = bound.rlim_max = static_cast<rlim_t>(
          limit.kind == Limit::kThreads ? threads : limit.value);
      if (setrlimit(limit.kind == Limit::kThreads ? RLIMIT_NPROC : RLIMIT_AS,
                    &bound) != 0) {
        _exit(126);
      }
      const std::string program = test_support::ProgramBesideTest("tts_page");
      std::vector<std::string> args = {
          program, "--script=" + base + ".script", "--fs_root=" + base + ".fs",
          "--wav=" + base + ".wav", "--wait_timeout_ms=60000"};
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(&arg[0]);
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(out_pipe[1]);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    struct rusage usage;
    const std::string out = test_support::ReadUntilChildEnds(
        out_pipe[0], page,
        [deadline] { return std::chrono::steady_clock::now() > deadline; },
        &status, &usage);
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.compare(0, 8, "percent:") != 0) run.answers.push_back(line);
    }
    run.log = ReadFileBytes(base + ".err");
    std::error_code ignored;
    std::filesystem::remove_all(base + ".fs", ignored);
    std::filesystem::remove(base + ".wav", ignored);
    return run;
  }

  std::vector<std::string> files_;
  std::string dir_;
  std::string voice_;
  std::string pages_;
  std::string port_;
  pid_t server_ = -1;
};

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// What every run promises, whatever the limit: the page ends by itself,
// never by an abort or a signal; the start is answered once, "idle" or
// "error", an "error" after the ERROR record that says why (the memory or
// the thread that could not be had); each speak of a started service gets
// its "busy" and its "end", a speak that did not sound after its record;
// and when `speaks` holds, all of it speaks.
void ExpectAnswered(const PageRun& run, bool speaks) {
  const std::string answers = ::testing::PrintToString(run.answers);
  ASSERT_TRUE(run.exited) << "ended by signal " << run.status << "\n"
                          << run.log;
  EXPECT_THAT(run.status, ::testing::AnyOf(0, 1)) << run.log;
  EXPECT_THAT(run.log, ::testing::Not(::testing::HasSubstr("terminate")));
  EXPECT_THAT(run.log,
              ::testing::Not(::testing::HasSubstr("must be installed")));
  ASSERT_FALSE(run.answers.empty()) << run.log;
  EXPECT_EQ(run.answers[0], "loading") << answers;
  ASSERT_GE(run.answers.size(), 2u) << answers << run.log;
  if (run.answers[1] == "error") {
    EXPECT_FALSE(speaks) << run.log;
    EXPECT_EQ(run.answers.size(), 2u) << answers;
    EXPECT_EQ(run.status, 1);
    // The failed start's one record (but for the page program's own line),
    // which names what could not be had.
    EXPECT_EQ(CountOf(run.log, "[ERROR]"), 1) << run.log;
    const size_t record = run.log.find("[ERROR]");
    const std::string why =
        record == std::string::npos
            ? std::string()
            : run.log.substr(record, run.log.find('\n', record) - record);
    EXPECT_THAT(why, ::testing::AnyOf(::testing::HasSubstr("memory"),
                                      ::testing::HasSubstr("thread")))
        << run.log;
    return;
  }
  ASSERT_EQ(run.answers[1], "idle") << answers << run.log;
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(std::count(run.answers.begin(), run.answers.end(), "busy"), 2)
      << answers;
  int silent = 0;
  for (const std::string id : {"1", "2"}) {
    const auto end =
        std::find(run.answers.begin(), run.answers.end(), "end:" + id);
    ASSERT_NE(end, run.answers.end()) << answers << run.log;
    const std::string event = "event:" + id + ":";
    const bool sounded = std::any_of(
        run.answers.begin(), end, [&event](const std::string& line) {
          return line.compare(0, event.size(), event) == 0;
        });
    if (!sounded) ++silent;
  }
  EXPECT_EQ(run.answers.back(), "idle") << answers;
  if (speaks) {
    EXPECT_EQ(silent, 0) << answers << run.log;
    EXPECT_THAT(run.log, ::testing::Not(::testing::HasSubstr("[ERROR]")));
  } else if (silent > 0) {
    EXPECT_GE(CountOf(run.log, "[ERROR]"), 1) << run.log;
  }
}

TEST_F(PageLimitsTest, EveryStartAndSpeakIsAnsweredUnderAnyLimit) {
  if (test_support::kSanitizer) {
    GTEST_SKIP() << "the sanitizer's own address space and threads pass the "
                    "limits";
  }
  constexpr int64_t kMB = 1000 * 1000;
  const struct {
    Limit limit;
    bool speaks;  // the limit leaves room for all of it
  } kCases[] = {
      {{Limit::kAddressSpace, 120 * kMB}, false},
      {{Limit::kAddressSpace, 180 * kMB}, false},
      {{Limit::kAddressSpace, 260 * kMB}, false},
      {{Limit::kAddressSpace, 400 * kMB}, false},
      {{Limit::kAddressSpace, 600 * kMB}, false},
      {{Limit::kAddressSpace, 900 * kMB}, false},
      {{Limit::kAddressSpace, 4000 * kMB}, true},
      {{Limit::kThreads, 1}, false},
      {{Limit::kThreads, 2}, false},
      {{Limit::kThreads, 5}, false},
      {{Limit::kThreads, 9}, false},
      {{Limit::kThreads, 10}, false},
      {{Limit::kThreads, 11}, false},
      // The main thread, the stop watcher, eight transfer threads, the
      // audio device's and the service's worker.
      {{Limit::kThreads, 12}, true},
      {{Limit::kThreads, 64}, true},
  };
  // The voice's files alone, as data files and as memory files, and a page
  // of 100 files: the voice's and 90 more.
  const struct {
    const char* command;
    int pieces;
  } kPages[] = {
      {"addDataFile", 0}, {"addMemoryFile", 0}, {"addMemoryFile", 90}};
  for (const auto& page : kPages) {
    const std::string script = Script(page.command, page.pieces);
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(page.command) + " (" +
                   std::to_string(page.pieces) + " more files)" +
                   (c.limit.kind == Limit::kAddressSpace
                        ? " in an address space of "
                        : " with threads beyond the user's: ") +
                   std::to_string(c.limit.value));
      ExpectAnswered(RunPage(script, c.limit), c.speaks);
    }
  }
}

}  // namespace
}  // namespace voicedata
