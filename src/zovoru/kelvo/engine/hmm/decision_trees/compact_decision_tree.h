// The compiled, read-only form of one regular decision tree, as the binary
// and quantized voices store and query it.
//
// Shape: the positions of the tree in level order (root 0; the yes and no
// child slots of every real node follow in the order the real nodes are
// met), one bit each, set for a real node: N nodes give 2N + 1 bits. With
// rank(p) the number of set bits before p, the node at p is node rank(p) of
// `nodes`, and its children sit at 2 rank(p) + 1 (yes) and 2 rank(p) + 2
// (no). An inner node's value is a question id of the compact question
// buffer, a leaf's value its PDF number (1 to 65533).
//
// Stored form (little-endian): the ranked bit vector (word count, bit
// count, words, block count, block ranks, word-rank count, word ranks, zero
// padding to 4 bytes), then N (uint16) and the N node values (uint16). A
// loaded tree points into the loaded bytes, which must outlive it; loading
// checks the shape, the rank index and every node value, so that walking a
// loaded tree never reads outside its arrays.
#ifndef ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_COMPACT_DECISION_TREE_H_
#define ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_COMPACT_DECISION_TREE_H_

#include <cstring>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/ranked_bit_vector.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/compact_decision_tree_questions.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/fast_spec_query.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/regular_decision_tree.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// Most nodes a compact tree may have: its walk keeps positions in 16 bits.
constexpr int kMaxCompactNodes = 32767;
// Largest PDF number a leaf may carry.
constexpr int kMaxCompactPdf = 65533;

class CompactDecisionTree {
 public:
  CompactDecisionTree() = default;
  ~CompactDecisionTree();
  CompactDecisionTree(const CompactDecisionTree&) = delete;
  CompactDecisionTree& operator=(const CompactDecisionTree&) = delete;

  // Compiles a regular tree; question ids come from the assembly. False,
  // with a message, for an invalid leaf or inner node or a tree of more
  // than kMaxCompactNodes nodes.
  bool Build(const RegularDecisionTree& tree,
             const CompactQuestionAssembly& assembly);
  // Walks the tree for the model whose name the engine was initialised
  // with; `model` itself is not consulted.
  bool FindPdf(const std::string& model, const CompactQuestionBuffer& questions,
               uint16* pdf, FastSpecQueryBase* query_engine) const;
  // True (with *answer) when any pattern of question q is true.
  static bool QuestionMatches(const CompactQuestionBuffer& questions, uint16 q,
                              const std::string& model,
                              FastSpecQueryBase* query_engine, bool* answer);

  bool Save(tts::FileResource* file) const;
  uint32 SerializedSize() const;
  // Maps a stored tree from an in-memory resource and checks its shape and
  // rank index; node values are checked by Validate.
  bool Load(tts::FileResource* file);
  // True when every inner node names a question below the buffer's count
  // and every leaf a PDF number from 1 to kMaxCompactPdf.
  bool Validate(const CompactQuestionBuffer& questions) const;
  // True when every leaf's PDF number lies in 1 .. num_pdfs.
  bool CheckLeaves(int32 num_pdfs) const;

  uint16 num_nodes() const { return num_nodes_; }
  const RankedBitVector& structure() const { return structure_; }
  uint16 node(int k) const {
    uint16 value;
    std::memcpy(&value, nodes_ + 2 * k, 2);
    return value;
  }
  // rank(p) as defined above, for p below the bit count.
  uint32 Rank(uint32 p) const { return structure_.Rank1(p); }
  // True when position p holds a real node (false beyond the bit count).
  bool IsNode(uint32 p) const {
    return p < structure_.size() && structure_.Get(p);
  }
  bool IsLeafAt(uint32 p) const {
    const uint32 r = Rank(p);
    return !IsNode(2 * r + 1) && !IsNode(2 * r + 2);
  }

 private:
  void ReleaseNodes();

  uint16 num_nodes_ = 0;
  RankedBitVector structure_;
  // N values, owned (built) or in the loaded bytes; read with memcpy.
  const uint8* nodes_ = nullptr;
  bool owns_nodes_ = false;
};

// Compares a compiled tree with its source by their pre-order texts, and
// refuses a source whose questions have patterns other than "*text*" with
// no '*' or '?' inside (the only ones both walks answer alike).
bool ValidateCompactTree(const RegularDecisionTree& regular,
                         const CompactDecisionTree& compact,
                         const CompactQuestionAssembly& assembly);

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_COMPACT_DECISION_TREE_H_
