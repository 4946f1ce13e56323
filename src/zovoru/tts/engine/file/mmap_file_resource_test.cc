/*
 * Covers what is particular to the mapped kind: the exact bytes seen through Data(), and the
 * records written when mapping fails. Failures go through Create, so a record for the step that
 * failed in Open is followed by the factory's own; a refused mode gives the factory record alone.
 */
#include "zovoru/tts/engine/file/mmap_file_resource.h"

#include <fstream>
#include <memory>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Create hands over a raw pointer, so a caller that gets a non-null result would own it; the cases
// here expect null.
std::string CreateLog(const std::string& path, int32 mode,
                      MmapFileResource** result) {
  testing::internal::CaptureStderr();
  *result = MmapFileResource::Create(path, mode);
  return testing::internal::GetCapturedStderr();
}

TEST(MmapFileResourceTest, MapsWholeFile) {
  const std::string path = testing::TempDir() + "/mmap_data";
  std::ofstream(path, std::ios::binary) << std::string("a\0b\xff", 4);
  std::unique_ptr<MmapFileResource> r(MmapFileResource::Create(path, 0));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->path(), path);
  EXPECT_EQ(r->mapped_size(), 4);
  EXPECT_EQ(std::string(r->Data(), 4), std::string("a\0b\xff", 4));
  EXPECT_TRUE(r->Flush());
  ASSERT_TRUE(r->Seek(0, 3));
  // The byte goes through unsigned char, so it reads as 255 and cannot be mistaken for the -1 that
  // marks the end.
  EXPECT_EQ(r->Getc(), 0xff);
}

TEST(MmapFileResourceTest, FailuresLogTheirStepThenTheFactoryRecord) {
  const std::string missing = testing::TempDir() + "/mmap_missing";
  const std::string empty = testing::TempDir() + "/mmap_empty";
  const std::string present = testing::TempDir() + "/mmap_present";
  std::ofstream(empty, std::ios::binary);
  std::ofstream(present, std::ios::binary) << "x";

  MmapFileResource* r = nullptr;
  std::string log = CreateLog(missing, 0, &r);
  EXPECT_EQ(r, nullptr);
  EXPECT_THAT(log, HasSubstr("Can't find file \"" + missing + "\"\n"));
  EXPECT_THAT(log,
              HasSubstr("Failed to open \"" + missing + "\" for reading\n"));

  log = CreateLog(empty, 0, &r);  // a mapping of length 0 is refused
  EXPECT_EQ(r, nullptr);
  EXPECT_THAT(log, HasSubstr("Can't mmap file \"" + empty + "\"\n"));

  // The file exists and has a byte, so the mode is the only cause of failure.
  log = CreateLog(present, 1, &r);  // write mode: only the factory record
  EXPECT_EQ(r, nullptr);
  EXPECT_THAT(log, Not(HasSubstr("Can't")));
  EXPECT_THAT(log,
              HasSubstr("Failed to open \"" + present + "\" for reading\n"));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
