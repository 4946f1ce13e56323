/*
 * Checks the two local streams against known contents. The input tests read a six-byte entry that
 * the fixture puts in the in-memory file table, and follow the file position and the byte held by
 * Peek as two separate states. The output test writes a real file in the temporary directory and
 * reads it back with a standard stream.
 */
#include "zovoru/micro/data/local_stream.h"

#include <fstream>
#include <sstream>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace zovoru_data {
namespace {

using ::testing::HasSubstr;
using zovoru::tts::VeskMemoryFileResource;

class LocalInputStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VeskMemoryFileResource::ClearForTesting();
    ASSERT_TRUE(VeskMemoryFileResource::AddFile("model/abcdef", bytes_.data(),
                                                bytes_.size()));
  }
  void TearDown() override { VeskMemoryFileResource::ClearForTesting(); }

  // A member, so the registered bytes exist until TearDown has cleared the table.
  const std::string bytes_ = "abcdef";
};

TEST_F(LocalInputStreamTest, PeekHoldsTheByteForTheNextRead) {
  LocalInputStream stream("model/abcdef");
  ASSERT_TRUE(stream.is_open());
  char buffer[4] = {};
  EXPECT_TRUE(stream.Read(buffer, 0));
  EXPECT_EQ(stream.Peek(), 'a');
  EXPECT_EQ(stream.Peek(), 'a');
  EXPECT_EQ(stream.Tell(), 1u);  // the file is past the held byte
  // Takes the held 'a' first and then two bytes from the file, which moves from 1 to 3.
  EXPECT_TRUE(stream.Read(buffer, 3));
  EXPECT_EQ(std::string(buffer, 3), "abc");

  // A skip moves the file while the held byte stays pending.
  EXPECT_EQ(stream.Peek(), 'd');
  // With 'd' held the file stands at 4; the skip passes 'e', so the next read gives 'd' and then
  // 'f'.
  EXPECT_TRUE(stream.Skip(1));
  EXPECT_TRUE(stream.Read(buffer, 2));
  EXPECT_EQ(std::string(buffer, 2), "df");
  EXPECT_EQ(stream.Tell(), 6u);
}

TEST_F(LocalInputStreamTest, EndOfFileIsNeverReadAsData) {
  LocalInputStream stream("model/abcdef");
  char buffer[8] = {};
  EXPECT_TRUE(stream.Skip(5));
  EXPECT_EQ(stream.Peek(), 'f');
  EXPECT_TRUE(stream.Read(buffer, 1));
  testing::internal::CaptureStderr();
  EXPECT_EQ(stream.Peek(), 255);
  // Nothing was held at the end, so the 255 from Peek must not come back as data.
  EXPECT_FALSE(stream.Read(buffer, 1));
  testing::internal::GetCapturedStderr();

  // Reads and skips that run past the end fail.
  LocalInputStream again("model/abcdef");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(again.Read(buffer, 7));
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(again.Skip(7));
  // A skip that fails still leaves the file at its end.
  EXPECT_EQ(again.Tell(), 6u);
}

TEST_F(LocalInputStreamTest, MissingFileLeavesAClosedStream) {
  testing::internal::CaptureStderr();
  LocalInputStream stream("model/missing");
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to open model/missing"));
  EXPECT_FALSE(stream.is_open());
  char buffer[2];
  EXPECT_FALSE(stream.Read(buffer, 1));
  EXPECT_EQ(stream.Peek(), 255);
  EXPECT_FALSE(stream.Read(buffer, 1));
  // Even an empty skip needs an open file, while an empty read succeeds because Read tests n
  // first.
  EXPECT_FALSE(stream.Skip(0));
  EXPECT_EQ(stream.Tell(), 0u);
  EXPECT_TRUE(stream.Read(buffer, 0));
}

TEST(LocalOutputStreamTest, WritesTheFile) {
  const std::string path = testing::TempDir() + "/local_output_stream_test";
  const std::string data(100, 'q');
  {
    // The inner scope closes the stream, which flushes stdio's buffer before the file is read
    // back.
    LocalOutputStream stream(path.c_str());
    EXPECT_TRUE(stream.Write(data.data(), 0));
    EXPECT_TRUE(stream.Write(data.data(), data.size()));
    EXPECT_EQ(stream.Tell(), 100u);
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), data);

  EXPECT_DEATH(LocalOutputStream("/nonexistent-dir/f"),
               "Check failed: fp_ != nullptr Failed to open "
               "/nonexistent-dir/f for write: Error 2");
}

}  // namespace
}  // namespace zovoru_data
