#include "zovoru/kelvo/engine/hmm/core/regression_class_mapping.h"

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

std::string RegressionClassMapping::MakeKey(const std::string& model_type_name,
                                            int state, int sub_stream,
                                            int pdf_index) {
  std::string key = model_type_name + "_s" + std::to_string(state + 2) +
                    "_untied_" + std::to_string(pdf_index + 1);
  if (sub_stream != -1) key += "-" + std::to_string(sub_stream);
  return key;
}

std::string RegressionClassMapping::MakeKey(ModelType type, int state,
                                            int sub_stream, int pdf_index) {
  return MakeKey(ModelTypeName(type), state, sub_stream, pdf_index);
}

int RegressionClassMapping::GetRegressionClass(ModelType type, int state,
                                               int sub_stream,
                                               int pdf_index) const {
  const std::string key = MakeKey(type, state, sub_stream, pdf_index);
  uint16 value = 0;
  if (!GetValue(key, &value)) {
    KELVO_LOG_ERROR("No transforms for \"%s\"!", key.c_str());
    return -1;
  }
  return value;
}

int RegressionClassMapping::GetTransformId(const HmmTransform& transforms,
                                           ModelType type, int state,
                                           int sub_stream,
                                           int pdf_index) const {
  const int c = GetRegressionClass(type, state, sub_stream, pdf_index);
  if (c < 0) return -1;
  if (c >= transforms.classes_to_xforms_size()) {
    KELVO_LOG_ERROR(
        "Invalid regression class ID: %d (total number of regression classes "
        "is %d)!",
        c, transforms.classes_to_xforms_size());
    return -1;
  }
  const int32 t = static_cast<int32>(transforms.classes_to_xforms(c));
  // Negative IDs (values with the top bit set) name no transform either.
  if (t < 0 || t > transforms.transforms_size()) {
    KELVO_LOG_ERROR(
        "Invalid transform ID: %d (total number of transforms is %d)!", t,
        transforms.transforms_size());
    return -1;
  }
  return t;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
