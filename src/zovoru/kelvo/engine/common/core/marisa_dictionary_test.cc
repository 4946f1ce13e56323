/*
 * Tests the dictionary's lookups, its stored form and its behaviour on damaged input. The plain
 * tests cover building, ids and prefix searches in memory. The parameterised ones load blobs from
 * a stdio and from a memory resource, because Load copies the image in one case and maps it in the
 * other. Most failure tests first build a small working trie and then check that it still answers
 * after the refused Build or Load.
 */
#include "zovoru/kelvo/engine/common/core/marisa_dictionary.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using testutil::Kind;
using testutil::LogCapture;
using testutil::SaveToBytes;
using testutil::Source;

// The value Find stores on a miss, written out so that the tests pin the number itself.
const uint32 kNotFound = 4294967295u;

std::string BlobOf(const MarisaDictionary& dictionary) {
  return SaveToBytes(
      [&](tts::FileResource* out) { return dictionary.Save(out); });
}

uint32 Word(const std::string& bytes, size_t at) {
  // The copy works at any offset, aligned or not. It takes the bytes in the host's order, which
  // matches the blob on a little-endian machine.
  uint32 v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

std::vector<std::string> ManyKeys() {
  std::vector<std::string> keys;
  // The shared start and the overlapping digits give the trie common prefixes to fold, and some
  // keys are prefixes of others, such as key7 and key70.
  for (int i = 0; i < 300; ++i) keys.push_back("key" + std::to_string(i * 7));
  keys.push_back("a");
  // The explicit length of 8 keeps the zero byte and what follows; without it the string would end
  // after three letters.
  keys.push_back(std::string("nul\0byte", 8));
  return keys;
}

void ExpectAnswersAll(const MarisaDictionary& d,
                      const std::vector<std::string>& keys) {
  // As many distinct ids as keys, with the largest equal to the count minus 1, proves that the ids
  // are exactly 0 to count - 1. This needs a list that is not empty, has no duplicates and names
  // every key of the dictionary.
  std::set<uint32> ids;
  for (const std::string& key : keys) {
    uint32 id = kNotFound;
    ASSERT_TRUE(d.Find(key, &id)) << key;
    std::string restored;
    ASSERT_TRUE(d.Restore(id, &restored));
    EXPECT_EQ(restored, key);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), keys.size());
  EXPECT_EQ(*ids.rbegin(), keys.size() - 1);
  EXPECT_FALSE(d.Contains("absent"));
}

TEST(MarisaDictionaryTest, NewDictionary) {
  MarisaDictionary d;
  EXPECT_EQ(d.Size(), 0u);
  // The outputs start with recognisable values, since without a trie Find and Restore must leave
  // them untouched, while PredictiveSearch must empty its vectors.
  uint32 id = 17;
  EXPECT_FALSE(d.Find("a", &id));
  EXPECT_EQ(id, 17u);
  std::string key = "kept";
  EXPECT_FALSE(d.Restore(0, &key));
  EXPECT_EQ(key, "kept");
  EXPECT_FALSE(d.FindLongestPrefix("abc", &key));
  std::vector<std::string> keys = {"x"};
  std::vector<uint32> ids = {1};
  EXPECT_EQ(d.PredictiveSearch("", &keys, &ids), 0u);
  EXPECT_TRUE(keys.empty() && ids.empty());
  EXPECT_EQ(d.SerializedSize(), 4u);
  // Building without keys builds nothing.
  EXPECT_TRUE(d.Build(MarisaDictionary::MAXIMUM));
  EXPECT_FALSE(d.Contains("a"));
  EXPECT_EQ(BlobOf(d), std::string(4, '\0'));
}

TEST(MarisaDictionaryTest, IdsRestoreAndMisses) {
  MarisaDictionary d;
  d.Reserve(3);
  d.AddKey("b");
  d.AddKey("a");
  d.AddKey("b");
  // Before Build the size counts pending keys with the duplicate b, which gives 3; afterwards it
  // counts the trie's distinct keys, which gives 2.
  EXPECT_EQ(d.Size(), 3u);
  EXPECT_THAT(d.pending_keys(), ElementsAre("b", "a", "b"));
  ASSERT_TRUE(d.Build(MarisaDictionary::MAXIMUM));
  EXPECT_EQ(d.Size(), 2u);
  ExpectAnswersAll(d, {"a", "b"});
  uint32 id = 0;
  EXPECT_FALSE(d.Find("c", &id));
  EXPECT_EQ(id, kNotFound);
  std::string key = "x";
  // The valid ids are 0 and 1, so 2 is the first invalid one. Unlike the case without a trie, the
  // output is overwritten here.
  EXPECT_FALSE(d.Restore(2, &key));
  EXPECT_EQ(key, "");
  // Pending keys stay: a later Build takes the new key as well.
  d.AddKey("c");
  ASSERT_TRUE(d.Build(MarisaDictionary::MAXIMUM));
  ExpectAnswersAll(d, {"a", "b", "c"});
}

TEST(MarisaDictionaryTest, EmptyKeyIsFoundButRestoresAsFalse) {
  MarisaDictionary d;
  d.AddKey("");
  d.AddKey("z");
  ASSERT_TRUE(d.Build(MarisaDictionary::MAXIMUM));
  uint32 id;
  // Find reports the empty key as present, so a caller has to use Find, not the result of Restore,
  // to learn whether it exists.
  ASSERT_TRUE(d.Find("", &id));
  std::string key = "x";
  EXPECT_FALSE(d.Restore(id, &key));
  EXPECT_EQ(key, "");
}

TEST(MarisaDictionaryTest, PrefixSearches) {
  MarisaDictionary d;
  for (const char* k : {"ab", "abcd", "b", "abx"}) d.AddKey(k);
  ASSERT_TRUE(d.Build(MarisaDictionary::MAXIMUM));
  std::string prefix;
  // The key abcd differs from the query at its fourth letter, so the search falls back to the
  // shorter ab.
  ASSERT_TRUE(d.FindLongestPrefix("abcx", &prefix));
  EXPECT_EQ(prefix, "ab");
  ASSERT_TRUE(d.FindLongestPrefix("abcde", &prefix));
  EXPECT_EQ(prefix, "abcd");
  EXPECT_FALSE(d.FindLongestPrefix("c", &prefix));

  std::vector<std::string> keys = {"stale"};
  std::vector<uint32> ids = {99};
  EXPECT_EQ(d.PredictiveSearch("ab", &keys, &ids), 3u);
  EXPECT_THAT(keys, UnorderedElementsAre("ab", "abcd", "abx"));
  ASSERT_EQ(ids.size(), 3u);
  // The order of the results is left open, but each id must belong to the key at the same index.
  for (size_t i = 0; i < 3; ++i) {
    uint32 id;
    ASSERT_TRUE(d.Find(keys[i], &id));
    EXPECT_EQ(ids[i], id);
  }
}

TEST(MarisaDictionaryTest, FailedBuildKeepsTheWorkingTrie) {
  MarisaDictionary d;
  d.AddKey("a");
  ASSERT_TRUE(d.Build(MarisaDictionary::MAXIMUM));
  const uint32 size = d.SerializedSize();
  const std::string blob = BlobOf(d);
  // The new pending key makes a wrongly installed trie visible: it would answer for b and have a
  // size of 2.
  d.AddKey("b");
  {
    LogCapture log;
    // Flags the trie library does not know make its build fail.
    EXPECT_FALSE(d.Build(0x40000000));
    EXPECT_THAT(log.Errors(), HasSubstr("] Failed to build trie!"));
  }
  EXPECT_TRUE(d.Contains("a"));
  EXPECT_FALSE(d.Contains("b"));
  EXPECT_EQ(d.Size(), 1u);
  EXPECT_EQ(d.SerializedSize(), size);
  EXPECT_EQ(BlobOf(d), blob);
}

class MarisaDictionaryStoreTest : public ::testing::TestWithParam<Kind> {};

TEST_P(MarisaDictionaryStoreTest, RoundTripKeepsPositionsAndPadding) {
  const std::vector<std::string> keys = ManyKeys();
  MarisaDictionary d;
  for (const std::string& k : keys) d.AddKey(k);
  ASSERT_TRUE(d.Build(MarisaDictionary::MAXIMUM));
  const std::string blob = BlobOf(d);
  ASSERT_EQ(blob.size(), d.SerializedSize());
  ASSERT_EQ(blob.size() % 4, 0u);
  const uint32 image = Word(blob, 0);
  // The last term pads the image to a multiple of 4: lengths that leave 1, 2 or 3 bytes over get
  // 3, 2 or 1 zero bytes, and a multiple of 4 gets none.
  EXPECT_EQ(blob.size(), 4 + image + (4 - image % 4) % 4);
  EXPECT_EQ(blob.substr(4 + image), std::string(blob.size() - 4 - image, '\0'));

  // The blob between a leading word and a trailing marker.
  const std::string file = "HEAD" + blob + "TAIL";
  Source source(GetParam(), file, 0);
  ASSERT_TRUE(source->Seek(0, 4));
  MarisaDictionary loaded;
  ASSERT_TRUE(loaded.Load(source.get()));
  // The position must end exactly at the trailing marker, so that whatever follows the blob in a
  // larger file can be read next.
  EXPECT_EQ(source->Tell(), static_cast<int64>(4 + blob.size()));
  EXPECT_EQ(loaded.Size(), keys.size());
  EXPECT_EQ(loaded.SerializedSize(), blob.size());
  ExpectAnswersAll(loaded, keys);
  uint32 id_built, id_loaded;
  ASSERT_TRUE(d.Find("key7", &id_built));
  ASSERT_TRUE(loaded.Find("key7", &id_loaded));
  // Ids survive the round trip, which matters to data that is stored by id beside the dictionary.
  EXPECT_EQ(id_built, id_loaded);
  // A loaded dictionary saves the same blob.
  EXPECT_EQ(BlobOf(loaded), blob);
}

TEST_P(MarisaDictionaryStoreTest, PaddingFollowsTheImageLength) {
  // The library writes images in whole 8-byte units; one that carries extra
  // bytes after the trie shows the padding at work.
  MarisaDictionary d;
  d.AddKey("q");
  ASSERT_TRUE(d.Build(MarisaDictionary::MAXIMUM));
  const std::string blob = BlobOf(d);
  const std::string image = blob.substr(4, Word(blob, 0));
  // From an image whose length is a multiple of 8, the extra bytes 1, 2, 3 and 4 need a padding of
  // 3, 2, 1 and 0, so all four cases are met.
  for (uint32 extra = 1; extra <= 4; ++extra) {
    SCOPED_TRACE(extra);
    const uint32 size = image.size() + extra;
    const uint32 padding = (4 - size % 4) % 4;
    std::string padded(4, '\0');
    std::memcpy(&padded[0], &size, 4);
    padded += image + std::string(extra + padding, '\0');
    // The trailing letter shows that Load stops after the padding and does not run to the end of
    // the resource.
    Source source(GetParam(), padded + "X", 0);
    MarisaDictionary loaded;
    ASSERT_TRUE(loaded.Load(source.get()));
    EXPECT_EQ(source->Tell(), static_cast<int64>(padded.size()));
    EXPECT_EQ(loaded.SerializedSize(), padded.size());
    EXPECT_TRUE(loaded.Contains("q"));
    // Without its padding the blob is cut short.
    Source cut(GetParam(), padded.substr(0, 4 + size), 0);
    LogCapture log;
    // With 4 extra bytes there is no padding to cut off, so that blob is complete and loads; the
    // other three are refused.
    EXPECT_EQ(loaded.Load(cut.get()), padding == 0);
  }
}

TEST_P(MarisaDictionaryStoreTest, EmptyBlobKeepsWhatIsThere) {
  MarisaDictionary d;
  d.AddKey("kept");
  ASSERT_TRUE(d.Build(MarisaDictionary::MAXIMUM));
  Source source(GetParam(), std::string(4, '\0'), 0);
  ASSERT_TRUE(d.Load(source.get()));
  EXPECT_TRUE(d.Contains("kept"));
  // The size word is consumed even though nothing is replaced.
  EXPECT_EQ(source->Tell(), 4);

  MarisaDictionary fresh;
  Source again(GetParam(), std::string(4, '\0'), 0);
  ASSERT_TRUE(fresh.Load(again.get()));
  EXPECT_EQ(fresh.Size(), 0u);
  EXPECT_FALSE(fresh.Contains("kept"));
}

TEST_P(MarisaDictionaryStoreTest, TruncatedBlobFailsAndKeepsTheTrie) {
  MarisaDictionary original;
  for (const std::string& k : ManyKeys()) original.AddKey(k);
  ASSERT_TRUE(original.Build(MarisaDictionary::MAXIMUM));
  const std::string blob = BlobOf(original);
  // Every length up to 16 is tried, which covers cuts within the size word and at the start of the
  // image. After that steps of 13 keep the test short while still landing on all alignments.
  for (size_t cut = 0; cut < blob.size(); cut += cut < 16 ? 1 : 13) {
    SCOPED_TRACE(cut);
    MarisaDictionary d;
    d.AddKey("old");
    ASSERT_TRUE(d.Build(MarisaDictionary::MAXIMUM));
    Source source(GetParam(), blob.substr(0, cut), 0);
    LogCapture log;
    EXPECT_FALSE(d.Load(source.get()));
    // A single error for each failure shows that Load returns at the first problem instead of
    // going on with partial data.
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_THAT(log.errors()[0], cut < 4
                                     ? HasSubstr("] Failed to read trie size")
                                     : HasSubstr("] Truncated trie image in "));
    EXPECT_TRUE(d.Contains("old"));
    EXPECT_EQ(d.Size(), 1u);
  }
}

TEST_P(MarisaDictionaryStoreTest, CorruptBlobsFailCleanly) {
  MarisaDictionary original;
  for (const std::string& k : ManyKeys()) original.AddKey(k);
  ASSERT_TRUE(original.Build(MarisaDictionary::MAXIMUM));
  const std::string blob = BlobOf(original);

  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  std::string huge = blob;
  // This size is close to 4 GiB and a multiple of 4, so the check of the remaining bytes has to
  // refuse it before memory is taken for it.
  const uint32 big = 0xFFFFFFF0u;
  std::memcpy(&huge[0], &big, 4);
  std::string garbage = blob;
  // Only the first 16 bytes of the image change, and the size stays right, so the refusal must
  // come from the trie library.
  for (size_t i = 4; i < 4 + 16; ++i) garbage[i] = static_cast<char>(0xA5);
  std::string short_size = blob;
  // Half the length still fits in the resource, so the size check passes and the cut image itself
  // has to be rejected.
  const uint32 shorter = Word(blob, 0) / 2;
  std::memcpy(&short_size[0], &shorter, 4);
  const Case cases[] = {
      {"size beyond the file", huge, "] Truncated trie image in "},
      {"image not a trie", garbage, "] Failed to memory map the trie"},
      {"size cuts the image", short_size, "] Failed to memory map the trie"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarisaDictionary d;
    d.AddKey("old");
    ASSERT_TRUE(d.Build(MarisaDictionary::MAXIMUM));
    Source source(GetParam(), c.bytes, 0);
    LogCapture log;
    EXPECT_FALSE(d.Load(source.get()));
    EXPECT_THAT(log.Errors(), HasSubstr(c.message));
    EXPECT_TRUE(d.Contains("old"));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MarisaDictionaryStoreTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         testutil::KindName);

// Every single-bit change of a small dictionary blob fails to load, or loads
// a dictionary that answers every query without crashing: the trie image is
// checked before use (hundreds of such images were once accepted, and then
// crashed Restore).
TEST(MarisaDictionaryDamageTest, EveryBitFlipIsRefusedOrBehaves) {
  const std::vector<std::string> keys = {"apple", "app", "banana"};
  MarisaDictionary original;
  for (const std::string& k : keys) original.AddKey(k);
  ASSERT_TRUE(original.Build(MarisaDictionary::MAXIMUM));
  const std::string blob = BlobOf(original);
  LogCapture log;
  int loaded = 0;
  // The first 32 bits hold the size and are skipped, so each flip lands in the image or its
  // padding.
  for (size_t bit = 32; bit < 8 * blob.size(); ++bit) {
    std::string damaged = blob;
    // Bit 35, for example, is in byte 4 under the mask 8.
    damaged[bit / 8] ^= static_cast<char>(1 << (bit % 8));
    // The source is declared before the dictionary and so destroyed after it, which a trie mapped
    // over its bytes needs.
    Source source(Kind::kMemory, damaged);
    MarisaDictionary d;
    if (!d.Load(source.get())) continue;
    ++loaded;
    for (const std::string& key : keys) {
      uint32 id;
      std::string restored;
      if (d.Find(key, &id)) d.Restore(id, &restored);
      d.FindLongestPrefix(key + "s", &restored);
    }
    // The last round asks for an id one past the end, which must be handled as well.
    for (uint32 id = 0; id <= d.Size(); ++id) {
      std::string restored;
      d.Restore(id, &restored);
    }
    std::vector<std::string> found;
    std::vector<uint32> ids;
    EXPECT_LE(d.PredictiveSearch("", &found, &ids), d.Size());
    log.Clear();
  }
  // Without a single accepted image the queries above would not have run, and the test would prove
  // nothing about them.
  EXPECT_GT(loaded, 0);
}

TEST(MarisaDictionaryTest, ClearForgetsEverything) {
  MarisaDictionary d;
  d.AddKey("a");
  ASSERT_TRUE(d.Build(MarisaDictionary::MAXIMUM));
  d.Clear();
  // Size falls back to the number of pending keys once the trie is gone, so 0 shows that both were
  // dropped.
  EXPECT_EQ(d.Size(), 0u);
  EXPECT_FALSE(d.Contains("a"));
  EXPECT_EQ(d.SerializedSize(), 4u);
  EXPECT_TRUE(d.pending_keys().empty());
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
