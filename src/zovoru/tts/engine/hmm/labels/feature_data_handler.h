// Reads the feature values of one unit in definition order: one read
// position per value list of a FeatureData, each value rendered as label
// text, the last numeric values kept, and an end check that every value was
// read exactly once.
//
//   FeatureDataHandler handler(&spec.feature_data());
//   for (const auto& feature : definition.feature())
//     label += handler.NextValueAsString(feature.type());
//   if (!handler.CheckAllFeaturesUsed()) ...  // values and definition differ
#ifndef ZOVORU_TTS_ENGINE_HMM_LABELS_FEATURE_DATA_HANDLER_H_
#define ZOVORU_TTS_ENGINE_HMM_LABELS_FEATURE_DATA_HANDLER_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/tts/engine/utterance/features.pb.h"

namespace zovoru {
namespace tts {

class FeatureDataHandler {
 public:
  // The data must outlive the handler.
  explicit FeatureDataHandler(const FeatureData* data) : data_(data) {}

  // The next value of the type as label text: "1"/"0", decimal, the string
  // itself, the shortest float text of 6 or 8 digits, or "FLOAT_VECTOR of
  // size " and the length. A read past the end of a list gives "" and is
  // counted, so that the end check reports it; a type outside the
  // enumeration gives "" and reads nothing.
  std::string NextValueAsString(LinguisticFeatureValType type);

  int32 last_int_value() const { return last_int_value_; }
  float last_float_value() const { return last_float_value_; }
  const std::vector<float>& last_float_vector() const {
    return last_float_vector_;
  }

  // True when every list was read exactly to its end; otherwise an ERROR
  // record for the first list that was not ("Unused ... feature" for values
  // left over, "Out of bounds ... feature" for reads past the end).
  bool CheckAllFeaturesUsed() const;

 private:
  const FeatureData* data_;
  int32 bool_position_ = 0;
  int32 int_position_ = 0;
  int32 string_position_ = 0;
  int32 float_position_ = 0;
  int32 float_vector_position_ = 0;
  int32 last_int_value_ = -1;
  float last_float_value_ = -1.0f;
  std::vector<float> last_float_vector_;
};

// "%.*g" with 6 significant digits, or 8 when 6 do not read back as the
// same float.
std::string FloatToShortestString(float value);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_HMM_LABELS_FEATURE_DATA_HANDLER_H_
