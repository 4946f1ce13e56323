// The page program reading its page messages from standard input, a pipe
// that the test writes as a page would: line by line after the answers it
// waits for, all at once (also with the input closed at once), with a line
// that comes in pieces, or with a line that takes many reads. While the
// program waits for its next line it runs the plug-in's event loop, and it
// takes every whole line it holds without waiting for more.

#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/page_testutil.h"
#include "zovoru/tts/platforms/brisel_vesk/loopback_http_server.h"

namespace zovoru_kelvo_brisel_vesk {
namespace {

using test_support::Md5Hex;
using test_support::PipedPage;
using test_support::ReadFileBytes;

using ::testing::ElementsAreArray;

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
      // Every line in one write and the input closed at once: each line
      // left when the input ends is taken on its own.
      {"closed at once",
       {{start + "@wait idle\n" + speak + "@wait end:1\nstatus\nstatus\n", {}}},
       2},
      // A line of a mebibyte, which comes in many reads (the extra fields
      // of "status" are ignored).
      {"long line",
       {{start, {"idle"}},
        {speak, {"busy", "end:1"}},
        {"status" + std::string(1 << 20, ':') + "\n", {"idle"}}},
       1},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const std::string dir =
        ::testing::TempDir() + "/" + std::to_string(&test_case - cases);
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    PipedPage page("exec '" + test_support::ProgramBesideTest("tts_page") +
                   "' --fs_root='" + dir + "/fs' --wav='" + dir +
                   "/out.wav' --wait_timeout_ms=60000 2>'" + dir +
                   "/stderr.txt'");
    ASSERT_TRUE(page.started());
    for (const Step& step : test_case.steps) {
      ASSERT_TRUE(page.Send(step.text));
      for (const std::string& answer : step.answers) {
        ASSERT_TRUE(page.ReadUntil(answer))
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
