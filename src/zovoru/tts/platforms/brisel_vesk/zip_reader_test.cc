#include "zovoru/tts/platforms/brisel_vesk/zip_reader.h"

#include <zlib.h>

#include <atomic>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru_kelvo_brisel_vesk {
namespace {

using ::testing::HasSubstr;

struct Member {
  std::string name;
  std::string data;
  bool deflate = false;
  bool wrong_crc = false;
  // The uncompressed size the archive declares; -1: the real one.
  int64_t declared_size = -1;
};

void Put16(std::string* out, uint32_t value) {
  out->push_back(value & 0xFF);
  out->push_back((value >> 8) & 0xFF);
}

void Put32(std::string* out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

std::string RawDeflate(const std::string& data) {
  z_stream stream = {};
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8,
                         Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = data.size();
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = out.size();
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A zip archive of the members, in order, with no data descriptors. With
// `copies` above 1, the directory lists each member that many times, every
// copy pointing at the same data (the copies' names end in a count).
std::string BuildZip(const std::vector<Member>& members, int copies = 1) {
  std::string archive;
  std::string directory;
  for (const Member& member : members) {
    const std::string stored =
        member.deflate ? RawDeflate(member.data) : member.data;
    uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(member.data.data()),
                         member.data.size());
    if (member.wrong_crc) crc ^= 1;
    auto common = [&](std::string* out) {
      Put16(out, 20);  // version needed
      Put16(out, 0);   // flags
      Put16(out, member.deflate ? 8 : 0);
      Put16(out, 0);     // time
      Put16(out, 0x21);  // date: 1980-01-01
      Put32(out, crc);
      Put32(out, stored.size());
      Put32(out, member.declared_size >= 0
                     ? static_cast<uint32_t>(member.declared_size)
                     : member.data.size());
      Put16(out, member.name.size());
      Put16(out, 0);  // extra field
    };
    const uint32_t offset = archive.size();
    Put32(&archive, 0x04034b50);
    common(&archive);
    archive += member.name;
    archive += stored;

    for (int copy = 0; copy < copies; ++copy) {
      Put32(&directory, 0x02014b50);
      Put16(&directory, 20);  // version made by
      common(&directory);
      Put16(&directory, 0);  // comment
      Put16(&directory, 0);  // disk
      Put16(&directory, 0);  // internal attributes
      Put32(&directory, member.name.back() == '/' ? 0x10 : 0);
      Put32(&directory, offset);
      std::string name = member.name;
      if (copies > 1) {
        const std::string count = std::to_string(copy);
        name.replace(name.size() - count.size(), count.size(), count);
      }
      directory += name;
    }
  }
  const int entries = static_cast<int>(members.size()) * copies;
  const uint32_t directory_offset = archive.size();
  archive += directory;
  Put32(&archive, 0x06054b50);
  Put16(&archive, 0);
  Put16(&archive, 0);
  Put16(&archive, entries);
  Put16(&archive, entries);
  Put32(&archive, directory.size());
  Put32(&archive, directory_offset);
  Put16(&archive, 0);
  return archive;
}

// Extracts every member: "name=contents" per member, or "FAILED" at the
// first failure.
std::vector<std::string> ExtractAll(ZipReader* reader,
                                    const std::string& archive) {
  std::vector<std::string> result;
  if (!reader->Open(archive)) return {"FAILED"};
  while (!reader->reached_end()) {
    std::string contents;
    if (!reader->ExtractCurrentEntryToString(&contents)) {
      result.push_back("FAILED");
      return result;
    }
    result.push_back(reader->current_entry_path() + "=" + contents);
    if (!reader->Next()) {
      result.push_back("FAILED");
      return result;
    }
  }
  return result;
}

TEST(ZipReaderTest, ExtractsFileMembersInOrderAndSkipsDirectories) {
  const std::string text(40000, 'x');  // more than one chunk
  const std::string archive = BuildZip({{"voices/", ""},
                                        {"voices/a.txt", "stored bytes"},
                                        {"inner/", ""},
                                        {"b.bin", text, true},
                                        {"..hidden", "dots"},
                                        {"last/", ""}});
  ZipReader reader;
  EXPECT_THAT(ExtractAll(&reader, archive),
              ::testing::ElementsAre("voices/a.txt=stored bytes",
                                     "b.bin=" + text, "..hidden=dots"));
  EXPECT_TRUE(reader.reached_end());
  EXPECT_FALSE(reader.Next());  // after the end
  reader.Close();
  EXPECT_EQ(reader.current_entry_path(), "");
  EXPECT_EQ(reader.num_entries(), 0);

  // An archive without file members ends at once.
  const std::string directories = BuildZip({{"a/", ""}, {"a/b/", ""}});
  ASSERT_TRUE(reader.Open(directories));
  EXPECT_TRUE(reader.reached_end());
  EXPECT_EQ(reader.num_entries(), 2);
}

TEST(ZipReaderTest, RefusesBadArchivesAndNames) {
  struct Case {
    std::string archive;
    std::string message;
  };
  const std::string long_name(256, 'n');
  const std::vector<Case> cases = {
      {"this is not a zip archive", "Couldn't read zip file"},
      {"", "Couldn't read zip file"},
      // minizip refuses an archive without members: its end record, at
      // offset 0, reads as not found.
      {BuildZip({}), "Couldn't read zip file"},
      {BuildZip({{long_name, "x"}}),
       "Pathname too long in zip file: " + long_name + "..."},
      {BuildZip({{"../evil", "x"}}), "Unsafe path name in zip file: ../evil"},
      {BuildZip({{"ok", "x"}, {"a/../../evil", "x"}}),
       "Unsafe path name in zip file: a/../../evil"},
      {BuildZip({{"/etc/passwd", "x"}}), "Unsafe path name"},
      {BuildZip({{"..\\evil", "x"}}), "Unsafe path name"},
      {BuildZip({{"a\\..\\..\\evil", "x"}}), "Unsafe path name"},
      {BuildZip({{"a/..", "x"}}), "Unsafe path name"},
      {BuildZip({{"../", ""}}), "Unsafe path name"},
      {BuildZip({{std::string("a\0b", 3), "x"}}), "Unsafe path name"},
  };
  ZipReader reader;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ::testing::internal::CaptureStderr();
    const std::vector<std::string> result = ExtractAll(&reader, c.archive);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(c.message));
    ASSERT_FALSE(result.empty());
    EXPECT_EQ(result.back(), "FAILED");
    EXPECT_THAT(result, ::testing::Not(::testing::Contains(HasSubstr("evil"))));
    reader.Close();
  }
  // A name of 255 bytes is fine, and the reader still works.
  const std::string name(255, 'm');
  EXPECT_THAT(ExtractAll(&reader, BuildZip({{name, "y"}})),
              ::testing::ElementsAre(name + "=y"));
}

// A member that fails to extract leaves the output alone and says why,
// with no record of its own (the caller's names the archive): a wrong
// checksum is told from data that goes on past the declared size, stored or
// deflated, which the library stops at that size.
TEST(ZipReaderTest, AFailedExtractionLeavesTheOutputAloneAndSaysWhy) {
  const std::string text(40000, 't');
  const struct {
    Member member;
    std::string error;
  } kCases[] = {
      {{"a", "payload", true, true}, "its data does not match its checksum"},
      {{"a", "payload", false, true}, "its data does not match its checksum"},
      {{"a", text, true, false, 100},
       "it inflates past its declared size of 100 bytes"},
      {{"a", text, false, false, 39999},
       "it inflates past its declared size of 39999 bytes"},
      {{"a", text, true, false, 0},
       "it inflates past its declared size of 0 bytes"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.error);
    const std::string archive = BuildZip({c.member});
    ZipReader reader;
    ASSERT_TRUE(reader.Open(archive));
    std::string output = "unchanged";
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(reader.ExtractCurrentEntryToString(&output));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(reader.extraction_error(), c.error);
    EXPECT_EQ(output, "unchanged");
  }
}

TEST(ZipReaderTest, InflationIsBoundedBeforeItStarts) {
  // 16 MiB of zeros deflate to a few KiB.
  const std::string zeros(16 << 20, '\0');
  const std::string part(600 << 10, 'p');
  const std::string one_meg_of_zeros(1 << 20, '\0');
  struct Case {
    const char* name;
    std::string archive;
    int64 max_entry;
    int64 max_total;
    std::string message;
  };
  const Case cases[] = {
      {"member above its limit", BuildZip({{"bomb", zeros, true}}), 1 << 20,
       1 << 30,
       "Entry too large in zip file: bomb declares 16777216 bytes, more "
       "than the limit of 1048576 bytes per member"},
      // Members within the per-member limit still count towards the total.
      {"total above its limit",
       BuildZip({{"one", part, true}, {"two", part, true}}), 1 << 20, 1 << 20,
       "Zip file too large: its 2 members declare 1228800 bytes in all, more "
       "than the limit of 1048576 bytes"},
      // One deflated megabyte listed 2000 times: a small archive that would
      // inflate to 2 GB.
      {"overlapping members",
       BuildZip({{"member0000", one_meg_of_zeros, true}}, 2000),
       ZipReader::kDefaultMaxEntryBytes, ZipReader::kDefaultMaxTotalBytes,
       "Zip file members overlap"},
      // A member that claims far more than its bytes could hold.
      {"declared sizes beyond any ratio",
       BuildZip({{"claims", "tiny", true, false, int64_t{1} << 30}}),
       ZipReader::kDefaultMaxEntryBytes, ZipReader::kDefaultMaxTotalBytes,
       "Zip file would inflate too far: its 1 members declare 1073741824 "
       "bytes"},
  };
  ZipReader reader;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reader.SetLimits(c.max_entry, c.max_total);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(reader.Open(c.archive));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(c.message));
  }
  // Exactly at the limits is fine, and the declared total is known.
  reader.SetLimits(600 << 10, 1200 << 10);
  const std::string two = BuildZip({{"one", part, true}, {"two", part, true}});
  ASSERT_TRUE(reader.Open(two));
  EXPECT_EQ(reader.num_files(), 2);
  EXPECT_EQ(reader.declared_bytes(), 1200 << 10);
  EXPECT_EQ(ExtractAll(&reader, two).size(), 2u);
}

TEST(ZipReaderTest, MembersStopAtTheirDeclaredSizeAndCanBeCancelled) {
  // A member that holds more than it declares never yields more than that.
  const std::string text(40000, 't');
  ZipReader reader;
  // The archive stays alive while the reader is open.
  const std::string short_member =
      BuildZip({{"short", text, true, false, 100}});
  ASSERT_TRUE(reader.Open(short_member));
  std::string output = "unchanged";
  EXPECT_FALSE(reader.ExtractCurrentEntryToString(&output));
  EXPECT_EQ(output, "unchanged");

  const std::string archive = BuildZip({{"a", text, true}});
  std::atomic<bool> cancelled{true};
  reader.SetCancelFlag(&cancelled);
  ASSERT_TRUE(reader.Open(archive));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(reader.ExtractCurrentEntryToString(&output));
  // The one that cancelled says why; the reader adds no record.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(reader.extraction_error(), "");
  cancelled = false;
  EXPECT_THAT(ExtractAll(&reader, archive),
              ::testing::ElementsAre("a=" + text));
}

TEST(ZipReaderTest, MemoryFunctionsStayInsideTheBorrowedBytes) {
  const std::string bytes = "0123456789";
  zlib_filefunc_def functions;
  std::unique_ptr<MemoryZipBuffer> state =
      PrepareMemoryFileFunctions(&functions, bytes.data(), bytes.size());
  voidpf stream = functions.zopen_file(
      functions.opaque, reinterpret_cast<const char*>(state.get()),
      ZLIB_FILEFUNC_MODE_READ);
  ASSERT_EQ(stream, state.get());
  char buffer[16];
  EXPECT_EQ(
      functions.zseek_file(functions.opaque, stream, 0, ZLIB_FILEFUNC_SEEK_END),
      0);
  EXPECT_EQ(functions.ztell_file(functions.opaque, stream), 10);
  EXPECT_EQ(
      functions.zseek_file(functions.opaque, stream, static_cast<uLong>(-4),
                           ZLIB_FILEFUNC_SEEK_END),
      0);
  EXPECT_EQ(functions.zread_file(functions.opaque, stream, buffer, 16), 4u);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  // Outside 0 ... length relative seeks are refused.
  EXPECT_EQ(
      functions.zseek_file(functions.opaque, stream, 1, ZLIB_FILEFUNC_SEEK_END),
      -1);
  EXPECT_EQ(
      functions.zseek_file(functions.opaque, stream, static_cast<uLong>(-11),
                           ZLIB_FILEFUNC_SEEK_CUR),
      -1);
  EXPECT_EQ(functions.zseek_file(functions.opaque, stream, 0, 7), -1);
  EXPECT_EQ(functions.ztell_file(functions.opaque, stream), 10);
  // A start offset past the end reads nothing.
  EXPECT_EQ(functions.zseek_file(functions.opaque, stream, 100,
                                 ZLIB_FILEFUNC_SEEK_SET),
            0);
  EXPECT_EQ(functions.zread_file(functions.opaque, stream, buffer, 4), 0u);
  // Writes are refused and change nothing.
  functions.zseek_file(functions.opaque, stream, 0, ZLIB_FILEFUNC_SEEK_SET);
  EXPECT_EQ(functions.zwrite_file(functions.opaque, stream, "abc", 3), 0u);
  EXPECT_EQ(bytes, "0123456789");
  EXPECT_EQ(functions.zclose_file(functions.opaque, stream), 0);
}

TEST(ZipReaderDeathTest, ClosedReaderAndEndAreFatal) {
  ZipReader reader;
  std::string output;
  EXPECT_DEATH(reader.Next(), "'zip_file_' Must be non NULL");
  EXPECT_DEATH(reader.ExtractCurrentEntryToString(&output),
               "'zip_file_' Must be non NULL");
  const std::string directories = BuildZip({{"a/", ""}});
  ASSERT_TRUE(reader.Open(directories));
  EXPECT_DEATH(reader.ExtractCurrentEntryToString(&output),
               "Check failed: !reached_end_ ");
}

}  // namespace
}  // namespace zovoru_kelvo_brisel_vesk
