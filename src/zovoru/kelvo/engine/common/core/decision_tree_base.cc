#include "zovoru/kelvo/engine/common/core/decision_tree_base.h"

#include <utility>
#include <vector>

namespace zovoru {
namespace kelvo {

DecisionTreeNodeBase::~DecisionTreeNodeBase() {
  question_ = nullptr;
  yes_node_ = nullptr;
  no_node_ = nullptr;
}

bool DecisionTreeNodeBase::Answer(const Predictee& predictee) const {
  return question_ != nullptr && question_->Answer(predictee);
}

std::string DecisionTreeNodeBase::QuestionName() const {
  return question_ == nullptr ? std::string() : question_->Name();
}

DecisionTreeBase::~DecisionTreeBase() {
  DeleteSubtree(root_);
  root_ = nullptr;
}

int DecisionTreeBase::CountNodes(const DecisionTreeNodeBase* node) {
  // Trees built from voice files can be deep along either link, so the walk
  // keeps its pending yes subtrees on the heap instead of the call stack.
  int count = 0;
  std::vector<const DecisionTreeNodeBase*> pending;
  if (node != nullptr) pending.push_back(node);
  while (!pending.empty()) {
    const DecisionTreeNodeBase* n = pending.back();
    pending.pop_back();
    for (; n != nullptr; n = n->no_node()) {
      ++count;
      if (n->yes_node() != nullptr) pending.push_back(n->yes_node());
    }
  }
  return count;
}

int DecisionTreeBase::NumLeaves() const {
  int count = 0;
  std::vector<const DecisionTreeNodeBase*> pending;
  if (root_ != nullptr) pending.push_back(root_);
  while (!pending.empty()) {
    const DecisionTreeNodeBase* n = pending.back();
    pending.pop_back();
    if (n->IsLeaf()) {
      ++count;
      continue;
    }
    if (n->yes_node() != nullptr) pending.push_back(n->yes_node());
    if (n->no_node() != nullptr) pending.push_back(n->no_node());
  }
  return count;
}

void DecisionTreeBase::DeleteSubtree(DecisionTreeNodeBase* node) {
  if (node == nullptr) return;
  // Iterative post-order: a node is deleted once both of its subtrees are
  // gone; its yes subtree is deleted before its no subtree.
  struct Frame {
    DecisionTreeNodeBase* node;
    int stage;  // 0: yes subtree next, 1: no subtree next, 2: the node itself
  };
  std::vector<Frame> stack;
  stack.push_back({node, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.stage == 0) {
      top.stage = 1;
      if (top.node->yes_node() != nullptr) {
        stack.push_back({top.node->yes_node(), 0});
      }
    } else if (top.stage == 1) {
      top.stage = 2;
      if (top.node->no_node() != nullptr) {
        stack.push_back({top.node->no_node(), 0});
      }
    } else {
      DecisionTreeNodeBase* done = top.node;
      stack.pop_back();
      delete done;
    }
  }
}

}  // namespace kelvo
}  // namespace zovoru
