// The program that tools/speak.sh runs, en_us_speak, over the voice data
// that tools/build_voice_data.sh has built into this build directory: a
// text as a user types it, spoken into a WAV file in an out directory that
// the program makes when it is missing. Skipped when the data has not been
// built (failed under TTS_REQUIRE_VOICEDATA, as tools/test.sh runs it).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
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

  // Runs en_us_speak over the lines of `sentences` into `out`; its exit
  // status, and its standard error in *log.
  int Speak(const std::string& sentences, const std::string& out,
            std::string* log) {
    {
      std::ofstream file(dir_ + "/sentences.txt");
      file << sentences;
    }
    const std::string command =
        "'" + test_support::ProgramBesideTest("en_us_speak") +
        "' --pipeline='" + TTS_SOURCE_DIR +
        "/data/en_us_voice/en_us.pipeline' --prefix='" + TTS_VOICEDATA_DIR +
        "' --sentences='" + dir_ + "/sentences.txt' --out='" + out + "' 2>'" +
        dir_ + "/stderr.txt'";
    const int status = system(command.c_str());
    *log = ReadFileBytes(dir_ + "/stderr.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir_;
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

// An out directory that cannot be made is said, and nothing is spoken.
TEST_F(EnUsSpeakTest, AnOutDirectoryThatCannotBeMadeIsSaid) {
  { std::ofstream(dir_ + "/file") << "not a directory"; }
  for (const std::string& out : {dir_ + "/file", dir_ + "/file/below"}) {
    SCOPED_TRACE(out);
    std::string log;
    EXPECT_EQ(Speak("typed\tHello.\n", out, &log), 1);
    EXPECT_THAT(log, ::testing::HasSubstr(
                         "en_us_speak: cannot make the directory " + out));
  }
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
          "--buffered_only=true", "--help"}) {
      EXPECT_THAT(usage, ::testing::HasSubstr(option));
    }
    EXPECT_EQ(ReadFileBytes(dir + "/" + c.other_file), "");
  }
}

}  // namespace
}  // namespace voicedata
