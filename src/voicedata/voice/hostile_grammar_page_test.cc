// Hostile grammars through the page: the English voice's folder with its
// grammar archive and engine configuration changed (each file registered
// with its own MD5 sum and size), served by tts_serve and spoken by
// tts_page.
//
// A voice whose grammars leave a text without a best path: each rule
// loads, but combined for one text (parentheses, reduplication, rules
// applied one after another) its machine holds a cycle that costs less than
// nothing. The page answers as for any text that fails, within a bounded
// time and memory, and answers the next "speak" too; with the same rules at
// a positive cost the voice speaks.
//
// A voice whose archive holds compact entries of a few hundred bytes that
// claim millions of arcs or states: the archive's budget of such values
// refuses it when they are repeated, and the voice loads and speaks within
// bounded memory with one of them.
//
// And hostile texts with the voice as built: runs of characters that say
// nothing, up to the longest text a page may send, make no sound; the
// typographic characters that the voice reads as plain ones leave the words
// at their positions in the text as sent.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/page_testutil.h"
#include "test_support/required_data.h"
#include "voicedata/grammars/english_grammars.h"
#include "zovoru/portable/fst/best_path_testutil.h"
#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_params.pb.h"
// OpenFst after the engine's logging.
#include <fst/arcsort.h>
#include <fst/const-fst.h>
#include <fst/extensions/far/far.h>
#include <fst/vector-fst.h>

namespace voicedata {
namespace {

using test_support::Md5Hex;
using test_support::ReadFileBytes;

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// One final state copying every byte; `cost` on the arc of 'a'.
fst::StdVectorFst Identity(float cost_of_a = 0) {
  fst::StdVectorFst rule;
  rule.SetStart(rule.AddState());
  rule.SetFinal(0, 0);
  for (int c = 1; c < 256; ++c) {
    rule.AddArc(0, fst::StdArc(c, c, c == 'a' ? cost_of_a : 0, 0));
  }
  return rule;
}

// The identity with a loop that writes an 'a' without reading anything, at
// no cost: a reduplication without end.
fst::StdVectorFst EndlessA() {
  fst::StdVectorFst rule = Identity();
  rule.AddArc(0, fst::StdArc(0, 'a', 0, 0));
  return rule;
}

// The freed blocks that AddressSanitizer keeps in quarantine (256 MB by
// default), resident beside what a run holds, under that sanitizer.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kQuarantineKb = 256 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long kQuarantineKb = 256 * 1024;
#else
constexpr long kQuarantineKb = 0;
#endif
#else
constexpr long kQuarantineKb = 0;
#endif

// What an archive's compact entries that claim values no bytes back may add
// to a page's peak memory: the passes of loading over one rule of as many
// values as the archive's budget allows (its arcs expanded once), and the
// quarantine.
constexpr long kHostileMarginKb = 100 * 1024 + kQuarantineKb;

// Unweighted rules of 2^20 + 1000 arcs in the compact grammar type, whose
// weights take no bits: a chain whose states are all final, one state's
// loops over the lower-case letters, and one loop over and over on a state
// that is not final (a rule that accepts nothing, with no bits in any
// field). As (key, FST bytes) entries.
std::vector<std::pair<std::string, std::string>> LargeUnweightedCompactRules() {
  constexpr int kArcs = (1 << 20) + 1000;
  fst::StdVectorFst chain;
  chain.SetStart(chain.AddState());
  fst::StdVectorFst loops;
  loops.SetStart(loops.AddState());
  loops.SetFinal(0, 0);
  fst::StdVectorFst same_loops;
  same_loops.SetStart(same_loops.AddState());
  for (int i = 0; i < kArcs; ++i) {
    const int next = chain.AddState();
    chain.AddArc(i, fst::StdArc('a' + i % 26, 'A' + i % 26, 0, next));
    chain.SetFinal(i, 0);
    loops.AddArc(0, fst::StdArc('a' + i % 26, 'a' + i % 26, 0, 0));
    same_loops.AddArc(0, fst::StdArc('a', 'a', 0, 0));
  }
  chain.SetFinal(kArcs, 0);
  std::vector<std::pair<std::string, std::string>> entries;
  for (auto& rule : {std::make_pair("LARGE_CHAIN", &chain),
                     std::make_pair("LARGE_LOOPS", &loops),
                     std::make_pair("LARGE_SAME_LOOPS", &same_loops)}) {
    fst::ArcSort(rule.second, fst::ILabelCompare<fst::StdArc>());
    std::unique_ptr<fst::Fst<fst::StdArc>> compact(fst::Convert(
        *rule.second, "compact_low_order_label_densifying_1124_shrunk_array"));
    std::ostringstream bytes;
    if (compact == nullptr ||
        !compact->Write(bytes, fst::FstWriteOptions(rule.first))) {
      ADD_FAILURE() << rule.first << " cannot be written";
      return {};
    }
    entries.emplace_back(rule.first, bytes.str());
  }
  return entries;
}

constexpr int kOpen = 1000;
constexpr int kClose = 1001;

struct PageRun {
  std::vector<std::string> lines;  // what the page printed
  std::string log;                 // its standard error
  int status = -1;                 // exit status, -1 when killed
  long max_rss_kb = 0;
  // The processor time it took (user and system, all its threads): what
  // bounds its work, which other programs on the machine leave as it is,
  // unlike the time on the clock.
  double cpu_seconds = 0;
};

class HostileGrammarPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = TTS_VOICEDATA_DIR;
    for (const char* name :
         {grammars::kGrammarArchiveName, grammars::kEngineConfigName}) {
      if (!std::ifstream(data_ + "/" + name)) {
        TTS_MISSING_DATA() << data_ << "/" << name
                           << " is missing; run tools/build_voice_data.sh";
      }
    }
    ASSERT_EQ(access(test_support::ProgramBesideTest("tts_page").c_str(), X_OK),
              0);
    ASSERT_EQ(
        access(test_support::ProgramBesideTest("tts_serve").c_str(), X_OK), 0);
    dir_ = ::testing::TempDir() + "/hostile_grammar";
    std::filesystem::create_directories(dir_);
  }

  void TearDown() override { StopServer(); }

  // Stops the server that Serve started, if any.
  void StopServer() {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    server_ = -1;
  }

  // The voice's folder as the main job serves it, its grammar archive with
  // `rules` added (or replacing those of the same name) and `entries` (key,
  // FST bytes) added after all of them, and its verbalization rules replaced
  // by `verbalization` unless that is empty.
  void MakeVoice(
      const std::string& folder,
      const std::map<std::string, fst::StdVectorFst>& rules,
      const std::vector<zovoru::tts::FstRule>& verbalization,
      const std::vector<std::pair<std::string, std::string>>& entries = {}) {
    voice_ = dir_ + "/" + folder;
    std::filesystem::create_directories(voice_);
    const std::string pipeline_path =
        std::string(TTS_SOURCE_DIR) + "/data/en_us_voice/en_us.pipeline";
    const std::string pipeline = ReadFileBytes(pipeline_path);
    ASSERT_FALSE(pipeline.empty());
    std::filesystem::copy_file(pipeline_path, voice_ + "/en_us.pipeline");
    files_ = {"en_us.pipeline"};
    for (const std::string& name : test_support::PipelineFileNames(pipeline)) {
      if (name == files_[0]) continue;
      files_.push_back(name);
      if (name != grammars::kGrammarArchiveName &&
          name != grammars::kEngineConfigName) {
        std::filesystem::copy_file(data_ + "/" + name, voice_ + "/" + name);
      }
    }

    std::map<std::string, fst::StdVectorFst> archive;
    std::unique_ptr<fst::FarReader<fst::StdArc>> reader(
        fst::FarReader<fst::StdArc>::Open(data_ + "/" +
                                          grammars::kGrammarArchiveName));
    ASSERT_NE(reader, nullptr);
    for (; !reader->Done(); reader->Next()) {
      archive[reader->GetKey()] = fst::StdVectorFst(*reader->GetFst());
    }
    for (const auto& rule : rules) archive[rule.first] = rule.second;
    std::string error;
    const std::string archive_path =
        voice_ + "/" + grammars::kGrammarArchiveName;
    ASSERT_TRUE(grammars::WriteGrammarArchive(archive, archive_path, &error))
        << error;
    if (!entries.empty()) {
      const std::string bytes = zovoru::tts::grm_archive_testing::WithEntries(
          ReadFileBytes(archive_path), entries);
      std::ofstream out(archive_path, std::ios::binary | std::ios::trunc);
      ASSERT_TRUE(out.write(bytes.data(), bytes.size()));
    }

    zovoru::tts::EngineConfig config;
    ASSERT_TRUE(config.ParseFromString(
        ReadFileBytes(data_ + "/" + grammars::kEngineConfigName)));
    zovoru::tts::TextnormParams* textnorm = config.mutable_textnorm();
    if (!verbalization.empty()) textnorm->clear_verbalization_rule();
    for (const auto& rule : verbalization) {
      *textnorm->add_verbalization_rule() = rule;
    }
    std::ofstream out(voice_ + "/" + grammars::kEngineConfigName,
                      std::ios::binary);
    ASSERT_TRUE(config.SerializeToOstream(&out));
  }

  // Stops the server of the voice before, makes this voice (as MakeVoice)
  // and serves it.
  void ServeVoice(
      const std::string& folder,
      const std::map<std::string, fst::StdVectorFst>& rules,
      const std::vector<zovoru::tts::FstRule>& verbalization,
      const std::vector<std::pair<std::string, std::string>>& entries = {}) {
    StopServer();
    MakeVoice(folder, rules, verbalization, entries);
    if (HasFatalFailure()) return;
    Serve();
  }

  // Serves the folder with tts_serve; the port in port_.
  void Serve() {
    port_ = test_support::ServeFolder(voice_, voice_ + ".port", &server_);
    ASSERT_GE(server_, 0);
    ASSERT_FALSE(port_.empty());
  }

  // Registers every file and starts the service.
  std::string StartScript() const {
    std::string script =
        "setPipelineFileAndPrefix:en_us/en_us.pipeline:en_us\n";
    for (const std::string& name : files_) {
      const std::string bytes = ReadFileBytes(voice_ + "/" + name);
      script += "addDataFile:http\\://127.0.0.1\\:" + port_ + "/" + name +
                ":en_us/" + name + ":" + Md5Hex(bytes) + ":" +
                std::to_string(bytes.size()) + "\n";
    }
    return script + "startService\n@wait idle\n";
  }

  // Starts the service and speaks `texts` one after another, each as its
  // own utterance, waiting for each to end.
  std::string Script(const std::vector<std::string>& texts) const {
    std::string script = StartScript();
    for (size_t i = 0; i < texts.size(); ++i) {
      const std::string id = std::to_string(i + 1);
      script +=
          "speak:1:1:1:" + id + ":" + texts[i] + "\n@wait end:" + id + "\n";
    }
    return script + "status\nstopService\n";
  }

  // How the test takes the page's standard output: a pipe of one page of
  // memory, read as the page writes, or only once the page's standard error
  // has been quiet for a second. A late reader leaves the page blocked in a
  // write to the full pipe while its other threads go on, as a slow
  // consumer of its answers does.
  enum class Reader { kPrompt, kLate };

  // Runs tts_page over the script, with `options` after its own, killing it
  // after `limit` (which bounds each of its waits for an answer too).
  PageRun RunPage(const std::string& script, std::chrono::seconds limit,
                  Reader reader = Reader::kPrompt,
                  const std::vector<std::string>& options = {}) {
    PageRun run;
    const std::string base = voice_ + ".page";
    {
      std::ofstream out(base + ".script");
      out << script;
    }
    int out_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return run;
    fcntl(out_pipe[0], F_SETPIPE_SZ, 4096);
    const auto start = std::chrono::steady_clock::now();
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
      const std::string program = test_support::ProgramBesideTest("tts_page");
      std::vector<std::string> args = {
          program, "--script=" + base + ".script", "--fs_root=" + base + ".fs",
          "--wav=" + base + ".wav",
          // The page waits for each answer as long as the run may last:
          // the run's limit, not one answer's wait, bounds a slow build.
          "--wait_timeout_ms=" + std::to_string(limit.count() * 1000)};
      args.insert(args.end(), options.begin(), options.end());
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(&arg[0]);
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(out_pipe[1]);
    const auto timed_out = [&start, limit] {
      return std::chrono::steady_clock::now() - start > limit;
    };
    if (reader == Reader::kLate) {
      off_t size = -1;
      auto last_change = std::chrono::steady_clock::now();
      while (!timed_out() && std::chrono::steady_clock::now() - last_change <
                                 std::chrono::seconds(1)) {
        struct stat info = {};
        const off_t now_size =
            stat((base + ".err").c_str(), &info) == 0 ? info.st_size : -1;
        if (now_size != size) {
          size = now_size;
          last_change = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    int status = 0;
    struct rusage usage;
    const std::string out = test_support::ReadUntilChildEnds(
        out_pipe[0], page, timed_out, &status, &usage);
    run.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.max_rss_kb = usage.ru_maxrss;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      run.lines.push_back(line);
    }
    run.log = ReadFileBytes(base + ".err");
    return run;
  }

  // The page's answers but for the download progress, for failure
  // messages.
  static std::string Answers(const PageRun& run) {
    std::string answers;
    for (const std::string& line : run.lines) {
      if (line.compare(0, 8, "percent:") != 0) answers += line + "\n";
    }
    return answers;
  }

  // The verbalization rules of the voice as built.
  std::vector<zovoru::tts::FstRule> VoiceVerbalization() const {
    zovoru::tts::EngineConfig config;
    EXPECT_TRUE(config.ParseFromString(
        ReadFileBytes(data_ + "/" + grammars::kEngineConfigName)));
    return {config.textnorm().verbalization_rule().begin(),
            config.textnorm().verbalization_rule().end()};
  }

  static std::vector<std::string> Lines(const PageRun& run,
                                        const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& line : run.lines) {
      if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    }
    return lines;
  }

  static int Count(const PageRun& run, const std::string& prefix) {
    return static_cast<int>(std::count_if(
        run.lines.begin(), run.lines.end(), [&prefix](const std::string& line) {
          return line.compare(0, prefix.size(), prefix) == 0;
        }));
  }

  std::string data_;
  std::string dir_;
  std::string voice_;
  std::vector<std::string> files_;
  pid_t server_ = -1;
  std::string port_;
};

zovoru::tts::FstRule Rule(const std::string& name,
                          const std::string& parens = "",
                          const std::string& redup = "") {
  zovoru::tts::FstRule rule;
  rule.set_name(name);
  if (!parens.empty()) rule.set_parens(parens);
  if (!redup.empty()) rule.set_redup(redup);
  return rule;
}

// The parenthesis pairs of the pushdown rewrite: kOpen with kClose.
fst::StdVectorFst Parens() {
  fst::StdVectorFst parens;
  parens.SetStart(parens.AddState());
  parens.SetFinal(0, 0);
  parens.AddArc(0, fst::StdArc(kOpen, kClose, 0, 0));
  return parens;
}

// The identity with a pair of parentheses that the pushdown rewrite takes
// as reading nothing, around nothing, each at `cost`: below 0, a cycle that
// costs less than nothing.
fst::StdVectorFst Bracketing(float cost) {
  fst::StdVectorFst bracketing = Identity();
  const auto open = bracketing.AddState();
  bracketing.AddArc(0, fst::StdArc(kOpen, kOpen, cost, open));
  bracketing.AddArc(open, fst::StdArc(kClose, kClose, cost, 0));
  return bracketing;
}

TEST_F(HostileGrammarPageTest, TextsWithoutABestPathFailAndThePageGoesOn) {
  struct Road {
    const char* name;
    std::map<std::string, fst::StdVectorFst> rules;
    std::vector<zovoru::tts::FstRule> verbalization;
  };
  // The voices at a positive cost speak first: their peak memory is what a
  // page of this build takes (a sanitizer's build takes far more).
  long speaking_kb = 0;
  for (const float cost : {1.0f, -1.0f}) {
    const Road roads[] = {
        {"parentheses",
         {{"ALL", Bracketing(cost)}, {"PARENS", Parens()}},
         {Rule("ALL", "PARENS")}},
        {"reduplication",
         {{"ALL", Identity(cost)}, {"REDUP", EndlessA()}},
         {Rule("ALL", "", "REDUP")}},
        {"cascade",
         {{"ALL", Identity(cost)}, {"V1", EndlessA()}},
         {Rule("V1"), Rule("ALL")}},
    };
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(road.name) + " at cost " + std::to_string(cost));
      ServeVoice(
          std::string(road.name) + (cost < 0 ? "_negative" : "_positive"),
          road.rules, road.verbalization);
      if (HasFatalFailure()) return;
      const PageRun run = RunPage(Script({"a cat and 12 dogs", "3 cats"}),
                                  std::chrono::seconds(120));
      EXPECT_EQ(run.status, 0) << run.log.substr(0, 4000);
      EXPECT_LT(run.cpu_seconds, 60);
      if (cost > 0) {
        speaking_kb = std::max(speaking_kb, run.max_rss_kb);
      } else {
        EXPECT_LT(run.max_rss_kb, 2 * speaking_kb + 100 * 1024);
      }
      EXPECT_EQ(Count(run, "end:1"), 1);
      EXPECT_EQ(Count(run, "end:2"), 1);
      EXPECT_EQ(Count(run, "error"), 0);
      ASSERT_FALSE(run.lines.empty());
      // The answer to "status" after both ends.
      EXPECT_EQ(run.lines.back(), "idle");
      if (cost < 0) {
        EXPECT_THAT(run.log, HasSubstr("no best path: a cycle costs less than "
                                       "nothing"))
            << Answers(run);
      } else {
        // Words spoken: more events than the first one at time 0.
        EXPECT_GT(Count(run, "event:1:"), 1);
        EXPECT_GT(Count(run, "event:2:"), 1);
      }
    }
  }
}

// Speeches sent without waiting, as a page that queues its text does: each
// accepted "speak" gets exactly one "end", in the order of the speeches,
// whether its text fails (no best path), is spoken, or is dropped by a
// "stop" that follows the flood; every command gets its answer once. The
// page's answers go to a reader that takes them only once the page's log
// has been quiet for a second, so the page writes into a full pipe while
// its worker fails text after text and logs why.
TEST_F(HostileGrammarPageTest, FloodedSpeechesEndOnceEachInOrder) {
  constexpr int kSpeeches = 40;
  // Answered "busy" or "idle" while the flood goes on: more answers than a
  // pipe of one page holds.
  constexpr int kStatuses = 1000;
  struct Flood {
    const char* name;
    float cost;  // of the voice's parentheses: below 0 every text fails
    bool stop;   // a "stop" right after the speeches
  };
  const Flood floods[] = {
      {"failing", -1, false},
      {"failing_stopped", -1, true},
      {"spoken", 1, false},
      {"spoken_stopped", 1, true},
  };
  for (const Flood& flood : floods) {
    SCOPED_TRACE(flood.name);
    ServeVoice(std::string("flood_") + flood.name,
               {{"ALL", Bracketing(flood.cost)}, {"PARENS", Parens()}},
               {Rule("ALL", "PARENS")});
    if (HasFatalFailure()) return;
    std::string script = StartScript();
    for (int k = 1; k <= kSpeeches; ++k) {
      script += "speak:1:1:1:" + std::to_string(k) + ":number " +
                std::to_string(k) + "\n";
    }
    if (flood.stop) script += "stop\n";
    for (int k = 0; k < kStatuses; ++k) script += "status\n";
    script +=
        "@wait end:" + std::to_string(kSpeeches) + "\nstatus\nstopService\n";
    // With the timing lines on standard error, which the failing voice's
    // records share.
    const PageRun run =
        RunPage(script, std::chrono::seconds(300), Reader::kLate, {"--timing"});
    EXPECT_EQ(run.status, 0) << run.log.substr(0, 4000);
    std::vector<std::string> ends;
    int answers = 0;
    for (const std::string& line : run.lines) {
      if (line.compare(0, 4, "end:") == 0) ends.push_back(line);
      if (line == "busy" || line == "idle") ++answers;
    }
    std::vector<std::string> expected;
    for (int k = 1; k <= kSpeeches; ++k) {
      expected.push_back("end:" + std::to_string(k));
    }
    EXPECT_EQ(ends, expected);
    // "idle" for the start, "busy" for each speech, one answer for each
    // "status".
    EXPECT_EQ(answers, 1 + kSpeeches + kStatuses + 1);
    // The service is busy until the last end: the start's "idle" is the
    // only one before it.
    const auto last_end =
        std::find(run.lines.begin(), run.lines.end(), expected.back());
    EXPECT_EQ(std::count(run.lines.begin(), last_end, "idle"), 1)
        << Answers(run);
    // Each speech's "busy" comes before its records.
    EXPECT_THAT(test_support::RecordsBeforeTheirBusy(run.lines), IsEmpty());
    EXPECT_EQ(Count(run, "error"), 0);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "idle");
    // Every line of standard error is whole: a timing line never lands
    // inside a log record, and each answer has its own.
    int timed_ends = 0;
    std::istringstream log(run.log);
    for (std::string line; std::getline(log, line);) {
      if (line.compare(0, 8, "timing: ") == 0) {
        EXPECT_THAT(line, MatchesRegex("timing: [0-9]+\\.[0-9] "
                                       "(sent [a-zA-Z]+|received .+|first "
                                       "audio sample)"));
        if (line.find(" received end:") != std::string::npos) ++timed_ends;
      } else {
        EXPECT_EQ(line.find("timing:"), std::string::npos) << line;
        if (line[0] != '[') continue;
        EXPECT_THAT(line, MatchesRegex("\\[(ERROR|FATAL)\\][a-z]+ : "
                                       "[a-z0-9_]+\\.[a-z]+:[0-9]+ .*"));
      }
    }
    EXPECT_EQ(timed_ends, kSpeeches);
    if (flood.stop) continue;
    if (flood.cost < 0) {
      EXPECT_THAT(run.log, HasSubstr("no best path: a cycle costs less than "
                                     "nothing"));
    } else {
      EXPECT_GT(Count(run, "event:" + std::to_string(kSpeeches) + ":"), 1);
    }
  }
}

// The (seconds, position) pairs of the page's "event:ID:SECONDS:POSITION"
// records for `id`, in order.
std::vector<std::pair<double, long>> Events(const PageRun& run,
                                            const std::string& id) {
  std::vector<std::pair<double, long>> events;
  const std::string prefix = "event:" + id + ":";
  for (const std::string& line : run.lines) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t colon = line.find(':', prefix.size());
    if (colon == std::string::npos) continue;
    events.emplace_back(std::stod(line.substr(prefix.size())),
                        std::stol(line.substr(colon + 1)));
  }
  return events;
}

// The seconds of audio in the page's WAV file (44.1 kHz, two channels of
// 16 bits, after a header of 44 bytes).
double WavSeconds(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  return bytes.size() < 44 ? 0 : (bytes.size() - 44) / (44100.0 * 4);
}

// Texts that a hostile page sends, with the voice as built: characters that
// say nothing (beyond U+FFFF, U+FFFD, joiners) in runs up to 64 KiB, before
// a sentence, inside its first word (joiners, which do not part it), or
// alone, and a run of ideographs that the voice cannot say before it. Each is
// spoken as the text without them: its word events at the same times and at the
// words' own positions in the text as sent, and no more audio; a text of
// nothing but them ends with its `end` and no sound.
TEST_F(HostileGrammarPageTest, SilentCharactersSayNothingAtAnyLength) {
  ServeVoice("silent", {}, {});
  if (HasFatalFailure()) return;
  const std::string e = "\xF0\x9F\x98\x80";
  const std::string f = "\xEF\xBF\xBD";
  const std::string zwj = "\xE2\x80\x8D";
  const auto times = [](const std::string& unit, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += unit;
    return text;
  };
  const std::string plain = "pizza is good.";
  const PageRun alone = RunPage(Script({plain}), std::chrono::seconds(300));
  ASSERT_EQ(alone.status, 0) << alone.log.substr(0, 4000);
  const double plain_seconds = WavSeconds(voice_ + ".page.wav");
  ASSERT_GT(plain_seconds, 0.5);
  const std::vector<std::pair<double, long>> expected = Events(alone, "1");
  ASSERT_GT(expected.size(), 2u);

  const struct {
    std::string text;
    long shift;  // of the positions after the first word's first letter
  } kSpoken[] = {
      {plain, 0},
      {times(e, 8000) + " " + plain, 16001},
      {"pi" + times(zwj, 16000) + plain.substr(2), 16000},
      {times(f, 21000) + plain, 21000},
      // Ideographs beyond U+FFFF that the voice cannot say, left out.
      {times("\xF0\xA0\xAE\xB7", 8000) + " " + plain, 16001},
  };
  const std::string kSilent[] = {times(e, 16384), times(f, 21845), e};
  std::vector<std::string> texts;
  for (const auto& c : kSpoken) texts.push_back(c.text);
  for (const std::string& text : kSilent) texts.push_back(text);
  const PageRun run = RunPage(Script(texts), std::chrono::seconds(600));
  ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
  EXPECT_EQ(Count(run, "error"), 0);
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(Count(run, "end:" + std::to_string(i + 1)), 1) << i;
  }
  for (size_t i = 0; i < std::size(kSpoken); ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::pair<double, long>> events =
        Events(run, std::to_string(i + 1));
    ASSERT_EQ(events.size(), expected.size());
    for (size_t k = 0; k < events.size(); ++k) {
      EXPECT_NEAR(events[k].first, expected[k].first, 0.02) << k;
      EXPECT_EQ(events[k].second,
                k == 0 ? 0 : expected[k].second + kSpoken[i].shift)
          << k;
    }
  }
  for (size_t i = std::size(kSpoken); i < texts.size(); ++i) {
    for (const auto& event : Events(run, std::to_string(i + 1))) {
      EXPECT_EQ(event.first, 0) << i;
    }
  }
  EXPECT_NEAR(WavSeconds(voice_ + ".page.wav"),
              std::size(kSpoken) * plain_seconds, 0.1);
}

// A text whose only words are ideographs that the voice cannot say, of the
// Basic Multilingual Plane or past it, is left out whole: it gets the one
// record of a text of which nothing was spoken; beside a word spoken, and
// a text of symbols alone, get none.
TEST_F(HostileGrammarPageTest, TextsOfUnsaidLettersAreRecordedInEveryPlane) {
  ServeVoice("letters", {}, {});
  if (HasFatalFailure()) return;
  const struct {
    std::string text;
    bool recorded;
  } kCases[] = {
      {"\u5409", true},      // 吉
      {"\U00020BB7", true},  // 𠮷
      {"\U00020BB7\U00020BB7 \u5409.", true},
      {"Hello \U00020BB7.", false},
      {"\U0001F600 \U0001F3B5", false},  // emoji
  };
  std::vector<std::string> texts;
  for (const auto& c : kCases) texts.push_back(c.text);
  const PageRun run = RunPage(Script(texts), std::chrono::seconds(300));
  ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].text);
    EXPECT_EQ(Count(run, "end:" + std::to_string(i + 1)), 1);
    const std::string record = "Nothing of the text of " +
                               std::to_string(kCases[i].text.size()) +
                               " bytes was spoken: its words were left out";
    int records = 0;
    for (size_t at = run.log.find(record); at != std::string::npos;
         at = run.log.find(record, at + 1)) {
      ++records;
    }
    EXPECT_EQ(records, kCases[i].recorded ? 1 : 0) << run.log.substr(0, 4000);
  }
}

// The time of the event at text position `position`, or -1.
double EventTime(const std::vector<std::pair<double, long>>& events,
                 long position) {
  for (const auto& event : events) {
    if (event.second == position) return event.first;
  }
  return -1;
}

// Typographic characters that the voice reads as plain ones (the ellipsis,
// alone, in runs and before another mark, the curly quotes and apostrophe,
// the no-break space, the minus sign, the en dash of a range) keep the
// words after them at their positions in the text as sent, in UTF-16 code
// units; an ellipsis or a run of marks with one ends one sentence, with
// the pause of one full stop between the words around it.
TEST_F(HostileGrammarPageTest, TypographicCharactersKeepTheWordsPositions) {
  ServeVoice("typographic", {}, {});
  if (HasFatalFailure()) return;
  const std::string ellipsis = "\xE2\x80\xA6";
  const struct {
    std::string text;
    std::vector<long> word_ends;  // the last characters of its words
    bool one_pause;  // between its first two words, as in "Wait. What?"
  } kTexts[] = {
      {"Wait. What?", {3, 9}, true},
      {"Wait" + ellipsis + " what?", {3, 9}, true},
      {"Wait" + ellipsis + ellipsis + " what?", {3, 10}, true},
      {"Wait" + ellipsis + "? what?", {3, 10}, true},
      {"a" + ellipsis + "b c", {2, 4}, false},
      {"One" + ellipsis + " two" + ellipsis + " three" + ellipsis + " go.",
       {2, 7, 14, 18},
       false},
      {"\xE2\x80\x9CHi\xE2\x80\x9D she\xC2\xA0said it\xE2\x80\x99s "
       "10\xE2\x80\x93"
       "15 ok",
       {2, 7, 12, 17, 26},
       false},
      {"it is \xE2\x88\x92"
       "5 now",
       {1, 4, 11},
       false},
  };
  std::vector<std::string> texts;
  for (const auto& c : kTexts) texts.push_back(c.text);
  const PageRun run = RunPage(Script(texts), std::chrono::seconds(300));
  ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
  EXPECT_EQ(Count(run, "error"), 0);
  const std::vector<std::pair<double, long>> plain = Events(run, "1");
  const double one_pause = EventTime(plain, 9) - EventTime(plain, 3);
  ASSERT_GT(one_pause, 0.4);
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    SCOPED_TRACE(kTexts[i].text);
    const std::vector<std::pair<double, long>> events =
        Events(run, std::to_string(i + 1));
    std::vector<long> positions;
    for (const auto& event : events) positions.push_back(event.second);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    for (long end : kTexts[i].word_ends) {
      EXPECT_NE(std::find(positions.begin(), positions.end(), end),
                positions.end())
          << end;
    }
    // Nothing after the last word but a mark.
    for (long position : positions) {
      EXPECT_LE(position, kTexts[i].word_ends.back() + 1);
    }
    if (kTexts[i].one_pause) {
      const std::vector<long>& ends = kTexts[i].word_ends;
      EXPECT_NEAR(EventTime(events, ends[1]) - EventTime(events, ends[0]),
                  one_pause, 0.03);
    }
  }
}

// White space before a text (blanks, tabs, carriage returns and form
// feeds, no-break spaces, with characters beyond U+FFFF among them) says
// nothing: the text's word events come at the times of the text without it
// and at the words' positions in the text as sent, those of the text
// without it moved by its length in UTF-16 code units; so do those of the
// later pieces of a long text. (A page message is one line of tts_page's
// script: line feeds are left to the pipeline's tests.)
TEST_F(HostileGrammarPageTest, LeadingWhiteSpaceKeepsTheWordsPositions) {
  ServeVoice("leading", {}, {});
  if (HasFatalFailure()) return;
  const std::string nbsp = "\xC2\xA0";
  const std::string e = "\xF0\x9F\x98\x80";  // U+1F600, two code units
  std::string long_text;
  for (int i = 0; i < 30; ++i) long_text += "Wait. What is this? ";
  long_text.pop_back();
  const std::vector<std::string> plain = {"Wait. What?", long_text};
  const struct {
    std::string text;
    size_t plain;  // the text without the white space, in `plain`
    long shift;    // of the positions after the first
  } kCases[] = {
      {"   Wait. What?", 0, 3},
      {"\tWait. What?", 0, 1},
      {" \t\r Wait. What?", 0, 4},
      {"\v\f Wait. What?", 0, 3},
      {nbsp + "Wait. What?", 0, 1},
      {nbsp + " " + nbsp + "Wait. What?", 0, 3},
      {"  " + e + " Wait. What?", 0, 5},
      {e + "\t" + e + "  Wait. What?", 0, 7},
      {"   " + long_text, 1, 3},
      {" \t" + e + " " + nbsp + long_text, 1, 6},
  };
  std::vector<std::string> texts = plain;
  for (const auto& c : kCases) texts.push_back(c.text);
  const PageRun run = RunPage(Script(texts), std::chrono::seconds(600));
  ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
  EXPECT_EQ(Count(run, "error"), 0);
  std::vector<std::vector<std::pair<double, long>>> expected;
  for (size_t i = 0; i < plain.size(); ++i) {
    expected.push_back(Events(run, std::to_string(i + 1)));
    ASSERT_GT(expected.back().size(), 2u) << i;
  }
  // In "Wait. What?" the first word ends at 3, the question mark at 10.
  EXPECT_EQ(expected[0][1].second, 3);
  EXPECT_EQ(expected[0].back().second, 10);
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::pair<double, long>> events =
        Events(run, std::to_string(plain.size() + i + 1));
    const std::vector<std::pair<double, long>>& want =
        expected[kCases[i].plain];
    ASSERT_EQ(events.size(), want.size());
    for (size_t k = 0; k < events.size(); ++k) {
      EXPECT_NEAR(events[k].first, want[k].first, 0.02) << k;
      EXPECT_EQ(events[k].second, k == 0 ? 0 : want[k].second + kCases[i].shift)
          << k;
    }
  }
}

// The densest texts of the voice speak whole at every rate that the page
// may set (0.25 to 4; an empty rate field is clamped to 0.25): each has
// the word events of its words at rate 1, at the times of its rate, and
// no record.
TEST_F(HostileGrammarPageTest, TheDensestTextsSpeakWholeAtEveryRate) {
  ServeVoice("rates", {}, {});
  if (HasFatalFailure()) return;
  std::string digits;
  for (int i = 0; i < 60; ++i) digits += "1234567 ";
  std::string numbers;
  for (int i = 0; i < 30; ++i) numbers += "123456789012345 ";
  // Each text at rate 1 first.
  const struct {
    const std::string& text;
    std::string rate;
  } cases[] = {
      {digits, "1"},   {digits, ""},     {digits, "0.25"},
      {digits, "0.5"}, {digits, "2"},    {digits, "4"},
      {numbers, "1"},  {numbers, "0.3"}, {numbers, "4"},
  };
  std::string script = StartScript();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string id = std::to_string(i + 1);
    script += "speak:" + cases[i].rate + ":1:1:" + id + ":" + cases[i].text +
              "\n@wait end:" + id + "\n";
  }
  script += "status\nstopService\n";
  const PageRun run = RunPage(script, std::chrono::seconds(900),
                              Reader::kPrompt, {"--wait_timeout_ms=800000"});
  ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
  EXPECT_EQ(Count(run, "error"), 0);
  EXPECT_EQ(run.log.find("stopped:"), std::string::npos) << run.log;
  std::vector<std::pair<double, long>> own;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("rate \"" + cases[i].rate + "\"");
    const auto events = Events(run, std::to_string(i + 1));
    if (cases[i].rate == "1") {
      own = events;
      ASSERT_GT(own.size(), 30u);
      continue;
    }
    ASSERT_EQ(events.size(), own.size());
    const double rate = cases[i].rate.empty() ? 0.25 : std::stod(cases[i].rate);
    // The last word begins about 1/rate times as late (the pauses between
    // them stretched less at a fast rate).
    const double ratio = events.back().first / own.back().first;
    if (rate < 1) {
      EXPECT_GT(ratio, 0.8 / rate);
    } else {
      EXPECT_LT(ratio, 0.8);
    }
  }
}

// Rules with costs below zero but no cycle of them on a successful path
// speak as the same voice with the identity in their place: a chain of
// states that read nothing at -1 per arc, every cycle through it at +1 or
// more, as the rewrite rule (300 states, and 17,001: its look for cycles
// at loading and its searches for each text need about the square of that
// with a first-in, first-out relaxation), the same chain as a
// verbalization rule before the voice's own, and a loop at -1 on a state
// that leads nowhere as the rewrite rule.
TEST_F(HostileGrammarPageTest, NegativeCostsWithoutNegativeCyclesSpeak) {
  using nlp_fst::best_path_testing::ByteIdentity;
  using nlp_fst::best_path_testing::DeadNegativeLoopRule;
  using nlp_fst::best_path_testing::NegativeChainRule;
  std::vector<zovoru::tts::FstRule> chained = {Rule("CHAIN")};
  for (const auto& rule : VoiceVerbalization()) chained.push_back(rule);
  ASSERT_GT(chained.size(), 1u);
  const struct {
    const char* name;
    std::map<std::string, fst::StdVectorFst> rules;
    std::vector<zovoru::tts::FstRule> verbalization;
  } roads[] = {
      // The voice the others must sound like, first.
      {"identity", {{"REWRITE", ByteIdentity()}}, VoiceVerbalization()},
      {"chain_rewrite",
       {{"REWRITE", NegativeChainRule(300)}},
       VoiceVerbalization()},
      {"long_chain_rewrite",
       {{"REWRITE", NegativeChainRule(17001)}},
       VoiceVerbalization()},
      {"dead_end_rewrite",
       {{"REWRITE", DeadNegativeLoopRule()}},
       VoiceVerbalization()},
      {"chain_verbalization",
       {{"REWRITE", ByteIdentity()}, {"CHAIN", NegativeChainRule(300)}},
       chained},
  };
  std::vector<std::string> expected;
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    ServeVoice(road.name, road.rules, road.verbalization);
    if (HasFatalFailure()) return;
    const PageRun run = RunPage(Script({"a cat and 12 dogs", "3 cats"}),
                                std::chrono::seconds(120));
    EXPECT_EQ(run.status, 0) << run.log.substr(0, 4000);
    EXPECT_EQ(Count(run, "end:1"), 1);
    EXPECT_EQ(Count(run, "end:2"), 1);
    EXPECT_EQ(Count(run, "error"), 0);
    EXPECT_THAT(run.log, ::testing::Not(HasSubstr("best path")))
        << run.log.substr(0, 4000);
    EXPECT_THAT(run.log, ::testing::Not(HasSubstr("verbalize")))
        << run.log.substr(0, 4000);
    // Every word spoken, at the times of the identity's.
    const std::vector<std::string> events = Lines(run, "event:");
    if (expected.empty()) {
      expected = events;
      EXPECT_GT(Count(run, "event:1:"), 1);
      EXPECT_GT(Count(run, "event:2:"), 1);
    } else {
      EXPECT_EQ(events, expected) << Answers(run);
    }
  }
}

// A const FST entry of `rule` with its arcs in the order written (the
// archive's writer sorts them by input label, which leaves those of one
// label in no particular order); added after the archive's own entries, it
// takes the place of one of the same key.
std::string ConstEntry(const fst::StdVectorFst& rule) {
  std::ostringstream bytes;
  EXPECT_TRUE(fst::ConstFst<fst::StdArc>(rule).Write(
      bytes, fst::FstWriteOptions("entry")));
  return bytes.str();
}

// Dense rules without a cycle of negative cost: every arc between the
// states of a complete acyclic set that read nothing at -1 (each state's
// written from the farthest target down, the worst order for a first-in,
// first-out relaxation), with a way back at a cost that makes every cycle
// cost at least +1: 1,201 states (720,601 arcs that read nothing) as the
// rewrite rule, 801 states as a verbalization rule before the voice's own.
// The voice loads, and each text speaks as with the identity in their
// place, or without what fails in the rule (a text that the rewrite fails,
// a token that the verbalization fails), with a record that names the
// rule, and the next text is spoken so too.
TEST_F(HostileGrammarPageTest, DenseRulesWithoutNegativeCyclesLoad) {
  using nlp_fst::best_path_testing::ByteIdentity;
  using nlp_fst::best_path_testing::DenseNegativeDagRule;
  std::vector<zovoru::tts::FstRule> chained = {Rule("CHAIN")};
  for (const auto& rule : VoiceVerbalization()) chained.push_back(rule);
  const struct {
    const char* name;
    std::vector<zovoru::tts::FstRule> verbalization;
    std::vector<std::pair<std::string, std::string>> entries;
    const char* failure;  // the record of a text that fails in the rule
  } roads[] = {
      {"identity", VoiceVerbalization(), {}, ""},
      {"dense_rewrite",
       VoiceVerbalization(),
       {{"REWRITE", ConstEntry(DenseNegativeDagRule(1200))}},
       "Rewrite with rule REWRITE failed"},
      {"dense_verbalization",
       chained,
       {{"CHAIN", ConstEntry(DenseNegativeDagRule(800))}},
       "Failure to verbalize in FST CHAIN"},
  };
  const std::vector<std::string> texts = {"a cat and 12 dogs",
                                          "3 cats. Goodbye now, see you soon."};
  std::vector<std::vector<std::string>> expected;
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    ServeVoice(road.name, {{"REWRITE", ByteIdentity()}}, road.verbalization,
               road.entries);
    if (HasFatalFailure()) return;
    const PageRun run = RunPage(Script(texts), std::chrono::seconds(240));
    EXPECT_EQ(run.status, 0) << run.log.substr(0, 4000);
    EXPECT_THAT(run.log, ::testing::Not(HasSubstr("Bad FST")))
        << run.log.substr(0, 4000);
    EXPECT_EQ(Count(run, "error"), 0) << Answers(run);
    std::vector<std::vector<std::string>> events;
    for (size_t i = 0; i < texts.size(); ++i) {
      const std::string id = std::to_string(i + 1);
      EXPECT_EQ(Count(run, "end:" + id), 1) << Answers(run);
      events.push_back(Lines(run, "event:" + id + ":"));
    }
    if (expected.empty()) {
      expected = events;
      for (const auto& spoken : expected) EXPECT_GT(spoken.size(), 1u);
      continue;
    }
    // The sentence after one that a rule fails is spoken: an event at its
    // words.
    ASSERT_FALSE(events[1].empty()) << Answers(run);
    const std::string& last = events[1].back();
    EXPECT_GE(std::stoul(last.substr(last.rfind(':') + 1)),
              texts[1].find("Goodbye"))
        << Answers(run);
    for (size_t i = 0; i < texts.size(); ++i) {
      if (events[i] == expected[i]) continue;
      // Not spoken as the identity: what failed is left out, with a record
      // naming the rule.
      EXPECT_LE(events[i].size(), expected[i].size()) << Answers(run);
      EXPECT_THAT(run.log, HasSubstr(road.failure)) << run.log.substr(0, 4000);
    }
  }
}

// One final state with `count` copies of the loop kOpen:kClose: as its own
// parentheses rule, `count` copies of one pair, and a rule whose expansion
// opens parentheses without end, each of its states with `count` arcs.
fst::StdVectorFst ParallelOpenings(int count) {
  fst::StdVectorFst rule;
  rule.SetStart(rule.AddState());
  rule.SetFinal(0, 0);
  for (int i = 0; i < count; ++i) {
    rule.AddArc(0, fst::StdArc(kOpen, kClose, 0, 0));
  }
  return rule;
}

// The identity, whose state after a '7' has `count` copies of an arc that
// opens a parenthesis: with `closed`, to a state that closes it and comes
// back (every path balanced, the text as it was); without, as loops that
// nothing closes.
fst::StdVectorFst ParallelOpeningsAfterSeven(int count, bool closed) {
  fst::StdVectorFst rule = Identity();
  const auto seven = rule.AddState();
  rule.SetFinal(seven, 0);
  rule.AddArc(0, fst::StdArc('7', '7', 0, seven));
  for (int c = 1; c < 256; ++c) {
    if (c != '7') rule.AddArc(seven, fst::StdArc(c, c, 0, 0));
  }
  rule.AddArc(seven, fst::StdArc('7', '7', 0, seven));
  const auto open = closed ? rule.AddState() : seven;
  for (int i = 0; i < count; ++i) {
    rule.AddArc(seven, fst::StdArc(kOpen, kOpen, 0, open));
  }
  if (closed) rule.AddArc(open, fst::StdArc(kClose, kClose, 0, seven));
  return rule;
}

// Pushdown rules whose states hold many parallel copies of one arc, before
// the voice's own verbalization rules: where their expansion has no end,
// the text fails at once with a record that names the rule and the bound
// of the expansion's work, in bounded memory, and the page speaks the next
// text; where it ends, the voice speaks as without them.
TEST_F(HostileGrammarPageTest, ParallelParenthesisArcsAreBounded) {
  const auto before_voice = [this](const zovoru::tts::FstRule& rule) {
    std::vector<zovoru::tts::FstRule> rules = {rule};
    for (const auto& own : VoiceVerbalization()) rules.push_back(own);
    return rules;
  };
  const struct {
    const char* name;
    std::map<std::string, fst::StdVectorFst> rules;
    std::vector<zovoru::tts::FstRule> verbalization;
    bool first_fails;   // "7 cats"
    bool second_fails;  // "3 cats"
  } roads[] = {
      // The voice the others must sound like, first.
      {"stock", {}, VoiceVerbalization(), false, false},
      {"own_parens_1",
       {{"V1", ParallelOpenings(1)}},
       before_voice(Rule("V1", "V1")),
       true,
       true},
      {"own_parens_1000",
       {{"V1", ParallelOpenings(1000)}},
       before_voice(Rule("V1", "V1")),
       true,
       true},
      {"own_parens_10000",
       {{"V1", ParallelOpenings(10000)}},
       before_voice(Rule("V1", "V1")),
       true,
       true},
      {"open_after_seven_1000",
       {{"V1", ParallelOpeningsAfterSeven(1000, false)}, {"PARENS", Parens()}},
       before_voice(Rule("V1", "PARENS")),
       true,
       false},
      {"open_after_seven_10000",
       {{"V1", ParallelOpeningsAfterSeven(10000, false)}, {"PARENS", Parens()}},
       before_voice(Rule("V1", "PARENS")),
       true,
       false},
      {"closed_after_seven_1000",
       {{"V1", ParallelOpeningsAfterSeven(1000, true)}, {"PARENS", Parens()}},
       before_voice(Rule("V1", "PARENS")),
       false,
       false},
  };
  long speaking_kb = 0;
  std::vector<std::string> expected[2];
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    ServeVoice(road.name, road.rules, road.verbalization);
    if (HasFatalFailure()) return;
    const PageRun run =
        RunPage(Script({"7 cats", "3 cats"}), std::chrono::seconds(120));
    EXPECT_EQ(run.status, 0) << run.log.substr(0, 4000);
    EXPECT_LT(run.cpu_seconds, 60);
    if (speaking_kb == 0) {
      speaking_kb = run.max_rss_kb;
    } else {
      // The work of an expansion refused, freed, stays in the quarantine.
      EXPECT_LT(run.max_rss_kb, speaking_kb + 100 * 1024 + kQuarantineKb);
    }
    EXPECT_EQ(Count(run, "end:1"), 1);
    EXPECT_EQ(Count(run, "end:2"), 1);
    EXPECT_EQ(Count(run, "error"), 0);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "idle");
    if (road.first_fails || road.second_fails) {
      EXPECT_THAT(run.log, HasSubstr("Pushdown rewrite with rule V1 stopped: "
                                     "its expansion exceeds "))
          << run.log.substr(0, 4000);
    } else {
      EXPECT_THAT(run.log, ::testing::Not(HasSubstr("Pushdown")))
          << run.log.substr(0, 4000);
    }
    const bool fails[] = {road.first_fails, road.second_fails};
    for (int i = 0; i < 2; ++i) {
      // The events of a spoken text at the times of the stock voice's.
      const std::vector<std::string> events =
          Lines(run, "event:" + std::to_string(i + 1) + ":");
      if (fails[i]) continue;
      if (expected[i].empty()) {
        expected[i] = events;
        EXPECT_GT(events.size(), 1u);
      } else {
        EXPECT_EQ(events, expected[i]) << Answers(run);
      }
    }
  }
}

// Compact rules that accept nothing and store every count in no bits (one
// state with 2^22 copies of one loop, or 2^22 - 1 empty states, their
// headers leaving the order of their arcs unknown), added to the English
// voice's archive. Twenty of them (a few KB) pass the archive's budget of
// values that no bytes back: "startService" answers "error", the log names
// the entry and the budget, and memory stays near a normal load. One of
// them fits the budget: the voice loads and speaks, in bounded memory. So
// does it with the large unweighted rules that compact writers make.
TEST_F(HostileGrammarPageTest, EntriesThatNoBytesBackShareTheArchivesBudget) {
  using zovoru::tts::grm_archive_testing::NoBitsRuleBytes;
  constexpr uint32 kBudget = uint32{1} << 22;
  const std::string loops = NoBitsRuleBytes(1, kBudget, false);
  const std::string dead = NoBitsRuleBytes(kBudget - 1, 0, false);
  auto repeated = [](const std::string& prefix, const std::string& bytes,
                     int count) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < count; ++i) {
      entries.emplace_back(prefix + std::to_string(100 + i), bytes);
    }
    return entries;
  };
  struct Road {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    const char* refused_key;  // null: the voice loads
    bool bounded = true;      // its peak memory near that of the voice
  };
  const Road roads[] = {
      {"plain", {}, nullptr},
      {"loops_20", repeated("LOOPS", loops, 20), "LOOPS101"},
      {"dead_20", repeated("DEAD", dead, 20), "DEAD101"},
      {"loops_1", repeated("LOOPS", loops, 1), nullptr},
      {"dead_1", repeated("DEAD", dead, 1), nullptr},
      // Rules that compact writers make of 2^20 arcs and more still load
      // beside the voice's own: their values of one repeated value are
      // borne by regions with bits, but for those of the rule that accepts
      // nothing, which fit the budget. Their own arcs cost memory.
      {"large_rules", LargeUnweightedCompactRules(), nullptr, false},
  };
  // The voice as it is speaks first: its peak memory is what a page of
  // this build takes (a sanitizer's build takes far more).
  long speaking_kb = 0;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    ServeVoice(road.name, {}, {}, road.entries);
    if (HasFatalFailure()) return;
    const PageRun run =
        RunPage(Script({"a cat and 12 dogs"}), std::chrono::seconds(120));
    if (speaking_kb == 0) speaking_kb = run.max_rss_kb;
    EXPECT_LT(run.cpu_seconds, 60);
    if (road.refused_key != nullptr) {
      EXPECT_EQ(run.status, 1) << Answers(run);
      EXPECT_EQ(Count(run, "idle"), 0) << Answers(run);
      EXPECT_EQ(Count(run, "error"), 1) << Answers(run);
      EXPECT_THAT(run.log,
                  HasSubstr(std::string("Bad FST in the entry for key \"") +
                            road.refused_key +
                            "\": 4194304 values that no bytes back, past "
                            "what is left (0) of the archive's budget of "
                            "4194304 for all its entries!"));
      EXPECT_LT(run.max_rss_kb, speaking_kb + kHostileMarginKb);
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.log.substr(0, 4000);
    EXPECT_EQ(Count(run, "end:1"), 1) << Answers(run);
    EXPECT_EQ(Count(run, "error"), 0) << Answers(run);
    EXPECT_GT(Count(run, "event:1:"), 1) << Answers(run);
    if (road.bounded) {
      EXPECT_LT(run.max_rss_kb, speaking_kb + kHostileMarginKb);
    }
  }
}

// EndlessA over the printable ASCII bytes only: a rule whose labels a
// look-ahead type numbers other than their values.
fst::StdVectorFst PrintableEndlessA() {
  fst::StdVectorFst rule;
  rule.SetStart(rule.AddState());
  rule.SetFinal(0, 0);
  for (int c = ' '; c <= '~'; ++c) rule.AddArc(0, fst::StdArc(c, c, 0, 0));
  rule.AddArc(0, fst::StdArc(0, 'a', 0, 0));
  fst::ArcSort(&rule, fst::ILabelCompare<fst::StdArc>());
  return rule;
}

// The bytes of `rule` stored as the compact look-ahead type of `side`
// ("ilabel" or "olabel"), as an archive entry holds them.
std::string LookAheadBytes(const fst::StdVectorFst& rule, const char* side) {
  const std::string type =
      std::string("compact_low_order_label_densifying_2224_shrunk_array_") +
      side + "_lookahead";
  std::unique_ptr<fst::Fst<fst::StdArc>> converted(fst::Convert(rule, type));
  std::ostringstream bytes;
  if (converted == nullptr ||
      !converted->Write(bytes, fst::FstWriteOptions("rule"))) {
    ADD_FAILURE() << "the rule cannot be written as " << type;
    return "";
  }
  return bytes.str();
}

// Rules whose composition with one text is larger than any that the voice's
// rules make: one state of 2^22 loops a:a in a few hundred bytes as the
// rewrite rule, and a chain of 100,001 states that read nothing (every
// cycle through it at +1 or more) as the rewrite rule and as a
// verbalization rule before the voice's own. Each such text fails at once
// with a record naming the rule and the bound (the rewrite rule's text is
// then spoken as it was written, as for any text that rule rejects), in
// memory near that of the voice, and the next text is spoken.
TEST_F(HostileGrammarPageTest, TheWorkOfOneTextIsBounded) {
  using nlp_fst::best_path_testing::ByteIdentity;
  using nlp_fst::best_path_testing::NegativeChainRule;
  using zovoru::tts::grm_archive_testing::NoBitsRuleBytes;
  std::vector<zovoru::tts::FstRule> chained = {Rule("CHAIN")};
  for (const auto& rule : VoiceVerbalization()) chained.push_back(rule);
  const std::string bound =
      "its composition with this text passes the bound of one text's work";
  struct Road {
    const char* name;
    std::map<std::string, fst::StdVectorFst> rules;
    std::vector<zovoru::tts::FstRule> verbalization;
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::string> texts;  // the last one speaks as it would
    const char* record;              // null: nothing is refused
  };
  const Road roads[] = {
      {"plain",
       {{"REWRITE", ByteIdentity()}},
       {},
       {},
       {"a cat and 12 dogs"},
       nullptr},
      {"loops_rewrite",
       {},
       {},
       {{"REWRITE", NoBitsRuleBytes(1, uint32{1} << 22, false)}},
       {std::string(20, 'a'), std::string(50, 'a'), "3 dogs"},
       "Rewrite with rule REWRITE stopped: "},
      {"long_chain_rewrite",
       {{"REWRITE", NegativeChainRule(100001)}},
       {},
       {},
       {"the cat sat on the mat and purred.", "3 dogs"},
       "Rewrite with rule REWRITE stopped: "},
      {"long_chain_verbalization",
       {{"REWRITE", ByteIdentity()}, {"CHAIN", NegativeChainRule(100001)}},
       chained,
       {},
       {"12 dogs", "a dog"},
       "Rewrite with rule CHAIN stopped: "},
  };
  long speaking_kb = 0;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    ServeVoice(road.name, road.rules, road.verbalization, road.entries);
    if (HasFatalFailure()) return;
    const PageRun run = RunPage(Script(road.texts), std::chrono::seconds(120));
    if (speaking_kb == 0) speaking_kb = run.max_rss_kb;
    EXPECT_EQ(run.status, 0) << run.log.substr(0, 4000);
    EXPECT_LT(run.cpu_seconds, 60);
    EXPECT_LT(run.max_rss_kb, speaking_kb + kHostileMarginKb);
    for (size_t i = 1; i <= road.texts.size(); ++i) {
      EXPECT_EQ(Count(run, "end:" + std::to_string(i)), 1) << Answers(run);
    }
    EXPECT_EQ(Count(run, "error"), 0) << Answers(run);
    // The last text is spoken.
    EXPECT_GT(Count(run, "event:" + std::to_string(road.texts.size()) + ":"), 1)
        << Answers(run);
    if (road.record == nullptr) {
      EXPECT_THAT(run.log, ::testing::Not(HasSubstr(bound)));
    } else {
      EXPECT_THAT(run.log, HasSubstr(road.record + bound))
          << run.log.substr(0, 4000);
    }
  }
}

// Rules stored as compact look-ahead types, of either side, mean what the
// rules they were made from mean: the voice's verbalization rule and an
// identity as the rewrite rule speak as the voice does. A cycle that costs
// less than nothing, made by such a rule that writes an 'a' without reading
// anything (a rule of the printable bytes, which the type numbers anew) and
// the next rule that reads an 'a' at -1, leaves the text without a best
// path, as with the same rules in the plain type.
TEST_F(HostileGrammarPageTest, LookAheadRulesMeanWhatTheirRulesMean) {
  using nlp_fst::best_path_testing::ByteIdentity;
  const std::vector<zovoru::tts::FstRule> verbalization = VoiceVerbalization();
  ASSERT_FALSE(verbalization.empty());
  const std::string voice_rule = verbalization.front().name();
  fst::StdVectorFst voice_fst;
  {
    std::unique_ptr<fst::FarReader<fst::StdArc>> reader(
        fst::FarReader<fst::StdArc>::Open(data_ + "/" +
                                          grammars::kGrammarArchiveName));
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(reader->Find(voice_rule));
    voice_fst = fst::StdVectorFst(*reader->GetFst());
  }
  struct Road {
    std::string name;
    std::map<std::string, fst::StdVectorFst> rules;
    std::vector<zovoru::tts::FstRule> verbalization;
    std::vector<std::pair<std::string, std::string>> entries;
    bool negative;  // a cycle of negative cost across two rules
  };
  std::vector<Road> roads = {
      {"plain", {{"REWRITE", ByteIdentity()}}, {}, {}, false}};
  for (const char* side : {"ilabel", "olabel"}) {
    roads.push_back({std::string("rewrite_") + side,
                     {},
                     {},
                     {{"REWRITE", LookAheadBytes(ByteIdentity(), side)}},
                     false});
    roads.push_back({std::string("verbalization_") + side,
                     {{"REWRITE", ByteIdentity()}},
                     {},
                     {{voice_rule, LookAheadBytes(voice_fst, side)}},
                     false});
    roads.push_back({std::string("cascade_") + side,
                     {{"ALL", Identity(-1)}},
                     {Rule("V1"), Rule("ALL")},
                     {{"V1", LookAheadBytes(PrintableEndlessA(), side)}},
                     true});
  }
  std::vector<std::string> expected;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    ServeVoice(road.name, road.rules, road.verbalization, road.entries);
    if (HasFatalFailure()) return;
    const PageRun run = RunPage(Script({"a cat and 27 dogs", "3 cats"}),
                                std::chrono::seconds(120));
    EXPECT_EQ(run.status, 0) << run.log.substr(0, 4000);
    EXPECT_EQ(Count(run, "end:1"), 1);
    EXPECT_EQ(Count(run, "end:2"), 1);
    EXPECT_EQ(Count(run, "error"), 0);
    if (road.negative) {
      EXPECT_THAT(run.log,
                  HasSubstr("no best path: a cycle costs less than nothing"))
          << run.log.substr(0, 4000);
      continue;
    }
    EXPECT_THAT(run.log, ::testing::Not(HasSubstr("verbalize")))
        << run.log.substr(0, 4000);
    const std::vector<std::string> events = Lines(run, "event:");
    if (expected.empty()) {
      expected = events;
      EXPECT_GT(Count(run, "event:1:"), 1);
    } else {
      EXPECT_EQ(events, expected) << Answers(run);
    }
  }
}

}  // namespace
}  // namespace voicedata
