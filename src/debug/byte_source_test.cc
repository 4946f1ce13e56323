/*
 * Runs CopyFromSource over an in-memory source that serves short pieces and logs the size of each
 * Skip, so the tests can check the consumption pattern as well as the bytes.
 */
#include "debug/byte_source.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

// A source that hands out its bytes in pieces of a fixed size.
class ChunkedSource : public ByteSource {
 public:
  // The chunk must be above zero, or Peek would return an empty piece while bytes remain.
  ChunkedSource(const std::string& bytes, size_t chunk)
      : bytes_(bytes), chunk_(chunk) {}
  size_t Available() const override { return bytes_.size() - pos_; }
  StringPiece Peek() override {
    const size_t k = std::min(chunk_, Available());
    return StringPiece(bytes_.data() + pos_,
                       static_cast<stringpiece_ssize_type>(k));
  }
  void Skip(size_t n) override {
    pos_ += n;
    skips_.push_back(n);
  }
  const std::vector<size_t>& skips() const { return skips_; }

 private:
  std::string bytes_;
  size_t chunk_;
  size_t pos_ = 0;
  std::vector<size_t> skips_;
};

TEST(CopyFromSourceTest, CopiesAcrossPieces) {
  ChunkedSource source("abcdefghijkl", 4);
  char dest[10];
  ASSERT_TRUE(CopyFromSource(&source, dest, 10));
  EXPECT_EQ(std::string(dest, 10), "abcdefghij");
  // Two whole pieces of 4, then 2 of the last 4, which leaves "kl" unread.
  EXPECT_EQ(source.skips(), (std::vector<size_t>{4, 4, 2}));
  EXPECT_EQ(source.Available(), 2u);
  // A zero count succeeds without touching the source.
  EXPECT_TRUE(CopyFromSource(&source, dest, 0));
}

TEST(CopyFromSourceTest, SourceRunsOut) {
  ChunkedSource source("abcdef", 4);
  char dest[10] = {};
  // Pieces of 4 and 2 are copied, then the empty peek ends the loop with 4 bytes still wanted.
  EXPECT_FALSE(CopyFromSource(&source, dest, 10));
  EXPECT_EQ(std::string(dest, 6), "abcdef");
  EXPECT_EQ(source.Available(), 0u);
}

}  // namespace
