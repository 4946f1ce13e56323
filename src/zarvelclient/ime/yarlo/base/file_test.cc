// Tests of the file layer: whole-file access, streams, file utilities,
// file images and the multi-file reader.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "gtest/gtest.h"
#include "zarvelclient/ime/yarlo/base/file_stream.h"
#include "zarvelclient/ime/yarlo/base/file_util.h"
#include "zarvelclient/ime/yarlo/base/mmap.h"
#include "zarvelclient/ime/yarlo/base/multifile.h"
#include "zarvelclient/ime/yarlo/base/tolvar_file_util.h"

namespace yarlo {
namespace {

std::string Path(const std::string& name) {
  return ::testing::TempDir() + "/" + name;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(TolvarFileUtilTest, WholeFiles) {
  const std::string p = Path("f");
  EXPECT_TRUE(TolvarFileUtil::WriteWholeFile(p, "hello"));
  // Starts non-empty so that a read that appended instead of replacing would show.
  std::string out = "old";
  EXPECT_TRUE(TolvarFileUtil::ReadWholeFile(p, &out));
  EXPECT_EQ(out, "hello");
  EXPECT_TRUE(TolvarFileUtil::WriteWholeFile(p, ""));
  EXPECT_TRUE(TolvarFileUtil::ReadWholeFile(p, &out));
  EXPECT_EQ(out, "");
  // A failed read must leave the caller's string as it was.
  out = "kept";
  EXPECT_FALSE(TolvarFileUtil::ReadWholeFile(Path("missing"), &out));
  EXPECT_EQ(out, "kept");
  // A directory exists but cannot be read as a file.
  EXPECT_FALSE(TolvarFileUtil::ReadWholeFile(::testing::TempDir(), &out));
  EXPECT_FALSE(TolvarFileUtil::WriteWholeFile(Path("no/dir/f"), "x"));

  EXPECT_TRUE(TolvarFileUtil::PathExists(p));
  EXPECT_TRUE(TolvarFileUtil::PathExists(::testing::TempDir()));
  EXPECT_FALSE(TolvarFileUtil::IsDirectory(p));
  EXPECT_FALSE(TolvarFileUtil::IsDirectory(Path("missing")));
  const std::string dir = Path("d");
  EXPECT_TRUE(TolvarFileUtil::CreateDirectory(dir));
  // Creating a directory that already exists counts as a failure, and so does one whose parent is
  // missing.
  EXPECT_FALSE(TolvarFileUtil::CreateDirectory(dir));
  EXPECT_FALSE(TolvarFileUtil::CreateDirectory(Path("x/y")));
  EXPECT_TRUE(TolvarFileUtil::IsDirectory(dir));
  EXPECT_TRUE(TolvarFileUtil::Rename(p, dir + "/g"));
  EXPECT_FALSE(TolvarFileUtil::PathExists(p));
  // Delete takes files and directories alike; the file goes first so that the directory is empty
  // when its turn comes.
  EXPECT_TRUE(TolvarFileUtil::Delete(dir + "/g"));
  EXPECT_TRUE(TolvarFileUtil::Delete(dir));
  FileInfo info;
  EXPECT_FALSE(TolvarFileUtil::Query(dir, &info));
}

TEST(TolvarFileUtilTest, ShortReadsAndStalledWritesFail) {
  // Data that ends before its announced size: the read makes no progress
  // and must fail rather than ask again forever.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  // With the write end closed, the reader meets end of file after 3 bytes instead of blocking for
  // the other 7.
  close(fds[1]);
  std::string out = "kept";
  EXPECT_FALSE(file_io::ReadFully(fds[0], 10, "pipe", &out));
  EXPECT_EQ(out, "kept");
  close(fds[0]);
  // The counterpart: asking for exactly the 3 bytes present succeeds.
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  close(fds[1]);
  EXPECT_TRUE(file_io::ReadFully(fds[0], 3, "pipe", &out));
  EXPECT_EQ(out, "abc");
  close(fds[0]);
  // This Linux device refuses writes as if the disk were full; where it cannot be opened the check
  // is skipped.
  const int full = open("/dev/full", O_WRONLY);
  if (full >= 0) {
    EXPECT_FALSE(file_io::WriteFully(full, "data", "/dev/full"));
    close(full);
  }
}

// Counts the sync calls it receives, so the test can tell that registration led to exactly one.
struct FakeMap : MmapSyncInterface {
  int syncs = 0;
  bool SyncToFile() override {
    ++syncs;
    return true;
  }
};

TEST(TolvarFileUtilTest, MemoryMapRegistry) {
  FakeMap a;
  // With nothing registered there is nothing to fail, so the sync reports success.
  EXPECT_TRUE(TolvarFileUtil::SyncAllMemoryMaps());
  EXPECT_TRUE(TolvarFileUtil::RegisterMemoryMap(&a));
  // A second registration of the same map is refused, which is why the sync below reaches it once
  // and not twice.
  EXPECT_FALSE(TolvarFileUtil::RegisterMemoryMap(&a));
  EXPECT_TRUE(TolvarFileUtil::SyncAllMemoryMaps());
  EXPECT_EQ(a.syncs, 1);
  // The map lives on this test's stack, so it has to leave the registry before the test returns.
  EXPECT_TRUE(TolvarFileUtil::UnregisterMemoryMap(&a));
  EXPECT_FALSE(TolvarFileUtil::UnregisterMemoryMap(&a));
}

TEST(FileStreamTest, InputAppendsAndOutputWritesOnClose) {
  Write(Path("a"), "one\n");
  Write(Path("b"), "two\n");
  InputFileStream in(Path("a").c_str());
  // A second open adds to the buffer rather than replacing it, so both files read as one text.
  in.open(Path("b").c_str());
  EXPECT_EQ(in.ReadAll(), "one\ntwo\n");
  InputFileStream missing(Path("missing").c_str());
  EXPECT_FALSE(missing.good());
  { OutputFileStream out(Path("empty").c_str()); }
  // The stream above was destroyed without any output, and its destructor still created the file.
  EXPECT_TRUE(FileUtil::FileExists(Path("empty")));
  EXPECT_EQ(Read(Path("empty")), "");
  OutputFileStream out(Path("o").c_str());
  out << "abc";
  // The text is only in memory at this point; the file appears with close.
  EXPECT_FALSE(FileUtil::FileExists(Path("o")));
  out.close();
  EXPECT_EQ(Read(Path("o")), "abc");
  OutputFileStream bad(Path("no/dir/o").c_str());
  bad << "x";
  // The parent directory does not exist, so the write fails here and is tried once more, in vain,
  // by the destructor.
  bad.close();
  EXPECT_TRUE(bad.bad());
}

TEST(MmapTest, OpensWholeFilesAndWritesBackOnce) {
  const std::string p = Path("m");
  Write(p, "abc");
  Mmap m;
  // Of the modes tried here, "r" and "r+" are accepted and "w" is refused.
  EXPECT_FALSE(m.Open(p.c_str(), "w"));
  ASSERT_TRUE(m.Open(p.c_str(), "r"));
  EXPECT_EQ(std::string(m.begin(), m.size()), "abc");
  // A map opened with "r" has no write-back, and asking for one reports failure.
  EXPECT_FALSE(m.SyncToFile());
  Write(Path("zero"), "");
  // An empty file cannot be opened as a map. The failed call also drops the 3 bytes held from the
  // previous open, hence size 0.
  EXPECT_FALSE(m.Open(Path("zero").c_str(), "r"));
  EXPECT_EQ(m.size(), 0u);
  ASSERT_TRUE(m.Open(p.c_str(), "r+"));
  m[0] = 'X';
  // Close carries the changed byte to the file, since the map was opened with "r+".
  EXPECT_TRUE(m.Close());
  EXPECT_EQ(Read(p), "Xbc");
  Write(p, "changed");
  EXPECT_TRUE(m.Close());  // closed: writes nothing
  EXPECT_EQ(Read(p), "changed");
  // A write-back that fails is reported.
  const std::string dir = Path("md");
  ASSERT_TRUE(FileUtil::CreateDirectory(dir));
  Write(dir + "/f", "abc");
  ASSERT_TRUE(m.Open((dir + "/f").c_str(), "r+"));
  // Removing the file and then its directory while the map is open leaves the write-back with no
  // place to create the file.
  ASSERT_TRUE(FileUtil::Unlink(dir + "/f"));
  ASSERT_TRUE(FileUtil::RemoveDirectory(dir));
  EXPECT_FALSE(m.Close());
}

TEST(FileUtilTest, CopyCompareAndPaths) {
  Write(Path("src"), "payload");
  EXPECT_TRUE(FileUtil::CopyFile(Path("src"), Path("dst")));
  EXPECT_EQ(Read(Path("dst")), "payload");
  EXPECT_TRUE(FileUtil::SameContent(Path("src"), Path("dst")));
  // Same length as the source and different only in the last byte, so the sizes match and the
  // bytes themselves decide.
  Write(Path("other"), "payloaD");
  EXPECT_FALSE(FileUtil::SameContent(Path("src"), Path("other")));
  Write(Path("empty"), "");
  EXPECT_FALSE(FileUtil::CopyFile(Path("empty"), Path("dst2")));
  // False even for one path compared with itself, because an empty file fails to open as a map.
  EXPECT_FALSE(FileUtil::SameContent(Path("empty"), Path("empty")));
  // The final write of the copy fails: so does the copy.
  EXPECT_FALSE(FileUtil::CopyFile(Path("src"), Path("no/dir/dst")));
  double t = -1;
  EXPECT_TRUE(FileUtil::ModificationTime(Path("src"), &t));
  EXPECT_GT(t, 0);
  // Reset to a value no success would leave, to show that a failed query does not write the
  // result.
  t = -1;
  EXPECT_FALSE(FileUtil::ModificationTime(Path("missing"), &t));
  EXPECT_EQ(t, -1);

  EXPECT_EQ(FileUtil::JoinPath("a", "b"), "a/b");
  EXPECT_EQ(FileUtil::JoinPath("a/", "b"), "a/b");
  EXPECT_EQ(FileUtil::JoinPath("", "b"), "b");
  EXPECT_EQ(FileUtil::JoinPath("a", ""), "a");
  // A separator is added whenever the left part does not end in one; a leading slash on the right
  // is not looked at, so two slashes remain.
  EXPECT_EQ(FileUtil::JoinPath("a", "/b"), "a//b");
  EXPECT_EQ(FileUtil::Dirname("name"), "");
  // The only slash is at index 0, so the part before it is empty and the root is not reported as
  // "/".
  EXPECT_EQ(FileUtil::Dirname("/name"), "");
  EXPECT_EQ(FileUtil::Basename("a/b/"), "");
  EXPECT_EQ(FileUtil::Basename("name"), "name");
}

TEST(MultiFileReaderTest, ReadsFilesInTurnAndSkipsUnreadableOnes) {
  // The last line has no newline; it must still come out as its own line and not run into "b1"
  // from a later file.
  Write(Path("m1"), "a1\na2");
  Write(Path("m2"), "");
  Write(Path("m3"), "b1\n");
  // Empty names between and after the commas are passed over, just like the missing and the empty
  // file.
  MultiFileReader reader(Path("m1") + ",," + Path("missing") + "," +
                             Path("m2") + "," + Path("m3") + ",",
                         std::ios_base::in);
  std::string line;
  std::vector<std::string> lines;
  while (reader.ReadLine(&line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"a1", "a2", "b1"}));
  // No name is left after splitting, so the first read already reports the end.
  MultiFileReader empty(",,", std::ios_base::in);
  EXPECT_FALSE(empty.ReadLine(&line));
}

}  // namespace
}  // namespace yarlo
