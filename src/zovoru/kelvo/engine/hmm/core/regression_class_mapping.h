// The voice's adaptation regression classes: a key-value trie from PDF key
// ("<stream>_s<state+2>_untied_<pdf+1>[-<sub-stream>]") to regression class.
#ifndef ZOVORU_KELVO_ENGINE_HMM_CORE_REGRESSION_CLASS_MAPPING_H_
#define ZOVORU_KELVO_ENGINE_HMM_CORE_REGRESSION_CLASS_MAPPING_H_

#include <string>
#include <unordered_map>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/marisa_key_value_trie-inl.h"
#include "zovoru/kelvo/engine/hmm/core/types.h"
#include "zovoru/kelvo/public/linear_transform.pb.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class RegressionClassMapping : public MarisaKeyValueTrie<uint16> {
 public:
  static constexpr int kDefaultBuildFlags = 5;

  // The key of a PDF; `sub_stream` -1 means none.
  static std::string MakeKey(const std::string& model_type_name, int state,
                             int sub_stream, int pdf_index);
  static std::string MakeKey(ModelType type, int state, int sub_stream,
                             int pdf_index);

  bool GetValue(const std::string& key, uint16* value) const {
    return Find(key, value);
  }
  // The class of a PDF, or -1 (logged) when the mapping has none.
  int GetRegressionClass(ModelType type, int state, int sub_stream,
                         int pdf_index) const;
  // The 1-based transform of a PDF (0: none), or -1 (logged) when the class
  // or the transform it names does not exist.
  int GetTransformId(const HmmTransform& transforms, ModelType type, int state,
                     int sub_stream, int pdf_index) const;
  // Adds every entry of `source` and builds; true without change when the
  // source is empty.
  bool CopyFrom(const RegressionClassMapping& source,
                int flags = kDefaultBuildFlags) {
    return AddEntriesAndBuild(source, flags);
  }

  // Rebuilds this (target) mapping after the voice's PDFs were renumbered:
  // target PDF i descends from source PDF `target_to_source[i]`, and the
  // PDF-to-leaf maps give the keys (1-based PDF numbers). Each target leaf
  // takes the class of the source leaf of the first target PDF reaching it.
  // `name` only labels the messages. Unchanged on failure before the update.
  bool Remap(const std::string& name, const RegressionClassMapping& source,
             const std::unordered_map<int, std::string>& source_pdf_to_leaf,
             const std::unordered_map<int, std::string>& target_pdf_to_leaf,
             const std::vector<int>& target_to_source);

 private:
  bool UpdateTrie(const std::string& name,
                  const std::unordered_map<std::string, uint16>& classes);
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_CORE_REGRESSION_CLASS_MAPPING_H_
