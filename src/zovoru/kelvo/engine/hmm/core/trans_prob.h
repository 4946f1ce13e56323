// A table of HMM transition probabilities keyed by model name, kept in a
// text file of its own: the entry count on the first line, then one line
// per model with its value count and values.
#ifndef ZOVORU_KELVO_ENGINE_HMM_CORE_TRANS_PROB_H_
#define ZOVORU_KELVO_ENGINE_HMM_CORE_TRANS_PROB_H_

#include <string>
#include <unordered_map>
#include <vector>

#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class TransProb {
 public:
  bool Save(const std::string& path) const;
  bool Write(tts::FileResource* file) const;
  // Reading merges into the table: a named entry is replaced, others stay.
  bool Load(const std::string& path);
  bool Read(tts::FileResource* file);

  std::unordered_map<std::string, std::vector<float>>* mutable_table() {
    return &table_;
  }
  const std::unordered_map<std::string, std::vector<float>>& table() const {
    return table_;
  }

 private:
  std::unordered_map<std::string, std::vector<float>> table_;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_CORE_TRANS_PROB_H_
