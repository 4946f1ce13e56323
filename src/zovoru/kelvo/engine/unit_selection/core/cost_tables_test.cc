/*
 * Checks the two cost tables and the distance functions against values worked out by hand. Each
 * table test reads several parameter sets into the same table object, so it also shows what a new
 * Read replaces. LogCapture collects the errors that skipped entries produce.
 */
#include "zovoru/kelvo/engine/unit_selection/core/cost_tables.h"

#include <cmath>
#include <string>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_records.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"

namespace zovoru {
namespace kelvo {
namespace {

using testing_util::LogCapture;

// Builds a context pair from the same notation that the pattern keys use.
PhonPosPair Pair(const char* left, const char* right) {
  PhonPosPair pair;
  pair.left.Parse(left);
  pair.right.Parse(right);
  return pair;
}

TEST(SubstitutionCostTableTest, ListedDefaultAndOutsideCosts) {
  BidirectionalMap<short> values("height");  // NOLINT(runtime/int)
  values.Build({"a", "b", "b_c"});
  TreeMap tree(
      "scale 2 ; sub.a_b 3 ; sub.a_b_c 4.5 ; sub.a_a 9 ; sub.zz_a 1 ;");
  SubstitutionCostTable table;
  LogCapture log;
  ASSERT_TRUE(table.Read(tree, values));
  // The unknown value zz is reported, yet the Read above still succeeded.
  EXPECT_NE(std::string::npos, log.messages().find("zz_a"));
  EXPECT_EQ(6.0f, table.Cost(0, 1));
  EXPECT_EQ(140.0f, table.Cost(1, 0));  // b_a is not listed
  // The key a_b_c splits into a and b_c, so the cost is 4.5 x 2.
  EXPECT_EQ(9.0f, table.Cost(0, 2));
  // The listed a_a cost of 9 is never consulted.
  EXPECT_EQ(0.0f, table.Cost(0, 0));
  // Both indexes lie outside the 3 x 3 matrix and fall back to 70 x 2.
  EXPECT_EQ(140.0f, table.Cost(-1, 0));
  EXPECT_EQ(140.0f, table.Cost(0, 255));
  TreeMap only_default("scale 2 ; sub.default 5 ;");
  ASSERT_TRUE(table.Read(only_default, values));
  EXPECT_EQ(10.0f, table.Cost(2, 1));
  TreeMap broken("sub.default 5 ;");
  EXPECT_FALSE(table.Read(broken, values));
}

TEST(PhonPosCostTableTest, NearestPatternWins) {
  PhonPosCostTable table;
  TreeMap one("scale 10 ; sub.#i11-v%#i11-v 2 ;");
  ASSERT_TRUE(table.Read(one));
  EXPECT_EQ(0.0f, table.Cost(Pair("#i11", "v"), Pair("#i11", "v")));
  // The sole pattern wins at any distance: 2 x 10.
  EXPECT_EQ(20.0f, table.Cost(Pair("#i11", "v"), Pair("#i12", "v")));
  // A wildcard pattern nearer than an exact one.
  TreeMap two("scale 3 ; sub.*c***-v%*c***-v 1 ; sub.#i11-v%#i11-v 4 ;");
  ASSERT_TRUE(table.Read(two));
  // The exact pattern is 20 away because of the differing type in the second pair; the wildcard
  // one is 1 + 1 = 2 away and costs 1 x 3.
  EXPECT_EQ(3.0f, table.Cost(Pair("#i11", "v"), Pair("#f11", "v")));
  // Equal totals: the pattern first in key order wins.
  TreeMap tie("scale 1 ; sub.v-v%v-v 7 ; sub.v-v%v-f11 8 ;");
  ASSERT_TRUE(table.Read(tie));
  // Both patterns are 20 away. The key ending in f11 sorts before the one ending in v, so 8 wins
  // although it is written second.
  EXPECT_EQ(8.0f, table.Cost(Pair("v", "v"), Pair("v", "i11")));
  // Without patterns: the default cost.
  TreeMap empty("scale 2 ; sub.default 6 ;");
  ASSERT_TRUE(table.Read(empty));
  EXPECT_EQ(12.0f, table.Cost(Pair("v", "v"), Pair("v", "i11")));
}

TEST(DistanceFunctionsTest, Values) {
  float a[kNumMfc] = {3, 4};
  float b[kNumMfc] = {};
  float s[kNumMfc] = {0.5f};
  EXPECT_FLOAT_EQ(5.0f, MfccEuclideanDistance(a, b));
  // The first difference is 3 / 0.5 = 6; the second has no spread and stays 4.
  EXPECT_FLOAT_EQ(std::sqrt(36.0f + 16.0f), NormalizedMfccDistance(a, b, s));
  EXPECT_FLOAT_EQ(0.5f, RelativeDeviation(3, 2, 2));
  // With s = 0 the divisor is r = -2, hence the negative result.
  EXPECT_FLOAT_EQ(-0.5f, RelativeDeviation(-3, -2, 0));
  EXPECT_EQ(0.0f, MfccDistanceDeviation(b, b, s, 1, 1));
  EXPECT_EQ(2.0f, SelectWeight(true, 1, 2, 3));
  EXPECT_EQ(1.0f, NonZeroIndicator(0, 2));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
