#include "base/program_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/folder_names.h"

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

// A whole file is written into a file of its own beside the old one and
// renamed over it: a reader that maps the old file keeps its bytes (even
// where the new file is shorter), a link is followed and stays a link, the
// old file's permissions are kept (and its owner and group, where the
// process may give them: as root), and nothing else is left in the folder.
TEST(ProgramFilesTest, AWholeFileReplacesTheOldOneByRename) {
  const std::string folder = Dir() + "/replaced";
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  const std::string path = folder + "/voice.bin";
  const std::string old_bytes(100000, 'o');
  std::string error;
  ASSERT_TRUE(WriteWholeFile(path, old_bytes, &error)) << error;
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  void* mapped = mmap(nullptr, old_bytes.size(), PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  ASSERT_EQ(symlink("voice.bin", (folder + "/link").c_str()), 0);
  ASSERT_TRUE(WriteWholeFile(folder + "/link", "new", &error)) << error;
  EXPECT_EQ(std::string(static_cast<const char*>(mapped), old_bytes.size()),
            old_bytes);
  munmap(mapped, old_bytes.size());
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, &bytes, &error)) << error;
  EXPECT_EQ(bytes, "new");
  struct stat status;
  ASSERT_EQ(lstat((folder + "/link").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  if (root) {
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
  }
  EXPECT_THAT(test_support::FolderNames(folder),
              ElementsAre("link", "voice.bin"));
}

// An output named as a descriptor of the process (/dev/fd/N,
// /proc/self/fd/N, a link to one) is written into the descriptor as it is:
// appended to a file opened to append, never emptied, replaced or
// removed; into a pipe. The checks made before the work say what the write
// will do: a descriptor open for reading only is refused by both, and a
// named pipe is refused by both, never opened (its reader would leave).
TEST(ProgramFilesTest, AnOutputNamedAsADescriptorIsWrittenAsItIs) {
  const std::string log = Dir() + "/log";
  std::string error;
  ASSERT_TRUE(WriteWholeFile(log, "old\n", &error)) << error;
  const int appended = open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(appended, 0);
  const std::string fd = std::to_string(appended);
  ASSERT_EQ(symlink(("/dev/fd/" + fd).c_str(), (Dir() + "/to_fd").c_str()), 0);
  const std::vector<std::string> kPaths = {
      "/dev/fd/" + fd, "/proc/self/fd/" + fd,
      "/proc/" + std::to_string(getpid()) + "/fd/" + fd, Dir() + "/to_fd"};
  std::string expected = "old\n";
  for (const std::string& path : kPaths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(NamedDescriptor(path), appended);
    EXPECT_TRUE(CheckReplaceableFile(path, &error)) << error;
    EXPECT_TRUE(CheckWritableFile(path, &error)) << error;
    EXPECT_TRUE(WriteWholeFile(path, "whole\n", &error)) << error;
    WrittenFile file;
    ASSERT_TRUE(file.Open(path, &error)) << error;
    EXPECT_TRUE(file.Write("streamed\n"));
    file.Remove();
    expected += "whole\nstreamed\n";
  }
  // A write back into what was written (a header's sizes) counts from
  // the descriptor's offset at the open; where it appends, it is refused.
  {
    WrittenFile file;
    ASSERT_TRUE(file.Open("/dev/fd/" + fd, &error)) << error;
    EXPECT_FALSE(file.WriteAt("x", 1, 0));
    EXPECT_EQ(file.error(), "cannot write /dev/fd/" + fd +
                                ": it is open to append, where nothing "
                                "written can be written again");
  }
  close(appended);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(log, &bytes, &error)) << error;
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(NamedDescriptor(log), -1);
  const int at_its_end = open(log.c_str(), O_WRONLY);
  ASSERT_GE(at_its_end, 0);
  ASSERT_EQ(lseek(at_its_end, 0, SEEK_END), off_t(expected.size()));
  {
    WrittenFile file;
    ASSERT_TRUE(file.Open("/dev/fd/" + std::to_string(at_its_end), &error))
        << error;
    EXPECT_TRUE(file.Write("RIFF----"));
    EXPECT_TRUE(file.WriteAt("1234", 4, 4));
    EXPECT_TRUE(file.Close());
  }
  close(at_its_end);
  ASSERT_TRUE(ReadWholeFile(log, &bytes, &error)) << error;
  EXPECT_EQ(bytes, expected + "RIFF1234");

  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const std::string piped = "/dev/fd/" + std::to_string(pipe_ends[1]);
  EXPECT_TRUE(CheckReplaceableFile(piped, &error)) << error;
  EXPECT_TRUE(WriteWholeFile(piped, "port\n", &error)) << error;
  char got[16] = {};
  EXPECT_EQ(read(pipe_ends[0], got, sizeof(got)), 5);
  EXPECT_STREQ(got, "port\n");
  // The reading end: no write can go through it.
  const std::string reading = "/dev/fd/" + std::to_string(pipe_ends[0]);
  EXPECT_FALSE(CheckReplaceableFile(reading, &error));
  EXPECT_EQ(error, "cannot write " + reading + ": Bad file descriptor");
  EXPECT_FALSE(CheckWritableFile(reading, &error));
  EXPECT_FALSE(WriteWholeFile(reading, "x", &error));
  close(pipe_ends[0]);
  close(pipe_ends[1]);

  const std::string fifo = Dir() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(CheckWritableFile(fifo, &error));
  EXPECT_EQ(error, "cannot write " + fifo +
                       ": it is a named pipe (a pipe is written as standard "
                       "output, /dev/stdout)");
  EXPECT_FALSE(CheckReplaceableFile(fifo, &error));
}

// A program ended by a signal while it writes a whole file (SIGTERM,
// SIGINT), at any point of the write, leaves the old file or the new one,
// whole, and no side file.
TEST(ProgramFilesTest, AWholeFileWriteEndedByASignalLeavesNoSideFile) {
  const std::string folder = Dir() + "/ended";
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  const std::string path = folder + "/model.fst";
  const std::string old_bytes(1 << 20, 'o');
  const std::string new_bytes(4 << 20, 'n');
  std::string error;
  ASSERT_TRUE(WriteWholeFile(path, old_bytes, &error)) << error;
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      if (write(ready[1], "r", 1) != 1) _exit(1);
      std::string why;
      for (;;) WriteWholeFile(path, run % 2 == 0 ? new_bytes : old_bytes, &why);
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    usleep(1000 * (run % 7));
    kill(child, run % 2 == 0 ? SIGTERM : SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_THAT(test_support::FolderNames(folder), ElementsAre("model.fst"));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, &bytes, &error)) << error;
    EXPECT_TRUE(bytes == old_bytes || bytes == new_bytes);
  }
}

// A whole file whose write fails midway (a disk that fills up: here a
// limit on the size of the files the process writes) leaves the old file
// as it was and no cut file of its own; a device such as /dev/full takes
// the bytes itself, and stays.
TEST(ProgramFilesTest, AWholeFileThatCannotBeWrittenLeavesNoCutFile) {
  const std::string folder = Dir() + "/cut";
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  const std::string path = folder + "/model.fst";
  std::string error;
  ASSERT_TRUE(WriteWholeFile(path, "old", &error)) << error;
  // In a child of its own, since the limit holds for the whole process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {65536, 65536};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    const bool written = WriteWholeFile(path, std::string(200000, 'n'), &why);
    _exit(!written && why == "cannot write " + path + ": File too large" ? 0
                                                                         : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, &bytes, &error)) << error;
  EXPECT_EQ(bytes, "old");
  EXPECT_THAT(test_support::FolderNames(folder), ElementsAre("model.fst"));
  if (HasFullDevice()) {
    EXPECT_FALSE(WriteWholeFile("/dev/full", "x", &error));
    EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
    struct stat device;
    ASSERT_EQ(stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
  }
}

}  // namespace
}  // namespace base
