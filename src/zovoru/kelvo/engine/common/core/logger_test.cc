/*
 * Checks which messages the logger lets through, where they go and how a fatal one ends the
 * process. The fixture resets level and callback around each test, and its Console helper captures
 * both standard streams while a few log calls run, so the text can be compared exactly. With a
 * callback installed, messages land in the fixture's own list, reached through a global pointer.
 * Fatal messages run in death tests, where a child process aborts in place of the test program.
 */
#include "zovoru/kelvo/engine/common/core/logger.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace {

struct Delivered {
  int level;
  std::string tag;
  std::string message;
};

// A LogCallback is a plain function pointer and cannot carry the fixture along, so Record finds
// the running test's list through this pointer.
std::vector<Delivered>* delivered = nullptr;

void Record(int level, const char* tag, const char* message) {
  // The logger's text is valid only during the call, so it is copied into strings here.
  delivered->push_back({level, tag, message});
}

// Every test starts and ends with the initial state: level INFO, no callback.
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogLevel(LOGGER_INFO);
    SetLogCallback(nullptr);
    delivered = &records_;
  }
  void TearDown() override {
    SetLogLevel(LOGGER_INFO);
    // The callback is removed before the pointer is cleared, because Record dereferences the
    // pointer without a null test.
    SetLogCallback(nullptr);
    delivered = nullptr;
  }

  // Runs `log` without a callback; returns what reached standard error and
  // expects nothing on standard output.
  template <typename F>
  std::string Console(F log) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    log();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    return err;
  }

  std::vector<Delivered> records_;
};

TEST_F(LoggerTest, WithoutCallbackWritesToStandardErrorOnly) {
  EXPECT_EQ(Console([] { LogInfo("[%s:%d] hello %s", "a.cc", 7, "x"); }),
            "2 [a.cc:7] hello x\n");
  EXPECT_EQ(Console([] { LogError("e"); }), "4 e\n");
  EXPECT_EQ(Console([] { LogWarn("w"); }), "3 w\n");
  // Level 0 is written bare: no number, no newline.
  EXPECT_EQ(Console([] { LogVerbatim("v%d", 1); }), "v1");
  // Levels above 5 pass every filter, keep their number and do not abort.
  EXPECT_EQ(Console([] { Log(7, "seven"); }), "7 seven\n");
}

TEST_F(LoggerTest, FilterDropsMessagesBelowTheCurrentLevel) {
  // Log(0) goes through the filter and is dropped at level 2, whereas LogVerbatim has no filter
  // and passes even at level 5 below.
  EXPECT_EQ(Console([] {
              LogDebug("d");
              Log(1, "one");
              Log(0, "zero");
              Log(-1, "negative");
            }),
            "");
  SetLogLevel(LOGGER_FATAL);
  EXPECT_EQ(Console([] {
              LogError("e");
              LogVerbatim("always");
            }),
            "always");
  SetLogLevel(LOGGER_VERBATIM);
  EXPECT_EQ(Console([] {
              LogDebug("d");
              Log(0, "zero");
            }),
            "1 d\nzero");
}

TEST_F(LoggerTest, SetLogLevelMapsOutOfRangeToVerbatim) {
  for (int level : {9, -1, 6}) {
    // Starting from ERROR each round shows that the 0 comes from this call's mapping and is not
    // left over from the round before.
    SetLogLevel(LOGGER_ERROR);
    SetLogLevel(level);
    EXPECT_EQ(GetLogLevel(), LOGGER_VERBATIM) << level;
  }
  SetLogLevel(LOGGER_WARN);
  EXPECT_EQ(GetLogLevel(), LOGGER_WARN);
  EXPECT_TRUE(IsLogLevelEnabled(LOGGER_WARN));
  EXPECT_TRUE(IsLogLevelEnabled(LOGGER_FATAL));
  EXPECT_FALSE(IsLogLevelEnabled(LOGGER_INFO));
  EXPECT_FALSE(DebugLoggingEnabled());
  SetLogLevel(LOGGER_DEBUG);
  EXPECT_TRUE(DebugLoggingEnabled());
}

TEST_F(LoggerTest, LevelNames) {
  EXPECT_EQ(LogLevelName(0), "LOGGER_VERBATIM");
  EXPECT_EQ(LogLevelName(3), "LOGGER_WARN");
  EXPECT_EQ(LogLevelName(4), "LOGGER_ERROR");
  EXPECT_EQ(LogLevelName(5), "LOGGER_FATAL");
  EXPECT_EQ(LogLevelName(6), "");
  EXPECT_EQ(LogLevelName(-1), "");
}

TEST_F(LoggerTest, CallbackReceivesLevelTagAndText) {
  SetLogCallback(&Record);
  EXPECT_EQ(Console([] {
              LogError("err %d", 1);
              LogDebug("dropped");
              LogVerbatim("bare");
            }),
            "");
  // Two records, not three: the debug message is below INFO and is dropped before the callback.
  ASSERT_EQ(records_.size(), 2u);
  EXPECT_EQ(records_[0].level, LOGGER_ERROR);
  EXPECT_EQ(records_[0].tag, "kelvo");
  EXPECT_EQ(records_[0].message, "err 1");
  EXPECT_EQ(records_[1].level, LOGGER_VERBATIM);
  EXPECT_EQ(records_[1].message, "bare");

  SetLogCallback(nullptr);
  EXPECT_EQ(Console([] { LogError("back"); }), "4 back\n");
  EXPECT_EQ(records_.size(), 2u);
}

TEST_F(LoggerTest, LongMessagesAreCutAt4095Bytes) {
  SetLogCallback(&Record);
  const std::string long_text(5000, 'x');
  LogInfo("%s", long_text.c_str());
  ASSERT_EQ(records_.size(), 1u);
  // vsnprintf keeps the last of the 4096 buffer bytes for the terminating null.
  EXPECT_EQ(records_[0].message, long_text.substr(0, 4095));
}

// A death test's child has its own memory, so records stored there would be lost with it;
// EXPECT_DEATH matches the child's standard error instead.
void FatalToStderr(int level, const char* tag, const char* message) {
  fprintf(stderr, "callback %d %s %s\n", level, tag, message);
}

TEST_F(LoggerTest, FatalDeliversThenAborts) {
  EXPECT_DEATH(LogFatal("boom %d", 3), "5 boom 3");
  EXPECT_DEATH(Log(5, "five"), "5 five");
  EXPECT_DEATH(
      {
        SetLogCallback(&FatalToStderr);
        LogFatal("via callback");
      },
      "callback 5 kelvo via callback");
  // Delivered even when the level filter is at its highest.
  EXPECT_DEATH(
      {
        SetLogLevel(LOGGER_FATAL);
        Log(5, "still");
      },
      "5 still");
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
