// The program that tools/speak.sh runs, en_us_speak, over the voice data
// that tools/build_voice_data.sh has built into this build directory: a
// text as a user types it, spoken into a WAV file in an out directory that
// the program makes when it is missing. Skipped when the data has not been
// built (failed under TTS_REQUIRE_VOICEDATA, as tools/test.sh runs it).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/folder_names.h"
#include "test_support/page_testutil.h"
#include "test_support/required_data.h"
#include "voicedata/voice/reference_compare.h"
#include "voicedata/voice/speech_measure.h"

namespace voicedata {
namespace {

using test_support::ReadFileBytes;

class EnUsSpeakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string data = TTS_VOICEDATA_DIR;
    for (const char* name : {"en_us_slt_hmm.voice", "en_us_textnorm.far"}) {
      if (!std::ifstream(data + "/" + name)) {
        TTS_MISSING_DATA() << data << "/" << name
                           << " is missing; run tools/build_voice_data.sh";
      }
    }
    dir_ =
        ::testing::TempDir() + "/en_us_speak_test_" + std::to_string(getpid());
    ASSERT_EQ(
        system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()),
        0);
  }

  void TearDown() override {
    if (!dir_.empty()) system(("rm -rf '" + dir_ + "'").c_str());
  }

  // Runs en_us_speak over the lines of `sentences` into `out` with the
  // `options`, `prefix` before it in the command (settings of its
  // environment); its exit status, its standard error in *log and its
  // standard output in *printed (when given).
  int Speak(const std::string& sentences, const std::string& out,
            std::string* log, const std::string& options = "",
            std::string* printed = nullptr, const std::string& prefix = "") {
    {
      std::ofstream file(dir_ + "/sentences.txt");
      file << sentences;
    }
    const std::string command =
        prefix + "'" + test_support::ProgramBesideTest("en_us_speak") +
        "' --pipeline='" +
        (pipeline_.empty()
             ? std::string(TTS_SOURCE_DIR) + "/data/en_us_voice/en_us.pipeline"
             : pipeline_) +
        "' --prefix='" + TTS_VOICEDATA_DIR + "' --sentences='" + dir_ +
        "/sentences.txt' --out='" + out + "' " + options + " >'" + dir_ +
        "/stdout.txt' 2>'" + dir_ + "/stderr.txt'";
    const int status = system(command.c_str());
    *log = ReadFileBytes(dir_ + "/stderr.txt");
    if (printed != nullptr) *printed = ReadFileBytes(dir_ + "/stdout.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The figures that --held_figures=true printed for each id: wav_bytes,
  // phones, held_audio_bytes and held_phones, by name.
  static std::map<std::string, std::map<std::string, uint64_t>> Figures(
      const std::string& printed) {
    std::map<std::string, std::map<std::string, uint64_t>> figures;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string id, name;
      uint64_t value;
      fields >> id;
      while (fields >> name >> value) figures[id][name] = value;
    }
    return figures;
  }

  // Runs en_us_speak over the sentences file `sentences` into `out`, with
  // the file `descriptor` open on its descriptor 3 when not empty (and its
  // other descriptors closed but the standard ones); the peak resident
  // memory of its run in kilobytes, -1 when it did not end with status 0.
  long PeakKilobytes(const std::string& sentences, const std::string& out,
                     const std::string& descriptor) {
    const std::vector<std::string> arguments = {
        test_support::ProgramBesideTest("en_us_speak"),
        std::string("--pipeline=") + TTS_SOURCE_DIR +
            "/data/en_us_voice/en_us.pipeline",
        std::string("--prefix=") + TTS_VOICEDATA_DIR,
        "--sentences=" + sentences, "--out=" + out};
    std::vector<char*> argv;
    for (const std::string& a : arguments) {
      argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      if (!descriptor.empty()) {
        const int fd = open(descriptor.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || dup2(fd, 3) != 3) _exit(127);
      }
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDOUT_FILENO);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      return -1;
    }
    return usage.ru_maxrss;
  }

  std::string dir_;
  // The definition that Speak gives the program, when not the voice's own.
  std::string pipeline_;
};

// The typed text comes out as speech, whether the out directory is there,
// missing, or missing with its parents.
TEST_F(EnUsSpeakTest, SpeaksATypedTextIntoItsOutDirectory) {
  ASSERT_EQ(system(("mkdir -p '" + dir_ + "/there'").c_str()), 0);
  for (const std::string& out :
       {dir_ + "/there", dir_ + "/missing", dir_ + "/a/b/c"}) {
    SCOPED_TRACE(out);
    std::string log;
    ASSERT_EQ(Speak("typed\tMy cat, Tom, is 3 years old.\n", out, &log), 0)
        << log;
    Audio audio;
    std::string error;
    ASSERT_TRUE(ReadWav(out + "/typed.wav", &audio, &error)) << error;
    const SpeechMeasure measure = MeasureSpeech(audio);
    EXPECT_EQ(SpeechFault(measure), "");
    EXPECT_GT(measure.seconds, 1.0);
    EXPECT_LT(measure.seconds, 6.0);
    EXPECT_GE(measure.voiced_frames * 3, measure.frames);
    EXPECT_GE(measure.peak, 0.05);
    EXPECT_FALSE(ReadFileBytes(out + "/typed.segs").empty());
  }
}

// The voice's files go into the host's file table once each, however many
// resources name them: a definition with 91 more resources that read the
// phonology file speaks; one whose 100 more resources each write that
// file's path another way passes the table's 100 files, and the one record
// says which path was refused, its place written once.
TEST_F(EnUsSpeakTest, EachFileTakesOneTableEntry) {
  const std::string definition = ReadFileBytes(
      std::string(TTS_SOURCE_DIR) + "/data/en_us_voice/en_us.pipeline");
  ASSERT_FALSE(definition.empty());
  const auto resources = [](int count, bool distinct) {
    std::string text, dots;
    for (int k = 0; k < count; ++k) {
      if (distinct) dots += "./";
      text += "resource {\n  name: \"phonology_" + std::to_string(k) +
              "\"\n  classname: \"Phonology\"\n  params {\n"
              "    [zovoru.tts.DataSourceParams.id] { path: \"" +
              dots + "en_us_phonology.pb\" }\n  }\n}\n";
    }
    return text;
  };
  for (const bool fits : {true, false}) {
    SCOPED_TRACE(fits);
    pipeline_ = dir_ + "/named.pipeline";
    {
      std::ofstream(pipeline_)
          << definition << (fits ? resources(91, false) : resources(100, true));
    }
    std::string log;
    const int status = Speak("named\tHello.\n", dir_ + "/out", &log);
    if (fits) {
      EXPECT_EQ(status, 0) << log;
      EXPECT_GT(ReadFileBytes(dir_ + "/out/named.wav").size(), 10000u);
      EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("too many")));
      continue;
    }
    EXPECT_EQ(status, 1);
    EXPECT_THAT(log, ::testing::ContainsRegex(
                         "\\[ERROR\\]native : "
                         "vesk_memory_file_resource\\.cc:[0-9]+ Adding too "
                         "many files to memory\\. Max: 100; not adding " +
                         std::string(TTS_VOICEDATA_DIR) +
                         "/(\\./)+en_us_phonology\\.pb\n"));
    EXPECT_EQ(log.find("Adding too many"), log.rfind("Adding too many")) << log;
  }
}

// Each WAV's header carries the rate that the definition declares the
// voice at from the file's open on: a definition that declares none it can
// speak at (no rate, or one out of 1 to 96000 Hz) fails with one line
// before any WAV is written; one declared at a rate other than its audio's
// writes the same WAV as the voice's own (the header written again with
// the audio's rate).
TEST_F(EnUsSpeakTest, AWavTakesItsRateFromTheVoicesDefinition) {
  const std::string definition = ReadFileBytes(
      std::string(TTS_SOURCE_DIR) + "/data/en_us_voice/en_us.pipeline");
  ASSERT_NE(definition.find("sample_rate: 32000\n"), std::string::npos);
  std::string log;
  ASSERT_EQ(Speak("t\tHello.\n", dir_ + "/own", &log), 0) << log;
  const std::string own = ReadFileBytes(dir_ + "/own/t.wav");
  const struct {
    const char* from;
    const char* to;
    int status;
  } kCases[] = {
      {"sample_rate: 32000\n", "\n", 1},
      {"sample_rate: 32000\n", "sample_rate: 0\n", 1},
      {"sample_rate: 32000\n", "sample_rate: 96001\n", 1},
      {"sample_rate: 32000\n", "sample_rate: 96000\n", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.to);
    std::string changed = definition;
    changed.replace(changed.find(c.from), std::strlen(c.from), c.to);
    pipeline_ = dir_ + "/changed.pipeline";
    { std::ofstream(pipeline_) << changed; }
    const std::string out = dir_ + "/changed";
    ASSERT_EQ(system(("rm -rf '" + out + "'").c_str()), 0);
    EXPECT_EQ(Speak("t\tHello.\n", out, &log), c.status) << log;
    if (c.status == 0) {
      EXPECT_TRUE(ReadFileBytes(out + "/t.wav") == own);
      continue;
    }
    EXPECT_THAT(log, ::testing::EndsWith(
                         "en_us_speak: " + pipeline_ +
                         " declares the voice at no sample rate (a resource "
                         "\"voice_params\" of class VoiceParams with a "
                         "sample_rate of 1 to 96000 Hz), which its WAVs are "
                         "written at\n"));
    EXPECT_THAT(test_support::FolderNames(out), ::testing::IsEmpty());
  }
}

// An ID as long as a file name allows with the longest extension its files
// get is taken: every file of it is written.
TEST_F(EnUsSpeakTest, AnIdAsLongAsAFileNameAllowsIsSpoken) {
  const std::string id(NAME_MAX - std::string(".features").size(), 'i');
  std::string log;
  ASSERT_EQ(Speak(id + "\tHello.\n", dir_ + "/out", &log, "--features=true"), 0)
      << log;
  for (const char* extension : {".wav", ".segs", ".features"}) {
    EXPECT_FALSE(ReadFileBytes(dir_ + "/out/" + id + extension).empty())
        << extension;
  }
}

// tools/speak.sh over this build (its data built): the command in the
// folder `cwd`, its status and its standard error in *log.
int SpeakScript(const std::string& cwd, const std::string& arguments,
                std::string* log) {
  const std::string build = std::string(TTS_VOICEDATA_DIR) + "/../..";
  const int status =
      system(("cd '" + cwd + "' && BUILD_DIR='" + build + "' bash '" +
              TTS_SOURCE_DIR + "/tools/speak.sh' " + arguments +
              " >/dev/null 2>'" + cwd + "/../speak.err'")
                 .c_str());
  *log = ReadFileBytes(cwd + "/../speak.err");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A WAV named with a leading '-', in the folder the script runs in or
// below it, is written, and nothing else is left beside it; one named by a
// symbolic link is written where the link points, and the link stays; one
// that replaces a WAV there keeps its mode (and its owner and group, where
// the user may give them: as root).
TEST_F(EnUsSpeakTest, TheScriptWritesAWavWhoseNameStartsWithADash) {
  const std::string cwd = dir_ + "/cwd";
  ASSERT_EQ(
      system(("mkdir -p '" + cwd + "/-dir' && ln -s -- -dir/linked.wav '" +
              cwd + "/link.wav' && echo old >'" + cwd +
              "/kept.wav' && chmod 600 '" + cwd + "/kept.wav'")
                 .c_str()),
      0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown((cwd + "/kept.wav").c_str(), 65534, 65534), 0);
  }
  for (const std::string wav :
       {"-out.wav", "-dir/-below.wav", "link.wav", "kept.wav"}) {
    SCOPED_TRACE(wav);
    std::string log;
    ASSERT_EQ(SpeakScript(cwd, "'Hello there.' '" + wav + "'", &log), 0) << log;
    Audio audio;
    std::string error;
    ASSERT_TRUE(ReadWav(cwd + "/" + wav, &audio, &error)) << error;
    EXPECT_EQ(SpeechFault(MeasureSpeech(audio)), "");
  }
  ASSERT_EQ(system(("ls -A '" + cwd + "' >'" + dir_ + "/cwd.txt'").c_str()), 0);
  EXPECT_EQ(ReadFileBytes(dir_ + "/cwd.txt"),
            "-dir\n-out.wav\nkept.wav\nlink.wav\n");
  struct stat kept;
  ASSERT_EQ(stat((cwd + "/kept.wav").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_mode & 07777, 0600u);
  if (root) {
    EXPECT_EQ(kept.st_uid, 65534u);
    EXPECT_EQ(kept.st_gid, 65534u);
  }
  struct stat link;
  ASSERT_EQ(lstat((cwd + "/link.wav").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(
      system(("ls -A '" + cwd + "/-dir' >'" + dir_ + "/below.txt'").c_str()),
      0);
  EXPECT_EQ(ReadFileBytes(dir_ + "/below.txt"), "-below.wav\nlinked.wav\n");
}

// Killed with SIGKILL while it speaks (where no trap of its own runs), the
// script leaves no work folder beside the WAV and its speech stops.
TEST_F(EnUsSpeakTest, TheScriptKilledLeavesNoWorkFolder) {
  const std::string cwd = dir_ + "/cwd";
  ASSERT_EQ(system(("mkdir -p '" + cwd + "'").c_str()), 0);
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += "The quick brown fox jumps over the lazy dog, number " +
            std::to_string(i) + ". ";
  }
  { std::ofstream(dir_ + "/text.txt") << text; }
  // Waits (at most a minute) for the speech to start, kills the script,
  // then waits (at most half a minute) for the speech to end and the work
  // folder to go; prints what is left.
  const std::string script =
      "cd '" + cwd + "' || exit 1\nBUILD_DIR='" + TTS_VOICEDATA_DIR +
      "/../..' bash '" + TTS_SOURCE_DIR +
      "/tools/speak.sh' \"$(cat ../text.txt)\" long.wav 2>/dev/null &\n"
      "pid=$!\n"
      "for i in $(seq 600); do\n"
      "  speech=$(pgrep -P $pid -x en_us_speak) && break; sleep 0.1\n"
      "done\n"
      "[ -n \"$speech\" ] || { echo no speech; exit 1; }\n"
      "kill -KILL $pid\n"
      "for i in $(seq 300); do\n"
      "  ! kill -0 $speech 2>/dev/null && [ -z \"$(ls -A)\" ] && break\n"
      "  sleep 0.1\n"
      "done\n"
      "kill -0 $speech 2>/dev/null && echo speech left\n"
      "ls -A\n";
  { std::ofstream(dir_ + "/kill.sh") << script; }
  ASSERT_EQ(system(("bash '" + dir_ + "/kill.sh' >'" + dir_ +
                    "/left.txt' 2>/dev/null")
                       .c_str()),
            0);
  EXPECT_EQ(ReadFileBytes(dir_ + "/left.txt"), "");
}

// An out directory that cannot be made is refused as a wrong command line,
// before the voice loads, and nothing is spoken.
TEST_F(EnUsSpeakTest, AnOutDirectoryThatCannotBeMadeIsSaid) {
  { std::ofstream(dir_ + "/file") << "not a directory"; }
  for (const std::string& out : {dir_ + "/file", dir_ + "/file/below"}) {
    SCOPED_TRACE(out);
    std::string log;
    EXPECT_EQ(Speak("typed\tHello.\n", out, &log), 2);
    EXPECT_EQ(log, "en_us_speak: cannot write " + out + ": Not a directory\n");
  }
}

// A text of which the voice says no word fails alike whatever it holds
// (quotes and brackets it skips, pause marks, symbols, words it cannot
// say): status 1, a line that says so and no files; a word among them is
// spoken.
TEST_F(EnUsSpeakTest, ATextWithNothingToSayFailsAlike) {
  const std::string said_nothing =
      "en_us_speak: t: the voice says nothing of its text; no WAV is "
      "written\n";
  const struct {
    std::string text;
    int status;
  } kCases[] = {
      {"\"()\"", 1},
      {"[ ] \" \"", 1},
      {"...", 1},
      {"\xE2\x98\x83", 1},      // a snowman
      {"\xE2\x98\x83 ...", 1},  // and pause marks
      {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 1},
      {"\"Hi.\"", 0},
      {"(Hi) ...", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::string out = dir_ + "/nothing";
    ASSERT_EQ(system(("rm -rf '" + out + "'").c_str()), 0);
    std::string log;
    EXPECT_EQ(Speak("t\t" + c.text + "\n", out, &log), c.status) << log;
    if (c.status == 0) {
      EXPECT_FALSE(ReadFileBytes(out + "/t.wav").empty());
      continue;
    }
    EXPECT_THAT(log, ::testing::EndsWith(said_nothing));
    EXPECT_EQ(access((out + "/t.wav").c_str(), F_OK), -1);
    EXPECT_EQ(access((out + "/t.segs").c_str(), F_OK), -1);
  }
  // A typed text to time (--text) of blanks alone says so too.
  for (const std::string text : {" ", "\t \t", "\n"}) {
    SCOPED_TRACE(text);
    const std::string command =
        "'" + test_support::ProgramBesideTest("en_us_speak") +
        "' --pipeline='" + TTS_SOURCE_DIR +
        "/data/en_us_voice/en_us.pipeline' --prefix='" + TTS_VOICEDATA_DIR +
        "' --repeat=1 --text='" + text + "' >/dev/null 2>'" + dir_ +
        "/stderr.txt'";
    const int status = system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(ReadFileBytes(dir_ + "/stderr.txt"),
              "en_us_speak: the voice says nothing of its text\n");
  }
}

// Little-endian 32-bit number at `at` of `bytes`.
uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// Expects the bytes `wav` to begin with a header of the voice's format, as
// a sound library needs it to open the file: a WAVE of 16-bit mono PCM at
// the voice's 32 kHz (its rate, byte rate, frame size and bits), whatever
// its sizes say.
void ExpectTheVoicesFormat(const std::string& wav) {
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(wav, 16), 16u);
  EXPECT_EQ(Le32(wav, 20), 1u | 1u << 16);  // PCM, one channel
  EXPECT_EQ(Le32(wav, 24), 32000u);
  EXPECT_EQ(Le32(wav, 28), 64000u);
  EXPECT_EQ(Le32(wav, 32), 2u | 16u << 16);  // frames of 2 bytes, 16 bits
  EXPECT_EQ(wav.substr(36, 4), "data");
}

// Expects `wav` to be a whole WAV of the voice's format: its sizes count
// every byte the file holds.
void ExpectAWholeWav(const std::string& wav) {
  ExpectTheVoicesFormat(wav);
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
}

// The WAV is written as the audio comes and its sizes set at the end: they
// describe the file's bytes, whatever the number of sentences; the phones
// are timed across the sentences; and the audio that the program holds at
// once does not grow with the text (at most one event's audio and one
// sentence's phones), while what it writes does. So too for a WAV into a
// descriptor after sentences without a word, whose pauses wait for the
// first word: its bytes are the WAV's by a path, and it holds no more.
TEST_F(EnUsSpeakTest, WritesAudioAsItComesWithItsSizesRight) {
  const std::string sentence = "The cat sat on the mat, and it was happy. ";
  std::string twelve, quiet;
  for (int i = 0; i < 12; ++i) twelve += sentence;
  for (int i = 0; i < 40; ++i) quiet += "((( ))). ";
  quiet += sentence;
  ASSERT_EQ(symlink("/dev/fd/3", (dir_ + "/quiet_fd.wav").c_str()), 0);
  std::string log, printed;
  ASSERT_EQ(
      Speak("one\t" + sentence + "\ntwelve\t" + twelve + "\nquiet\t" + quiet +
                "\nquiet_fd\t" + quiet + "\n",
            dir_, &log, "--held_figures=true 3>'" + dir_ + "/descriptor.wav'",
            &printed),
      0)
      << log;
  const auto figures = Figures(printed);
  ASSERT_EQ(figures.size(), 4u) << printed;
  for (const char* id : {"one", "twelve", "quiet"}) {
    SCOPED_TRACE(id);
    const std::string wav = ReadFileBytes(dir_ + "/" + id + ".wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
    EXPECT_EQ(Le32(wav, 40), figures.at(id).at("wav_bytes"));
    Audio audio;
    std::string error;
    ASSERT_TRUE(ReadWav(dir_ + "/" + id + ".wav", &audio, &error)) << error;
    EXPECT_EQ(audio.samples.size() * 2, wav.size() - 44);
    // The phones' end times rise through the sentences, within the audio.
    std::istringstream segs(ReadFileBytes(dir_ + "/" + id + ".segs"));
    double last = 0, end;
    std::string phone;
    uint64_t phones = 0;
    while (segs >> end >> phone) {
      EXPECT_GE(end, last) << phone;
      last = end;
      ++phones;
    }
    EXPECT_EQ(phones, figures.at(id).at("phones"));
    EXPECT_LE(last, audio.samples.size() / double(audio.sample_rate) + 1e-3);
  }
  const auto& one = figures.at("one");
  const auto& many = figures.at("twelve");
  EXPECT_GE(many.at("wav_bytes"), 10 * one.at("wav_bytes"));
  EXPECT_GE(many.at("phones"), 10 * one.at("phones"));
  EXPECT_LE(many.at("held_audio_bytes"), one.at("wav_bytes"));
  EXPECT_LE(many.at("held_phones"), one.at("phones"));
  EXPECT_GE(figures.at("quiet").at("wav_bytes"), 4 * one.at("wav_bytes"));
  EXPECT_EQ(figures.at("quiet_fd"), figures.at("quiet"));
  EXPECT_LE(figures.at("quiet_fd").at("held_audio_bytes"),
            many.at("held_audio_bytes"));
  EXPECT_TRUE(ReadFileBytes(dir_ + "/descriptor.wav") ==
              ReadFileBytes(dir_ + "/quiet.wav"));
  // Nothing of the held audio stays beside the WAV.
  EXPECT_THAT(
      test_support::FolderNames(dir_),
      ::testing::UnorderedElementsAre(
          "one.wav", "one.segs", "twelve.wav", "twelve.segs", "quiet.wav",
          "quiet.segs", "quiet_fd.wav", "quiet_fd.segs", "descriptor.wav",
          "sentences.txt", "stdout.txt", "stderr.txt"));
  // Two thousand sentences without a word before the first word (some 50
  // MB of pauses), by a path and into a descriptor: the program that holds
  // them for the descriptor peaks at what the path costs (its own figure
  // of what it held aside), and writes the same WAV.
  std::string many_quiet;
  for (int i = 0; i < 2000; ++i) many_quiet += "((( ))). ";
  { std::ofstream(dir_ + "/many.txt") << "many\t" << many_quiet << sentence; }
  ASSERT_EQ(mkdir((dir_ + "/fd").c_str(), 0700), 0);
  ASSERT_EQ(symlink("/dev/fd/3", (dir_ + "/fd/many.wav").c_str()), 0);
  const long by_path = PeakKilobytes(dir_ + "/many.txt", dir_ + "/path", "");
  const long by_descriptor =
      PeakKilobytes(dir_ + "/many.txt", dir_ + "/fd", dir_ + "/many_fd.wav");
  ASSERT_GT(by_path, 0);
  ASSERT_GT(by_descriptor, 0);
  const std::string many_wav = ReadFileBytes(dir_ + "/path/many.wav");
  EXPECT_GT(many_wav.size(), size_t{40} << 20);
  EXPECT_TRUE(ReadFileBytes(dir_ + "/many_fd.wav") == many_wav);
  RecordProperty("peak_kb_by_path", std::to_string(by_path));
  RecordProperty("peak_kb_by_descriptor", std::to_string(by_descriptor));
  if (!test_support::kSanitizer) {
    // The sanitizer's shadow memory and quarantine make the resident size
    // say nothing of what the program holds.
    EXPECT_LE(by_descriptor, by_path + 8 * 1024);
  }
}

// Stopped by SIGINT, SIGTERM or SIGHUP while it writes a WAV, the program
// ends by the signal and leaves a WAV whose header counts the audio in the
// file, which reads as a WAV of the speech so far. Put in the background by
// a script without job control (which starts it with SIGINT ignored), it
// speaks on through a SIGINT, as any program does. Its figures printed into
// a pipe that its reader has left ("PIPE"), it speaks on to its end as with
// a closed standard output, and fails with one line that says so.
TEST_F(EnUsSpeakTest, AWavStoppedByASignalKeepsItsSizesRight) {
  const struct {
    const char* signal;
    // Whether the script controls its jobs (set -m): a background job then
    // takes SIGINT.
    bool job_control;
    int sentences;       // of the text
    const char* status;  // of the run, as the script prints it
  } kStops[] = {{"INT", true, 200, "130\n"},
                {"TERM", true, 200, "143\n"},
                {"HUP", false, 200, "129\n"},
                {"INT", false, 12, "0\n"},
                {"PIPE", false, 2, "1\n"}};
  for (const auto& stop : kStops) {
    SCOPED_TRACE(std::string(stop.signal) +
                 (stop.job_control ? "" : ", no job control"));
    std::string text;
    for (int i = 0; i < stop.sentences; ++i) {
      text += "The quick brown fox jumps over the lazy dog, number " +
              std::to_string(i) + ". ";
    }
    { std::ofstream(dir_ + "/long.txt") << "long\t" << text << "\n"; }
    const std::string out =
        dir_ + "/" + stop.signal + (stop.job_control ? "" : "_bg");
    const bool reader_leaves = std::string(stop.signal) == "PIPE";
    const std::string program =
        "'" + test_support::ProgramBesideTest("en_us_speak") +
        "' --pipeline='" + TTS_SOURCE_DIR +
        "/data/en_us_voice/en_us.pipeline' --prefix='" + TTS_VOICEDATA_DIR +
        "' --sentences='" + dir_ + "/long.txt' --out='" + out + "'";
    // Waits (at most a minute) for some seconds of audio in the WAV, sends
    // the signal and prints the program's exit status.
    std::string script = std::string(stop.job_control ? "set -m\n" : "") +
                         program +
                         " 2>/dev/null &\n"
                         "pid=$!\n"
                         "for i in $(seq 600); do\n"
                         "  [ \"$(stat -c %s '" +
                         out +
                         "/long.wav' 2>/dev/null || echo 0)\" "
                         "-gt 200000 ] && break\n"
                         "  sleep 0.1\n"
                         "done\n"
                         "kill -" +
                         stop.signal +
                         " $pid\n"
                         "wait $pid\n"
                         "echo $?\n";
    if (reader_leaves) {
      // Its figures go into a pipe whose one reader has left (the pipe
      // opened both ways first, so that the open of its writer does not
      // wait for one).
      script = "mkfifo '" + dir_ + "/pipe'\nexec 4<>'" + dir_ + "/pipe' 5>'" +
               dir_ + "/pipe' 4<&-\n" + program +
               " --held_figures=true >&5 2>'" + dir_ +
               "/stderr.txt'\necho $?\n";
    }
    { std::ofstream(dir_ + "/stop.sh") << script; }
    // The script's shell starts with the stop signals and SIGPIPE not
    // ignored, whatever the test was started with.
    ASSERT_EQ(system(("env --default-signal=HUP,INT,TERM,PIPE bash '" + dir_ +
                      "/stop.sh' >'" + dir_ + "/status.txt'")
                         .c_str()),
              0);
    EXPECT_EQ(ReadFileBytes(dir_ + "/status.txt"), stop.status);
    if (reader_leaves) {
      EXPECT_EQ(ReadFileBytes(dir_ + "/stderr.txt"),
                "en_us_speak: cannot write standard output: " +
                    std::string(std::strerror(EPIPE)) + "\n");
    }
    const std::string wav = ReadFileBytes(out + "/long.wav");
    ASSERT_GT(wav.size(), 200000u);
    ExpectAWholeWav(wav);
    Audio audio;
    std::string error;
    ASSERT_TRUE(ReadWav(out + "/long.wav", &audio, &error)) << error;
    EXPECT_EQ(audio.samples.size() * 2, wav.size() - 44);
    // Spoken on to its end: the phones of every sentence.
    if (std::string(stop.status) == "0\n" || reader_leaves) {
      EXPECT_NE(ReadFileBytes(out + "/long.segs").find("\n"),
                std::string::npos);
      // Some 1.7 seconds a sentence (20 seconds of 12).
      EXPECT_GT(audio.samples.size(),
                stop.sentences * 5 / 3 * size_t(audio.sample_rate));
    }
  }
}

// A run stopped by SIGINT, SIGTERM or SIGHUP while its WAV's header
// disagrees with the audio in the file (a write of the header held by a
// shim of pwrite until the signal has been taken) ends by the signal,
// never by an end of its own after it, and leaves a WAV of the voice's
// format whose header counts the bytes written: the RIFF size of the first
// audio or of later audio, its data size. So too when the open that
// empties an older WAV is held, that of the first text or of the second of
// a batch, or the write of the first header of a WAV into a descriptor
// (the file then a WAV of no audio yet, of the voice's format from its
// first header on, which a sound library opens; the first text's WAV
// whole), and when the signal is never taken by its watcher (the shim
// holds the watcher's wait for it): the run's end takes it. Started with
// the signal ignored, the program speaks on. A write let go on too late
// (the test starved of the processor past the two seconds that the program
// waits for it, which the program then says) leaves the header as it was
// before the held write: such a run is judged so, and made again.
TEST_F(EnUsSpeakTest, AStopSignalWaitsForTheSizesOfTheAudioWritten) {
  { std::ofstream(dir_ + "/two.txt") << "two\tHello there. How are you?\n"; }
  {
    std::ofstream(dir_ + "/batch.txt")
        << "one\tHello.\ntwo\tHello there. How are you?\n";
  }
  const std::string fifo = dir_ + "/go";
  const std::string out = dir_ + "/stopped";
  // Every setting of the environment, and the shim's.
  std::vector<std::string> settings;
  std::string sanitizer = "ASAN_OPTIONS=verify_asan_link_order=0";
  for (char** at = environ; *at != nullptr; ++at) {
    const std::string setting = *at;
    if (setting.compare(0, 13, "ASAN_OPTIONS=") == 0) {
      sanitizer += ":" + setting.substr(13);
    } else if (setting.compare(0, 11, "LD_PRELOAD=") != 0 &&
               setting.compare(0, 11, "WRITE_HOLD_") != 0) {
      settings.push_back(setting);
    }
  }
  settings.push_back(sanitizer);
  settings.push_back("LD_PRELOAD=" +
                     test_support::ProgramBesideTest("write_hold_shim.so"));
  settings.push_back("WRITE_HOLD_FIFO=" + fifo);
  // A text whose 200 sentences without a word come first, for a WAV into
  // a descriptor: their pauses wait for the first word and are then
  // written out a piece at a time (a stop waits for one piece); the WAV
  // they make, by a path.
  std::string quiet = "two\t";
  for (int i = 0; i < 200; ++i) quiet += "((( ))). ";
  { std::ofstream(dir_ + "/quiet.txt") << quiet << "Hello there.\n"; }
  std::string log;
  ASSERT_EQ(Speak(quiet + "Hello there.\n", dir_ + "/whole", &log), 0) << log;
  const size_t whole = ReadFileBytes(dir_ + "/whole/two.wav").size();
  ASSERT_GT(whole, 44u + 200 * 1000);
  const std::string older(44 + 4000, 'o');
  const struct {
    const char* call;  // the call held: "pwrite", "open" or "signals"
    int at;            // which of them (the pwrite or open into the WAV)
    int signal_number;
    bool ignored;  // the signal ignored as the program starts
    // Whether the WAV is named as a descriptor (/dev/fd/3).
    bool descriptor;
    // The sentences spoken: "two" (its text alone), "batch" (the text the
    // second of a batch, after one spoken) or "quiet" (its sentences
    // without a word first).
    const char* sentences;
  } kStops[] = {{"pwrite", 2, SIGTERM, false, false, "two"},
                {"pwrite", 3, SIGINT, false, false, "two"},
                {"pwrite", 4, SIGTERM, false, false, "two"},
                {"pwrite", 5, SIGHUP, false, false, "two"},
                {"open", 1, SIGTERM, false, false, "two"},
                {"open", 1, SIGINT, false, false, "batch"},
                {"signals", 0, SIGTERM, false, false, "two"},
                {"pwrite", 3, SIGINT, true, false, "two"},
                {"pwrite", 4, SIGHUP, true, false, "two"},
                {"pwrite", 1, SIGHUP, false, true, "two"},
                {"pwrite", 21, SIGTERM, false, true, "quiet"}};
  for (const auto& stop : kStops) {
    SCOPED_TRACE(
        std::string(stop.call) + " " + std::to_string(stop.at) + ", signal " +
        std::to_string(stop.signal_number) + (stop.ignored ? ", ignored" : "") +
        (stop.descriptor ? ", a descriptor" : "") + ", " + stop.sentences);
    const std::vector<std::string> arguments = {
        test_support::ProgramBesideTest("en_us_speak"),
        std::string("--pipeline=") + TTS_SOURCE_DIR +
            "/data/en_us_voice/en_us.pipeline",
        std::string("--prefix=") + TTS_VOICEDATA_DIR,
        "--sentences=" + dir_ + "/" + stop.sentences + ".txt", "--out=" + out};
    // The file the WAV goes into, as its descriptor names it.
    const std::string written =
        stop.descriptor ? dir_ + "/descriptor.wav" : out + "/two.wav";
    const bool held = std::string(stop.call) != "signals";
    // Held before any audio: the open, or the first header's write.
    const bool no_audio = std::string(stop.call) == "open" || stop.at == 1;
    bool let_go = false;
    for (int run = 0; run < 5 && !let_go; ++run) {
      ASSERT_EQ(
          system(("rm -rf '" + out + "' '" + fifo + "' '" + fifo +
                  ".held' && mkfifo '" + fifo + "' && mkdir '" + out + "'")
                     .c_str()),
          0);
      // An older, longer file where the WAV goes.
      { std::ofstream(written, std::ios::binary) << older; }
      if (stop.descriptor) {
        ASSERT_EQ(symlink("/dev/fd/3", (out + "/two.wav").c_str()), 0);
      }
      std::vector<std::string> environment = settings;
      environment.push_back(
          std::string("WRITE_HOLD_NAME=") +
          (stop.descriptor ? "/descriptor.wav" : "/stopped/two.wav"));
      environment.push_back("WRITE_HOLD_AT=" + std::to_string(stop.at));
      environment.push_back(std::string("WRITE_HOLD_CALL=") + stop.call);
      std::vector<char*> argv, envp;
      for (const std::string& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
      }
      argv.push_back(nullptr);
      for (const std::string& e : environment) {
        envp.push_back(const_cast<char*>(e.c_str()));
      }
      envp.push_back(nullptr);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      const std::string log = dir_ + "/stderr.txt";
      if (pid == 0) {
        const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, STDERR_FILENO);
        if (stop.descriptor) {
          const int fd = open(written.c_str(), O_RDWR);
          if (fd < 0 || dup2(fd, 3) != 3) _exit(126);
        }
        // The stop signals as the row sets them, whatever the test was
        // started with.
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
          signal(signal_number,
                 stop.ignored && signal_number == stop.signal_number ? SIG_IGN
                                                                     : SIG_DFL);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
      }
      // The call waits (or the program has ended without reaching it); a
      // watcher held in its wait has blocked the signal first.
      int status = 0;
      bool ended = false;
      while (held ? access((fifo + ".held").c_str(), F_OK) != 0
                  : !test_support::SignalInStatus(
                        pid, "SigBlk:", stop.signal_number)) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
          ended = true;
          break;
        }
        usleep(2000);
      }
      ASSERT_FALSE(ended) << "ended with status " << status
                          << " before the call";
      ASSERT_EQ(kill(pid, stop.signal_number), 0);
      if (held) {
        // Taken by the program (no longer pending), then the call goes on.
        // Looked at between short sleeps: a test that spins at the lowest
        // priority is the last to run again.
        while (!stop.ignored &&
               test_support::SignalPending(pid, stop.signal_number)) {
          usleep(1000);
        }
        const int go = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        const bool waited = go >= 0 && write(go, "g", 1) == 1;
        if (go >= 0) close(go);
        EXPECT_TRUE(waited) << "ended while its call was held";
      }
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      const std::string said = ReadFileBytes(log);
      if (stop.ignored) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << status << " " << said;
      } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << status << " " << said;
        EXPECT_EQ(WTERMSIG(status), stop.signal_number);
      }
      const std::string wav = ReadFileBytes(written);
      if (std::string(stop.sentences) == "batch") {
        // The text before it, spoken whole.
        const std::string first = ReadFileBytes(out + "/one.wav");
        ExpectAWholeWav(first);
        EXPECT_GT(first.size(), 44u);
      }
      if (said.find("while a write went on") != std::string::npos) {
        // Ended while the held call still waited: the file as the open
        // (or the cut before the first header) left it, or the header as
        // it was before the held write (each pwrite into the WAV sets the
        // whole header, the first, or one size: then the RIFF and the data
        // size of each piece in turn).
        if (no_audio) {
          EXPECT_EQ(wav, "");
        } else {
          ExpectTheVoicesFormat(wav);
          EXPECT_LT(Le32(wav, 40), wav.size() - 44);
          EXPECT_EQ(Le32(wav, 4),
                    stop.at % 2 == 1 ? wav.size() - 8 : Le32(wav, 40) + 36);
        }
        continue;
      }
      let_go = true;
      ExpectAWholeWav(wav);
      if (no_audio) {
        EXPECT_EQ(wav.size(), 44u);  // a WAV of no audio yet
      } else {
        EXPECT_GT(wav.size(), 44u);
      }
      if (stop.ignored || !held) {
        // Spoken to its end.
        EXPECT_NE(ReadFileBytes(out + "/two.segs").find("\n"),
                  std::string::npos);
      }
      if (stop.descriptor) {
        // Ended within a piece of the held write: a few of the 200 pauses.
        EXPECT_LT(wav.size(), whole / 4);
      }
    }
    EXPECT_TRUE(let_go) << "the call was never let go on in time";
  }
}

// A text whose run fails for want of memory (bursts of failed allocations
// at points of a batch's speech) leaves none of its files: neither its WAV
// nor its phones; one that is spoken has both, and the texts before it
// keep theirs, whole WAVs of the voice's format. An older file of a text's
// name stays as it was until that text's WAV opens, by a path; a WAV into
// a descriptor leaves the descriptor's file as it was, or ending where the
// WAV began (the older, longer file cut once a word was spoken), or its
// whole WAV.
TEST_F(EnUsSpeakTest, ATextThatRunsOutOfMemoryLeavesNoneOfItsFiles) {
  if (test_support::kSanitizer) GTEST_SKIP() << "the sanitizer's allocator";
  const std::string out = dir_ + "/spoken";
  const std::string descriptor = dir_ + "/descriptor.wav";
  const auto run = [&](const std::string& sentences, bool into_descriptor,
                       const std::string& older, unsigned long fail_at,
                       int burst, std::string* log) {
    system(("rm -rf '" + out + "' && mkdir '" + out + "'").c_str());
    if (into_descriptor) {
      { std::ofstream(descriptor, std::ios::binary) << older; }
      EXPECT_EQ(symlink("/dev/fd/3", (out + "/one.wav").c_str()), 0);
    } else {
      std::ofstream(out + "/one.wav", std::ios::binary) << older;
    }
    return Speak(
        sentences, out, log,
        into_descriptor ? "3<>'" + descriptor + "'" : std::string(), nullptr,
        "ALLOC_FAIL_AT=" + std::to_string(fail_at) + " ALLOC_FAIL_RUN=" +
            std::to_string(burst) + " ALLOC_FAIL_COUNT=1 LD_PRELOAD='" +
            test_support::ProgramBesideTest("alloc_fail_shim.so") + "' ");
  };
  const auto allocations = [](const std::string& log) {
    const size_t at = log.rfind("alloc_fail_shim: ");
    return at == std::string::npos
               ? 0ul
               : std::strtoul(log.c_str() + at + 17, nullptr, 10);
  };
  const auto exists = [&](const char* name) {
    return access((out + "/" + name).c_str(), F_OK) == 0;
  };
  const std::string batch =
      "zero\tHello there.\none\tThe quick brown fox, number 42, jumps. It "
      "lands on the grass. Then it runs away.\n";
  std::string log;
  // Where the voice has loaded (a text that says nothing) and where the
  // speech ends: the points are in between.
  ASSERT_EQ(run("none\t.\n", false, "", 0, 1, &log), 1) << log;
  const unsigned long loaded = allocations(log);
  for (const bool into_descriptor : {false, true}) {
    SCOPED_TRACE(into_descriptor ? "into a descriptor" : "by a path");
    // An older, longer WAV where the second text's WAV goes.
    ASSERT_EQ(run(batch, false, "", 0, 1, &log), 0) << log;
    const std::string zero_wav = ReadFileBytes(out + "/zero.wav");
    const std::string older = zero_wav + zero_wav;
    ASSERT_EQ(run(batch, into_descriptor, older, 0, 1, &log), 0) << log;
    const unsigned long total = allocations(log);
    ASSERT_GT(total, loaded);
    std::mt19937 random(114);
    std::uniform_int_distribution<unsigned long> point(loaded, total - 1);
    int failed = 0;
    for (int k = 0; k < 16; ++k) {
      const unsigned long fail_at = point(random);
      SCOPED_TRACE("ALLOC_FAIL_AT=" + std::to_string(fail_at));
      const int status = run(batch, into_descriptor, older, fail_at, 8, &log);
      ASSERT_TRUE(status == 0 || status == 1) << status << log;
      if (status == 1) ++failed;
      // The first text: spoken, with both its files, or failed, with none.
      const bool zero_spoken = exists("zero.wav");
      EXPECT_EQ(exists("zero.segs"), zero_spoken);
      if (zero_spoken) {
        ExpectAWholeWav(ReadFileBytes(out + "/zero.wav"));
      } else {
        EXPECT_EQ(status, 1);
      }
      // The second: spoken whole, or its WAV's file left as it was or
      // taken back.
      const bool one_spoken = exists("one.segs");
      EXPECT_EQ(status == 0, one_spoken) << log;
      const std::string path = into_descriptor ? descriptor : out + "/one.wav";
      const bool there = access(path.c_str(), F_OK) == 0;
      const std::string wav = there ? ReadFileBytes(path) : "";
      if (one_spoken) {
        ExpectAWholeWav(wav);
      } else if (into_descriptor) {
        EXPECT_TRUE(wav == older || wav.empty()) << wav.size() << log;
      } else {
        EXPECT_TRUE(!there || wav == older) << wav.size() << log;
      }
    }
    EXPECT_GT(failed, 0);
  }
}

// A WAV's sizes are 32-bit: audio past the limit (4 GiB, here a small one
// given with --max_wav_bytes) stops its text with an error that says so,
// and its files are removed; a text whose audio fits, to the byte, is
// written, before it and after it.
TEST_F(EnUsSpeakTest, AudioPastTheWavLimitIsRefused) {
  const std::string sentences =
      "short\tHello.\nlong\tHello, this is a longer text to speak.\n"
      "again\tHello.\n";
  std::string log, printed;
  ASSERT_EQ(
      Speak(sentences, dir_ + "/free", &log, "--held_figures=true", &printed),
      0)
      << log;
  const uint64_t fits = Figures(printed).at("short").at("wav_bytes");
  ASSERT_GT(fits, 0u);
  const std::string options =
      "--held_figures=true --max_wav_bytes=" + std::to_string(fits);
  EXPECT_EQ(Speak(sentences, dir_ + "/bounded", &log, options, &printed), 1);
  EXPECT_EQ(log, "en_us_speak: long: its audio passes the " +
                     std::to_string(fits) +
                     " bytes that --max_wav_bytes allows; " + dir_ +
                     "/bounded/long.wav is not written\n");
  const auto figures = Figures(printed);
  EXPECT_EQ(figures.count("long"), 0u);
  for (const char* id : {"short", "again"}) {
    EXPECT_EQ(figures.at(id).at("wav_bytes"), fits) << id;
    EXPECT_EQ(ReadFileBytes(dir_ + "/bounded/" + id + ".wav"),
              ReadFileBytes(dir_ + "/free/" + id + ".wav"))
        << id;
  }
  for (const char* file : {"long.wav", "long.segs"}) {
    EXPECT_FALSE(std::ifstream(dir_ + "/bounded/" + file)) << file;
  }
  // Files reached by symbolic links are removed where the links point, as
  // by plain paths; the links stay.
  ASSERT_EQ(system(("mkdir -p '" + dir_ + "/linked' '" + dir_ +
                    "/targets' && cd '" + dir_ +
                    "/linked' && for file in long.wav long.segs; do echo old "
                    ">../targets/$file && ln -s ../targets/$file $file; done")
                       .c_str()),
            0);
  EXPECT_EQ(Speak(sentences, dir_ + "/linked", &log, options, &printed), 1);
  EXPECT_THAT(test_support::FolderNames(dir_ + "/targets"),
              ::testing::IsEmpty());
  struct stat link;
  EXPECT_EQ(lstat((dir_ + "/linked/long.wav").c_str(), &link), 0);
  // A limit past what the sizes describe, or no number, is refused.
  for (const std::string limit : {"4294967259", "-2", "1k", "x"}) {
    SCOPED_TRACE(limit);
    EXPECT_EQ(
        Speak(sentences, dir_ + "/wrong", &log, "--max_wav_bytes=" + limit), 2);
    EXPECT_THAT(log, ::testing::HasSubstr("not a number of bytes from 0 to "
                                          "4294967258"));
  }
}

// `piece` `count` times over.
std::string Repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// A sentences file with a line that is not "ID<TAB>TEXT" (its words would
// be lost), an ID that is empty, names a folder or holds a '/' (its files
// would go outside --out), or an ID of an earlier line (its files would be
// written over) is refused whole, with the line named and status 2, before
// the voice loads: nothing is made. Empty lines are passed over.
TEST(EnUsSpeakSentencesTest, MalformedLinesAndIdsAreRefused) {
  const std::string dir = ::testing::TempDir() + "/en_us_speak_sentences_" +
                          std::to_string(getpid());
  ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()),
            0);
  const std::string file = dir + "/sentences.txt";
  const std::string form = "; each line is \"ID<TAB>TEXT\": ";
  const struct {
    std::string sentences;
    std::string error;  // after "en_us_speak: FILE:"
    std::string options = "";
  } kCases[] = {
      {"one\tHello.\nno tab here\n",
       "2: it has no TAB between an ID and its text" + form + "no tab here"},
      {"\n\n\tHello.\n", "3: its ID is empty" + form + "\tHello."},
      {"../up\tHello.\n", "1: its ID cannot name a file in the --out folder" +
                              form + "../up\tHello."},
      {"a/b\tHello.\n", "1: its ID cannot name a file in the --out folder" +
                            form + "a/b\tHello."},
      {"..\tHello.\n", "1: its ID cannot name a file in the --out folder" +
                           form + "..\tHello."},
      {".\tHello.\n",
       "1: its ID cannot name a file in the --out folder" + form + ".\tHello."},
      {"a\tHello.\n\nb\tThere.\na\tAgain.\n",
       "4: its ID a is that of line 1" + form + "a\tAgain."},
      {"x\t" + std::string(100, 'w') + "\nx\tsame\n",
       "2: its ID x is that of line 1" + form + "x\tsame"},
      {"long" + std::string(100, 'w') + "\n",
       "1: it has no TAB between an ID and its text" + form + "long" +
           std::string(76, 'w') + "..."},
      // An ID that with the extension of its files passes the longest file
      // name; the line shows only its start, however long the ID.
      {std::string(251, 'i') + "\tHello.\n",
       "1: its ID of 251 bytes is too long to name a file (with \".segs\" at "
       "most 255 bytes)" +
           form + std::string(80, 'i') + "..."},
      {"a\tHi.\n" + std::string(10 << 20, 'i') + "\tHello.\n",
       "2: its ID of 10485760 bytes is too long to name a file (with "
       "\".segs\" at most 255 bytes)" +
           form + std::string(80, 'i') + "..."},
      // The start shown is cut before a character that would not fit
      // whole in its 80 bytes: one of 2, 3 or 4 bytes across the cut, and
      // one that ends right at it.
      {std::string(79, 'i') + Repeated("\xC3\xA9", 100) + "\tHello.\n",
       "1: its ID of 279 bytes is too long to name a file (with \".segs\" at "
       "most 255 bytes)" +
           form + std::string(79, 'i') + "..."},
      {std::string(78, 'i') + Repeated("\xE2\x82\xAC", 60) + "\tHello.\n",
       "1: its ID of 258 bytes is too long to name a file (with \".segs\" at "
       "most 255 bytes)" +
           form + std::string(78, 'i') + "..."},
      {std::string(77, 'i') + Repeated("\xF0\x9F\x98\x80", 50) + "\tHello.\n",
       "1: its ID of 277 bytes is too long to name a file (with \".segs\" at "
       "most 255 bytes)" +
           form + std::string(77, 'i') + "..."},
      {std::string(76, 'i') + Repeated("\xC3\xA9", 100) + "\tHello.\n",
       "1: its ID of 276 bytes is too long to name a file (with \".segs\" at "
       "most 255 bytes)" +
           form + std::string(76, 'i') + "\xC3\xA9\xC3\xA9..."},
      {std::string(247, 'i') + "\tHello.\n",
       "1: its ID of 247 bytes is too long to name a file (with "
       "\".features\" at most 255 bytes)" +
           form + std::string(80, 'i') + "...",
       "--features=true"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sentences);
    { std::ofstream(file) << c.sentences; }
    const int status =
        system(("'" + test_support::ProgramBesideTest("en_us_speak") +
                "' --pipeline='" + TTS_SOURCE_DIR +
                "/data/en_us_voice/en_us.pipeline' --prefix='" +
                TTS_VOICEDATA_DIR + "' --sentences='" + file + "' --out='" +
                dir + "/out/in' " + c.options + " 2>'" + dir + "/stderr.txt'")
                   .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(ReadFileBytes(dir + "/stderr.txt"),
              "en_us_speak: " + file + ":" + c.error + "\n");
    EXPECT_NE(access((dir + "/out").c_str(), F_OK), 0);
  }
  system(("rm -rf '" + dir + "'").c_str());
}

// --help prints the whole usage, every option among it, on standard output
// and succeeds; a wrong command line gets the same usage on standard error.
TEST(EnUsSpeakUsageTest, HelpPrintsTheWholeUsage) {
  const std::string dir = ::testing::TempDir();
  const std::string program = test_support::ProgramBesideTest("en_us_speak");
  const struct {
    const char* arguments;
    int status;
    const char* usage_file;  // where the usage goes
    const char* other_file;  // which stays empty
  } cases[] = {
      {"--help", 0, "out.txt", "err.txt"},
      {"--pipeline=p.pipeline --help", 0, "out.txt", "err.txt"},
      {"--pipeline=p.pipeline", 2, "err.txt", "out.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const int status = system(("'" + program + "' " + c.arguments + " >'" +
                               dir + "/out.txt' 2>'" + dir + "/err.txt'")
                                  .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    const std::string usage = ReadFileBytes(dir + "/" + c.usage_file);
    for (const char* option :
         {"--pipeline=FILE", "--prefix=DIR", "--sentences=FILE", "--out=DIR",
          "--features=true", "--text=TEXT", "--text=@FILE", "--repeat=N",
          "--buffered_only=true", "--max_wav_bytes=N", "--held_figures=true",
          "--help"}) {
      EXPECT_THAT(usage, ::testing::HasSubstr(option));
    }
    EXPECT_EQ(ReadFileBytes(dir + "/" + c.other_file), "");
  }
}

}  // namespace
}  // namespace voicedata
