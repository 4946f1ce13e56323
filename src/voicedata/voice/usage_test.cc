// Every program of the build and every script of tools/ (those that the
// README and docs/ name among them) answers "--help" and "-h" with its
// usage on standard output and status 0, and does nothing else: nothing on
// standard error, nothing made in the folder it runs in or in the home
// folder, and no build, download or speech (the run is given seconds). An
// option that it does not take gets one line on standard error and status
// 2, and nothing else is done.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/folder_names.h"
#include "test_support/page_testutil.h"
#include "test_support/required_data.h"

namespace voicedata {
namespace {

using test_support::ProgramBesideTest;
using test_support::ReadFileBytes;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The English voice's pipeline definition in the sources.
std::string EnglishPipelinePath() {
  return std::string(TTS_SOURCE_DIR) + "/data/en_us_voice/en_us.pipeline";
}

// The page's script lines that register the English voice with its files
// (those of the folder `data`, the pipeline of the sources) as file URLs.
std::string VoiceAsFileUrls(const std::string& data) {
  const std::string pipeline_path = EnglishPipelinePath();
  std::string script = "setPipelineFileAndPrefix:en_us/en_us.pipeline:en_us\n";
  for (const std::string& name : test_support::VoiceFileNames(
           "en_us.pipeline", ReadFileBytes(pipeline_path))) {
    const std::string path =
        name == "en_us.pipeline" ? pipeline_path : data + "/" + name;
    const std::string file = ReadFileBytes(path);
    script += "addDataFile:file\\://" + path + ":en_us/" + name + ":" +
              test_support::Md5Hex(file) + ":" + std::to_string(file.size()) +
              "\n";
  }
  return script;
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

  // Runs `command` with `arguments` in the empty folder cwd/, with home/
  // as its home; its exit status (-1 when it did not exit), and what it
  // wrote in *out and *err. Nothing may be left in either folder. Its
  // standard input is the file `input`; its standard output goes to
  // `output` when that is given (a redirection's target: "/dev/full", or
  // "&-" for a closed one), else into *out.
  int Run(const std::string& command, const std::string& arguments,
          std::string* out, std::string* err,
          const std::string& input = "/dev/null",
          const std::string& output = "") {
    const std::string out_path = dir_ + "/out/stdout";
    const std::string err_path = dir_ + "/out/stderr";
    std::remove(out_path.c_str());
    const std::string to = output.empty() ? "'" + out_path + "'" : output;
    const int status = system(("cd '" + dir_ + "/cwd' && HOME='" + dir_ +
                               "/home' XDG_CACHE_HOME= timeout -k 5 30 " +
                               command + " " + arguments + " >" + to + " 2>'" +
                               err_path + "' <'" + input + "'")
                                  .c_str());
    *out = ReadFileBytes(out_path);
    *err = ReadFileBytes(err_path);
    EXPECT_THAT(test_support::FolderNames(dir_ + "/cwd"), IsEmpty());
    EXPECT_THAT(test_support::FolderNames(dir_ + "/home"), IsEmpty());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Runs `command` with `flag` and checks the answer; `name` must be in
  // the usage.
  void ExpectUsage(const std::string& command, const std::string& flag,
                   const std::string& name) {
    SCOPED_TRACE(command + " " + flag);
    std::string out, err;
    EXPECT_EQ(Run(command, flag, &out, &err), 0);
    EXPECT_THAT(out, HasSubstr(name));
    EXPECT_THAT(err, IsEmpty());
  }

  // Runs `command` with `arguments`, which hold an option that it does not
  // take: one line on standard error names `option`, status 2, nothing on
  // standard output and nothing done.
  void ExpectRefused(const std::string& command, const std::string& arguments,
                     const std::string& option) {
    SCOPED_TRACE(command + " " + arguments);
    std::string out, err;
    EXPECT_EQ(Run(command, arguments, &out, &err), 2);
    EXPECT_THAT(out, IsEmpty());
    EXPECT_THAT(err, HasSubstr("unknown option " + option));
    EXPECT_THAT(err, ::testing::MatchesRegex("[^\n]*\n"));
  }

  std::string dir_;
};

// The programs with a main of their own.
const char* const kPrograms[] = {"tts_page",
                                 "tts_serve",
                                 "en_us_speak",
                                 "voice_compare",
                                 "speech_check",
                                 "voice_load_heap",
                                 "hts_convert",
                                 "voicedata_phonology",
                                 "voicedata_convert_lexicon",
                                 "voicedata_g2p_train",
                                 "voicedata_g2p_report",
                                 "voicedata_grammars_build"};

TEST_F(UsageTest, EveryProgramAnswersHelp) {
  struct stat full;
  const bool full_device = stat("/dev/full", &full) == 0 &&
                           S_ISCHR(full.st_mode) &&
                           access("/dev/full", W_OK) == 0;
  for (const char* program : kPrograms) {
    // Also among other arguments: an output folder named first is not made.
    for (const char* flag : {"--help", "-h", "made --help"}) {
      ExpectUsage("'" + ProgramBesideTest(program) + "'", flag, program);
    }
    // A standard output that takes nothing: the failed write is seen.
    if (!full_device) continue;
    SCOPED_TRACE(program);
    std::string out, err;
    EXPECT_EQ(Run("'" + ProgramBesideTest(program) + "'", "--help", &out, &err,
                  "/dev/null", "/dev/full"),
              1);
    EXPECT_EQ(err, std::string(program) +
                       ": cannot write standard output: No space left on "
                       "device\n");
  }
}

// An unknown option, alone, after a folder the program would write into,
// or beside the options it takes, is refused before anything is made.
TEST_F(UsageTest, EveryProgramRefusesAnUnknownOption) {
  for (const char* program : kPrograms) {
    const std::string command = "'" + ProgramBesideTest(program) + "'";
    ExpectRefused(command, "--bogus", "--bogus");
    ExpectRefused(command, "made made.wav -x", "");
  }
  ExpectRefused("'" + ProgramBesideTest("en_us_speak") + "'",
                "--pipeline=p --sentences=s --out=made --bogus=1", "--bogus=1");
  ExpectRefused("'" + ProgramBesideTest("tts_serve") + "'",
                "--root=made --bogus", "--bogus");
}

// An option that takes a number, given something else (letters, a number
// with more after it, a sign where none is taken, a number outside what it
// takes, nothing), is refused with one line that names it and status 2,
// before anything is done; the same options with a number are taken.
TEST_F(UsageTest, NumberOptionsRefuseWhatIsNoNumberOfTheirRange) {
  const std::string page = "'" + ProgramBesideTest("tts_page") + "'";
  const std::string serve = "'" + ProgramBesideTest("tts_serve") + "'";
  const std::string speak = "'" + ProgramBesideTest("en_us_speak") + "'";
  const std::string g2p = "'" + ProgramBesideTest("voicedata_g2p_train") + "'";
  const std::string page_args = "--wav='" + dir_ + "/page.wav' ";
  const std::string most = " to 1000000000000\n";
  const struct {
    std::string command;
    std::string arguments;
    std::string error;
  } kCases[] = {
      {page, "--wait_timeout_ms=abc",
       "tts_page: --wait_timeout_ms=abc: not a whole number from 0" + most},
      {page, "--wait_timeout_ms=10x",
       "tts_page: --wait_timeout_ms=10x: not a whole number from 0" + most},
      {page, "--wait_timeout_ms=-1",
       "tts_page: --wait_timeout_ms=-1: not a whole number from 0" + most},
      {page, "--wait_timeout_ms=",
       "tts_page: --wait_timeout_ms=: not a whole number from 0" + most},
      {page, "--wait_timeout_ms",
       "tts_page: --wait_timeout_ms=: not a whole number from 0" + most},
      {page, "--wait_timeout_ms=99999999999999999999",
       "tts_page: --wait_timeout_ms=99999999999999999999: not a whole number "
       "from 0" +
           most},
      {page, "--download_stall_timeout_ms=1.5",
       "tts_page: --download_stall_timeout_ms=1.5: not a whole number from "
       "0" +
           most},
      {page, "--download_time_limit_ms=ten",
       "tts_page: --download_time_limit_ms=ten: not a whole number from 0" +
           most},
      {serve, "--root=. --port=http",
       "tts_serve: --port=http: not a whole number from 0 to 65535\n"},
      {serve, "--root=. --port=65536",
       "tts_serve: --port=65536: not a whole number from 0 to 65535\n"},
      {serve, "--root=. --port=-80",
       "tts_serve: --port=-80: not a whole number from 0 to 65535\n"},
      {speak, "--pipeline=p --text=Hi --repeat=many",
       "en_us_speak: --repeat=many: not a whole number from 1 to 1000000\n"},
      {speak, "--pipeline=p --text=Hi --repeat=0",
       "en_us_speak: --repeat=0: not a whole number from 1 to 1000000\n"},
      {speak, "--pipeline=p --text=Hi --buffered_only=yes",
       "en_us_speak: --buffered_only=yes: not true or false\n"},
      {speak, "--pipeline=p --sentences=s --out=made --features=1",
       "en_us_speak: --features=1: not true or false\n"},
      {speak, "--pipeline=p --sentences=s --out=made --max_wav_bytes=1k",
       "en_us_speak: --max_wav_bytes=1k: not a number of bytes from 0 to "
       "4294967258\n"},
      // Given empty, with a blank or a sign: refused by both, not taken as
      // the default nor read past.
      {speak, "--pipeline=p --text=Hi --repeat=",
       "en_us_speak: --repeat=: not a whole number from 1 to 1000000\n"},
      {speak, "--pipeline=p --text=Hi '--repeat= 5'",
       "en_us_speak: --repeat= 5: not a whole number from 1 to 1000000\n"},
      {speak, "--pipeline=p --text=Hi --repeat=+5",
       "en_us_speak: --repeat=+5: not a whole number from 1 to 1000000\n"},
      {speak, "--pipeline=p --sentences=s --max_wav_bytes=",
       "en_us_speak: --max_wav_bytes=: not a number of bytes from 0 to "
       "4294967258\n"},
      {speak, "--pipeline=p --sentences=s '--max_wav_bytes= 5'",
       "en_us_speak: --max_wav_bytes= 5: not a number of bytes from 0 to "
       "4294967258\n"},
      {speak, "--pipeline=p --sentences=s --max_wav_bytes=+5",
       "en_us_speak: --max_wav_bytes=+5: not a number of bytes from 0 to "
       "4294967258\n"},
      {speak, "--pipeline=p --sentences=s --max_wav_bytes=4294967259",
       "en_us_speak: --max_wav_bytes=4294967259: not a number of bytes from "
       "0 to 4294967258\n"},
      // A '-' stands only before a number below 0: "-0" is refused as "+0"
      // is.
      {speak, "--pipeline=p --sentences=s --max_wav_bytes=-0",
       "en_us_speak: --max_wav_bytes=-0: not a number of bytes from 0 to "
       "4294967258\n"},
      {page, "--wait_timeout_ms=-0",
       "tts_page: --wait_timeout_ms=-0: not a whole number from 0" + most},
      {page, "--download_stall_timeout_ms=-0",
       "tts_page: --download_stall_timeout_ms=-0: not a whole number from 0" +
           most},
      {page, "--download_time_limit_ms=-00",
       "tts_page: --download_time_limit_ms=-00: not a whole number from 0" +
           most},
      {serve, "--root=. --port=-0",
       "tts_serve: --port=-0: not a whole number from 0 to 65535\n"},
      // An option given again is read again: a value it would not take is
      // refused wherever it stands, the first one good or not.
      {speak,
       "--pipeline=p --sentences=s --max_wav_bytes=100000000 "
       "--max_wav_bytes=abc",
       "en_us_speak: --max_wav_bytes=abc: not a number of bytes from 0 to "
       "4294967258\n"},
      {speak, "--pipeline=p --text=Hi --repeat=1 --repeat=abc",
       "en_us_speak: --repeat=abc: not a whole number from 1 to 1000000\n"},
      {speak, "--pipeline=p --text=Hi --repeat=0 --repeat=3",
       "en_us_speak: --repeat=0: not a whole number from 1 to 1000000\n"},
      {speak, "--pipeline=p --sentences=s --features=true --features=yes",
       "en_us_speak: --features=yes: not true or false\n"},
      {speak, "--pipeline=p --text=Hi --buffered_only=false --buffered_only=1",
       "en_us_speak: --buffered_only=1: not true or false\n"},
      {page, "--wait_timeout_ms=5 --wait_timeout_ms=x",
       "tts_page: --wait_timeout_ms=x: not a whole number from 0" + most},
      {serve, "--root=. --port=80 --port=http",
       "tts_serve: --port=http: not a whole number from 0 to 65535\n"},
      // The trainer's numbers, each in its place after the folder.
      {g2p, "made abc",
       "voicedata_g2p_train: ORDER=abc: not a whole number from 1 to 12\n"},
      {g2p, "made 10x",
       "voicedata_g2p_train: ORDER=10x: not a whole number from 1 to 12\n"},
      {g2p, "made 13",
       "voicedata_g2p_train: ORDER=13: not a whole number from 1 to 12\n"},
      {g2p, "made 7 abc",
       "voicedata_g2p_train: PAIR_PHONEMES=abc: not a whole number from 0 "
       "to 2\n"},
      {g2p, "made 7 1 15x",
       "voicedata_g2p_train: ITERATIONS=15x: not a whole number from 1 to "
       "1000\n"},
      {g2p, "made 7 1 15 0",
       "voicedata_g2p_train: MIN_COUNT=0: not a whole number from 1 to "
       "1000000000\n"},
      {g2p, "made 7 1 15 2 ''",
       "voicedata_g2p_train: PRUNE_FROM_ORDER=: not a whole number from 1 "
       "to 12\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.command + " " + c.arguments);
    std::string out, err;
    const bool page_run = c.command == page;
    EXPECT_EQ(
        Run(c.command, (page_run ? page_args : "") + c.arguments, &out, &err),
        2);
    EXPECT_EQ(err, c.error);
    EXPECT_THAT(out, IsEmpty());
    EXPECT_THAT(test_support::FolderNames(dir_),
                ::testing::ElementsAre("cwd", "home", "out"));
  }
  // Numbers in range are taken: the page runs an empty script through.
  std::string out, err;
  ASSERT_EQ(system(("touch '" + dir_ + "/empty.txt'").c_str()), 0);
  EXPECT_EQ(Run(page,
                page_args + "--fs_root='" + dir_ + "/fs' --script='" + dir_ +
                    "/empty.txt' --wait_timeout_ms=0 "
                    "--download_stall_timeout_ms=0 "
                    "--download_time_limit_ms=1000000000000",
                &out, &err),
            0)
      << err;
}

// Every file or folder that a program's command line names, when it is one
// that the program cannot use: a folder where a file is read, a file that
// may not be read (the rows skipped when the test runs as root, whom
// permissions do not stop), one whose read fails (/proc/self/mem at its
// start), one that gives bytes without end (/dev/zero), an empty or short
// one where content is needed, a place where
// nothing can be written, a path given empty. Each gets one line on
// standard error that names it, with the status that the program's --help
// gives (2 for a value refused before anything is read or done), and no
// program aborts.
TEST_F(UsageTest, EveryProgramRefusesFilesItCannotUseInOneLine) {
  const std::string f = dir_ + "/out/files";
  const std::string pipeline =
      std::string(TTS_SOURCE_DIR) + "/data/en_us_voice/en_us.pipeline";
  // A folder; a file that may not be read; an empty file; a WAV cut short
  // in its header; a regular file (nothing can be made below it); a voice
  // data folder whose every file is a folder; a sentences file; a list
  // whose line names folders for its files.
  ASSERT_EQ(system(("mkdir -p '" + f + "/folder' '" + f + "/data'").c_str()),
            0);
  const std::string folders =
      f + "/folder " + f + "/folder " + f + "/folder " + f + "/folder";
  for (const auto& file : std::vector<std::pair<std::string, std::string>>{
           {"empty", ""},
           {"short.wav", std::string("RIFF\x24\0\0\0WAVEfm", 14)},
           {"file", "x\n"},
           {"secret", "x\n"},
           {"sentences.txt", "one\tHello.\n"},
           {"list", "a " + folders + "\n"}}) {
    std::ofstream(f + "/" + file.first) << file.second;
  }
  ASSERT_EQ(chmod((f + "/secret").c_str(), 0), 0);
  // A named pipe: no file of its own, which a rename into place would
  // replace.
  ASSERT_EQ(mkfifo((f + "/pipe").c_str(), 0600), 0);
  // Each file that the definition names, and those the data programs read.
  const std::string names = "$(grep -o 'path: *\"[^\"]*' '" + pipeline +
                            "' | sed 's/.*\"//') en_us_phonology.pb "
                            "en_us_lexicon.txt en_us_g2p.fst";
  ASSERT_EQ(system(("cd '" + f + "/data' && for name in " + names +
                    "; do mkdir -p \"$name\"; done")
                       .c_str()),
            0);
  // Files that a program would write over what it reads: a sentences file
  // whose one ID names it as an output, a text lexicon, a dictionary and a
  // word-class file where the program's outputs go, a model and a report
  // that are links to the lexicon and the model read.
  ASSERT_EQ(system(("cd '" + f +
                    "' && mkdir same gram lexsame hts g2p g2prep sparse "
                    "fifoout fullout phonofull gramfifo lexout && "
                    "printf 's\\tHello.\\n' >same/s.segs && "
                    "echo x >gram/en_us_homographs.pb && "
                    "echo x >lexsame/en_us_lexicon.txt && "
                    "echo x >hts/en_us_slt_hmm.params && "
                    "echo x >g2p/en_us_lexicon.txt && "
                    "ln -s en_us_lexicon.txt g2p/en_us_g2p.fst && "
                    "echo x >g2prep/en_us_g2p.fst && "
                    "ln -s en_us_g2p.fst g2prep/en_us_g2p_report.txt && "
                    // An 8 GiB lexicon that takes no room on the disk.
                    "truncate -s 8G sparse/en_us_lexicon.txt && "
                    // Outputs that are a named pipe and the full device.
                    "mkfifo fifoout/one.wav gramfifo/en_us_textnorm.far && "
                    // Outputs that are links to standard output.
                    "ln -s /proc/self/fd/1 to_stdout.wav && mkdir figout && "
                    "ln -s /dev/stdout figout/one.wav && mkdir figerr "
                    "samewav && ln -s /dev/stderr figerr/one.wav && "
                    "echo x >samewav/one.wav && "
                    "ln -s one.wav samewav/one.segs && "
                    // Links between a text's files, none of them written
                    // yet.
                    "mkdir wavsegs wavfeat segswav segsfeat && "
                    "ln -s one.segs wavsegs/one.wav && "
                    "ln -s one.features wavfeat/one.wav && "
                    "ln -s ../segswav/one.wav segswav/one.segs && "
                    "ln -s one.features segsfeat/one.segs && "
                    "ln -s /dev/full fullout/two.wav && "
                    "ln -s /dev/full phonofull/en_us_phonology.pb && "
                    "printf 'one\\tHello.\\n' >one.txt && "
                    // A page's file systems with a cached file, and another
                    // name of it; a folder served with a file in it; a
                    // script that the page answers.
                    "mkdir -p fs/temporary/v root && echo x >fs/temporary/v/c "
                    "&& ln fs/temporary/v/c cached.wav && echo x >root/served "
                    "&& echo status >status.txt && "
                    "printf 'two\\tHello.\\n' >two.txt && "
                    // A name that holds a line feed, of an empty file.
                    ": >'new\nline' && "
                    // Pronouncing dictionaries: one with the word that the
                    // lexicons made are checked by, one without it.
                    "printf '(\"hello\" nil (((hh ax) 0) ((l ow) 1)))\\n' "
                    ">dict && "
                    "printf '(\"world\" nil (((w er l d) 1)))\\n' "
                    ">nohello && cat dict nohello >hello_world && "
                    "mkdir lexkept g2pro")
                       .c_str()),
            0);
  // The phonology that the lexicon programs read, as the data build writes
  // it.
  for (const char* folder : {"/sparse", "/lexout", "/lexkept"}) {
    ASSERT_EQ(system(("'" + ProgramBesideTest("voicedata_phonology") + "' '" +
                      f + folder + "' >/dev/null")
                         .c_str()),
              0);
  }
  // A voice's lexicons, made from the small dictionary; the same in a
  // folder that may not be written, with a model and a report there that
  // may (for a user other than root).
  ASSERT_EQ(system(("'" + ProgramBesideTest("voicedata_convert_lexicon") +
                    "' '" + f + "/lexkept' '" + f + "/dict' '" + f +
                    "/file' '" + f + "/empty' >/dev/null 2>&1 && cp '" + f +
                    "'/lexkept/* '" + f + "/g2pro' && cd '" + f +
                    "/g2pro' && echo x >en_us_g2p.fst && "
                    "echo x >en_us_g2p_report.txt && chmod 666 * && "
                    "chmod 555 .")
                       .c_str()),
            0);
  std::map<std::string, std::string> lexicons;
  for (const std::string& name : test_support::FolderNames(f + "/lexkept")) {
    lexicons[name] = ReadFileBytes(f + "/lexkept/" + name);
  }
  const bool root = geteuid() == 0;
  // Root runs the rows of another user as nobody, who may go through the
  // test's folders (the test program's, the test's own and those below).
  const std::string other_user =
      root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  if (root) {
    ASSERT_EQ(system(("chmod o+x '" + ::testing::TempDir() + "/..' '" +
                      ::testing::TempDir() + "' '" + dir_ + "' '" + dir_ +
                      "/out' '" + f + "'")
                         .c_str()),
              0);
  }
  const std::string wav = "--wav='" + f + "/page.wav' ";
  // A terminal (the second side of a pseudo-terminal that the test holds
  // open), which cannot seek; its rows are passed over where none is had.
  const int terminal_side = posix_openpt(O_RDWR | O_NOCTTY);
  const char* terminal_name = terminal_side >= 0 &&
                                      grantpt(terminal_side) == 0 &&
                                      unlockpt(terminal_side) == 0
                                  ? ptsname(terminal_side)
                                  : nullptr;
  const std::string terminal =
      terminal_name != nullptr ? terminal_name : "no terminal";
  // What a file of no fixed size that gives more than 256 MiB gets.
  const std::string zero =
      "cannot read /dev/zero: it gives more than 268435456 bytes, and is no "
      "regular file";
  const std::string newline = f + "/new\\x0Aline";
  const std::string speak =
      "--pipeline='" + pipeline + "' --prefix='" + f + "/data' ";
  const std::string sentences = "--sentences='" + f + "/sentences.txt' ";
  const struct {
    std::string program;
    std::string arguments;
    int status;
    std::string named;  // what the one line names
    bool readable_by_root = true;
    // Run under this limit of its address space (prlimit --as), when not
    // empty: a failed allocation.
    std::string address_space = "";
    // Its standard input, and where its standard output goes (Run).
    std::string input = "/dev/null";
    std::string output = "";
    // Run as a user other than root (nobody, when the test runs as root).
    bool as_other_user = false;
  } kCases[] = {
      // The page: its script, its WAV, its file systems' root.
      {"tts_page", wav + "--script='" + f + "/folder'", 2,
       "cannot read " + f + "/folder: Is a directory"},
      {"tts_page", wav + "--script='" + f + "/secret'", 2,
       "cannot read " + f + "/secret", false},
      {"tts_page", wav + "--script=/proc/self/mem", 2,
       "cannot read /proc/self/mem"},
      // A device that gives bytes without end, read line by line.
      {"tts_page", wav + "--script=/dev/zero", 2, zero},
      // The WAV file over the script it reads; a named pipe as the WAV
      // (refused, never opened: a reader would see the check's close as
      // its end, and the write wait for another); a name with a line feed.
      {"tts_page",
       "--wav='" + f + "/sentences.txt' --script='" + f + "/sentences.txt'", 2,
       "cannot write " + f + "/sentences.txt: it is the file " + f +
           "/sentences.txt that is read"},
      {"tts_page", "--wav='" + f + "/pipe'", 2,
       "cannot write the WAV file " + f +
           "/pipe: it is a pipe, and a WAV file's header is written again as "
           "its audio comes"},
      // Standard output opened to append (>>), named as the WAV: every
      // write would go to its end, never into the header.
      {"tts_page", "--wav=/dev/stdout", 2,
       "cannot write the WAV file /dev/stdout: it is open to append, and a "
       "WAV file's header is written again as its audio comes",
       true, "", "/dev/null", ">'" + f + "/log'"},
      // The file of standard output, which takes the page's answers, named
      // as the WAV by any name: its answers would stand among the samples.
      {"tts_page", "--wav=/dev/stdout", 2,
       "cannot write the WAV file /dev/stdout: it is the file of standard "
       "output, where the page's answers go, and a WAV file holds nothing "
       "but its header and its audio",
       true, "", "/dev/null", "'" + f + "/log'"},
      {"tts_page", "--wav='" + f + "/to_stdout.wav'", 2,
       "cannot write the WAV file " + f +
           "/to_stdout.wav: it is the file of standard output",
       true, "", "/dev/null", "'" + f + "/log'"},
      // A terminal, as standard output or by its path: its header could
      // not be written again, at the end of the speech.
      {"tts_page", "--wav=/dev/stdout", 2,
       "cannot write the WAV file /dev/stdout: it is a device that cannot "
       "seek (a terminal), and a WAV file's header is written again as its "
       "audio comes",
       true, "", "/dev/null", "'" + terminal + "'"},
      {"tts_page", "--wav='" + terminal + "'", 2,
       "cannot write the WAV file " + terminal +
           ": it is a device that cannot seek (a terminal)"},
      {"tts_page", "--wav=/dev/stderr", 2,
       "cannot write the WAV file /dev/stderr: it is the file of standard "
       "error, where the page's records go"},
      {"tts_page", "--wav='" + f + "/log'", 2,
       "cannot write the WAV file " + f +
           "/log: it is the file of standard output",
       true, "", "/dev/null", "'" + f + "/log'"},
      {"tts_page", "--wav='" + f + "/file/new\nline.wav'", 2,
       "cannot write the WAV file " + f + "/file/new\\x0Aline.wav"},
      {"tts_page", "--wav='" + f + "/file/below.wav'", 2,
       f + "/file/below.wav"},
      {"tts_page", wav + "--fs_root='" + f + "/file/below'", 2,
       "cannot write " + f + "/file/below"},
      {"tts_page", wav + "--fs_root=/proc/made", 2, "cannot write /proc/made"},
      // The WAV over its script read from standard input, over a file of
      // its own file systems (a path in their folder, another name of a
      // file there); standard input that gives bytes without end.
      {"tts_page", "--wav='" + f + "/sentences.txt'", 2,
       "cannot write " + f +
           "/sentences.txt: it is standard input, which is "
           "read",
       true, "", f + "/sentences.txt"},
      {"tts_page",
       "--fs_root='" + f + "/fs' --wav='" + f + "/fs/temporary/page.wav'", 2,
       "cannot write " + f +
           "/fs/temporary/page.wav: it is in the page's file system " + f +
           "/fs/temporary, whose files the page reads"},
      {"tts_page", "--fs_root='" + f + "/fs' --wav='" + f + "/cached.wav'", 2,
       "cannot write " + f + "/cached.wav: it is the file " + f +
           "/fs/temporary/v/c of the page's file systems, which the page "
           "reads"},
      {"tts_page", wav, 2,
       "cannot read standard input: it gives more than 268435456 bytes, and "
       "is no regular file",
       true, "", "/dev/zero"},
      // A standard output that takes nothing: the failed write is seen.
      {"tts_page", wav + "--script='" + f + "/status.txt'", 1,
       "tts_page: cannot write standard output: No space left on device", true,
       "", "/dev/null", "/dev/full"},
      {"tts_page", "--wav=", 2, "--wav= needs a path"},
      {"tts_page", wav + "--script=", 2, "--script= needs a path"},
      {"tts_page", wav + "--fs_root=", 2, "--fs_root= needs a path"},
      // The server: its root and its port file, before it serves.
      {"tts_serve", "--root=", 2, "--root= needs a path"},
      {"tts_serve", "--root='" + f + "/file'", 2, "--root=" + f + "/file"},
      {"tts_serve", "--root=. --port_file='" + f + "/missing/port'", 2,
       "--port_file=" + f + "/missing/port"},
      {"tts_serve", "--root=. --port_file=/proc/port", 2,
       "--port_file=/proc/port"},
      {"tts_serve", "--root=. --port_file=", 2, "--port_file= needs a path"},
      // A port file that would replace a file it serves.
      {"tts_serve",
       "--root='" + f + "/root' --port_file='" + f + "/root/served'", 2,
       "--port_file=" + f + "/root/served: cannot write " + f +
           "/root/served: it is a file under --root=" + f +
           "/root, which is served"},
      // The port on a standard output that takes nothing, or closed: the
      // server ends with one line (no SIGPIPE, no port written nowhere).
      {"tts_serve", "--root=.", 1,
       "tts_serve: cannot write standard output: No space left on device", true,
       "", "/dev/null", "/dev/full"},
      {"tts_serve", "--root=.", 1,
       "tts_serve: cannot write standard output: Bad file descriptor", true, "",
       "/dev/null", "&-"},
      {"tts_serve", "--root='" + f + "/new\nline'", 2,
       "--root=" + newline + ": not a directory"},
      // A folder or a pipe where the port file would be put, refused
      // before serving (not replaced by the port file).
      {"tts_serve", "--root=. --port_file='" + f + "/folder'", 2,
       "--port_file=" + f + "/folder: cannot write " + f +
           "/folder: Is a directory"},
      {"tts_serve", "--root=. --port_file='" + f + "/pipe'", 2,
       "--port_file=" + f + "/pipe: cannot write " + f +
           "/pipe: it is no regular file"},
      // The speaker: every file and folder before the voice loads, each
      // value before any file is read.
      {"en_us_speak", "--pipeline='" + f + "/folder' --text=Hi", 2,
       "cannot read " + f + "/folder: Is a directory"},
      {"en_us_speak", speak + "--text=@'" + f + "/folder'", 2,
       "cannot read " + f + "/folder: Is a directory"},
      {"en_us_speak", speak + "--text=@/proc/self/mem", 2,
       "cannot read /proc/self/mem"},
      {"en_us_speak", speak + "--text=@/dev/zero", 2, zero},
      {"en_us_speak", speak + "--text=@'" + f + "/empty'", 2,
       f + "/empty holds no text"},
      {"en_us_speak", speak + "--text=@", 2, "--text=@ needs a path"},
      {"en_us_speak", speak + "--sentences=/dev/zero", 2, zero},
      {"en_us_speak", "--pipeline=/dev/zero --text=Hi", 2, zero},
      // An ID whose files would replace the sentences file; an output that
      // is a named pipe (which would be waited on), or the full device.
      {"en_us_speak",
       speak + "--sentences='" + f + "/same/s.segs' --out='" + f + "/same'", 2,
       "cannot write " + f + "/same/s.segs: it is the file " + f +
           "/same/s.segs that is read"},
      {"en_us_speak",
       speak + "--sentences='" + f + "/one.txt' --out='" + f + "/fifoout'", 2,
       "cannot write " + f + "/fifoout/one.wav: it is no regular file"},
      {"en_us_speak",
       speak + "--sentences='" + f + "/two.txt' --out='" + f + "/fullout'", 2,
       "cannot write " + f + "/fullout/two.wav: it is no regular file"},
      // A WAV that is a link to standard output opened to append (>>), or
      // the file of what else is written meanwhile: standard error,
      // standard output where the figures go, the text's phones.
      {"en_us_speak",
       speak + "--sentences='" + f + "/one.txt' --out='" + f + "/figerr'", 2,
       "cannot write " + f +
           "/figerr/one.wav: it is the file of standard error, where the "
           "records go"},
      {"en_us_speak",
       speak + "--sentences='" + f + "/one.txt' --out='" + f + "/samewav'", 2,
       "cannot write " + f + "/samewav/one.wav: it is the file of " + f +
           "/samewav/one.segs, also written"},
      // The same through links to files not yet written: the WAV to the
      // phones or the features, the phones to the WAV or the features.
      {"en_us_speak",
       speak + "--sentences='" + f + "/one.txt' --out='" + f + "/wavsegs'", 2,
       "cannot write " + f + "/wavsegs/one.wav: it is the file of " + f +
           "/wavsegs/one.segs, also written"},
      {"en_us_speak",
       speak + "--sentences='" + f + "/one.txt' --features=true --out='" + f +
           "/wavfeat'",
       2,
       "cannot write " + f + "/wavfeat/one.wav: it is the file of " + f +
           "/wavfeat/one.features, also written"},
      {"en_us_speak",
       speak + "--sentences='" + f + "/one.txt' --out='" + f + "/segswav'", 2,
       "cannot write " + f + "/segswav/one.wav: it is the file of " + f +
           "/segswav/one.segs, also written"},
      {"en_us_speak",
       speak + "--sentences='" + f + "/one.txt' --features=true --out='" + f +
           "/segsfeat'",
       2,
       "cannot write " + f + "/segsfeat/one.segs: it is the file of " + f +
           "/segsfeat/one.features, also written"},
      {"en_us_speak",
       speak + "--sentences='" + f + "/one.txt' --out='" + f + "/figout'", 2,
       "cannot write " + f +
           "/figout/one.wav: it is open to append, and a WAV file's header "
           "is written again as its audio comes",
       true, "", "/dev/null", ">'" + f + "/log'"},
      {"en_us_speak",
       speak + "--sentences='" + f + "/one.txt' --out='" + f +
           "/figout' --held_figures=true",
       2,
       "cannot write " + f +
           "/figout/one.wav: it is the file of standard output, where the "
           "figures go, and a WAV file holds nothing but its header and its "
           "audio",
       true, "", "/dev/null", "'" + f + "/log'"},
      {"en_us_speak", speak + "--sentences='" + f + "/folder'", 2,
       "cannot read " + f + "/folder: Is a directory"},
      {"en_us_speak", speak + "--sentences='" + f + "/secret'", 2,
       "cannot read " + f + "/secret", false},
      {"en_us_speak", speak + sentences + "--out='" + f + "/file/below'", 2,
       "cannot write " + f + "/file/below"},
      {"en_us_speak", speak + sentences + "--out=/proc/made", 2,
       "cannot write /proc/made"},
      {"en_us_speak", speak + "--text=@'" + f + "/missing' --repeat=abc", 2,
       "--repeat=abc"},
      {"en_us_speak", speak + sentences + "--out=", 2, "--out= needs a path"},
      {"en_us_speak", "--pipeline= --text=Hi", 2, "--pipeline= needs a path"},
      {"en_us_speak", speak + "--text=", 2, "--text= needs a text"},
      {"en_us_speak", "--pipeline='" + pipeline + "' --prefix= --text=Hi", 2,
       "--prefix= needs a path"},
      {"en_us_speak", speak + "--sentences= --out=made", 2,
       "--sentences= needs a path"},
      // The voice's files under --prefix, each a folder: the voice cannot
      // load.
      {"en_us_speak", speak + "--text=Hi", 1, "cannot read " + f + "/data/"},
      // The measures of WAVE files and of renderings.
      {"speech_check", "'" + f + "/folder'", 1,
       "cannot read " + f + "/folder: Is a directory"},
      {"speech_check", "'" + f + "/secret'", 1, "cannot read " + f + "/secret",
       false},
      {"speech_check", "/proc/self/mem", 1, "cannot read /proc/self/mem"},
      {"speech_check", "/dev/zero", 1, zero},
      {"speech_check", "'" + f + "/empty'", 1, f + "/empty"},
      {"speech_check", "'" + f + "/short.wav'", 1, f + "/short.wav"},
      {"voice_compare", "'" + f + "/folder'", 1,
       "cannot read " + f + "/folder: Is a directory"},
      {"voice_compare", "'" + f + "/list'", 1,
       "cannot read " + f + "/folder: Is a directory"},
      {"voice_compare", "'" + f + "/empty'", 1, f + "/empty"},
      {"voice_compare", "/dev/zero", 1, zero},
      {"voice_compare", "'" + f + "/new\nline'", 1,
       "no sentences in " + newline},
      {"voice_load_heap", "--prefix=", 2, "--prefix= needs a path"},
      {"voice_load_heap", "--prefix='" + f + "/file'", 2, f + "/file"},
      {"voice_load_heap", "--prefix='" + f + "/data'", 1,
       "cannot read " + f + "/data/en_us_phonology.pb: Is a directory"},
      // The voice-data programs' inputs and outputs.
      {"hts_convert", "'" + f + "/made' '" + f + "/folder'", 1,
       "cannot read " + f + "/folder: Is a directory"},
      {"hts_convert", "'" + f + "/made' '" + f + "/file' '" + f + "/folder'", 1,
       "cannot read " + f + "/folder: Is a directory"},
      {"voicedata_phonology", "'" + f + "/file/below'", 1,
       f + "/file/below/en_us_phonology.pb"},
      {"voicedata_convert_lexicon", "'" + f + "/data' '" + f + "/folder'", 1,
       "cannot read " + f + "/folder: Is a directory"},
      {"voicedata_g2p_train", "'" + f + "/data'", 1,
       "cannot read " + f + "/data/en_us_lexicon.txt: Is a directory"},
      {"voicedata_g2p_train", "'" + f + "/g2p'", 1,
       "cannot write " + f + "/g2p/en_us_g2p.fst: it is the file " + f +
           "/g2p/en_us_lexicon.txt that is read"},
      {"voicedata_g2p_report", "'" + f + "/g2prep'", 1,
       "cannot write " + f + "/g2prep/en_us_g2p_report.txt: it is the file " +
           f + "/g2prep/en_us_g2p.fst that is read"},
      // A lexicon larger than the text parser takes, refused unread.
      {"voicedata_g2p_train", "'" + f + "/sparse'", 1,
       "cannot read " + f +
           "/sparse/en_us_lexicon.txt: it holds more than 2147483647 bytes"},
      {"voicedata_g2p_report", "'" + f + "/sparse'", 1,
       "cannot read " + f +
           "/sparse/en_us_lexicon.txt: it holds more than 2147483647 bytes"},
      // Outputs over the files read, or that cannot be written (the full
      // device, a named pipe, a folder that cannot be made), refused before
      // the grammars' build of a minute or more.
      {"voicedata_grammars_build",
       "'" + f + "/gram' '" + f + "/gram/en_us_homographs.pb'", 1,
       "cannot write " + f + "/gram/en_us_homographs.pb: it is the file " + f +
           "/gram/en_us_homographs.pb that is read"},
      {"voicedata_grammars_build", "'" + f + "/gramfifo'", 1,
       "cannot write " + f +
           "/gramfifo/en_us_textnorm.far: it is no regular file"},
      // A dictionary that gives no entry (empty, or a file of another
      // kind), or not the word that the lexicons made are checked by:
      // refused before any lexicon is replaced.
      {"voicedata_convert_lexicon",
       "'" + f + "/lexkept' '" + f + "/empty' '" + f + "/file' '" + f +
           "/empty'",
       1,
       "cannot read " + f +
           "/empty: it holds no entry of a pronouncing dictionary (0 lines "
           "left out); no file is written"},
      {"voicedata_convert_lexicon",
       "'" + f + "/lexkept' '" + f + "/sentences.txt' '" + f + "/file' '" + f +
           "/empty'",
       1,
       "cannot read " + f +
           "/sentences.txt: it holds no entry of a pronouncing dictionary (1 "
           "line left out); no file is written"},
      {"voicedata_convert_lexicon",
       "'" + f + "/lexkept' '" + f + "/nohello' '" + f + "/file' '" + f +
           "/empty'",
       1,
       "cannot read " + f +
           "/nohello: it has no word \"hello\", by which the lexicons made "
           "are checked; no file is written"},
      // A model and a report that may be written, in a folder that may
      // not: the file is replaced by a new one, which the folder cannot
      // take, so it is refused before the training and the decoding.
      {"voicedata_g2p_train", "'" + f + "/g2pro'", 1,
       "cannot write " + f +
           "/g2pro/en_us_g2p.fst: Permission denied: no new file can be made "
           "in its folder " +
           f + "/g2pro, which replacing it takes",
       true, "", "/dev/null", "", true},
      {"voicedata_g2p_report", "'" + f + "/g2pro'", 1,
       "cannot write " + f +
           "/g2pro/en_us_g2p_report.txt: Permission denied: no new file can "
           "be made in its folder " +
           f + "/g2pro, which replacing it takes",
       true, "", "/dev/null", "", true},
      {"voicedata_grammars_build", "/proc/made", 1, "cannot write /proc/made"},
      {"voicedata_convert_lexicon",
       "'" + f + "/lexsame' '" + f + "/lexsame/en_us_lexicon.txt'", 1,
       "cannot write " + f + "/lexsame/en_us_lexicon.txt: it is the file " + f +
           "/lexsame/en_us_lexicon.txt that is read"},
      {"hts_convert",
       "'" + f + "/hts' '" + f + "/hts/en_us_slt_hmm.params' '" + f +
           "/file' '" + f + "/file'",
       1,
       "cannot write " + f + "/hts/en_us_slt_hmm.params: it is the file " + f +
           "/hts/en_us_slt_hmm.params that is read"},
      {"hts_convert",
       "'" + f + "/made' '" + f + "/file' '" + f + "/new\nvoice'", 1,
       f + "/new\\x0Avoice is missing"},
      {"voicedata_phonology", "'" + f + "/phonofull'", 1,
       "cannot write " + f +
           "/phonofull/en_us_phonology.pb: No space left on device"},
      // A failed allocation: one line, not the C++ library's abort.
      {"voicedata_convert_lexicon", "'" + f + "/lexout'", 1,
       "voicedata_convert_lexicon: there is not enough memory to go on", true,
       "100000000"},
      {"voicedata_g2p_report", "'" + f + "/data'", 1,
       "cannot read " + f + "/data/en_us_phonology.pb: Is a directory"},
      {"voicedata_grammars_build", "'" + f + "/made' '" + f + "/folder'", 1,
       "cannot read " + f + "/folder: Is a directory"},
      // An empty path given for a folder or a file, not taken as the root
      // folder or read past.
      {"speech_check", "''", 2, "speech_check: FILE.wav needs a path"},
      {"voice_compare", "''", 2, "voice_compare: LIST needs a path"},
      {"hts_convert", "'" + f + "/made' ''", 2,
       "hts_convert: WORD_CLASSES needs a path"},
      {"voicedata_phonology", "''", 2,
       "voicedata_phonology: OUT_DIR needs a path"},
      {"voicedata_convert_lexicon", "''", 2,
       "voicedata_convert_lexicon: OUT_DIR needs a path"},
      {"voicedata_g2p_train", "''", 2,
       "voicedata_g2p_train: OUT_DIR needs a path"},
      {"voicedata_g2p_report", "''", 2,
       "voicedata_g2p_report: OUT_DIR needs a path"},
      {"voicedata_grammars_build", "'" + f + "/made' ''", 2,
       "voicedata_grammars_build: TEXT_LEXICON needs a path"},
  };
  for (const auto& c : kCases) {
    if (root && !c.readable_by_root) continue;
    if (terminal_name == nullptr &&
        (c.arguments + c.output).find(terminal) != std::string::npos) {
      continue;
    }
    // A sanitizer reserves more address space than a limit leaves.
    if (test_support::kSanitizer && !c.address_space.empty()) continue;
    SCOPED_TRACE(c.program + " " + c.arguments);
    std::string out, err;
    const std::string limit =
        c.address_space.empty() ? "" : "prlimit --as=" + c.address_space + " ";
    EXPECT_EQ(Run(limit + (c.as_other_user ? other_user : "") + "'" +
                      ProgramBesideTest(c.program) + "'",
                  c.arguments, &out, &err, c.input, c.output),
              c.status);
    EXPECT_THAT(err, ::testing::MatchesRegex("[^\n]*\n"));
    EXPECT_THAT(err, HasSubstr(c.named));
    // Nothing is made for a command line that is refused.
    EXPECT_NE(access((f + "/made").c_str(), F_OK), 0);
    EXPECT_NE(access((f + "/page.wav").c_str(), F_OK), 0);
  }
  // New lexicons that the engine's loaders cannot read back (their maps
  // refused): none replaces the voice's, which stay as they were.
  if (!test_support::kSanitizer) {
    std::string out, err;
    EXPECT_EQ(Run("env MAP_FAIL_NAME=/memfd: LD_PRELOAD='" +
                      ProgramBesideTest("map_fail_shim.so") + "' '" +
                      ProgramBesideTest("voicedata_convert_lexicon") + "'",
                  "'" + f + "/lexkept' '" + f + "/hello_world' '" + f +
                      "/file' '" + f + "/empty'",
                  &out, &err),
              1)
        << err;
    EXPECT_THAT(err,
                ::testing::EndsWith(
                    "\nvoicedata_convert_lexicon: the lexicon made for " + f +
                    "/lexkept/en_us_lexicon.txt does not load back; no "
                    "file is replaced\n"));
  }
  if (terminal_side >= 0) close(terminal_side);
  // Nothing was written where the text's links point.
  for (const char* link : {"wavsegs/one.wav", "wavfeat/one.wav",
                           "segswav/one.segs", "segsfeat/one.segs"}) {
    EXPECT_NE(access((f + "/" + link).c_str(), F_OK), 0) << link;
  }
  // The inputs that outputs were refused over are as they were.
  EXPECT_EQ(ReadFileBytes(f + "/sentences.txt"), "one\tHello.\n");
  EXPECT_EQ(ReadFileBytes(f + "/cached.wav"), "x\n");
  EXPECT_EQ(ReadFileBytes(f + "/root/served"), "x\n");
  EXPECT_THAT(test_support::FolderNames(f + "/fs/temporary"),
              ::testing::ElementsAre("v"));
  for (const auto& lexicon : lexicons) {
    EXPECT_EQ(ReadFileBytes(f + "/lexkept/" + lexicon.first), lexicon.second)
        << lexicon.first;
  }
  EXPECT_EQ(ReadFileBytes(f + "/g2pro/en_us_g2p.fst"), "x\n");
  ASSERT_EQ(chmod((f + "/g2pro").c_str(), 0755), 0);
}

// The line a program ends with for want of memory: a failed allocation or
// a thread that cannot be started.
bool EndsInShortageLine(const std::string& err, const std::string& program) {
  return EndsWith(err, program +
                           ": there is not enough memory to go on; nothing "
                           "more is done\n") ||
         EndsWith(err, program +
                           ": a thread cannot be started (Resource "
                           "temporarily unavailable); nothing more is done\n");
}

// A program given too little address space never aborts nor dies by a
// signal: the dynamic loader refuses it (status 127, one line of its own),
// or it ends with one line and status 1 wherever the memory ran out, the
// static initializers of its shared libraries and its own (before main)
// among them, a thread whose stack cannot be mapped and a library's
// allocation (the trie library's build) too, or it answers. Each road is
// tried every `step` bytes over `window` bytes below the least address
// space in which it answers, where these refusals are met: every program's
// --help, and the main work of each program (the speaker speaking with the
// shipped voice, its text given on the command line and as a sentences
// file, the folder server until it gives its port, the voice data tools on
// small inputs). A failed run of a road whose outputs are `clean` leaves
// none of them in its work folder.
TEST_F(UsageTest, EveryProgramWithTooLittleAddressSpaceEndsInOneLine) {
  // A sanitizer reserves more address space than any of these leaves.
  if (test_support::kSanitizer) GTEST_SKIP();
  const std::string work = dir_ + "/out/work";
  struct Road {
    std::string program;
    std::string arguments;
    int64_t window;
    int64_t step;
    // Shell commands run in the work folder before each run.
    std::string prepare = "";
    bool clean = false;
    // The command line of a run in `bytes` of address space (by default
    // the program with its arguments under prlimit).
    std::function<std::string(int64_t bytes)> command = nullptr;
  };
  std::vector<Road> roads;
  for (const char* program : kPrograms) {
    roads.push_back({program, "--help", int64_t{3} << 20, int64_t{64} << 10});
  }
  const std::string data = TTS_VOICEDATA_DIR;
  const bool voice = access((data + "/en_us_slt_hmm.voice").c_str(), R_OK) == 0;
  const std::string speak = "--pipeline='" + std::string(TTS_SOURCE_DIR) +
                            "/data/en_us_voice/en_us.pipeline' --prefix='" +
                            data + "' ";
  constexpr int64_t kMB = int64_t{1} << 20;
  if (voice) {
    roads.push_back({"en_us_speak", speak + "--text=Hi. --repeat=1",
                     int64_t{10} << 20, int64_t{32} << 10});
    // Its signal watcher's thread among what it cannot start.
    const std::string sentences = dir_ + "/out/sentences.txt";
    ASSERT_TRUE(std::ofstream(sentences) << "a1\tHello there.\n");
    roads.push_back(
        {"en_us_speak",
         speak + "--sentences='" + sentences + "' --out='" + work + "/spoken'",
         48 * kMB, kMB});
    // What the voice data tools read: a lexicon of a few thousand of the
    // CMU dictionary's words, converted, a model trained on it, the
    // voice's word classes and a list of a speech compared with itself.
    const std::string cmu = "/usr/share/festival/dicts/cmu/cmudict-0.4.out";
    const std::string licence = "/usr/share/doc/festlex-cmu/copyright";
    const std::string in = dir_ + "/out/in";
    ASSERT_EQ(
        system(("mkdir -p '" + in + "/g2p' && cd '" + in + "' && awk " +
                "'NR == 1 || NR % 40 == 0 || /^\\(\"hello\" /' " + cmu +
                " >lexicon.scm" + " && : >extra.scm && '" +
                ProgramBesideTest("voicedata_phonology") +
                "' g2p >/dev/null && '" +
                ProgramBesideTest("voicedata_convert_lexicon") +
                "' g2p lexicon.scm " + licence + " extra.scm >/dev/null && '" +
                ProgramBesideTest("voicedata_g2p_train") +
                "' g2p 3 1 3 >/dev/null && '" +
                ProgramBesideTest("en_us_speak") + "' " + speak +
                "--sentences='" + sentences + "' --out=spoken >/dev/null")
                   .c_str()),
        0);
    const std::string spoken = in + "/spoken/a1";
    ASSERT_TRUE(std::ofstream(in + "/list.txt")
                << "a1 " << spoken << ".wav " << spoken << ".segs " << spoken
                << ".wav " << spoken << ".segs\n");
    const std::string copy_phonology =
        "cp '" + in + "/g2p/en_us_phonology.pb' .";
    // The trie library's build fails for want of memory in a window some
    // 400 KB wide.
    roads.push_back({"voicedata_convert_lexicon",
                     "'" + work + "' '" + in + "/lexicon.scm' " + licence +
                         " '" + in + "/extra.scm'",
                     10 * kMB, int64_t{64} << 10, copy_phonology});
    roads.push_back({"voicedata_phonology", "'" + work + "'", 8 * kMB,
                     int64_t{256} << 10, "", true});
    roads.push_back(
        {"voicedata_g2p_train", "'" + work + "' 3 1 3", 12 * kMB,
         int64_t{256} << 10,
         copy_phonology + " && cp '" + in + "/g2p/en_us_lexicon.txt' .", true});
    roads.push_back({"voicedata_g2p_report", "'" + work + "'", 8 * kMB,
                     int64_t{256} << 10, "cp '" + in + "/g2p/'* .", true});
    roads.push_back({"hts_convert",
                     "'" + work + "' '" + data + "/en_us_word_classes.txt'",
                     8 * kMB, int64_t{256} << 10});
    roads.push_back({"voice_compare", "'" + in + "/list.txt'", 8 * kMB,
                     int64_t{256} << 10});
    roads.push_back({"speech_check", "'" + in + "/spoken/a1.wav'", 4 * kMB,
                     int64_t{256} << 10});
    roads.push_back({"voice_load_heap", "--prefix='" + data + "'", 12 * kMB,
                     int64_t{512} << 10});
  }
  // The folder server until it has given its port, then ended by SIGTERM:
  // the thread it serves on among what it cannot start; its side file of
  // the port left by none of its failed runs.
  const std::string serve = ProgramBesideTest("tts_serve");
  roads.push_back(
      {"tts_serve", "", 20 * kMB, int64_t{512} << 10, "mkdir root", true,
       [&serve, &work](int64_t bytes) {
         return "sh -c 'prlimit --as=" + std::to_string(bytes) + " \"" + serve +
                "\" --root=\"" + work + "/root\" --port_file=\"" + work +
                "/port\" & p=$!; while kill -0 $p 2>/dev/null && "
                "[ ! -s \"" +
                work +
                "/port\" ]; do sleep 0.02; done; kill $p 2>/dev/null; "
                "wait $p'";
       }});
  for (const Road& road : roads) {
    SCOPED_TRACE(road.program + " " + road.arguments);
    auto run = [&](int64_t bytes, std::string* err) {
      const std::string prepare =
          "rm -rf '" + work + "' && mkdir -p '" + work + "' && cd '" + work +
          "'" + (road.prepare.empty() ? "" : " && ") + road.prepare;
      EXPECT_EQ(system(prepare.c_str()), 0);
      const std::vector<std::string> prepared = test_support::FolderNames(work);
      std::string out;
      const int status =
          Run(road.command != nullptr
                  ? road.command(bytes)
                  : "prlimit --as=" + std::to_string(bytes) + " '" +
                        ProgramBesideTest(road.program) + "' " + road.arguments,
              "", &out, err);
      if (road.clean && status != 0) {
        EXPECT_EQ(test_support::FolderNames(work), prepared);
      }
      return status;
    };
    // The least address space that answers, within a step.
    int64_t refused = int64_t{16} << 20;
    int64_t answers = int64_t{1} << 30;
    std::string err;
    ASSERT_EQ(run(answers, &err), 0) << err;
    while (answers - refused > road.step) {
      const int64_t middle = (refused + answers) / 2;
      (run(middle, &err) == 0 ? answers : refused) = middle;
    }
    int in_program = 0;
    for (int64_t bytes = answers - road.window; bytes <= answers;
         bytes += road.step) {
      SCOPED_TRACE(bytes);
      const int status = run(bytes, &err);
      if (status == 127) {
        // The dynamic loader's own line ("error while loading shared
        // libraries", "out of memory").
        EXPECT_THAT(err, ::testing::MatchesRegex("[^\n]*\n"));
      } else if (status == 1) {
        ++in_program;
        // The answer for want of memory, or a file that could not be read
        // for it, named in the program's own line.
        EXPECT_TRUE(EndsInShortageLine(err, road.program) ||
                    road.arguments != "--help")
            << err;
        EXPECT_THAT(err, ::testing::MatchesRegex("([^\n]*\n){1,2}"));
        if (road.arguments != "--help") {
          EXPECT_THAT(err, ::testing::MatchesRegex("[^\n]*\n")) << err;
        }
      } else {
        EXPECT_EQ(status, 0) << err;
      }
    }
    // The program itself ran out of memory at some of them.
    EXPECT_GT(in_program, 0);
  }
  if (!voice) {
    TTS_MISSING_DATA() << data << " is missing; run tools/build_voice_data.sh";
  }
}

// A thread that a program cannot start (pthread_create fails from its
// N-th call on, as when no stack can be mapped): the programs whose own
// work needs it end in one line and status 1 with nothing made (the
// speaker's folder, the server's port file and its side file), and the
// page fails the command that needed it with its record and its answer,
// never by an abort. Every thread each of them starts is tried.
TEST_F(UsageTest, EveryThreadThatCannotStartEndsInOneLineOrFailsItsCommand) {
  // The sanitizer's runtime must be loaded before any other library.
  if (test_support::kSanitizer) GTEST_SKIP();
  const std::string data = TTS_VOICEDATA_DIR;
  if (access((data + "/en_us_slt_hmm.voice").c_str(), R_OK) != 0) {
    TTS_MISSING_DATA() << data << " is missing; run tools/build_voice_data.sh";
  }
  const std::string work = dir_ + "/out/work";
  const std::string sentences = dir_ + "/out/sentences.txt";
  ASSERT_TRUE(std::ofstream(sentences) << "a1\tHello there.\n");
  // The page speaks with the voice's files given as file URLs (each
  // fetched on a thread of its own).
  const std::string pipeline_path = EnglishPipelinePath();
  std::string script = VoiceAsFileUrls(data);
  script +=
      "startService\n@wait idle\nspeak:1:1:1:1:Hello there.\n@wait end:1\n"
      "status\nstopService\n";
  const std::string script_path = dir_ + "/out/page.txt";
  ASSERT_TRUE(std::ofstream(script_path) << script);
  const std::string shim = ProgramBesideTest("thread_fail_shim.so");
  const struct {
    std::string program;
    std::string arguments;
    bool page;  // a page, which answers for the command
  } kCases[] = {
      {"en_us_speak",
       "--pipeline='" + pipeline_path + "' --prefix='" + data +
           "' --sentences='" + sentences + "' --out='" + work + "/spoken'",
       false},
      // The voice's folder served, the port file outside it.
      {"tts_serve", "--root='" + data + "' --port_file='" + work + "/port'",
       false},
      {"tts_page",
       "--allow_file_urls --script='" + script_path + "' --fs_root='" + work +
           "/fs' --wav='" + work + "/page.wav'",
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.program + " " + c.arguments);
    const std::string program = "'" + ProgramBesideTest(c.program) + "'";
    // tts_serve serves until it is stopped: its run ends once it has
    // written its port or has ended.
    auto run = [&](const std::string& environment, std::string* err) {
      EXPECT_EQ(
          system(("rm -rf '" + work + "' && mkdir -p '" + work + "'").c_str()),
          0);
      std::string out;
      if (c.program != "tts_serve") {
        return Run("env " + environment + " " + program, c.arguments, &out,
                   err);
      }
      return Run("sh -c",
                 "\"env " + environment + " " + program + " " + c.arguments +
                     " & p=\\$!; while kill -0 \\$p 2>/dev/null "
                     "&& [ ! -s '" +
                     work +
                     "/port' ]; do sleep 0.02; done; kill \\$p "
                     "2>/dev/null; wait \\$p\"",
                 &out, err);
    };
    std::string err;
    ASSERT_EQ(run("THREAD_FAIL_COUNT=1 LD_PRELOAD='" + shim + "'", &err), 0)
        << err;
    const size_t at = err.rfind("thread_fail_shim: ");
    ASSERT_NE(at, std::string::npos) << err;
    const int threads = std::atoi(err.c_str() + at + 18);
    ASSERT_GT(threads, 0);
    for (int n = 1; n <= threads; ++n) {
      SCOPED_TRACE(n);
      const int status = run(
          "THREAD_FAIL_AT=" + std::to_string(n) + " LD_PRELOAD='" + shim + "'",
          &err);
      if (c.page) {
        // The page's answer: the command failed with its record, or the
        // thread was one it could do without.
        EXPECT_THAT(status, ::testing::AnyOf(0, 1)) << err;
        EXPECT_THAT(err, ::testing::Not(HasSubstr("terminate"))) << err;
        if (status == 1) {
          EXPECT_THAT(
              err, ::testing::ContainsRegex("\\[ERROR\\][^\n]*(thread|memory)"))
              << err;
        }
        continue;
      }
      EXPECT_EQ(status, 1) << err;
      EXPECT_EQ(err, c.program +
                         ": a thread cannot be started (Resource temporarily "
                         "unavailable); nothing more is done\n");
      EXPECT_THAT(test_support::FolderNames(work), IsEmpty());
    }
  }
}

// Writes `contents` into the named pipe `path`, the first to the first
// program that opens it for reading, each next one to a reader that opens
// it after the one before has closed it, until `stop` is set (then it
// opens no more). A reader that opens it again at once gets no bytes.
std::thread FeedPipe(const std::string& path, std::vector<std::string> contents,
                     const std::atomic<bool>* stop) {
  // A reader that closes the pipe early fails the write, not the test.
  signal(SIGPIPE, SIG_IGN);
  return std::thread([path, contents, stop] {
    for (size_t k = 0; k < contents.size(); ++k) {
      // Opened without waiting: ENXIO while no program reads it.
      auto open_writer = [&path] {
        return open(path.c_str(), O_WRONLY | O_NONBLOCK);
      };
      if (k > 0) {
        // The reader before has closed it.
        for (int fd; (fd = open_writer()) >= 0; usleep(1000)) {
          close(fd);
          if (stop->load()) return;
        }
      }
      int fd = -1;
      while ((fd = open_writer()) < 0) {
        if (stop->load()) return;
        usleep(1000);
      }
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      const std::string& content = contents[k];
      for (size_t at = 0; at < content.size();) {
        const ssize_t put = write(fd, content.data() + at, content.size() - at);
        if (put <= 0) break;
        at += static_cast<size_t>(put);
      }
      close(fd);
    }
  });
}

// A voice data file that is a symbolic link to a descriptor of the
// program (/dev/stdout, /dev/fd/N) is written into the descriptor as it
// is: appended to the log that standard output holds open with >> (its
// earlier lines stay), into a pipe; the link stays. A WAV written into a
// descriptor that takes one (not one that appends, not a pipe) is a WAV
// from the descriptor's offset on: the page's, named as /dev/fd/3 or a
// link to /proc/self/fd/3, and en_us_speak's, whose WAV is a link to
// /dev/stdout, are the bytes of the WAV they write to a plain file, after
// what the file held before that offset and with nothing after them (an
// older, longer WAV opened with <> is cut). A text of en_us_speak that
// fails (one line, status 1) leaves the file as it was when it fails
// before the audio of a word (no word at all, audio past the limit at
// once or within the pauses of sentences before the first word), and
// ending where the WAV began when it fails later.
TEST_F(UsageTest, AnOutputLinkedToADescriptorIsWrittenAsItIs) {
  const std::string data = TTS_VOICEDATA_DIR;
  if (access((data + "/en_us_slt_hmm.voice").c_str(), R_OK) != 0) {
    TTS_MISSING_DATA() << data << " is missing; run tools/build_voice_data.sh";
  }
  const std::string f = dir_ + "/out/files";
  const std::string phonology =
      "'" + ProgramBesideTest("voicedata_phonology") + "' '" + f + "/linked' ";
  ASSERT_EQ(system(("mkdir -p '" + f + "/plain' '" + f + "/linked' '" + f +
                    "/spoken' && '" + ProgramBesideTest("voicedata_phonology") +
                    "' '" + f + "/plain' >/dev/null")
                       .c_str()),
            0);
  const std::string bytes = ReadFileBytes(f + "/plain/en_us_phonology.pb");
  ASSERT_FALSE(bytes.empty());
  // The page speaks with the voice's files given as file URLs; en_us_speak
  // speaks the same words.
  const std::string pipeline_path = EnglishPipelinePath();
  std::string script = VoiceAsFileUrls(data);
  script +=
      "startService\n@wait idle\nspeak:1:1:1:1:Hello there.\n"
      "@wait end:1\n";
  ASSERT_TRUE(std::ofstream(f + "/page.txt") << script);
  ASSERT_TRUE(std::ofstream(f + "/sentences.txt") << "a1\tHello there.\n");
  ASSERT_TRUE(std::ofstream(f + "/nothing.txt") << "a1\t... !\n");
  // Sentences without a word, whose audio is held until the word comes.
  std::string quiet = "a1\t";
  for (int k = 0; k < 20; ++k) quiet += "((( ))). ";
  ASSERT_TRUE(std::ofstream(f + "/quiet.txt") << quiet << "Hello there.\n");
  const std::string page = "'" + ProgramBesideTest("tts_page") +
                           "' --allow_file_urls --script='" + f +
                           "/page.txt' --fs_root='" + f + "/fs' ";
  const std::string speak = "'" + ProgramBesideTest("en_us_speak") +
                            "' --pipeline='" + pipeline_path + "' --prefix='" +
                            data + "' --sentences='" + f +
                            "/sentences.txt' --out='" + f + "/spoken' ";
  // Each program's WAV, written to a plain file.
  ASSERT_EQ(system((page + "--wav='" + f + "/plain/page.wav' >/dev/null && " +
                    speak.substr(0, speak.rfind("--out=")) + "--out='" + f +
                    "/plain'")
                       .c_str()),
            0);
  const std::string page_wav = ReadFileBytes(f + "/plain/page.wav");
  const std::string speak_wav = ReadFileBytes(f + "/plain/a1.wav");
  ASSERT_GT(page_wav.size(), 44u + 20000);
  ASSERT_GT(speak_wav.size(), 44u + 20000);
  const std::string log = f + "/log";
  const std::string earlier = "earlier line\n";
  const std::string none;
  const std::string nothing_said = speak.substr(0, speak.find("--sentences=")) +
                                   "--sentences='" + f +
                                   "/nothing.txt' --out='" + f + "/spoken' ";
  const std::string quiet_first = speak.substr(0, speak.find("--sentences=")) +
                                  "--sentences='" + f + "/quiet.txt' --out='" +
                                  f + "/spoken' ";
  const struct {
    std::string output;  // made a link to `link` (none when empty)
    std::string link;
    std::string command;
    std::string before;          // what the file held before
    std::string kept;            // what of it stays before the output's bytes
    const std::string& written;  // the output's bytes
    bool whole;  // the file ends with them (else the program's own line
                 // may follow where it goes there too)
    int status = 0;
    std::string line = "";  // the one line on standard error, in part
  } kCases[] = {
      {f + "/linked/en_us_phonology.pb", "/dev/stdout",
       phonology + ">>'" + log + "'", earlier, earlier, bytes, false},
      {f + "/linked/en_us_phonology.pb", "/proc/self/fd/1",
       phonology + ">>'" + log + "'", earlier, earlier, bytes, false},
      {f + "/linked/en_us_phonology.pb", "/dev/fd/4",
       phonology + "4>>'" + log + "' >/dev/null", earlier, earlier, bytes,
       false},
      {f + "/linked/en_us_phonology.pb", "/dev/stdout",
       phonology + "| cat >'" + log + "'", "", "", bytes, false},
      // An older, longer WAV given to the page with <>: cut after the new.
      {"", "", page + "--wav=/dev/fd/3 3<>'" + log + "' >/dev/null",
       page_wav + page_wav, "", page_wav, true},
      // A descriptor that holds bytes before its offset, through a link.
      {f + "/page_link.wav", "/proc/self/fd/3",
       "{ printf '" + earlier.substr(0, earlier.size() - 1) + "\\n' >&3 && " +
           page + "--wav='" + f + "/page_link.wav' >/dev/null; } 3>'" + log +
           "'",
       "", earlier, page_wav, true},
      // en_us_speak's WAV a link to its standard output, which holds bytes.
      {f + "/spoken/a1.wav", "/dev/stdout",
       "{ printf '" + earlier.substr(0, earlier.size() - 1) + "\\n' && " +
           speak + "; } >'" + log + "'",
       "", earlier, speak_wav, true},
      {f + "/spoken/a1.wav", "/dev/stdout", speak + "1<>'" + log + "'",
       speak_wav + speak_wav, "", speak_wav, true},
      // Texts that fail, into a longer file and after bytes of the file's.
      {f + "/spoken/a1.wav", "/dev/stdout", nothing_said + "1<>'" + log + "'",
       speak_wav + speak_wav, speak_wav + speak_wav, none, true, 1,
       "a1: the voice says nothing of its text; no WAV is written"},
      {f + "/spoken/a1.wav", "/dev/stdout",
       speak + "--max_wav_bytes=100 1<>'" + log + "'", speak_wav + speak_wav,
       speak_wav + speak_wav, none, true, 1,
       "a1: its audio passes the 100 bytes that --max_wav_bytes allows; " + f +
           "/spoken/a1.wav is not written"},
      // Past the limit within the audio held before the first word.
      {f + "/spoken/a1.wav", "/dev/stdout",
       quiet_first + "--max_wav_bytes=100000 1<>'" + log + "'",
       speak_wav + speak_wav, speak_wav + speak_wav, none, true, 1,
       "a1: its audio passes the 100000 bytes"},
      {f + "/spoken/a1.wav", "/dev/stdout",
       "{ printf '" + earlier.substr(0, earlier.size() - 1) + "\\n' && " +
           speak + "--max_wav_bytes=" +
           std::to_string(speak_wav.size() - 44 - 2000) + "; } >'" + log + "'",
       "", earlier, none, true, 1, "a1: its audio passes the "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.command);
    { std::ofstream(log) << c.before; }
    if (!c.output.empty()) {
      std::remove(c.output.c_str());
      ASSERT_EQ(symlink(c.link.c_str(), c.output.c_str()), 0);
    }
    const int status = system((c.command + " 2>'" + f + "/err'").c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status)
        << status << " " << ReadFileBytes(f + "/err");
    if (c.line.empty()) {
      EXPECT_EQ(ReadFileBytes(f + "/err"), "");
    } else {
      EXPECT_THAT(ReadFileBytes(f + "/err"),
                  ::testing::MatchesRegex("en_us_speak: [^\n]*\n"));
      EXPECT_THAT(ReadFileBytes(f + "/err"), HasSubstr(c.line));
    }
    const std::string written = ReadFileBytes(log);
    if (c.whole) {
      EXPECT_TRUE(written == c.kept + c.written)
          << written.size() << " bytes, not " << c.kept.size() << " + "
          << c.written.size();
    } else {
      EXPECT_EQ(written.compare(0, c.kept.size() + c.written.size(),
                                c.kept + c.written),
                0)
          << written.size() << " bytes";
    }
    if (!c.output.empty()) {
      struct stat link;
      ASSERT_EQ(lstat(c.output.c_str(), &link), 0);
      EXPECT_TRUE(S_ISLNK(link.st_mode));
    }
  }
}

// Each file a program reads is read once, and what it uses is what it
// read: given as a named pipe (which gives its bytes once, and other bytes
// to a second reader: a line added after a check), each works as from a
// regular file, and a second read, which would get the other bytes, never
// happens (a sentence with an ID outside --out is never spoken).
TEST_F(UsageTest, EveryProgramReadsEachInputOnce) {
  const std::string data = TTS_VOICEDATA_DIR;
  for (const char* name : {"en_us_slt_hmm.voice", "en_us_textnorm.far"}) {
    if (access((data + "/" + name).c_str(), R_OK) != 0) {
      TTS_MISSING_DATA() << data << "/" << name
                         << " is missing; run tools/build_voice_data.sh";
    }
  }
  const std::string f = dir_ + "/out/files";
  const std::string fifo = f + "/fifo";
  ASSERT_EQ(system(("mkdir -p '" + f + "/spoken'").c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string pipeline =
      std::string(TTS_SOURCE_DIR) + "/data/en_us_voice/en_us.pipeline";
  const std::string speak =
      "--pipeline='" + pipeline + "' --prefix='" + data + "' ";
  const std::string definition = ReadFileBytes(pipeline);
  std::ofstream(f + "/b.txt") << "b1\tHi.\n";
  // A small lexicon (the voice's first lines) for the grapheme-to-phoneme
  // trainer, whose lexicon is a link to the pipe.
  std::string lexicon;
  {
    std::ifstream whole(data + "/en_us_lexicon.txt");
    std::string line;
    for (int k = 0; k < 1500 && std::getline(whole, line); ++k) {
      lexicon += line + "\n";
    }
  }
  std::ofstream(f + "/lexicon.txt") << lexicon;
  ASSERT_EQ(system(("mkdir -p '" + f + "/g2p' && ln -s '" + fifo + "' '" + f +
                    "/g2p/en_us_lexicon.txt'")
                       .c_str()),
            0);
  const struct {
    std::string program;
    std::string arguments;
    std::vector<std::string> contents;  // for the first reader, the second
    std::string printed;                // on standard output
  } kCases[] = {
      {"en_us_speak",
       speak + "--sentences='" + fifo + "' --out='" + f + "/spoken'",
       {"a1\tHello.\n", "../escaped\tHi.\n"},
       ""},
      {"en_us_speak",
       "--pipeline='" + fifo + "' --prefix='" + data + "' --sentences='" + f +
           "/b.txt' --out='" + f + "/spoken'",
       {definition, "bogus"},
       ""},
      {"en_us_speak",
       speak + "--text=@'" + fifo + "' --repeat=1",
       {"Hi.", "Hello there, a text that was never checked."},
       "audio_s"},
      {"tts_page",
       "--wav='" + f + "/page.wav' --fs_root='" + f + "/fs' --script='" + fifo +
           "'",
       {"# a comment\n", "@bogus\n"},
       ""},
      {"voicedata_g2p_train", "'" + f + "/g2p' 3 1 3", {lexicon, "bogus"}, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.program + " " + c.arguments);
    std::atomic<bool> stop(false);
    std::thread feeder = FeedPipe(fifo, c.contents, &stop);
    std::string out, err;
    const int status =
        Run("'" + ProgramBesideTest(c.program) + "'", c.arguments, &out, &err);
    stop = true;
    feeder.join();
    EXPECT_EQ(status, 0) << err;
    EXPECT_THAT(out, HasSubstr(c.printed));
  }
  EXPECT_THAT(test_support::FolderNames(f + "/spoken"),
              ::testing::ElementsAre("a1.segs", "a1.wav", "b1.segs", "b1.wav"));
  EXPECT_NE(access((f + "/escaped.wav").c_str(), F_OK), 0);
  // The report reads its lexicon and its model (a pipe each in turn) once.
  const std::string model = ReadFileBytes(f + "/g2p/en_us_g2p.fst");
  ASSERT_FALSE(model.empty());
  ASSERT_EQ(system(("cd '" + f + "/g2p' && '" +
                    ProgramBesideTest("voicedata_phonology") +
                    "' . >/dev/null && mv en_us_g2p.fst model.fst")
                       .c_str()),
            0);
  for (const char* piped : {"en_us_lexicon.txt", "en_us_g2p.fst"}) {
    SCOPED_TRACE(piped);
    const bool lexicon_piped = std::string(piped) == "en_us_lexicon.txt";
    ASSERT_EQ(system(("cd '" + f +
                      "/g2p' && rm -f en_us_lexicon.txt "
                      "en_us_g2p.fst && ln -s '" +
                      fifo + "' " + piped + " && " +
                      (lexicon_piped ? "ln -s model.fst en_us_g2p.fst"
                                     : "cp ../lexicon.txt en_us_lexicon.txt"))
                         .c_str()),
              0);
    std::atomic<bool> stop(false);
    std::thread feeder =
        FeedPipe(fifo, {lexicon_piped ? lexicon : model, "bogus"}, &stop);
    std::string out, err;
    const int status =
        Run("'" + ProgramBesideTest("voicedata_g2p_report") + "'",
            "'" + f + "/g2p'", &out, &err);
    stop = true;
    feeder.join();
    EXPECT_EQ(status, 0) << err;
    EXPECT_THAT(out, HasSubstr("held-out words, word error rate"));
  }
  // A voice file written again while a reader maps it (a speaker that
  // speaks with the voice being rebuilt) is replaced by a new file: the
  // reader keeps the old bytes (never a SIGBUS past a cut file's end), and
  // the path names the new model.
  ASSERT_EQ(system(("cd '" + f +
                    "/g2p' && rm -f en_us_lexicon.txt "
                    "en_us_g2p.fst && cp ../lexicon.txt en_us_lexicon.txt && "
                    "cp model.fst en_us_g2p.fst")
                       .c_str()),
            0);
  const int fd = open((f + "/g2p/en_us_g2p.fst").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  void* mapped = mmap(nullptr, model.size(), PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  std::string out, err;
  EXPECT_EQ(Run("'" + ProgramBesideTest("voicedata_g2p_train") + "'",
                "'" + f + "/g2p' 2 1 2", &out, &err),
            0)
      << err;
  EXPECT_EQ(std::string(static_cast<const char*>(mapped), model.size()), model);
  munmap(mapped, model.size());
  EXPECT_NE(ReadFileBytes(f + "/g2p/en_us_g2p.fst"), model);
  // Nothing but the files it writes is left beside them.
  EXPECT_THAT(test_support::FolderNames(f + "/g2p"),
              ::testing::ElementsAre("en_us_g2p.fst", "en_us_g2p_report.txt",
                                     "en_us_lexicon.txt", "en_us_phonology.pb",
                                     "model.fst"));
  // Waiting on a named pipe that nobody writes, each ends on SIGTERM (the
  // inner timeout's status 124), not only on SIGKILL five seconds later
  // (137).
  for (const std::string& arguments :
       {"'" + ProgramBesideTest("en_us_speak") + "' " + speak +
            "--sentences='" + fifo + "' --out='" + f + "/spoken'",
        "'" + ProgramBesideTest("tts_page") + "' --wav='" + f +
            "/page.wav' --script='" + fifo + "'",
        "'" + ProgramBesideTest("voicedata_grammars_build") + "' '" + f +
            "/grammars' '" + fifo + "'"}) {
    SCOPED_TRACE(arguments);
    std::string out, err;
    EXPECT_EQ(Run("timeout -k 5 1", arguments, &out, &err), 124) << err;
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
    ASSERT_THAT(test_support::FolderNames(tools), ::testing::Contains(name));
  }
  const std::vector<std::string> before = test_support::FolderNames(tools);
  const std::vector<std::string> reference_before =
      test_support::FolderNames(tools + "/reference");
  for (const std::string folder : {"tools", "tools/reference"}) {
    for (const std::string& name : test_support::FolderNames(
             std::string(TTS_SOURCE_DIR) + "/" + folder)) {
      const std::string path =
          "'" + std::string(TTS_SOURCE_DIR) + "/" + folder + "/" + name + "'";
      if (EndsWith(name, ".sh")) {
        // tools/speak.sh takes only leading options: its text may hold
        // "--help".
        for (const char* flag : {"--help", "-h",
                                 name == "speak.sh" ? "--help made made.wav"
                                                    : "made made.wav --help"}) {
          ExpectUsage("bash " + path, flag, folder + "/" + name);
        }
        ExpectRefused("bash " + path, "--bogus", "--bogus");
        ExpectRefused("bash " + path,
                      name == "speak.sh" ? "-x made made.wav" : "made -x",
                      "-x");
      } else if (EndsWith(name, ".py")) {
        for (const char* flag : {"--help", "-h"}) {
          ExpectUsage("python3 " + path, flag, name);
        }
        ExpectRefused("python3 " + path, "--bogus made made.wav", "--bogus");
      }
    }
  }
  EXPECT_EQ(test_support::FolderNames(tools), before);
  EXPECT_EQ(test_support::FolderNames(tools + "/reference"), reference_before);
}

// The scripts' other command lines that they do not take: a wrong number
// of arguments, "--" where no text follows, an option without its value, a
// number option given no number of its range, and a BUILD_JOBS that is no
// number (read by every script that builds, itself or through another) get
// one line and status 2, before anything is installed, built or written
// (not an error of the shell or of the build it would start).
TEST_F(UsageTest, ScriptsRefuseCommandLinesTheyDoNotTake) {
  const std::string tools = std::string(TTS_SOURCE_DIR) + "/tools/";
  const char* const kJobs = "not a whole number from 1 to 1000";
  const struct {
    std::string script;
    std::string arguments;
    std::string error;  // the line, after "tools/SCRIPT: "
    std::string environment = "";
  } kCases[] = {
      {"run.sh", "made", "it takes no arguments, not 1"},
      {"test.sh", "made", "it takes no arguments, not 1"},
      {"setup.sh", "made", "it takes no arguments, not 1"},
      {"build_voice_data.sh", "made other",
       "too many arguments (2; it takes at most 1)"},
      {"benchmark.sh", "made other",
       "too many arguments (2; it takes at most 1)"},
      {"reference_check.sh", "made other",
       "too many arguments (2; it takes at most 1)"},
      {"speech_check.sh", "--", "unknown option --"},
      {"festival_word_classes.sh", "made",
       "too few arguments (1; it takes at least 2)"},
      {"reference/festival_render.sh", "made",
       "too few arguments (1; it takes at least 2)"},
      // Their files, before festival starts: a folder or a device where a
      // file is read (a device read without end), an empty path, a place
      // where the output cannot be made.
      {"festival_word_classes.sh", "/proc made",
       "cannot read /proc: it is a folder"},
      {"festival_word_classes.sh", "/dev/zero made",
       "cannot read /dev/zero: it is no regular file"},
      {"festival_word_classes.sh", "'' made", "LEXICON_TXT needs a path"},
      {"festival_word_classes.sh", "'" + tools + "run.sh' /dev/null/made",
       "cannot write /dev/null/made: its folder /dev/null cannot be written "
       "in"},
      {"reference/festival_render.sh", "/proc made",
       "cannot read /proc: it is a folder"},
      {"reference/festival_render.sh", "/dev/zero made",
       "cannot read /dev/zero: it is no regular file"},
      {"reference/festival_render.sh", "missing made",
       "cannot read missing: there is no such file, or its folder may not be "
       "read"},
      {"reference/festival_render.sh", "'" + tools + "run.sh' ''",
       "OUT_DIR needs a path"},
      {"fuzz.sh", "--seconds", "--seconds needs a value"},
      {"fuzz.sh", "-j -s 5", "-j needs a value"},
      // Numbers: letters, more after the digits, a sign, a blank, outside
      // the range.
      {"fuzz.sh", "-s abc", "-s abc: not a whole number from 1 to 999999999"},
      {"fuzz.sh", "-s 10x", "-s 10x: not a whole number from 1 to 999999999"},
      {"fuzz.sh", "--seconds +5",
       "--seconds +5: not a whole number from 1 to 999999999"},
      {"fuzz.sh", "-s 0", "-s 0: not a whole number from 1 to 999999999"},
      {"fuzz.sh", "-s 1000000000",
       "-s 1000000000: not a whole number from 1 to 999999999"},
      {"fuzz.sh", "-p abc", "-p abc: not a whole number from 1 to 1000"},
      {"fuzz.sh", "-p 0", "-p 0: not a whole number from 1 to 1000"},
      {"fuzz.sh", "--parallel ' 2'",
       "--parallel  2: not a whole number from 1 to 1000"},
      {"fuzz.sh", "-p ''", "-p : not a whole number from 1 to 1000"},
      {"fuzz.sh", "-j abc", "-j abc: not a whole number from 1 to 1000"},
      {"fuzz.sh", "-j 10x", "-j 10x: not a whole number from 1 to 1000"},
      {"fuzz.sh", "--jobs 1001",
       "--jobs 1001: not a whole number from 1 to 1000"},
      // A line feed after the digits is no number either, and a value that
      // holds control characters is quoted on the one line, each as \xHH.
      {"fuzz.sh", "-s '5\n'",
       "-s 5\\x0A: not a whole number from 1 to 999999999"},
      {"fuzz.sh", "--seconds '5\n\n'",
       "--seconds 5\\x0A\\x0A: not a whole number from 1 to 999999999"},
      {"fuzz.sh", "-p '2\n'", "-p 2\\x0A: not a whole number from 1 to 1000"},
      {"fuzz.sh", "--jobs '\t3'",
       "--jobs \\x093: not a whole number from 1 to 1000"},
      {"run.sh", "'-x\ny'", "unknown option -x\\x0Ay"},
      // BUILD_JOBS, where a script reads it, before anything is built.
      {"fuzz.sh", "--list", std::string("BUILD_JOBS=4x: ") + kJobs,
       "BUILD_JOBS=4x"},
      {"build.sh", "", std::string("BUILD_JOBS=abc: ") + kJobs,
       "BUILD_JOBS=abc"},
      {"test.sh", "", std::string("BUILD_JOBS=-1: ") + kJobs, "BUILD_JOBS=-1"},
      {"run.sh", "", std::string("BUILD_JOBS=10x: ") + kJobs, "BUILD_JOBS=10x"},
      {"speak.sh", "Hello. made.wav", std::string("BUILD_JOBS=+5: ") + kJobs,
       "BUILD_JOBS=+5"},
      {"build_voice_data.sh", "made", std::string("BUILD_JOBS=0: ") + kJobs,
       "BUILD_JOBS=0"},
      {"benchmark.sh", "made", std::string("BUILD_JOBS=1001: ") + kJobs,
       "BUILD_JOBS=1001"},
      {"reference_check.sh", "made", std::string("BUILD_JOBS= 4: ") + kJobs,
       "'BUILD_JOBS= 4'"},
      {"speech_check.sh", "", std::string("BUILD_JOBS=abc: ") + kJobs,
       "BUILD_JOBS=abc"},
      {"build.sh", "", std::string("BUILD_JOBS=-0: ") + kJobs, "BUILD_JOBS=-0"},
      {"test.sh", "", std::string("BUILD_JOBS=4\\x0A: ") + kJobs,
       "'BUILD_JOBS=4\n'"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.environment + " tools/" + c.script + " " + c.arguments);
    std::string out, err;
    EXPECT_EQ(Run("env " + c.environment + " bash '" + tools + c.script + "'",
                  c.arguments, &out, &err),
              2);
    EXPECT_THAT(out, IsEmpty());
    EXPECT_EQ(err, "tools/" + c.script + ": " + c.error + " (tools/" +
                       c.script + " --help tells the usage)\n");
    EXPECT_THAT(test_support::FolderNames(dir_),
                ::testing::ElementsAre("cwd", "home", "out"));
  }
}

// While one command builds a tree (holds its lock), another that would
// build the same tree (tools/build.sh, and tools/build_voice_data.sh, which
// tools/run.sh and tools/speak.sh run one after the other) says in one
// line that it waits, and does nothing to the tree until the lock is free.
TEST_F(UsageTest, ABuildOfATreeWaitsForAnotherBuildOfIt) {
  const std::string tools = std::string(TTS_SOURCE_DIR) + "/tools/";
  const std::string tree = dir_ + "/out/tree";
  for (const char* script : {"build.sh", "build_voice_data.sh"}) {
    SCOPED_TRACE(script);
    // The holder of the lock is stopped once the other has waited for two
    // seconds.
    const std::string command =
        "mkdir -p '" + tree + "' && cd '" + dir_ +
        "/cwd' && { bash -c 'exec 9>>\"$1\" && flock 9 && exec sleep 60' _ '" +
        tree +
        "/.build.lock' & } && holder=$! && sleep 0.5 && "
        "{ timeout -s KILL 2 bash '" +
        tools + script + "' '" + tree + "' >/dev/null 2>'" + dir_ +
        "/out/stderr'; kill $holder; }";
    ASSERT_EQ(system(command.c_str()), 0);
    // Its first line (a second may be the shell's account of the kill).
    const std::string name =
        script == std::string("build.sh") ? "build" : "build_voice_data";
    EXPECT_THAT(ReadFileBytes(dir_ + "/out/stderr"),
                ::testing::StartsWith(name + ": waiting for another build of " +
                                      tree + " to finish\n"));
    EXPECT_THAT(test_support::FolderNames(tree),
                ::testing::ElementsAre(".build.lock"));
  }
}

// After tools/speak.sh's first word of text, or after "--", every word is
// text, "-h" and "--help" among them: such a command line asks for no
// usage and goes on to the WAV path, which here cannot be written (so that
// nothing is built or spoken).
TEST_F(UsageTest, SpeakTakesHelpAmongItsWordsAsText) {
  const std::string speak =
      "bash '" + std::string(TTS_SOURCE_DIR) + "/tools/speak.sh'";
  ASSERT_EQ(system(("touch '" + dir_ + "/out/file'").c_str()), 0);
  const std::string wav = dir_ + "/out/file/below.wav";
  for (const std::string& words :
       {std::string("Hello -h"), std::string("Say --help now"),
        std::string("-- -h"), std::string("-- --help me")}) {
    SCOPED_TRACE(words);
    std::string out, err;
    EXPECT_EQ(Run(speak, words + " '" + wav + "'", &out, &err), 2);
    EXPECT_THAT(out, IsEmpty());
    EXPECT_EQ(err, "speak: cannot write " + wav + ": " + dir_ +
                       "/out/file is not a folder\n");
  }
}

// tools/speak.sh refuses, with one line and status 2 and before anything
// is installed, built or written, a text of blanks only (every Unicode
// white space, the no-break ones among them, in any mix), a WAV path in
// a folder where its work folder cannot be made, one where something
// other than a file of its own stands, and one too long for the system.
TEST_F(UsageTest, SpeakRefusesWhatItCannotSpeakBeforeItBuilds) {
  const std::string speak = "env BUILD_DIR='" + dir_ + "/out/build' bash '" +
                            std::string(TTS_SOURCE_DIR) + "/tools/speak.sh'";
  const std::string empty = "speak: the text is empty\n";
  // A named pipe where the WAV would be moved to.
  const std::string pipe = dir_ + "/pipe.wav";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
  const std::string long_name = dir_ + "/" + std::string(300, 'x') + ".wav";
  std::string long_path = dir_;
  while (long_path.size() < 4200) long_path += "/" + std::string(250, 'y');
  long_path += "/made.wav";
  const struct {
    std::string arguments;
    std::string error;
  } kCases[] = {
      {"' ' made.wav", empty},
      {"'\t' ' ' made.wav", empty},
      {"'\xC2\xA0' made.wav", empty},                     // no-break space
      {"'\xE2\x80\x87' made.wav", empty},                 // figure space
      {"'\xE2\x80\xAF' made.wav", empty},                 // narrow no-break
      {"'\xC2\x85' made.wav", empty},                     // next line
      {"'\xE3\x80\x80 \xE2\x80\x83\t' made.wav", empty},  // ideographic, em
      {"'\xC2\xA0 \xE2\x80\xAF' '\xE1\x9A\x80\xE2\x80\xA8\xE2\x80\xA9"
       "\xE2\x81\x9F\xE2\x80\x80\xE2\x80\x8A' made.wav",
       empty},
      {"Hello. /proc/made.wav",
       "speak: cannot write /proc/made.wav: the folder /proc cannot be "
       "written in\n"},
      {"Hello. /proc/missing/made.wav",
       "speak: cannot write /proc/missing/made.wav: the folder /proc cannot "
       "be written in\n"},
      {"Hello. '" + pipe + "'",
       "speak: cannot write " + pipe + ": it is not a regular file\n"},
      // A name or a path longer than the system takes, which only the move
      // after the speech would refuse; a line feed in the path, quoted on
      // the one line.
      {"Hello. '" + long_name + "'",
       "speak: cannot write " + long_name +
           ": a name in it is longer than 255 bytes\n"},
      {"Hello. '" + long_path + "'",
       "speak: cannot write " + long_path +
           ": the path is longer than 4095 bytes\n"},
      {"Hello. '/proc/new\nline.wav'",
       "speak: cannot write /proc/new\\x0Aline.wav: the folder /proc cannot "
       "be written in\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.arguments);
    std::string out, err;
    EXPECT_EQ(Run(speak, c.arguments, &out, &err), 2);
    EXPECT_THAT(out, IsEmpty());
    EXPECT_EQ(err, c.error);
    EXPECT_THAT(test_support::FolderNames(dir_ + "/out"),
                ::testing::IsSubsetOf({"stdout", "stderr", "file"}));
  }
  // A folder on a full disk, with no room for the text or its audio.
  const std::string disk = dir_ + "/disk";
  ASSERT_EQ(mkdir(disk.c_str(), 0777), 0);
  const std::string listing = dir_ + "/left.txt";
  const std::string on_full_disk = test_support::OnAFullDisk(disk, listing);
  if (on_full_disk.empty()) GTEST_SKIP() << "no full disk to be had";
  std::string out, err;
  EXPECT_EQ(
      Run(on_full_disk + speak, "Hello. '" + disk + "/o.wav'", &out, &err), 2);
  EXPECT_EQ(err, "speak: cannot write " + disk + "/o.wav: the folder " + disk +
                     " has no room for it\n");
  EXPECT_EQ(ReadFileBytes(listing), "");
  EXPECT_THAT(test_support::FolderNames(dir_ + "/out"),
              ::testing::IsSubsetOf({"stdout", "stderr", "file"}));
}

}  // namespace
}  // namespace voicedata
