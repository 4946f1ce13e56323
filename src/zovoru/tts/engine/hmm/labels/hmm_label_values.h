// The values that the linguistic features of an HMM feature definition take
// over a corpus: the distinct values of BOOL, INT and STRING features and
// the observed ranges of numerical INT, FLOAT and FLOAT_VECTOR features,
// filed under (stream, feature) ("specification" for custom features). The
// question generator asks about them.
//
//   HmmLabelValues values(&hmm_features, /*skip_name_features=*/true);
//   for (const Utterance& u : corpus)
//     if (!values.AddUtterance(u, Specification::PARAMETRIC_SYNTHESIS)) ...
#ifndef ZOVORU_TTS_ENGINE_HMM_LABELS_HMM_LABEL_VALUES_H_
#define ZOVORU_TTS_ENGINE_HMM_LABELS_HMM_LABEL_VALUES_H_

#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/tts/engine/hmm/labels/hmm_features.pb.h"
#include "zovoru/tts/engine/utterance/features.pb.h"
#include "zovoru/tts/engine/utterance/specification.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

// The stream of custom features in the keys.
extern const char kCustomFeatureStream[];  // "specification"

typedef std::pair<std::string, std::string> StreamFeatureKey;

struct StreamFeatureHash {
  size_t operator()(const StreamFeatureKey& key) const {
    const std::hash<std::string> hash;
    return hash(key.first) ^ hash(key.second);
  }
};

class HmmLabelValues {
 public:
  // The definitions must outlive the object.
  HmmLabelValues(const HmmFeatures* features, bool skip_name_features);

  // Records the values of one unit. False on a definition error (numerical
  // together with cache_values, both a navigation and a custom name, a
  // navigation feature after a custom one, numerical on a BOOL or STRING
  // feature), on a float vector of another length than the first one of its
  // feature, or when the unit's values and the definitions differ in number.
  bool AddFeatureData(const FeatureData& data);
  // AddFeatureData for every target, stopping at the first false.
  bool AddUtterance(const kelvo::UtteranceP& utterance);
  bool AddUtterance(const Utterance& utterance, Specification::Type type);

  // The distinct values of a feature; false when there are none.
  bool Get(const std::string& stream, const std::string& feature,
           std::set<std::string>* values) const;
  bool Get(const std::string& stream, const std::string& feature,
           std::set<bool>* values) const;
  bool Get(const std::string& stream, const std::string& feature,
           std::set<int32>* values) const;

  // The observed range of a numerical INT feature, and of a FLOAT feature.
  bool GetNumericalBoundaries(const std::string& stream,
                              const std::string& feature, int32* max,
                              int32* min) const;
  bool GetNumericalBoundaries(const std::string& stream,
                              const std::string& feature, float* max,
                              float* min) const;
  // Element `index` of the range of a FLOAT_VECTOR feature (the caller keeps
  // it below GetFloatVectorSize), and that size (-1 when none).
  bool GetFloatVectorBoundaries(const std::string& stream,
                                const std::string& feature, int32 index,
                                float* max, float* min) const;
  int32 GetFloatVectorSize(const std::string& stream,
                           const std::string& feature) const;

  // The cached values of a BOOL ("0", "1"), INT (decimal) or STRING feature
  // as texts, added to *values.
  bool GetCachedValues(const std::string& stream, const std::string& feature,
                       LinguisticFeatureValType type,
                       std::set<std::string>* values) const;

 private:
  template <typename T>
  using KeyMap = std::unordered_map<StreamFeatureKey, T, StreamFeatureHash>;

  const HmmFeatures* features_;
  bool skip_name_features_;
  KeyMap<std::set<std::string>> string_values_;
  KeyMap<std::set<bool>> bool_values_;
  KeyMap<std::set<int32>> int_values_;
  KeyMap<int32> int_max_;
  KeyMap<int32> int_min_;
  // Float ranges are kept as floats: truncating them would turn 0.7 .. 2.9
  // into 0 .. 2.
  KeyMap<float> float_max_;
  KeyMap<float> float_min_;
  KeyMap<std::vector<float>> float_vector_max_;
  KeyMap<std::vector<float>> float_vector_min_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_HMM_LABELS_HMM_LABEL_VALUES_H_
