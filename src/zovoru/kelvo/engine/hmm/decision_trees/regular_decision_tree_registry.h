// The tree section of a standard voice file:
//   <TREES>
//   <dur> set text </dur>  (one subsection per listed model stream)
//   </TREES>
// with the text of each set as LoadRegularDecisionTreeSet reads it.
#ifndef ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_REGULAR_DECISION_TREE_REGISTRY_H_
#define ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_REGULAR_DECISION_TREE_REGISTRY_H_

#include <vector>

#include "zovoru/kelvo/engine/hmm/decision_trees/decision_tree_registry.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/regular_decision_tree.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class RegularDecisionTreeRegistry
    : public DecisionTreeRegistry<RegularDecisionTreeSet> {
 public:
  RegularDecisionTreeRegistry() = default;
  ~RegularDecisionTreeRegistry() override = default;

  // Reads the section at the file's position: one set per listed stream,
  // then builds the query data. Sets read before a failure stay.
  bool Load(tts::FileResource* file,
            const std::vector<ModelType>& model_types) override;
  // Writes the section for the listed streams; false for a stream without
  // a set.
  bool Save(tts::FileResource* file,
            const std::vector<ModelType>& model_types) const override;

  // Compiling a flexible registry from another one is refused: false, and
  // nothing changes.
  bool Compile(const RegularDecisionTreeRegistry& source);
  bool CompileFrom(const void* source);

  // Takes ownership of a set built in code (tools and tests); an existing
  // set of the stream is kept and the new one deleted (false). Call
  // BuildQueryData afterwards.
  bool AddTreeSet(ModelType type, RegularDecisionTreeSet* set);
  // Builds the query data from the names of all questions of all sets;
  // false after one ERROR record naming `path` (the file the sets came
  // from) when the table cannot hold them.
  bool BuildQueryData(const std::string& path = std::string());
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DECISION_TREES_REGULAR_DECISION_TREE_REGISTRY_H_
