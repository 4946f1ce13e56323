// Gradient-boost models under unique names, sharing one dictionary from
// feature names to feature ids.
//
// Stored form: the feature dictionary blob, int32 model count, then per
// model its name (uint32 length and bytes) and the model.
#ifndef ZOVORU_TTS_ENGINE_LEARNING_GRAD_BOOST_MODEL_SUITE_H_
#define ZOVORU_TTS_ENGINE_LEARNING_GRAD_BOOST_MODEL_SUITE_H_

#include <map>
#include <memory>
#include <string>

#include "zovoru/kelvo/engine/common/core/marisa_dictionary.h"
#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/learning/grad_boost/model.h"

namespace zovoru {
namespace tts {
namespace grad_boost {

class ModelSuite {
 public:
  ModelSuite() = default;
  ModelSuite(const ModelSuite&) = delete;
  ModelSuite& operator=(const ModelSuite&) = delete;

  // Reads a suite at the resource's position. Models read before a failure
  // stay in the suite.
  bool Load(FileResource* resource);

  const std::map<std::string, std::unique_ptr<Model>>& models() const {
    return models_;
  }
  const kelvo::MarisaDictionary& feature_ids() const { return feature_ids_; }

 private:
  std::map<std::string, std::unique_ptr<Model>> models_;
  kelvo::MarisaDictionary feature_ids_;
};

}  // namespace grad_boost
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_LEARNING_GRAD_BOOST_MODEL_SUITE_H_
