/*
 * Checks the printed forms and the fatal registration messages against three codes that file-level
 * objects put into the process-wide registry before any test runs.
 */
#include "zovoru/common/error_code.h"

#include <sstream>

#include "gtest/gtest.h"

namespace {

const ErrorCodeRegistration kQuiet("testspace", "QUIET", -99901, "");
const ErrorCodeRegistration kLoud("testspace", "LOUD", -99902, "Loud error");
// The same name under another code is accepted.
const ErrorCodeRegistration kLoudAgain("testspace", "LOUD", -99903, "");

TEST(ErrorCodeTest, PrintedForms) {
  struct Case {
    int code;
    const char* short_form;
    const char* long_form;
  };
  // The codes -12 and 7 are not registered, so both forms fall back to the decimal number.
  const Case kCases[] = {
      {0, "SUCCESS", "SUCCESS"},
      {-99902, "testspace::LOUD", "testspace::LOUD (Loud error)"},
      {-99901, "testspace::QUIET", "testspace::QUIET"},
      {-99903, "testspace::LOUD", "testspace::LOUD"},
      {-12, "-12", "-12"},
      {7, "7", "7"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ErrorCodeToString(c.code), c.short_form) << c.code;
    EXPECT_EQ(ErrorCodeToLongString(c.code), c.long_form) << c.code;
  }
}

TEST(ErrorCodeTest, StreamForm) {
  std::ostringstream os;
  // These entries are printed without being registered. Unlike the lookups, the operator keeps
  // "::" in front of a name whose space is empty.
  os << ErrorCode("", "SUCCESS", 0, "operation successful")
     << ErrorCode("s", "N", -3, "");
  EXPECT_EQ(os.str(), "::SUCCESS (0): operation successful\ns::N (-3)\n");
}

TEST(ErrorCodeDeathTest, BadRegistrationsAreFatal) {
  EXPECT_DEATH(RegisterErrorCode("x", "POSITIVE", 5, "m"),
               "Check failed: code < 0 ; cannot register non-negative error "
               "code x::POSITIVE \\(5\\): m");
  // Collides with kLoud by number alone, as space and name both differ. The newline in the pattern
  // comes from printing the new entry.
  EXPECT_DEATH(RegisterErrorCode("other", "AGAIN", -99902, ""),
               "; cannot register error code other::AGAIN \\(-99902\\)\n "
               "because an error with the same code already exists: "
               "testspace::LOUD \\(-99902\\): Loud error");
}

}  // namespace
