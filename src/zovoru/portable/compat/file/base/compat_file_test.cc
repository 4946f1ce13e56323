/*
 * Tests the path helpers on tables of literal cases, whole-file reads against entries placed in
 * the in-memory table, and writes and queries against a directory under the test temp directory.
 * Tests that fill or search the table use the fixture, which empties it around each of them. The
 * fatal forms are run as death tests, and the last test looks up the registered error names.
 */
#include "zovoru/portable/compat/file/base/compat_file.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/common/error_code.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace {

using ::testing::HasSubstr;
using zovoru::tts::VeskMemoryFileResource;

TEST(CompatFileTest, BasenameDirnameAbsolute) {
  struct Case {
    const char* path;
    const char* base;
    const char* dir;
  };
  const Case kCases[] = {
      {"a/b/c.txt", "c.txt", "a/b"},
      {"c.txt", "c.txt", ""},
      {"a/b/", "", "a/b"},
      {"/", "", ""},
      {"/a", "a", ""},
      {"", "", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(file::Basename(c.path), c.base) << c.path;
    EXPECT_EQ(file::Dirname(c.path), c.dir) << c.path;
    // The same case again from a std::string, since StringPiece parameters accept both kinds of
    // argument.
    EXPECT_EQ(file::Dirname(std::string(c.path)), c.dir) << c.path;
  }
  EXPECT_TRUE(file::IsAbsolutePath("/x"));
  EXPECT_FALSE(file::IsAbsolutePath("x/"));
  EXPECT_FALSE(file::IsAbsolutePath(""));
}

TEST(CompatFileTest, JoinPath) {
  struct Case {
    const char* a;
    const char* b;
    const char* joined;
  };
  const Case kCases[] = {
      {"root", "x/y", "root/x/y"},
      {"root/", "x", "root/x"},
      {"root", "/x", "root/x"},
      {"root/", "/x", "root/x"},
      {"", "x", "x"},
      {"root", "", "root"},
      {"/", "x", "/x"},
      {"a/", "b/", "a/b/"},
      {"a/", "//b", "a//b"},
      {"", "", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(file::JoinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
  }
  // One call may mix argument types, as each is turned into a StringPiece on its own; the empty
  // one leaves no doubled slash.
  EXPECT_EQ(file::JoinPath(std::string("a"), "", "b", StringPiece("c")),
            "a/b/c");
  EXPECT_EQ(file::JoinPathFromLastAbsolute("root", "/x", "y"), "/x/y");
  // An absolute first component has nothing before it to replace, and the trailing slash of the
  // last one is kept.
  EXPECT_EQ(file::JoinPathFromLastAbsolute("/root", "x", "y/"), "/root/x/y/");
}

// Table entries are static state that outlasts a test, so they are cleared on both sides to keep
// one test's files out of the next.
class CompatFileTableTest : public ::testing::Test {
 protected:
  void SetUp() override { VeskMemoryFileResource::ClearForTesting(); }
  void TearDown() override { VeskMemoryFileResource::ClearForTesting(); }
};

TEST_F(CompatFileTableTest, ReadFileToStringReadsTableEntries) {
  // The explicit length keeps the bytes after the embedded NUL, which a plain literal would cut
  // off.
  const std::string bytes("a\0\xff\n\x80z", 6);
  const std::string empty;
  ASSERT_TRUE(
      VeskMemoryFileResource::AddFile("v/bin.dat", bytes.data(), bytes.size()));
  ASSERT_TRUE(VeskMemoryFileResource::AddFile("v/empty", empty.data(), 0));

  // Old content shows that a read replaces the string and does not append to it.
  std::string out = "old";
  EXPECT_TRUE(ReadFileToString("v/bin.dat", &out));
  EXPECT_EQ(out, bytes);
  EXPECT_TRUE(ReadFileToString("v/empty", &out));
  EXPECT_EQ(out, "");
  out = "old";
  // Only "v/bin.dat" was added, yet the same bytes are expected under another directory: the
  // lookup does not depend on the whole path.
  EXPECT_TRUE(file::GetContents("other/bin.dat", &out, file::Defaults()).ok());
  EXPECT_EQ(out, bytes);
  ReadFileToStringOrDie("v/empty", &out);
  EXPECT_EQ(out, "");
}

TEST_F(CompatFileTableTest, MissingFileIsReportedToTheCaller) {
  std::string out = "kept";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadFileToString("v/missing", &out));
  EXPECT_FALSE(file::GetContents("v/missing", &out, file::Defaults()).ok());
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("VeskMemoryFileResource - File not found: v/missing"));
  EXPECT_EQ(out, "kept");
  // The pattern quotes the text of the checked expression, so renaming the function or its
  // parameters in the implementation changes the message and fails this test. The parentheses are
  // escaped because the pattern is a regular expression.
  EXPECT_DEATH(ReadFileToStringOrDie("v/missing", &out),
               "Check failed: ReadFileToString\\(filename, output\\) "
               "file_name: v/missing");
}

TEST(CompatFileTest, WriteStringToFileAndQueries) {
  const std::string dir = testing::TempDir() + "/compat_file_test";
  mkdir(dir.c_str(), 0755);
  const std::string path = dir + "/out.bin";
  const std::string data("x\0y", 3);

  EXPECT_TRUE(WriteStringToFile(data, path));
  EXPECT_TRUE(FileExists(path));
  // Read back with a plain stream, because ReadFileToString would search the in-memory table and
  // not the disk.
  std::ifstream in(path, std::ios::binary);
  std::stringstream read_back;
  read_back << in.rdbuf();
  EXPECT_EQ(read_back.str(), data);

  // Writing nothing over the three bytes must leave a file of size 0, which shows that old content
  // is truncated.
  EXPECT_TRUE(file::SetContents(path, "", file::Defaults()).ok());
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);

  EXPECT_TRUE(file::IsDirectory(dir, file::Defaults()).ok());
  EXPECT_FALSE(file::IsDirectory(path, file::Defaults()).ok());
  EXPECT_TRUE(file::Exists(path, file::Defaults()).ok());
  EXPECT_FALSE(file::Exists(dir + "/none", file::Defaults()).ok());

  // Opening an output stream creates no missing parent directories, so this open fails.
  const std::string unwritable = dir + "/no/such/dir/f";
  EXPECT_FALSE(WriteStringToFile("x", unwritable));
  EXPECT_DEATH(WriteStringToFileOrDie("x", unwritable),
               "Check failed: WriteStringToFile\\(data, filename\\) "
               "file_name: " +
                   unwritable);
}

TEST(CompatFileTest, RegistersFileErrorSpace) {
  EXPECT_EQ(ErrorCodeToString(kFileNotFoundError), "zovoru::FILE_NOT_FOUND");
  // The literal pins the numeric value of the code, which the constant alone would not.
  EXPECT_EQ(ErrorCodeToLongString(-76001),
            "zovoru::FILE_NOT_FOUND (File Not Found Error)");
  EXPECT_EQ(ErrorCodeToLongString(kMmapReadError),
            "zovoru::MMAP_READ_ERROR (MMAP File Read Error)");
}

}  // namespace
