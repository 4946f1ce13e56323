#include "zovoru/kelvo/engine/common/core/decision_tree_base.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::ElementsAre;

struct NumberPredictee : public Predictee {
  explicit NumberPredictee(int v) : value(v) {}
  int value;
};

// Asks whether the predictee's number is above a threshold; counts its own
// destruction so tests can tell that trees leave questions alone.
class AboveQuestion : public QuestionBase {
 public:
  AboveQuestion(int threshold, int* destroyed)
      : threshold_(threshold), destroyed_(destroyed) {}
  ~AboveQuestion() override { ++*destroyed_; }
  bool Answer(const Predictee& predictee) const override {
    return static_cast<const NumberPredictee&>(predictee).value > threshold_;
  }
  std::string Name() const override {
    return "above" + std::to_string(threshold_);
  }

 private:
  int threshold_;
  int* destroyed_;
};

// A node that records its id in a shared log when destroyed.
class LoggingNode : public DecisionTreeNodeBase {
 public:
  LoggingNode(int id, std::vector<int>* log) : id_(id), log_(log) {}
  ~LoggingNode() override {
    if (log_ != nullptr) log_->push_back(id_);
  }

 private:
  int id_;
  std::vector<int>* log_;
};

LoggingNode* Node(int id, std::vector<int>* log,
                  DecisionTreeNodeBase* yes = nullptr,
                  DecisionTreeNodeBase* no = nullptr) {
  LoggingNode* node = new LoggingNode(id, log);
  node->set_yes_node(yes);
  node->set_no_node(no);
  return node;
}

TEST(DecisionTreeBaseTest, CountsNodesAndLeaves) {
  {
    DecisionTreeBase tree;
    EXPECT_EQ(tree.NumNodes(), 0);
    EXPECT_EQ(tree.NumLeaves(), 0);
    EXPECT_EQ(DecisionTreeBase::CountNodes(nullptr), 0);
  }
  {
    DecisionTreeBase tree;
    tree.set_root(Node(1, nullptr));
    EXPECT_EQ(tree.NumNodes(), 1);
    EXPECT_EQ(tree.NumLeaves(), 1);
  }
  {
    DecisionTreeBase tree;
    tree.set_root(Node(1, nullptr, Node(2, nullptr), Node(3, nullptr)));
    EXPECT_EQ(tree.NumNodes(), 3);
    EXPECT_EQ(tree.NumLeaves(), 2);
  }
  {
    DecisionTreeBase tree;
    DecisionTreeNodeBase* yes =
        Node(2, nullptr, Node(4, nullptr), Node(5, nullptr));
    tree.set_root(Node(1, nullptr, yes, Node(3, nullptr)));
    EXPECT_EQ(tree.NumNodes(), 5);
    EXPECT_EQ(tree.NumLeaves(), 3);
    EXPECT_EQ(DecisionTreeBase::CountNodes(yes), 3);
  }
  {
    // A node with one child is not a leaf; the child is.
    DecisionTreeBase tree;
    tree.set_root(Node(1, nullptr, nullptr, Node(2, nullptr)));
    EXPECT_FALSE(tree.root()->IsLeaf());
    EXPECT_EQ(tree.NumNodes(), 2);
    EXPECT_EQ(tree.NumLeaves(), 1);
  }
}

TEST(DecisionTreeBaseTest, NodeAnswersThroughItsQuestion) {
  int destroyed = 0;
  AboveQuestion question(10, &destroyed);
  DecisionTreeNodeBase node;
  EXPECT_FALSE(node.Answer(NumberPredictee(50)));
  EXPECT_EQ(node.QuestionName(), "");
  node.set_question(&question);
  EXPECT_TRUE(node.Answer(NumberPredictee(50)));
  EXPECT_FALSE(node.Answer(NumberPredictee(5)));
  EXPECT_EQ(node.QuestionName(), "above10");
}

TEST(DecisionTreeBaseTest, DestroysEveryNodeOnceChildrenFirstAndNoQuestion) {
  std::vector<int> log;
  int destroyed = 0;
  std::unique_ptr<QuestionBase> question(new AboveQuestion(1, &destroyed));
  {
    std::unique_ptr<DecisionTreeBase> tree(new DecisionTreeBase);
    DecisionTreeNodeBase* yes = Node(2, &log, Node(4, &log), Node(5, &log));
    DecisionTreeNodeBase* root = Node(1, &log, yes, Node(3, &log));
    root->set_question(question.get());
    yes->set_question(question.get());
    tree->set_root(root);
  }
  EXPECT_THAT(log, ElementsAre(4, 5, 2, 3, 1));
  EXPECT_EQ(destroyed, 0);
}

TEST(DecisionTreeBaseTest, HandlesVeryDeepChains) {
  // 100000 nodes along no links, then as many along yes links: counted and
  // deleted without running out of stack.
  const int kDepth = 100000;
  for (bool along_yes : {false, true}) {
    std::vector<int> log;
    {
      DecisionTreeBase tree;
      DecisionTreeNodeBase* top = nullptr;
      for (int i = 0; i < kDepth; ++i) {
        top = along_yes ? Node(i, &log, top, nullptr)
                        : Node(i, &log, nullptr, top);
      }
      tree.set_root(top);
      EXPECT_EQ(tree.NumNodes(), kDepth);
      EXPECT_EQ(tree.NumLeaves(), 1);
    }
    ASSERT_EQ(log.size(), static_cast<size_t>(kDepth));
    EXPECT_EQ(log.front(), 0);  // the deepest node goes first
    EXPECT_EQ(log.back(), kDepth - 1);
  }
}

// A node that counts its destruction and takes no memory doing so.
class CountingNode : public DecisionTreeNodeBase {
 public:
  explicit CountingNode(int* deleted) : deleted_(deleted) {}
  ~CountingNode() override { ++*deleted_; }

 private:
  int* deleted_;
};

// A full tree of `depth` levels below `node`'s, and below each of its leaves
// a chain of `chain` nodes along alternating links.
DecisionTreeNodeBase* BushyTree(int depth, int chain, int* deleted) {
  DecisionTreeNodeBase* node = new CountingNode(deleted);
  if (depth > 0) {
    node->set_yes_node(BushyTree(depth - 1, chain, deleted));
    node->set_no_node(BushyTree(depth - 1, chain, deleted));
    return node;
  }
  DecisionTreeNodeBase* bottom = node;
  for (int k = 0; k < chain; ++k) {
    DecisionTreeNodeBase* const next = new CountingNode(deleted);
    if (k % 2 == 0) {
      bottom->set_yes_node(next);
    } else {
      bottom->set_no_node(next);
    }
    bottom = next;
  }
  return node;
}

// A tree is deleted where no memory is to be had (a failed load unwinding
// its voice): every allocation of the deleting thread is refused, and the
// deletion still goes through, taking none.
TEST(DecisionTreeBaseTest, DeletesWithoutMemory) {
  int deleted = 0;
  auto tree = std::make_unique<DecisionTreeBase>();
  tree->set_root(BushyTree(12, 40, &deleted));
  const int nodes = tree->NumNodes();
  ASSERT_EQ(nodes, (1 << 13) - 1 + (1 << 12) * 40);
  bool refused = false;
  {
    zovoru::LoadMemoryScope no_room(zovoru::LoadBound::Fixed("no room", 0));
    // The bound refuses this thread's allocations.
    try {
      ::operator delete(::operator new(1));
    } catch (const std::bad_alloc&) {
      refused = true;
    }
    tree.reset();
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(deleted, nodes);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
