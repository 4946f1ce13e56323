#include "zovoru/kelvo/engine/common/core/decision_tree_base.h"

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
  // Called from destructors, also while a failed load unwinds, so it takes
  // no memory: the path back up is kept in the links of the nodes on it
  // (each points to its parent by the link it was left through). A node
  // left by its yes link holds its parent there; one left by its no link
  // holds it there, its yes link null, its yes subtree gone. The node above
  // the top is one on the stack, so that every link on the path is set.
  DecisionTreeNodeBase above;
  DecisionTreeNodeBase* parent = &above;
  DecisionTreeNodeBase* current = node;
  while (current != nullptr) {
    DecisionTreeNodeBase* const yes = current->yes_node();
    DecisionTreeNodeBase* const no = current->no_node();
    if (yes != nullptr) {
      current->set_yes_node(parent);
      parent = current;
      current = yes;
      continue;
    }
    if (no != nullptr) {
      current->set_no_node(parent);
      parent = current;
      current = no;
      continue;
    }
    delete current;
    current = nullptr;
    // Back up the path: a node whose yes subtree is gone goes on with its
    // no subtree; one whose no subtree is gone too is deleted.
    while (current == nullptr && parent != &above) {
      DecisionTreeNodeBase* const node_above = parent;
      if (node_above->yes_node() != nullptr) {
        DecisionTreeNodeBase* const grandparent = node_above->yes_node();
        node_above->set_yes_node(nullptr);
        DecisionTreeNodeBase* const next = node_above->no_node();
        if (next != nullptr) {
          node_above->set_no_node(grandparent);
          current = next;
        } else {
          delete node_above;
          parent = grandparent;
        }
      } else {
        DecisionTreeNodeBase* const grandparent = node_above->no_node();
        node_above->set_no_node(nullptr);
        delete node_above;
        parent = grandparent;
      }
    }
  }
}

}  // namespace kelvo
}  // namespace zovoru
