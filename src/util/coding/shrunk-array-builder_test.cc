/*
 * Builds arrays from chosen value lists at complexities 1 to 3 and checks them at two levels: the
 * exact bits of words and descriptor, and the values the readers return. BuildOf feeds most tests.
 * The descriptor helpers and Bits decode the stored form without the reader code, so a mistake
 * shared by builder and reader can still show. CheckRoundTrip takes each generated list through
 * repeated builds, Validate and both reader kinds, and counts in Coverage which encodings came up.
 * Separate tests pin the padding, the anchors, the lexicon order and the stream form.
 */
#include "util/coding/shrunk-array-builder.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "util/coding/shrunk-array.h"

namespace {

struct Built {
  uint64 dk[2];
  std::vector<uint64> words;
};

template <typename T>
Built BuildOf(const std::vector<T>& values, int complexity) {
  Built b;
  // Build appends, so the empty vector makes bit positions in the descriptor count from words[0].
  ShrunkArray::Build<T>(values.data(), values.size(), complexity, b.dk,
                        &b.words);
  return b;
}

// Descriptor fields a test needs.
int WidthMain(const uint64* dk, int p) {
  // Profile 3 has its width in the low 7 bits of dk[0]; the others sit 14 bits apart in dk[1], so
  // p = 2 is read at bit 28.
  return p == 3 ? dk[0] & 0x7F : (dk[1] >> (14 * p)) & 0x7F;
}
int WidthLex(const uint64* dk, int p) {
  // Profiles 0 to 2 give shifts 7, 21 and 35. For p = 3 this is the first of the four sub-lexicon
  // field widths, and zero means no sub-lexicon.
  return (dk[1] >> (p == 3 ? 42 : 7 + 14 * p)) & 0x7F;
}
bool MultiProfile(const uint64* dk) { return dk[1] >> 63; }
// The bit just above the tables, which grow downwards from it; in the multi-profile form the
// profile bitmap starts there.
uint64 OffsetLex0(const uint64* dk) { return dk[0] >> 13; }

// __builtin_clzll is undefined for 0, hence the separate case.
int BitLength(uint64 v) { return v == 0 ? 0 : 64 - __builtin_clzll(v); }

// Collects the field bit by bit, so one that spans two words needs no special case and width 0
// gives 0.
uint64 Bits(const std::vector<uint64>& words, uint64 position, int width) {
  uint64 v = 0;
  for (int b = 0; b < width; ++b) {
    const uint64 k = position + b;
    v |= ((words[k / 64] >> (k % 64)) & 1) << b;
  }
  return v;
}

TEST(ShrunkArrayBuilderTest, ExactWords) {
  const std::vector<uint32> values = {1, 2, 3, 1u << 31};
  Built fixed = BuildOf(values, 1);
  EXPECT_EQ(fixed.words,
            (std::vector<uint64>{0x0000000200000001, 0x8000000000000003}));
  EXPECT_EQ(fixed.dk[0], 32u);
  EXPECT_EQ(fixed.dk[1], 0u);
  for (int complexity : {2, 3}) {
    Built sublex = BuildOf(values, complexity);
    // Four 2-bit references (0, 1, 2, 3, together 0xE4) start at bit 37. Below them the table
    // holds 1 in bit 36, 2 in bits 34-35, 3 in bits 32-33 and 2^31 in bits 0-31. That is 45 bits
    // in one word, against 128 bits at fixed width.
    EXPECT_EQ(sublex.words, (std::vector<uint64>{0x1c9b80000000}));
    // Reads as field width 2, last sub-lexicon width 31 + 1 = 32 and offset 37, the sum of the
    // sub-lexicon widths 1, 2, 2 and 32.
    EXPECT_EQ(sublex.dk[0], 0x4af82u);
    EXPECT_EQ(sublex.dk[1], 0x82040000000000u);
  }
}

TEST(ShrunkArrayBuilderTest, EmptyAndZeroArrays) {
  for (int complexity : {1, 2, 3}) {
    std::vector<uint64> out = {42};  // appended to, never cleared
    // Nonzero start values show that Build writes both descriptor words even when there are no
    // elements.
    uint64 dk[2] = {7, 7};
    ShrunkArray::Build<uint16>(nullptr, 0, complexity, dk, &out);
    EXPECT_EQ(out, std::vector<uint64>{42});
    EXPECT_EQ(dk[0], 0u);
    EXPECT_EQ(dk[1], 0u);
    for (int n : {1, 100, 1000}) {
      // The largest value has bit length 0, so any number of elements takes no words. The element
      // count is not stored; a caller has to keep it.
      Built zeros = BuildOf(std::vector<uint32>(n, 0), complexity);
      EXPECT_TRUE(zeros.words.empty());
      EXPECT_EQ(zeros.dk[0], 0u);
      EXPECT_EQ(zeros.dk[1], 0u);
    }
  }
}

TEST(ShrunkArrayBuilderDeathTest, BadComplexity) {
  const uint8 v = 1;
  uint64 dk[2];
  std::vector<uint64> out;
  // The array itself is valid, so only the complexity can end the process. The pattern matches the
  // text of the check, so renaming the checked member breaks this test.
  EXPECT_DEATH(ShrunkArray::Build<uint8>(&v, 1, 0, dk, &out),
               "complexity_ >= 1");
  EXPECT_DEATH(ShrunkArray::Build<uint8>(&v, 1, 4, dk, &out),
               "complexity_ <= 3");
}

// Value profiles for the round trip: each makes a list of n values below
// 2^bits.
using Generator =
    std::function<std::vector<uint64>(int n, int bits, std::mt19937_64&)>;

uint64 Mask(int bits) {
  // Shifting a 64-bit value by 64 is undefined, so the full mask is a case of its own.
  return bits == 64 ? ~uint64{0} : (uint64{1} << bits) - 1;
}

// Every value must fit in `bits`: CheckRoundTrip narrows the list to T but compares what it reads
// with the wide values.
std::vector<std::pair<const char*, Generator>> Generators() {
  return {
      {"constant",
       [](int n, int bits, std::mt19937_64&) {
         return std::vector<uint64>(n, Mask(bits) / 3);
       }},
      {"ascending",
       [](int n, int bits, std::mt19937_64&) {
         std::vector<uint64> v(n);
         // Wraps when n exceeds the range: with 8 bits, element 256 is 0 again.
         for (int i = 0; i < n; ++i) v[i] = i & Mask(bits);
         return v;
       }},
      {"uniform small",
       [](int n, int, std::mt19937_64& rng) {
         std::vector<uint64> v(n);
         for (auto& x : v) x = rng() % 16;
         return v;
       }},
      {"uniform full",
       [](int n, int bits, std::mt19937_64& rng) {
         std::vector<uint64> v(n);
         for (auto& x : v) x = rng() & Mask(bits);
         return v;
       }},
      {"geometric",
       [](int n, int bits, std::mt19937_64& rng) {
         std::geometric_distribution<int> g(0.2);
         std::vector<uint64> v(n);
         for (auto& x : v) x = (static_cast<uint64>(g(rng)) * 977) & Mask(bits);
         return v;
       }},
      {"small with rare huge",
       [](int n, int bits, std::mt19937_64& rng) {
         std::vector<uint64> v(n);
         for (auto& x : v) {
           // At 64 bits the forced top bit gives every huge value full length; for narrower types
           // the mask drops it.
           x = rng() % 10 == 0 ? (rng() | uint64{1} << 63) & Mask(bits)
                               : rng() % 4;
         }
         return v;
       }},
      {"frequent large, distinct small",
       [](int n, int bits, std::mt19937_64& rng) {
         std::vector<uint64> v(n);
         for (int i = 0; i < n; ++i) {
           // About two thirds of the elements share five values near the maximum, while the small
           // ones spread over up to 200 values, so frequency and magnitude pull apart.
           v[i] = rng() % 3 == 0 ? i % 200 : (Mask(bits) - rng() % 5);
         }
         return v;
       }},
      {"many frequency levels",
       [](int n, int bits, std::mt19937_64& rng) {
         // Value k occurs about n / 2^(k/4) times: many lexicon sizes pay.
         std::vector<uint64> v(n);
         for (auto& x : v) {
           // The OR keeps the argument of __builtin_ctzll nonzero, since its result for 0 is
           // undefined, and limits the count to 40. That would allow k up to 163, which min cuts
           // to 150.
           const int k = std::min(__builtin_ctzll(rng() | uint64{1} << 40) * 4 +
                                      static_cast<int>(rng() % 4),
                                  150);
           // The product wraps modulo 2^64 before the shift, so the values have at most 44 bits
           // even when `bits` is 64.
           x = (static_cast<uint64>(k) * 0x9E3779B97F4A7C15ull >> 20) &
               Mask(bits);
         }
         return v;
       }},
      {"zero and max",
       [](int n, int bits, std::mt19937_64& rng) {
         std::vector<uint64> v(n);
         for (auto& x : v) x = rng() % 2 ? Mask(bits) : 0;
         return v;
       }},
      {"bit lengths",
       [](int n, int bits, std::mt19937_64& rng) {
         std::vector<uint64> v(n);
         // The modulus is bits + 1 so that both length 0 and the full length occur.
         for (auto& x : v) x = Mask(static_cast<int>(rng() % (bits + 1)));
         return v;
       }},
  };
}

// Kinds of encodings met, to show that the round trip covers them.
struct Coverage {
  // Each array counts in exactly one of fixed, single_sublex, multi_direct and multi_sublex. The
  // other two counters add detail to multi_sublex, and zero_width_lexicon_field can grow by more
  // than one per array.
  int fixed = 0, single_sublex = 0, multi_direct = 0, lexicons = 0,
      multi_sublex = 0, zero_width_lexicon_field = 0;
};

// Builds `values` as T, checks the stored form and reads it back in every
// order with both reader kinds.
template <typename T>
void CheckRoundTrip(const std::vector<uint64>& wide, int complexity,
                    Coverage* coverage) {
  const std::vector<T> values(wide.begin(), wide.end());
  const int n = values.size();
  Built b = BuildOf(values, complexity);

  // Deterministic, and independent of the element type.
  Built again = BuildOf(values, complexity);
  EXPECT_EQ(again.words, b.words);
  EXPECT_EQ(again.dk[0], b.dk[0]);
  EXPECT_EQ(again.dk[1], b.dk[1]);
  Built as64 = BuildOf(wide, complexity);
  EXPECT_EQ(as64.words, b.words);
  EXPECT_EQ(as64.dk[0], b.dk[0]);
  EXPECT_EQ(as64.dk[1], b.dk[1]);

  // Never larger than the plain fixed-width form.
  const uint64 value_max = n ? *std::max_element(wide.begin(), wide.end()) : 0;
  // Both sides are whole words: three 20-bit values need 60 bits, which round up to 64. For n = 0
  // the bound is 0, so no word may be stored.
  EXPECT_LE(b.words.size() * 64, (n * BitLength(value_max) + 63) / 64 * 64);
  if (complexity == 1) {
    EXPECT_EQ(b.dk[1], 0u);
    EXPECT_EQ(WidthMain(b.dk, 3), BitLength(value_max));
  }

  // Readers get no word count and do not check bounds, so a malformed array has to stop here
  // before anything is read.
  ASSERT_TRUE(ShrunkArray::Validate(b.words.data(), b.words.size(), b.dk, n));

  std::unique_ptr<ShrunkArray::Reader> reader(ShrunkArray::Reader::New());
  // The readers keep the pointer into b.words, so b must stay unchanged while they are in use.
  reader->Init(b.words.data(), b.dk);
  std::unique_ptr<ShrunkArray::UnalignedLittleEndianReader> unaligned(
      ShrunkArray::UnalignedLittleEndianReader::New());
  unaligned->Init(b.words.data(), b.dk);
  // Selects the const overload of Get, which locates each element afresh and leaves the
  // forward-scan cache alone.
  const ShrunkArray::Reader& shared = *reader;
  // In a multi-profile array each call after the first continues from the cached code word and
  // position.
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(reader->Get(i), wide[i]) << "forward " << i;
    ASSERT_EQ(unaligned->Get(i), wide[i]) << "unaligned " << i;
  }
  // Descending indexes never match the cached next index, so a multi-profile reader goes through
  // the rank words for each one.
  for (int i = n - 1; i >= 0; --i) {
    ASSERT_EQ(reader->Get(i), wide[i]) << "reverse " << i;
    ASSERT_EQ(shared.Get(i), wide[i]) << "const " << i;
  }
  std::mt19937 rng(n);
  for (int k = 0; k < n; ++k) {
    // Random jumps, sometimes followed by a short forward run.
    const int i = rng() % n;
    // The limit is drawn again at each test of the condition, so a run has zero, one or two
    // elements. The second one exercises the cache right after a jump.
    for (int j = i; j < std::min(n, i + static_cast<int>(rng() % 3)); ++j) {
      ASSERT_EQ(reader->Get(j), wide[j]) << "random " << j;
    }
  }

  if (!MultiProfile(b.dk)) {
    if (WidthLex(b.dk, 3) > 0) {
      ++coverage->single_sublex;
    } else {
      ++coverage->fixed;
    }
  } else if (WidthLex(b.dk, 3) > 0) {
    ++coverage->multi_sublex;
    if (WidthLex(b.dk, 0) > 0) ++coverage->lexicons;
    for (int p = 0; p < 3; ++p) {
      // Such a profile has neither field bits nor a table, and each of its elements decodes to 0.
      if (WidthMain(b.dk, p) == 0 && WidthLex(b.dk, p) == 0) {
        ++coverage->zero_width_lexicon_field;
      }
    }
  } else {
    ++coverage->multi_direct;
  }
}

TEST(ShrunkArrayBuilderTest, RoundTripOverValueProfiles) {
  Coverage coverage;
  std::mt19937_64 rng(2024);
  for (const auto& gen : Generators()) {
    // The sizes lie on and around multiples of 32, 64 and 128, where code words, rank words and
    // blocks begin or end.
    for (int n :
         {1,  2,   3,   5,   31,  32,  33,  63,  64,  65,  95,   96,
          97, 127, 128, 129, 191, 192, 193, 255, 256, 300, 1000, 4000}) {
      for (int complexity : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << gen.first << ", n " << n
                                        << ", complexity " << complexity);
        CheckRoundTrip<uint8>(gen.second(n, 8, rng), complexity, &coverage);
        CheckRoundTrip<uint16>(gen.second(n, 16, rng), complexity, &coverage);
        CheckRoundTrip<uint32>(gen.second(n, 32, rng), complexity, &coverage);
        CheckRoundTrip<uint64>(gen.second(n, 64, rng), complexity, &coverage);
        // A failed ASSERT only returns from CheckRoundTrip, so the sweep has to be ended here.
        if (HasFatalFailure()) return;
      }
    }
  }
  // Without these the round trip would still pass if the builder stopped choosing one of the
  // encodings.
  EXPECT_GT(coverage.fixed, 0);
  EXPECT_GT(coverage.single_sublex, 0);
  EXPECT_GT(coverage.multi_direct, 0);
  EXPECT_GT(coverage.multi_sublex, 0);
  EXPECT_GT(coverage.lexicons, 0);
}

// The stored form survives the stream: builder -> Write -> Read -> reader.
TEST(ShrunkArrayBuilderTest, RoundTripThroughStream) {
  std::mt19937_64 rng(5);
  for (const auto& gen : Generators()) {
    const std::vector<uint64> wide = gen.second(2000, 32, rng);
    const std::vector<uint32> values(wide.begin(), wide.end());
    ShrunkArray array;
    std::vector<uint64> words;
    ShrunkArray::Build<uint32>(values.data(), values.size(), 3, array.dk_,
                               &words);
    // With no mapped file set, the destructor of `array` frees this copy with delete[].
    array.words_ = ShrunkArray::CopyWords(words);
    array.num_words_ = words.size();
    std::stringstream strm;
    ASSERT_TRUE(array.Write(strm, "stream", true));
    ShrunkArray loaded;
    // The stream does not hold the element count, so Read needs it to validate. The alignment flag
    // must equal the one given to Write, or the two disagree on the padding.
    ASSERT_TRUE(loaded.Read(strm, "stream", true, false, values.size()))
        << gen.first;
    std::unique_ptr<ShrunkArray::Reader> reader(ShrunkArray::Reader::New());
    reader->Init(loaded.words_, loaded.dk_);
    for (size_t i = 0; i < values.size(); ++i) {
      ASSERT_EQ(reader->Get(i), values[i]) << gen.first << " " << i;
    }
  }
}

// Multi-profile arrays pad the element count so that groups 0 and 2 of the
// last block are complete; the rank word follows group 1, and the value
// stream follows the last code word.
TEST(ShrunkArrayBuilderTest, PaddedCountsAndAnchors) {
  // Eight full blocks are followed by a last one of x elements: 40 is padded to 64, 80 to 96, and
  // 100 stays as it is, because group 3 counts forward from its anchor.
  for (int x : {1, 40, 64, 65, 80, 96, 97, 100, 127, 128}) {
    const int n = 128 * 8 + x;
    std::vector<uint64> values(n);
    for (int i = 0; i < n; ++i) {
      // One element in 16 is a distinct 64-bit value and the rest are below 4, which makes several
      // profiles pay.
      values[i] = i % 16 == 5 ? (uint64{1} << 63) + i : i % 4;
    }
    Built b = BuildOf(values, 3);
    SCOPED_TRACE(testing::Message() << "n " << n);
    ASSERT_TRUE(MultiProfile(b.dk));
    const int padded = x <= 64 ? 128 * 8 + 64 : x <= 96 ? 128 * 8 + 96 : n;
    const uint64 base = OffsetLex0(b.dk) / 64;
    int width[4];
    for (int p = 0; p < 4; ++p) width[p] = WidthMain(b.dk, p);
    // A block is five words with the rank word third. Element 100, for instance, is in group 3, so
    // its code is in word 4 of the block at bit 8.
    auto code_of = [&](int t) {
      const int group_word[4] = {0, 1, 3, 4};
      const uint64 word =
          b.words[base + 5 * (t / 128) + group_word[(t % 128) / 32]];
      return static_cast<int>((word >> (2 * (t % 32))) & 3);
    };
    // Padding elements take the code of element 0.
    for (int t = n; t < padded; ++t) EXPECT_EQ(code_of(t), code_of(0)) << t;
    // Anchors: the fields of elements 32 and 96 of every block, counting
    // the widths of the padding elements.
    const uint64 stream =
        OffsetLex0(b.dk) + 64 * ((padded + 127) / 128) + 2 * padded;
    // The stream follows one rank word per block and 2 bits per padded element. For x = 40 that is
    // 9 * 64 + 2 * 1088 = 2752 bits, or 43 words after the bitmap start.
    uint64 position = stream;
    for (int t = 0; t < padded; ++t) {
      const uint64 rank = b.words[base + 5 * (t / 128) + 2];
      if (t % 128 == 32) {
        EXPECT_EQ(rank >> 13, position) << t;
      }
      if (t % 128 == 96) {
        // The low 13 bits hold the distance from element 32 to element 96, at most 64 * 64 = 4096.
        EXPECT_EQ((rank >> 13) + (rank & 0x1FFF), position) << t;
      }
      if (t == n) {
        // The value stream ends here and fills the words exactly.
        EXPECT_EQ(b.words.size(), (position + 63) / 64);
      }
      position += width[code_of(t)];  // padding counts in the anchors
    }
    // Without padding the loop never reaches t == n, so the size is checked here.
    if (n == padded) {
      EXPECT_EQ(b.words.size(), (position + 63) / 64);
    }
    // With only two groups there is no element 96, so the second distance is 0 and the block takes
    // three words instead of five.
    if (padded % 128 == 64) {  // the last block ends with its rank word
      EXPECT_EQ(b.words[base + 5 * (padded / 128) + 2] & 0x1FFF, 0u);
      EXPECT_EQ(base + 5 * (padded / 128) + 3, stream / 64);
    }
  }
}

// Lexicon 0 holds the most frequent values, equal frequencies in ascending
// value order, entry 0 the most frequent of all.
TEST(ShrunkArrayBuilderTest, LexiconOrder) {
  std::vector<uint32> values;
  // Listed out of value order, so the expected order cannot arise from the order of insertion.
  const uint32 frequent[] = {70000, 5000, 90000, 60000};  // 300 times each
  const uint32 common[] = {80000, 10, 40000, 20};         // 200 times each
  for (int i = 0; i < 300; ++i) {
    for (uint32 v : frequent) values.push_back(v);
    if (i < 200) {
      for (uint32 v : common) values.push_back(v);
    }
  }
  values.push_back(4000000000u);  // 1 time
  // With 301 occurrences 70000 precedes 5000, although ties go to the smaller value.
  values.push_back(70000);        // one more: the most frequent of all
  std::mt19937 rng(3);
  std::shuffle(values.begin(), values.end(), rng);
  Built b = BuildOf(values, 3);
  ASSERT_TRUE(MultiProfile(b.dk));
  // The entries of lexicons 0, 1 and 2 in turn.
  std::vector<uint64> entries;
  // Entries run downwards: entry k occupies the y bits starting at top - (k + 1) * y.
  uint64 top = OffsetLex0(b.dk);
  for (int p = 0; p < 3 && WidthLex(b.dk, p) > 0; ++p) {
    const int y = WidthLex(b.dk, p);
    for (int k = 0; k < (1 << WidthMain(b.dk, p)); ++k) {
      entries.push_back(Bits(b.words, top - (k + 1) * y, y));
    }
    // The next lexicon ends where this one, of 2^width entries, begins.
    top -= y << WidthMain(b.dk, p);
  }
  const std::vector<uint64> expected = {70000, 5000, 60000, 90000,
                                        10,    20,   40000, 80000};
  // How many values go into lexicons is left to the cost search. The test asks for at least the
  // four most frequent and then compares only as many as were stored.
  ASSERT_GE(entries.size(), 4u);
  ASSERT_LE(entries.size(), expected.size());
  EXPECT_EQ(entries, std::vector<uint64>(expected.begin(),
                                         expected.begin() + entries.size()));
}

}  // namespace
