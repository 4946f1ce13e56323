// The decision trees of a voice, one tree set per model stream, with the
// pattern table over which the voices build their query engines. The
// regular registry reads the standard voices' text trees, the compact
// registry the compiled trees of the binary and quantized voices.
#ifndef ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_DECISION_TREE_REGISTRY_H_
#define ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_DECISION_TREE_REGISTRY_H_

#include <map>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/core/types.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/fast_spec_query.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

template <typename TreeSet>
class DecisionTreeRegistry : public TreeRegistryInterface {
 public:
  DecisionTreeRegistry() = default;
  ~DecisionTreeRegistry() override { Clear(); }
  DecisionTreeRegistry(const DecisionTreeRegistry&) = delete;
  DecisionTreeRegistry& operator=(const DecisionTreeRegistry&) = delete;

  // The tree set of a model stream, or null.
  const TreeSet* GetTreeSet(ModelType type) const {
    auto it = sets_.find(type);
    return it == sets_.end() ? nullptr : it->second;
  }
  const std::map<ModelType, TreeSet*>& sets() const { return sets_; }
  // The table the voices build their query engines over.
  const FastSpecQueryData& query_data() const { return query_data_; }

  // True when the stream's set exists and tree k has only leaves numbered
  // 1 .. num_pdfs[k], with a count for every tree (the PDF counts of the
  // pool state that tree k serves). Logs what is wrong.
  bool CheckLeaves(ModelType type, const std::vector<int32>& num_pdfs) const {
    const TreeSet* set = GetTreeSet(type);
    if (set == nullptr) {
      KELVO_LOG_ERROR("No decision trees for stream %d",
                      static_cast<int>(type));
      return false;
    }
    return set->CheckLeaves(num_pdfs);
  }
  std::string FirstLeafPastPool(
      ModelType type, const std::vector<int32>& num_pdfs) const override {
    const TreeSet* set = GetTreeSet(type);
    if (set == nullptr) return "";
    std::string leaf;
    return set->CheckLeaves(num_pdfs, &leaf) ? "" : leaf;
  }

 protected:
  // Stores the set unless the stream already has one (then it is deleted).
  void Insert(ModelType type, TreeSet* set) {
    if (!sets_.emplace(type, set).second) delete set;
  }
  void Clear() {
    for (auto& entry : sets_) delete entry.second;
    sets_.clear();
  }

  std::map<ModelType, TreeSet*> sets_;
  FastSpecQueryData query_data_;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_DECISION_TREE_REGISTRY_H_
