/*
 * Checks the string-to-string trie through its public calls and its saved bytes. The plain tests
 * cover what Build demands of the added pairs, how values are shared and how empty ones behave.
 * The parameterized tests save a map, load it from a stdio or a memory source, and then do the
 * same with cut or overwritten blobs, where the earlier contents must survive.
 */
#include "zovoru/kelvo/engine/common/core/marisa_string_trie.h"

#include <cstring>
#include <map>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::HasSubstr;
using testutil::Kind;
using testutil::LogCapture;
using testutil::SaveToBytes;
using testutil::Source;

const int kLevel = MarisaDictionary::MAXIMUM;

std::string BlobOf(const MarisaStringTrie& trie) {
  return SaveToBytes([&](tts::FileResource* out) { return trie.Save(out); });
}

uint32 Word(const std::string& bytes, size_t at) {
  uint32 v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// 300 keys share 37 values, so many keys point at one value id: key1 and key38 both give value1.
std::map<std::string, std::string> Entries() {
  std::map<std::string, std::string> entries;
  for (int i = 0; i < 300; ++i) {
    entries["key" + std::to_string(i)] = "value" + std::to_string(i % 37);
  }
  return entries;
}

void ExpectHolds(const MarisaStringTrie& trie,
                 const std::map<std::string, std::string>& entries) {
  for (const auto& e : entries) {
    std::string value;
    ASSERT_TRUE(trie.Find(e.first, &value)) << e.first;
    EXPECT_EQ(value, e.second);
  }
  // A missing key must leave the output string as it was.
  std::string value = "kept";
  EXPECT_FALSE(trie.Find("absent", &value));
  EXPECT_EQ(value, "kept");
}

// Without Reserve or Add there is no pair list and Build refuses; an empty list is enough for it
// to succeed.
TEST(MarisaStringTrieTest, NeedsDataOrReserve) {
  MarisaStringTrie trie;
  {
    LogCapture log;
    EXPECT_FALSE(trie.Build(kLevel));
    EXPECT_THAT(log.Errors(), HasSubstr("] No data to build from!"));
  }
  trie.Reserve(10);
  ASSERT_TRUE(trie.Build(kLevel));
  std::string value;
  EXPECT_FALSE(trie.Find("", &value));
  // The empty trie: an empty key-value trie blob and an empty dictionary.
  const std::string blob = BlobOf(trie);
  EXPECT_EQ(blob.size(), 28u + 4u);
}

// The two uses of x share one id, and the empty string takes an id of its own, so x, y and the
// empty string make three.
TEST(MarisaStringTrieTest, SharedValuesAreStoredOnce) {
  MarisaStringTrie trie;
  trie.Add("a", "x");
  trie.Add("b", "x");
  trie.Add("c", "y");
  trie.Add("e", "");
  ASSERT_TRUE(trie.Build(kLevel));
  ExpectHolds(trie, {{"a", "x"}, {"b", "x"}, {"c", "y"}});
  // An empty value is stored but not reported.
  std::string value;
  EXPECT_FALSE(trie.Find("e", &value));

  // The value dictionary after the key trie holds three distinct values.
  const std::string blob = BlobOf(trie);
  Source source(Kind::kMemory, blob, 0);
  // The key trie's first field is its full length, which is also the offset where the value
  // dictionary begins.
  ASSERT_TRUE(source->Seek(0, Word(blob, 0)));
  MarisaDictionary values;
  ASSERT_TRUE(values.Load(source.get()));
  EXPECT_EQ(values.Size(), 3u);
  EXPECT_EQ(source->Tell(), static_cast<int64>(blob.size()));
}

// With only id 0 to store, the packed ids need no words. Find must still read that as id 0 and not
// as a miss.
TEST(MarisaStringTrieTest, OneValueForEveryKey) {
  // Every key maps to value id 0.
  const std::map<std::string, std::string> entries = {
      {"a", "same"}, {"b", "same"}, {"c", "same"}};
  MarisaStringTrie trie;
  ASSERT_TRUE(trie.Build(entries, kLevel));
  ExpectHolds(trie, entries);
  Source source(Kind::kStdio, BlobOf(trie), 0);
  MarisaStringTrie loaded;
  ASSERT_TRUE(loaded.Load(source.get()));
  ExpectHolds(loaded, entries);
}

// The first Build sees two added keys for two pairs and passes, and the later pair wins.
TEST(MarisaStringTrieTest, RepeatedKeysAndLateReserve) {
  MarisaStringTrie trie;
  trie.Add("k", "first");
  trie.Add("k", "second");
  ASSERT_TRUE(trie.Build(kLevel));
  std::string value;
  ASSERT_TRUE(trie.Find("k", &value));
  EXPECT_EQ(value, "second");
  {
    // The key dictionary now counts one key for two pairs.
    LogCapture log;
    EXPECT_FALSE(trie.Build(kLevel));
    EXPECT_THAT(log.Errors(), HasSubstr("] Invalid number of keys!"));
  }

  MarisaStringTrie late;
  late.Add("a", "x");
  // Reserve swaps in an empty pair list while the key a stays in the dictionary, so Build compares
  // 0 pairs with 1 key.
  late.Reserve(4);
  LogCapture log;
  EXPECT_FALSE(late.Build(kLevel));
  EXPECT_THAT(log.Errors(), HasSubstr("] Invalid number of keys!"));
}

class MarisaStringTrieStoreTest : public ::testing::TestWithParam<Kind> {};

// The extra bytes around the blob show that loading begins at the current position and ends right
// after the value dictionary.
TEST_P(MarisaStringTrieStoreTest, RoundTrip) {
  const std::map<std::string, std::string> entries = Entries();
  MarisaStringTrie trie;
  ASSERT_TRUE(trie.Build(entries, kLevel));
  const std::string blob = BlobOf(trie);
  Source source(GetParam(), "HEAD" + blob + "TAIL", 0);
  ASSERT_TRUE(source->Seek(0, 4));
  MarisaStringTrie loaded;
  ASSERT_TRUE(loaded.Load(source.get()));
  EXPECT_EQ(source->Tell(), static_cast<int64>(4 + blob.size()));
  ExpectHolds(loaded, entries);
  EXPECT_EQ(BlobOf(loaded), blob);

  loaded.Clear();
  std::string value;
  EXPECT_FALSE(loaded.Find("key1", &value));
}

TEST_P(MarisaStringTrieStoreTest, DamagedBlobsFailAndKeepTheTrie) {
  MarisaStringTrie original;
  ASSERT_TRUE(original.Build(Entries(), kLevel));
  const std::string blob = BlobOf(original);
  const uint32 key_trie = Word(blob, 0);

  struct Case {
    std::string bytes;
    const char* message;
  };
  std::vector<Case> cases;
  // A cut inside the key trie fails there. A cut exactly at its end leaves the keys whole and the
  // values missing, so it counts as a value failure.
  for (size_t cut = 0; cut < blob.size(); cut += 97) {
    cases.push_back({blob.substr(0, cut),
                     cut < key_trie ? "] Failed to load key trie!"
                                    : "] Failed to load values dict!"});
  }
  // The steps of 97 can miss the very end, so losing just the last byte is tried separately.
  cases.push_back(
      {blob.substr(0, blob.size() - 1), "] Failed to load values dict!"});
  std::string garbage = blob;
  // Starts 4 bytes in, past the dictionary's length field, so the length still fits and the image
  // itself has to be rejected.
  for (size_t i = key_trie + 4; i < key_trie + 20; ++i) garbage[i] = '\x5a';
  cases.push_back({garbage, "] Failed to load values dict!"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    MarisaStringTrie trie;
    trie.Add("old", "value");
    ASSERT_TRUE(trie.Build(kLevel));
    Source source(GetParam(), c.bytes, 0);
    LogCapture log;
    EXPECT_FALSE(trie.Load(source.get()));
    EXPECT_THAT(log.Errors(), HasSubstr(c.message));
    // Even when the keys loaded well and only the values failed, the old pair must still be found,
    // so neither half may be replaced early.
    ExpectHolds(trie, {{"old", "value"}});
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MarisaStringTrieStoreTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         testutil::KindName);

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
