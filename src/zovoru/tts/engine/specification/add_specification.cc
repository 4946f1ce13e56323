/*
 * Fills an utterance's list of target specifications of one kind from its phonemes, one per
 * phoneme or one per pair of neighbours, and computes the features of each. Init must have
 * succeeded before Apply, which uses the feature set and linguistic features made there. Apply
 * checks the utterance, renames its phonemes when there is a mapping, adds the specifications with
 * index links to and from the phonemes, and only then computes features, over the finished list.
 * DeleteSpecificationStream removes a list and its links, so that another kind can be added.
 */
#include "zovoru/tts/engine/specification/add_specification.h"

#include "base/logging.h"
#include "zovoru/tts/engine/phonology/universal/phoneme_mapping.h"
#include "zovoru/tts/engine/specification/diphone_boundary_calculator.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"
#include "zovoru/tts/engine/utterance/specification_helper.h"

namespace zovoru {
namespace tts {
namespace {

// The most silence, in seconds, that trimming leaves before the first sound and after the last.
constexpr float kLeadingSilence = 0.01f;
constexpr float kTrailingSilence = 0.1f;

// The list of one kind, or null for a kind without a list.
const google::protobuf::RepeatedPtrField<Specification>* SpecList(
    const Utterance& utterance, Specification::Type type) {
  // The const accessors matter: looking at a kind the utterance lacks does not create its data.
  switch (type) {
    case Specification::UNIT_SELECTION:
      return &utterance.unit_selection_data().input().target_spec();
    case Specification::PARAMETRIC_SYNTHESIS:
      return &utterance.parametric_synthesis_data().input().target_spec();
    case Specification::SUPRASEGMENTAL_SYLLABLE:
      return &utterance.suprasegmental_syllable_data().input().target_spec();
    default:
      return nullptr;
  }
}

}  // namespace

// This and the two setters below create the voice-building and timing messages when they are
// absent.
void SetVoiceBuildingStartSeconds(Specification* spec, float seconds) {
  spec->mutable_voice_building()->mutable_timing()->set_start_seconds(seconds);
}
void SetVoiceBuildingMidSeconds(Specification* spec, float seconds) {
  spec->mutable_voice_building()->mutable_timing()->set_mid_seconds(seconds);
}
void SetVoiceBuildingEndSeconds(Specification* spec, float seconds) {
  spec->mutable_voice_building()->mutable_timing()->set_end_seconds(seconds);
}

// Copies the feature set, so the caller's may go away. `phonology` is read only when
// `universal_phonology` is null; otherwise the features are set up from the universal definitions.
bool AddSpecification::Init(const Phonology* phonology,
                            const FeatureSet& feature_set,
                            const Phonology* universal_phonology) {
  feature_set_.reset(new FeatureSet(feature_set));
  linguistic_features_.reset(new LinguisticFeatures);
  const Phonology* features_phonology = phonology;
  // A mapping of an earlier set-up must not leave stale names behind.
  phoneme_mapping_.clear();
  // A mapping that is not empty also makes AddSpecificationStream rename the phonemes of each
  // utterance it is given.
  if (universal_phonology != nullptr) {
    ConvertMappingProtoToMap(universal_phonology->definitions().tts_to_ipa(),
                             &phoneme_mapping_);
    features_phonology = universal_phonology;
  }
  if (!linguistic_features_->Setup(features_phonology->definitions())) {
    LOG(ERROR) << "Error: !(linguistic_features_->Setup( "
                  "features_phonology->definitions()))";
    return false;
  }
  return true;
}

// A false return does not roll back: specifications and features written before the failure stay
// in the utterance.
bool AddSpecification::Apply(Utterance* utterance, Specification::Type type,
                             bool use_central_state_mid,
                             bool add_feature_set_to_diagnostics) const {
  if (type == Specification::UNIT_SELECTION && add_feature_set_to_diagnostics) {
    *utterance->mutable_diagnostics()
         ->mutable_unit_selection()
         ->mutable_feature_set() = *feature_set_;
  }
  if (!AddSpecificationStream(utterance, type, use_central_state_mid)) {
    LOG(ERROR) << "Error: !( AddSpecificationStream(utt, specification_type, "
                  "use_central_state_mid))";
    return false;
  }
  // A separate pass, because CalculateFeatureSet is given the whole list and not just the one
  // specification.
  const int count = SpecificationHelper(*utterance, type).num_specs();
  for (int i = 0; i < count; ++i) {
    if (!CalculateFeatures(utterance, type, i)) {
      LOG(ERROR) << "Error: !(CalculateFeatures(utt, specification_type, i))";
      return false;
    }
  }
  return true;
}

// The order matters: integrity is checked before the phonemes are used, and names are converted
// before the specifications copy them.
bool AddSpecification::AddSpecificationStream(
    Utterance* utterance, Specification::Type type,
    bool use_central_state_mid) const {
  LinguisticStructureHelper helper(utterance);
  if (!helper.CheckIntegrity()) {
    LOG(ERROR) << "Error: (!( helper.CheckIntegrity())). message: "
               << "Integrity check failed for utterance "
               << utterance->filename();
    return false;
  }
  if (!phoneme_mapping_.empty() &&
      !ConvertPhonemeStream(phoneme_mapping_, utterance)) {
    LOG(ERROR) << "Error: !(ConvertPhonemeStream(phoneme_mapping_, utt))";
    return false;
  }
  // The phonemes' child links name one list; a second kind would overwrite
  // them.
  for (const Specification::Type other :
       {Specification::UNIT_SELECTION, Specification::PARAMETRIC_SYNTHESIS,
        Specification::SUPRASEGMENTAL_SYLLABLE}) {
    // The list of the requested kind has its own check below.
    if (other == type) continue;
    if (!SpecList(*utterance, other)->empty()) {
      LOG(ERROR) << "Error: (!( other_list.empty())). message: "
                 << "Specifications of type " << other
                 << " already exist for utterance " << utterance->filename();
      return false;
    }
  }
  // This list must start empty as well: the methods below append to it but write child links as
  // indices counted from 0, which earlier entries would shift.
  if (!SpecificationHelper(utterance, type).Empty()) {
    LOG(ERROR) << "Error: (!( spec_helper.Empty())). message: "
               << "Empty stream for utterance " << utterance->filename();
    return false;
  }
  return diphone_units_
             ? AddDiphoneSpecifications(utterance, type, use_central_state_mid)
             : AddPhoneSpecifications(utterance, type);
}

// Specification i belongs to phoneme i, so the parent link and both child links are the same
// number.
bool AddSpecification::AddPhoneSpecifications(Utterance* utterance,
                                              Specification::Type type) const {
  SpecificationHelper specs(utterance, type);
  LinguisticStructure* s = utterance->mutable_linguistic();
  const int n = s->phonemes_size();
  specs.Reserve(n);
  for (int i = 0; i < n; ++i) {
    Phoneme* phoneme = s->mutable_phonemes(i);
    Specification* spec = specs.Add();
    spec->set_name(phoneme->name());
    spec->mutable_links()->set_parent(i);
    phoneme->mutable_links()->set_first_child(i);
    phoneme->mutable_links()->set_last_child(i);
    // Without timing only names and links are written.
    if (!add_voice_building_timing_) continue;
    float start = phoneme->start();
    float end = phoneme->end();
    // The name tested is the one after any mapping. Only the specification's times are trimmed,
    // the phoneme keeps its own, and a "sil" inside the utterance is left whole.
    if (trim_edge_silences_ && phoneme->name() == "sil") {
      const float d = end - start;
      if (i == 0) {
        // Keeps the end of the silence, next to the first sound: "sil" from 0.0 to 0.3 starts at
        // 0.29. An utterance of a single "sil" is trimmed here, not as trailing silence.
        if (d > kLeadingSilence) start = end - kLeadingSilence;
      } else if (i == n - 1) {
        // Keeps the beginning of the silence: "sil" from 2.0 to 2.5 ends at 2.1.
        if (d > kTrailingSilence) end = start + kTrailingSilence;
      }
    }
    SetVoiceBuildingStartSeconds(spec, start);
    SetVoiceBuildingEndSeconds(spec, end);
  }
  return true;
}

// Makes n - 1 specifications for n phonemes, each running from a boundary inside one phoneme to a
// boundary inside the next, and belonging to the right-hand one. Phonemes sil, a, b give "sil-a"
// with parent 1 and "a-b" with parent 2.
bool AddSpecification::AddDiphoneSpecifications(
    Utterance* utterance, Specification::Type type,
    bool use_central_state_mid) const {
  LinguisticStructure* s = utterance->mutable_linguistic();
  const int n = s->phonemes_size();
  // Without phonemes there is nothing to add, and phoneme 0, used next, does not exist.
  if (n == 0) return true;
  // The first phoneme begins no diphone: it keeps no child links.
  Links* first_links = s->mutable_phonemes(0)->mutable_links();
  first_links->clear_first_child();
  first_links->clear_last_child();
  float prev_boundary = 0.0f;
  // The first diphone starts inside phoneme 0, so that boundary is needed before the loop. It is
  // computed even for a single phoneme, which yields no diphone.
  if (add_voice_building_timing_) {
    const Phoneme& first = s->phonemes(0);
    if (!DiphoneBoundaryCalculator(
            use_central_state_mid, first.aligner_state_boundaries(),
            first.start(), first.end(), &prev_boundary)) {
      LOG(ERROR) << "DiphoneBoundaryCalculator failed for phoneme 0 in "
                 << utterance->filename() << ": " << first.DebugString();
      return false;
    }
  }
  // The end of the left phoneme, which becomes the diphone's mid point; each turn of the loop
  // passes it on to the next.
  float prev_end = s->phonemes(0).end();
  SpecificationHelper specs(utterance, type);
  specs.Reserve(n - 1);
  for (int i = 0; i + 1 < n; ++i) {
    const Phoneme& left = s->phonemes(i);
    Phoneme* right = s->mutable_phonemes(i + 1);
    Specification* spec = specs.Add();
    spec->mutable_links()->set_parent(i + 1);
    spec->set_name(left.name() + "-" + right->name());
    // Phoneme i + 1 points to specification i, one less than its own index.
    right->mutable_links()->set_first_child(i);
    right->mutable_links()->set_last_child(i);
    if (!add_voice_building_timing_) continue;
    float boundary = 0.0f;
    if (!DiphoneBoundaryCalculator(use_central_state_mid,
                                   right->aligner_state_boundaries(),
                                   right->start(), right->end(), &boundary)) {
      LOG(ERROR) << "DiphoneBoundaryCalculator failed for phoneme " << i + 1
                 << " in " << utterance->filename() << ": "
                 << right->DebugString();
      return false;
    }
    float start = prev_boundary;
    float end = boundary;
    // Saved before trimming, so that each diphone starts exactly where the one before it ended.
    prev_boundary = boundary;
    if (trim_edge_silences_) {
      if (i == 0 && s->phonemes(0).name() == "sil") {
        // The start may lie at most 0.01 s before the right phoneme: if that begins at 0.4 and the
        // boundary in the silence is 0.2, the start becomes 0.39.
        if (right->start() - start > kLeadingSilence) {
          start = right->start() - kLeadingSilence;
        }
      } else if (i + 1 == n - 1 && right->name() == "sil") {
        // The end may lie at most 0.1 s into the last silence: if that begins at 2.0 and its
        // boundary is 2.25, the end becomes 2.1.
        if (end - right->start() > kTrailingSilence) {
          end = right->start() + kTrailingSilence;
        }
      }
    }
    SetVoiceBuildingStartSeconds(spec, start);
    SetVoiceBuildingMidSeconds(spec, prev_end);
    SetVoiceBuildingEndSeconds(spec, end);
    prev_end = right->end();
  }
  return true;
}

// Writes into the specification's own feature data. `spec_index` must lie within the list, as it
// does in Apply's loop.
bool AddSpecification::CalculateFeatures(Utterance* utterance,
                                         Specification::Type type,
                                         int spec_index) const {
  SpecificationHelper specs(utterance, type);
  if (!linguistic_features_->CalculateFeatureSet(
          *utterance, specs, specs.Get(spec_index), *feature_set_,
          specs.GetMutable(spec_index)->mutable_feature_data())) {
    LOG(ERROR) << "Error: !(linguistic_features_->CalculateFeatureSet( utt, "
                  "spec_helper, spec_helper.Get(spec_index), *feature_set_, "
                  "spec_helper.GetMutable(spec_index)->mutable_feature_data()"
                  "))";
    return false;
  }
  return true;
}

// Phoneme names changed by a mapping stay changed; only links and list are undone. A kind without
// a list is refused before anything is touched.
bool AddSpecification::DeleteSpecificationStream(Utterance* utterance,
                                                 Specification::Type type) {
  google::protobuf::RepeatedPtrField<Specification>* list = nullptr;
  switch (type) {
    case Specification::UNIT_SELECTION:
      list = utterance->mutable_unit_selection_data()
                 ->mutable_input()
                 ->mutable_target_spec();
      break;
    case Specification::PARAMETRIC_SYNTHESIS:
      list = utterance->mutable_parametric_synthesis_data()
                 ->mutable_input()
                 ->mutable_target_spec();
      break;
    case Specification::SUPRASEGMENTAL_SYLLABLE:
      list = utterance->mutable_suprasegmental_syllable_data()
                 ->mutable_input()
                 ->mutable_target_spec();
      break;
    default:
      LOG(ERROR) << "Specification type can't be deleted";
      return false;
  }
  LinguisticStructure* s = utterance->mutable_linguistic();
  // Must run before the list is cleared, since the parent indices are read from it.
  for (const Specification& spec : *list) {
    const int p = spec.links().has_parent() ? spec.links().parent() : -1;
    // A missing or out-of-range parent is skipped, and its specification is still deleted.
    if (p < 0 || p >= s->phonemes_size()) continue;
    Links* links = s->mutable_phonemes(p)->mutable_links();
    // Set to -1, not cleared as for the first phoneme of a diphone list, so code reading these
    // links meets a negative index.
    links->set_first_child(-1);
    links->set_last_child(-1);
  }
  list->Clear();
  return true;
}

}  // namespace tts
}  // namespace zovoru
