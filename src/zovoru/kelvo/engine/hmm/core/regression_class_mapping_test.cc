/*
 * Exercises the remapping of regression classes after PDFs are renumbered, on small tries built by
 * hand. A shared source gives PDF 1 class 4 and PDF 2 class 7, and each test remaps its own target
 * from it, then reads the classes back by key.
 */
#include "zovoru/kelvo/engine/hmm/core/regression_class_mapping.h"

#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

uint16 ClassOf(const RegressionClassMapping& mapping, const std::string& key) {
  // Starts at a value that no test stores, so a missing key also fails the caller's comparison.
  uint16 value = 0xffff;
  EXPECT_TRUE(mapping.GetValue(key, &value)) << key;
  return value;
}

class RemapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_.Add("mcp_s2_untied_1", 4);
    source_.Add("mcp_s2_untied_2", 7);
    ASSERT_TRUE(source_.Build(RegressionClassMapping::kDefaultBuildFlags));
    source_leaves_ = {{1, "mcp_s2_untied_1"}, {2, "mcp_s2_untied_2"}};
    // Three target leaves against two source leaves, so one source PDF has to serve two targets.
    target_leaves_ = {
        {1, "mcp_s2_untied_1"}, {2, "mcp_s2_untied_2"}, {3, "mcp_s2_untied_3"}};
  }

  RegressionClassMapping source_;
  std::unordered_map<int, std::string> source_leaves_;
  std::unordered_map<int, std::string> target_leaves_;
};

TEST_F(RemapTest, EmptyTargetTakesTheSourceClasses) {
  RegressionClassMapping target;
  ASSERT_TRUE(target.Remap("voice", source_, source_leaves_, target_leaves_,
                           {1, 0, 1}));
  EXPECT_EQ(target.Size(), 3u);
  EXPECT_EQ(ClassOf(target, "mcp_s2_untied_1"), 7);
  EXPECT_EQ(ClassOf(target, "mcp_s2_untied_2"), 4);
  EXPECT_EQ(ClassOf(target, "mcp_s2_untied_3"), 7);
}

TEST_F(RemapTest, ExistingTargetKeepsItsOtherKeysAndFirstPdfWins) {
  RegressionClassMapping target;
  target.Add("mcp_s2_untied_1", 1);
  target.Add("mcp_s2_untied_9", 9);
  ASSERT_TRUE(target.Build(RegressionClassMapping::kDefaultBuildFlags));
  // Both target PDFs share one leaf. The first descends from source PDF 2 (class 7) and the second
  // from source PDF 1 (class 4), so 7 must win.
  target_leaves_ = {{1, "mcp_s2_untied_1"}, {2, "mcp_s2_untied_1"}};
  ASSERT_TRUE(
      target.Remap("voice", source_, source_leaves_, target_leaves_, {1, 0}));
  EXPECT_EQ(target.Size(), 2u);
  EXPECT_EQ(ClassOf(target, "mcp_s2_untied_1"), 7);
  EXPECT_EQ(ClassOf(target, "mcp_s2_untied_9"), 9);
}

TEST_F(RemapTest, FailuresLeaveTheTargetUnchanged) {
  struct Case {
    const char* name;
    bool empty_source;
    std::vector<int> list;
    std::unordered_map<int, std::string> target_leaves;
  };
  const std::unordered_map<int, std::string> one = {{1, "mcp_s2_untied_1"}};
  // Each case passes the checks before the one it aims at. The list {5}, for example, matches the
  // leaf map in size but asks for source PDF 6, which has no leaf.
  const Case cases[] = {
      {"no source classes", true, {0}, one},
      {"list longer than the leaf map", false, {0, 1}, one},
      {"source PDF without a leaf", false, {5}, one},
      {"target PDF without a leaf", false, {0}, {{2, "mcp_s2_untied_1"}}},
      {"target leaf not in the target", false, {0}, {{1, "lf0_s2_untied_1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegressionClassMapping empty_source;
    RegressionClassMapping target;
    // The target needs an entry of its own: it gives the last case a key set to miss, and class 2
    // differs from both source classes, so a partial update would show.
    target.Add("mcp_s2_untied_1", 2);
    ASSERT_TRUE(target.Build(RegressionClassMapping::kDefaultBuildFlags));
    EXPECT_FALSE(target.Remap("voice", c.empty_source ? empty_source : source_,
                              source_leaves_, c.target_leaves, c.list));
    EXPECT_EQ(target.Size(), 1u);
    EXPECT_EQ(ClassOf(target, "mcp_s2_untied_1"), 2);
  }
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
