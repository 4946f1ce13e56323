/*
 * Checks the process-wide file table and the resources that read its bytes in place. Tests
 * register bytes under a path, open them by path, and compare content, position and error records
 * with what the lookup and the clamping should give. Because an entry holds a pointer and not a
 * copy, the bytes must outlive the entry, which the fixture and the mapping test each arrange for.
 * Two tests go beyond single calls: one registers files while another thread opens them, the other
 * counts the resident pages of a mapped file before and after they are dropped.
 */
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/resident_pages.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class VeskMemoryFileResourceTest : public ::testing::Test {
 protected:
  void SetUp() override { VeskMemoryFileResource::ClearForTesting(); }
  // Runs before the fixture's members are destroyed, so no entry is left pointing into bytes_ once
  // its strings are gone.
  void TearDown() override { VeskMemoryFileResource::ClearForTesting(); }

  // Registers a copy of `bytes` that the fixture keeps alive.
  const std::string& Add(const char* path, const std::string& bytes) {
    const std::string& kept = bytes_.emplace_back(bytes);
    EXPECT_TRUE(
        VeskMemoryFileResource::AddFile(path, kept.data(), kept.size()));
    return kept;
  }

  // The whole content of the entry that `path` opens, or "<none>".
  static std::string Content(const std::string& path) {
    std::unique_ptr<FileResource> f(VeskMemoryFileResource::Create(path, 0));
    if (f == nullptr) return "<none>";
    // A fresh resource stands at position 0, so Data() is the first byte of the entry and Size()
    // spans all of it.
    return std::string(f->Data(), f->Size());
  }

  // A deque because adding at its end leaves the earlier strings where they are. A vector would
  // move them as it grows, and a short string keeps its characters inside itself, so the table's
  // pointers would dangle.
  std::deque<std::string> bytes_;
};

TEST_F(VeskMemoryFileResourceTest, FullMatchFirstElseLastBaseNameMatch) {
  Add("voice/a.cfg", "first");
  Add("other/a.cfg", "second");
  Add("voice/a.cfg", "dup");
  Add("b.dat", "bare");
  struct Case {
    const char* path;
    std::string content;
  };
  const Case kCases[] = {
      {"voice/a.cfg", "first"},  // first of two full matches
      {"other/a.cfg", "second"}, {"x/a.cfg", "dup"},  // last base-name match
      {"a.cfg", "dup"},          {"deep/dir/b.dat", "bare"},
  };
  testing::internal::CaptureStderr();
  // For "other/a.cfg" the first entry matches by base name, then the second matches in full and
  // ends the search. For "x/a.cfg" nothing matches in full, so the search runs through the table
  // and keeps the last "a.cfg", the third entry.
  for (const Case& c : kCases) EXPECT_EQ(Content(c.path), c.content) << c.path;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  VeskMemoryFileResource f;
  ASSERT_TRUE(f.Open("x/a.cfg", 0, false));
  // The resource carries the path it was asked for, not the path of the entry that was taken.
  EXPECT_EQ(f.path(), "x/a.cfg");
  EXPECT_EQ(f.Tell(), 0);
  EXPECT_TRUE(f.IsMemoryResource());
}

TEST_F(VeskMemoryFileResourceTest, MissingFileOrWriteModeFailsAndReturnsNull) {
  VeskMemoryFileResource f;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(f.Open("voice/missing.pb", 0, false));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("VeskMemoryFileResource - File not found: "
                        "voice/missing.pb\n"));
  // Open sets the fields after the lookup succeeds, so a failed one leaves the resource as it was,
  // here never opened.
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.Data(), nullptr);
  EXPECT_EQ(f.path(), "");

  Add("voice/present.pb", "0123456789");
  testing::internal::CaptureStderr();
  EXPECT_EQ(VeskMemoryFileResource::Create("voice/missing.pb", 0), nullptr);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("not found"));
  // A directory path has an empty base name and names no entry.
  testing::internal::CaptureStderr();
  EXPECT_EQ(VeskMemoryFileResource::Create("voice/", 0), nullptr);
  testing::internal::GetCapturedStderr();

  // A write mode fails quietly.
  testing::internal::CaptureStderr();
  // The file exists, so the mode alone makes this fail; it is checked before the table is
  // searched, hence no record.
  EXPECT_FALSE(f.Open("voice/present.pb", 1, false));
  EXPECT_EQ(VeskMemoryFileResource::Create("voice/present.pb", 1), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(VeskMemoryFileResourceTest, TableRefusesFileBeyondCapacity) {
  const std::string bytes = "x";
  for (int i = 0; i < VeskMemoryFileResource::kMaxFiles; ++i) {
    Add(("f" + std::to_string(i)).c_str(), "x");
  }
  testing::internal::CaptureStderr();
  EXPECT_FALSE(VeskMemoryFileResource::AddFile("extra", bytes.data(), 1));
  // One record, its place written once, naming the file refused.
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              MatchesRegex("\\[ERROR\\]native : "
                           "vesk_memory_file_resource\\.cc:[0-9]+ "
                           "Adding too many files to memory\\. Max: 100; "
                           "not adding extra\n"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(Content("extra"), "<none>");
  // f99 is the hundredth entry, the last that fits; the refused call has not disturbed it.
  EXPECT_EQ(Content("f99"), "x");
  testing::internal::GetCapturedStderr();

  // Bad arguments are refused too.
  VeskMemoryFileResource::ClearForTesting();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(VeskMemoryFileResource::AddFile(nullptr, bytes.data(), 1));
  EXPECT_FALSE(VeskMemoryFileResource::AddFile("neg", bytes.data(), -1));
  EXPECT_FALSE(VeskMemoryFileResource::AddFile("null", nullptr, 4));
  // The three refusals share one capture, so this asks for some output, not for a record from
  // each.
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  // Null bytes are allowed when the size is 0: an empty file needs no storage.
  EXPECT_TRUE(VeskMemoryFileResource::AddFile("empty", nullptr, 0));
}

// Two plug-in instances in one process: one registers its files while the
// engine of the other opens files on a thread of its own. Every entry the
// reader can count is whole: found by its path, with its bytes.
TEST_F(VeskMemoryFileResourceTest, RegisteringAndOpeningMayRunAtOnce) {
  // All entries point at this one string, so the reader can check an entry by address as well as
  // by size.
  const std::string bytes = "abc";
  std::vector<std::string> paths;
  for (int i = 0; i < VeskMemoryFileResource::kMaxFiles; ++i) {
    paths.push_back("voice/file" + std::to_string(i) + ".bin");
  }
  for (int round = 0; round < 500; ++round) {
    VeskMemoryFileResource::ClearForTesting();
    std::atomic<bool> ready{false};
    std::atomic<bool> done{false};
    // A plain int is enough: the reader alone writes it, and it is read after the join.
    int bad = 0;
    std::thread reader([&] {
      ready.store(true);
      for (;;) {
        // Taken before the count, so that a pass that sees done also sees the full table. The loop
        // therefore ends after one more look at the last entries, not before it.
        const bool last = done.load();
        const int32 count = VeskMemoryFileResource::FileCount();
        // Looks at the newest three entries, where a half-written one would show: with a count of
        // 10, those at 7, 8 and 9.
        for (int32 i = std::max(0, count - 3); i < count; ++i) {
          std::unique_ptr<FileResource> file(
              VeskMemoryFileResource::Create(paths[i], 0));
          if (file == nullptr || file->Size() != 3 ||
              file->Data() != bytes.data()) {
            ++bad;
          }
        }
        if (last) break;
      }
    });
    // Waits for the reader to be running, so that registering overlaps with its opens instead of
    // finishing first.
    while (!ready.load()) {
    }
    for (const std::string& path : paths) {
      ASSERT_TRUE(VeskMemoryFileResource::AddFile(path.c_str(), bytes.data(),
                                                  bytes.size()));
    }
    done.store(true);
    reader.join();
    ASSERT_EQ(bad, 0) << "round " << round;
  }
}

TEST_F(VeskMemoryFileResourceTest, ReadCopiesWholeElementsThatFit) {
  Add("ten", "0123456789");
  VeskMemoryFileResource f;
  ASSERT_TRUE(f.Open("ten", 0, false));
  char buffer[16] = {};
  // Four elements of 4 bytes are asked for and 10 bytes are there: 10 / 4 gives two whole
  // elements, so 8 bytes are copied and two stay unread.
  EXPECT_EQ(f.read(buffer, 4, 4), 2);
  EXPECT_EQ(std::string(buffer, 8), "01234567");
  EXPECT_EQ(f.Tell(), 8);

  testing::internal::CaptureStderr();
  EXPECT_EQ(f.read(buffer, 4, 1), 0);
  // In the record, "len" is the size of the file and "size" the bytes asked for, 4 times 1.
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              MatchesRegex(".*\\[vesk_memory_file_resource\\.cc:[0-9]+\\] "
                           "Attempt to read beyond buffer, going anyway\\. "
                           "Pos: 8, len:10, size: 4\n"));
  EXPECT_EQ(f.Tell(), 8);
  // The failed read left the position at 8, so the two bytes too few for an element can still be
  // read one at a time.
  EXPECT_EQ(f.Getc(), '8');
  EXPECT_EQ(f.Getc(), '9');
  EXPECT_EQ(f.Getc(), -1);
  EXPECT_TRUE(f.Eof());
}

TEST_F(VeskMemoryFileResourceTest, ReadRejectsZeroAndOverflowingSizes) {
  Add("ten", "0123456789");
  VeskMemoryFileResource f;
  ASSERT_TRUE(f.Open("ten", 0, false));
  char buffer[16] = {};
  const int64 kMax = std::numeric_limits<int64>::max();
  testing::internal::CaptureStderr();
  EXPECT_EQ(f.read(buffer, 0, 5), 0);
  EXPECT_EQ(f.read(buffer, 5, 0), 0);
  EXPECT_EQ(f.read(buffer, -1, 5), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(f.Tell(), 0);

  // A count whose byte total overflows still gets the elements that fit.
  EXPECT_EQ(f.read(buffer, 4, kMax), 2);
  EXPECT_EQ(f.Tell(), 8);
  testing::internal::CaptureStderr();
  // Two bytes are left, so no element of this size fits. The total for the record would overflow
  // and is reported as the largest int64 instead.
  EXPECT_EQ(f.read(buffer, kMax, 2), 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("size: " + std::to_string(kMax)));
  EXPECT_EQ(f.Tell(), 8);

  // An unopened resource reads nothing.
  VeskMemoryFileResource empty;
  testing::internal::CaptureStderr();
  // With size and position both 0 no element fits, so this takes the path that writes a record;
  // the capture keeps it out of the test's output.
  EXPECT_EQ(empty.read(buffer, 1, 1), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(empty.Getc(), -1);
}

TEST_F(VeskMemoryFileResourceTest, SeekClampsToBothEnds) {
  const std::string& ten = Add("ten", "0123456789");
  const int64 kMax = std::numeric_limits<int64>::max();
  const int64 kMin = std::numeric_limits<int64>::min();
  struct Case {
    int32 origin;
    int64 offset;
    int64 expected;
  };
  // Each case starts at position 4.
  const Case kCases[] = {
      {0, 7, 7},     {1, 3, 7},    {2, -2, 8},  {2, 5, 10},    {0, 11, 10},
      {0, -3, 0},    {1, -5, 0},   {2, -11, 0}, {1, kMax, 10}, {1, kMin, 0},
      {2, kMax, 10}, {0, kMin, 0}, {9, 3, 4},
  };
  VeskMemoryFileResource f;
  ASSERT_TRUE(f.Open("ten", 0, false));
  for (const Case& c : kCases) {
    ASSERT_TRUE(f.Seek(0, 4));
    // With 10 bytes and position 4, origin 1 with offset 3 gives 7, and origin 2 with -2 gives 8.
    // Adding kMax to 4 or to 10 overflows and lands at the end by the sign of the offset; adding
    // kMin to 4 does not overflow and is clamped to 0 like any negative target. Origin 9 is
    // unknown: the call returns true and the position stays at 4.
    EXPECT_TRUE(f.Seek(c.origin, c.offset));
    EXPECT_EQ(f.Tell(), c.expected) << c.origin << " " << c.offset;
    EXPECT_EQ(f.Data(), ten.data() + c.expected);
  }
  ASSERT_TRUE(f.Seek(2, 5));
  EXPECT_TRUE(f.Eof());
  f.Rewind();
  EXPECT_EQ(f.Tell(), 0);
  EXPECT_FALSE(f.Eof());

  VeskMemoryFileResource unopened;
  EXPECT_FALSE(unopened.Seek(0, 0));
}

TEST_F(VeskMemoryFileResourceTest, GetsUngetcAndClone) {
  Add("lines", "ab\ncd");
  VeskMemoryFileResource f;
  ASSERT_TRUE(f.Open("lines", 0, false));
  char buffer[8];
  memset(buffer, 'z', sizeof(buffer));
  EXPECT_EQ(f.Gets(buffer, 0), nullptr);
  EXPECT_EQ(buffer[0], 'z');
  // A count of 1 has room for the terminator alone, so the string is empty and the next line read
  // still begins at 'a'.
  EXPECT_EQ(f.Gets(buffer, 1), buffer);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(f.Ungetc('q'), 'q');  // at the start: stays there
  EXPECT_EQ(f.Tell(), 0);
  // A count of 4 allows three characters and the terminator. The first line ends at its newline,
  // which is kept; the second ends with the data; after that null is returned.
  EXPECT_STREQ(f.Gets(buffer, 4), "ab\n");
  EXPECT_STREQ(f.Gets(buffer, 4), "cd");
  EXPECT_EQ(f.Gets(buffer, 4), nullptr);
  // Steps from 5 back to 4 and returns its argument without storing it, so the next Getc gives the
  // file's own 'd'.
  EXPECT_EQ(f.Ungetc('x'), 'x');
  EXPECT_EQ(f.Getc(), 'd');  // the bytes are never written

  f.Rewind();
  char three[3];
  ASSERT_EQ(f.read(three, 1, 3), 3);
  std::unique_ptr<FileResource> clone(f.Clone());
  // The clone takes over the position, past "ab\n", but not the path.
  EXPECT_EQ(clone->Tell(), 3);
  EXPECT_EQ(clone->path(), "");
  EXPECT_EQ(clone->Size(), 5);
  EXPECT_EQ(clone->Getc(), 'c');
  EXPECT_EQ(f.Tell(), 3);  // independent positions
  EXPECT_TRUE(clone->Flush());
  EXPECT_EQ(clone->WriteRaw("x", 1, 1), 0);
}

using test_support::ResidentPages;

TEST_F(VeskMemoryFileResourceTest, OnlyAFilesPagesAreDroppedAndReadAgain) {
  // A file of 16 pages and a half, mapped as the hosts map voice files.
  const long page = sysconf(_SC_PAGESIZE);  // NOLINT(runtime/int)
  std::string content(static_cast<size_t>(16 * page + page / 2), ' ');
  for (size_t i = 0; i < content.size(); ++i) {
    // The pattern repeats every 23 bytes, which does not divide a power-of-two page size, so
    // neighbouring pages differ and a page coming back with another's content would be noticed.
    content[i] = static_cast<char>('a' + i % 23);
  }
  const std::string path = ::testing::TempDir() + "/pages.bin";
  {
    std::ofstream out(path, std::ios::binary);
    out << content;
  }
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  void* mapped = mmap(nullptr, content.size(), PROT_READ, MAP_PRIVATE, fd, 0);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  const char* data = static_cast<const char*>(mapped);
  ASSERT_TRUE(VeskMemoryFileResource::AddFile(
      "mapped", data, static_cast<int64>(content.size()), LoadAccount(),
      /*file_pages=*/true));
  // The same bytes on the heap, and a mapping registered without the mark.
  const std::string& heap = Add("heap", content);
  ASSERT_TRUE(VeskMemoryFileResource::AddFile(
      "unmarked", data, static_cast<int64>(content.size())));
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(Content("mapped"), content);
    // Copying the content out has touched every page: 16 whole ones and the part page make 17.
    EXPECT_EQ(ResidentPages(data, content.size()), 17);
    // Through the table, or through a resource opened on the entry: the
    // 16 whole pages go, the part page stays; the heap's bytes stay.
    if (round % 2 == 0) {
      VeskMemoryFileResource::ReleaseResidentFilePages();
    } else {
      std::unique_ptr<VeskMemoryFileResource> resource(
          static_cast<VeskMemoryFileResource*>(
              VeskMemoryFileResource::Create("mapped", 0)));
      ASSERT_NE(resource, nullptr);
      resource->ReleaseResidentPages();
    }
    // mmap returns a page-aligned address, so the whole pages start at the first byte and end
    // after the sixteenth; the half page lies beyond the last boundary and is not dropped.
    EXPECT_EQ(ResidentPages(data, content.size()), 1);
    // Heap memory has no file behind it: pages dropped there would read back as zeros, which this
    // comparison would show.
    EXPECT_EQ(heap, content);
    EXPECT_EQ(Content("heap"), content);
  }
  // Opened through the unmarked entry, the same bytes are not dropped.
  EXPECT_EQ(Content("unmarked"), content);
  std::unique_ptr<VeskMemoryFileResource> unmarked(
      static_cast<VeskMemoryFileResource*>(
          VeskMemoryFileResource::Create("unmarked", 0)));
  ASSERT_NE(unmarked, nullptr);
  // The mark comes from the entry that was opened, not from the address, so this does nothing even
  // though "mapped" covers the same bytes.
  unmarked->ReleaseResidentPages();
  EXPECT_EQ(ResidentPages(data, content.size()), 17);
  // The entries go before the mapping does, so the table never points at unmapped memory.
  VeskMemoryFileResource::ClearForTesting();
  munmap(mapped, content.size());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
