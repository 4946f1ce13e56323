// Translation of morphological analyses and structured feature vectors into
// the feature strings ("__" followed by comma-separated codes) that the
// normalization grammars read in the `morphosyntactic_features` of the
// semiotic-class records.
//
// Built once per voice from a MorphosyntacticFeatureMapProto and read-only
// afterwards; shared by every pipeline without locks.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_MORPHOSYNTACTIC_FEATURE_MAP_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_MORPHOSYNTACTIC_FEATURE_MAP_H_

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/textnorm/utils/morphosyntactic_feature_map.pb.h"
#include "zovoru/tts/public/morphosyntactic_feature_vector.pb.h"

namespace zovoru {
namespace tts {

class MorphosyntacticFeatureMap {
 public:
  MorphosyntacticFeatureMap() = default;

  // Copies the message and builds the tables (the first entry of a key wins;
  // every entry's code joins its category's known codes). Always true.
  bool Init(const MorphosyntacticFeatureMapProto& proto);
  // Reads the whole file as a binary message, then does what Init does.
  // ERROR "Failed to read morphosyntactic feature map!" or "Failed to parse
  // morphosyntactic feature map!" and false, the map staying empty.
  bool Load(FileResource* file);

  // The feature string of one word's analysis (attribute name to value) and
  // the codes a record already carries (`existing`, which take precedence
  // slot by slot): "__" [number ","] gender-number ["," case], or "" when
  // neither a gender-number nor a case code is found. Always true.
  bool ComposeFeatures(const std::map<std::string, std::string>& analysis,
                       const std::vector<std::string>& existing,
                       std::string* features) const;

  // The feature string of the vector's exact (gender, number, case) key, or
  // the default features. Always true.
  bool ConvertStructuredFeatures(const MorphosyntacticFeatureVector& vector,
                                 std::string* features) const;

  const std::string& default_features() const {
    return proto_.default_features();
  }

 private:
  using Key = std::pair<std::string, std::string>;  // (category, source)
  struct Category {
    std::map<Key, std::string> mappings;
    std::set<std::string> values;
  };

  static void Fill(const google::protobuf::RepeatedPtrField<
                       MorphosyntacticFeatureMapProto::Mapping>& entries,
                   Category* category);

  MorphosyntacticFeatureMapProto proto_;
  Category gender_numbers_;
  Category cases_;
  Category definiteness_;
  Category numbers_;
  std::map<std::tuple<int, int, int>, std::string> integer_mappings_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_MORPHOSYNTACTIC_FEATURE_MAP_H_
