// A linear classifier over sparse features, stored compactly: a label
// dictionary, a fixed-point bias per output, a map from feature id to weight
// row and the fixed-point weight rows (row-major, num_outputs per row).
//
// Stored form (little-endian): int32 num_outputs, int32 max_feature_id, the
// label dictionary blob, the bias array (int32 m, int32 n, int32 size, packed
// codes), the feature-row map (packed uint32 words; 0xFFFFFFFF for a feature
// without a row) and the weight array. One output makes a binary classifier
// (label 0 negative, label 1 positive); otherwise one label per output.
#ifndef ZOVORU_TTS_ENGINE_LEARNING_GRAD_BOOST_MODEL_H_
#define ZOVORU_TTS_ENGINE_LEARNING_GRAD_BOOST_MODEL_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/integral_types.h"
#include "learning/grad_boost/model.pb.h"
#include "zovoru/kelvo/engine/common/core/fixed_point_coder_array.h"
#include "zovoru/kelvo/engine/common/core/marisa_dictionary.h"
#include "zovoru/kelvo/engine/common/core/shrunk_array_storage.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace tts {
namespace grad_boost {

// (feature id, value) pairs in the caller's order.
typedef std::vector<std::pair<int32, float>> FeatureVector;

class Model {
 public:
  static constexpr uint32 kNoRow = 0xFFFFFFFFu;

  Model() = default;
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  // Reads one model at the resource's position. A negative output count,
  // or a multi-label count beyond the labels stored, is refused as corrupt.
  bool Load(FileResource* resource);

  // The best label; *scores (when given) is replaced by every label's
  // probability. "" with *scores untouched when the data cannot be decoded.
  std::string Predict(const FeatureVector& features,
                      std::map<std::string, double>* scores) const;
  // The label of a label index; "" (after an ERROR) when not restorable.
  std::string LabelName(uint32 index) const;

  int NumLabels() const { return static_cast<int>(labels_.Size()); }
  int MaxFeatureId() const { return max_feature_id_; }
  int num_outputs() const { return num_outputs_; }

  void ToHeader(::grad_boost::ModelHeaderPB* header) const;
  bool FeatureToProto(int32 id, ::grad_boost::FeaturePB* feature) const;

 private:
  // The weight row of a feature, or kNoRow; false when the row map holds no
  // words at all.
  bool LookupRow(int32 id, uint32* row) const;
  bool ScoreBinary(const FeatureVector& features, bool probabilities,
                   std::vector<double>* scores, int* best) const;
  bool ScoreMultiLabel(const FeatureVector& features, bool probabilities,
                       std::vector<double>* scores, int* best) const;

  int32 num_outputs_ = 0;
  int32 max_feature_id_ = 0;
  kelvo::MarisaDictionary labels_;
  kelvo::FixedPointCoderArray bias_terms_;
  kelvo::ShrunkArrayStorage shrunk_ids_;
  kelvo::FixedPointCoderArray weights_;
};

// Same labels, biases and weights within 1e-5.
bool ModelsApproximatelyEqual(const Model& a, const Model& b);

}  // namespace grad_boost
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_LEARNING_GRAD_BOOST_MODEL_H_
