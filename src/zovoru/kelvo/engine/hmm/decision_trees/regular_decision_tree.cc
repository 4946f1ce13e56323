/*
 * Walks binary decision trees from the root to a leaf to find the PDF number for a model name, and
 * gathers or checks the leaves of whole trees. The set picks a tree by its position in trees_,
 * lets the tree walk to a leaf and accepts the result only if its PDF number is above 0. Lookups
 * change nothing in the set. The walks over whole trees use an explicit stack, so the depth of a
 * tree does not use up the call stack.
 */
#include "zovoru/kelvo/engine/hmm/decision_trees/regular_decision_tree.h"

#include <utility>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

const RegularTreeNode* RegularDecisionTree::FindLeaf(
    const Predictee& predictee) const {
  const RegularTreeNode* node = root_node();
  while (node != nullptr) {
    if (node->IsLeaf()) return node;
    // A missing child makes `node` null, which ends the loop and gives the null result.
    node = node->Answer(predictee) ? node->yes() : node->no();
  }
  return nullptr;
}

const RegularTreeNode* RegularDecisionTree::FindLeafWithTrace(
    const Predictee& predictee, std::vector<std::string>* questions,
    std::vector<bool>* answers) const {
  // Cleared first, so that nothing of an earlier lookup remains. From here both lists grow in
  // step: answers[i] belongs to questions[i]. If the walk ends at a missing child, they still hold
  // the steps up to it; if the root is a leaf, both stay empty.
  questions->clear();
  answers->clear();
  const RegularTreeNode* node = root_node();
  while (node != nullptr) {
    if (node->IsLeaf()) return node;
    questions->push_back(node->QuestionName());
    const bool answer = node->Answer(predictee);
    answers->push_back(answer);
    node = answer ? node->yes() : node->no();
  }
  return nullptr;
}

void CollectInnerNodes(
    const RegularTreeNode* root,
    std::map<int32, const RegularTreeNode*, std::greater<int32>>* nodes) {
  if (root == nullptr) return;
  // Pre-order, yes subtree before no subtree, without recursion.
  std::vector<const RegularTreeNode*> stack = {root};
  bool stored = false;
  while (!stack.empty()) {
    const RegularTreeNode* node = stack.back();
    stack.pop_back();
    if (node->yes() != nullptr) {
      (*nodes)[node->index] = node;
      stored = true;
    }
    // The stack hands back the last node pushed, so pushing "no" first makes the yes subtree come
    // first. The order matters when two nodes share an index: the one visited later replaces the
    // other in the map.
    if (node->no() != nullptr) stack.push_back(node->no());
    if (node->yes() != nullptr) stack.push_back(node->yes());
  }
  // With this fallback the map is empty only for a null root. A tree of a single leaf gives one
  // entry, whose node has no children.
  if (!stored) (*nodes)[root->index] = root;
}

bool CollectLeaves(const RegularTreeNode* root,
                   std::unordered_map<int32, std::string>* leaves) {
  std::map<int32, const RegularTreeNode*, std::greater<int32>> inner;
  CollectInnerNodes(root, &inner);
  if (inner.empty()) return false;
  for (const auto& entry : inner) {
    const RegularTreeNode* node = entry.second;
    // Also catches the single leaf that CollectInnerNodes stores as a fallback. Leaves added
    // before a failure stay in the map.
    if (node->yes() == nullptr || node->no() == nullptr) return false;
    for (const RegularTreeNode* child : {node->no(), node->yes()}) {
      if (child->yes() == nullptr) {
        // emplace keeps the first name for a repeated PDF number, so leaves numbered 1, 2 and 2
        // give two entries.
        leaves->emplace(child->pdf_index, child->name);
      }
    }
  }
  return true;
}

RegularDecisionTreeSet::~RegularDecisionTreeSet() {
  // The nodes refer to questions held by questions_, so the trees go while those still exist.
  for (RegularDecisionTree* tree : trees_) delete tree;
  trees_.clear();
  questions_.Clear();
}

bool RegularDecisionTreeSet::FindPdfIndex(
    const RegularDecisionTreeRegistry* /*registry*/,
    const std::string& model_name, uint16 state, int32* pdf,
    FastSpecQueryBase* /*query_engine*/) const {
  // Tested before the predictee is made, so a state without a tree costs no such work. The
  // overload called here tests again for callers that come to it directly.
  if (state >= trees_.size()) return false;
  return FindPdfIndex(PattMatchPredictee(&model_name), state, pdf);
}

bool RegularDecisionTreeSet::FindPdfIndex(const PattMatchPredictee& predictee,
                                          uint16 state, int32* pdf) const {
  if (state >= trees_.size()) return false;
  const RegularTreeNode* leaf = trees_[state]->FindLeaf(predictee);
  // A node that was named as an inner node but never described has no
  // children and no PDF number: it is no leaf to look up.
  if (leaf == nullptr || leaf->pdf_index <= 0) return false;
  *pdf = leaf->pdf_index;
  return true;
}

bool RegularDecisionTreeSet::FindPdfIndexWithTrace(
    const RegularDecisionTreeRegistry* /*registry*/,
    const std::string& model_name, uint16 state, int32* pdf,
    std::vector<std::string>* questions, std::vector<bool>* answers) const {
  if (state >= trees_.size()) {
    // FindLeafWithTrace would clear these, but it is not reached here; without this the caller
    // would see the trace of an earlier lookup.
    questions->clear();
    answers->clear();
    return false;
  }
  const PattMatchPredictee predictee(&model_name);
  const RegularTreeNode* leaf =
      trees_[state]->FindLeafWithTrace(predictee, questions, answers);
  // On this failure *pdf is unchanged, but the trace keeps the questions asked on the way.
  if (leaf == nullptr || leaf->pdf_index <= 0) return false;
  *pdf = leaf->pdf_index;
  return true;
}

bool RegularDecisionTreeSet::CollectAllLeaves(
    std::unordered_map<int32, std::string>* leaves) const {
  int32 offset = 0;
  for (size_t k = 0; k < trees_.size(); ++k) {
    // A fresh map for each tree, because its size is what moves the offset on.
    std::unordered_map<int32, std::string> tree_leaves;
    if (!CollectLeaves(trees_[k]->root_node(), &tree_leaves)) {
      KELVO_LOG_ERROR("Failed to collect leafs for state %d",
                      static_cast<int>(k));
      return false;
    }
    for (const auto& entry : tree_leaves) {
      // If the first tree has PDFs 1 to 3 and the second 1 to 2, the second tree's keys become 4
      // and 5.
      const int32 key = entry.first + offset;
      // Keys can meet when a tree's numbers have gaps: leaves 1 and 5 move the offset by only 2,
      // so PDF 3 of the next tree also becomes 5. Entries the caller left in the map count too, as
      // it is not cleared here.
      if (leaves->count(key) != 0) {
        KELVO_LOG_ERROR("PDF %d already exits in the container!", key);
        return false;
      }
      leaves->emplace(key, entry.second);
    }
    offset += static_cast<int32>(tree_leaves.size());
  }
  return true;
}

bool RegularDecisionTreeSet::CheckLeaves(const std::vector<int32>& num_pdfs,
                                         std::string* fault) const {
  // Spare counts are accepted, missing ones are not: num_pdfs[k] is read below for each tree.
  if (trees_.size() > num_pdfs.size()) {
    KELVO_LOG_ERROR("[hmm decision tree] %d trees but PDFs for only %d states",
                    static_cast<int>(trees_.size()),
                    static_cast<int>(num_pdfs.size()));
    if (fault != nullptr) {
      *fault = std::to_string(trees_.size()) + " trees, and the pool holds " +
               std::to_string(num_pdfs.size()) + " states";
    }
    return false;
  }
  for (size_t k = 0; k < trees_.size(); ++k) {
    std::vector<const RegularTreeNode*> stack;
    if (trees_[k]->root_node() != nullptr) {
      stack.push_back(trees_[k]->root_node());
    }
    while (!stack.empty()) {
      const RegularTreeNode* node = stack.back();
      stack.pop_back();
      if (node->IsLeaf()) {
        // With 4 PDFs, 1 to 4 pass while 0 and 5 fail. 0 is also the number of an inner node that
        // was named but never described.
        if (node->pdf_index < 1 || node->pdf_index > num_pdfs[k]) {
          KELVO_LOG_ERROR(
              "[hmm decision tree] Leaf \"%s\" of tree %d names PDF %d; the "
              "pool has %d",
              node->name.c_str(), static_cast<int>(k), node->pdf_index,
              num_pdfs[k]);
          // The log counts trees from 0 and this text from 1, so tree 0 there is tree 1 here. The
          // leaf's name is cut to 60 bytes.
          if (fault != nullptr) {
            *fault = "leaf \"" + node->name.substr(0, 60) + "\" of tree " +
                     std::to_string(k + 1) + " names PDF " +
                     std::to_string(node->pdf_index) +
                     ", and the pool's state holds " +
                     std::to_string(num_pdfs[k]);
          }
          return false;
        }
        continue;
      }
      // Here "no" is pushed last and visited first, so the leaf reported is the first bad one in
      // that order. A missing child is passed over and is not a fault.
      if (node->yes() != nullptr) stack.push_back(node->yes());
      if (node->no() != nullptr) stack.push_back(node->no());
    }
  }
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
