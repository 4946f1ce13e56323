// The decision trees of the standard HMM voices: one binary tree per HMM
// state, gathered per model stream with the pattern-matching questions the
// trees ask. Each inner node asks whether the full-context model name
// matches any of its question's wildcard patterns; each leaf names a PDF,
// numbered from 1 (the voices subtract one to index their pools).
#ifndef ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_REGULAR_DECISION_TREE_H_
#define ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_REGULAR_DECISION_TREE_H_

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/decision_tree_base.h"
#include "zovoru/kelvo/engine/hmm/labels/patt_match_question.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class FastSpecQueryBase;
class RegularDecisionTreeRegistry;

// The questions of one tree set, by name and in reading order.
using QuestionSet = NamedQuestionList;

class RegularTreeNode : public DecisionTreeNodeBase {
 public:
  RegularTreeNode() = default;
  ~RegularTreeNode() override = default;

  RegularTreeNode* yes() { return static_cast<RegularTreeNode*>(yes_node()); }
  const RegularTreeNode* yes() const {
    return static_cast<const RegularTreeNode*>(yes_node());
  }
  RegularTreeNode* no() { return static_cast<RegularTreeNode*>(no_node()); }
  const RegularTreeNode* no() const {
    return static_cast<const RegularTreeNode*>(no_node());
  }

  // Link of the text reader's list of created nodes.
  RegularTreeNode* next_open = nullptr;
  // Inner nodes: 0 for the root, negative for the others. Leaves: 0.
  int32 index = 0;
  // Leaves: the number after the last '_' of the name. Inner nodes: 0.
  int32 pdf_index = 0;
  // Leaves: the name as written. Inner nodes: empty.
  std::string name;
};

class RegularDecisionTree : public DecisionTreeBase {
 public:
  RegularDecisionTree() = default;
  ~RegularDecisionTree() override = default;

  RegularTreeNode* root_node() { return static_cast<RegularTreeNode*>(root()); }
  const RegularTreeNode* root_node() const {
    return static_cast<const RegularTreeNode*>(root());
  }

  // The leaf reached from the root for the predictee; null when the walk
  // reaches a missing child (or there is no root).
  const RegularTreeNode* FindLeaf(const Predictee& predictee) const;
  // The same, recording the name of every question asked and its answer.
  const RegularTreeNode* FindLeafWithTrace(const Predictee& predictee,
                                           std::vector<std::string>* questions,
                                           std::vector<bool>* answers) const;

  // The number in the header's brackets; -1 until read.
  int32 state = -1;
  // The header's stream list; empty when it has none.
  std::vector<int32> streams;
  // The part before the first '_' of the first leaf met as a no child.
  std::string name;
};

// Visits the nodes under `root` (yes subtree before no subtree) and stores
// every node with a yes child under its index; the root alone when there is
// none. The map iterates the root (0) first, then -1, -2, ...
void CollectInnerNodes(
    const RegularTreeNode* root,
    std::map<int32, const RegularTreeNode*, std::greater<int32>>* nodes);

// Lists the leaves of one tree by PDF number; false for a tree that is a
// single leaf or has a one-child node.
bool CollectLeaves(const RegularTreeNode* root,
                   std::unordered_map<int32, std::string>* leaves);

class RegularDecisionTreeSet {
 public:
  RegularDecisionTreeSet() = default;
  // Deletes the trees, then the owned questions.
  ~RegularDecisionTreeSet();
  RegularDecisionTreeSet(const RegularDecisionTreeSet&) = delete;
  RegularDecisionTreeSet& operator=(const RegularDecisionTreeSet&) = delete;

  // The PDF number (from 1) of the model name's leaf in the tree of
  // `state` (trees are chosen by position). The registry and the engine are
  // accepted for a uniform call with the compact sets and not used. False,
  // leaving *pdf untouched, for a state without tree, a walk that ends at a
  // missing child, or a leaf without a valid PDF number.
  bool FindPdfIndex(const RegularDecisionTreeRegistry* registry,
                    const std::string& model_name, uint16 state, int32* pdf,
                    FastSpecQueryBase* query_engine) const;
  // The same lookup for a predictee the caller made once for all the
  // lookups of one model name.
  bool FindPdfIndex(const PattMatchPredictee& predictee, uint16 state,
                    int32* pdf) const;
  bool FindPdfIndexWithTrace(const RegularDecisionTreeRegistry* registry,
                             const std::string& model_name, uint16 state,
                             int32* pdf, std::vector<std::string>* questions,
                             std::vector<bool>* answers) const;

  // Lists the leaves of all trees, each tree's PDF numbers offset by the
  // leaf count of the trees before it.
  bool CollectAllLeaves(std::unordered_map<int32, std::string>* leaves) const;

  // True when tree k has only leaves numbered 1 .. num_pdfs[k] and there is
  // a count for every tree; logs the first offending tree and leaf, and
  // tells it in `fault` when that is not null.
  bool CheckLeaves(const std::vector<int32>& num_pdfs,
                   std::string* fault = nullptr) const;

  const QuestionSet& questions() const { return questions_; }
  QuestionSet& questions() { return questions_; }
  const std::vector<RegularDecisionTree*>& trees() const { return trees_; }
  // The set owns what is appended.
  std::vector<RegularDecisionTree*>* mutable_trees() { return &trees_; }
  int num_trees() const { return static_cast<int>(trees_.size()); }

 private:
  std::vector<RegularDecisionTree*> trees_;
  QuestionSet questions_;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_REGULAR_DECISION_TREE_H_
