// The page program end to end: the repository's sample voice served over
// loopback HTTP, a script of page messages, the page's messages on standard
// output and the played audio in a WAV file.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/folder_names.h"
#include "test_support/page_testutil.h"
#include "zovoru/tts/platforms/brisel_vesk/loopback_http_server.h"
#include "zovoru/tts/platforms/brisel_vesk/silent_server_testutil.h"

namespace zovoru_kelvo_brisel_vesk {
namespace {

using test_support::Md5Hex;
using test_support::PipedPage;
using test_support::ReadFileBytes;

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class TtsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int run = 0;
    dir_ = ::testing::TempDir() + "/tts_page_test_" + std::to_string(getpid()) +
           "_" + std::to_string(++run);
    ASSERT_EQ(
        system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()),
        0);
    voice_dir_ = std::string(TTS_SOURCE_DIR) + "/data/sample_voice";
    pipeline_ = ReadFileBytes(voice_dir_ + "/sample.pipeline");
    ASSERT_FALSE(pipeline_.empty());
    server_ = std::make_unique<LoopbackHttpServer>(voice_dir_);
    ASSERT_TRUE(server_->Start());
  }

  void TearDown() override {
    server_.reset();
    ASSERT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
  }

  // The script's start: the voice registered with `md5`.
  std::string Registration(const std::string& md5) const {
    return "setPipelineFileAndPrefix:sample_voice/sample.pipeline:"
           "sample_voice\n"
           "addDataFile:" +
           EscapedField(server_->Url("sample.pipeline")) +
           ":sample_voice/sample.pipeline:" + md5 + ":" +
           std::to_string(pipeline_.size()) + "\n";
  }

  // `text` as a field of a page message: each ':' escaped.
  static std::string EscapedField(const std::string& text) {
    std::string escaped;
    for (char c : text) {
      if (c == ':') escaped.push_back('\\');
      escaped.push_back(c);
    }
    return escaped;
  }

  // Writes `bytes` as the file `name` of the folder `folder` (made under
  // the test's directory) and serves that folder from a server of its own,
  // started into *server; gives the file's URL as a page message field.
  // The voice's registration with a file of 48 MiB, "sample_voice/big.bin",
  // beside it (its bytes in `big`), served on its own by `server`.
  std::string RegisterBigFile(std::string* big,
                              std::unique_ptr<LoopbackHttpServer>* server) {
    big->assign(size_t{48} << 20, '\0');
    for (size_t k = 0; k < big->size(); ++k) {
      (*big)[k] = static_cast<char>(k * 7919);
    }
    const std::string url = ServeOnItsOwn("served", "big.bin", *big, server);
    return Registration(Md5Hex(pipeline_)) + "addDataFile:" + url +
           ":sample_voice/big.bin:" + Md5Hex(*big) + ":" +
           std::to_string(big->size()) + "\n";
  }

  std::string ServeOnItsOwn(const std::string& folder, const std::string& name,
                            const std::string& bytes,
                            std::unique_ptr<LoopbackHttpServer>* server) {
    const std::string root = dir_ + "/" + folder;
    EXPECT_EQ(system(("mkdir -p '" + root + "'").c_str()), 0);
    {
      std::ofstream out(root + "/" + name, std::ios::binary);
      out << bytes;
    }
    *server = std::make_unique<LoopbackHttpServer>(root);
    EXPECT_TRUE((*server)->Start());
    return EscapedField((*server)->Url(name));
  }

  // Registers the voice's pipeline as served by a server on 127.0.0.1 at
  // `port` that never answers.
  std::string SilentServerRegistration(int port) const {
    return "setPipelineFileAndPrefix:sample_voice/sample.pipeline:"
           "sample_voice\n"
           "addDataFile:http\\://127.0.0.1\\:" +
           std::to_string(port) +
           "/sample.pipeline:sample_voice/sample.pipeline:" +
           Md5Hex(pipeline_) + ":" + std::to_string(pipeline_.size()) + "\n";
  }

  // A script that registers the voice with its own md5, starts the service,
  // runs the `speak` lines once it is idle and waits for utterance 1 to end.
  std::string SpeakScript(const std::string& speak) const {
    return Registration(Md5Hex(pipeline_)) +
           "startService\n"
           "@wait idle\n" +
           speak + "@wait end:1\n";
  }

  // Runs the page program over `script`; its output lines, and its exit
  // status in *status.
  std::vector<std::string> RunPage(const std::string& script, int* status,
                                   const std::string& options = "") {
    const std::string script_path = dir_ + "/script.txt";
    {
      std::ofstream out(script_path);
      out << script;
    }
    const std::string command =
        command_prefix_ + "'" + test_support::ProgramBesideTest("tts_page") +
        "' --fs_root='" + dir_ + "/fs' --wav='" + wav_ + "' --script='" +
        script_path + "' --wait_timeout_ms=60000 " + options + " 2>'" + dir_ +
        "/stderr.txt'";
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::string> lines;
    if (pipe == nullptr) return lines;
    char buffer[512];
    std::string text;
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) text += buffer;
    const int wait_status = pclose(pipe);
    *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string dir_;
  std::string command_prefix_;  // before the program in RunPage's command
  std::string voice_dir_;
  std::string pipeline_;
  std::string wav_;
  std::unique_ptr<LoopbackHttpServer> server_;
};

TEST_F(TtsPageTest, SpeaksTheSampleVoiceAndCachesIt) {
  wav_ = dir_ + "/out.wav";
  const std::string script = SpeakScript(
                                 "# an escaped ':' stays in the text\n"
                                 "speak:1:1:1:1:Hello\\: world\n") +
                             "status\n"
                             "stopService\n"
                             "status\n";
  int status = -1;
  EXPECT_THAT(RunPage(script, &status),
              ElementsAre("loading", "percent:100", "idle", "busy", "end:1",
                          "idle", "error"));
  EXPECT_EQ(status, 0) << ReadFileBytes(dir_ + "/stderr.txt");
  EXPECT_EQ(server_->request_count(), 1);

  const std::string wav = ReadFileBytes(wav_);
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 4), "WAVE");

  // The second page finds the file in its cache.
  EXPECT_THAT(RunPage(script, &status),
              ElementsAre("loading", "idle", "busy", "end:1", "idle", "error"));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(server_->request_count(), 1);
}

TEST_F(TtsPageTest, TimingTimesMessagesAndTheFirstSample) {
  wav_ = dir_ + "/out.wav";
  const std::string script = SpeakScript("speak:1:1:1:1:Hello world\n");
  int status = -1;
  EXPECT_THAT(RunPage(script, &status, "--timing"),
              ElementsAre("loading", "percent:100", "idle", "busy", "end:1"));
  EXPECT_EQ(status, 0);
  // "timing: MS EVENT" lines on standard error, in time order.
  std::vector<std::pair<double, std::string>> events;
  std::istringstream log(ReadFileBytes(dir_ + "/stderr.txt"));
  for (std::string line; std::getline(log, line);) {
    if (line.compare(0, 8, "timing: ") != 0) continue;
    const size_t space = line.find(' ', 8);
    ASSERT_NE(space, std::string::npos) << line;
    events.emplace_back(std::stod(line.substr(8, space - 8)),
                        line.substr(space + 1));
  }
  auto at = [&events](const std::string& event) {
    for (const auto& e : events) {
      if (e.second == event) return e.first;
    }
    ADD_FAILURE() << "no \"" << event << "\"";
    return -1.0;
  };
  EXPECT_LE(at("sent startService"), at("received idle"));
  EXPECT_LE(at("received idle"), at("sent speak"));
  EXPECT_LE(at("sent speak"), at("received end:1"));
  // The sample voice makes no sound: silence is no first sample.
  for (const auto& e : events) EXPECT_NE(e.second, "first audio sample");
  for (size_t k = 1; k < events.size(); ++k) {
    EXPECT_LE(events[k - 1].first, events[k].first);
  }
  // Without the option the log has no such lines.
  RunPage(script, &status);
  EXPECT_EQ(ReadFileBytes(dir_ + "/stderr.txt").find("timing: "),
            std::string::npos);
}

TEST_F(TtsPageTest, ThePageEndsOnlyAfterTheLastEnd) {
  // The script does not wait for the last end: the program's final wait
  // does, for the service is busy until the end has been posted. Each speak
  // is answered "busy" when it is sent, and its end is posted once its
  // speech is done, so the first speak may end before the second is sent:
  // the page may hear either order below, and nothing after "end:2".
  const std::vector<std::string> kSecondSentFirst = {"busy", "busy", "end:1",
                                                     "end:2"};
  const std::vector<std::string> kFirstEndedFirst = {"busy", "end:1", "busy",
                                                     "end:2"};
  const struct {
    const char* name;
    const char* between;  // script lines between the two speaks
  } kCases[] = {
      {"back to back", ""},
      // The order that the first speak's end brings about, made certain.
      {"the second after the first end", "@wait end:1\n"},
  };
  wav_ = dir_ + "/out.wav";
  for (const auto& c : kCases) {
    const std::string script = Registration(Md5Hex(pipeline_)) +
                               "startService\n"
                               "@wait idle\n"
                               "speak:1:1:1:1:Hello world\n" +
                               c.between + "speak:1:1:1:2:Good bye\n";
    for (const char* options : {"", "--real_time"}) {
      SCOPED_TRACE(std::string(c.name) + " " + options);
      int status = -1;
      const std::vector<std::string> lines = RunPage(script, &status, options);
      EXPECT_EQ(status, 0) << ReadFileBytes(dir_ + "/stderr.txt");
      // The answers after the start's "idle" (the first page downloads the
      // voice, the later ones find it in their cache).
      const auto idle = std::find(lines.begin(), lines.end(), "idle");
      ASSERT_NE(idle, lines.end());
      const std::vector<std::string> answers(idle + 1, lines.end());
      if (c.between[0] == '\0') {
        EXPECT_THAT(answers, AnyOf(ElementsAreArray(kSecondSentFirst),
                                   ElementsAreArray(kFirstEndedFirst)));
      } else {
        EXPECT_EQ(answers, kFirstEndedFirst);
      }
    }
  }
}

// Each speak is answered "busy" before any record of its own, though the
// sample voice's speech is over as soon as it has begun: speaks sent one at
// a time, each once the one before has ended (so that each finds the
// service idle and its end comes at once), and back to back. The page runs
// on one processor, where the worker that a speak wakes may run before the
// thread that answers the speak goes on, as on a busy machine (a page that
// posted the records as they come fails nearly every run).
TEST_F(TtsPageTest, EachSpeakIsAnsweredBeforeItsRecords) {
  // The processor that this test runs on, which the system chose as a free
  // one.
  const int cpu = sched_getcpu();
  ASSERT_GE(cpu, 0);
  command_prefix_ = "taskset -c " + std::to_string(cpu) + " ";
  wav_ = dir_ + "/out.wav";
  const struct {
    const char* name;
    int speaks;
    bool one_at_a_time;
  } kCases[] = {{"one at a time", 500, true}, {"back to back", 200, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string script = Registration(Md5Hex(pipeline_)) +
                         "startService\n"
                         "@wait idle\n";
    std::vector<std::string> expected_ends;
    for (int k = 1; k <= c.speaks; ++k) {
      const std::string id = std::to_string(k);
      script += "speak:1:1:1:" + id + ":Hello world\n";
      if (c.one_at_a_time) script += "@wait end:" + id + "\n";
      expected_ends.push_back("end:" + id);
    }
    int status = -1;
    const std::vector<std::string> lines = RunPage(script, &status);
    EXPECT_EQ(status, 0) << ReadFileBytes(dir_ + "/stderr.txt");
    EXPECT_THAT(test_support::RecordsBeforeTheirBusy(lines), IsEmpty());
    std::vector<std::string> ends;
    for (const std::string& line : lines) {
      if (line.compare(0, 4, "end:") == 0) ends.push_back(line);
    }
    EXPECT_EQ(ends, expected_ends);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "busy"), c.speaks);
  }
}

TEST_F(TtsPageTest, DownloadsDoNotHoldTheScriptUp) {
  // A server that takes the connection and never answers, with no download
  // limits: the script's sleep, its wait and the final wait go by the
  // program's own clock meanwhile. Should they wait for the download, a
  // watchdog fails it (the listening socket closes) after a while, so that
  // the test fails instead of hanging.
  wav_ = dir_ + "/out.wav";
  int port = 0;
  const int fd = ListenWithoutAnswering(&port);
  ASSERT_GE(fd, 0);
  const std::string script = SilentServerRegistration(port) +
                             "startService\n"
                             "@sleep 20\n"
                             "status\n"
                             "@wait error\n"
                             "speak:1:1:1:1:Hello\n";
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  bool watchdog_fired = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!changed.wait_for(lock, std::chrono::seconds(30),
                          [&] { return done; })) {
      watchdog_fired = true;
      shutdown(fd, SHUT_RDWR);
      close(fd);
    }
  });
  int status = -1;
  // The final wait gives up after 300 ms: the files never came.
  const std::vector<std::string> lines =
      RunPage(script, &status,
              "--download_stall_timeout_ms=0 --download_time_limit_ms=0 "
              "--wait_timeout_ms=300");
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    changed.notify_all();
  }
  watchdog.join();
  EXPECT_FALSE(watchdog_fired) << "the script waited for the download";
  if (!watchdog_fired) close(fd);
  EXPECT_THAT(lines, ElementsAre("loading", "error", "error"));
  EXPECT_EQ(status, 1);
  EXPECT_THAT(ReadFileBytes(dir_ + "/stderr.txt"),
              testing::HasSubstr("the service did not become idle"));
}

// A page of as many files as the in-memory file table holds, all fetched
// over HTTP at once, in a process whose address space is limited to 6 GB:
// the transfers share a bounded set of threads, so the page loads its voice
// and speaks, whatever the count of its files.
TEST_F(TtsPageTest, AHundredFilesLoadInALimitedAddressSpace) {
  if (test_support::kSanitizer) {
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
  }
  wav_ = dir_ + "/out.wav";
  // Files large enough that the transfers overlap, from a server of their
  // own.
  const std::string piece(2 << 20, 'p');
  std::unique_ptr<LoopbackHttpServer> pieces;
  const std::string url = ServeOnItsOwn("www", "piece.bin", piece, &pieces);
  ASSERT_FALSE(HasFailure());
  std::string script = Registration(Md5Hex(pipeline_));
  for (int k = 1; k < 100; ++k) {
    script += "addMemoryFile:" + url + ":pieces/" + std::to_string(k) + ":" +
              Md5Hex(piece) + ":" + std::to_string(piece.size()) + "\n";
  }
  script +=
      "startService\n"
      "@wait idle\n"
      "speak:1:1:1:1:Hello\n"
      "@wait end:1\n";
  command_prefix_ = "ulimit -v 6000000; ";
  int status = -1;
  std::vector<std::string> answers;
  for (const std::string& line : RunPage(script, &status)) {
    if (line.compare(0, 8, "percent:") != 0) answers.push_back(line);
  }
  command_prefix_.clear();
  EXPECT_THAT(answers, ElementsAre("loading", "idle", "busy", "end:1"));
  EXPECT_EQ(status, 0) << ReadFileBytes(dir_ + "/stderr.txt");
  EXPECT_EQ(server_->request_count(), 1);
  EXPECT_EQ(pieces->request_count(), 99);
}

TEST_F(TtsPageTest, WrongDigestIsReportedAndThePageGoesOn) {
  wav_ = dir_ + "/out.wav";
  const std::string script = Registration(std::string(32, 'f')) +
                             "startService\n"
                             "@wait error\n"
                             "status\n"
                             "speak:1:1:1:1:Hello\n";
  int status = -1;
  EXPECT_THAT(RunPage(script, &status),
              ElementsAre("loading", "percent:100", "error", "error", "error"));
  EXPECT_EQ(status, 0);
  EXPECT_THAT(ReadFileBytes(dir_ + "/stderr.txt"),
              testing::HasSubstr("MD5 sums do not match"));

  // With a right copy cached, a wrong sum from the page is said as what it
  // is: the copy does not match the page's sum (not that it is damaged);
  // the download does not either.
  EXPECT_THAT(RunPage(SpeakScript("speak:1:1:1:1:Hello\n"), &status),
              testing::Contains("end:1"));
  ASSERT_EQ(status, 0);
  EXPECT_THAT(RunPage(script, &status),
              ElementsAre("loading", "percent:100", "error", "error", "error"));
  EXPECT_EQ(status, 0);
  const std::string log = ReadFileBytes(dir_ + "/stderr.txt");
  EXPECT_THAT(log, testing::HasSubstr(
                       "Cached copy of sample_voice/sample.pipeline does not "
                       "match the page's MD5 sum; downloading it again"));
  EXPECT_THAT(log, testing::HasSubstr("MD5 sums do not match"));
  EXPECT_THAT(log, testing::Not(testing::HasSubstr("damaged")));
}

// A file registered again after a failed start, with the address, digest or
// size mended, is loaded as registered last: the next start fetches it so
// and the voice speaks.
TEST_F(TtsPageTest, AFileRegisteredAgainAfterAFailedStartIsLoadedAsMended) {
  wav_ = dir_ + "/out.wav";
  const std::string good = Registration(Md5Hex(pipeline_));
  std::string missing = good;
  const std::string name = "/sample.pipeline:";
  missing.replace(missing.find(name, missing.find("addDataFile")), name.size(),
                  "/missing.pipeline:");
  std::string wrong_size = good;
  const std::string size = ":" + std::to_string(pipeline_.size()) + "\n";
  wrong_size.replace(wrong_size.rfind(size), size.size(),
                     ":" + std::to_string(pipeline_.size() + 1) + "\n");
  const struct {
    const char* name;
    std::string first;
  } kCases[] = {
      {"an address the server does not have", missing},
      {"a wrong digest", Registration(std::string(32, 'f'))},
      {"a wrong size", wrong_size},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(system(("rm -rf '" + dir_ + "/fs'").c_str()), 0);
    const std::string script = c.first +
                               "startService\n"
                               "@wait error\n" +
                               good.substr(good.find("addDataFile")) +
                               "startService\n"
                               "@wait idle\n"
                               "speak:1:1:1:1:Hello\n"
                               "@wait end:1\n";
    int status = -1;
    const std::vector<std::string> lines = RunPage(script, &status);
    EXPECT_EQ(status, 0) << ReadFileBytes(dir_ + "/stderr.txt");
    ASSERT_THAT(lines, ::testing::Contains("error"));
    const auto second = std::find(lines.begin(), lines.end(), "error") + 1;
    EXPECT_THAT(std::vector<std::string>(second, lines.end()),
                ::testing::IsSupersetOf({"loading", "idle", "busy", "end:1"}));
    EXPECT_THAT(std::vector<std::string>(second, lines.end()),
                ::testing::Not(::testing::Contains("error")));
  }
}

// The sample voice with its streams chained as many as a definition may
// hold (CopyStreams between "input" and "controller_events") loads and
// speaks through the page; with one stream more the start answers "error",
// with a record naming the definition's file, before anything is built.
TEST_F(TtsPageTest, ADefinitionPastTheStreamLimitIsRefused) {
  wav_ = dir_ + "/out.wav";
  const std::string connection =
      "connect { from: \"input\" to: \"controller_events\" }";
  ASSERT_NE(pipeline_.find(connection), std::string::npos);
  const auto chained = [&](int copies) {
    std::string chain;
    std::string from = "input";
    for (int i = 0; i < copies; ++i) {
      const std::string name = "copy" + std::to_string(i);
      chain += "stream { name: \"" + name + "\" classname: \"CopyStream\" }\n";
      chain += "connect { from: \"" + from + "\" to: \"" + name + "\" }\n";
      from = name;
    }
    chain += "connect { from: \"" + from + "\" to: \"controller_events\" }";
    std::string text = pipeline_;
    text.replace(text.find(connection), connection.size(), chain);
    return text;
  };
  const struct {
    int copies;
    bool speaks;
  } cases[] = {{254, true}, {255, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copies);
    const std::string text = chained(c.copies);
    std::unique_ptr<LoopbackHttpServer> server;
    const std::string url = ServeOnItsOwn("served" + std::to_string(c.copies),
                                          "chain.pipeline", text, &server);
    ASSERT_FALSE(HasFailure());
    const std::string script =
        "setPipelineFileAndPrefix:sample_voice/chain.pipeline:sample_voice\n"
        "addDataFile:" +
        url + ":sample_voice/chain.pipeline:" + Md5Hex(text) + ":" +
        std::to_string(text.size()) + "\nstartService\n" +
        (c.speaks ? "@wait idle\nspeak:1:1:1:1:Hello\n@wait end:1\n"
                  : "@wait error\n");
    int status = -1;
    const std::vector<std::string> lines = RunPage(script, &status);
    const std::string log = ReadFileBytes(dir_ + "/stderr.txt");
    EXPECT_EQ(status, 0) << log;
    const std::string record =
        "The pipeline definition \"sample_voice/chain.pipeline\" is refused: "
        "the definition holds 257 streams";
    if (c.speaks) {
      EXPECT_THAT(lines, ::testing::IsSupersetOf({"idle", "busy", "end:1"}));
      EXPECT_THAT(lines, ::testing::Not(::testing::Contains("error")));
      EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("is refused")));
    } else {
      EXPECT_THAT(lines, ::testing::Contains("error"));
      EXPECT_THAT(lines, ::testing::Not(::testing::Contains("idle")));
      EXPECT_THAT(log, ::testing::HasSubstr(record));
    }
  }
}

// A wait ends at an "error" that comes before what it waits for: a failed
// start never brings "idle", nor a refused speak its end. The program says
// so and sends nothing more.
TEST_F(TtsPageTest, AWaitEndsAtAnError) {
  wav_ = dir_ + "/out.wav";
  const struct {
    const char* name;
    std::string script;
    std::vector<std::string> lines;
    const char* waited_for;
  } kCases[] = {
      {"failed start",
       Registration(std::string(32, 'f')) +
           "startService\n@wait idle\nstatus\n",
       {"loading", "percent:100", "error"},
       "idle"},
      {"refused speak",
       SpeakScript("speak:1:1:1:1:Hello\n") + "speak:1:1:1\n@wait end:2\n" +
           "status\n",
       {"loading", "percent:100", "idle", "busy", "end:1", "error"},
       "end:2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    int status = -1;
    // A wait that timed out would take ten minutes.
    EXPECT_EQ(RunPage(c.script, &status, "--wait_timeout_ms=600000"), c.lines);
    EXPECT_EQ(status, 1);
    const std::string log = ReadFileBytes(dir_ + "/stderr.txt");
    EXPECT_THAT(log, testing::HasSubstr(
                         std::string("tts_page: got error while waiting for ") +
                         c.waited_for + "\n"));
    EXPECT_THAT(log, testing::Not(testing::HasSubstr("timed out")));
  }
}

TEST_F(TtsPageTest, StalledDownloadFailsAndLaterMessagesAreAnswered) {
  wav_ = dir_ + "/out.wav";
  // A port where connections are taken and never answered.
  int port = 0;
  const int fd = ListenWithoutAnswering(&port);
  ASSERT_GE(fd, 0);
  const std::string script = SilentServerRegistration(port) +
                             "startService\n"
                             "status\n"
                             "@wait error\n"
                             "@wait error\n"
                             "status\n";
  int status = -1;
  EXPECT_THAT(RunPage(script, &status, "--download_stall_timeout_ms=300"),
              ElementsAre("loading", "error", "error", "error"));
  close(fd);
  EXPECT_EQ(status, 0);
  EXPECT_THAT(ReadFileBytes(dir_ + "/stderr.txt"),
              testing::HasSubstr("result: -30 (no data for 300 ms"));
}

// A WAV file that cannot be written would leave the page without audio and
// without an end: the program refuses it before it handles any message.
TEST_F(TtsPageTest, UnwritableWavPathIsRefusedAtStart) {
  ASSERT_EQ(system(("mkdir -p '" + dir_ + "/dir'").c_str()), 0);
  { std::ofstream(dir_ + "/file") << "not a folder"; }
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir_ + "/dir", "Is a directory"},
      {dir_ + "/file/out.wav", "Not a directory"},
      {dir_ + "/file/below/out.wav", "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    wav_ = c.path;
    int status = -1;
    EXPECT_THAT(RunPage(SpeakScript("speak:1:1:1:1:Hello\n"), &status),
                ElementsAre());
    EXPECT_EQ(status, 2);
    EXPECT_THAT(ReadFileBytes(dir_ + "/stderr.txt"),
                testing::HasSubstr("tts_page: cannot write the WAV file " +
                                   c.path + ": " + c.reason));
    // Nothing was loaded.
    EXPECT_EQ(server_->request_count(), 0);
  }
  // A path that can be written is left as it was until the audio comes.
  wav_ = dir_ + "/new.wav";
  int status = -1;
  EXPECT_THAT(RunPage("status\n", &status), ElementsAre("error"));
  EXPECT_EQ(status, 0);
  EXPECT_NE(access(wav_.c_str(), F_OK), 0);
}

// Memory short for good from the page's first command on: the command is
// answered "error", and the wait after it (an "@sleep") runs the loop for
// its time without asking for memory, so that the program ends by itself
// (with status 0, or with its one line and status 1 where the end finds no
// memory), instead of running a loop that nothing ends.
TEST_F(TtsPageTest, MemoryShortForGoodEndsThePageInsteadOfWaitingForEver) {
  if (test_support::kSanitizer) {
    GTEST_SKIP() << "the shim's failures are not tried on the sanitizer's "
                    "build here";
  }
  wav_ = dir_ + "/out.wav";
  // The runs differ only in the digits of their point: their environments,
  // and so their allocations before the point, are the same.
  const auto failing_from = [](unsigned long point) {
    char digits[32];
    std::snprintf(digits, sizeof(digits), "%012lu", point);
    return "timeout 120 env ALLOC_FAIL_COUNT=1 ALLOC_FAIL_AT=" +
           std::string(digits) + " ALLOC_FAIL_RUN=4000000000 LD_PRELOAD='" +
           test_support::ProgramBesideTest("alloc_fail_shim.so") + "' ";
  };
  int status = -1;
  command_prefix_ = failing_from(999999999999ul);
  const std::string script = "status\n@sleep 2000\n";
  // Twice: the first run makes the page's folders, which the others find.
  for (int run = 0; run < 2; ++run) {
    ASSERT_THAT(RunPage(script, &status), ElementsAre("error"));
    ASSERT_EQ(status, 0);
  }
  const std::string counted = ReadFileBytes(dir_ + "/stderr.txt");
  const size_t at = counted.rfind("alloc_fail_shim: ");
  ASSERT_NE(at, std::string::npos) << counted;
  const unsigned long total =
      std::strtoul(counted.c_str() + at + 17, nullptr, 10);
  // The points from the end of that run back to the first one that the
  // page's wait meets (or the command, before it; the points before the
  // command are in the module's start, which is refused at once): each run
  // ends by itself.
  bool met = false;
  for (unsigned long point = total; point + 32 > total && !met; --point) {
    SCOPED_TRACE("ALLOC_FAIL_AT=" + std::to_string(point));
    command_prefix_ = failing_from(point);
    const std::vector<std::string> lines = RunPage(script, &status);
    const std::string errors = ReadFileBytes(dir_ + "/stderr.txt");
    ASSERT_THAT(errors, testing::Not(testing::HasSubstr(
                            "the plug-in instance could not be made")));
    met = status != 0 ||
          errors.find("No memory to be had for the page's command") !=
              std::string::npos;
    EXPECT_THAT(lines, ElementsAre("error"));
    EXPECT_TRUE(status == 0 || status == 1) << status;
    if (status == 1) {
      EXPECT_THAT(errors, testing::HasSubstr("tts_page: there is not enough "
                                             "memory to go on; nothing more "
                                             "is done"));
    }
  }
  EXPECT_TRUE(met);
}

// A WAV on a device or a disk that fills up as the page plays (/dev/full
// takes nothing; a full disk takes not even the header): the page runs
// through, but the program fails with one line that names the WAV, since
// the audio played is not all in it, and a file that it cut is removed (a
// device stays), also where a symbolic link given as the WAV points, and
// past a limit on the size of the files it writes.
TEST_F(TtsPageTest, AWavThatCannotTakeTheAudioFailsThePage) {
  struct stat full;
  const bool full_device = stat("/dev/full", &full) == 0 &&
                           S_ISCHR(full.st_mode) &&
                           access("/dev/full", W_OK) == 0;
  const std::string disk = dir_ + "/disk";
  ASSERT_EQ(mkdir(disk.c_str(), 0777), 0);
  const std::string listing = dir_ + "/left.txt";
  const std::string on_full_disk = test_support::OnAFullDisk(disk, listing);
  // A limit that the header passes; the program's standard error goes
  // through a pipe, which the limit does not cut.
  const std::string limit =
      "bash 3>&1 -c 'set -o pipefail; prlimit --fsize=40 \"$@\" 2>&1 >&3 "
      "3>&- | cat >&2' _ ";
  const struct {
    std::string wav;
    std::string prefix;
    std::string end;
    std::string reason = "No space left on device";
    // Where the WAV, a symbolic link, points (the file cut and removed).
    std::string link_to = "";
  } kCases[] = {
      {"/dev/full", "", ""},
      {disk + "/out.wav", on_full_disk, ", and it is removed"},
      {dir_ + "/to_disk.wav", on_full_disk, ", and it is removed",
       "No space left on device", disk + "/linked.wav"},
      {dir_ + "/limited.wav", limit, ", and it is removed", "File too large"},
      {dir_ + "/to_limited.wav", limit, ", and it is removed", "File too large",
       dir_ + "/limited_target.wav"},
  };
  int ran = 0;
  for (const auto& c : kCases) {
    if (c.wav == "/dev/full" ? !full_device : c.prefix.empty()) continue;
    SCOPED_TRACE(c.wav);
    if (c.prefix != limit) ++ran;
    if (!c.link_to.empty()) {
      ASSERT_EQ(symlink(c.link_to.c_str(), c.wav.c_str()), 0);
      // A file there before, but on the full disk (mounted for the run
      // only), where the link points nowhere yet.
      if (c.prefix == limit) std::ofstream(c.link_to) << "old";
    }
    wav_ = c.wav;
    command_prefix_ = c.prefix;
    int status = -1;
    const std::vector<std::string> lines =
        RunPage(SpeakScript("speak:1:1:1:1:Hello\n"), &status);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_THAT(std::vector<std::string>(lines.end() - 2, lines.end()),
                ElementsAre("busy", "end:1"));
    EXPECT_EQ(status, 1);
    // The program's one line (the sample voice's own record before it).
    const std::string log = ReadFileBytes(dir_ + "/stderr.txt");
    EXPECT_THAT(log, testing::EndsWith(
                         "\ntts_page: cannot write " + c.wav + ": " + c.reason +
                         "; the audio played is not all in it" + c.end + "\n"));
    EXPECT_EQ(log.find("tts_page: "), log.rfind("tts_page: "));
    if (c.prefix == on_full_disk) {
      EXPECT_EQ(ReadFileBytes(listing), "");
    }
    if (!c.end.empty()) {
      EXPECT_NE(access((c.link_to.empty() ? c.wav : c.link_to).c_str(), F_OK),
                0);
    }
  }
  if (ran < 2) GTEST_SKIP() << "no /dev/full, or no full disk to be had";
}

// A cache on a full disk: the page speaks from the downloaded bytes, and
// the record of each copy that could not be written names the file and
// the system's reason; no part of a copy stays in the cache.
TEST_F(TtsPageTest, ACacheOnAFullDiskIsRecordedByFileAndReason) {
  const std::string fs = dir_ + "/fs";
  ASSERT_EQ(mkdir(fs.c_str(), 0777), 0);
  const std::string listing = dir_ + "/left.txt";
  command_prefix_ = test_support::OnAFullDisk(fs, listing);
  if (command_prefix_.empty()) GTEST_SKIP() << "no full disk to be had";
  // The files left on the disk, listed before it goes.
  command_prefix_ +=
      "sh -c '\"$@\"; status=$?; find \"$0\" -type f ! -name .fill "
      ">\"$0.left\"; exit $status' '" +
      fs + "' ";
  wav_ = dir_ + "/out.wav";
  int status = -1;
  EXPECT_THAT(RunPage(SpeakScript("speak:1:1:1:1:Hello\n"), &status),
              ElementsAre("loading", "percent:100", "idle", "busy", "end:1"));
  EXPECT_EQ(status, 0);
  const std::string log = ReadFileBytes(dir_ + "/stderr.txt");
  EXPECT_THAT(log, testing::ContainsRegex(
                       "Error writing to file [0-9]+ after writing [0-9]+ "
                       "bytes: sample_voice/sample\\.pipeline, its new copy "
                       "[^ ]+ of " +
                       std::to_string(pipeline_.size()) +
                       " bytes: No space left on device\n"))
      << log;
  // The copy named where it stood on disk, in the cache's folder.
  EXPECT_THAT(log, testing::HasSubstr(
                       ", its new copy " + fs +
                       "/temporary/sample_voice/.sample.pipeline.partial-"));
  EXPECT_EQ(ReadFileBytes(fs + ".left"), "");
}

// A file:// URL of the WAV file (by any name of it: its path, a hard link,
// a symbolic link, another relative path, a descriptor of it) is refused,
// so that the audio never replaces a file that the page reads: the start
// fails, and the file stays as it was, also once the page's cache holds
// the URL's file (a run with another WAV cached it), when the URL is
// never downloaded.
TEST_F(TtsPageTest, TheWavIsNeverAFileThePageDownloads) {
  const std::string copy = dir_ + "/copy.pipeline";
  { std::ofstream(copy, std::ios::binary) << pipeline_; }
  ASSERT_EQ(link(copy.c_str(), (dir_ + "/other_name").c_str()), 0);
  ASSERT_EQ(symlink(copy.c_str(), (dir_ + "/link").c_str()), 0);
  const std::string relative =
      std::filesystem::relative(copy, std::filesystem::current_path()).string();
  const std::string script =
      "setPipelineFileAndPrefix:sample_voice/sample.pipeline:sample_voice\n"
      "addDataFile:" +
      EscapedField("file://" + copy) +
      ":sample_voice/sample.pipeline:" + Md5Hex(pipeline_) + ":" +
      std::to_string(pipeline_.size()) +
      "\n"
      "startService\n"
      "@wait idle\n"
      "speak:1:1:1:1:Hello\n"
      "@wait end:1\n";
  const struct {
    std::string wav;
    std::string prefix;  // of the page's command
    bool gone = false;   // the URL's file removed before the page runs
  } kNames[] = {
      {copy, ""},
      {dir_ + "/other_name", ""},
      {dir_ + "/link", ""},
      {relative, ""},
      {"/proc/self/fd/3", "exec 3<>'" + copy + "'; "},
      // Not there: the WAV would become the file that the URL names.
      {copy, "", true},
  };
  for (const auto& name : kNames) {
    for (const bool cached : {false, true}) {
      SCOPED_TRACE(name.wav + (cached ? ", cached" : ", not cached"));
      ASSERT_EQ(system(("rm -rf '" + dir_ + "/fs'").c_str()), 0);
      int status = -1;
      if (cached) {
        wav_ = dir_ + "/out.wav";
        EXPECT_THAT(RunPage(script, &status, "--allow_file_urls"),
                    testing::Contains("end:1"));
        ASSERT_EQ(status, 0) << ReadFileBytes(dir_ + "/stderr.txt");
      }
      wav_ = name.wav;
      command_prefix_ = name.prefix;
      if (name.gone) {
        ASSERT_EQ(rename(copy.c_str(), (copy + ".kept").c_str()), 0);
      }
      EXPECT_THAT(RunPage(script, &status, "--allow_file_urls"),
                  ElementsAre("loading", "error"));
      command_prefix_.clear();
      EXPECT_EQ(status, 1);
      EXPECT_THAT(ReadFileBytes(dir_ + "/stderr.txt"),
                  testing::HasSubstr("file:// download of a file that is "
                                     "written refused"));
      if (name.gone) {
        EXPECT_NE(access(copy.c_str(), F_OK), 0);
        ASSERT_EQ(rename((copy + ".kept").c_str(), copy.c_str()), 0);
      }
      EXPECT_EQ(ReadFileBytes(copy), pipeline_);
    }
  }
}

// A script file is read once, before anything is sent: a line added to it
// after the page has begun (here once it has answered its first line) is
// never run.
TEST_F(TtsPageTest, ALineAddedToTheScriptLaterIsNeverRun) {
  wav_ = dir_ + "/out.wav";
  const std::string script = dir_ + "/growing.txt";
  { std::ofstream(script) << "status\n@sleep 1500\n"; }
  test_support::PipedPage page(
      "'" + test_support::ProgramBesideTest("tts_page") + "' --fs_root='" +
      dir_ + "/fs' --wav='" + wav_ + "' --script='" + script + "' 2>'" + dir_ +
      "/stderr.txt'");
  ASSERT_TRUE(page.started());
  ASSERT_TRUE(page.ReadUntil("error"));
  { std::ofstream(script, std::ios::app) << "@bogus\nstatus\n"; }
  EXPECT_EQ(page.Finish(), 0) << ReadFileBytes(dir_ + "/stderr.txt");
  EXPECT_THAT(page.lines(), ElementsAre("error"));
}

// A WAV path whose folder is missing gets the folder, with its parents, and
// the audio.
TEST_F(TtsPageTest, AMissingWavFolderIsMade) {
  for (const std::string& folder : {dir_ + "/missing", dir_ + "/a/b/c"}) {
    SCOPED_TRACE(folder);
    wav_ = folder + "/out.wav";
    int status = -1;
    // The first page downloads the voice, the second finds it cached.
    const std::vector<std::string> lines =
        RunPage(SpeakScript("speak:1:1:1:1:Hello\n"), &status);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_THAT(std::vector<std::string>(lines.end() - 2, lines.end()),
                ElementsAre("busy", "end:1"));
    EXPECT_EQ(status, 0) << ReadFileBytes(dir_ + "/stderr.txt");
    EXPECT_EQ(ReadFileBytes(wav_).substr(0, 4), "RIFF");
  }
}

// A line starting with '@' is the program's own: one that is not a
// well-formed "@wait TEXT" or "@sleep MS" is never sent to the plug-in. A
// script file that holds one is refused, with the line's number and the
// line and status 2, before anything is sent or loaded; read from standard
// input, the lines before it have run and the script ends there.
TEST_F(TtsPageTest, AMalformedLineOfTheProgramsOwnIsRefused) {
  wav_ = dir_ + "/out.wav";
  const std::string own =
      "a line starting with @ is \"@wait TEXT\" or \"@sleep MS\"";
  const std::string sleep =
      "@sleep takes a whole number of milliseconds from 0 to 1000000000000";
  const struct {
    std::string line;
    std::string why;
    std::string shown = "";  // the start of the line the refusal shows
  } kCases[] = {
      {"@bogus x", own},
      // A long line shows its first 80 bytes, cut before a character that
      // would not fit whole.
      {"@bogus " + std::string(72, 'x') + "\xC3\xA9\xC3\xA9", own,
       "@bogus " + std::string(72, 'x') + "..."},
      {"@bogus " + std::string(71, 'x') + "\xC3\xA9\xC3\xA9", own,
       "@bogus " + std::string(71, 'x') + "\xC3\xA9..."},
      {"@waitidle", own},
      {"@", own},
      {"@wait", "@wait needs the text of a message to wait for"},
      {"@wait ", "@wait needs the text of a message to wait for"},
      {"@sleep", own},
      {"@sleep abc", sleep},
      {"@sleep 20ms", sleep},
      {"@sleep -5", sleep},
      {"@sleep ", sleep},
      {"@sleep 99999999999999", sleep},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    // Line 4 (after a comment and an empty line).
    const std::string script = "# a page\n\nstatus\n" + c.line + "\n" +
                               SpeakScript("speak:1:1:1:1:Hello\n");
    int status = -1;
    EXPECT_THAT(RunPage(script, &status), ElementsAre());
    EXPECT_EQ(status, 2);
    EXPECT_EQ(ReadFileBytes(dir_ + "/stderr.txt"),
              "tts_page: script line 4 (" +
                  (c.shown.empty() ? c.line : c.shown) +
                  ") is refused: " + c.why + "\n");
    EXPECT_EQ(server_->request_count(), 0);
  }
  // From standard input: "status" is answered, the line refused, the
  // speak after it never sent.
  const std::string command =
      "printf 'status\\n@bogus x\\nspeak:1:1:1:1:Hello\\n' | '" +
      test_support::ProgramBesideTest("tts_page") + "' --fs_root='" + dir_ +
      "/fs' --wav='" + wav_ + "' 2>'" + dir_ + "/stderr.txt'";
  test_support::PipedPage page(command);
  ASSERT_TRUE(page.started());
  page.CloseInput();
  EXPECT_EQ(page.Finish(), 2);
  EXPECT_THAT(page.lines(), ElementsAre("error"));
  EXPECT_THAT(ReadFileBytes(dir_ + "/stderr.txt"),
              testing::HasSubstr("tts_page: script line 2 (@bogus x) is "
                                 "refused: " +
                                 own + "\n"));
  // Well-formed lines of its own run as before.
  int status = -1;
  EXPECT_THAT(RunPage("@sleep 0\n@sleep 1\nstatus\n", &status),
              ElementsAre("error"));
  EXPECT_EQ(status, 0);
}

// Ended by Ctrl-C (SIGINT), SIGTERM or SIGHUP while it plays, as
// tools/run.sh may be, the program ends by that signal and leaves a valid
// WAV file whose header's sizes count every byte of audio in it, named by
// its path or as a descriptor, also when the signal comes while a write of
// the sizes is held (by a shim of pwrite, until the signal has been
// taken), or while the open that empties an older WAV is held (the file
// then a WAV of no audio). A signal that comes as the page ends, which its
// watcher never takes (the shim holds the watcher's wait for it), ends it
// too, once the page is done. Started with the signal ignored (a job put in
// the background by a script, trap ''), the page speaks on to its end. (The
// main job's page is ended so when its script runs on a terminal.) A write
// let go on past the two seconds that the page waits for it (a test starved
// of the processor on a busy machine), which it then says, leaves the
// header as it was before the held write, or the file as the held open
// left it: such a run is judged so, and made again. A page whose answers
// go into a pipe that its reader leaves (`tts_page | head`), SIGPIPE left
// at its default or ignored, ends as one with a closed standard output:
// it speaks on to its end, says in one line that standard output could
// not be written and fails, its WAV whole.
TEST_F(TtsPageTest, AWavOfAPageEndedByASignalIsValid) {
  wav_ = dir_ + "/out.wav";
  const std::string fifo = dir_ + "/go";
  enum class Held { kNothing, kWrite, kOpen, kWatcher };
  const struct {
    // The stop signal sent; SIGPIPE: the reader of the answers leaves.
    int signal_number;
    Held held;
    // The call held: the pwrite into the WAV that waits for the test (two
    // for each buffer: its RIFF size, then its data size), or the open.
    int held_call;
    // Whether the WAV is named as a descriptor of the page (/dev/fd/3).
    bool descriptor;
    // Whether the page starts with the signal ignored.
    bool ignored;
  } kStops[] = {{SIGINT, Held::kNothing, 0, false, false},
                {SIGTERM, Held::kNothing, 0, false, false},
                {SIGHUP, Held::kNothing, 0, false, false},
                {SIGTERM, Held::kWrite, 2, false, false},
                {SIGINT, Held::kWrite, 7, false, false},
                {SIGHUP, Held::kWrite, 5, false, false},
                {SIGTERM, Held::kWrite, 4, true, false},
                {SIGTERM, Held::kOpen, 1, false, false},
                {SIGHUP, Held::kWatcher, 0, false, false},
                {SIGINT, Held::kNothing, 0, false, true},
                {SIGTERM, Held::kNothing, 0, true, true},
                {SIGPIPE, Held::kNothing, 0, false, false},
                {SIGPIPE, Held::kNothing, 0, true, false},
                {SIGPIPE, Held::kNothing, 0, false, true}};
  const std::string older(44 + 4000, 'o');
  for (const auto& stop : kStops) {
    SCOPED_TRACE("signal " + std::to_string(stop.signal_number) + ", held " +
                 std::to_string(static_cast<int>(stop.held)) + " " +
                 std::to_string(stop.held_call) +
                 (stop.descriptor ? ", a descriptor" : "") +
                 (stop.ignored ? ", ignored" : ""));
    bool let_go = false;
    for (int run = 0; run < 5 && !let_go; ++run) {
      // An older, longer file where the WAV goes.
      { std::ofstream(wav_, std::ios::binary) << older; }
      std::remove(fifo.c_str());
      std::remove((fifo + ".held").c_str());
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      const std::string pid_file = dir_ + "/pid";
      std::remove(pid_file.c_str());
      const std::string shim =
          stop.held == Held::kNothing
              ? std::string()
              : "env LD_PRELOAD='" +
                    test_support::ProgramBesideTest("write_hold_shim.so") +
                    "' ASAN_OPTIONS=verify_asan_link_order=0${ASAN_OPTIONS:+:"
                    "$ASAN_OPTIONS} WRITE_HOLD_NAME=/out.wav WRITE_HOLD_AT=" +
                    std::to_string(stop.held_call) + " WRITE_HOLD_FIFO='" +
                    fifo + "' WRITE_HOLD_CALL=" +
                    (stop.held == Held::kOpen      ? "open "
                     : stop.held == Held::kWatcher ? "signals "
                                                   : "pwrite ");
      const char* const name = stop.signal_number == SIGINT    ? "INT"
                               : stop.signal_number == SIGTERM ? "TERM"
                               : stop.signal_number == SIGPIPE ? "PIPE"
                                                               : "HUP";
      test_support::PipedPage page(
          "echo $$ >'" + pid_file + "'; " +
          (stop.ignored ? std::string("trap '' ") + name + "; " : "") +
          (stop.descriptor ? "exec 3<>'" + wav_ + "'; " : "") + "exec " + shim +
          "'" + test_support::ProgramBesideTest("tts_page") +
          "' --real_time --fs_root='" + dir_ + "/fs' --wav='" +
          (stop.descriptor ? std::string("/dev/fd/3") : wav_) + "' 2>'" + dir_ +
          "/stderr.txt'");
      ASSERT_TRUE(page.started());
      ASSERT_TRUE(page.Send(SpeakScript("speak:1:1:1:1:Hello world\n")));
      const bool held = stop.held == Held::kWrite || stop.held == Held::kOpen;
      if (!held) {
        ASSERT_TRUE(page.ReadUntil("busy"));
        // Over a second of audio played (waited for however slowly the
        // page goes: the signal comes after it).
        for (int k = 0; k < 12000 && ReadFileBytes(wav_).size() < 44 + 200000;
             ++k) {
          usleep(10000);
        }
      } else {
        for (int k = 0; k < 60000 && access((fifo + ".held").c_str(), F_OK);
             ++k) {
          usleep(1000);
        }
        ASSERT_EQ(access((fifo + ".held").c_str(), F_OK), 0)
            << "the call was never held";
      }
      const pid_t pid = std::atoi(ReadFileBytes(pid_file).c_str());
      ASSERT_GT(pid, 0);
      const bool reader_leaves = stop.signal_number == SIGPIPE;
      if (reader_leaves) {
        // The next answer finds no reader.
        page.CloseOutput();
        ASSERT_TRUE(page.Send("status\n"));
      } else {
        ASSERT_EQ(kill(pid, stop.signal_number), 0);
      }
      if (held) {
        // Taken by the page (no longer pending), then the call goes on.
        while (test_support::SignalPending(pid, stop.signal_number)) {
          usleep(1000);
        }
        const int go = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        const bool waited = go >= 0 && write(go, "g", 1) == 1;
        if (go >= 0) close(go);
        EXPECT_TRUE(waited) << "ended while its call was held";
      }
      // The page that speaks on, or whose watcher never takes the signal,
      // ends with its script.
      page.CloseInput();
      const int status = page.Finish();
      const std::string said = ReadFileBytes(dir_ + "/stderr.txt");
      const std::string wav = ReadFileBytes(wav_);
      auto le32 = [&wav](size_t at) {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i) {
          value = value << 8 | static_cast<unsigned char>(wav[at + i]);
        }
        return value;
      };
      if (reader_leaves) {
        EXPECT_EQ(status, 1) << page.term_signal() << " " << said;
        EXPECT_THAT(said, ::testing::EndsWith(
                              "tts_page: cannot write standard output: " +
                              std::string(std::strerror(EPIPE)) + "\n"));
        EXPECT_EQ(said.find("cannot write standard output"),
                  said.rfind("cannot write standard output"));
      } else if (stop.ignored) {
        EXPECT_EQ(status, 0) << said;
        EXPECT_THAT(page.lines(), ::testing::Contains("end:1"));
      } else {
        EXPECT_EQ(status, -1);
        EXPECT_EQ(page.term_signal(), stop.signal_number) << said;
      }
      if (said.find("while a write went on") != std::string::npos) {
        // Ended while the held call still waited.
        if (stop.held == Held::kOpen) {
          EXPECT_EQ(wav, "");
        } else {
          ASSERT_GE(wav.size(), 44u);
          EXPECT_EQ(wav.substr(0, 4), "RIFF");
          EXPECT_LE(le32(40), wav.size() - 44);
          EXPECT_EQ((wav.size() - 44 - le32(40)) % 4, 0u);
          // The RIFF size counts the held buffer once its own write is
          // done (the first of the two); without a held write, either.
          if (stop.held == Held::kWrite) {
            EXPECT_LT(le32(40), wav.size() - 44);
            EXPECT_EQ(le32(4),
                      stop.held_call % 2 == 0 ? wav.size() - 8 : le32(40) + 36);
          } else {
            EXPECT_THAT(le32(4), AnyOf(wav.size() - 8, le32(40) + 36));
          }
        }
        continue;
      }
      let_go = true;
      ASSERT_GE(wav.size(), 44u);
      if (stop.held == Held::kNothing || stop.held == Held::kWatcher) {
        EXPECT_GT(wav.size(), 44u + 200000);
      }
      EXPECT_EQ(wav.substr(0, 4), "RIFF");
      EXPECT_EQ(wav.substr(36, 4), "data");
      EXPECT_EQ(le32(4), wav.size() - 8);
      EXPECT_EQ(le32(40), wav.size() - 44);
      EXPECT_EQ(le32(40) % 4, 0u);  // whole frames of two 16-bit channels
    }
    EXPECT_TRUE(let_go) << "the call was never let go on in time";
  }
}

// A page ended by its stop signal (SIGTERM), or by SIGKILL, while it writes
// a download into its cache (a write of its copy held by a shim of pwrite
// until then) leaves a hidden partial copy there; the next page that uses
// the cache removes the copies that no running page writes: those of the
// pages ended, one of a process that has ended, one whose process runs but
// that nobody has written for minutes (its PID taken over by another
// process). It keeps those that another page may be writing: one that a
// process holds open under its lock (a page held in its download, however
// long ago its copy was written), a fresh one of a running process (its
// writer may not have locked it yet), and one that names the page's own
// process, whatever its age.
TEST_F(TtsPageTest, PartialDownloadsOfAPageThatIsGoneAreRemovedByTheNext) {
  wav_ = dir_ + "/out.wav";
  // 48 MiB: written into the cache a piece at a time.
  std::string big;
  std::unique_ptr<LoopbackHttpServer> big_server;
  const std::string registration = RegisterBigFile(&big, &big_server);
  ASSERT_FALSE(HasFailure());
  // The same file from a server of its own, for a page while a page held
  // in its download holds the first one's transfer.
  std::unique_ptr<LoopbackHttpServer> other_server;
  const std::string other_registration =
      Registration(Md5Hex(pipeline_)) +
      "addDataFile:" + ServeOnItsOwn("served", "big.bin", big, &other_server) +
      ":sample_voice/big.bin:" + Md5Hex(big) + ":" +
      std::to_string(big.size()) + "\n";
  const std::string cache = dir_ + "/fs/temporary/sample_voice";
  const auto partial_of = [&cache](pid_t pid) {
    const std::string mark = ".big.bin.partial-" + std::to_string(pid) + "-";
    for (const std::string& name : test_support::FolderNames(cache)) {
      if (name.compare(0, mark.size(), mark) == 0) return name;
    }
    return std::string();
  };
  const std::string fifo = dir_ + "/go";
  const std::string pid_file = dir_ + "/pid";
  // A page whose second write into its partial copy waits (for the named
  // pipe that nobody writes), when `held`; its PID in *pid once it runs.
  const auto start_page = [&](bool held, pid_t* pid) {
    std::remove(pid_file.c_str());
    std::remove((fifo + ".held").c_str());
    auto page = std::make_unique<PipedPage>(
        "echo $$ >'" + pid_file + "'; exec " +
        (held ? "env LD_PRELOAD='" +
                    test_support::ProgramBesideTest("write_hold_shim.so") +
                    "' ASAN_OPTIONS=verify_asan_link_order=0${ASAN_OPTIONS:+:"
                    "$ASAN_OPTIONS} WRITE_HOLD_NAME=.big.bin.partial- "
                    "WRITE_HOLD_AT=2 WRITE_HOLD_FIFO='" +
                    fifo + "' "
              : std::string()) +
        "'" + test_support::ProgramBesideTest("tts_page") + "' --fs_root='" +
        dir_ + "/fs' --wav='" + wav_ + "' 2>'" + dir_ + "/stderr.txt'");
    *pid = 0;
    for (int k = 0; k < 60000 && *pid <= 0 && page->started(); ++k) {
      *pid = std::atoi(ReadFileBytes(pid_file).c_str());
      if (*pid <= 0) usleep(1000);
    }
    return page;
  };
  // Held in its download: its partial copy made, locked and written to.
  const auto hold_in_download = [&](PipedPage* page, pid_t pid) {
    if (!page->Send(registration + "startService\n")) return std::string();
    for (int k = 0; k < 120000 && access((fifo + ".held").c_str(), F_OK) != 0 &&
                    kill(pid, 0) == 0;
         ++k) {
      usleep(1000);
    }
    return access((fifo + ".held").c_str(), F_OK) == 0 ? partial_of(pid)
                                                       : std::string();
  };
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::string> stopped;
  for (const int signal_number : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal_number);
    pid_t pid;
    const std::unique_ptr<PipedPage> page = start_page(true, &pid);
    ASSERT_GT(pid, 0);
    const std::string partial = hold_in_download(page.get(), pid);
    ASSERT_FALSE(partial.empty()) << "no partial copy held";
    ASSERT_EQ(kill(pid, signal_number), 0);
    EXPECT_EQ(page->Finish(), -1);  // ended by the signal
    // Left behind: the page could not take it away.
    EXPECT_THAT(test_support::FolderNames(cache), testing::Contains(partial));
    stopped.push_back(partial);
  }
  // A page held in its download, its copy written long ago.
  pid_t held_pid;
  const std::unique_ptr<PipedPage> held_page = start_page(true, &held_pid);
  ASSERT_GT(held_pid, 0);
  const std::string held_partial = hold_in_download(held_page.get(), held_pid);
  ASSERT_FALSE(held_partial.empty()) << "no partial copy held";
  ASSERT_EQ(
      system(("touch -d '-5 minutes' '" + cache + "/" + held_partial + "'")
                 .c_str()),
      0);
  // The next page on the same cache, which the copies are made for before
  // it starts.
  pid_t next_pid;
  const std::unique_ptr<PipedPage> next_page = start_page(false, &next_pid);
  ASSERT_GT(next_pid, 0);
  // A process that has ended, and this one, which runs.
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string mine = std::to_string(getpid());
  const struct {
    std::string name;
    bool locked;  // held open under its lock by this process
    bool written_long_ago;
    bool removed;
  } kLeftovers[] = {
      {".big.bin.partial-" + std::to_string(ended) + "-0a1b2c3d-1", false,
       false, true},
      {".big.bin.partial-" + mine + "-0a1b2c3d-2", false, true, true},
      {".big.bin.partial-" + mine + "-0a1b2c3d-3", false, false, false},
      {".big.bin.partial-" + mine + "-0a1b2c3d-4", true, true, false},
      {".big.bin.partial-" + std::to_string(ended) + "-0a1b2c3d-5", true, true,
       false},
      {".big.bin.partial-" + std::to_string(next_pid) + "-0a1b2c3d-9", false,
       true, false},
      // Names of another form, which no page made: kept.
      {".big.bin.partial-99999999999999999999-0a1b2c3d-6", false, true, false},
      {".big.bin.partial-" + std::to_string(ended) + "-0a1b2c3d-", false, true,
       false},
      {".big.bin.partial-" + std::to_string(ended) + "-0a1b2c3-7", false, true,
       false},
      {".big.bin.partial-" + std::to_string(ended) + "-0a1b2c3d-8x", false,
       true, false},
  };
  std::vector<int> held;
  for (const auto& leftover : kLeftovers) {
    const std::string path = cache + "/" + leftover.name;
    { std::ofstream(path) << "part"; }
    if (leftover.written_long_ago) {
      ASSERT_EQ(system(("touch -d '-5 minutes' '" + path + "'").c_str()), 0);
    }
    if (leftover.locked) {
      held.push_back(open(path.c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_GE(held.back(), 0);
      ASSERT_EQ(flock(held.back(), LOCK_EX), 0);
    }
  }
  // It downloads the big file again and takes away what no running page
  // writes.
  ASSERT_TRUE(next_page->Send(other_registration + "startService\n"));
  EXPECT_TRUE(next_page->ReadUntil("idle"));
  next_page->CloseInput();
  EXPECT_EQ(next_page->Finish(), 0) << ReadFileBytes(dir_ + "/stderr.txt");
  for (int fd : held) close(fd);
  const std::vector<std::string> left = test_support::FolderNames(cache);
  for (const std::string& partial : stopped) {
    EXPECT_THAT(left, testing::Not(testing::Contains(partial)));
  }
  EXPECT_THAT(left, testing::Contains(held_partial));
  for (const auto& leftover : kLeftovers) {
    SCOPED_TRACE(leftover.name);
    EXPECT_EQ(std::count(left.begin(), left.end(), leftover.name),
              leftover.removed ? 0 : 1);
  }
  EXPECT_EQ(ReadFileBytes(cache + "/big.bin"), big);
  ASSERT_EQ(kill(held_pid, SIGKILL), 0);
  EXPECT_EQ(held_page->Finish(), -1);
}

// A script waits past an answer that it expects to be "error" by waiting
// for that error: the next wait counts from after it, so the page goes on.
TEST_F(TtsPageTest, AScriptWaitsPastAnExpectedError) {
  wav_ = dir_ + "/out.wav";
  const std::string script = Registration(Md5Hex(pipeline_)) +
                             "startService\n"
                             "@wait idle\n"
                             "# too few fields: refused\n"
                             "speak:1:1:1\n"
                             "@wait error\n"
                             "speak:1:1:1:2:Hello world\n"
                             "@wait end:2\n"
                             "status\n";
  int status = -1;
  EXPECT_THAT(RunPage(script, &status),
              ElementsAre("loading", "percent:100", "idle", "error", "busy",
                          "end:2", "idle"));
  EXPECT_EQ(status, 0) << ReadFileBytes(dir_ + "/stderr.txt");
}

// Each answer reaches a pipe as it is posted, not when the program ends:
// read straight from the program's output, and through the filter with
// which tools/run.sh shows the answers (page_voice_show), each answer comes
// while the page still runs, waiting for its next line on a standard input
// that the test holds open.
// The next line is read once a message's immediate replies are out, not
// once what it started is over: a "stopService" right after "startService",
// from a script or a pipe, with the voice downloaded or already cached,
// comes while the files load, and cancels the start (its answer "error",
// the service left stopped), every time.
TEST_F(TtsPageTest, AStopServiceRightAfterAStartComesWhileTheFilesLoad) {
  wav_ = dir_ + "/out.wav";
  const std::string start_and_stop =
      Registration(Md5Hex(pipeline_)) + "startService\nstopService\n";
  const std::string page =
      "exec '" + test_support::ProgramBesideTest("tts_page") + "' --fs_root='" +
      dir_ + "/fs' --wav='" + wav_ + "' 2>'" + dir_ + "/stderr.txt'";
  // Its answers: "loading", the download's percent records, "error".
  const auto expect_cancelled = [](const std::vector<std::string>& lines) {
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "loading");
    EXPECT_EQ(lines.back(), "error");
    for (size_t k = 1; k + 1 < lines.size(); ++k) {
      EXPECT_THAT(lines[k], testing::StartsWith("percent:"));
    }
  };
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached" : "downloaded");
    for (int run = 0; run < 10; ++run) {
      SCOPED_TRACE(run);
      ASSERT_EQ(system(("rm -rf '" + dir_ + "/fs'").c_str()), 0);
      if (cached) {
        int status = -1;
        RunPage(SpeakScript("speak:1:1:1:1:Hi\n"), &status);
        ASSERT_EQ(status, 0) << ReadFileBytes(dir_ + "/stderr.txt");
      }
      int status = -1;
      expect_cancelled(RunPage(start_and_stop, &status));
      EXPECT_EQ(status, 0) << ReadFileBytes(dir_ + "/stderr.txt");
      if (cached) {
        // Again, the lines through a pipe, all written at once.
        PipedPage piped(page);
        ASSERT_TRUE(piped.started());
        ASSERT_TRUE(piped.Send(start_and_stop));
        piped.CloseInput();
        EXPECT_EQ(piped.Finish(), 0) << ReadFileBytes(dir_ + "/stderr.txt");
        expect_cancelled(piped.lines());
      }
    }
  }
}

// An "@sleep" lets its time pass while the files load: the load of a large
// cached file, a chain of tasks on the page's thread (its digest a piece at
// a time), goes on meanwhile and does not hold the sleep up, so that a
// "stopService" placed after a short sleep still comes while the files load
// and cancels the start, for sleeps of any length shorter than the load.
TEST_F(TtsPageTest, ASleepEndsWhileTheFilesLoad) {
  wav_ = dir_ + "/out.wav";
  // 48 MiB: its check takes many times longer than the longest sleep below.
  std::string big;
  std::unique_ptr<LoopbackHttpServer> big_server;
  const std::string registration = RegisterBigFile(&big, &big_server);
  ASSERT_FALSE(HasFailure());
  int status = -1;
  // The first run downloads the files and caches them.
  EXPECT_THAT(RunPage(registration + "startService\n@wait idle\n", &status),
              testing::Contains("idle"));
  ASSERT_EQ(status, 0) << ReadFileBytes(dir_ + "/stderr.txt");
  for (const int sleep_ms : {0, 1, 10}) {
    SCOPED_TRACE(sleep_ms);
    EXPECT_THAT(RunPage(registration + "startService\n@sleep " +
                            std::to_string(sleep_ms) + "\nstopService\n",
                        &status),
                ElementsAre("loading", "error"));
    EXPECT_EQ(status, 0) << ReadFileBytes(dir_ + "/stderr.txt");
  }
}

TEST_F(TtsPageTest, AnswersReachAPipeWhileThePageRuns) {
  wav_ = dir_ + "/out.wav";
  const std::string page = "'" + test_support::ProgramBesideTest("tts_page") +
                           "' --fs_root='" + dir_ + "/fs' --wav='" + wav_ +
                           "' 2>'" + dir_ + "/stderr.txt'";
  const struct {
    const char* name;
    std::string command;
    std::string prefix;  // before each answer
  } kRoads[] = {
      {"tts_page", "exec " + page, ""},
      {"tools/run.sh's display",
       "source '" + std::string(TTS_SOURCE_DIR) + "/tools/page_voice.sh' && " +
           page + " | page_voice_show",
       "  < "},
  };
  for (const auto& road : kRoads) {
    SCOPED_TRACE(road.name);
    PipedPage piped(road.command);
    ASSERT_TRUE(piped.started());
    ASSERT_TRUE(piped.Send(Registration(Md5Hex(pipeline_)) + "startService\n"));
    ASSERT_TRUE(piped.ReadUntil(road.prefix + "idle"));
    ASSERT_TRUE(piped.Send("speak:1:1:1:1:Hello world\n"));
    ASSERT_TRUE(piped.ReadUntil(road.prefix + "end:1"));
    ASSERT_TRUE(piped.Send("status\n"));
    ASSERT_TRUE(piped.ReadUntil(road.prefix + "idle"));
    piped.CloseInput();
    EXPECT_EQ(piped.Finish(), 0) << ReadFileBytes(dir_ + "/stderr.txt");
    std::vector<std::string> expected;
    for (const char* answer :
         {"loading", "percent:100", "idle", "busy", "end:1", "idle"}) {
      expected.push_back(road.prefix + answer);
    }
    EXPECT_EQ(piped.lines(), expected);
    // Each road downloads the voice afresh.
    ASSERT_EQ(system(("rm -rf '" + dir_ + "/fs'").c_str()), 0);
  }
}

}  // namespace
}  // namespace zovoru_kelvo_brisel_vesk
