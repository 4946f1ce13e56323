#include "zovoru/kelvo/engine/common/core/shrunk_array_storage.h"

#include <random>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::HasSubstr;
using testutil::Kind;
using testutil::Le32;
using testutil::Le64;
using testutil::LogCapture;
using testutil::Saved;
using testutil::Source;

// A hand-made blob: four 3-bit fields 1, 2, 3, 4 in one word, single
// profile (dk0 = width 3, table top at bit 0; dk1 = 0).
const std::string& GoldenBlob() {
  static const std::string blob =
      Le64(3) + Le64(0) + Le32(1) + Le64(1 | 2 << 3 | 3 << 6 | 4 << 9);
  return blob;
}

std::vector<std::vector<uint32>> ValueSets() {
  std::mt19937 random(5);
  std::vector<uint32> small(1000), skewed(3000), wide(300);
  for (uint32& v : small) v = random() % 13;
  for (uint32& v : skewed) v = random() % 10 == 0 ? random() : random() % 4;
  for (uint32& v : wide) v = random();
  return {{7}, {0, 0, 0}, small, skewed, wide};
}

class ShrunkArrayStorageTest : public ::testing::TestWithParam<Kind> {};

INSTANTIATE_TEST_SUITE_P(Kinds, ShrunkArrayStorageTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         testutil::KindName);

TEST_P(ShrunkArrayStorageTest, GoldenBlobLoads) {
  for (bool with_count : {false, true}) {
    Source source(GetParam(), GoldenBlob());
    ShrunkArrayStorage storage;
    ASSERT_TRUE(with_count ? storage.Load(source.get(), 4)
                           : storage.Load(source.get()));
    EXPECT_EQ(storage.owns_words(), GetParam() == Kind::kStdio);
    EXPECT_EQ(source->Tell(), 28);
    for (uint32 i = 0; i < 4; ++i) {
      uint32 value = 0;
      ASSERT_TRUE(storage.Get(i, &value));
      EXPECT_EQ(value, i + 1);
    }
    uint32 value = 99;
    LogCapture log;
    EXPECT_EQ(storage.Get(4, &value), !with_count);
    if (with_count) {
      EXPECT_EQ(value, 99u);
    }
  }
}

TEST_P(ShrunkArrayStorageTest, SavedBlobsRoundTrip) {
  for (const std::vector<uint32>& values : ValueSets()) {
    SCOPED_TRACE(values.size());
    ShrunkArrayStorage built;
    built.Build(values);
    std::vector<uint16> values16(values.begin(), values.end());
    ShrunkArrayStorage built16;
    built16.Build(values16);
    const std::string blob =
        Saved([&](tts::FileResource* f) { return built.Save(f); });
    EXPECT_EQ(blob.size(), built.SerializedSize());
    const std::string blob16 =
        Saved([&](tts::FileResource* f) { return built16.Save(f); });

    // Two blobs back to back: each load leaves the cursor right after its
    // own blob.
    Source source(GetParam(), blob + blob16 + "end");
    ShrunkArrayStorage loaded, loaded16;
    ASSERT_TRUE(loaded.Load(source.get(), values.size()));
    EXPECT_EQ(source->Tell(), static_cast<int64>(blob.size()));
    ASSERT_TRUE(loaded16.Load(source.get(), values16.size()));
    EXPECT_EQ(source->Tell(), static_cast<int64>(blob.size() + blob16.size()));
    for (uint32 i = 0; i < values.size(); ++i) {
      uint32 a = 0, b = 0;
      uint16 c = 0;
      ASSERT_TRUE(built.Get(i, &a));
      ASSERT_TRUE(loaded.Get(i, &b));
      ASSERT_TRUE(loaded16.Get(i, &c));
      ASSERT_EQ(a, values[i]) << i;
      ASSERT_EQ(b, values[i]) << i;
      ASSERT_EQ(c, values16[i]) << i;
    }
  }
}

TEST_P(ShrunkArrayStorageTest, EmptyStorage) {
  ShrunkArrayStorage storage;
  storage.Build(std::vector<uint32>());
  EXPECT_EQ(storage.SerializedSize(), 20u);
  const std::string blob =
      Saved([&](tts::FileResource* f) { return storage.Save(f); });
  ASSERT_EQ(blob.size(), 20u);
  EXPECT_EQ(blob.substr(16), std::string(4, '\0'));

  // A zero word count loads as an empty storage whatever the key holds.
  Source source(GetParam(), Le64(~0ull) + Le64(~0ull) + Le32(0));
  ShrunkArrayStorage loaded;
  ASSERT_TRUE(loaded.Load(source.get()));
  EXPECT_EQ(source->Tell(), 20);
  uint32 value = 42;
  EXPECT_FALSE(loaded.Get(0, &value));
  EXPECT_EQ(value, 42u);

  // Values that are all 0 take no words; with their count they read back.
  Source zeros(GetParam(), blob);
  ASSERT_TRUE(loaded.Load(zeros.get(), 3));
  EXPECT_TRUE(loaded.Get(2, &value));
  EXPECT_EQ(value, 0u);
  EXPECT_FALSE(loaded.Get(3, &value));
  source->Rewind();
  LogCapture log;
  EXPECT_FALSE(loaded.Load(source.get(), 3));
  EXPECT_THAT(log.text(), HasSubstr("Corrupt compressed values"));
}

TEST_P(ShrunkArrayStorageTest, TruncatedOrCorruptBlobsAreRefused) {
  const std::string& golden = GoldenBlob();
  struct Case {
    const char* name;
    std::string blob;
    const char* message;
  };
  const Case cases[] = {
      {"inside the key", golden.substr(0, 12), "Failed to read decode key!"},
      {"inside the count", golden.substr(0, 18),
       "Failed to read size of container"},
      {"inside the words", golden.substr(0, 27), "Failed to read values!"},
      {"huge word count", golden.substr(0, 16) + Le32(0xFFFFFFFF) + "abc",
       "Truncated compressed values"},
      {"reserved key bits", Le64(3) + Le64(1ull << 61) + golden.substr(16),
       "Corrupt compressed values"},
      {"width beyond 64", Le64(100) + Le64(0) + golden.substr(16),
       "Corrupt compressed values"},
      {"table beyond the words",
       Le64(3 | 65ull << 13) + Le64(0) + golden.substr(16),
       "Corrupt compressed values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Source source(GetParam(), c.blob);
    ShrunkArrayStorage storage;
    LogCapture log;
    EXPECT_FALSE(storage.Load(source.get()));
    EXPECT_THAT(log.text(), HasSubstr(c.message));
    uint32 value;
    EXPECT_FALSE(storage.Get(0, &value));
  }
  // More values than the words hold.
  Source source(GetParam(), golden);
  ShrunkArrayStorage storage;
  LogCapture log;
  EXPECT_FALSE(storage.Load(source.get(), 30));
  EXPECT_THAT(log.text(), HasSubstr("Corrupt compressed values"));
}

// Loaded without a count, a blob is checked for no value at all: a key that
// places the values beyond the words once loaded and then read outside them.
// Get now checks the values up to the index first.
TEST_P(ShrunkArrayStorageTest, UncountedValuesOutsideTheWordsAreRefused) {
  // Element 0 at bit 64, just past the one word.
  const std::string blob =
      Le64(3 | uint64{64} << 13) + Le64(0) + GoldenBlob().substr(16);
  Source counted(GetParam(), blob);
  ShrunkArrayStorage storage;
  LogCapture log;
  EXPECT_FALSE(storage.Load(counted.get(), 4));
  Source uncounted(GetParam(), blob);
  ASSERT_TRUE(storage.Load(uncounted.get()));
  uint32 value = 99;
  EXPECT_FALSE(storage.Get(0, &value));
  EXPECT_FALSE(storage.Get(3, &value));
  EXPECT_EQ(value, 99u);
  EXPECT_THAT(log.text(), HasSubstr("Packed value 0 lies outside the 1 words"));

  // The golden blob, loaded without a count, reads its values; beyond them
  // the key runs out of words.
  Source golden(GetParam(), GoldenBlob());
  ASSERT_TRUE(storage.Load(golden.get()));
  for (uint32 i = 0; i < 4; ++i) {
    ASSERT_TRUE(storage.Get(i, &value));
    EXPECT_EQ(value, i + 1);
  }
  EXPECT_FALSE(storage.Get(1000, &value));
}

TEST_P(ShrunkArrayStorageTest, UncountedValuesAreCheckedInOnePass) {
  // The golden blob: its one word holds 21 fields of 3 bits.
  Source golden(GetParam(), GoldenBlob());
  ShrunkArrayStorage storage;
  ASSERT_TRUE(storage.Load(golden.get()));
  EXPECT_EQ(storage.ReadableValues(), 21);
  uint32 value = 99;
  EXPECT_TRUE(storage.Get(20, &value));
  LogCapture log;
  EXPECT_FALSE(storage.Get(21, &value));
  EXPECT_THAT(log.text(), HasSubstr("Packed value 21 lies outside"));

  // Every value set, read in ascending order without its count: the first
  // read finds every value the words hold, so that each later one is read
  // without checking the key again from value 0.
  for (const std::vector<uint32>& values : ValueSets()) {
    SCOPED_TRACE(values.size());
    ShrunkArrayStorage built;
    built.Build(values);
    Source source(GetParam(),
                  Saved([&](tts::FileResource* f) { return built.Save(f); }));
    ShrunkArrayStorage loaded;
    ASSERT_TRUE(loaded.Load(source.get()));
    if (loaded.num_words() == 0) continue;  // no words: nothing to read
    ASSERT_TRUE(loaded.Get(0, &value));
    const int64 readable = loaded.ReadableValues();
    EXPECT_GE(readable, static_cast<int64>(values.size()));
    for (uint32 i = 0; i < values.size(); ++i) {
      ASSERT_TRUE(loaded.Get(i, &value));
      EXPECT_EQ(value, values[i]);
    }
    EXPECT_EQ(loaded.ReadableValues(), readable);
  }
}

TEST(ShrunkArrayStorageOwnershipTest, ReloadingAfterMappingOwnsNewWords) {
  Source memory(Kind::kMemory, GoldenBlob());
  Source stdio(Kind::kStdio, GoldenBlob());
  ShrunkArrayStorage storage;
  ASSERT_TRUE(storage.Load(memory.get()));
  EXPECT_FALSE(storage.owns_words());
  ASSERT_TRUE(storage.Load(stdio.get()));
  EXPECT_TRUE(storage.owns_words());
  ASSERT_TRUE(storage.Load((memory->Rewind(), memory.get())));
  storage.Build(std::vector<uint32>{1, 2, 3});
  EXPECT_TRUE(storage.owns_words());
  uint32 value;
  ASSERT_TRUE(storage.Get(2, &value));
  EXPECT_EQ(value, 3u);
  storage.Clear();
  EXPECT_FALSE(storage.Get(0, &value));
}

// A stream that cannot tell its size: the word count is not checked before
// the words are read, so they are read before any storage is sized by it.
TEST(ShrunkArrayStorageStreamTest, StreamOfUnknownSize) {
  fuzz::StreamResource golden(GoldenBlob().data(), GoldenBlob().size());
  ShrunkArrayStorage storage;
  ASSERT_TRUE(storage.Load(&golden, 4));
  uint32 value = 0;
  ASSERT_TRUE(storage.Get(3, &value));
  EXPECT_EQ(value, 4u);

  // The largest count (32 GiB of words) with one word behind it.
  const std::string lying =
      GoldenBlob().substr(0, 16) + Le32(0xFFFFFFFF) + GoldenBlob().substr(20);
  fuzz::StreamResource stream(lying.data(), lying.size());
  LogCapture log;
  EXPECT_FALSE(storage.Load(&stream));
  EXPECT_THAT(log.text(), HasSubstr("Failed to read values!"));
  EXPECT_FALSE(storage.Get(0, &value));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
