// Tests of the real US English voice need data that the tests do not make:
// the voice data that tools/build_voice_data.sh writes into the build
// directory and the Debian packages it is built from. A developer who builds
// only the tests sees such a test skipped; tools/test.sh (and so CI) builds
// the data and sets TTS_REQUIRE_VOICEDATA=1, under which missing data fails
// the test instead, so that a broken data build cannot pass as a skip.
//
//   if (!std::ifstream(path)) {
//     TTS_MISSING_DATA() << path << " is missing";
//   }
//
// Like GTEST_SKIP, the macro returns from the function it is used in (a
// test body or a fixture's SetUp).
#ifndef TEST_SUPPORT_REQUIRED_DATA_H_
#define TEST_SUPPORT_REQUIRED_DATA_H_

#include <cstdlib>
#include <cstring>

#include "gtest/gtest.h"

namespace tts_test_support {

// The environment variable under which missing data fails a test.
inline constexpr char kRequireDataVariable[] = "TTS_REQUIRE_VOICEDATA";

// True when the environment asks missing data to fail the tests: the
// variable set to anything but "" or "0".
inline bool MissingDataFails() {
  const char* value = std::getenv(kRequireDataVariable);
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// What a test that lacks its data reports: a skip, or a fatal failure when
// the data is required.
inline ::testing::TestPartResult::Type MissingDataResult() {
  return MissingDataFails() ? ::testing::TestPartResult::kFatalFailure
                            : ::testing::TestPartResult::kSkip;
}

}  // namespace tts_test_support

// Skips the test, or fails it when TTS_REQUIRE_VOICEDATA is set; the
// message streamed into it says what is missing.
#define TTS_MISSING_DATA() \
  return GTEST_MESSAGE_("", ::tts_test_support::MissingDataResult())

#endif  // TEST_SUPPORT_REQUIRED_DATA_H_
