// The AddSpecification step: turns the phonemes of an utterance into the
// list of synthesis targets of one synthesis kind, one per
// phoneme for phone voices or one per pair of neighbouring phonemes for
// diphone voices, each linked to its phoneme, named after it and filled with
// the values of the voice's feature set.
//
//   AddSpecification add;
//   add.set_diphone_units(feature_set.unit_type() == FeatureSet::DIPHONE);
//   if (!add.Init(&phonology, feature_set)) ...
//   if (!add.Apply(&utterance, Specification::PARAMETRIC_SYNTHESIS, false,
//                  false)) ...
//
// The object is set up once per voice and then only read; every utterance
// goes through Apply (or AddSpecificationStream and CalculateFeatures).
// All three target lists share the phonemes' child links, so an
// utterance holds the list of one kind only.
#ifndef ZOVORU_TTS_ENGINE_SPECIFICATION_ADD_SPECIFICATION_H_
#define ZOVORU_TTS_ENGINE_SPECIFICATION_ADD_SPECIFICATION_H_

#include <map>
#include <memory>
#include <string>

#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/specification/linguistic_features.h"
#include "zovoru/tts/engine/utterance/features.pb.h"
#include "zovoru/tts/engine/utterance/specification.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

// Set one field of the target's voice-building timing, creating the
// records on the way.
void SetVoiceBuildingStartSeconds(Specification* spec, float seconds);
void SetVoiceBuildingMidSeconds(Specification* spec, float seconds);
void SetVoiceBuildingEndSeconds(Specification* spec, float seconds);

class AddSpecification {
 public:
  AddSpecification() = default;
  AddSpecification(const AddSpecification&) = delete;
  AddSpecification& operator=(const AddSpecification&) = delete;

  // Copies the feature set and sets up a new evaluator with the phonology's
  // definitions, or with those of `universal_phonology` when given; then
  // phonemes are renamed into the universal phone set through its
  // `tts_to_ipa` table (the mapping of an earlier Init is dropped).
  bool Init(const Phonology* phonology, const FeatureSet& feature_set,
            const Phonology* universal_phonology);
  bool Init(const Phonology* phonology, const FeatureSet& feature_set) {
    return Init(phonology, feature_set, nullptr);
  }

  // The whole step for one utterance: the target list, then the
  // feature values of every target. With UNIT_SELECTION and
  // `add_feature_set_to_diagnostics` the feature set is copied into the
  // utterance's unit-selection diagnostics.
  bool Apply(Utterance* utterance, Specification::Type type,
             bool use_central_state_mid,
             bool add_feature_set_to_diagnostics) const;
  // The target list with names, links and timing, without feature
  // values. False when the structure fails its integrity check, a phoneme
  // has no universal name, the list of that kind is not empty or the
  // utterance already holds a list of another kind.
  bool AddSpecificationStream(Utterance* utterance, Specification::Type type,
                              bool use_central_state_mid) const;
  // The feature values of target `spec_index`.
  bool CalculateFeatures(Utterance* utterance, Specification::Type type,
                         int spec_index) const;
  // Removes the list of one kind and unlinks its phonemes.
  static bool DeleteSpecificationStream(Utterance* utterance,
                                        Specification::Type type);

  void set_diphone_units(bool diphone_units) { diphone_units_ = diphone_units; }
  void set_add_voice_building_timing(bool on) {
    add_voice_building_timing_ = on;
  }
  void set_trim_edge_silences(bool on) { trim_edge_silences_ = on; }
  bool diphone_units() const { return diphone_units_; }
  const FeatureSet* feature_set() const { return feature_set_.get(); }
  const LinguisticFeatures* linguistic_features() const {
    return linguistic_features_.get();
  }
  const std::map<std::string, std::string>& phoneme_mapping() const {
    return phoneme_mapping_;
  }

 private:
  bool AddPhoneSpecifications(Utterance* utterance,
                              Specification::Type type) const;
  bool AddDiphoneSpecifications(Utterance* utterance, Specification::Type type,
                                bool use_central_state_mid) const;

  std::unique_ptr<LinguisticFeatures> linguistic_features_;
  std::unique_ptr<FeatureSet> feature_set_;
  bool diphone_units_ = false;
  bool add_voice_building_timing_ = false;
  bool trim_edge_silences_ = false;
  std::map<std::string, std::string> phoneme_mapping_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_SPECIFICATION_ADD_SPECIFICATION_H_
