/*
 * Checks the in-memory kind in its two forms: lending bytes the caller holds, and reading a file
 * into a block of its own through SimpleFileResource. The lending test destroys the resource and
 * its clone before looking at the caller's bytes again. The Open tests cover whole, empty, missing
 * and unreadable input, and a failed first Open must leave the object at its end.
 */
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"

#include <fstream>
#include <memory>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace tts {
namespace {

using MemoryFileResource = MemoryFileResourceImpl<SimpleFileResource>;
using ::testing::HasSubstr;

TEST(MemoryFileResourceTest, LendsCallerBytesWithoutCopying) {
  std::string bytes("0123456789");
  {
    MemoryFileResource r(bytes.data(), 10);
    EXPECT_EQ(r.path(), "buffer");
    EXPECT_EQ(r.Size(), 10);
    EXPECT_EQ(r.Data(), bytes.data());
    std::unique_ptr<FileResource> clone(r.Clone());
    // Clone passes on the same start pointer. Neither object owns the block, so their destructors
    // free nothing at the closing brace.
    EXPECT_EQ(clone->Data(), bytes.data());
    EXPECT_EQ(clone->path(), "buffer");
  }
  EXPECT_EQ(bytes, "0123456789");  // still ours, untouched
}

TEST(MemoryFileResourceTest, OpenReadsWholeFileIncludingEmptyOne) {
  const std::string path = testing::TempDir() + "/memory_whole";
  // The explicit length 3 keeps the zero byte and the 'y' after it, which a plain literal would
  // lose.
  std::ofstream(path, std::ios::binary) << std::string("x\0y", 3);
  MemoryFileResource r;
  EXPECT_TRUE(r.Eof());
  ASSERT_TRUE(r.Open(path, 0, false));
  EXPECT_EQ(r.path(), path);
  EXPECT_EQ(std::string(r.Data(), r.Size()), std::string("x\0y", 3));

  const std::string empty = testing::TempDir() + "/memory_empty";
  std::ofstream(empty, std::ios::binary);
  MemoryFileResource e;
  // Length 0 skips both the last-byte check and the read, and position 0 already equals the
  // length.
  ASSERT_TRUE(e.Open(empty, 0, false));
  EXPECT_EQ(e.Size(), 0);
  EXPECT_TRUE(e.Eof());
}

TEST(MemoryFileResourceTest, MissingFileFailsWithTheStreamRecord) {
  const std::string path = testing::TempDir() + "/memory_missing";
  MemoryFileResource r;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(r.Open(path, 0, false));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to fopen path \"" + path + "\"!"));
  EXPECT_EQ(r.path(), "");
  EXPECT_TRUE(r.Eof());
}

TEST(MemoryFileResourceTest, UnreadableFileFailsWithoutHugeAllocation) {
  // A directory opens as a stream but yields no bytes: Open must fail with
  // a record, whatever size the stream claims.
  MemoryFileResource r;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(r.Open(testing::TempDir(), 0, false));
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Failed to"));
  EXPECT_TRUE(r.Eof());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
