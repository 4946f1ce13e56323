// All decision trees of a binary or quantized voice in compact form: per
// model stream a set of compact trees (one per state), the shared question
// buffer and the query data made from its strings.
//
// Stored block (little-endian): encoding size E (int32, the bytes of the
// following fields), the question block, the stream count (uint8), then
// per stream in ascending id: the id (uint8), the tree count T (uint16) and
// T trees; zero bytes up to a multiple of 4 follow the block. A block read
// from an in-memory resource is used in place (the resource must outlive
// the registry); any other resource is read into an owned copy.
#ifndef ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_COMPACT_DECISION_TREE_REGISTRY_H_
#define ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_COMPACT_DECISION_TREE_REGISTRY_H_

#include <memory>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/hmm/decision_trees/compact_decision_tree.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/compact_decision_tree_questions.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/decision_tree_registry.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/regular_decision_tree_registry.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class CompactDecisionTreeRegistry;

class CompactDecisionTreeSet {
 public:
  explicit CompactDecisionTreeSet(int num_trees);

  // The PDF number (from 1) of the engine's model in the tree of `state`;
  // false (logged) for a state without tree or a failed walk.
  bool FindPdfIndex(const CompactDecisionTreeRegistry* registry,
                    const std::string& model, uint16 state, uint16* pdf,
                    FastSpecQueryBase* query_engine) const;
  bool FindPdfIndex(const CompactDecisionTreeRegistry* registry,
                    const std::string& model, uint16 state, int32* pdf,
                    FastSpecQueryBase* query_engine) const;
  // True when tree k has only leaves numbered 1 .. num_pdfs[k] and there is
  // a count for every tree; tells the first offending tree in `fault` when
  // that is not null.
  bool CheckLeaves(const std::vector<int32>& num_pdfs,
                   std::string* fault = nullptr) const;

  int num_trees() const { return static_cast<int>(trees_.size()); }
  CompactDecisionTree* mutable_tree(int i) { return trees_[i].get(); }
  const CompactDecisionTree& tree(int i) const { return *trees_[i]; }

 private:
  std::vector<std::unique_ptr<CompactDecisionTree>> trees_;
};

class CompactDecisionTreeRegistry
    : public DecisionTreeRegistry<CompactDecisionTreeSet> {
 public:
  CompactDecisionTreeRegistry() = default;
  ~CompactDecisionTreeRegistry() override;

  // Builds the question buffer and every tree from a loaded regular
  // registry and checks each tree against its source. A compiled registry
  // serves Save, not lookups.
  bool Compile(const RegularDecisionTreeRegistry& regular);
  // Reads the block at the file's position and leaves the file after its
  // padding. The stream list is not used.
  bool Load(tts::FileResource* file,
            const std::vector<ModelType>& model_types) override;
  bool Load(const std::string& path);
  bool Save(tts::FileResource* file,
            const std::vector<ModelType>& model_types) const override;

  int32 EncodingSize() const;
  // Same encoding size and bytes.
  bool Equals(const CompactDecisionTreeRegistry& other) const;
  const CompactQuestionBuffer& questions() const { return questions_; }

 private:
  bool Parse(tts::FileResource* file, int32 encoding_size);

  bool owns_encoding_ = true;
  std::unique_ptr<CompactQuestionAssembly> assembly_;
  CompactQuestionBuffer questions_;
  int32 encoding_size_ = 0;
  const char* encoding_ = nullptr;
  // The copy read from a resource that is not in memory.
  std::vector<char> owned_encoding_;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_COMPACT_DECISION_TREE_REGISTRY_H_
