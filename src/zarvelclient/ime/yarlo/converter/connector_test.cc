/*
 * Tests the connection matrix on images small enough to reason about by hand. Some images come
 * from BuildConnection, which takes a size, a default cost and the stored pairs; one is spelled
 * out byte by byte to reach the one-byte format. The tests read costs back, force pairs to compete
 * for cache slots, and damage a good image to see Create refuse it. An AlignedImage must stay
 * alive as long as the connector reading from it.
 */
#include "zarvelclient/ime/yarlo/converter/connector.h"

#include <map>
#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "zarvelclient/ime/yarlo/tokenizer/dataset_builder_testutil.h"

namespace yarlo {
namespace {

using testing::AlignedImage;

TEST(ConnectorTest, StoredValuesAndDefaults) {
  // Size 3 needs padding after its default costs and size 4 does not. With 300 columns, column 299
  // has chunk bit 299 / 8 = 37, which lies in the second 32-bit word.
  for (int size : {3, 4, 300}) {
    const std::map<std::pair<int, int>, int> costs = {
        {{0, 0}, 7}, {{1, 2}, 65535}, {{2, size - 1}, 42}};
    const AlignedImage image(testing::BuildConnection(size, 900, costs));
    std::unique_ptr<Connector> connector =
        Connector::Create(image.data(), image.size(), 1024);
    ASSERT_NE(nullptr, connector) << size;
    EXPECT_EQ(7, connector->GetTransitionCost(0, 0));
    EXPECT_EQ(65535, connector->GetTransitionCost(1, 2));
    EXPECT_EQ(42, connector->GetTransitionCost(2, size - 1));
    // Column 1 shares its group of eight with the stored column 2, so the chunk bit is set and the
    // compact bit has to reject it.
    EXPECT_EQ(900, connector->GetTransitionCost(1, 1));
    EXPECT_EQ(900, connector->GetTransitionCost(2, 0));
    EXPECT_EQ(900, connector->LookupCost(0, 1));
  }
}

TEST(ConnectorTest, OneByteValuesAreScaled) {
  // Resolution 10, one-byte values: row 0 stores column 1 as 3 and column
  // 2 as 255 (read as 30000).
  std::string bytes(
      "\xAB\xCD\x0A\0\x03\0\x03\0"
      "\x05\0\x06\0\x07\0\0\0",
      16);
  // Both sizes are 4. Chunk bit 0 marks columns 0 to 7 as present, compact byte 06 sets the bits
  // of columns 1 and 2, and the values 03 and FF follow in that order with padding.
  const std::string row0 =
      std::string("\x04\0\x04\0", 4) + std::string("\x01\0\0\0", 4) +
      std::string("\x06\0\0\0", 4) + std::string("\x03\xFF\0\0", 4);
  // Both sizes are zero, but the four bytes of chunk bits are still present.
  const std::string empty_row =
      std::string("\0\0\0\0", 4) + std::string(4, '\0');
  const AlignedImage image(bytes + row0 + empty_row + empty_row);
  std::unique_ptr<Connector> connector =
      Connector::Create(image.data(), image.size(), 1);
  ASSERT_NE(nullptr, connector);
  EXPECT_EQ(30, connector->GetTransitionCost(0, 1));
  // The marker is expanded before scaling: 30000 * 10.
  EXPECT_EQ(300000, connector->GetTransitionCost(0, 2));
  // Defaults are not scaled.
  EXPECT_EQ(5, connector->GetTransitionCost(0, 0));
  EXPECT_EQ(6, connector->GetTransitionCost(1, 2));
  EXPECT_EQ(7, connector->GetTransitionCost(2, 1));
  // A single cache slot: pairs evict each other and still answer right.
  EXPECT_EQ(30, connector->GetTransitionCost(0, 1));
}

TEST(ConnectorTest, CacheSlotsShared) {
  // With four slots both pairs land in slot 3: 3 * 0 + 3 and 3 * 1 + 0. Alternating between them
  // makes each lookup evict the other's entry.
  const AlignedImage image(
      testing::BuildConnection(8, 1, {{{0, 3}, 11}, {{1, 0}, 22}}));
  std::unique_ptr<Connector> connector =
      Connector::Create(image.data(), image.size(), 4);
  ASSERT_NE(nullptr, connector);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(11, connector->GetTransitionCost(0, 3));
    EXPECT_EQ(22, connector->GetTransitionCost(1, 0));
  }
}

TEST(ConnectorTest, DamagedMatricesAreRefused) {
  const std::string good =
      testing::BuildConnection(4, 100, {{{0, 1}, 5}, {{3, 3}, 6}});
  struct Case {
    const char* name;
    int offset;
    char value;
  };
  // The header takes 8 bytes and the four default costs another 8, so row 0 has its compact size
  // at offset 16 and its values size at 18.
  const Case cases[] = {
      {"magic written the other way", 0, '\xCD'},
      {"not square", 6, 5},
      {"compact size not a multiple of 4", 16, 2},
      {"values size not a multiple of 4", 18, 6},
      {"row beyond the chunk", 18, 100},
      {"values fewer than the bits", 18, 0},
      {"resolution too large", 3, '\xFF'},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    bytes[c.offset] = c.value;
    // Sets both resolution bytes, giving 65535, and 30000 times that is far above 2^30.
    if (c.offset == 3) bytes[2] = '\xFF';
    const AlignedImage image(bytes);
    EXPECT_EQ(nullptr, Connector::Create(image.data(), image.size(), 1024))
        << c.name;
  }
  // The last row ends exactly at the end of the image, so even one missing byte must be noticed.
  for (size_t size = 0; size < good.size(); ++size) {
    const AlignedImage image(good.substr(0, size));
    EXPECT_EQ(nullptr, Connector::Create(image.data(), image.size(), 1024));
  }
  const AlignedImage image(good);
  // The image is intact here; 1000 is refused as no power of two, and 0 as not positive.
  EXPECT_EQ(nullptr, Connector::Create(image.data(), image.size(), 1000));
  EXPECT_EQ(nullptr, Connector::Create(image.data(), image.size(), 0));
}

}  // namespace
}  // namespace yarlo
