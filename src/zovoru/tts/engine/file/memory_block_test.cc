// Behaviour that the mapped and the in-memory kinds share: positions, seeks,
// bytes, lines and reads that do not fit.
#include "zovoru/tts/engine/file/memory_block.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/mmap_file_resource.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;

// The unnamed pointer only selects the overload by its type and is never read. A null from Create
// on failure passes straight into the returned pointer.
std::unique_ptr<FileResource> OpenKind(MmapFileResource*,
                                       const std::string& path) {
  return std::unique_ptr<FileResource>(MmapFileResource::Create(path, 0));
}

std::unique_ptr<FileResource> OpenKind(
    MemoryFileResourceImpl<SimpleFileResource>*, const std::string& path) {
  auto resource =
      std::make_unique<MemoryFileResourceImpl<SimpleFileResource>>();
  if (!resource->Open(path, 0, false)) return nullptr;
  return resource;
}

template <typename Kind>
class MemoryKindTest : public testing::Test {
 protected:
  // Goes through a real file because both kinds open by path. The name comes from the running
  // test, so each test body has its own file, which the runs for both kinds share and overwrite.
  std::unique_ptr<FileResource> Open(const std::string& bytes) {
    const std::string path =
        testing::TempDir() + "/memory_kind_" +
        testing::UnitTest::GetInstance()->current_test_info()->name();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened for reading.
    std::ofstream(path, std::ios::binary) << bytes;
    return OpenKind(static_cast<Kind*>(nullptr), path);
  }
};

using Kinds = testing::Types<MmapFileResource,
                             MemoryFileResourceImpl<SimpleFileResource>>;
TYPED_TEST_SUITE(MemoryKindTest, Kinds);

TYPED_TEST(MemoryKindTest, SeeksWithinBoundsAndRefusesOutside) {
  auto r = this->Open("0123456789");
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->IsMemoryResource());
  EXPECT_EQ(r->Size(), 10);
  const char* start = r->Data();
  ASSERT_TRUE(r->Seek(0, 5));
  EXPECT_EQ(r->Data(), start + 5);
  EXPECT_TRUE(r->Seek(1, 2));
  EXPECT_EQ(r->Tell(), 7);
  EXPECT_TRUE(r->Seek(7, 100));  // unknown origin: position kept
  EXPECT_EQ(r->Tell(), 7);

  struct Case {
    int32 origin;
    int64 offset;
    const char* record;
  };
  const Case refused[] = {
      {2, 1, "Attempt to seek beyond buffer end (by 1 bytes)!"},
      {0, -3, "Attempt to seek before buffer start (by 3 bytes)!"},
      {0, -1, "Attempt to seek before buffer start (by 1 bytes)!"},
      // Sums that would wrap around in 64 bits stay outside the block.
      {1, INT64_MAX, "Attempt to seek beyond buffer end (by "},
      {2, INT64_MIN, "Attempt to seek before buffer start (by "},
  };
  // Position 7 is the base for the relative case: 7 + INT64_MAX would not fit in 64 bits, but the
  // wide sum stays past the end. Each refusal must leave the position at 7, because the next case
  // starts from it.
  for (const Case& c : refused) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(r->Seek(c.origin, c.offset)) << c.offset;
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.record));
    EXPECT_EQ(r->Tell(), 7);
  }

  // A target equal to the length is accepted, since only 11 and up count as past the end. Position
  // 10 holds no byte, so Eof() is true and Getc() gives -1.
  EXPECT_TRUE(r->Seek(2, 0));
  EXPECT_TRUE(r->Eof());
  EXPECT_EQ(r->Getc(), -1);
  r->Rewind();
  EXPECT_EQ(r->Data(), start);
  EXPECT_FALSE(r->Eof());
}

TYPED_TEST(MemoryKindTest, BytesAndLines) {
  auto r = this->Open("ab\ncd");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Ungetc('x'), 'x');  // at the start: nothing moves
  EXPECT_EQ(r->Tell(), 0);
  EXPECT_EQ(r->Getc(), 'a');
  EXPECT_EQ(r->Ungetc('x'), 'x');
  EXPECT_EQ(r->Getc(), 'a');  // the held byte, not the argument

  r->Rewind();
  char line[10];
  memset(line, '#', sizeof(line));
  EXPECT_STREQ(r->Gets(line, 10), "ab\n");
  // The end arrives after two bytes are stored, so the line is returned without a newline; the
  // next call finds the end at once and gives null.
  EXPECT_STREQ(r->Gets(line, 10), "cd");
  memset(line, '#', sizeof(line));
  EXPECT_EQ(r->Gets(line, 10), nullptr);
  EXPECT_EQ(line[0], '#');  // untouched at the end

  r->Rewind();
  // Count 2 leaves room for one byte and the terminator, so the line is split and 'b' stays unread
  // at position 1.
  EXPECT_STREQ(r->Gets(line, 2), "a");
  EXPECT_STREQ(r->Gets(line, 1), "");  // room for the terminator only
  EXPECT_EQ(r->Tell(), 1);
  line[0] = '#';
  EXPECT_EQ(r->Gets(line, 0), nullptr);  // no room at all: nothing stored
  EXPECT_EQ(line[0], '#');
}

TYPED_TEST(MemoryKindTest, ReadCopiesWholeElementsThatFit) {
  auto r = this->Open("abcdefghi");  // 9 bytes
  ASSERT_NE(r, nullptr);
  char buffer[16] = {};
  EXPECT_EQ(r->read(buffer, 4, 0), 0);
  EXPECT_EQ(r->read(buffer, 0, 4), 0);

  testing::internal::CaptureStderr();
  // 4 × 3 = 12 bytes exceeds the 9 held, so 9 / 4 = 2 whole elements are copied and the position
  // moves by 8. The ninth byte stays unread.
  EXPECT_EQ(r->read(buffer, 4, 3), 2);
  const std::string truncated = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string(buffer, 8), "abcdefgh");
  EXPECT_EQ(r->Tell(), 8);
  // Only the in-memory kind reports a truncated read that still succeeds.
  const bool logs_truncation =
      !std::is_same<TypeParam, MmapFileResource>::value;
  const char kTruncated[] =
      "Attempt to read over buffer boundary, truncating read!";
  EXPECT_EQ(truncated.find(kTruncated) != std::string::npos, logs_truncation);

  testing::internal::CaptureStderr();
  // One byte is left and 1 / 4 = 0 elements fit, so nothing is copied and the position stays put.
  // Both kinds log this case.
  EXPECT_EQ(r->read(buffer, 4, 1), 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Attempt to read beyond buffer, length = 9, "
                        "cur_pos_ = 8, sizeof_element = 4, count = 1"));
  EXPECT_EQ(r->Tell(), 8);
}

TYPED_TEST(MemoryKindTest, ReadRefusesBadCountsAndSurvivesOverflow) {
  auto r = this->Open("abcdefghi");
  ASSERT_NE(r, nullptr);
  char buffer[16] = {};
  testing::internal::CaptureStderr();
  EXPECT_EQ(r->read(buffer, 4, -1), 0);
  EXPECT_EQ(r->read(buffer, -4, 1), 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Invalid read of"));
  EXPECT_EQ(r->Tell(), 0);

  // size × count beyond 64 bits does not fit; only the whole elements that
  // the block holds are copied.
  testing::internal::CaptureStderr();
  // The product overflows, so the read falls back to 9 / 2 = 4 elements. Those 8 bytes fit the
  // 16-byte buffer despite the huge count.
  EXPECT_EQ(r->read(buffer, 2, INT64_MAX), 4);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(r->Tell(), 8);
}

TYPED_TEST(MemoryKindTest, CloneStartsAtZeroAndRefusesWrites) {
  auto r = this->Open("abc");
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(r->Seek(0, 2));
  // The clone is declared after r and so destroyed first. That order matters for the in-memory
  // kind, whose clone borrows r's block; the mapped kind maps the file again.
  std::unique_ptr<FileResource> clone(r->Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->Tell(), 0);
  EXPECT_EQ(clone->Size(), 3);
  EXPECT_EQ(clone->path(), r->path());
  EXPECT_EQ(clone->Getc(), 'a');
  EXPECT_EQ(r->Tell(), 2);

  EXPECT_EQ(r->mode(), 0);
  EXPECT_EQ(r->WriteRaw("x", 1, 1), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(r->Write("x", 1, 1), 0);
  EXPECT_THAT(
      testing::internal::GetCapturedStderr(),
      HasSubstr("Attempt to write to a read only resource " + r->path()));
}

TYPED_TEST(MemoryKindTest, WriteModeIsRefusedSilently) {
  const std::string path = testing::TempDir() + "/memory_kind_mode";
  std::ofstream(path, std::ios::binary) << "abc";
  // Opened directly instead of through OpenKind, since Create logs its own record on failure and
  // the object must survive to be queried afterwards.
  TypeParam resource;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(resource.Open(path, 1, false));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Open checks the mode before anything else, so the object keeps its empty state: null start and
  // length 0.
  EXPECT_TRUE(resource.Eof());
  EXPECT_EQ(resource.Size(), 0);
  EXPECT_EQ(resource.Getc(), -1);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
