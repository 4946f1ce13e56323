/*
 * Translates morphological analyses into feature strings through tables built from a proto. Load
 * reads and parses a file and hands the result to Init, which fills the tables; both conversions
 * then only read them. One conversion joins codes found by attribute and value, the other looks up
 * a whole triple of enum values.
 */
#include "zovoru/tts/engine/textnorm/utils/morphosyntactic_feature_map.h"

#include "base/logging.h"
#include "zovoru/tts/engine/base/text_message_parse.h"

namespace zovoru {
namespace tts {

void MorphosyntacticFeatureMap::Fill(
    const google::protobuf::RepeatedPtrField<
        MorphosyntacticFeatureMapProto::Mapping>& entries,
    Category* category) {
  for (const auto& entry : entries) {
    // The first entry for a category and source wins, as emplace does not overwrite. The
    // destination of a later duplicate still joins the known values, so ComposeFeatures accepts it
    // as an existing code.
    category->mappings.emplace(Key(entry.category(), entry.source()),
                               entry.dest());
    category->values.insert(entry.dest());
  }
}

bool MorphosyntacticFeatureMap::Init(
    const MorphosyntacticFeatureMapProto& proto) {
  proto_ = proto;
  Fill(proto_.gender_numbers(), &gender_numbers_);
  Fill(proto_.cases(), &cases_);
  Fill(proto_.definiteness(), &definiteness_);
  Fill(proto_.numbers(), &numbers_);
  for (const auto& entry : proto_.integer_mappings()) {
    integer_mappings_.emplace(
        std::make_tuple(static_cast<int>(entry.gender()),
                        static_cast<int>(entry.number()),
                        static_cast<int>(entry.case_marker())),
        entry.dest());
  }
  return true;
}

bool MorphosyntacticFeatureMap::Load(FileResource* file) {
  std::string bytes;
  // Only a null file or a negative count is a failure; a read of zero bytes goes on to the parser.
  if (file == nullptr || file->ReadToString(&bytes, -1) < 0) {
    LOG(ERROR) << "Failed to read morphosyntactic feature map!";
    return false;
  }
  MorphosyntacticFeatureMapProto proto;
  if (!ParseWithinLoadScope(&proto,
                            [&bytes](google::protobuf::Message* target) {
                              return target->ParseFromString(bytes);
                            })) {
    LOG(ERROR) << "Failed to parse morphosyntactic feature map!";
    return false;
  }
  return Init(proto);
}

bool MorphosyntacticFeatureMap::ComposeFeatures(
    const std::map<std::string, std::string>& analysis,
    const std::vector<std::string>& existing, std::string* features) const {
  std::string gender_number, case_code, number;
  std::string gender_number_override, case_override, number_override;
  // Existing codes are sorted by the tables whose destinations contain them. A code in several
  // tables fills each slot, the last matching code wins, and unknown codes are ignored.
  for (const std::string& code : existing) {
    if (gender_numbers_.values.count(code) > 0) gender_number_override = code;
    if (cases_.values.count(code) > 0) case_override = code;
    if (numbers_.values.count(code) > 0) number_override = code;
  }
  // The map is walked in key order, and a slot that has a code is not filled again, so the first
  // matching attribute decides.
  for (const auto& attribute : analysis) {
    const Key key(attribute.first, attribute.second);
    if (gender_number.empty()) {
      auto it = gender_numbers_.mappings.find(key);
      if (it != gender_numbers_.mappings.end()) gender_number = it->second;
    }
    if (case_code.empty()) {
      auto it = cases_.mappings.find(key);
      if (it != cases_.mappings.end()) case_code = it->second;
    }
    if (number.empty()) {
      auto it = numbers_.mappings.find(key);
      if (it != numbers_.mappings.end()) number = it->second;
    }
  }
  // Existing codes take precedence over those derived from the analysis.
  if (!gender_number_override.empty()) gender_number = gender_number_override;
  if (!case_override.empty()) case_code = case_override;
  if (!number_override.empty()) number = number_override;

  features->clear();
  // A number alone produces no features; a gender-number or case code is required.
  if (gender_number.empty() && case_code.empty()) return true;
  *features = "__";
  // The number brings its own comma, since a further code must follow. Number "SG" and case "GEN"
  // without a gender give "__SG,GEN".
  if (!number.empty()) *features += number + ",";
  *features += gender_number;
  if (!gender_number.empty() && !case_code.empty()) *features += ",";
  *features += case_code;
  return true;
}

// The triple must match exactly; if any of the three values differs, the default features are
// used.
bool MorphosyntacticFeatureMap::ConvertStructuredFeatures(
    const MorphosyntacticFeatureVector& vector, std::string* features) const {
  const auto it = integer_mappings_.find(std::make_tuple(
      static_cast<int>(vector.gender()), static_cast<int>(vector.number()),
      static_cast<int>(vector.case_marker())));
  *features = it == integer_mappings_.end() ? default_features() : it->second;
  return true;
}

}  // namespace tts
}  // namespace zovoru
