// Every test binary gives each test a temporary directory of its own and
// removes it when the test ends.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "gtest/gtest.h"

namespace {

// What the first test saw, for the second to check.
std::string& FirstTestDir() {
  static std::string dir;
  return dir;
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

TEST(PerTestTempDirTest, EachTestHasAFreshDirectoryOfItsOwn) {
  const std::string dir = ::testing::TempDir();
  EXPECT_NE(dir, "/tmp/");
  EXPECT_NE(dir.find("PerTestTempDirTest.EachTestHasAFreshDirectoryOfItsOwn"),
            std::string::npos);
  ASSERT_TRUE(Exists(dir));
  // Programs that the test runs use it too.
  const char* tmpdir = getenv("TMPDIR");
  ASSERT_NE(tmpdir, nullptr);
  EXPECT_EQ(std::string(tmpdir) + "/", dir);
  std::ofstream(dir + "/left_behind.txt") << "x";
  ASSERT_TRUE(Exists(dir + "/left_behind.txt"));
  FirstTestDir() = dir;
}

TEST(PerTestTempDirTest, TheDirectoryOfTheTestBeforeIsGone) {
  if (FirstTestDir().empty()) GTEST_SKIP() << "runs after the test above";
  EXPECT_NE(::testing::TempDir(), FirstTestDir());
  EXPECT_FALSE(Exists(FirstTestDir() + "/left_behind.txt"));
  EXPECT_FALSE(Exists(FirstTestDir()));
}

}  // namespace
