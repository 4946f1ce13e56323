/*
 * Loads a linear model and scores sparse features against it. Predict picks the binary or the
 * multi-label scorer by the output count; both start from the biases, find each feature's weight
 * row through LookupRow and add weight times value. The winning index is then turned into a label
 * name. ToHeader and FeatureToProto export the same stored data as protos, and the comparison of
 * two models works on those exports.
 */
#include "zovoru/tts/engine/learning/grad_boost/model.h"

#include <cmath>

#include "base/logging.h"

namespace zovoru {
namespace tts {
namespace grad_boost {

bool Model::Load(FileResource* resource) {
  // The parts are read in stored order, each beginning where the previous one ended, so these
  // steps cannot be rearranged. A failure leaves the parts read so far in the object.
  if (resource->read(&num_outputs_, 4, 1) != 1 ||
      resource->read(&max_feature_id_, 4, 1) != 1) {
    LOG(ERROR) << "Failed to read features count!";
    return false;
  }
  if (!labels_.Load(resource)) {
    LOG(ERROR) << "Failed to read labels!";
    return false;
  }
  // The multi-label scorer sizes its score vector by the output count, and
  // every output needs a label: a count outside that is corrupt data.
  if (num_outputs_ < 0 ||
      (num_outputs_ != 1 &&
       static_cast<uint32>(num_outputs_) > labels_.Size())) {
    // Three outputs with two labels end here. A single output is exempt from the label comparison,
    // as it scores two classes with one weight per row.
    LOG(ERROR) << "Corrupt output count: " << num_outputs_ << " for "
               << labels_.Size() << " labels";
    return false;
  }
  if (!bias_terms_.Load(resource)) {
    LOG(ERROR) << "Failed to load bias terms!";
    return false;
  }
  if (!shrunk_ids_.Load(resource)) {
    LOG(ERROR) << "Failed to read shrunk IDs";
    return false;
  }
  if (!weights_.Load(resource)) {
    LOG(ERROR) << "Failed to load shrunk weights";
    return false;
  }
  return true;
}

std::string Model::LabelName(uint32 index) const {
  std::string name;
  // An empty stored name counts as a failure too, because "" is what callers get for an unknown
  // label.
  if (!labels_.Restore(index, &name) || name.empty()) {
    LOG(ERROR) << "Failed to restore key for " << index;
    return "";
  }
  return name;
}

// False means that scoring cannot go on; true with kNoRow means only that the feature adds
// nothing.
bool Model::LookupRow(int32 id, uint32* row) const {
  if (shrunk_ids_.num_words() == 0) {
    LOG(ERROR) << "Failed to decode weight ID!";
    return false;
  }
  // Ids outside the model's range, or beyond the stored map, have no row.
  *row = kNoRow;
  // With max_feature_id_ at 10, ids 0 to 9 are looked up and others are ignored without an error.
  if (id < 0 || id >= max_feature_id_) return true;
  uint32 value;
  // The map's own marker for a missing row equals kNoRow, so it passes through without a separate
  // test.
  if (shrunk_ids_.Get(static_cast<uint32>(id), &value)) *row = value;
  return true;
}

namespace {

// The weight index of output k in a row, or -1 when it lies beyond what an
// int index can address.
int WeightIndex(int32 num_outputs, uint32 row, int k) {
  // Computed in 64 bits because the product can exceed 32. Three outputs, row 5 and k 2 give 17;
  // four outputs and row 0x20000000 give 0x80000000, which is one too large and becomes -1.
  const int64 index = static_cast<int64>(num_outputs) * row + k;
  return index > 0x7FFFFFFF ? -1 : static_cast<int>(index);
}

}  // namespace

bool Model::ScoreBinary(const FeatureVector& features, bool probabilities,
                        std::vector<double>* scores, int* best) const {
  scores->resize(2, 0.0);
  float s = 0.0f;
  // A model without stored biases starts from 0.
  if (bias_terms_.value_count() > 0 && !bias_terms_.Get(0, &s)) {
    LOG(ERROR) << "Failed to decode bias term!";
    return false;
  }
  for (const auto& feature : features) {
    uint32 row;
    if (!LookupRow(feature.first, &row)) return false;
    float w = 0.0f;
    if (row != kNoRow && !weights_.Get(WeightIndex(1, row, 0), &w)) {
      LOG(ERROR) << "Failed to decode feature weight!";
      return false;
    }
    // A feature id listed twice is added twice; the caller's pairs are not merged.
    s = s + w * feature.second;
  }
  // Without probabilities label 1 carries the raw sum and label 0 a fixed zero, so the sign
  // decides. A sum of exactly 0 goes to label 1.
  if (!probabilities) {
    (*scores)[0] = 0.0;
    (*scores)[1] = s;
    *best = s >= 0 ? 1 : 0;
    return true;
  }
  // The logistic function: s = 0 gives e = 1 and 0.5 for both labels, and the tie again goes to
  // label 1. If e overflows to infinity for a large s, p0 becomes 0 and p1 becomes 1.
  const float e = std::exp(s);
  const double p0 = 1.0 / (e + 1.0);
  const double p1 = 1.0 - p0;
  (*scores)[0] = p0;
  (*scores)[1] = p1;
  *best = p0 <= p1 ? 1 : 0;
  return true;
}

bool Model::ScoreMultiLabel(const FeatureVector& features, bool probabilities,
                            std::vector<double>* scores, int* best) const {
  // Cleared first because resize alone would keep old values in the slots that already exist.
  scores->clear();
  scores->resize(num_outputs_, 0.0);
  if (bias_terms_.value_count() > 0) {
    for (int k = 0; k < num_outputs_; ++k) {
      float bias;
      if (!bias_terms_.Get(k, &bias)) {
        LOG(ERROR) << "Failed to decode bias term!";
        return false;
      }
      (*scores)[k] = bias;
    }
  }
  for (const auto& feature : features) {
    uint32 row;
    if (!LookupRow(feature.first, &row)) return false;
    if (row == kNoRow) continue;
    for (int k = 0; k < num_outputs_; ++k) {
      float w;
      if (!weights_.Get(WeightIndex(num_outputs_, row, k), &w)) {
        LOG(ERROR) << "Failed to decode feature weight!";
        return false;
      }
      (*scores)[k] += w * feature.second;
    }
  }
  // Softmax: each score becomes its exponential divided by the sum of them. Raw scores of ln 3 and
  // 0 become 3 and 1, then 0.75 and 0.25.
  if (probabilities) {
    float sum = 0.0f;
    for (double& score : *scores) {
      score = std::exp(score);
      sum = static_cast<float>(sum + score);
    }
    const float factor = 1.0f / sum;
    for (double& score : *scores) score *= factor;
  }
  *best = 0;
  // The strict comparison lets the lowest index win a tie, unlike the binary scorer, where label 1
  // wins.
  for (size_t k = 1; k < scores->size(); ++k) {
    if ((*scores)[k] > (*scores)[*best]) *best = static_cast<int>(k);
  }
  return true;
}

std::string Model::Predict(const FeatureVector& features,
                           std::map<std::string, double>* scores) const {
  std::vector<double> values;
  int best = 0;
  // Probabilities are worked out only when the caller wants scores; the best label can be picked
  // from the raw sums.
  const bool ok =
      num_outputs_ == 1
          ? ScoreBinary(features, scores != nullptr, &values, &best)
          : ScoreMultiLabel(features, scores != nullptr, &values, &best);
  if (!ok) {
    LOG(ERROR) << "Predictor failed. Possibly corrupt data!";
    return "";
  }
  if (scores != nullptr) {
    scores->clear();
    for (size_t i = 0; i < values.size(); ++i) {
      (*scores)[LabelName(static_cast<uint32>(i))] = values[i];
    }
  }
  return LabelName(static_cast<uint32>(best));
}

// Appends to the header without clearing it first and stops quietly at the first label or bias
// that cannot be decoded. A label goes in before its bias is read, so a stop there leaves one more
// label than biases.
void Model::ToHeader(::grad_boost::ModelHeaderPB* header) const {
  header->set_max_feature_id(max_feature_id_);
  for (uint32 i = 0; i < labels_.Size(); ++i) {
    std::string label;
    if (!labels_.Restore(i, &label)) return;
    header->add_label(label);
    if (bias_terms_.value_count() > 0) {
      float bias;
      if (!bias_terms_.Get(static_cast<int>(i), &bias)) return;
      header->add_bias_term(bias);
    }
  }
}

bool Model::FeatureToProto(int32 id, ::grad_boost::FeaturePB* feature) const {
  feature->Clear();
  // Only ids at or above the limit are refused. A negative id, like one without a row, gives true
  // and a proto that holds the id but no weights.
  if (id >= max_feature_id_) return false;
  feature->set_id(id);
  uint32 row = kNoRow;
  if (id >= 0 && shrunk_ids_.num_words() != 0) {
    uint32 value;
    if (shrunk_ids_.Get(static_cast<uint32>(id), &value)) row = value;
  }
  if (row == kNoRow) return true;
  for (int k = 0; k < num_outputs_; ++k) {
    float w;
    // A weight that cannot be decoded is left out here, whereas scoring fails on it.
    if (weights_.Get(WeightIndex(num_outputs_, row, k), &w)) {
      feature->add_weight(w);
    }
  }
  return true;
}

bool ModelsApproximatelyEqual(const Model& a, const Model& b) {
  constexpr double kTolerance = 1e-5;
  ::grad_boost::ModelHeaderPB ha, hb;
  a.ToHeader(&ha);
  b.ToHeader(&hb);
  // Equal sizes are established first, since the loops below index both headers with the bounds of
  // one.
  if (ha.label_size() != hb.label_size() ||
      ha.bias_term_size() != hb.bias_term_size() ||
      ha.max_feature_id() != hb.max_feature_id()) {
    return false;
  }
  for (int i = 0; i < ha.label_size(); ++i) {
    if (ha.label(i) != hb.label(i)) return false;
  }
  for (int i = 0; i < ha.bias_term_size(); ++i) {
    if (std::fabs(ha.bias_term(i) - hb.bias_term(i)) > kTolerance) return false;
  }
  // The feature limits were found equal above, so b's range covers a's as well.
  for (int32 id = 0; id < b.MaxFeatureId(); ++id) {
    ::grad_boost::FeaturePB fa, fb;
    const bool ok_a = a.FeatureToProto(id, &fa);
    const bool ok_b = b.FeatureToProto(id, &fb);
    if (ok_a != ok_b) return false;
    if (!ok_a) continue;
    // The weight counts must match before the loop reads fb by fa's indexes.
    if (fa.id() != fb.id() || fa.weight_size() != fb.weight_size()) {
      return false;
    }
    for (int k = 0; k < fa.weight_size(); ++k) {
      if (std::fabs(fa.weight(k) - fb.weight(k)) > kTolerance) return false;
    }
  }
  return true;
}

}  // namespace grad_boost
}  // namespace tts
}  // namespace zovoru
