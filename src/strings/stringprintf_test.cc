#include "strings/stringprintf.h"

#include <cstdarg>
#include <string>

#include "gtest/gtest.h"

namespace {

TEST(StringPrintfTest, Formats) {
  EXPECT_EQ(StringPrintf("%d-%s-%.2f", 42, "x", 1.5), "42-x-1.50");
  EXPECT_EQ(StringPrintf("%s", ""), "");
  EXPECT_EQ(StringPrintf("%c%c", 'a', '\0'), std::string("a\0", 2));
}

// Texts of 1023 bytes fit the stack buffer; from 1024 on they go through the
// heap. Both must come out whole.
TEST(StringPrintfTest, LengthsAroundTheStackBuffer) {
  for (int length : {1022, 1023, 1024, 1025, 4096, 100000}) {
    const std::string text(length, 'q');
    const std::string got = StringPrintf("<%s>", text.c_str());
    EXPECT_EQ(got, "<" + text + ">") << length;
  }
}

TEST(StringPrintfTest, SStringPrintfReplacesAndAppendFKeeps) {
  std::string s = "old contents";
  const std::string& r = SStringPrintf(&s, "%d", 7);
  EXPECT_EQ(&r, &s);
  EXPECT_EQ(s, "7");
  StringAppendF(&s, "+%s", "8");
  EXPECT_EQ(s, "7+8");
  StringAppendF(&s, "%s", std::string(2000, 'z').c_str());
  EXPECT_EQ(s, "7+8" + std::string(2000, 'z'));
}

// Calls StringAppendV twice on the same argument list: it must not consume it.
void AppendTwice(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  StringAppendV(dst, format, ap);
  StringAppendV(dst, format, ap);
  va_end(ap);
}

TEST(StringAppendVTest, LeavesArgumentListUnconsumed) {
  std::string s;
  AppendTwice(&s, "[%d %s]", 5, "five");
  EXPECT_EQ(s, "[5 five][5 five]");
  const std::string big(3000, 'b');
  s.clear();
  AppendTwice(&s, "%s.", big.c_str());
  EXPECT_EQ(s, big + "." + big + ".");
}

// A format that the C library always rejects (a field width beyond int):
// the call returns, appends nothing and writes an ERROR record.
TEST(StringAppendVTest, PersistentFormatterErrorAppendsNothing) {
  const char* volatile bad_format = "%2147483648d";
  std::string s = "kept";
  testing::internal::CaptureStderr();
  StringAppendF(&s, bad_format, 1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(s, "kept");
  EXPECT_NE(log.find("[ERROR]native : stringprintf.cc:"), std::string::npos)
      << log;
  EXPECT_NE(log.find("formatting failed"), std::string::npos) << log;
  EXPECT_EQ(StringPrintf(bad_format, 1), "");
}

}  // namespace
