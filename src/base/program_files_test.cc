#include "base/program_files.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::testing::ElementsAre;

std::string Dir() { return ::testing::TempDir(); }

// Whether /dev/full is the device that takes no byte (a test machine's may
// have been replaced by a plain file).
bool HasFullDevice() {
  struct stat status;
  return stat("/dev/full", &status) == 0 && S_ISCHR(status.st_mode) &&
         access("/dev/full", W_OK) == 0;
}

std::vector<std::string> Lines(LineFile* file) {
  std::vector<std::string> lines;
  for (std::string line; file->ReadLine(&line);) lines.push_back(line);
  return lines;
}

// Lines come whole however long they are (past the reads' chunk, across
// its edges), the last one also without its line feed, empty ones as they
// stand; a rewound file reads from its start again.
TEST(ProgramFilesTest, LinesComeWholeAtAnyLength) {
  const std::string path = Dir() + "/lines.txt";
  const std::string longest(200000, 'x');
  const std::string text =
      "a\n\n" + longest + "\nb\n" + std::string(65535, 'y') + "\n" + "last";
  std::string error;
  ASSERT_TRUE(WriteWholeFile(path, text, &error)) << error;
  LineFile file;
  ASSERT_TRUE(file.Open(path, &error)) << error;
  const std::vector<std::string> expected = {
      "a", "", longest, "b", std::string(65535, 'y'), "last"};
  EXPECT_EQ(Lines(&file), expected);
  EXPECT_EQ(file.error(), "");
  ASSERT_TRUE(file.Rewind());
  EXPECT_EQ(Lines(&file), expected);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, &bytes, &error)) << error;
  EXPECT_EQ(bytes, text);
}

// A folder, a missing file and a read that fails each give one line that
// names the file; a control character in its name is written as \xHH.
TEST(ProgramFilesTest, WhatCannotBeReadIsOneLineNamingIt) {
  const std::string folder = Dir() + "/folder";
  mkdir(folder.c_str(), 0777);
  std::string bytes = "kept", error;
  EXPECT_FALSE(ReadWholeFile(folder, &bytes, &error));
  EXPECT_EQ(error, "cannot read " + folder + ": Is a directory");
  EXPECT_EQ(bytes, "kept");
  LineFile file;
  EXPECT_FALSE(file.Open(folder, &error));
  EXPECT_EQ(error, "cannot read " + folder + ": Is a directory");
  EXPECT_FALSE(CheckReadableFile(Dir() + "/a\nb", &error));
  EXPECT_EQ(error,
            "cannot read " + Dir() + "/a\\x0Ab: No such file or directory");
  EXPECT_FALSE(ReadWholeFile("/proc/self/mem", &bytes, &error));
  EXPECT_EQ(error, "cannot read /proc/self/mem: Input/output error");
  ASSERT_TRUE(file.Open("/proc/self/mem", &error));
  std::string line;
  EXPECT_FALSE(file.ReadLine(&line));
  EXPECT_EQ(file.error(), "cannot read /proc/self/mem: Input/output error");
}

// A write that the device cannot take fails with the file named, and
// every write after it fails too; a folder that cannot be made is named.
TEST(ProgramFilesTest, WhatCannotBeWrittenIsOneLineNamingIt) {
  std::string error;
  if (HasFullDevice()) {
    WrittenFile full;
    ASSERT_TRUE(full.Open("/dev/full", &error)) << error;
    EXPECT_FALSE(full.Write("audio"));
    EXPECT_EQ(full.error(), "cannot write /dev/full: No space left on device");
    EXPECT_FALSE(full.Write(""));
    EXPECT_FALSE(full.Close());
  }
  const std::string file = Dir() + "/plain";
  ASSERT_TRUE(WriteWholeFile(file, "x", &error)) << error;
  EXPECT_FALSE(MakeWritableFolder(file + "/below", &error));
  EXPECT_EQ(error, "cannot write " + file + "/below: Not a directory");
  EXPECT_FALSE(CheckWritableFile(file + "/below", &error));
  EXPECT_EQ(error, "cannot write " + file + "/below: Not a directory");
  EXPECT_TRUE(MakeWritableFolder(Dir() + "/made/deeper", &error)) << error;
}

// Remove takes away the regular file that Open made or emptied, and
// nothing else: not a device given as the path (which a root's unlink would
// take out of /dev), nor a file put in the path's place since the open.
TEST(ProgramFilesTest, RemoveTakesOnlyTheFileItOpened) {
  std::string error;
  const std::string made = Dir() + "/made.wav";
  WrittenFile file;
  ASSERT_TRUE(file.Open(made, &error)) << error;
  ASSERT_TRUE(file.Write("RIFF"));
  file.Remove();
  EXPECT_NE(access(made.c_str(), F_OK), 0);

  ASSERT_TRUE(file.Open(made, &error)) << error;
  const std::string other = Dir() + "/other";
  ASSERT_TRUE(WriteWholeFile(other, "kept", &error)) << error;
  ASSERT_EQ(rename(other.c_str(), made.c_str()), 0);
  file.Remove();
  EXPECT_EQ(access(made.c_str(), F_OK), 0);

  // A device of the test's own: the null device made in its folder, where
  // the process may make one (as root).
  const std::string device = Dir() + "/null";
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    ASSERT_TRUE(file.Open(device, &error)) << error;
    EXPECT_TRUE(file.Write("audio"));
    file.Remove();
    struct stat status;
    EXPECT_EQ(stat(device.c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
  }
}

}  // namespace
}  // namespace base
