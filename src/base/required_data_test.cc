// A test that lacks the real voice's data skips, unless the environment
// sets TTS_REQUIRE_VOICEDATA (as tools/test.sh does): then it fails.

#include "test_support/required_data.h"

#include <cstdlib>
#include <string>

#include "gtest/gtest-spi.h"
#include "gtest/gtest.h"

namespace {

// What a real-voice test does when its file is missing.
void NeedsMissingFile() {
  TTS_MISSING_DATA() << "/nowhere/en_us_g2p.fst is missing";
  ADD_FAILURE() << "the macro did not return";
}

// Sets the variable (or unsets it for nullptr) and restores it afterwards.
class ScopedRequireData {
 public:
  explicit ScopedRequireData(const char* value) {
    const char* old = std::getenv(tts_test_support::kRequireDataVariable);
    had_ = old != nullptr;
    if (had_) old_ = old;
    Set(value);
  }
  ~ScopedRequireData() { Set(had_ ? old_.c_str() : nullptr); }

 private:
  static void Set(const char* value) {
    if (value == nullptr) {
      unsetenv(tts_test_support::kRequireDataVariable);
    } else {
      setenv(tts_test_support::kRequireDataVariable, value, 1);
    }
  }
  bool had_ = false;
  std::string old_;
};

TEST(RequiredDataTest, MissingDataSkipsOrFails) {
  const struct {
    const char* value;
    ::testing::TestPartResult::Type result;
  } kCases[] = {
      {nullptr, ::testing::TestPartResult::kSkip},
      {"", ::testing::TestPartResult::kSkip},
      {"0", ::testing::TestPartResult::kSkip},
      {"1", ::testing::TestPartResult::kFatalFailure},
      {"yes", ::testing::TestPartResult::kFatalFailure},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
    ScopedRequireData require(c.value);
    ::testing::TestPartResultArray results;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::
              INTERCEPT_ONLY_CURRENT_THREAD,
          &results);
      NeedsMissingFile();
    }
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.GetTestPartResult(0).type(), c.result);
    EXPECT_NE(std::string(results.GetTestPartResult(0).message())
                  .find("/nowhere/en_us_g2p.fst is missing"),
              std::string::npos);
  }
}

}  // namespace
