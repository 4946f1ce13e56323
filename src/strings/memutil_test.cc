/*
 * Checks the block primitives on small inputs, with weight on the edges: zero lengths, NUL bytes
 * inside a block, bytes above 0x7F and searches that must restart.
 */
#include "strings/memutil.h"

#include <cstdlib>
#include <cstring>

#include "gtest/gtest.h"
#include "strings/stringpiece.h"

namespace {

TEST(MemUtilTest, CaseCompare) {
  EXPECT_LT(MemCaseCompare("ABC", "abd", 3), 0);
  EXPECT_EQ(MemCaseCompare("Hello", "hELLO", 5), 0);
  // The two bytes differ by 32, as ASCII case pairs do, but lie outside 'A'..'Z' and so are not
  // folded.
  EXPECT_NE(MemCaseCompare("\xC4", "\xE4", 1), 0);
  EXPECT_EQ(MemCaseCompare("a", "b", 0), 0);
  // Bytes compare as unsigned values.
  EXPECT_GT(MemCaseCompare("\xFF", "a", 1), 0);
}

TEST(MemUtilTest, Searches) {
  const char* banana = "banana";
  EXPECT_EQ(MemFind(banana, 6, "ana", 3), banana + 1);
  EXPECT_EQ(MemFind(banana, 6, "", 0), banana);
  // The match at offset 2 lies beyond the two bytes given.
  EXPECT_EQ(MemFind(banana, 2, "na", 2), nullptr);
  EXPECT_EQ(MemFind(banana, 6, "nab", 3), nullptr);
  const char* with_nul = "a\0b\0c";
  EXPECT_EQ(MemFind(with_nul, 5, "\0c", 2), with_nul + 3);

  const char* aaab = "aaab";
  // The partial match at offset 0 fails on its third byte, so the scan has to go back to offset 1.
  EXPECT_EQ(MemFindSimple(aaab, 4, "aab", 3), aaab + 1);
  EXPECT_EQ(MemFindSimple(aaab, 0, "a", 1), nullptr);
  EXPECT_EQ(MemCaseFind(aaab, 4, "AAB", 3), aaab + 1);

  EXPECT_EQ(MemReverseFindChar(banana, 'a', 6), banana + 5);
  EXPECT_EQ(MemReverseFindChar(banana, 'a' + 256, 6), nullptr);
  EXPECT_EQ(MemSpan("abcx", 4, "cba"), 3u);
  EXPECT_EQ(MemComplementSpan("abcx", 4, "xc"), 2u);
  EXPECT_EQ(MemFindAnyOf(banana, 6, "xn"), banana + 2);
  EXPECT_EQ(MemFindAnyOf(banana, 6, "xy"), nullptr);

  char* copy = MemDuplicate("a\0b", 3);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(memcmp(copy, "a\0b", 3), 0);
  free(copy);
}

TEST(MemUtilTest, CaseInsensitiveHash) {
  CaseInsensitiveHash hash;
  // 'a' is 97 and 'b' is 98: 97 * 5 + 98 = 583.
  EXPECT_EQ(hash("AB"), 583u);
  EXPECT_EQ(hash("ab"), 583u);
  EXPECT_EQ(hash(""), 0u);
}

}  // namespace
