/*
 * Runs SimpleFileResource against real files in the test folder, covering opening, reading,
 * seeking, writing and refused arguments. Most steps depend on the stream position left by the
 * step before, so their order matters. Log records are checked by capturing stderr around the
 * calls.
 */
#include "zovoru/tts/engine/file/simple_file_resource.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;

std::string TempFile(const std::string& name, const std::string& bytes) {
  const std::string path = testing::TempDir() + "/simple_" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A missing file and a folder (which fopen opens, but holds no bytes that
// a read gives) are refused, each with two records that name it.
TEST(SimpleFileResourceTest, CreateOfWhatIsNoFileLogsTwoRecordsAndFails) {
  const std::string folder = testing::TempDir() + "/simple_folder";
  // With -p, a folder left by an earlier run is no error.
  ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
  const struct {
    std::string path;
    std::string first;
  } kCases[] = {
      {testing::TempDir() + "/simple_no_such_file", "Failed to fopen path"},
      {folder, "a folder, not a file"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    testing::internal::CaptureStderr();
    std::unique_ptr<SimpleFileResource> r(
        SimpleFileResource::Create(c.path, 0));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, nullptr);
    const size_t first = log.find(c.first);
    const size_t second =
        log.find("Failed to open \"" + c.path + "\" for reading");
    ASSERT_NE(first, std::string::npos) << log;
    ASSERT_NE(second, std::string::npos) << log;
    // Open logs the cause first, then Create adds its own record on the way out.
    EXPECT_LT(first, second);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  }
}

TEST(SimpleFileResourceTest, ReadsSeeksAndKeepsPositionAcrossSize) {
  std::unique_ptr<SimpleFileResource> r(
      SimpleFileResource::Create(TempFile("read", "ab\ncd"), 0));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->mode(), 0);
  EXPECT_EQ(r->Data(), nullptr);
  EXPECT_FALSE(r->IsMemoryResource());
  EXPECT_EQ(r->Getc(), 'a');
  // Size seeks to the end and back, so the position stays at 1. It runs before Ungetc because a
  // successful seek discards a pushed-back character.
  EXPECT_EQ(r->Size(), 5);
  EXPECT_EQ(r->Tell(), 1);
  // Pushing back 'z' where 'a' was read shows that the character comes from the pushback and not
  // from the file.
  EXPECT_EQ(r->Ungetc('z'), 'z');
  EXPECT_EQ(r->Getc(), 'z');  // the C library's pushback

  char line[10];
  EXPECT_STREQ(r->Gets(line, 10), "b\n");
  EXPECT_EQ(r->Gets(line, 1), nullptr);  // fgets with room for nothing
  EXPECT_FALSE(r->Seek(3, 0));           // no such origin
  // Gets stopped after the newline at 3; neither the refused Gets nor the refused Seek moved the
  // position.
  EXPECT_EQ(r->Tell(), 3);
  EXPECT_TRUE(r->Seek(2, -1));
  EXPECT_EQ(r->Getc(), 'd');

  // Reading exactly the last bytes does not set the end indicator; the
  // next, empty read does, and Rewind clears it.
  ASSERT_TRUE(r->Seek(0, 3));
  char two[2];
  EXPECT_EQ(r->read(two, 1, 2), 2);
  EXPECT_FALSE(r->Eof());
  EXPECT_EQ(r->read(two, 1, 1), 0);
  EXPECT_TRUE(r->Eof());
  r->Rewind();
  EXPECT_FALSE(r->Eof());
  EXPECT_EQ(r->Tell(), 0);
}

TEST(SimpleFileResourceTest, WriteModeCreatesFileAndCloneReadsIt) {
  const std::string path = testing::TempDir() + "/simple_written";
  // Removes what an earlier run left, so the file can only come from Create.
  std::remove(path.c_str());
  std::unique_ptr<SimpleFileResource> w(SimpleFileResource::Create(path, 1));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->mode(), 1);
  EXPECT_EQ(w->Size(), 0);
  EXPECT_EQ(w->Write("hello", 1, 5), 5);
  // The clone reads through a separate stream, which sees the bytes only once they have left this
  // one's buffer.
  EXPECT_TRUE(w->Flush());

  std::unique_ptr<FileResource> clone(w->Clone());
  ASSERT_NE(clone, nullptr);
  // The clone is opened for reading although its source writes; opening it for writing would empty
  // the file.
  EXPECT_EQ(clone->mode(), 0);
  EXPECT_EQ(clone->path(), path);
  EXPECT_EQ(clone->Size(), 5);
  EXPECT_EQ(Contents(path), "hello");
}

TEST(SimpleFileResourceTest, RefusesNegativeAndOverflowingElementCounts) {
  std::unique_ptr<SimpleFileResource> r(
      SimpleFileResource::Create(TempFile("bad_counts", "abcd"), 0));
  ASSERT_NE(r, nullptr);
  char buffer[4];
  testing::internal::CaptureStderr();
  EXPECT_EQ(r->read(buffer, 4, -1), 0);
  EXPECT_EQ(r->read(buffer, -1, 4), 0);
  // 2^40 elements of 2^40 bytes make 2^80, which overflows int64. Each factor alone is valid, so
  // only the check of the product catches it.
  EXPECT_EQ(r->read(buffer, int64{1} << 40, int64{1} << 40), 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Invalid read of"));
  // The calls were refused before reaching the C library, so nothing was consumed.
  EXPECT_EQ(r->Tell(), 0);
  // WriteRaw is called directly, past the guarded Write, to reach its own check of the count.
  EXPECT_EQ(r->WriteRaw(buffer, 1, -4), 0);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
