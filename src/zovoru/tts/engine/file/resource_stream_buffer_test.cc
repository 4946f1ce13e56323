/*
 * Checks ResourceStreamBuffer from both sides: what the standard streams on top of it see, and
 * which reads, writes and flushes reach the resource beneath. CountingReader and RecordingWriter
 * sit at the bottom and log that traffic, so a test can tell a block read from reading in place,
 * or a pending byte from a written one. Position checks rely on the resource running ahead of the
 * stream by the bytes still in the get area. Files are set up and checked through plain file
 * streams, which keeps the expected contents independent of the code under test.
 */
#include "zovoru/tts/engine/file/resource_stream_buffer.h"

#include <fstream>
#include <istream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using MemoryFileResource = MemoryFileResourceImpl<SimpleFileResource>;

// A resource that records the byte counts asked of read.
template <typename Kind>
class CountingReader : public Kind {
 public:
  using Kind::Kind;
  int64 read(void* destination, int64 sizeof_element, int64 count) override {
    // Counts are logged in bytes, not elements, before the call and again from its result, so
    // short reads show up as a difference between the two lists.
    requested.push_back(count * sizeof_element);
    const int64 n = Kind::read(destination, sizeof_element, count);
    got.push_back(n * sizeof_element);
    return n;
  }
  std::vector<int64> requested;
  std::vector<int64> got;
};

// A stdio resource that records writes and flushes and can refuse writes.
class RecordingWriter : public SimpleFileResource {
 public:
  // Sits below the guarded Write, so it sees just what the guard lets through. A refusal returns 0
  // before logging, which keeps refused tries out of `writes`.
  int64 WriteRaw(const void* source, int64 size, int64 count) override {
    if (refuse) return 0;
    writes.push_back(size * count);
    return SimpleFileResource::WriteRaw(source, size, count);
  }
  bool Flush() override {
    ++flushes;
    return SimpleFileResource::Flush();
  }
  bool refuse = false;
  std::vector<int64> writes;
  int flushes = 0;
};

// The pattern repeats after 256 bytes and takes on every byte value. Index 73 gives 512, stored as
// 0, and index 146 gives 1023, stored as 0xFF, which would pass for EOF if a char were widened
// with its sign.
std::string Bytes(int n) {
  std::string s(n, '\0');
  for (int i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 1);
  return s;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ResourceStreamBufferTest, ReadsAFileInBlocksOf512) {
  const std::string data = Bytes(1000);
  const std::string path = ::testing::TempDir() + "/blocks.bin";
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // Open.
  std::ofstream(path, std::ios::binary) << data;
  CountingReader<SimpleFileResource> resource;
  ASSERT_TRUE(resource.Open(path, 0, false));
  ResourceStreamBuffer buffer(&resource);
  std::istream in(&buffer);
  std::string got(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(got, data);
  // 1000 bytes take a full block, a block of 488 and an empty read that reports the end. This is
  // checked before in.get() below, which asks the resource once more.
  EXPECT_THAT(resource.requested, ElementsAre(512, 512, 512));
  EXPECT_THAT(resource.got, ElementsAre(512, 488, 0));
  EXPECT_EQ(in.get(), EOF);
  // The iterators work on the buffer alone and leave the stream's state untouched; it is in.get()
  // that sets the end flag.
  EXPECT_TRUE(in.eof());
}

TEST(ResourceStreamBufferTest, ReadsMemoryInPlace) {
  const std::string data = Bytes(1000);
  CountingReader<MemoryFileResource> resource(data.data(), data.size());
  ResourceStreamBuffer buffer(&resource);
  std::istream in(&buffer);
  // The seek only empties the get area. The sgetc below triggers underflow, which presents the
  // bytes from 300 on.
  in.seekg(300);
  // The stream's bytes are the resource's own: nothing is read or copied,
  // and the resource stands at its end.
  EXPECT_EQ(buffer.sgetc(), static_cast<unsigned char>(data[300]));
  EXPECT_EQ(buffer.in_avail(), 700);
  EXPECT_THAT(resource.requested, IsEmpty());
  EXPECT_EQ(resource.Tell(), 1000);
  // The resource stands at 1000 with 700 bytes untaken, hence 300. After ten more bytes, tellg
  // gives 1000 - 690 = 310.
  EXPECT_EQ(buffer.Position(), 300);
  char some[10];
  ASSERT_TRUE(in.read(some, 10));
  EXPECT_EQ(std::string(some, 10), data.substr(300, 10));
  EXPECT_EQ(in.tellg(), 310);
  std::string rest(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(rest, data.substr(310));
  EXPECT_EQ(in.get(), EOF);
  EXPECT_THAT(resource.requested, IsEmpty());
  // Going back re-presents the bytes from there.
  in.clear();
  // Needs the clear above: the failed get set the fail flag, and seekg does nothing on a failed
  // stream.
  in.seekg(-4, std::ios::end);
  EXPECT_EQ(in.get(), static_cast<unsigned char>(data[996]));
}

TEST(ResourceStreamBufferTest, PositionsAndSeeks) {
  const std::string data = Bytes(1000);
  MemoryFileResource resource(data.data(), data.size());
  ResourceStreamBuffer buffer(&resource);
  std::istream in(&buffer);
  testing::internal::CaptureStderr();  // the in-memory kind's short reads
  char ten[10];
  in.read(ten, 10);
  EXPECT_EQ(buffer.Position(), 10);
  EXPECT_EQ(in.tellg(), 10);

  in.seekg(700);
  EXPECT_EQ(in.get(), static_cast<unsigned char>(data[700]));
  EXPECT_EQ(buffer.Position(), 701);
  // A relative seek counts from the logical position: 701 + 5 = 706. The resource itself is at
  // 1000, so passing it the offset of 5 directly would aim past the end.
  in.seekg(5, std::ios::cur);
  EXPECT_EQ(in.get(), static_cast<unsigned char>(data[706]));

  in.seekg(-8, std::ios::end);
  char last[8];
  ASSERT_TRUE(in.read(last, 8));
  EXPECT_EQ(std::string(last, 8), data.substr(992));
  testing::internal::GetCapturedStderr();

  // Learning the size by a seek to the end reads nothing, so a memory
  // resource logs no read past its end.
  testing::internal::CaptureStderr();
  in.seekg(0, std::ios::end);
  // With the get area empty, the logical position equals the resource's own, here the size.
  EXPECT_EQ(in.tellg(), 1000);
  in.seekg(0);
  EXPECT_EQ(in.get(), static_cast<unsigned char>(data[0]));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // A seek the resource refuses fails the stream instead of pretending to
  // have moved.
  in.clear();
  in.seekg(0);
  testing::internal::CaptureStderr();
  in.seekg(2000);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Attempt to seek beyond buffer end (by 1000 bytes)!"));
  EXPECT_TRUE(in.fail());
  // The seek to 0 took effect and the refused one moved neither the resource nor the get area.
  EXPECT_EQ(buffer.Position(), 0);
}

TEST(ResourceStreamBufferTest, WritesBlocksOf512AndRestOnSync) {
  const std::string path = testing::TempDir() + "/stream_buffer_write";
  const std::string data = Bytes(1000);
  RecordingWriter resource;
  ASSERT_TRUE(resource.Open(path, 1, false));
  {
    ResourceStreamBuffer buffer(&resource);
    EXPECT_EQ(buffer.pubsync(), -1);  // nothing pending
    EXPECT_FALSE(buffer.FlushPutArea());
    std::ostream out(&buffer);
    // 511 bytes fill the put area exactly, so overflow is not called yet. The next byte goes into
    // the spare last slot and the whole block of 512 leaves in one write.
    out.write(data.data(), 511);
    EXPECT_THAT(resource.writes, IsEmpty());
    out.put(data[511]);
    EXPECT_THAT(resource.writes, ElementsAre(512));
    out.write(data.data() + 512, 488);
    EXPECT_EQ(buffer.pubsync(), 0);
    EXPECT_THAT(resource.writes, ElementsAre(512, 488));
    out.put('!');
    // sync hands bytes to the resource but does not flush it; that happens in the destructor.
    EXPECT_EQ(resource.flushes, 0);
  }  // the destructor writes the last byte and flushes
  EXPECT_THAT(resource.writes, ElementsAre(512, 488, 1));
  EXPECT_EQ(resource.flushes, 1);
  EXPECT_EQ(Contents(path), data + "!");
}

TEST(ResourceStreamBufferTest, RefusedWriteKeepsPendingBytesInsideBuffer) {
  const std::string path = testing::TempDir() + "/stream_buffer_refused";
  const std::string data = Bytes(600);
  RecordingWriter resource;
  ASSERT_TRUE(resource.Open(path, 1, false));
  ResourceStreamBuffer buffer(&resource);
  resource.refuse = true;
  // The first 511 bytes fit the put area. The 512th reaches overflow, which stores it in the spare
  // slot before trying the write, so all 512 stay pending.
  for (int i = 0; i < 512; ++i) buffer.sputc(data[i]);
  // The buffer is full and its write was refused: further bytes are refused
  // and none is stored past the buffer.
  for (int i = 512; i < 600; ++i) EXPECT_EQ(buffer.sputc(data[i]), EOF);
  EXPECT_EQ(buffer.pubsync(), -1);

  resource.refuse = false;
  // The retry sends the whole kept block and empties the put area, which makes room for 'x'.
  EXPECT_TRUE(buffer.FlushPutArea());
  EXPECT_EQ(buffer.sputc('x'), 'x');
  EXPECT_EQ(buffer.pubsync(), 0);
  EXPECT_THAT(resource.writes, ElementsAre(512, 1));
  // The buffer is still alive, so its destructor has not flushed; without this call the bytes
  // could still sit in the C library's buffer when Contents opens the file.
  resource.Flush();
  EXPECT_EQ(Contents(path), data.substr(0, 512) + "x");
}

TEST(ResourceStreamBufferTest, ReadModeResourceGetsNoWriteOrFlush) {
  const std::string path = testing::TempDir() + "/stream_buffer_read_mode";
  std::ofstream(path, std::ios::binary) << "abc";
  RecordingWriter resource;
  ASSERT_TRUE(resource.Open(path, 0, false));
  {
    ResourceStreamBuffer buffer(&resource);
    std::istream in(&buffer);
    EXPECT_EQ(in.get(), 'a');
  }
  EXPECT_THAT(resource.writes, IsEmpty());
  EXPECT_EQ(resource.flushes, 0);

  // Output to a read-mode resource is refused by its guarded write.
  ResourceStreamBuffer buffer(&resource);
  std::ostream out(&buffer);
  testing::internal::CaptureStderr();
  // 'x' fits the put area, so the insertion succeeds; the flush calls sync, whose failed write
  // sets the bad flag.
  out << "x" << std::flush;
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Attempt to write to a read only resource " + path));
  EXPECT_TRUE(out.bad());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
