// Bases of the engine's two-way decision trees.
//
// A `DecisionTreeBase` owns its root and, through the yes and no links, every
// node below it. A node owns nothing: its question belongs to whoever made it
// (a voice's question set) and must outlive every tree that asks it. Derived
// trees build their nodes, link them with the setters and hand the top node to
// `set_root`; from then on the tree deletes them. Walking the tree (yes child
// on a true answer, no child on a false one) and the payload of a leaf belong
// to the derived classes.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_DECISION_TREE_BASE_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_DECISION_TREE_BASE_H_

#include <string>

namespace zovoru {
namespace kelvo {

// The object that questions are asked about.
class Predictee {
 public:
  Predictee() = default;
  virtual ~Predictee() {}
};

// A named yes/no question about a predictee.
class QuestionBase {
 public:
  QuestionBase() = default;
  virtual ~QuestionBase() {}
  virtual bool Answer(const Predictee& predictee) const = 0;
  virtual std::string Name() const = 0;
};

// A node with a question, a child taken on a true answer and a child taken on
// a false answer. A node with neither child is a leaf.
class DecisionTreeNodeBase {
 public:
  DecisionTreeNodeBase() = default;
  DecisionTreeNodeBase(const DecisionTreeNodeBase&) = delete;
  DecisionTreeNodeBase& operator=(const DecisionTreeNodeBase&) = delete;
  // Forgets the question and the children without deleting any of them.
  virtual ~DecisionTreeNodeBase();

  // The setters only store the pointer: a replaced question or child is
  // neither deleted nor detached.
  QuestionBase* question() const { return question_; }
  void set_question(QuestionBase* question) { question_ = question; }
  DecisionTreeNodeBase* yes_node() { return yes_node_; }
  const DecisionTreeNodeBase* yes_node() const { return yes_node_; }
  void set_yes_node(DecisionTreeNodeBase* node) { yes_node_ = node; }
  DecisionTreeNodeBase* no_node() { return no_node_; }
  const DecisionTreeNodeBase* no_node() const { return no_node_; }
  void set_no_node(DecisionTreeNodeBase* node) { no_node_ = node; }

  bool IsLeaf() const { return yes_node_ == nullptr && no_node_ == nullptr; }

  // The question's answer for the predictee; false without a question.
  bool Answer(const Predictee& predictee) const;
  // The question's name; empty without a question.
  std::string QuestionName() const;

 private:
  QuestionBase* question_ = nullptr;
  DecisionTreeNodeBase* yes_node_ = nullptr;
  DecisionTreeNodeBase* no_node_ = nullptr;
};

// A tree that owns its root and every node reachable from it. The nodes must
// form a proper tree: a node linked from two parents would be deleted twice.
class DecisionTreeBase {
 public:
  DecisionTreeBase() = default;
  DecisionTreeBase(const DecisionTreeBase&) = delete;
  DecisionTreeBase& operator=(const DecisionTreeBase&) = delete;
  // Deletes every node, children before parents; questions stay.
  virtual ~DecisionTreeBase();

  DecisionTreeNodeBase* root() { return root_; }
  const DecisionTreeNodeBase* root() const { return root_; }
  // Does not delete a previous root.
  void set_root(DecisionTreeNodeBase* root) { root_ = root; }

  // Nodes and leaves of the whole tree; 0 without a root.
  int NumNodes() const { return CountNodes(root_); }
  int NumLeaves() const;

  // Nodes of the subtree under `node`, the node included; 0 for null.
  static int CountNodes(const DecisionTreeNodeBase* node);
  // Deletes the subtree under `node` in post-order (yes subtree, no subtree,
  // then the node) through the nodes' virtual destructors, which must not
  // read the node's links. Works without recursion and takes no memory, so
  // that arbitrarily deep trees are safe, also in a destructor while memory
  // is short.
  static void DeleteSubtree(DecisionTreeNodeBase* node);

 private:
  DecisionTreeNodeBase* root_ = nullptr;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_DECISION_TREE_BASE_H_
