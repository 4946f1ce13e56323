/*
 * Checks rank and select against hand-picked cases and against a plain bit-by-bit scan, then the
 * stored form byte by byte. Ranked builds a small indexed vector and ScanSelect gives the
 * reference answer without using the index. The mapping tests write a vector, map the bytes back,
 * and feed in damaged forms to see that each is refused with the expected message and leaves the
 * vector empty.
 */
#include "zovoru/kelvo/engine/common/core/ranked_bit_vector.h"

#include <random>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::HasSubstr;
using testutil::Bytes;
using testutil::Kind;
using testutil::Le32;
using testutil::LogCapture;
using testutil::Saved;
using testutil::Source;

constexpr uint32 kNotFound = RankedBitVector::kNotFound;

RankedBitVector Ranked(uint32 n, const std::vector<uint32>& set_bits) {
  RankedBitVector v;
  v.Resize(n, false);
  for (uint32 i : set_bits) v.Set(i);
  v.BuildIndex();
  return v;
}

// Position after the k-th set (or clear) bit by a plain scan.
uint32 ScanSelect(const BitVector& v, uint32 k, bool ones) {
  if (k == 0) return v.size() > 0 ? 0 : kNotFound;
  for (uint32 i = 0; i < v.size(); ++i) {
    // The && makes k go down only on a matching bit, so it reaches 0 exactly at the k-th one.
    if (v.Get(i) == ones && --k == 0) return i + 1;
  }
  return kNotFound;
}

// The set bits sit at the end of a word (31), of a block (255) and of a partly filled last word (9
// and 299), where an off-by-one would show.
TEST(RankedBitVectorTest, SelectFindsEveryBitUpToTheLast) {
  struct Case {
    uint32 n;
    std::vector<uint32> set_bits;
    uint32 k;
    uint32 select1;
  };
  const Case cases[] = {
      {10, {0}, 1, 1},         {10, {0}, 2, kNotFound},
      {10, {0}, 0, 0},         {10, {9}, 1, 10},  // the last bit is found
      {32, {31}, 1, 32},       {256, {255}, 1, 256},
      {300, {3, 299}, 2, 300}, {300, {3, 299}, 3, kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " bits, k " << c.k);
    EXPECT_EQ(Ranked(c.n, c.set_bits).Select1(c.k), c.select1);
  }
  const RankedBitVector v = Ranked(10, {1});
  EXPECT_EQ(v.Select0(1), 1u);
  EXPECT_EQ(v.Select0(9), 10u);
  // Nine of the ten bits are clear. A tenth clear bit exists only among the spare bits of the word
  // and must not be reported.
  EXPECT_EQ(v.Select0(10), kNotFound);
  EXPECT_EQ(RankedBitVector().Select1(0), kNotFound);
}

TEST(RankedBitVectorTest, SelectAndRankAgreeWithAScan) {
  std::mt19937 random(11);
  for (uint32 n : {1u, 31u, 32u, 255u, 256u, 257u, 1000u, 5000u}) {
    for (int density : {2, 16}) {
      SCOPED_TRACE(testing::Message() << n << " bits, 1 in " << density);
      RankedBitVector v;
      // The index counts whole words, so set spare bits raise its totals; Select1 must still
      // refuse a k that only they would satisfy. Clear spare bits test Select0 the same way.
      v.Resize(n, density == 16);  // spare bits set for the sparse case
      for (uint32 i = 0; i < n; ++i) {
        if (random() % density == 0)
          v.Set(i);
        else
          v.Reset(i);
      }
      v.BuildIndex();
      uint32 ones = 0;
      for (uint32 p = 0; p <= n; ++p) {
        ASSERT_EQ(v.Rank1(p), ones) << p;
        if (p < n && v.Get(p)) ++ones;
      }
      for (uint32 k = 0; k <= n + 1; ++k) {
        ASSERT_EQ(v.Select1(k), ScanSelect(v, k, true)) << k;
        ASSERT_EQ(v.Select0(k), ScanSelect(v, k, false)) << k;
      }
    }
  }
}

TEST(RankedBitVectorTest, IndexLayoutAndStoredForm) {
  RankedBitVector v;
  v.Resize(256, false);
  for (uint32 i = 0; i < 256; i += 3) v.Set(i);
  v.BuildIndex();
  EXPECT_EQ(v.num_blocks(), 2u);
  EXPECT_EQ(v.num_word_ranks(), 9u);
  // The multiples of 3 from 0 to 255 number 255 / 3 + 1 = 86.
  EXPECT_EQ(v.BlockRank(1), 86u);
  // Word 8 opens block 1, so its count starts again at 0.
  EXPECT_EQ(v.WordRank(8), 0);
  EXPECT_EQ(v.WordRank(1), 11);

  std::string expected = Le32(9) + Le32(256);
  for (uint32 w = 0; w < 9; ++w) expected += Le32(v.Word(w));
  expected += Le32(2) + Le32(0) + Le32(86) + Le32(9);
  for (uint32 w = 0; w < 9; ++w) expected.push_back(v.WordRank(w));
  expected += std::string(3, '\0');
  EXPECT_EQ(Saved([&](tts::FileResource* f) { return v.Write(f); }), expected);
}

TEST(RankedBitVectorTest, MapRestoresTheIndexInPlace) {
  const RankedBitVector v = Ranked(1000, {0, 5, 300, 999});
  const std::string stored =
      Saved([&](tts::FileResource* f) { return v.Write(f); });
  // The extra bytes show that Map stops right after its own form and does not depend on the end of
  // the data.
  Source source(Kind::kMemory, stored + "tail");
  RankedBitVector mapped;
  ASSERT_TRUE(mapped.Map(source.get()));
  EXPECT_EQ(source->Tell(), static_cast<int64>(stored.size()));
  EXPECT_FALSE(mapped.owns_data());
  EXPECT_EQ(mapped.num_blocks(), v.num_blocks());
  EXPECT_EQ(mapped.num_word_ranks(), v.num_word_ranks());
  for (uint32 k = 0; k <= 5; ++k) EXPECT_EQ(mapped.Select1(k), v.Select1(k));

  // Rebuilding a mapped index copies it first; the stored bytes stay.
  mapped.Set(1);
  mapped.BuildIndex();
  EXPECT_EQ(mapped.Select1(2), 2u);
  // Map left the position just past the stored form, so stepping back by its length gives the
  // mapped bytes.
  EXPECT_EQ(std::string(source->Data() - stored.size(), stored.size()), stored);

  // A copy owns everything.
  const RankedBitVector copy(mapped);
  EXPECT_TRUE(copy.owns_data());
  EXPECT_EQ(copy.Select1(5), 1000u);

  Source stdio(Kind::kStdio, stored);
  LogCapture log;
  EXPECT_FALSE(RankedBitVector().Map(stdio.get()));
}

TEST(RankedBitVectorTest, TruncatedOrCorruptIndexIsRefused) {
  // Two words holding 40 bits, the lowest four set. A matching index needs 40 / 256 + 1 = 1 block
  // entry and 40 / 32 + 1 = 2 word entries.
  const std::string bits = Le32(2) + Le32(40) + Le32(0xF) + Le32(0);
  struct Case {
    const char* name;
    std::string stored;
    const char* message;
  };
  // In the wrapping case, 0xFFFFFFFF word entries plus 1 byte of padding make 2^32, which is 0 in
  // 32 bits; only a 64-bit sum sees that the data is too short.
  const Case cases[] = {
      {"no block count", bits, "rank index"},
      {"block entries missing", bits + Le32(1000) + Le32(0),
       "Truncated bit vector block ranks"},
      {"no word count", bits + Le32(1) + Le32(0), "rank index"},
      {"word entries missing", bits + Le32(1) + Le32(0) + Le32(200) + "ab",
       "Truncated bit vector word ranks"},
      {"padding missing", bits + Le32(1) + Le32(0) + Le32(2) + Bytes({0, 4}),
       "Truncated bit vector word ranks"},
      {"word count wrapping past 32 bits with its padding",
       bits + Le32(1) + Le32(0) + Le32(0xFFFFFFFF) + "ab",
       "Truncated bit vector word ranks"},
      {"index too small for the bits",
       bits + Le32(1) + Le32(0) + Le32(1) + Bytes({0, 0, 0, 0}),
       "Corrupt rank index"},
      {"bit vector truncated", Le32(2) + Le32(40) + Le32(0), "Truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Source source(Kind::kMemory, c.stored);
    // Starts with a bit set and indexed, so the checks below prove that a failed Map discards the
    // earlier content.
    RankedBitVector v = Ranked(64, {3});
    LogCapture log;
    EXPECT_FALSE(v.Map(source.get()));
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.Select1(1), kNotFound);
    EXPECT_THAT(log.text(), HasSubstr(c.message));
  }
  // A vector stored without an index maps, and selects nothing.
  Source source(Kind::kMemory, bits + Le32(0) + Le32(0));
  RankedBitVector v;
  ASSERT_TRUE(v.Map(source.get()));
  EXPECT_EQ(v.size(), 40u);
  // Four bits are set, but without an index Select gives kNotFound instead of falling back to a
  // scan.
  EXPECT_EQ(v.Select1(1), kNotFound);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
