/*
 * Compiles a regular decision tree into level-order bits plus an array of 2-byte values, walks
 * that form to find a PDF, and stores, maps and checks it. Build and Load are the two ways to fill
 * a tree; both leave the same bits, values and node count, and differ in who owns the values. Load
 * checks only the shape, so Validate and CheckLeaves should follow it before the values are relied
 * on. ValidateCompactTree compares a compiled tree with its source by writing both out as text.
 */
#include "zovoru/kelvo/engine/hmm/decision_trees/compact_decision_tree.h"

#include <deque>
#include <string>
#include <vector>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/stored_form.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// The result is false in every case, so that a caller can log the condition and fail in a single
// return statement.
bool ConditionFailed(const char* condition) {
  LOG(ERROR) << "Error: !(" << condition << ")";
  ::base_logging::ConditionFailedHook();
  return false;
}

}  // namespace

CompactDecisionTree::~CompactDecisionTree() { ReleaseNodes(); }

// Mapped values belong to the loaded bytes and must not be deleted, hence the flag. The node count
// is not reset here; both callers set it themselves right afterwards.
void CompactDecisionTree::ReleaseNodes() {
  if (owns_nodes_) delete[] nodes_;
  nodes_ = nullptr;
  owns_nodes_ = false;
}

// Walks the source breadth first, one bit per visited slot and one value per real node. A question
// with two leaves gives N = 3, the bits 1110000 and the values question id, yes PDF, no PDF. After
// a failure beyond the size check the values are incomplete and the rank index is not built, so
// the tree must not be queried.
bool CompactDecisionTree::Build(const RegularDecisionTree& tree,
                                const CompactQuestionAssembly& assembly) {
  const int n = tree.NumNodes();
  if (n > kMaxCompactNodes) {
    KELVO_LOG_ERROR("[hmm decision tree] Tree of %d nodes is too large (> %d)",
                    n, kMaxCompactNodes);
    return false;
  }
  ReleaseNodes();
  owns_nodes_ = true;
  num_nodes_ = static_cast<uint16>(n);
  structure_ = RankedBitVector();
  // The root takes one position and each real node adds two child slots, hence 2N + 1. Bits start
  // cleared, so empty slots need no further work.
  structure_.Resize(2 * n + 1, false);
  uint8* values = new uint8[2 * n + 2];
  std::memset(values, 0xFF, 2 * n + 2);
  // Handed to the member before the walk, so that the early returns below leave the array to the
  // destructor.
  nodes_ = values;
  std::deque<const RegularTreeNode*> queue = {tree.root_node()};
  uint32 i = 0;
  int k = 0;
  while (!queue.empty()) {
    const RegularTreeNode* node = queue.front();
    queue.pop_front();
    // Empty slots are queued as null and still advance i below; without them the positions of
    // later nodes would shift and the child formula would fail.
    if (node != nullptr) {
      structure_.Set(i);
      uint16 value = 0xFFFF;
      if (node->IsLeaf()) {
        // Refuses 65534 and up, which makes 65533 the largest stored PDF number and keeps 0xFFFF
        // free as the filler.
        if (node->pdf_index >= 0xFFFE) {
          KELVO_LOG_ERROR(
              "[hmm decision tree] PDF ID is too large. Use a bigger type for "
              "nodes");
          return false;
        }
        if (node->pdf_index <= 0) {
          KELVO_LOG_ERROR("[hmm decision tree] Invalid PDF for a leaf node");
          return false;
        }
        value = static_cast<uint16>(node->pdf_index);
      } else {
        if (node->index > 0) {
          KELVO_LOG_ERROR("[hmm decision tree] Invalid non-leaf node index");
          return false;
        }
        if (node->question() == nullptr) {
          KELVO_LOG_ERROR(
              "[hmm decision tree] Missing question at non-leaf node");
          return false;
        }
        const std::string name = node->QuestionName();
        // Questions are matched by name, so the assembly must come from a registry that holds
        // every question this tree asks.
        auto it = assembly.question_ids.find(name);
        if (it == assembly.question_ids.end()) {
          KELVO_LOG_ERROR(
              "[hmm decision tree] Missing compact version of question \"%s\"",
              name.c_str());
          return false;
        }
        value = it->second;
      }
      // k counts the real nodes met so far, which is the rank of position i, so the value lands
      // where node(Rank(i)) reads it.
      std::memcpy(values + 2 * k, &value, 2);
      // Yes must be queued before no: this puts the children of node k at positions 2k + 1 and 2k
      // + 2.
      queue.push_back(node->yes());
      queue.push_back(node->no());
      ++k;
    }
    ++i;
  }
  // Has to follow the last Set, because the rank counts sum up the finished bits.
  structure_.BuildIndex();
  return true;
}

// Stops at the first pattern that holds; a question without patterns is answered no. A failed
// query or an id beyond the buffer makes the call itself fail, and *answer must then be ignored.
bool CompactDecisionTree::QuestionMatches(
    const CompactQuestionBuffer& questions, uint16 q,
    const std::string& /*model*/, FastSpecQueryBase* query_engine,
    bool* answer) {
  if (q >= questions.num_questions()) return false;
  const int count = questions.pattern_count(q);
  for (int i = 0; i < count; ++i) {
    bool query_answer = false;
    if (!query_engine->Query(static_cast<int>(questions.pattern_id(q, i)),
                             &query_answer)) {
      return ConditionFailed("query_engine->Query(index, query_answer)");
    }
    if (query_answer) {
      *answer = true;
      return true;
    }
  }
  *answer = false;
  return true;
}

// Alternates between positions and ranks. With the bits 1110000, a no at the root leads to
// position 2, whose rank is 2; its slots 5 and 6 are empty, so it is a leaf and node(2) is the
// result. *pdf is written only on success.
bool CompactDecisionTree::FindPdf(const std::string& model,
                                  const CompactQuestionBuffer& questions,
                                  uint16* pdf,
                                  FastSpecQueryBase* query_engine) const {
  uint32 p = 0;
  // A walk visits each node at most once; a longer one means a damaged
  // shape.
  for (int steps = 0; steps <= num_nodes_; ++steps) {
    // Reached with an empty slot when the tree has no root, or when the answer leads to the
    // missing side of a one-child node.
    if (!IsNode(p)) return false;
    const uint32 r = Rank(p);
    if (r >= num_nodes_) return false;
    if (IsLeafAt(p)) {
      *pdf = node(r);
      return true;
    }
    bool query_answer = false;
    if (!QuestionMatches(questions, node(r), model, query_engine,
                         &query_answer)) {
      return ConditionFailed(
          "QuestionMatches( questions, q, spec, query_engine, &query_answer)");
    }
    p = query_answer ? 2 * r + 1 : 2 * r + 2;
  }
  return false;
}

// Must stay in step with Save. The terms are word count and bit count (8), words, block count,
// block ranks, word-rank count, one byte per word rank, padding, N and the values.
uint32 CompactDecisionTree::SerializedSize() const {
  return 8 + 4 * structure_.num_words() + 4 + 4 * structure_.num_blocks() + 4 +
         structure_.num_word_ranks() +
         stored_form::PaddingTo4(structure_.num_word_ranks()) + 2 +
         2 * num_nodes_;
}

bool CompactDecisionTree::Save(tts::FileResource* file) const {
  return structure_.Write(file) && stored_form::WriteValue(file, num_nodes_) &&
         stored_form::WriteAll(file, nodes_, 2, num_nodes_);
}

// Needs an in-memory resource because the values are used where they lie. The node count and value
// pointer are set only after all checks pass, so a failed load leaves a tree of zero nodes.
bool CompactDecisionTree::Load(tts::FileResource* file) {
  ReleaseNodes();
  num_nodes_ = 0;
  if (!file->IsMemoryResource() || !structure_.Map(file)) return false;
  uint16 n = 0;
  if (!stored_form::ReadValue(file, &n) ||
      !stored_form::HasBytes(file, 2ull * n, "compact tree nodes")) {
    return false;
  }
  // Taken before Skip moves the read position past the values.
  const uint8* values = reinterpret_cast<const uint8*>(file->Data());
  if (!stored_form::Skip(file, 2ull * n, "compact tree nodes")) return false;
  const uint32 bits = structure_.size();
  // Both rank tables must reach the entry that covers position `bits` itself, because the check
  // below reads up to there; 7 bits need at least one entry in each.
  if (n > kMaxCompactNodes || bits != 2u * n + 1 ||
      structure_.num_blocks() < bits / 256 + 1 ||
      structure_.num_word_ranks() < bits / 32 + 1) {
    KELVO_LOG_ERROR("[hmm decision tree] Compact tree of %d nodes has %u bits",
                    n, bits);
    return false;
  }
  // The rank index must be the one of the bits, every node must sit after
  // its parent (so that walks only move forward) and the set bits must
  // number N.
  uint32 running = 0;
  bool index_ok = true;
  for (uint32 b = 0; b <= bits && index_ok; b += 256) {
    const uint32 block_rank = structure_.BlockRank(b / 256);
    index_ok = block_rank == running;
    for (uint32 p = b; p < b + 256 && p <= bits && index_ok; p += 32) {
      const uint32 w = p / 32;
      // A word rank counts from the start of its 256-bit block, so it is at most 7 * 32 = 224 and
      // fits in a byte.
      index_ok = structure_.WordRank(w) == running - block_rank;
      if (w < structure_.num_words()) {
        running += __builtin_popcount(structure_.Word(w));
      }
    }
  }
  uint32 set = 0;
  bool forward = true;
  for (uint32 p = 0; p < bits && forward; ++p) {
    if (!structure_.Get(p)) continue;
    // The yes child of the node at p must lie beyond p. With the bits 10010, the node at 3 has
    // rank 1 and its yes child would be position 2 * 1 + 1 = 3, the node itself, so the tree is
    // refused.
    forward = 2 * set + 1 > p;
    ++set;
  }
  // `running` counts whole words while `set` stops at the last position, so stray bits past the
  // end make the two differ.
  if (!index_ok || running != set || set != n || !forward ||
      (n > 0 && !structure_.Get(0))) {
    KELVO_LOG_ERROR("[hmm decision tree] Damaged compact tree structure");
    return false;
  }
  num_nodes_ = n;
  nodes_ = values;
  return true;
}

// Relies on a shape that Load or Build has accepted, since it reads ranks and child slots. A leaf
// value and a question id look alike, so the shape decides which range applies. A tree without
// nodes passes.
bool CompactDecisionTree::Validate(
    const CompactQuestionBuffer& questions) const {
  for (uint32 p = 0; p < structure_.size(); ++p) {
    if (!structure_.Get(p)) continue;
    const uint32 r = Rank(p);
    const uint16 value = node(r);
    if (IsLeafAt(p) ? (value < 1 || value > kMaxCompactPdf)
                    : value >= questions.num_questions()) {
      KELVO_LOG_ERROR("[hmm decision tree] Invalid value %d of node %u", value,
                      r);
      return false;
    }
  }
  return true;
}

// Separate from Validate because the limit is the size of one particular pool; inner nodes are
// passed over.
bool CompactDecisionTree::CheckLeaves(int32 num_pdfs) const {
  for (uint32 p = 0; p < structure_.size(); ++p) {
    if (!structure_.Get(p) || !IsLeafAt(p)) continue;
    const uint16 value = node(Rank(p));
    if (value < 1 || value > num_pdfs) {
      KELVO_LOG_ERROR(
          "[hmm decision tree] Leaf of compact tree names PDF %d; the pool "
          "has %d",
          value, num_pdfs);
      return false;
    }
  }
  return true;
}

namespace {

// Writes the tree in pre-order, yes side first: question 4 over the leaves 7 and 9 gives "NODE4
// LEAF7 LEAF9 ". A question without an id becomes UNKNOWN, which CompactText cannot produce, so
// the comparison then fails.
std::string RegularText(const RegularDecisionTree& tree,
                        const CompactQuestionAssembly& assembly) {
  std::string text;
  std::vector<const RegularTreeNode*> stack;
  if (tree.root_node() != nullptr) stack.push_back(tree.root_node());
  while (!stack.empty()) {
    const RegularTreeNode* node = stack.back();
    stack.pop_back();
    if (node->IsLeaf()) {
      text += "LEAF" + std::to_string(node->pdf_index) + " ";
      continue;
    }
    auto it = assembly.question_ids.find(node->QuestionName());
    text += "NODE" +
            (it == assembly.question_ids.end() ? std::string("UNKNOWN")
                                               : std::to_string(it->second)) +
            " ";
    // The stack returns the last entry first, so no goes in before yes.
    if (node->no() != nullptr) stack.push_back(node->no());
    if (node->yes() != nullptr) stack.push_back(node->yes());
  }
  return text;
}

// Must use the same words and order as RegularText. Only this side writes EMPTY, so a one-child
// node makes the two texts differ.
std::string CompactText(const CompactDecisionTree& tree) {
  std::string text;
  std::vector<uint32> stack = {0};
  while (!stack.empty()) {
    const uint32 p = stack.back();
    stack.pop_back();
    if (p >= tree.structure().size()) continue;
    if (!tree.IsNode(p)) {
      // An empty child slot of an inner node: a one-child node.
      text += "EMPTY ";
      continue;
    }
    const uint32 r = tree.Rank(p);
    // Stops before node() would read past the values; the added word cannot match any regular
    // text.
    if (r >= tree.num_nodes()) return text + "BROKEN";
    if (tree.IsLeafAt(p)) {
      text += "LEAF" + std::to_string(tree.node(r)) + " ";
      continue;
    }
    text += "NODE" + std::to_string(tree.node(r)) + " ";
    stack.push_back(2 * r + 2);
    stack.push_back(2 * r + 1);
  }
  return text;
}

// The compact walk finds a pattern's middle anywhere in the name; that
// agrees with the whole-label wildcard match only for "*middle*" patterns
// whose middle holds no wildcard.
bool CompilablePattern(const std::string& pattern) {
  // The length test rejects a lone "*", whose single character would otherwise pass as both the
  // opening and the closing star.
  if (pattern.size() < 2 || pattern.front() != '*' || pattern.back() != '*') {
    return false;
  }
  // The search starts after the opening star and must first meet the closing one. In "*a?b*" it
  // stops at 2 rather than 4, so the pattern is refused.
  return pattern.find_first_of("*?", 1) == pattern.size() - 1;
}

// The first pattern of the tree's questions that cannot be compiled, with
// its question's name; false when there is none.
bool FindUncompilablePattern(const RegularDecisionTree& tree,
                             std::string* pattern, std::string* question) {
  std::vector<const RegularTreeNode*> stack;
  if (tree.root_node() != nullptr) stack.push_back(tree.root_node());
  while (!stack.empty()) {
    const RegularTreeNode* node = stack.back();
    stack.pop_back();
    // Gives null for a missing question or one of another kind; such nodes are passed over.
    const PattMatchQuestion* asked =
        dynamic_cast<const PattMatchQuestion*>(node->question());
    if (asked != nullptr && !node->IsLeaf()) {
      for (const std::string& p : asked->patterns()) {
        if (!CompilablePattern(p)) {
          *pattern = p;
          *question = asked->name();
          return true;
        }
      }
    }
    if (node->no() != nullptr) stack.push_back(node->no());
    if (node->yes() != nullptr) stack.push_back(node->yes());
  }
  return false;
}

}  // namespace

bool ValidateCompactTree(const RegularDecisionTree& regular,
                         const CompactDecisionTree& compact,
                         const CompactQuestionAssembly& assembly) {
  if (regular.NumNodes() != compact.num_nodes()) {
    KELVO_LOG_ERROR("Number of nodes mismatch (%d <==> %d)", regular.NumNodes(),
                    compact.num_nodes());
    return false;
  }
  std::string pattern;
  std::string question;
  // The texts hold question ids, not patterns, so a pattern that the two walks answer differently
  // would not show up in the comparison below.
  if (FindUncompilablePattern(regular, &pattern, &question)) {
    KELVO_LOG_ERROR(
        "[hmm decision tree] Pattern \"%s\" of question \"%s\" is not of "
        "the form *text* without wildcards inside",
        pattern.c_str(), question.c_str());
    KELVO_LOG_ERROR("[hmm decision tree] Validation failed!");
    return false;
  }
  if (RegularText(regular, assembly) != CompactText(compact)) {
    KELVO_LOG_ERROR("Structural mismatch!");
    KELVO_LOG_ERROR("[hmm decision tree] Validation failed!");
    return false;
  }
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
