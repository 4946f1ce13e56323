/*
 * Checks the bit vector against literal stored bytes, then its growth, bit references and
 * equality, and finally its loading from several kinds of resource. Saved captures what Write
 * produces, and Source offers such bytes back as a stdio or memory resource. LogCapture lets the
 * failure tests tell which check refused a form, not just that loading failed. Many target vectors
 * start with bits set, so that an empty or exact result shows the old content was dropped.
 */
#include "zovoru/kelvo/engine/common/core/bit_vector.h"

#include <functional>
#include <random>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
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

std::string Ones(int n) { return std::string(n, '\xFF'); }

// One vector with its expected text and bytes. The vector is built by a function, so a case can
// run several steps, such as a resize, before it is compared.
struct GoldenCase {
  const char* name;
  std::function<BitVector()> make;
  std::string bits;    // ToString
  std::string stored;  // Write
};

TEST(BitVectorTest, GoldenForms) {
  const GoldenCase cases[] = {
      {"forty ones", [] { return BitVector(40, true); }, std::string(40, '1'),
       Bytes({2, 0, 0, 0, 0x28, 0, 0, 0}) + Ones(8)},
      {"32 clear bits take two words", [] { return BitVector(32, false); },
       std::string(32, '0'), Le32(2) + Le32(32) + std::string(8, '\0')},
      {"default", [] { return BitVector(); }, "", Le32(0) + Le32(0)},
      {"zero bits", [] { return BitVector(0, true); }, "", Le32(0) + Le32(0)},
      {"resized to zero holds one word",
       [] {
         BitVector v;
         // Going from no words to one reallocates and fills that word with ones, so four 0xFF
         // bytes are stored although the size is 0.
         v.Resize(0, true);
         return v;
       },
       "", Le32(1) + Le32(0) + Ones(4)},
      {"text skips other characters",
       [] { return BitVector(std::string("0 1 x 1")); }, "011",
       Le32(1) + Le32(3) + Le32(6)},
      {"grown with ones",
       [] {
         BitVector v(32, false);
         // Both sizes need two words, so nothing is reallocated: word 0 keeps its zeros and word
         // 1, until now all spare bits, is filled with ones.
         v.Resize(40, true);
         return v;
       },
       std::string(32, '0') + std::string(8, '1'),
       Le32(2) + Le32(40) + Le32(0) + Ones(4)},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const BitVector v = c.make();
    EXPECT_EQ(v.ToString(), c.bits);
    // SerializedSize is held to the literal length, so it cannot drift from what Write produces.
    EXPECT_EQ(v.SerializedSize(), c.stored.size());
    EXPECT_EQ(Saved([&](tts::FileResource* f) { return v.Write(f); }),
              c.stored);
  }
}

TEST(BitVectorTest, GrowingNeverShowsOldSpareBits) {
  BitVector v(10, true);
  v.Resize(5, false);  // same word: bits 5-31 keep their ones
  EXPECT_EQ(v.Word(0), 0xFFFFFFFFu);
  v.Resize(10, false);
  EXPECT_EQ(v.ToString(), "1111100000");
  EXPECT_EQ(v.Word(0), 0x1Fu);
  // 70 bits need 70 div 32 + 1 = 3 words. Reallocation fills words 1 and 2, and the mask step sets
  // bits 10-31 of word 0, which the previous resize had cleared.
  v.Resize(70, true);  // reallocated: old spare bits and new words set
  EXPECT_EQ(v.num_words(), 3u);
  EXPECT_EQ(v.ToString(), "1111100000" + std::string(60, '1'));
}

TEST(BitVectorTest, ReserveKeepsSizeAndAppendCopiesBits) {
  BitVector v(std::string("101"));
  // Storage becomes 100 div 32 + 1 = 4 words while the size stays 3.
  v.Reserve(100);
  EXPECT_EQ(v.size(), 3u);
  EXPECT_EQ(v.num_words(), 4u);
  v.Reserve(1);  // below the size: ignored
  EXPECT_EQ(v.size(), 3u);
  v.Append(BitVector(std::string("0011")));
  EXPECT_EQ(v.ToString(), "1010011");
  // Self-append: the bit count is taken before the resize, so exactly the 7 original bits are
  // repeated.
  v.Append(v);
  EXPECT_EQ(v.ToString(), "10100111010011");
}

TEST(BitVectorTest, ReferencesReadAndAssignBits) {
  BitVector v(4, false);
  v[1] = true;
  v[3] = v[1];  // assigns the bit, not the handle
  EXPECT_EQ(v.ToString(), "0101");
  v[1] = false;
  EXPECT_FALSE(v[1]);
  EXPECT_TRUE(v[3]);
}

TEST(BitVectorTest, EqualityIncludesSpareBitsAndOwnership) {
  BitVector a(10, false);
  BitVector b(10, true);
  // Only bits 0-9 are cleared, so b's word is 0xFFFFFC00 against 0 in a; the texts match but the
  // vectors differ.
  for (uint32 i = 0; i < 10; ++i) b.Reset(i);
  EXPECT_EQ(a.ToString(), b.ToString());
  EXPECT_NE(a, b);
  EXPECT_EQ(a, BitVector(a));

  const std::string stored =
      Saved([&](tts::FileResource* f) { return a.Write(f); });
  Source source(Kind::kMemory, stored);
  BitVector mapped;
  ASSERT_TRUE(mapped.Map(source.get()));
  // Counts and words are the same here, so ownership alone makes them unequal.
  EXPECT_NE(mapped, a);
  EXPECT_EQ(mapped.ToString(), a.ToString());
}

TEST(BitVectorDeathTest, SetBeyondSizeIsFatal) {
  // 40 bits take two words, so bit 40 exists as a spare bit; the check goes by the size, not by
  // the storage.
  BitVector v(40, false);
  EXPECT_DEATH(v.Set(40), "Out of range in bitvector set \\( 40 >= 40 \\)");
}

class BitVectorLoadTest : public ::testing::TestWithParam<Kind> {};

INSTANTIATE_TEST_SUITE_P(Kinds, BitVectorLoadTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         testutil::KindName);

TEST_P(BitVectorLoadTest, ReadRoundTrips) {
  // A fixed seed gives the same bits on each run. The sizes include both sides of a word boundary:
  // 31 bits take one word, 32 and 33 take two.
  std::mt19937 random(7);
  for (uint32 n : {0u, 1u, 31u, 32u, 33u, 100u, 1000u}) {
    SCOPED_TRACE(n);
    BitVector v(n, false);
    for (uint32 i = 0; i < n; ++i) {
      if (random() & 1) v.Set(i);
    }
    const std::string stored =
        Saved([&](tts::FileResource* f) { return v.Write(f) && v.Write(f); });
    Source source(GetParam(), stored);
    BitVector first;
    BitVector second(5, true);
    ASSERT_TRUE(first.Read(source.get()));
    ASSERT_TRUE(second.Read(source.get()));
    EXPECT_EQ(first, v);
    EXPECT_EQ(second, v);
    EXPECT_TRUE(first.owns_data());
    EXPECT_EQ(source->Tell(), static_cast<int64>(stored.size()));
  }
}

TEST_P(BitVectorLoadTest, MapOnlyFromMemory) {
  BitVector v(70, false);
  v.Set(0);
  v.Set(69);
  const std::string stored =
      Saved([&](tts::FileResource* f) { return v.Write(f); }) + "tail";
  Source source(GetParam(), stored);
  BitVector mapped(3, true);
  LogCapture log;
  // A stdio resource is refused before its counts are read, and the vector still loses its three
  // old bits.
  if (GetParam() == Kind::kStdio) {
    EXPECT_FALSE(mapped.Map(source.get()));
    EXPECT_EQ(mapped.size(), 0u);
    EXPECT_EQ(mapped.num_words(), 0u);
    EXPECT_THAT(log.text(), HasSubstr("not held in memory"));
    return;
  }
  ASSERT_TRUE(mapped.Map(source.get()));
  // The form takes 8 bytes of counts and 3 words of 4 bytes, 20 in all; the cursor must stop
  // before the tail. Data() follows the cursor, hence the offset of -20 below.
  EXPECT_EQ(source->Tell(), 20);
  EXPECT_FALSE(mapped.owns_data());
  EXPECT_EQ(mapped.ToString(), v.ToString());

  // The first change copies the words; the resource's bytes stay as they
  // were.
  const std::string before(source->Data() - 20, 20);
  mapped.Set(1);
  // 71 bits still fit three words, so only bit 70 and the spare bits after it are set.
  mapped.Resize(71, true);
  EXPECT_TRUE(mapped.owns_data());
  EXPECT_EQ(std::string(source->Data() - 20, 20), before);
  EXPECT_EQ(mapped.ToString(), "11" + std::string(67, '0') + "11");

  // Assigning an owning vector to a mapped one makes it owning too.
  BitVector remapped;
  source->Rewind();
  ASSERT_TRUE(remapped.Map(source.get()));
  remapped = v;
  EXPECT_TRUE(remapped.owns_data());
  EXPECT_EQ(remapped, v);
  EXPECT_EQ(std::string(source->Data() - 20, 20), before);
}

TEST_P(BitVectorLoadTest, TruncatedOrCorruptFormsAreRefused) {
  struct Case {
    const char* name;
    std::string stored;
    const char* message;
  };
  // The message separates the stages: unreadable counts, counts that contradict each other, and
  // too few bytes. The largest word count with 2^32 - 1 bits is consistent, so only the check for
  // remaining bytes refuses it.
  const Case cases[] = {
      {"empty", "", "Failed to read bit vector counts"},
      {"inside the counts", Le32(1) + Bytes({3, 0}),
       "Failed to read bit vector counts"},
      {"words missing", Le32(3) + Le32(70) + Le32(1) + Le32(2),
       "Truncated bit vector"},
      {"huge word count", Le32(0xFFFFFFFF) + Le32(0) + Le32(1), "cannot hold"},
      {"largest word count truncated",
       Le32(BitVector::kMaxWords) + Le32(0xFFFFFFFF) + Le32(1),
       "Truncated bit vector"},
      {"too few words for the bits", Le32(1) + Le32(32) + Le32(0),
       "cannot hold"},
      {"bits without words", Le32(0) + Le32(5), "cannot hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool map : {false, true}) {
      // Mapping from stdio fails for its own reason, before any of these messages could be logged.
      if (map && GetParam() == Kind::kStdio) continue;
      Source source(GetParam(), c.stored);
      BitVector v(50, true);
      LogCapture log;
      EXPECT_FALSE(map ? v.Map(source.get()) : v.Read(source.get()));
      EXPECT_EQ(v.size(), 0u);
      EXPECT_EQ(v.num_words(), 0u);
      EXPECT_THAT(log.text(), HasSubstr(c.message));
    }
  }
}

// A stream that cannot tell its size gets no check of the word count before
// the words are read: they are read in pieces, and storage grows with what
// arrives rather than with the count.
TEST(BitVectorStreamTest, ReadsInPiecesFromAStreamOfUnknownSize) {
  // More words than one piece, so that pieces are joined.
  BitVector v(70000 * 32 + 5, false);
  // Set bits are spread over all 70001 words, so a piece lost or joined in the wrong place would
  // break the comparison.
  for (uint32 i = 0; i < v.size(); i += 9973) v.Set(i);
  const std::string stored =
      Saved([&](tts::FileResource* f) { return v.Write(f); });
  fuzz::StreamResource whole(stored.data(), stored.size());
  BitVector read;
  ASSERT_TRUE(read.Read(&whole));
  EXPECT_EQ(read, v);

  // The largest count, with a few words behind it.
  const std::string lying =
      Le32(BitVector::kMaxWords) + Le32(0xFFFFFFFF) + Le32(1) + Le32(2);
  fuzz::StreamResource stream(lying.data(), lying.size());
  BitVector refused(50, true);
  LogCapture log;
  EXPECT_FALSE(refused.Read(&stream));
  EXPECT_EQ(refused.size(), 0u);
  // 134217728 is kMaxWords. The counts agree and the stream's size is unknown, so the refusal
  // comes from reading the words.
  EXPECT_THAT(log.text(), HasSubstr("Failed to read 134217728 bit vector"));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
