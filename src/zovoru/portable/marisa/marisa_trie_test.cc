#include "zovoru/portable/marisa/marisa_trie.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace zovoru {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::UnorderedElementsAre;

std::unique_ptr<MarisaTrie> Build(const std::vector<std::string>& keys) {
  std::unique_ptr<MarisaTrie> trie(MarisaTrie::Build(keys));
  EXPECT_NE(trie, nullptr);
  return trie;
}

TEST(MarisaTrieTest, LookupAndRestore) {
  const std::vector<std::string> keys = {"apple", "app", "banana",
                                         std::string("a\0b", 3), ""};
  auto trie = Build(keys);
  ASSERT_EQ(trie->NumKeys(), 5);
  std::vector<bool> seen(5, false);
  for (const std::string& key : keys) {
    const uint32 id = trie->Lookup(key);
    ASSERT_LT(id, 5u) << key;
    EXPECT_FALSE(seen[id]);
    seen[id] = true;
    EXPECT_EQ(trie->RestoreKey(id), key);
  }
  EXPECT_EQ(trie->Lookup("ap"), MarisaTrie::NotFoundId());
  EXPECT_EQ(trie->Lookup("a"), 4294967295u);
  EXPECT_EQ(trie->RestoreKey(5), "");
  EXPECT_EQ(trie->RestoreKey(MarisaTrie::NotFoundId()), "");
}

TEST(MarisaTrieTest, EmptyTrieGivesNeutralResults) {
  std::unique_ptr<MarisaTrie> trie(MarisaTrie::CreateEmpty());
  ASSERT_NE(trie, nullptr);
  EXPECT_EQ(trie->NumKeys(), 0);
  EXPECT_EQ(trie->Lookup("a"), MarisaTrie::NotFoundId());
  EXPECT_EQ(trie->RestoreKey(0), "");
  std::vector<uint32> ids = {7};
  EXPECT_EQ(trie->PredictiveSearch("", &ids, nullptr), 0);
  EXPECT_THAT(ids, testing::ElementsAre(7u));
  std::string out = "unchanged";
  EXPECT_FALSE(trie->FindLongestPrefix("abc", &out));
  EXPECT_FALSE(trie->WriteToString(&out));
  EXPECT_EQ(out, "unchanged");
}

TEST(MarisaTrieTest, FindLongestPrefix) {
  auto trie = Build({"a", "abc"});
  const struct {
    const char* query;
    bool found;
    const char* output;
  } kCases[] = {
      {"abd", true, "a"},  {"abcd", true, "abc"}, {"abc", true, "abc"},
      {"b", false, "old"}, {"", false, "old"},
  };
  for (const auto& c : kCases) {
    std::string out = "old";
    EXPECT_EQ(trie->FindLongestPrefix(c.query, &out), c.found) << c.query;
    EXPECT_EQ(out, c.output) << c.query;
  }
  // The output may be the query itself.
  std::string query = "abcde";
  EXPECT_TRUE(trie->FindLongestPrefix(query, &query));
  EXPECT_EQ(query, "abc");
}

TEST(MarisaTrieTest, PredictiveSearch) {
  auto trie = Build({"ab", "abc", "b"});
  std::vector<uint32> ids = {99};  // appended to
  std::vector<std::string> keys;
  EXPECT_EQ(trie->PredictiveSearch("ab", &ids, &keys), 2);
  EXPECT_THAT(keys, UnorderedElementsAre("ab", "abc"));
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], 99u);
  EXPECT_THAT(std::vector<uint32>(ids.begin() + 1, ids.end()),
              UnorderedElementsAre(trie->Lookup("ab"), trie->Lookup("abc")));

  ids.clear();
  EXPECT_EQ(trie->PredictiveSearch("", &ids, nullptr), 3);
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(trie->PredictiveSearch("c", &ids, nullptr), 0);
  EXPECT_EQ(ids.size(), 3u);
}

// Tries large enough that every bit vector spans many 512-bit blocks of
// its rank and select indexes, which the check recomputes.
TEST(MarisaTrieTest, SerialisedFormRoundTrips) {
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) {
    keys.push_back("key" + std::to_string(i * 37) + std::string(i % 7, 'x'));
  }
  for (int flags : {0, 1, 0x2000 | 2, 5}) {
    SCOPED_TRACE(flags);
    std::unique_ptr<MarisaTrie> trie(MarisaTrie::Build(keys, flags));
    ASSERT_NE(trie, nullptr);
    std::string bytes;
    ASSERT_TRUE(trie->WriteToString(&bytes));

    std::unique_ptr<MarisaTrie> read(MarisaTrie::ReadFromStream(bytes));
    ASSERT_NE(read, nullptr);
    std::unique_ptr<MarisaTrie> mapped(
        MarisaTrie::MapFromMemory(bytes.data(), bytes.size()));
    ASSERT_NE(mapped, nullptr);
    ASSERT_EQ(read->NumKeys(), 5000);
    ASSERT_EQ(mapped->NumKeys(), 5000);
    for (const std::string& key : keys) {
      const uint32 id = trie->Lookup(key);
      ASSERT_NE(id, MarisaTrie::NotFoundId());
      EXPECT_EQ(read->Lookup(key), id);
      EXPECT_EQ(mapped->Lookup(key), id);
    }
  }
}

// A read or a map of a trie under bounds from nothing up: one that the
// bound refuses frees what it took (the library, which does not survive a
// refused allocation, is asked of the bound before it starts), and one
// within it reads the whole trie.
TEST(MarisaTrieTest, ReadsRefusedAnywhereFreeWhatTheyTook) {
  std::vector<std::string> keys;
  for (int i = 0; i < 3000; ++i) keys.push_back("k" + std::to_string(i * 37));
  std::string bytes;
  ASSERT_TRUE(Build(keys)->WriteToString(&bytes));
  // An image that is not 8-byte aligned is copied before it is mapped.
  std::string shifted = " " + bytes;
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    int refused = 0;
    int read = 0;
    for (int64_t bound = 0; bound < (int64_t{8} << 20);
         bound = bound * 3 / 2 + 1024) {
      SCOPED_TRACE(bound);
      zovoru::LoadMemoryScope around(
          zovoru::LoadBound::Fixed("the test", int64_t{1} << 40));
      const int64_t before = around.live_bytes();
      std::unique_ptr<MarisaTrie> trie;
      ::testing::internal::CaptureStderr();
      std::string refusal;
      const bool within = zovoru::RunWithinLoadBound(
          zovoru::LoadBound::Fixed("the trie", bound),
          [&] {
            trie.reset(way == 0   ? MarisaTrie::ReadFromStream(bytes)
                       : way == 1 ? MarisaTrie::MapFromMemory(bytes.data(),
                                                              bytes.size())
                                  : MarisaTrie::MapFromMemory(
                                        shifted.data() + 1, bytes.size()));
          },
          &refusal);
      ::testing::internal::GetCapturedStderr();
      std::string().swap(refusal);
      if (within) {
        ASSERT_NE(trie, nullptr);
        EXPECT_EQ(trie->NumKeys(), 3000);
        ++read;
        continue;
      }
      ++refused;
      trie.reset();
      around.Close();
      EXPECT_EQ(around.live_bytes(), before);
    }
    EXPECT_GT(refused, 2);
    EXPECT_GT(read, 0);
  }
}

TEST(MarisaTrieTest, LibraryErrorsBecomeRecordsAndNull) {
  std::mt19937 random(7);
  std::string junk(256, '\0');
  for (char& c : junk) c = static_cast<char>(random());
  std::string image;
  {
    auto trie = Build({"one", "two", "three"});
    ASSERT_TRUE(trie->WriteToString(&image));
  }
  const std::string truncated = image.substr(0, image.size() / 2);
  // Damaged images are refused by the structural check before the library
  // sees them; the record says what is wrong.
  const std::string kPrefix =
      "\\[ERROR\\]native : marisa_trie.cc:[0-9]+ trie image";

  testing::internal::CaptureStderr();
  EXPECT_EQ(MarisaTrie::ReadFromStream(junk), nullptr);
  EXPECT_THAT(
      testing::internal::GetCapturedStderr(),
      MatchesRegex(kPrefix + ": bad header: failed to read from stream\n"));

  testing::internal::CaptureStderr();
  EXPECT_EQ(MarisaTrie::ReadFromStream(truncated), nullptr);
  EXPECT_THAT(
      testing::internal::GetCapturedStderr(),
      MatchesRegex(kPrefix + ".* truncated: failed to read from stream\n"));

  testing::internal::CaptureStderr();
  EXPECT_EQ(MarisaTrie::ReadFromStream(""), nullptr);
  EXPECT_EQ(MarisaTrie::MapFromMemory(truncated.data(), truncated.size()),
            nullptr);
  EXPECT_EQ(MarisaTrie::MapFromMemory(junk.data(), junk.size()), nullptr);
  EXPECT_EQ(MarisaTrie::MapFromMemory(nullptr, 0), nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("bad header: failed to read from stream\n"));
  EXPECT_THAT(log, HasSubstr(": failed to read from map\n"));

  // What the check lets through, the library may still refuse: its own
  // errors become records too. A configuration the library does not know
  // is found only by the library.
  std::string bad_flags = image;
  bad_flags[bad_flags.size() - 2] = 0x7F;
  testing::internal::CaptureStderr();
  EXPECT_EQ(MarisaTrie::ReadFromStream(bad_flags), nullptr);
  EXPECT_THAT(
      testing::internal::GetCapturedStderr(),
      MatchesRegex("\\[ERROR\\]native : marisa_trie.cc:[0-9]+ .+:[0-9]+\\] "
                   "MARISA_[A-Z]+_ERROR: failed to read from stream\n"));

  // Both tail modes at once (0x1000 | 0x2000) is not a valid configuration.
  testing::internal::CaptureStderr();
  EXPECT_EQ(MarisaTrie::Build({"a"}, 0x3000), nullptr);
  EXPECT_EQ(MarisaTrie::Build({"a"}, 1 << 24), nullptr);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("] MARISA_CODE_ERROR: failed to build\n"));
}

// An image stored at a 4-byte offset is copied rather than mapped in place;
// ids past the end restore as "".
TEST(MarisaTrieTest, MisalignedImagesAndIdsOutOfRange) {
  const std::vector<std::string> keys = {"one", "two", "three", "thirty"};
  std::string image;
  ASSERT_TRUE(Build(keys)->WriteToString(&image));
  std::vector<uint64> buffer(image.size() / 8 + 2);
  char* misaligned = reinterpret_cast<char*>(buffer.data()) + 4;
  std::memcpy(misaligned, image.data(), image.size());
  std::unique_ptr<MarisaTrie> trie(
      MarisaTrie::MapFromMemory(misaligned, image.size()));
  ASSERT_NE(trie, nullptr);
  for (const std::string& key : keys) {
    const uint32 id = trie->Lookup(key);
    ASSERT_LT(id, 4u);
    EXPECT_EQ(trie->RestoreKey(id), key);
  }
  for (uint32 id : {4u, 5u, 1000u, 0xFFFFFFFEu}) {
    EXPECT_EQ(trie->RestoreKey(id), "") << id;
  }
}

// Every single-bit change of a small image is refused, or gives a trie that
// answers every query without crashing (the library itself checks
// nothing: hundreds of such images were once accepted and then crashed).
TEST(MarisaTrieTest, DamagedImagesAreRefusedOrBehave) {
  const std::vector<std::string> keys = {"apple", "app", "banana"};
  for (int flags : {0, 1, 0x2000 | 2}) {
    std::string image;
    ASSERT_TRUE(Build(keys)->WriteToString(&image));
    if (flags != 0) {
      std::unique_ptr<MarisaTrie> built(MarisaTrie::Build(keys, flags));
      ASSERT_NE(built, nullptr);
      ASSERT_TRUE(built->WriteToString(&image));
    }
    int accepted = 0;
    testing::internal::CaptureStderr();
    for (size_t bit = 0; bit < 8 * image.size(); ++bit) {
      std::string damaged = image;
      damaged[bit / 8] ^= static_cast<char>(1 << (bit % 8));
      std::vector<uint64> aligned(damaged.size() / 8 + 1);
      std::memcpy(aligned.data(), damaged.data(), damaged.size());
      std::unique_ptr<MarisaTrie> trie(
          MarisaTrie::MapFromMemory(aligned.data(), damaged.size()));
      std::unique_ptr<MarisaTrie> read(MarisaTrie::ReadFromStream(damaged));
      EXPECT_EQ(trie == nullptr, read == nullptr) << bit;
      if (trie == nullptr) continue;
      ++accepted;
      for (const std::string& key : keys) {
        const uint32 id = trie->Lookup(key);
        if (id != MarisaTrie::NotFoundId()) trie->RestoreKey(id);
        std::string prefix;
        trie->FindLongestPrefix(key + "x", &prefix);
        std::vector<uint32> ids;
        trie->PredictiveSearch(key.substr(0, 1), &ids, nullptr);
      }
      for (int id = 0; id <= trie->NumKeys(); ++id) trie->RestoreKey(id);
      std::vector<uint32> ids;
      std::vector<std::string> found;
      trie->PredictiveSearch("", &ids, &found);
      EXPECT_LE(found.size(), static_cast<size_t>(trie->NumKeys()));
    }
    testing::internal::GetCapturedStderr();
    // Flips in bytes the library never reads (padding, unused cache
    // entries) and in labels are harmless and accepted; the rest refused.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, static_cast<int>(8 * image.size()));
  }
}

// A link-extras count so large that its size in bits wraps past 64 bits
// must not pass for one that fits the stored units.
TEST(MarisaTrieTest, HugeLinkExtrasCountIsRefused) {
  // One trie level with a tail longer than 256 bytes, so that links need
  // extras.
  std::vector<std::string> keys;
  for (int i = 0; i < 40; ++i) {
    keys.push_back(std::string(1, 'a' + i % 26) + std::to_string(i) +
                   "_a_long_unshared_suffix");
  }
  std::unique_ptr<MarisaTrie> trie(MarisaTrie::Build(keys, 1));
  ASSERT_NE(trie, nullptr);
  std::string image;
  ASSERT_TRUE(trie->WriteToString(&image));
  // The extras' width, mask and count: 32, 32 and 64 bits.
  size_t at = std::string::npos;
  for (size_t p = 16; p + 16 <= image.size(); p += 8) {
    uint32 width, mask;
    uint64 count;
    std::memcpy(&width, &image[p], 4);
    std::memcpy(&mask, &image[p + 4], 4);
    std::memcpy(&count, &image[p + 8], 8);
    if (width >= 1 && width < 32 && mask == (1u << width) - 1 && count > 0 &&
        count < 100) {
      at = p;
      break;
    }
  }
  ASSERT_NE(at, std::string::npos);
  // A width of 4 and a count of 2^62: 2^64 bits, which wraps to 0.
  const uint32 width = 4, mask = 15;
  const uint64 count = uint64{1} << 62;
  std::memcpy(&image[at], &width, 4);
  std::memcpy(&image[at + 4], &mask, 4);
  std::memcpy(&image[at + 8], &count, 8);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MarisaTrie::ReadFromStream(image), nullptr);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("malformed link extras"));
}

}  // namespace
}  // namespace zovoru
