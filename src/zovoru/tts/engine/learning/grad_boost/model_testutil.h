// Test-only writer of stored dictionaries, packed arrays, fixed-point arrays,
// gradient-boost models and model suites (the engine itself only reads
// them).
#ifndef ZOVORU_TTS_ENGINE_LEARNING_GRAD_BOOST_MODEL_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_LEARNING_GRAD_BOOST_MODEL_TESTUTIL_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "zovoru/kelvo/engine/common/core/fixed_point_coder.h"
#include "zovoru/kelvo/engine/common/core/marisa_dictionary.h"
#include "zovoru/kelvo/engine/common/core/shrunk_array_storage.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace tts {
namespace grad_boost {
namespace testutil {

using kelvo::testutil::Le32;

// The dictionary blob of the keys; *ids (when given) receives each key's id.
inline std::string DictionaryBlob(
    const std::vector<std::string>& keys,
    std::map<std::string, uint32>* ids = nullptr) {
  kelvo::MarisaDictionary dictionary;
  for (const std::string& key : keys) dictionary.AddKey(key);
  EXPECT_TRUE(dictionary.Build(0));
  if (ids != nullptr) {
    ids->clear();
    for (const std::string& key : keys) {
      uint32 id = 0;
      EXPECT_TRUE(keys.empty() || dictionary.Find(key, &id));
      (*ids)[key] = id;
    }
  }
  return kelvo::testutil::Saved(
      [&](FileResource* out) { return dictionary.Save(out); });
}

inline std::string StorageBlob(const std::vector<uint32>& values) {
  kelvo::ShrunkArrayStorage storage;
  storage.Build(values);
  return kelvo::testutil::Saved(
      [&](FileResource* out) { return storage.Save(out); });
}

// A fixed-point array of the values at m integer and n fraction bits
// (m + n + 1 of 8, 16 or 32), codes placed most significant byte first.
inline std::string FixedArrayBlob(int m, int n,
                                  const std::vector<double>& values) {
  ::FixedPointCoder coder(m, n);
  std::vector<uint32> elements;
  for (double v : values) {
    const uint32 code = static_cast<uint32>(coder.Encode(v));
    uint32 element = code;
    if (coder.width() == 16) {
      element = ((code & 0xFF) << 8) | ((code >> 8) & 0xFF);
    } else if (coder.width() == 32) {
      element = ((code & 0xFF) << 24) | ((code & 0xFF00) << 8) |
                ((code >> 8) & 0xFF00) | (code >> 24);
    }
    elements.push_back(element);
  }
  return Le32(m) + Le32(n) + Le32(static_cast<uint32>(values.size())) +
         StorageBlob(elements);
}

// A model over labels; weights and biases given by label name (for a binary
// model, the bias and weights of the positive label alone, under the name
// of label id 1).
struct ModelSpec {
  std::vector<std::string> labels;
  bool binary = false;
  int max_feature_id = 0;
  std::map<std::string, double> bias;  // empty: no bias terms
  // feature id -> label name -> weight
  std::map<int, std::map<std::string, double>> rows;
  int m = 7, n = 8;
};

inline std::string ModelBlob(const ModelSpec& spec) {
  std::map<std::string, uint32> ids;
  const std::string labels = DictionaryBlob(spec.labels, &ids);
  std::vector<std::string> by_id(spec.labels.size());
  for (const auto& entry : ids) by_id[entry.second] = entry.first;
  const int num_outputs = spec.binary ? 1 : static_cast<int>(by_id.size());
  // For a binary model the one output belongs to the label of id 1.
  auto output_label = [&](int k) { return spec.binary ? by_id[1] : by_id[k]; };
  std::vector<double> bias;
  if (!spec.bias.empty()) {
    for (int k = 0; k < num_outputs; ++k) {
      const auto it = spec.bias.find(output_label(k));
      bias.push_back(it == spec.bias.end() ? 0.0 : it->second);
    }
  }
  std::vector<uint32> row_of(spec.max_feature_id, 0xFFFFFFFFu);
  std::vector<double> weights;
  uint32 next_row = 0;
  for (const auto& row : spec.rows) {
    if (row.first >= spec.max_feature_id) continue;
    row_of[row.first] = next_row++;
    for (int k = 0; k < num_outputs; ++k) {
      const auto it = row.second.find(output_label(k));
      weights.push_back(it == row.second.end() ? 0.0 : it->second);
    }
  }
  return Le32(num_outputs) + Le32(spec.max_feature_id) + labels +
         FixedArrayBlob(spec.m, spec.n, bias) + StorageBlob(row_of) +
         FixedArrayBlob(spec.m, spec.n, weights);
}

// A suite over the feature names (id = dictionary id) and named models
// whose rows are keyed by feature name.
struct SuiteModel {
  std::string name;
  ModelSpec spec;
  std::map<std::string, std::map<std::string, double>> rows_by_feature;
};

inline std::string SuiteBlob(const std::vector<std::string>& features,
                             std::vector<SuiteModel> models) {
  std::map<std::string, uint32> ids;
  std::string blob = DictionaryBlob(features, &ids);
  blob += Le32(static_cast<uint32>(models.size()));
  for (SuiteModel& model : models) {
    model.spec.max_feature_id = static_cast<int>(features.size());
    for (const auto& row : model.rows_by_feature) {
      model.spec.rows[ids.at(row.first)] = row.second;
    }
    blob += Le32(static_cast<uint32>(model.name.size())) + model.name +
            ModelBlob(model.spec);
  }
  return blob;
}

}  // namespace testutil
}  // namespace grad_boost
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_LEARNING_GRAD_BOOST_MODEL_TESTUTIL_H_
