/*
 * Pins down the block arithmetic of the pooled allocators, then the feature id cache built for
 * lattice code, the order in which paths link nodes, the log-sum used on costs, and the
 * accumulating error text. Several expectations compare raw pointers, so they fix exactly where a
 * run is placed and that a reset hands the same memory out again.
 */
#include "crf_tts/allocator.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "crf_tts/error_log.h"
#include "crf_tts/lattice.h"
#include "gtest/gtest.h"

namespace crf_tts {
namespace {

TEST(FreeListTest, MovesOnBeforeABlockIsFullAndReusesAfterReset) {
  FreeList<Node> pool(8192);
  Node* first = pool.allocate();
  for (int i = 1; i < 8191; ++i) EXPECT_EQ(pool.allocate(), first + i);
  Node* second = pool.allocate();  // request 8192: a new block
  EXPECT_EQ(pool.block_count(), 2u);
  EXPECT_NE(second, first + 8191);
  pool.reset();
  EXPECT_EQ(pool.allocate(), first);
  EXPECT_EQ(pool.block_count(), 2u);

  FreeList<int> ids(8);
  int* a = ids.allocate(3);
  // A run must end strictly before the block's end: 3 + 5 reaches 8, so b starts a second block
  // although five slots are left.
  int* b = ids.allocate(5);  // 3 + 5 == 8: ends exactly at the end
  EXPECT_NE(b, a + 3);
  EXPECT_EQ(ids.block_count(), 2u);
}

TEST(FreeListTest, OversizeRequestsGetABlockOfTheirOwn) {
  FreeList<char> pool(16);
  char* small = pool.allocate(4);
  char* big = pool.allocate(100);
  for (int i = 0; i < 100; ++i) big[i] = 'x';  // whole run writable
  // The oversize run neither moves the position in the current block nor shows in block_count.
  EXPECT_EQ(pool.allocate(4), small + 4);      // the block carries on
  EXPECT_EQ(pool.block_count(), 1u);
  pool.reset();
  EXPECT_EQ(pool.allocate(1), small);
}

TEST(FreeListTest, NbestPoolReachesItsSecondBlockAt128) {
  FreeList<double> pool(128);
  double* first = pool.allocate();
  for (int i = 1; i < 127; ++i) pool.allocate();
  EXPECT_EQ(pool.block_count(), 1u);
  pool.allocate();
  EXPECT_EQ(pool.block_count(), 2u);
  (void)first;
}

TEST(FeatureCacheTest, AppendsAndRemaps) {
  FeatureCache cache;
  cache.appendIds({});
  cache.appendIds({4, 1, 9, 1});
  cache.appendIds({7});
  ASSERT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache[0][0], -1);
  // Ids without an entry in the map are dropped: 4 vanishes, 1 becomes 10 and 9 becomes 20, and
  // the list {7} ends up empty.
  cache.remapIds({{1, 10}, {9, 20}});
  EXPECT_EQ(std::vector<int>(cache[1], cache[1] + 4),
            (std::vector<int>{10, 20, 10, -1}));
  EXPECT_EQ(cache[2][0], -1);
  // A list longer than an id block.
  std::vector<int> many(200000, 3);
  cache.appendIds(many);
  EXPECT_EQ(cache[3][199999], 3);
  EXPECT_EQ(cache[3][200000], -1);
  cache.reset();
  EXPECT_TRUE(cache.empty());
}

TEST(AllocatorTest, CopiesTexts) {
  Allocator allocator;
  EXPECT_STREQ(allocator.copyText(""), "");
  const std::string big(9000, 'q');
  char* copy = allocator.copyText(big.c_str());
  EXPECT_EQ(std::string(copy), big);
  Node* n = allocator.allocateNode(0);
  allocator.resetAll();
  EXPECT_EQ(allocator.allocateNode(0), n);
}

TEST(LatticeTest, ConnectOrdersPathsByTag) {
  Node left[3], right;
  Path paths[3];
  for (int t = 0; t < 3; ++t) {
    left[t].tag = t;
    paths[t].connect(&left[t], &right);
  }
  ASSERT_EQ(right.left_paths.size(), 3u);
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(right.left_paths[t]->left_node->tag, t);
    EXPECT_EQ(left[t].right_paths.size(), 1u);
  }
}

TEST(LatticeTest, LogSumExp) {
  EXPECT_EQ(logSumExp(0, 60, false), 60.0);
  EXPECT_DOUBLE_EQ(logSumExp(0, 40, false), 40 + std::log(1 + std::exp(-40.0)));
  // With the last argument true the first operand is ignored, so 123 leaves no trace in the sum.
  EXPECT_EQ(logSumExp(123, 5, true), 5.0);
}

bool FailTwice(ErrorLog* log) {
  CRF_CHECK_FALSE(*log, kTaggerSource, 1 + 1 == 3) << "first";
  return true;
}

TEST(ErrorLogTest, Accumulates) {
  ErrorLog log;
  EXPECT_STREQ(log.text(), "");
  EXPECT_FALSE(FailTwice(&log));
  EXPECT_FALSE(FailTwice(&log));
  const std::string one = std::string(kTaggerSource) + "(";
  const std::string text = log.text();
  EXPECT_EQ(text.find(one), 0u);
  // The second message follows the first detail with no separator, hence "first" directly before
  // the source name.
  EXPECT_NE(text.find("[1 + 1 == 3] firstthird_party/crf_tts/tagger("),
            std::string::npos);
}

}  // namespace
}  // namespace crf_tts
