/*
 * Collects, unit by unit, the values that the defined features take, and answers lookups on the
 * result. AddUtterance passes the data of its units to AddFeatureData, which walks definitions and
 * data in step, derives a (stream, name) key for a definition and updates the maps for its type.
 * Distinct values and ranges live in separate maps, so a numerical INT feature fills both. The
 * getters only read these maps, so the corpus has to be added first. When an adding method returns
 * false, whatever was recorded before the error stays in place.
 */
#include "zovoru/tts/engine/hmm/labels/hmm_label_values.h"

#include <algorithm>

#include "base/logging.h"
#include "zovoru/tts/engine/hmm/labels/feature_data_handler.h"
#include "zovoru/tts/engine/hmm/labels/hmm_label_generator.h"
#include "zovoru/tts/engine/utterance/specification_helper.h"

namespace zovoru {
namespace tts {

// Adding and lookup of custom features have to agree on this stream: AddFeatureData files them
// under it and the question generator builds its keys with it.
const char kCustomFeatureStream[] = "specification";

HmmLabelValues::HmmLabelValues(const HmmFeatures* features,
                               bool skip_name_features)
    : features_(features), skip_name_features_(skip_name_features) {
  string_values_.max_load_factor(1.0f);
  bool_values_.max_load_factor(1.0f);
  int_values_.max_load_factor(1.0f);
  int_max_.max_load_factor(1.0f);
  int_min_.max_load_factor(1.0f);
  float_max_.max_load_factor(1.0f);
  float_min_.max_load_factor(1.0f);
  float_vector_max_.max_load_factor(1.0f);
  float_vector_min_.max_load_factor(1.0f);
}

bool HmmLabelValues::AddFeatureData(const FeatureData& data) {
  FeatureDataHandler handler(&data);
  bool custom_seen = false;
  for (const HmmFeatures::LinguisticFeature& f : features_->feature()) {
    // The read comes before the skip and the checks because it moves the handler on to the next
    // value of this type. If a skipped name were not read, its text would be handed to the next
    // STRING feature.
    const std::string value = handler.NextValueAsString(f.type());
    // Only navigation names are skipped: for a custom feature nf().feature() is empty, so a custom
    // feature called name is still recorded.
    if (skip_name_features_ && f.nf().feature() == "name") continue;
    if (f.cache_values() && f.has_numerical()) {
      LOG(ERROR) << "Specify one of numerical or cache_values";
      return false;
    }
    if (!f.nf().feature().empty() && !f.custom().feature().empty()) {
      LOG(ERROR) << "Specify one of navigation or custom features";
      return false;
    }
    std::string stream;
    std::string name;
    if (!f.nf().feature().empty()) {
      if (custom_seen) {
        LOG(ERROR) << "Don't interleave custom and nf features";
        return false;
      }
      stream = f.nf().stream();
      name = f.nf().feature();
    } else {
      stream = kCustomFeatureStream;
      name = f.custom().feature();
      custom_seen = true;
    }
    const StreamFeatureKey key(stream, name);
    // Skip strings are compared with the escaped text, so they must be given in escaped form: the
    // value a-b becomes a_b and is dropped by the skip value a_b, not by a-b.
    const std::string text = EscapeLabelValue(value);
    switch (f.type()) {
      case BOOL:
        bool_values_[key].insert(value == "1");
        break;
      case INT: {
        const int32 v = handler.last_int_value();
        // The skip list keeps v out of the distinct values only. The range update further down
        // does not look at it, so with skip value 7 the values 1 and 7 give the set {1} but the
        // range 1 to 7.
        if (!text.empty() &&
            std::find(f.skip_value().begin(), f.skip_value().end(), v) ==
                f.skip_value().end()) {
          int_values_[key].insert(v);
        }
        break;
      }
      case STRING:
        if (!text.empty() && std::find(f.skip_string_value().begin(),
                                       f.skip_string_value().end(),
                                       text) == f.skip_string_value().end()) {
          string_values_[key].insert(text);
        }
        break;
      default:
        break;
    }
    if (!f.has_numerical()) continue;
    switch (f.type()) {
      case INT: {
        const int32 v = handler.last_int_value();
        auto min = int_min_.find(key);
        // The end test has to come first: it makes the first value both minimum and maximum, and
        // it keeps min->second from being read through an end iterator.
        if (min == int_min_.end() || min->second > v) int_min_[key] = v;
        auto max = int_max_.find(key);
        if (max == int_max_.end() || max->second < v) int_max_[key] = v;
        break;
      }
      case FLOAT: {
        const float v = handler.last_float_value();
        auto min = float_min_.find(key);
        if (min == float_min_.end() || min->second > v) float_min_[key] = v;
        auto max = float_max_.find(key);
        if (max == float_max_.end() || v > max->second) float_max_[key] = v;
        break;
      }
      case FLOAT_VECTOR: {
        const std::vector<float>& vec = handler.last_float_vector();
        // emplace copies vec only when the key is new, so the first vector sets both bounds and
        // the length, and later calls return the stored ones. From (1, 5) and then (3, 2) the
        // maximum becomes (3, 5) and the minimum (1, 2).
        std::vector<float>& max =
            float_vector_max_.emplace(key, vec).first->second;
        std::vector<float>& min =
            float_vector_min_.emplace(key, vec).first->second;
        // Checking against max covers min too, since both were created from the same vector; the
        // loop below indexes all three by j.
        if (vec.size() != max.size()) {
          LOG(ERROR) << "Float vector feature " << stream << ", " << name
                     << " has size " << vec.size() << ", but expected size "
                     << max.size();
          return false;
        }
        for (size_t j = 0; j < vec.size(); ++j) {
          if (vec[j] > max[j]) max[j] = vec[j];
          if (min[j] > vec[j]) min[j] = vec[j];
        }
        break;
      }
      default:
        LOG(ERROR) << "Stream: " << stream << " Feature: " << name
                   << " Numerical must use type INT, FLOAT or FLOAT_VECTOR";
        return false;
    }
  }
  // Values left over after the last definition make the record fail here, although those read so
  // far are already stored.
  return handler.CheckAllFeaturesUsed();
}

bool HmmLabelValues::AddUtterance(const kelvo::UtteranceP& utterance) {
  for (const kelvo::Specification& spec : utterance.specifications()) {
    if (!AddFeatureData(spec.f())) return false;
  }
  return true;
}

bool HmmLabelValues::AddUtterance(const Utterance& utterance,
                                  Specification::Type type) {
  const SpecificationHelper specs(utterance, type);
  for (int i = 0; i < specs.num_specs(); ++i) {
    if (!AddFeatureData(specs.Get(i).feature_data())) return false;
  }
  return true;
}

namespace {

template <typename Map, typename Set>
bool CopySet(const Map& map, const StreamFeatureKey& key, Set* values) {
  // A hit replaces the caller's set, a miss leaves it as it was.
  const auto it = map.find(key);
  if (it == map.end()) return false;
  *values = it->second;
  return true;
}

}  // namespace

bool HmmLabelValues::Get(const std::string& stream, const std::string& feature,
                         std::set<std::string>* values) const {
  return CopySet(string_values_, StreamFeatureKey(stream, feature), values);
}

bool HmmLabelValues::Get(const std::string& stream, const std::string& feature,
                         std::set<bool>* values) const {
  return CopySet(bool_values_, StreamFeatureKey(stream, feature), values);
}

bool HmmLabelValues::Get(const std::string& stream, const std::string& feature,
                         std::set<int32>* values) const {
  return CopySet(int_values_, StreamFeatureKey(stream, feature), values);
}

bool HmmLabelValues::GetNumericalBoundaries(const std::string& stream,
                                            const std::string& feature,
                                            int32* max, int32* min) const {
  // The type of the output pointers picks the maps: int32 pointers find INT features only. On
  // false the outputs are not written.
  const StreamFeatureKey key(stream, feature);
  const auto high = int_max_.find(key);
  const auto low = int_min_.find(key);
  if (high == int_max_.end() || low == int_min_.end()) return false;
  *max = high->second;
  *min = low->second;
  return true;
}

bool HmmLabelValues::GetNumericalBoundaries(const std::string& stream,
                                            const std::string& feature,
                                            float* max, float* min) const {
  const StreamFeatureKey key(stream, feature);
  const auto high = float_max_.find(key);
  const auto low = float_min_.find(key);
  if (high == float_max_.end() || low == float_min_.end()) return false;
  *max = high->second;
  *min = low->second;
  return true;
}

bool HmmLabelValues::GetFloatVectorBoundaries(const std::string& stream,
                                              const std::string& feature,
                                              int32 index, float* max,
                                              float* min) const {
  const StreamFeatureKey key(stream, feature);
  const auto high = float_vector_max_.find(key);
  const auto low = float_vector_min_.find(key);
  // The index is checked against the maximum alone; AddFeatureData keeps the minimum at the same
  // length.
  if (high == float_vector_max_.end() || low == float_vector_min_.end() ||
      index < 0 || index >= static_cast<int32>(high->second.size())) {
    return false;
  }
  *max = high->second[index];
  *min = low->second[index];
  return true;
}

int32 HmmLabelValues::GetFloatVectorSize(const std::string& stream,
                                         const std::string& feature) const {
  const auto it = float_vector_max_.find(StreamFeatureKey(stream, feature));
  return it == float_vector_max_.end() ? -1
                                       : static_cast<int32>(it->second.size());
}

bool HmmLabelValues::GetCachedValues(const std::string& stream,
                                     const std::string& feature,
                                     LinguisticFeatureValType type,
                                     std::set<std::string>* values) const {
  // Texts are added to what *values already holds, and the set orders them as text, so 10 comes
  // before 2. A BOOL feature without values still returns true and adds nothing, while INT and
  // STRING return false, INT with a log line.
  switch (type) {
    case BOOL: {
      std::set<bool> bools;
      if (Get(stream, feature, &bools)) {
        for (bool b : bools) values->insert(b ? "1" : "0");
      }
      return true;
    }
    case INT: {
      std::set<int32> int_vals;
      if (!Get(stream, feature, &int_vals)) {
        LOG(ERROR) << "Error: !(Get(stream, feature, &int_vals))";
        return false;
      }
      for (int32 v : int_vals) values->insert(std::to_string(v));
      return true;
    }
    case STRING: {
      std::set<std::string> strings;
      if (!Get(stream, feature, &strings)) return false;
      values->insert(strings.begin(), strings.end());
      return true;
    }
    default:
      LOG(ERROR) << "Cached values can only be STRING, BOOL, or INT.";
      return false;
  }
}

}  // namespace tts
}  // namespace zovoru
