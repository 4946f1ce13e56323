/*
 * Pins the numbering and the names of the script table, and the behaviour of both lookups at their
 * limits. Fixed pairs such as 35 and Han catch an entry inserted or dropped in the middle of the
 * table, which the round trip alone would not notice.
 */
#include "util/utf8/proptables/script_enum.h"

#include "gtest/gtest.h"

namespace {

TEST(ScriptNameTest, Names) {
  EXPECT_STREQ(ScriptName(UScript_Common), "Common");
  EXPECT_STREQ(ScriptName(35), "Han");
  EXPECT_STREQ(ScriptName(27), "Canadian_Aboriginal");
  EXPECT_STREQ(ScriptName(130), "SignWriting");
}

TEST(ScriptNameDeathTest, OutOfRange) {
  EXPECT_DEATH(ScriptName(UScript_NUM_SCRIPTS),
               "Check failed: s >= 0 && s < UScript_NUM_SCRIPTS ");
  EXPECT_DEATH(ScriptName(-1), "Check failed: s >= 0");
}

// Names match whole and without regard to case, but a blank does not stand for the underscore and
// short codes are unknown.
TEST(ScriptFromNameTest, Names) {
  const struct {
    const char* name;
    int want;
  } kCases[] = {
      {"Latin", UScript_Latin},
      {"LATIN", 1},
      {"latin", 1},
      {"Common", 0},
      {"Canadian_Aboriginal", 27},
      {"signwriting", 130},
      {"Canadian Aboriginal", UScript_NUM_SCRIPTS},
      {"Latn", UScript_NUM_SCRIPTS},
      {"", UScript_NUM_SCRIPTS},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ScriptFromName(c.name), c.want) << c.name;
  }
}

// Fails if two names become equal after lower-casing, since the earlier index would then come back
// as the later one.
TEST(ScriptFromNameTest, RoundTripsEveryScript) {
  for (int s = 0; s < UScript_NUM_SCRIPTS; ++s) {
    EXPECT_EQ(ScriptFromName(ScriptName(s)), s) << s;
  }
  EXPECT_STREQ(ScriptName(ScriptFromName("hAN")), "Han");
}

TEST(ScriptFromNameDeathTest, Null) {
  EXPECT_DEATH(ScriptFromName(nullptr), "Check failed: script_name != NULL ");
}

}  // namespace
