/*
 * Tests the three layers of the LOUDS storage: rank and select on a bit vector, the trie built on
 * them, and the array of variable-length strings. Images come from the builders in the testing
 * namespace, are held in an AlignedImage that outlives the reader, and are then opened and
 * queried. Expected values are worked out by hand or by plain counting, and damaged images are
 * made by changing or cutting bytes of a good one. Lookups are repeated with different cache
 * sizes, which must not change a result.
 */
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zarvelclient/ime/yarlo/storage/louds/bit_vector_based_array.h"
#include "zarvelclient/ime/yarlo/storage/louds/louds_trie.h"
#include "zarvelclient/ime/yarlo/storage/louds/simple_succinct_bit_vector_index.h"
#include "zarvelclient/ime/yarlo/tokenizer/dataset_builder_testutil.h"

namespace yarlo {
namespace {

using testing::AlignedImage;

TEST(SimpleSuccinctBitVectorIndexTest, RankAndSelectOnOneWord) {
  // Bits are numbered from the lowest bit of each byte, so the ones are at 0 and 31 and the zeros
  // fill 1 to 30. Rank1(p) leaves out bit p itself, while selects count from 1.
  const uint8_t bits[4] = {0x01, 0x00, 0x00, 0x80};
  for (uint32_t cache : {0u, 1u, 1024u}) {
    SimpleSuccinctBitVectorIndex index(32);
    index.Init(bits, 4, cache, cache);
    EXPECT_EQ(0, index.Rank1(0));
    EXPECT_EQ(1, index.Rank1(1));
    EXPECT_EQ(1, index.Rank1(31));
    EXPECT_EQ(2, index.Rank1(32));
    EXPECT_EQ(0, index.Select1(1));
    EXPECT_EQ(31, index.Select1(2));
    EXPECT_EQ(1, index.Select0(1));
    EXPECT_EQ(30, index.Select0(30));
  }
  SimpleSuccinctBitVectorIndex empty(32);
  empty.Init(bits, 0, 0, 0);
  EXPECT_EQ(0, empty.Rank1(0));
}

TEST(SimpleSuccinctBitVectorIndexTest, AgreesWithCountingAcrossChunks) {
  // 40 bytes: a first chunk of all ones, then a pattern, so select crosses
  // the chunk boundary; chunk sizes 4 and 32 and any cache agree.
  std::vector<uint8_t> bytes(40, 0xFF);
  // The first of these bytes is 32 * 37 = 1184, cut to 0xA0, whose low bits are 0; the first zero
  // is therefore bit 256.
  for (int i = 32; i < 40; ++i) bytes[i] = static_cast<uint8_t>(i * 37);
  std::vector<int> ones, zeros;
  for (int p = 0; p < 320; ++p) {
    ((bytes[p / 8] >> (p % 8)) & 1 ? ones : zeros).push_back(p);
  }
  for (int chunk : {4, 32}) {
    for (uint32_t cache : {0u, 3u, 1024u}) {
      SimpleSuccinctBitVectorIndex index(chunk);
      index.Init(bytes.data(), 40, cache, cache);
      int rank = 0;
      // The loop includes 320, one past the last bit, where the rank is the total number of ones.
      // The comparison comes before bit p is counted because Rank1(p) excludes it.
      for (int p = 0; p <= 320; ++p) {
        ASSERT_EQ(rank, index.Rank1(p)) << p;
        if (p < 320 && ((bytes[p / 8] >> (p % 8)) & 1)) ++rank;
      }
      for (size_t i = 0; i < ones.size(); ++i) {
        ASSERT_EQ(ones[i], index.Select1(static_cast<int>(i + 1)));
      }
      for (size_t i = 0; i < zeros.size(); ++i) {
        ASSERT_EQ(zeros[i], index.Select0(static_cast<int>(i + 1)));
      }
      // Confirms the premise of the test: no zero lies in the first 32 bytes, so Select0 has to
      // skip a whole chunk.
      EXPECT_GE(zeros.front(), 256);
    }
  }
}

TEST(SimpleSuccinctBitVectorIndexDeathTest, RefusesBadLengthsAndChunks) {
  const uint8_t bits[36] = {};
  SimpleSuccinctBitVectorIndex index(32);
  EXPECT_DEATH(index.Init(bits, 33, 0, 0), "length % 4 == 0");
  // The constructor accepts a chunk size of 24; the refusal comes only from Init.
  SimpleSuccinctBitVectorIndex odd_chunk(24);
  EXPECT_DEATH(odd_chunk.Init(bits, 4, 0, 0),
               "IsPowerOfTwo\\(chunk_size\\) 24");
}

TEST(LoudsTrieTest, SmallTrieLayoutAndLookups) {
  std::map<std::string, int> ids;
  const AlignedImage image(testing::BuildLoudsTrie({"a", "ab", "b"}, &ids));
  // Breadth-first key ids, not lexicographic ones.
  EXPECT_EQ(0, ids["a"]);
  EXPECT_EQ(1, ids["b"]);
  EXPECT_EQ(2, ids["ab"]);
  // LOUDS bits 1 0 1 1 0 1 0 0 0.
  EXPECT_EQ(0x2D, image.bytes()[16]);
  EXPECT_EQ(0x00, image.bytes()[17] & 0x01);

  LoudsTrie trie;
  ASSERT_TRUE(trie.Open(image.bytes(), image.size(), 0, 0, 0, 0, 0));
  EXPECT_EQ(3, trie.num_keys());
  EXPECT_EQ(0, trie.LookUpKeyId("a"));
  EXPECT_EQ(2, trie.LookUpKeyId("ab"));
  // The empty key ends at the root, which exists but is not terminal here.
  EXPECT_EQ(-1, trie.LookUpKeyId(""));
  EXPECT_EQ(-1, trie.LookUpKeyId("abc"));
  EXPECT_EQ(-1, trie.LookUpKeyId("c"));

  LoudsTrie::Cursor cursor;
  EXPECT_FALSE(trie.FindChild('c', &cursor));
  // A failed FindChild leaves the cursor past the last child, so it must be set back to the root
  // before the next walk.
  cursor = LoudsTrie::Cursor();
  ASSERT_TRUE(trie.Walk("ab", &cursor));
  EXPECT_TRUE(trie.IsTerminal(cursor));
  char buffer[kMaxLoudsKeyLength + 1];
  EXPECT_EQ("ab", trie.RestoreKey(cursor, buffer).as_string());
  const StringPiece root = trie.RestoreKey(LoudsTrie::Cursor(), buffer);
  EXPECT_EQ(0, root.size());
  // Keys are written backwards from the end of the buffer, so the empty key points at the
  // terminator.
  EXPECT_EQ(buffer + kMaxLoudsKeyLength, root.data());
}

TEST(LoudsTrieTest, EveryKeyRoundTripsWithAndWithoutCaches) {
  std::set<std::string> keys;
  for (int i = 0; i < 400; ++i) {
    std::string key;
    // Base-7 digits, lowest first, make keys that share prefixes: i = 10 gives "db". The final
    // byte of 0x80 or more checks that labels are compared as unsigned bytes.
    for (int n = i; n > 0; n /= 7)
      key.push_back(static_cast<char>('a' + n % 7));
    keys.insert(key + static_cast<char>(0x80 + i % 50));
  }
  std::map<std::string, int> ids;
  const AlignedImage image(testing::BuildLoudsTrie(
      std::vector<std::string>(keys.begin(), keys.end()), &ids));
  // No cache, one covering only some of the nodes, and one larger than the trie, which Init has to
  // cap.
  for (uint32_t cache : {0u, 16u, 100000u}) {
    LoudsTrie trie;
    ASSERT_TRUE(trie.Open(image.bytes(), image.size(), cache, cache, cache,
                          cache, cache));
    char buffer[kMaxLoudsKeyLength + 1];
    for (const std::string& key : keys) {
      ASSERT_EQ(ids[key], trie.LookUpKeyId(key)) << key;
      EXPECT_EQ(key,
                trie.RestoreKey(trie.GetTerminalNodeFromKeyId(ids[key]), buffer)
                    .as_string());
    }
  }
}

TEST(LoudsTrieTest, DamagedImagesAreRefused) {
  const std::string good = testing::BuildLoudsTrie({"a", "ab", "b"}, nullptr);
  struct Case {
    const char* name;
    int offset;
    uint8_t value;
  };
  // Each value replaces the lowest byte of a little-endian header word or the first LOUDS byte.
  // 200 is a multiple of 4, so only the size check can refuse it. 0x2C starts with a 0 bit, and
  // 0x2B gives the super-root a second edge.
  const Case cases[] = {
      {"16 character bits", 8, 16},
      {"no edge characters", 12, 0},
      {"LOUDS size beyond the image", 0, 200},
      {"LOUDS size not a multiple of 4", 0, 6},
      {"root edge missing", 16, 0x2C},
      {"child before its parent", 16, 0x2B},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    bytes[c.offset] = static_cast<char>(c.value);
    const AlignedImage image(bytes);
    LoudsTrie trie;
    EXPECT_FALSE(trie.Open(image.bytes(), image.size(), 0, 0, 0, 0, 0))
        << c.name;
  }
  // Every proper prefix must be refused, including the one that lacks only the last edge
  // character.
  for (size_t size = 0; size < good.size(); ++size) {
    const AlignedImage image(good.substr(0, size));
    LoudsTrie trie;
    EXPECT_FALSE(trie.Open(image.bytes(), image.size(), 0, 0, 0, 0, 0)) << size;
  }
}

// The root has depth 0, so the node of the 256th byte has depth 256, the largest allowed, and one
// more byte is refused.
TEST(LoudsTrieTest, KeysLongerThanTheRestoreBufferAreRefused) {
  LoudsTrie trie;
  const AlignedImage fits(
      testing::BuildLoudsTrie({std::string(256, 'x')}, nullptr));
  EXPECT_TRUE(trie.Open(fits.bytes(), fits.size(), 0, 0, 0, 0, 0));
  const AlignedImage deep(
      testing::BuildLoudsTrie({std::string(257, 'x')}, nullptr));
  EXPECT_FALSE(trie.Open(deep.bytes(), deep.size(), 0, 0, 0, 0, 0));
}

TEST(BitVectorBasedArrayTest, ElementsAndLengths) {
  const AlignedImage image(testing::BuildBitVectorArray({"abc", "", "de"}));
  // Bits 0 1 1 1 0 0 1 1, then the closing 0.
  EXPECT_EQ(0xCE, image.bytes()[16]);
  BitVectorBasedArray array;
  ASSERT_TRUE(array.Open(image.bytes(), image.size()));
  EXPECT_TRUE(array.CheckElements(3));
  int length = -1;
  const uint8_t* data = image.bytes() + 20;
  EXPECT_EQ(data, array.Get(0, &length));
  EXPECT_EQ(3, length);
  EXPECT_EQ(data + 3, array.Get(1, &length));
  EXPECT_EQ(0, length);
  EXPECT_EQ(data + 3, array.Get(2, &length));
  EXPECT_EQ(2, length);
}

TEST(BitVectorBasedArrayTest, BaseAndStepLengths) {
  // base 4, step 2, runs 0, 1, 0: lengths 4, 6, 4 at 0, 4, 10.
  std::string bytes(16, '\0');
  bytes[0] = 4;
  bytes[4] = 4;
  bytes[8] = 2;
  // The explicit length keeps the zero bytes of the index word. 0x04 sets bit 2, the single step
  // of element 1, and the 14 data bytes are 4 + 6 + 4.
  bytes += std::string("\x04\0\0\0", 4) + std::string(14, 'x');
  const AlignedImage image(bytes);
  BitVectorBasedArray array;
  ASSERT_TRUE(array.Open(image.bytes(), image.size()));
  EXPECT_TRUE(array.CheckElements(3));
  int length = 0;
  EXPECT_EQ(image.bytes() + 20 + 4, array.Get(1, &length));
  EXPECT_EQ(6, length);
  EXPECT_EQ(image.bytes() + 20 + 10, array.Get(2, &length));
  EXPECT_EQ(4, length);
  // A fourth element would reach past the bytes present.
  EXPECT_FALSE(array.CheckElements(4));
}

TEST(BitVectorBasedArrayTest, DamagedHeadersAreRefused) {
  const std::string good = testing::BuildBitVectorArray({"abc", "", "de"});
  for (int offset : {0, 4, 8, 12}) {
    std::string bytes = good;
    bytes[offset + 3] = '\x80';  // negative lengths, reserved word set
    const AlignedImage image(bytes);
    BitVectorBasedArray array;
    EXPECT_FALSE(array.Open(image.bytes(), image.size())) << offset;
  }
  const AlignedImage short_image(good.substr(0, 12));
  BitVectorBasedArray array;
  EXPECT_FALSE(array.Open(short_image.bytes(), short_image.size()));
  const AlignedImage cut(good.substr(0, good.size() - 1));
  // Open() does not look at the elements, so an image short of one data byte still opens and only
  // CheckElements() notices.
  ASSERT_TRUE(array.Open(cut.bytes(), cut.size()));
  EXPECT_FALSE(array.CheckElements(3));
}

}  // namespace
}  // namespace yarlo
