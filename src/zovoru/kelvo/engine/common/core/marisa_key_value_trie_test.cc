/*
 * Checks the string-to-integer trie by building small and mid-sized maps, saving them to byte
 * strings and loading those back. Entries, BuiltFrom and ExpectHolds supply a known map, a trie
 * made from it and the lookup check, while Word and SetWord read and patch single length fields in
 * a saved blob. The plain tests cover building, comparing and clearing; the parameterized ones run
 * each load against a stdio and a memory source. The failing loads start from a trie that already
 * holds an entry, so they also show that a rejected blob changes nothing.
 */
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/marisa_key_value_trie-inl.h"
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

// Saves the trie into a string, so that tests can compare, cut or patch the exact stored bytes.
template <typename V>
std::string BlobOf(const MarisaKeyValueTrie<V>& trie) {
  return SaveToBytes([&](tts::FileResource* out) { return trie.Save(out); });
}

// Copies four bytes instead of casting the pointer, so the offset needs no alignment. The bytes
// are taken in host order, which matches the little-endian blob only on a little-endian machine.
uint32 Word(const std::string& bytes, size_t at) {
  uint32 v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

void SetWord(std::string* bytes, size_t at, uint32 v) {
  std::memcpy(&(*bytes)[at], &v, 4);
}

// 997 is prime and i stays below it, so i * 13 % 997 never repeats and the map really has 500
// keys. For i = 1 the entry is w13 with 7919; for i = 13 it is w169 with 102947 % 100000 = 2947.
// Many values exceed 16 bits, so this map suits only the uint32 trie.
std::map<std::string, uint32> Entries() {
  std::map<std::string, uint32> entries;
  for (int i = 0; i < 500; ++i) {
    entries["w" + std::to_string(i * 13 % 997)] = (i * 7919) % 100000;
  }
  return entries;
}

// Returns a new trie that the caller owns.
MarisaKeyValueTrie<uint32>* BuiltFrom(
    const std::map<std::string, uint32>& entries) {
  auto* trie = new MarisaKeyValueTrie<uint32>;
  for (const auto& e : entries) trie->Add(e.first, e.second);
  // EXPECT is used because a failing ASSERT returns without a value, which does not compile in a
  // function that returns a pointer.
  EXPECT_TRUE(trie->Build(kLevel));
  return trie;
}

void ExpectHolds(const MarisaKeyValueTrie<uint32>& trie,
                 const std::map<std::string, uint32>& entries) {
  // Compares the number of distinct keys, so surplus entries are noticed as well as lost ones.
  EXPECT_EQ(trie.Size(), entries.size());
  for (const auto& e : entries) {
    uint32 v = 0;
    ASSERT_TRUE(trie.Find(e.first, &v)) << e.first;
    EXPECT_EQ(v, e.second) << e.first;
  }
  // Find writes its output only on a hit, so the 7 must survive the miss.
  uint32 v = 7;
  EXPECT_FALSE(trie.Find("absent", &v));
  EXPECT_EQ(v, 7u);
}

// Building with nothing added must succeed and give 4 bytes of total, 4 of dictionary length and
// 20 of packed values, 28 in all. The packed part starts at offset 8 and its word count sits 16
// bytes in, hence the read at 24.
TEST(MarisaKeyValueTrieTest, EmptyTrie) {
  MarisaKeyValueTrie<uint32> trie;
  EXPECT_TRUE(trie.Build(kLevel));
  EXPECT_EQ(trie.SerializedSize(), 28u);
  const std::string blob = BlobOf(trie);
  ASSERT_EQ(blob.size(), 28u);
  EXPECT_EQ(Word(blob, 0), 28u);
  EXPECT_EQ(Word(blob, 4), 0u);
  EXPECT_EQ(Word(blob, 24), 0u);
  uint32 v;
  EXPECT_FALSE(trie.Find("", &v));
  EXPECT_EQ(trie.Size(), 0u);
}

// Three entries with two distinct keys give three value slots. The ids are 0 and 1, so the slot at
// 2 is never assigned and keeps its initial 0.
TEST(MarisaKeyValueTrieTest, LastValueWinsAndSpareSlotsAreZero) {
  MarisaKeyValueTrie<uint32> trie;
  trie.Add("a", 1);
  trie.Add("b", 2);
  trie.Add("a", 3);
  ASSERT_TRUE(trie.Build(kLevel));
  uint32 v;
  ASSERT_TRUE(trie.Find("a", &v));
  EXPECT_EQ(v, 3u);
  ASSERT_TRUE(trie.Find("b", &v));
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(trie.Size(), 2u);

  // The packed values: one per added entry, the last one 0.
  const std::string blob = BlobOf(trie);
  // The dictionary blob is a 4-byte length, the image and padding up to a multiple of 4. An image
  // of 10 bytes gives 4 + 10 + 2 = 16, and one of 12 bytes gets no padding.
  const uint32 dictionary = 4 + Word(blob, 4) + (4 - Word(blob, 4) % 4) % 4;
  Source source(Kind::kMemory, blob, 0);
  ASSERT_TRUE(source->Seek(0, 4 + dictionary));
  ShrunkArrayStorage values;
  // Asking for 3 values rather than the 2 keys makes the load confirm that the spare slot is
  // stored too.
  ASSERT_TRUE(values.Load(source.get(), 3));
  std::string key;
  ASSERT_TRUE(trie.Restore(0, &key));
  uint32 first, last;
  ASSERT_TRUE(values.Get(0, &first));
  ASSERT_TRUE(values.Get(2, &last));
  // Which key gets id 0 is the dictionary's choice, so the expected value follows from the
  // restored key.
  EXPECT_EQ(first, key == "a" ? 3u : 2u);
  EXPECT_EQ(last, 0u);
}

// The second Build goes over all three pending keys again and pairs them with the values by
// position. Had the first Build reordered the values into id order, zebra and apple could swap
// theirs here.
TEST(MarisaKeyValueTrieTest, LaterBuildKeepsEntriesPaired) {
  MarisaKeyValueTrie<uint32> trie;
  trie.Add("zebra", 1);
  trie.Add("apple", 2);
  ASSERT_TRUE(trie.Build(kLevel));
  trie.Add("mango", 3);
  ASSERT_TRUE(trie.Build(kLevel));
  ExpectHolds(trie, {{"zebra", 1}, {"apple", 2}, {"mango", 3}});
}

TEST(MarisaKeyValueTrieTest, EqualsAndCopies) {
  const std::map<std::string, uint32> entries = {
      {"x", 1}, {"yy", 2}, {"zzz", 3}};
  // The same entries go in from both ends. Equals walks ids and compares the keys found at each
  // one, so it passes only if the ids do not depend on the order of insertion.
  MarisaKeyValueTrie<uint16> forward, backward;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    forward.Add(it->first, it->second);
  }
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    backward.Add(it->first, it->second);
  }
  ASSERT_TRUE(forward.Build(kLevel));
  ASSERT_TRUE(backward.Build(kLevel));
  EXPECT_TRUE(forward.Equals(backward));

  MarisaKeyValueTrie<uint16> copy;
  ASSERT_TRUE(copy.AddEntriesAndBuild(forward, kLevel));
  EXPECT_TRUE(copy.Equals(forward));

  // The keys are the same as before, so only the value of yy can stop the comparison.
  MarisaKeyValueTrie<uint16> changed;
  for (const auto& e : entries)
    changed.Add(e.first, e.first == "yy" ? 9 : e.second);
  ASSERT_TRUE(changed.Build(kLevel));
  {
    LogCapture log;
    EXPECT_FALSE(forward.Equals(changed));
    // Equals returns at the first difference, so exactly one line is logged.
    ASSERT_EQ(log.infos().size(), 1u);
    EXPECT_THAT(log.infos()[0], HasSubstr("] Values mismatch for key \"yy\"!"));
  }

  MarisaKeyValueTrie<uint16> smaller;
  smaller.Add("x", 1);
  ASSERT_TRUE(smaller.Build(kLevel));
  {
    LogCapture log;
    // Sizes are compared before any entry, so the message gives 3 and 1 and names no key.
    EXPECT_FALSE(forward.Equals(smaller));
    ASSERT_EQ(log.infos().size(), 1u);
    EXPECT_THAT(log.infos()[0], HasSubstr("] Mismatching sizes (3 vs. 1)!"));
  }

  MarisaKeyValueTrie<uint16> empty, target;
  // An empty source returns true before any build, leaving the target as it was.
  EXPECT_TRUE(target.AddEntriesAndBuild(empty, kLevel));
  EXPECT_EQ(target.Size(), 0u);
  EXPECT_TRUE(target.Equals(empty));
}

TEST(MarisaKeyValueTrieTest, ClearGivesTheEmptyBlob) {
  std::unique_ptr<MarisaKeyValueTrie<uint32>> trie(BuiltFrom(Entries()));
  trie->Clear();
  // The recorded size must fall back along with the contents, since Save writes it as the blob's
  // first field.
  EXPECT_EQ(trie->SerializedSize(), 28u);
  EXPECT_EQ(BlobOf(*trie).size(), 28u);
  uint32 v;
  EXPECT_FALSE(trie->Find("w0", &v));
}

// The parameter picks the kind of source a blob is loaded from; memory sources are mapped in place
// and stdio ones are not.
class MarisaKeyValueTrieStoreTest : public ::testing::TestWithParam<Kind> {};

TEST_P(MarisaKeyValueTrieStoreTest, RoundTrip) {
  const std::map<std::string, uint32> entries = Entries();
  std::unique_ptr<MarisaKeyValueTrie<uint32>> trie(BuiltFrom(entries));
  const std::string blob = BlobOf(*trie);
  ASSERT_EQ(blob.size(), trie->SerializedSize());
  EXPECT_EQ(Word(blob, 0), blob.size());

  // The padding on both sides shows that Load starts at the current position, not at 0, and stops
  // at the end of its own blob.
  Source source(GetParam(), "HEAD" + blob + "TAIL", 0);
  ASSERT_TRUE(source->Seek(0, 4));
  MarisaKeyValueTrie<uint32> loaded;
  // The source is declared before the loaded trie and so is destroyed after it, as in-place
  // mapping requires.
  ASSERT_TRUE(loaded.Load(source.get()));
  EXPECT_EQ(source->Tell(), static_cast<int64>(4 + blob.size()));
  ExpectHolds(loaded, entries);
  EXPECT_TRUE(loaded.Equals(*trie));
  // Saving a loaded trie must reproduce the blob byte for byte.
  EXPECT_EQ(BlobOf(loaded), blob);

  // The empty blob loads as an empty trie, replacing what was there.
  MarisaKeyValueTrie<uint32> empty;
  ASSERT_TRUE(empty.Build(kLevel));
  Source empty_source(GetParam(), BlobOf(empty), 0);
  ASSERT_TRUE(loaded.Load(empty_source.get()));
  EXPECT_EQ(loaded.Size(), 0u);
  uint32 v;
  EXPECT_FALSE(loaded.Find("w0", &v));
}

// Takes both ends of the 16-bit range, 0 and 65535, through the 32-bit storage and back.
TEST_P(MarisaKeyValueTrieStoreTest, SixteenBitValues) {
  MarisaKeyValueTrie<uint16> trie;
  trie.Add("max", 65535);
  trie.Add("zero", 0);
  trie.Add("mid", 4242);
  ASSERT_TRUE(trie.Build(kLevel));
  Source source(GetParam(), BlobOf(trie), 0);
  MarisaKeyValueTrie<uint16> loaded;
  ASSERT_TRUE(loaded.Load(source.get()));
  uint16 v;
  ASSERT_TRUE(loaded.Find("max", &v));
  EXPECT_EQ(v, 65535);
  ASSERT_TRUE(loaded.Find("mid", &v));
  EXPECT_EQ(v, 4242);
  EXPECT_TRUE(loaded.Equals(trie));
}

// Get fails on such storage, and Find must turn that into a hit with value 0 as long as the key
// exists.
TEST_P(MarisaKeyValueTrieStoreTest, ValuesThatAreAllZero) {
  // Their packed form has no words at all.
  MarisaKeyValueTrie<uint32> trie;
  trie.Add("p", 0);
  trie.Add("q", 0);
  ASSERT_TRUE(trie.Build(kLevel));
  ExpectHolds(trie, {{"p", 0}, {"q", 0}});
  Source source(GetParam(), BlobOf(trie), 0);
  MarisaKeyValueTrie<uint32> loaded;
  ASSERT_TRUE(loaded.Load(source.get()));
  ExpectHolds(loaded, {{"p", 0}, {"q", 0}});
  EXPECT_TRUE(loaded.Equals(trie));
}

// A loaded trie has keys but no pending ones. Build must return early here, or it would pack an
// empty value array over the loaded values.
TEST_P(MarisaKeyValueTrieStoreTest, BuildWithNothingAddedKeepsLoadedValues) {
  std::unique_ptr<MarisaKeyValueTrie<uint32>> trie(BuiltFrom(Entries()));
  Source source(GetParam(), BlobOf(*trie), 0);
  MarisaKeyValueTrie<uint32> loaded;
  ASSERT_TRUE(loaded.Load(source.get()));
  EXPECT_TRUE(loaded.Build(kLevel));
  ExpectHolds(loaded, Entries());
}

// A trie holding one old entry, which a failed load must leave in place.
void ExpectOldEntryKept(const MarisaKeyValueTrie<uint32>& trie) {
  uint32 v = 0;
  EXPECT_TRUE(trie.Find("old", &v));
  EXPECT_EQ(v, 5u);
}

TEST_P(MarisaKeyValueTrieStoreTest, TruncatedBlobFails) {
  std::unique_ptr<MarisaKeyValueTrie<uint32>> original(BuiltFrom(Entries()));
  const std::string blob = BlobOf(*original);
  // Steps by single bytes up to 40 to cover the leading fields, then by 29: 39, 40, 69, 98.
  for (size_t cut = 0; cut < blob.size(); cut += cut < 40 ? 1 : 29) {
    SCOPED_TRACE(cut);
    MarisaKeyValueTrie<uint32> trie;
    trie.Add("old", 5);
    ASSERT_TRUE(trie.Build(kLevel));
    Source source(GetParam(), blob.substr(0, cut), 0);
    LogCapture log;
    EXPECT_FALSE(trie.Load(source.get()));
    EXPECT_THAT(log.Errors(),
                cut < 4 ? HasSubstr("] Failed to read total container size")
                        : HasSubstr("] Truncated key-value trie in "));
    ExpectOldEntryKept(trie);
  }
}

TEST_P(MarisaKeyValueTrieStoreTest, CorruptBlobsFail) {
  std::unique_ptr<MarisaKeyValueTrie<uint32>> original(BuiltFrom(Entries()));
  const std::string blob = BlobOf(*original);
  const uint32 image = Word(blob, 4);
  // The start of the packed values: total, dictionary length, image and its padding. The word
  // count lies 16 bytes further on.
  const size_t values_at = 4 + 4 + image + (4 - image % 4) % 4;
  const uint32 words = Word(blob, values_at + 16);
  // Makes sure that lowering the count to 1 below really takes words away.
  ASSERT_GT(words, 2u);

  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  std::vector<Case> cases;
  std::string shorter = blob;
  // The bytes are all there, so the presence check passes and both parts load; only the final
  // comparison sees that they took 4 bytes more than the total says.
  SetWord(&shorter, 0, blob.size() - 4);
  cases.push_back(
      {"total too small", shorter, "] Corrupt trie structure: Expected "});
  // Four real bytes are appended so that the raised total passes the presence check and fails only
  // at the final comparison.
  std::string longer = blob + "XXXX";
  SetWord(&longer, 0, blob.size() + 4);
  cases.push_back(
      {"total too large", longer, "] Corrupt trie structure: Expected "});
  std::string tiny = blob;
  SetWord(&tiny, 0, 8);
  cases.push_back({"total below the empty blob", tiny,
                   "] Corrupt trie structure: 8 bytes cannot hold"});
  std::string huge = blob;
  SetWord(&huge, 0, 0xFFFFFF00u);
  cases.push_back(
      {"total beyond the file", huge, "] Truncated key-value trie"});
  std::string image_size = blob;
  // The total stays correct here, so the failure has to come from the dictionary's own length.
  SetWord(&image_size, 4, 0x7FFFFFF0u);
  cases.push_back(
      {"image beyond the file", image_size, "] Failed to load trie!"});
  std::string few_words = blob;
  SetWord(&few_words, values_at + 16, 1);
  cases.push_back({"words cut short", few_words, "] Failed to read values"});
  std::string many_words = blob;
  SetWord(&many_words, values_at + 16, 0x10000000u);
  cases.push_back(
      {"words beyond the file", many_words, "] Failed to read values"});
  std::string bad_key = blob;
  // Overwrites the 16 bytes ahead of the word count and leaves the count intact.
  for (size_t i = values_at; i < values_at + 16; ++i) bad_key[i] = '\xff';
  cases.push_back({"decode key", bad_key, "] Failed to read values"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarisaKeyValueTrie<uint32> trie;
    trie.Add("old", 5);
    ASSERT_TRUE(trie.Build(kLevel));
    Source source(GetParam(), c.bytes, 0);
    LogCapture log;
    EXPECT_FALSE(trie.Load(source.get()));
    EXPECT_THAT(log.Errors(), HasSubstr(c.message));
    ExpectOldEntryKept(trie);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MarisaKeyValueTrieStoreTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         testutil::KindName);

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
