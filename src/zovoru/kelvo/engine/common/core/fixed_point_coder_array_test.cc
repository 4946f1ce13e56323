/*
 * Checks which width and stored integers Compile chooses, that saved arrays load back to the same
 * values, and that damaged ones are refused. The loading tests run once for each kind of resource,
 * stdio and memory: a byte string comes from Save or from hand-made little-endian header fields,
 * and a Source over it feeds the Load of a fresh array. The last test exercises the coder's
 * rounding, clamping and sign extension without an array.
 */
#include "zovoru/kelvo/engine/common/core/fixed_point_coder_array.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/fixed_point_coder.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using testutil::Kind;
using testutil::Le32;
using testutil::Saved;
using testutil::Source;

// The stored integer of value i.
uint32 Stored(const FixedPointCoderArray& a, int i) {
  uint32 v = 0;
  // Reads below the array's own Get, which undoes the byte reversal, so the tests see the swapped
  // integer.
  EXPECT_TRUE(a.codes().Get(i, &v));
  return v;
}

TEST(FixedPointCoderArrayTest, CompilesAtTheNarrowestWidth) {
  // At 8 bits 0.3 * 64 = 19.2 rounds to 19 and reads back as 0.296875, an error of 0.003 that 1e-4
  // rejects. At 16 bits 0.3 * 16384 = 4915.2 becomes 4915 = 0x1333, stored swapped as 0x3313. 2.0
  // gets one integer bit, so it clamps to 127 / 64 at 8 bits and needs 16, where 0x7FFF misses by
  // 6.1e-5; -2.0 is exactly the lowest 8-bit code.
  struct Case {
    std::vector<double> values;
    double epsilon;
    int width, m, n;
    std::vector<uint32> stored;
    std::vector<float> decoded;
  } cases[] = {
      {{0.3}, 1e-4, 16, 1, 14, {0x3313}, {0.29998779296875f}},
      {{-0.3}, 1e-4, 16, 1, 14, {0xcdec}, {-0.29998779296875f}},
      {{0.5, -0.25}, 1e-4, 8, 1, 6, {0x20, 0xF0}, {0.5f, -0.25f}},
      {{0.3}, 1e-6, 32, 1, 30, {858993427}, {0.3f}},
      {{2.0}, 1e-4, 16, 1, 14, {0xFF7F}, {1.99993896484375f}},
      {{-2.0}, 1e-4, 8, 1, 6, {0x80}, {-2.0f}},
      {{0.0390625, -0.0390625},
       1.0,
       8,
       1,
       6,
       {3, 0xFD},
       {0.046875f, -0.046875f}},
      {{0, 0, 0}, 1e-4, 8, 1, 6, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    FixedPointCoderArray a;
    double rmse = -1;
    ASSERT_TRUE(a.Compile(c.values, c.epsilon, &rmse)) << c.values[0];
    EXPECT_EQ(a.encoding_size(), c.width);
    EXPECT_EQ(a.integer_bits(), c.m);
    EXPECT_EQ(a.fraction_bits(), c.n);
    std::vector<float> out;
    ASSERT_TRUE(a.Decode(&out));
    for (size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(Stored(a, i), c.stored[i]) << c.values[0];
      EXPECT_FLOAT_EQ(out[i], c.decoded[i]);
      float one = 7;
      ASSERT_TRUE(a.Get(i, &one));
      EXPECT_EQ(one, out[i]);
    }
  }
  FixedPointCoderArray a;
  double rmse;
  ASSERT_TRUE(a.Compile({0.3}, 1e-4, &rmse));
  // The error is 4915.2 - 4915 = 0.2 steps of 1 / 16384.
  EXPECT_NEAR(rmse, 1.2207e-05, 1e-9);
}

// 1e9 needs ceil(log2(1e9)) = 30 integer bits, which leaves 32 - 30 - 1 = 1 fraction bit even at
// the widest code, below the minimum of 3.
TEST(FixedPointCoderArrayTest, RefusesWhatNoWidthCodes) {
  for (const std::vector<double>& values :
       {std::vector<double>{},
        {std::numeric_limits<double>::infinity()},
        {std::nan("")},
        {1e9, 0.3}}) {
    FixedPointCoderArray a;
    double rmse = -1;
    EXPECT_FALSE(a.Compile(values, 1e-4, &rmse));
    // Compile writes rmse only once a width qualifies, but sets the count before trying one.
    EXPECT_EQ(rmse, -1);
    EXPECT_EQ(a.value_count(), static_cast<int>(values.size()));
    std::vector<float> out;
    EXPECT_FALSE(a.Decode(&out));  // never compiled: width 0
  }
}

class FixedPointCoderArrayLoadTest : public ::testing::TestWithParam<Kind> {};

TEST_P(FixedPointCoderArrayLoadTest, SavesAndLoads) {
  FixedPointCoderArray a;
  double rmse;
  ASSERT_TRUE(a.Compile({0.5, -0.25}, 1e-4, &rmse));
  const std::string bytes =
      Saved([&](tts::FileResource* fr) { return a.Save(fr); });
  EXPECT_EQ(bytes.substr(0, 12), Le32(1) + Le32(6) + Le32(2));
  Source src(GetParam(), bytes + "tail");
  FixedPointCoderArray b;
  ASSERT_TRUE(b.Load(src.get()));
  // Load must stop right after its own bytes, so that whatever is stored next can be read.
  EXPECT_EQ(src->Tell(), static_cast<int64>(bytes.size()));
  std::vector<float> out;
  ASSERT_TRUE(b.Decode(&out));
  EXPECT_EQ(out, (std::vector<float>{0.5f, -0.25f}));
  float v = 9;
  EXPECT_FALSE(b.Get(2, &v));  // beyond the count
  EXPECT_FALSE(b.Get(-1, &v));
  EXPECT_EQ(v, 9);
}

TEST_P(FixedPointCoderArrayLoadTest, RefusesCorruptParametersAndCounts) {
  FixedPointCoderArray a;
  double rmse;
  ASSERT_TRUE(a.Compile({0.5, -0.25}, 1e-4, &rmse));
  const std::string bytes =
      Saved([&](tts::FileResource* fr) { return a.Save(fr); });
  // Drops the 12 header bytes, so that valid codes of two values follow each altered header.
  const std::string codes = bytes.substr(12);
  struct Case {
    std::string head;
    bool loads;
  } cases[] = {
      {Le32(3) + Le32(8) + Le32(2), true},  // width 12: refused when decoding
      {Le32(1) + Le32(6) + Le32(0), true},
      {Le32(-1) + Le32(6) + Le32(2), false},
      {Le32(1) + Le32(70) + Le32(2), false},
      {Le32(1) + Le32(6) + Le32(-5), false},
      {Le32(1) + Le32(6) + Le32(100000), false},  // more values than codes
  };
  for (const Case& c : cases) {
    Source src(GetParam(), c.head + codes);
    FixedPointCoderArray b;
    EXPECT_EQ(b.Load(src.get()), c.loads);
  }
  // 3 + 8 + 1 = 12 bits describe a coder, so Load accepts them, but Decode takes 8, 16 and 32
  // only. It clears the output before that check, so the old element is gone after the failure.
  Source wide(GetParam(), Le32(3) + Le32(8) + Le32(2) + codes);
  FixedPointCoderArray b;
  ASSERT_TRUE(b.Load(wide.get()));
  std::vector<float> out = {1};
  EXPECT_FALSE(b.Decode(&out));
  EXPECT_TRUE(out.empty());
  Source none(GetParam(), Le32(1) + Le32(6) + Le32(0) + codes);
  FixedPointCoderArray c;
  ASSERT_TRUE(c.Load(none.get()));
  EXPECT_TRUE(c.Decode(&out));
  EXPECT_TRUE(out.empty());
  // A key of zero-bit fields reads values (all 0) from no words: any count
  // loads, nothing is sized by it, and every value reads as 0.
  for (const int32 count : {160, 161, 536870912}) {
    Source zeros(GetParam(), Le32(1) + Le32(6) + Le32(count) +
                                 std::string(16, '\0') + Le32(0));
    FixedPointCoderArray z;
    ASSERT_TRUE(z.Load(zeros.get())) << count;
    EXPECT_EQ(z.value_count(), count);
    for (const int index : {0, count / 2, count - 1}) {
      float v = 9;
      EXPECT_TRUE(z.Get(index, &v)) << count;
      EXPECT_EQ(v, 0.0f);
    }
    float v = 9;
    EXPECT_FALSE(z.Get(count, &v));
  }
  // Each proper prefix, from no bytes to all but the last, must be refused.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    Source src(GetParam(), bytes.substr(0, cut));
    FixedPointCoderArray d;
    EXPECT_FALSE(d.Load(src.get())) << cut;
  }
}

// Every array Compile and Save make loads and gives back the compiled
// values: equal values (packed into one word or none), sparse ones and
// random ones, at each width.
TEST_P(FixedPointCoderArrayLoadTest, LoadsEveryArrayItSaves) {
  std::mt19937 random(93);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> sparse(5000, 0.0);
  for (size_t i = 0; i < sparse.size(); i += 397) sparse[i] = unit(random);
  std::vector<double> noise(3000);
  for (double& v : noise) v = unit(random);
  // Values beyond 2 in size need m = ceil(log2(3)) = 2; the other arrays here stay within 1 and
  // get m = 1.
  std::vector<double> wide(700);
  for (double& v : wide) v = 3.0 * unit(random);
  struct Case {
    const char* name;
    std::vector<double> values;
    double epsilon;
  } cases[] = {
      {"161 zeros", std::vector<double>(161, 0.0), 1e-4},
      {"1000 halves", std::vector<double>(1000, 0.5), 1e-4},
      {"100000 minus ones", std::vector<double>(100000, -1.0), 1e-4},
      {"one zero", {0.0}, 1e-4},
      {"sparse", sparse, 1e-4},
      {"random", noise, 1e-4},
      {"random, 32 bits", noise, 1e-8},
      {"random past 1", wide, 1e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixedPointCoderArray a;
    double rmse;
    ASSERT_TRUE(a.Compile(c.values, c.epsilon, &rmse));
    std::vector<float> compiled;
    ASSERT_TRUE(a.Decode(&compiled));
    ASSERT_EQ(compiled.size(), c.values.size());
    const std::string bytes =
        Saved([&](tts::FileResource* fr) { return a.Save(fr); });
    Source src(GetParam(), bytes);
    FixedPointCoderArray b;
    ASSERT_TRUE(b.Load(src.get()));
    EXPECT_EQ(src->Tell(), static_cast<int64>(bytes.size()));
    EXPECT_EQ(b.value_count(), a.value_count());
    EXPECT_EQ(b.encoding_size(), a.encoding_size());
    std::vector<float> loaded;
    ASSERT_TRUE(b.Decode(&loaded));
    EXPECT_EQ(loaded, compiled);
    // The stride tries at most 50 indexes: 100000 values give 2001, a single value gives 1.
    for (size_t i = 0; i < c.values.size(); i += 1 + c.values.size() / 50) {
      float v = 9;
      ASSERT_TRUE(b.Get(static_cast<int>(i), &v)) << i;
      EXPECT_EQ(v, compiled[i]) << i;
      // Epsilon bounds the root mean square over the array, so one value may be off by more. At
      // 1e-8 the cast to float alone can cost about 3e-8.
      EXPECT_NEAR(v, c.values[i], 64 * c.epsilon) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FixedPointCoderArrayLoadTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         testutil::KindName);

TEST(FixedPointCoderTest, RoundsHalvesAwayFromZeroAndClamps) {
  const FixedPointCoder coder(1, 6);
  // 0.0390625 * 64 = 2.5 is a half, so it goes to 3. Further down, 2.0 scales to 128 and clamps to
  // 127, and -5.0 scales to -320 and clamps to -128.
  EXPECT_EQ(coder.Quantize(0.0390625), 3);
  EXPECT_EQ(coder.Quantize(-0.0390625), -3);
  EXPECT_EQ(coder.Quantize(2.0), 127);
  EXPECT_EQ(coder.Quantize(-5.0), -128);
  EXPECT_EQ(coder.Encode(-0.25), 0xF0u);
  // 0xF0 ^ 0x80 = 112, and 112 - 128 = -16.
  EXPECT_EQ(coder.SignExtend(0xF0), -16);
  EXPECT_DEATH(FixedPointCoder(40, 30), "m_ \\+ n_ \\+ 1 <= 64");
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
