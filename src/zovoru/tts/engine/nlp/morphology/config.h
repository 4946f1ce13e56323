// The morphology pack's attribute configuration: the configuration lines are
// the keys of a trie dictionary, applied in key-id order.
#ifndef ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_CONFIG_H_
#define ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_CONFIG_H_

#include "nlp/morphology/config.h"
#include "zovoru/kelvo/engine/common/core/marisa_dictionary.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace tts {
namespace nlp {
namespace morphology {

class Config : public ::nlp::morphology::Config {
 public:
  // Loads the line dictionary and applies every line; false (ERROR record)
  // when the dictionary cannot be read or a line is malformed.
  bool Load(FileResource* resource);
  bool Save(FileResource* resource) const;

 private:
  kelvo::MarisaDictionary lines_;
};

}  // namespace morphology
}  // namespace nlp
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_CONFIG_H_
