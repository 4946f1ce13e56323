/*
 * Tests the shared part of FileResource through two concrete kinds: the stdio kind where something
 * is written, and the memory kind where given bytes are read. Written files go to the test's
 * temporary directory and are read back with a plain ifstream, so the class does not vouch for its
 * own output. Log records are captured from stderr and compared with the expected message. The
 * expected bytes assume a little-endian machine.
 */
#include "zovoru/tts/engine/file/file_resource.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace tts {
namespace {

using MemoryFileResource = MemoryFileResourceImpl<SimpleFileResource>;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Binary mode keeps bytes from being translated, and a file that cannot be opened gives an empty
// string. A writer that is still open has to be flushed first.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A memory resource that records the byte counts asked of read.
class CountingResource : public MemoryFileResource {
 public:
  using MemoryFileResource::MemoryFileResource;
  // ReadToString arrives here through the virtual call. The recorded number is what was asked for,
  // which may be more than what was delivered.
  int64 read(void* destination, int64 sizeof_element, int64 count) override {
    requests.push_back(count * sizeof_element);
    return MemoryFileResource::read(destination, sizeof_element, count);
  }
  std::vector<int64> requests;
};

TEST(FileResourceTest, GuardedWriteAndTextWrites) {
  const std::string path = testing::TempDir() + "/resource_write";
  std::unique_ptr<SimpleFileResource> w(SimpleFileResource::Create(path, 1));
  ASSERT_NE(w, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(w->Write(nullptr, 1, 1), 0);
  EXPECT_EQ(w->Write("abc", 1, 0), 0);  // silent
  EXPECT_EQ(w->Write("abc", 0, 3), 0);  // silent
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log,
              HasSubstr("Data pointer is NULL on write to \"" + path + "\"\n"));
  // Three calls but one line: only the null pointer is reported, while a zero size or count stays
  // silent.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;

  testing::internal::CaptureStderr();
  EXPECT_EQ(w->Write("abc", 1, -3), 0);
  // Two to the 40th squared is two to the 80th, which does not fit into 64 bits. The call before
  // it covers a negative count.
  EXPECT_EQ(w->Write("abc", int64{1} << 40, int64{1} << 40), 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Invalid write of"));

  EXPECT_EQ(w->Write("abc", 1, 3), 3);
  EXPECT_EQ(w->Putc('d'), 'd');
  EXPECT_EQ(w->Puts("ef"), 1);
  EXPECT_EQ(w->Printf("%d-%s", 42, "x"), 4);
  EXPECT_TRUE(Write(int32{0x01020304}, w.get()));
  // The writer stays open while Contents reads the file separately, so buffered bytes must be
  // pushed out first.
  EXPECT_TRUE(w->Flush());
  // The refused writes left nothing behind: 3 + 1 + 2 + 4 text bytes and 4 for the integer make
  // 14. The integer appears lowest byte first.
  EXPECT_EQ(Contents(path), std::string("abcdef42-x\x04\x03\x02\x01", 14));

  std::unique_ptr<SimpleFileResource> r(SimpleFileResource::Create(path, 0));
  testing::internal::CaptureStderr();
  EXPECT_EQ(r->Write("abc", 1, 3), 0);
  // This is the free function template, which writes the single char through the same guard and
  // turns the 0 into false.
  EXPECT_FALSE(Write('x', r.get()));
  EXPECT_THAT(
      testing::internal::GetCapturedStderr(),
      HasSubstr("Attempt to write to a read only resource " + path + "\n"));
  EXPECT_EQ(r->Size(), 14);
}

TEST(FileResourceTest, SafeReadSwapsOnlyElementsRead) {
  const char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  MemoryFileResource r(bytes, 9);
  uint32 words[3] = {0, 0, 0xAAAAAAAA};
  testing::internal::CaptureStderr();  // the truncation record
  // Nine bytes hold two whole 4-byte words, so the result is 2 and the ninth byte fills no
  // element.
  EXPECT_EQ(r.SafeRead(words, 3, /*swap=*/true), 2);
  testing::internal::GetCapturedStderr();
  // The bytes 1, 2, 3, 4 load as 0x04030201 on a little-endian machine, and the swap turns that
  // into 0x01020304.
  EXPECT_THAT(words, ElementsAre(0x01020304u, 0x05060708u, 0xAAAAAAAAu));

  r.Rewind();
  uint16 halves[2];
  EXPECT_EQ(r.SafeRead(halves, 2, true), 2);
  EXPECT_THAT(halves, ElementsAre(0x0102, 0x0304));
  r.Rewind();
  uint64 wide;
  EXPECT_EQ(r.SafeRead(&wide, 1, true), 1);
  EXPECT_EQ(wide, 0x0102030405060708u);
  r.Rewind();
  uint8 byte;
  // One-byte elements have no order to reverse, so the swap flag changes nothing.
  EXPECT_EQ(r.SafeRead(&byte, 1, true), 1);
  EXPECT_EQ(byte, 1);
  float f;
  ASSERT_TRUE(r.Seek(0, 0));
  EXPECT_EQ(r.SafeRead(&f, 1, false), 1);
  // Comparing raw bytes shows that an unswapped read stores the float exactly as it lay in the
  // resource, whatever number it forms.
  EXPECT_EQ(std::memcmp(&f, bytes, 4), 0);
}

TEST(FileResourceTest, ReadToStringReadsFromStartInChunks) {
  std::string data(10000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i);
  CountingResource r(data.data(), data.size());
  // Starting at 500 shows that ReadToString goes back to the beginning on its own.
  ASSERT_TRUE(r.Seek(0, 500));
  std::string out = "old";
  EXPECT_EQ(r.ReadToString(&out, -1), 10000);
  EXPECT_EQ(out, data);
  // 4096 + 4096 + 1808 = 10000: the last request shrinks to what remains, and no further read is
  // made to find the end.
  EXPECT_THAT(r.requests, ElementsAre(4096, 4096, 1808));

  // The call before left the position at the end, so this one has to rewind again to get the first
  // 100 bytes.
  EXPECT_EQ(r.ReadToString(&out, 100), 100);
  EXPECT_EQ(out, data.substr(0, 100));
  EXPECT_EQ(r.ReadToString(&out, 0), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(r.ReadToString(nullptr, 10), -1);

  MemoryFileResource empty;
  out = "x";
  // A resource without bytes is no error: the result is 0, not -1, and the old text is still
  // cleared.
  EXPECT_EQ(empty.ReadToString(&out, -1), 0);
  EXPECT_EQ(out, "");
}

TEST(FileResourceTest, StoredStringRoundTrip) {
  const std::string path = testing::TempDir() + "/resource_strings";
  {
    // The inner scope destroys the writer, which closes its stream, before the file is read back.
    std::unique_ptr<SimpleFileResource> w(SimpleFileResource::Create(path, 1));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(WriteString("abc", w.get()));
    EXPECT_TRUE(WriteString("", w.get()));
    // The explicit length keeps the zero byte in the string; the constructor without it would stop
    // there.
    EXPECT_TRUE(WriteString(std::string("\0\xff", 2), w.get()));
  }
  const std::string stored = Contents(path);
  // Three as a 4-byte length, lowest byte first, then the text with no terminator.
  EXPECT_EQ(stored.substr(0, 7), std::string("\x03\0\0\0abc", 7));

  // Both kinds read them back: the stdio kind bounds lengths through its
  // size like the memory kinds do.
  std::unique_ptr<SimpleFileResource> file(SimpleFileResource::Create(path, 0));
  MemoryFileResource memory(stored.data(), stored.size());
  // The casts give the braced list a single element type, so one loop can run over both kinds.
  for (FileResource* r : {static_cast<FileResource*>(file.get()),
                          static_cast<FileResource*>(&memory)}) {
    std::string s = "old";
    EXPECT_TRUE(ReadString(r, &s));
    EXPECT_EQ(s, "abc");
    EXPECT_TRUE(ReadString(r, &s));
    EXPECT_EQ(s, "");
    EXPECT_TRUE(ReadString(r, &s));
    EXPECT_EQ(s, std::string("\0\xff", 2));
    testing::internal::CaptureStderr();
    // Nothing is left for the length field, so the call fails before it touches the string.
    EXPECT_FALSE(ReadString(r, &s));  // nothing left
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s, std::string("\0\xff", 2));
  }
}

TEST(FileResourceTest, ReadStringRefusesLengthsBeyondTheResource) {
  struct Case {
    std::string bytes;
    // False for the two-byte case: the 4-byte length itself cannot be read, so the call fails
    // before there is a length to report. In the other rows 4 is compared with 3 bytes left, and
    // 4294967295 with 2.
    bool logs_length;
  };
  const Case cases[] = {
      {std::string("\x03\0", 2), false},        // ends in the length
      {std::string("\x04\0\0\0abc", 7), true},  // one byte short
      {std::string("\xff\xff\xff\xff"
                   "ab",
                   6),
       true},  // corrupt: 4 GiB
  };
  for (const Case& c : cases) {
    MemoryFileResource r(c.bytes.data(), c.bytes.size());
    std::string s = "kept";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadString(&r, &s));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s, "kept");
    EXPECT_EQ(log.find("Stored string length") != std::string::npos,
              c.logs_length)
        << log;
  }
  // The stdio kind is bounded the same way.
  const std::string path = testing::TempDir() + "/resource_corrupt";
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before the resource opens it. The literal is split because "ab" would otherwise be read as
  // further hex digits of the escape.
  std::ofstream(path, std::ios::binary) << std::string(
      "\xff\xff\xff\x7f"
      "ab",
      6);
  std::unique_ptr<SimpleFileResource> file(SimpleFileResource::Create(path, 0));
  std::string s;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadString(file.get(), &s));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Stored string length 2147483647 exceeds the 2 bytes "
                        "left in \"" +
                        path + "\""));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
