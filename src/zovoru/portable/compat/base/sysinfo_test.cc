/*
 * Checks the status file readers against files of known content and against the live process.
 * WriteStat makes a field's value tell its position, so skipping too many or too few tokens shows
 * up as a wrong number. The path-taking functions run on those files, with stderr captured where
 * failure records matter; the forms without a path run on the process's own file.
 */
#include "zovoru/portable/compat/base/sysinfo.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// A status file whose field i (from 0) is 100 + i, with the process name
// "(a b)" in field 1 when split_name is set.
std::string WriteStat(const std::string& name, int num_fields,
                      bool split_name) {
  std::string text;
  for (int i = 0; i < num_fields; ++i) {
    if (i > 0) text += ' ';
    if (i == 1 && split_name) {
      text += "(a b)";
    } else {
      text += std::to_string(100 + i);
    }
  }
  text += '\n';
  const std::string path = testing::TempDir() + "/" + name;
  FILE* file = fopen(path.c_str(), "w");
  fputs(text.c_str(), file);
  fclose(file);
  return path;
}

TEST(SysInfoTest, ReadsFieldsOfAStatusFile) {
  const std::string path = WriteStat("stat_full", 52, false);
  long long value = 0;  // NOLINT(runtime/int)
  EXPECT_TRUE(sysinfo_internal::ReadStatField(path.c_str(), 0, "%lld", &value));
  EXPECT_EQ(value, 100);
  // Field 51 is the last of the 52: once 51 tokens are skipped, " 151" and the newline remain, and
  // %lld passes over the leading space.
  EXPECT_TRUE(
      sysinfo_internal::ReadStatField(path.c_str(), 51, "%lld", &value));
  EXPECT_EQ(value, 151);
  EXPECT_EQ(sysinfo_internal::VirtualMemorySize(path.c_str()), 122);
  EXPECT_EQ(sysinfo_internal::MemoryUsage(path.c_str()),
            (123 + 3) * sysconf(_SC_PAGESIZE));

  // A space inside the process name shifts every later field by one.
  const std::string split = WriteStat("stat_split", 52, true);
  // "(a b)" counts as two tokens, so skipping 22 stops before field 21, which holds 100 + 21.
  EXPECT_EQ(sysinfo_internal::VirtualMemorySize(split.c_str()), 121);
}

TEST(SysInfoTest, ShortOrMissingStatusFile) {
  const std::string path = WriteStat("stat_short", 10, false);
  long long value = 0;  // NOLINT(runtime/int)
  testing::internal::CaptureStderr();
  EXPECT_FALSE(
      sysinfo_internal::ReadStatField(path.c_str(), 22, "%lld", &value));
  // Ten tokens use up the text, so the skip stops at its end and logs the first record; parsing
  // the empty rest converts nothing and logs the second.
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              MatchesRegex("\\[ERROR\\]native : sysinfo.cc:[0-9]+ "
                           "/proc/self/stat error reading junk field\n"
                           "\\[ERROR\\]native : sysinfo.cc:[0-9]+ "
                           "/proc/self/stat error reading field 22\n"));

  const std::string missing = testing::TempDir() + "/no_such_stat_file";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(
      sysinfo_internal::ReadStatField(missing.c_str(), 0, "%lld", &value));
  // A failed open returns before any record; the ones expected below come from the two callers.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  testing::internal::CaptureStderr();
  EXPECT_EQ(sysinfo_internal::MemoryUsage(missing.c_str()), -1);
  EXPECT_EQ(sysinfo_internal::VirtualMemorySize(missing.c_str()), -1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr(" MemoryUsage(): OS not supported\n"));
  EXPECT_THAT(log, HasSubstr(" VirtualMemorySize(): OS not supported\n"));
}

TEST(SysInfoTest, ThisProcess) {
  const long page = sysconf(_SC_PAGESIZE);  // NOLINT(runtime/int)
  const int64 resident = MemoryUsage();
  // Three pages are added to the resident count, so they are taken off again before the comparison
  // with the virtual size.
  EXPECT_GT(resident, 3 * page);
  EXPECT_EQ(resident % page, 0);
  EXPECT_GE(VirtualMemorySize(), resident - 3 * page);
  int pid = 0;
  EXPECT_TRUE(ReadProcSelfStatField(0, "%d", &pid));
  EXPECT_EQ(pid, getpid());
}

}  // namespace
