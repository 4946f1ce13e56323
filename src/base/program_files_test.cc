#include "base/program_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::testing::ElementsAre;

std::string Dir() { return ::testing::TempDir(); }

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
  if (access("/dev/full", W_OK) == 0) {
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

}  // namespace
}  // namespace base
