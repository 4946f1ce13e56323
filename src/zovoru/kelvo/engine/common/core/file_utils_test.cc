/*
 * Checks the readers, writers, scanners and path functions against literal bytes and texts. The
 * reading tests are parameterized and run once per kind of resource: `Over` puts the given bytes
 * behind the kind under test and the fixture keeps the resource alive. The other tests build what
 * they need themselves. Error paths are checked three ways: the result, the message captured from
 * stderr, and the value and cursor that must stay unchanged.
 */
#include "zovoru/kelvo/engine/common/core/file_utils.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::HasSubstr;
using tts::FileResource;
using tts::MemoryFileResourceImpl;
using tts::SimpleFileResource;

std::string TempPath(const std::string& name) {
  return testing::TempDir() + "/kelvo_file_utils_" + name;
}

// Reads the raw bytes in binary mode, independently of the file resources under test.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every reading test runs on the stdio kind and on the in-memory kind.
enum class Kind { kStdio, kMemory };

// Holds one resource at a time; the pointer from `Over` stays owned by the fixture and is valid
// until the next call or the end of the test.
class FileUtilsReadTest : public ::testing::TestWithParam<Kind> {
 protected:
  // A resource over `bytes`, opened for reading.
  FileResource* Over(const std::string& bytes) {
    // The argument is often a temporary, so the bytes are kept in a member before the memory
    // resource is given a pointer to them.
    bytes_ = bytes;
    if (GetParam() == Kind::kMemory) {
      file_.reset(new MemoryFileResourceImpl<SimpleFileResource>(
          bytes_.data(), static_cast<int64>(bytes_.size())));
    } else {
      std::string name =
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
      // Names of parameterized tests contain a '/', as in "ReadsAlignedValues/Stdio", which would
      // otherwise read as a directory.
      for (char& c : name) {
        if (c == '/') c = '_';
      }
      const std::string path = TempPath(name);
      // The temporary stream closes at the end of the statement, so the bytes are in the file
      // before it is opened for reading.
      std::ofstream(path, std::ios::binary) << bytes;
      file_.reset(SimpleFileResource::Create(path, 0));
    }
    EXPECT_NE(file_, nullptr);
    return file_.get();
  }

  // Declared before `file_` so that it is destroyed after the resource that was given its address.
  std::string bytes_;
  std::unique_ptr<FileResource> file_;
};

// The names become part of the test names, where gtest accepts only letters, digits and
// underscores.
std::string KindName(const ::testing::TestParamInfo<Kind>& info) {
  return info.param == Kind::kStdio ? "Stdio" : "Memory";
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileUtilsReadTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         KindName);

TEST_P(FileUtilsReadTest, ReadLineJoinsPiecesAndTrims) {
  // Lengths around the 2047 bytes that one piece holds. The 5000 bytes arrive as 2047, 2047 and
  // 906 plus the LF; 2046 and its LF fill one piece exactly; 2047 leaves the LF alone in a second
  // piece.
  const std::string long_line(5000, 'x');
  const std::string line_2046(2046, 'y');
  const std::string line_2047(2047, 'z');
  FileResource* file = Over(long_line + "\n" + line_2046 + "\n" + line_2047 +
                            "\n" + " key value \r\n\nlast");
  EXPECT_EQ(ReadLine(file), long_line);
  EXPECT_EQ(ReadLine(file), line_2046);
  EXPECT_EQ(ReadLine(file), line_2047);
  EXPECT_EQ(ReadLine(file), "key value");
  EXPECT_EQ(ReadLine(file), "");
  // The empty line just read and the end of input both give "", and only `Eof` tells them apart.
  EXPECT_FALSE(file->Eof());
  EXPECT_EQ(ReadLine(file), "last");
  EXPECT_EQ(ReadLine(file), "");
  EXPECT_TRUE(file->Eof());
}

TEST_P(FileUtilsReadTest, ReadTokenSkipsDelimitersAndStopsAtTheEnd) {
  // The explicit length of 17 keeps the embedded NUL, which must separate "def" from "ghi" like
  // any other control byte.
  FileResource* file = Over(std::string("  abc\n\x7f\t\x01 def\0ghi", 17));
  EXPECT_EQ(ReadToken(file), "abc");
  EXPECT_EQ(ReadToken(file), "def");
  EXPECT_EQ(ReadToken(file), "ghi");  // no trailing white space
  EXPECT_EQ(ReadToken(file), "");
  EXPECT_EQ(ReadToken(file), "");
}

TEST_P(FileUtilsReadTest, ReadTokenCutsLongTokens) {
  // 9000 bytes split into 8192 and 808; the second call continues in the middle of the run without
  // losing a byte.
  const std::string token(9000, 't');
  FileResource* file = Over(token + " next");
  EXPECT_EQ(ReadToken(file), token.substr(0, 8192));
  EXPECT_EQ(ReadToken(file), token.substr(8192));
  EXPECT_EQ(ReadToken(file), "next");
}

TEST_P(FileUtilsReadTest, ExpectTokenReportsTheMismatch) {
  FileResource* file = Over("<NUM_MODELS> <NUM_UNITS> 3");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ExpectToken("<NUM_UNITS>", file));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("4 [file_utils.cc:"));
  EXPECT_THAT(log, HasSubstr("] Error in reading voice file. Expected "
                             "'<NUM_UNITS>', got '<NUM_MODELS>'\n"));
  // The failed call consumed <NUM_MODELS>, so the same expectation now meets its token.
  EXPECT_TRUE(ExpectToken("<NUM_UNITS>", file));
  EXPECT_EQ(ReadToken(file), "3");
}

TEST_P(FileUtilsReadTest, ReadsAlignedValues) {
  std::string bytes;
  // Five text bytes take three of padding: 4 + 5 + 3 = 12. The lengths are explicit because the
  // literals contain NULs.
  bytes += std::string("\x05\0\0\0hello\0\0\0", 12);
  bytes += std::string("\0\0\0\0", 4);        // empty text
  bytes += std::string("\x04\0\0\0abcd", 8);  // no padding
  bytes += std::string("q\0\0\0", 4);
  // Claims 7 text bytes, which need 12 bytes in the stored form, but only 6 remain.
  bytes += std::string("\x07\0\0\0ab", 6);  // runs past the end
  FileResource* file = Over(bytes);

  std::string text = "old";
  ASSERT_TRUE(ReadAlignedString(file, &text));
  EXPECT_EQ(text, "hello");
  EXPECT_EQ(file->Tell(), 12);
  ASSERT_TRUE(ReadAlignedString(file, &text));
  EXPECT_EQ(text, "");
  ASSERT_TRUE(ReadAlignedString(file, &text));
  EXPECT_EQ(text, "abcd");
  char c = 0;
  ASSERT_TRUE(ReadAlignedChar(file, &c));
  EXPECT_EQ(c, 'q');

  const int64 before = file->Tell();
  // A marker that shows whether the failed read touches the caller's text.
  text = "kept";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadAlignedString(file, &text));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Stored text of 7 bytes runs past the end"));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(file->Tell(), before);

  // Only the two text bytes remain after the length: no whole character.
  ASSERT_TRUE(file->Seek(0, before + 4));
  // A short read of the character must put the cursor back and keep the earlier 'q'.
  EXPECT_FALSE(ReadAlignedChar(file, &c));
  EXPECT_EQ(c, 'q');
  EXPECT_EQ(file->Tell(), before + 4);
}

TEST_P(FileUtilsReadTest, ReadAlignedStringAtTheEndOrCutShort) {
  // Two bytes are too few for the four-byte length field.
  FileResource* file = Over(std::string("\x01\0", 2));
  std::string text = "kept";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadAlignedString(file, &text));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Truncated length of a stored text"));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(file->Tell(), 0);

  // Origin 2 counts from the end, so the cursor now stands where no value is left.
  ASSERT_TRUE(file->Seek(2, 0));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadAlignedString(file, &text));
  // Running out of values at a boundary is the normal end of a sequence and logs nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(text, "kept");
}

TEST(FileUtilsTest, WritesAlignedValuesAndReadsThemBack) {
  const std::string path = TempPath("aligned");
  {
    // The block destroys the writer before the file is read back.
    std::unique_ptr<SimpleFileResource> out(
        SimpleFileResource::Create(path, 1));
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(WriteAlignedString(out.get(), "hello"));
    EXPECT_TRUE(WriteAlignedString(out.get(), ""));
    // The stored length, not a terminator, delimits the text, so an embedded NUL has to survive.
    EXPECT_TRUE(WriteAlignedString(out.get(), std::string("ab\0d", 4)));
    EXPECT_TRUE(WriteAlignedChar(out.get(), 'z'));
  }
  const std::string expected =
      std::string("\x05\0\0\0hello\0\0\0", 12) + std::string(4, '\0') +
      std::string("\x04\0\0\0ab\0d", 8) + std::string("z\0\0\0", 4);
  // Comparing raw bytes catches a format error that writer and reader would share and a round trip
  // would miss.
  EXPECT_EQ(Contents(path), expected);

  std::unique_ptr<SimpleFileResource> in(SimpleFileResource::Create(path, 0));
  ASSERT_NE(in, nullptr);
  std::string text;
  char c = 0;
  ASSERT_TRUE(ReadAlignedString(in.get(), &text));
  EXPECT_EQ(text, "hello");
  ASSERT_TRUE(ReadAlignedString(in.get(), &text));
  EXPECT_EQ(text, "");
  ASSERT_TRUE(ReadAlignedString(in.get(), &text));
  EXPECT_EQ(text, std::string("ab\0d", 4));
  ASSERT_TRUE(ReadAlignedChar(in.get(), &c));
  EXPECT_EQ(c, 'z');
}

TEST(FileUtilsTest, AlignedWritesFailOnResourcesThatCannotWrite) {
  const std::string data = "abcd";
  MemoryFileResourceImpl<SimpleFileResource> memory(data.data(), 4);
  testing::internal::CaptureStderr();
  // The write of the length field already fails, which is enough for a false result.
  EXPECT_FALSE(WriteAlignedString(&memory, "x"));
  EXPECT_FALSE(WriteAlignedChar(&memory, 'x'));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Attempt to write to a "));

  const std::string path = TempPath("read_only");
  std::ofstream(path) << "x";
  // Mode 0 opens for reading, where the tests that write pass 1.
  std::unique_ptr<SimpleFileResource> in(SimpleFileResource::Create(path, 0));
  ASSERT_NE(in, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteAlignedString(in.get(), "x"));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Attempt to write to a read only resource"));
}

TEST(FileUtilsTest, AlignedSizesAndConversions) {
  // Length field, text and padding: 4 + 5 + 3, then 4 + 0 + 0, then 4 + 4 + 0.
  EXPECT_EQ(AlignedSize(std::string("hello")), 12);
  EXPECT_EQ(AlignedSize(std::string("")), 4);
  EXPECT_EQ(AlignedSize(std::string("abcd")), 8);
  EXPECT_EQ(AlignedSize('a'), 4);
  EXPECT_EQ(ValueSize(std::string("hello")), 5);
  EXPECT_EQ(ValueSize('a'), 1);

  EXPECT_EQ(ValueToString('a'), "a");
  EXPECT_EQ(ValueToString('\0'), "");
  EXPECT_EQ(ValueToString(std::string("ab")), "ab");
  char c = 'x';
  // `c` starts as 'x', so this shows that the empty text stores NUL instead of leaving the value
  // alone.
  StringToValue("", &c);
  EXPECT_EQ(c, '\0');
  StringToValue("bc", &c);
  EXPECT_EQ(c, 'b');
  std::string text;
  StringToValue("bc", &text);
  EXPECT_EQ(text, "bc");
}

TEST(FileUtilsTest, ScanToken) {
  // `end` is the index behind the token, counting a trailing CR, and `last` tells whether the
  // token touches the NUL. In "\tabc\r\n" the token is "abc", yet `end` is 5, at the LF. A lone CR
  // gives an empty token with `end` 1, which differs from the 0 of a buffer without a token.
  struct {
    const char* buffer;
    const char* token;
    int end;
    bool last;
  } cases[] = {
      {"  abc def", "abc", 5, false},
      {"abc", "abc", 3, true},
      {"", "", 0, true},
      {" \t\n", "", 0, true},
      {"\tabc\r\n", "abc", 5, false},
      {"abc\r", "abc", 4, false},
      {"\r", "", 1, false},
  };
  for (const auto& c : cases) {
    // Stale values show that both outputs are set in each case, also when no token is found.
    std::string token = "stale";
    int end = -1;
    EXPECT_EQ(ScanToken(c.buffer, &token, &end), c.last) << c.buffer;
    EXPECT_EQ(token, c.token) << c.buffer;
    EXPECT_EQ(end, c.end) << c.buffer;
  }
  // After a token with a trailing CR the next call finds the end.
  const char* buffer = "abc\r";
  std::string token;
  int end = 0;
  ScanToken(buffer, &token, &end);
  // Starts at index 4, directly on the NUL.
  EXPECT_TRUE(ScanToken(buffer + end, &token, &end));
  EXPECT_EQ(token, "");
}

TEST(FileUtilsTest, ScanLineLoop) {
  const char* buffer = "ab\r\n\ncd\nrest";
  std::vector<std::string> lines;
  std::string line;
  int consumed = 0;
  // The steps are 4, 1, 3 and 4 bytes: CR and LF are counted though not returned, and the empty
  // line still advances by its LF.
  while (!ScanLine(buffer, &line, &consumed)) {
    lines.push_back(line);
    buffer += consumed;
  }
  // The last line needs no LF.
  EXPECT_THAT(lines, ::testing::ElementsAre("ab", "", "cd", "rest"));
  // The call that ends the loop clears both outputs, so neither keeps the values of "rest".
  EXPECT_EQ(line, "");
  EXPECT_EQ(consumed, 0);

  EXPECT_FALSE(ScanLine("ab\r\ncd", &line, &consumed));
  EXPECT_EQ(line, "ab");
  EXPECT_EQ(consumed, 4);
  // Without an LF the CR is still left out of the line but counted as consumed.
  EXPECT_FALSE(ScanLine("cd\r", &line, &consumed));
  EXPECT_EQ(line, "cd");
  EXPECT_EQ(consumed, 3);
  EXPECT_TRUE(ScanLine("", &line, &consumed));
  EXPECT_EQ(line, "");
  EXPECT_EQ(consumed, 0);
}

TEST(FileUtilsTest, PathNames) {
  EXPECT_EQ(FileName("a/b/c.x"), "c.x");
  EXPECT_EQ(FileName("c.x"), "c.x");
  // Nothing follows the last '/', so the path comes back whole; `StripPathAndSuffix` below gives
  // the empty text for the same path.
  EXPECT_EQ(FileName("a/b/"), "a/b/");
  EXPECT_EQ(DirName("a/b/c.x"), "a/b/");
  EXPECT_EQ(DirName("c.x"), "c.x");
  EXPECT_EQ(DirName("/c"), "/");

  // "*" cuts at the last dot and "?" at the first; they select a rule and are not matched as
  // wildcards.
  EXPECT_EQ(StripPathAndSuffix("a/b/name.x.y", "*"), "name.x");
  EXPECT_EQ(StripPathAndSuffix("a/b/name.x.y", "?"), "name");
  EXPECT_EQ(StripPathAndSuffix("a/b/name.x.y", ""), "name.x.y");
  EXPECT_EQ(StripPathAndSuffix("a/b/name.x.y", ".x"), "name");
  // A pattern that does not occur leaves the name whole.
  EXPECT_EQ(StripPathAndSuffix("a/b/name.x.y", ".z"), "name.x.y");
  EXPECT_EQ(StripPathAndSuffix("name", "*"), "name");
  EXPECT_EQ(StripPathAndSuffix("a/b/", "*"), "");
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
