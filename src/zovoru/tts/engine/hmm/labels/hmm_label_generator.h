// Full-context labels of the pipeline engine's statistical voices: one label
// per synthesis unit, built from the voice's HMM feature definition and the
// unit's feature values, stored as the unit's model name.
//
// A label is a phone window ("^" L "-" C "+" R "=", or with two neighbours a
// side "<" LL "^" L "-" C "+" R "=" RR ">", "sil" beyond the ends, "__" for
// "-" inside the unit's own name) and, per feature of the definition in
// order, "/" tag ":" value ":". A tag is a position prefix ("p1", "n2", ...),
// a stream letter ("s", "w", "p", "u"), the feature's `regexp_tag` and "0"
// for the left half of a diphone. Supra-segmental definitions have no phone
// window and name syllable-level models.
//
// Every navigation feature must come before every custom feature, since the
// feature values of a unit list navigation values before custom ones.
#ifndef ZOVORU_TTS_ENGINE_HMM_LABELS_HMM_LABEL_GENERATOR_H_
#define ZOVORU_TTS_ENGINE_HMM_LABELS_HMM_LABEL_GENERATOR_H_

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/tts/engine/hmm/labels/hmm_features.pb.h"
#include "zovoru/tts/engine/utterance/features.pb.h"
#include "zovoru/tts/engine/utterance/specification.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

// The features and tags already written into one label.
struct FeatureTagRegistry {
  std::set<std::string> seen_keys;
  std::unordered_map<std::string, std::string> tag_owners;
};

// Appends the definition's features to the feature set (not cleared first):
// each entry's `nf` and `custom`, with the entry's type. Always true.
bool ConvertHmmFeaturesToFeatureSet(const HmmFeatures& hmm_features,
                                    FeatureSet* feature_set);

// Labels every target of one kind: its `model_name`, or for a
// supra-segmental definition the `supra_segmental_model_name` of all units
// of a syllable (from the label of its vowel or silence). False at the first
// label that fails; earlier units keep their names.
bool AddHmmModelNames(const HmmFeatures& hmm_features, Specification::Type type,
                      Utterance* utterance);
// The same over the targets of a Kelvo2 record.
bool AddHmmModelNames(const HmmFeatures& hmm_features,
                      kelvo::UtteranceP* utterance);

// Appends the label of unit `spec_pos` among `names` to *hmm_name.
bool AddNameAndContextualFeatures(int spec_pos,
                                  const std::vector<std::string>& names,
                                  const HmmFeatures& hmm_features,
                                  const FeatureData& feature_data,
                                  std::string* hmm_name);
// Appends the feature part of a label.
bool AddContextFeatures(const HmmFeatures& hmm_features,
                        const FeatureData& feature_data, std::string* hmm_name);

// The phones around a unit: the first phone of the name before `pos` and the
// last phone of the name after it ("sil" beyond the ends). False, with an
// ERROR record, when that name splits at "-" into no phone or more than two.
bool LeftContextPhone(const std::vector<std::string>& names, int pos,
                      std::string* phone);
bool RightContextPhone(const std::vector<std::string>& names, int pos,
                       std::string* phone);
// "^" L "-" C "+" R "=" for the unit at `pos`.
bool TriphoneContext(const std::vector<std::string>& names, int pos,
                     std::string* context);

// Records a feature of the label: false (ERROR) when the same feature at the
// same position, stream and direction was written already, or when the tag
// belongs to a feature of another name.
bool CheckFeatureUniqueness(FeatureTagRegistry* registry,
                            const std::string& stream, int s_position,
                            const std::string& feature, int diphone_direction,
                            const std::string& regexp_tag);

// A value made safe for labels and patterns: "#" to "|", "-" to "_", "'" to
// "~", "*" and "?" removed.
std::string EscapeLabelValue(const std::string& value);

// The stream letter of a tag ("" for other streams).
std::string StreamLetter(const std::string& stream);
// "n" + position for positive, "p" + magnitude for negative, "" for 0.
std::string PositionPrefix(int position);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_HMM_LABELS_HMM_LABEL_GENERATOR_H_
