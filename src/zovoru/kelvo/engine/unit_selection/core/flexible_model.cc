/*
 * Implements the unit and model records of a text voice: ownership of their characterisations and
 * trees, their text blocks, and their description as feature trees. Both classes keep
 * characterisations in a map from name to owned pointer, and shared helpers store, find and free
 * the entries. Saving a unit draws on the voice for its base type name, audio file name and the
 * list of characterisations to write, whereas a model is written from its own fields alone.
 */
#include "zovoru/kelvo/engine/unit_selection/core/flexible_model.h"

#include <algorithm>
#include <utility>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/unit_selection/core/specialized_unit_selection_voice-inl.h"

namespace zovoru {
namespace kelvo {
namespace {

// A missing name is logged and gives null, so callers must test the result;
// FlexibleUnit::HasAcousticCharacterisation asks without logging.
const AcousticCharacterisation* FindCharacterisation(
    const CharacterisationMap& map, const std::string& name) {
  auto found = map.find(name);
  if (found == map.end()) {
    KELVO_LOG_ERROR("Acoustic characterisation \"%s\" not found", name.c_str());
    return nullptr;
  }
  return found->second;
}

}  // namespace

// Values must be non-null, since each is dereferenced. Clearing at the end leaves no dangling
// pointers, so a second call on the same map does nothing.
void FreeCharacterisations(CharacterisationMap* map) {
  for (auto& entry : *map) {
    entry.second->Free();
    delete entry.second;
  }
  map->clear();
}

void StoreCharacterisation(const std::string& name,
                           AcousticCharacterisation* value,
                           CharacterisationMap* map) {
  // operator[] inserts a null slot for a new name, so one reference serves both insert and
  // replace. Storing the pointer already held must not free it, hence the comparison with value.
  AcousticCharacterisation*& slot = (*map)[name];
  if (slot != nullptr && slot != value) {
    slot->Free();
    delete slot;
  }
  slot = value;
}

void DescribeUnitRecord(const UnitRecord& record, TreeMap* tree) {
  tree->Set("unit_id", new Val(Val::MakeInt(record.unit_id)));
  tree->Set("start_pm", new Val(Val::MakeInt(record.start_pm)));
  tree->Set("num_pm_to_mid", new Val(Val::MakeInt(record.num_pm_to_mid)));
  tree->Set("num_pm_to_end", new Val(Val::MakeInt(record.num_pm_to_end)));
  tree->Set("filename_id", new Val(Val::MakeInt(record.filename_id)));
  tree->Set("model_id", new Val(Val::MakeInt(record.model_id)));
  tree->Set("prev_unit_id", new Val(Val::MakeInt(record.prev_unit_id)));
}

FlexibleUnit::FlexibleUnit(bool with_description)
    : owns_description_(with_description) {
  if (with_description) description_ = new TreeMap;
}

FlexibleUnit::FlexibleUnit(FlexibleUnit&& other) noexcept {
  *this = std::move(other);
}

FlexibleUnit& FlexibleUnit::operator=(FlexibleUnit&& other) noexcept {
  if (this == &other) return *this;
  // Frees what this unit owns before its pointers are overwritten; afterwards nothing here would
  // refer to the old values.
  Release();
  description_ = other.description_;
  external_ref_ = other.external_ref_;
  aux_ref_ = other.aux_ref_;
  start_ = other.start_;
  end_ = other.end_;
  mid_ = other.mid_;
  owns_description_ = other.owns_description_;
  characterisations_ = std::move(other.characterisations_);
  record_ = other.record_;
  // The standard leaves a moved-from map's contents unspecified, and entries left there would be
  // freed by both units. The description pointer and its flag are reset for the same reason, while
  // plain numbers such as the id stay in the source.
  other.characterisations_.clear();
  other.description_ = nullptr;
  other.owns_description_ = false;
  return *this;
}

FlexibleUnit::~FlexibleUnit() { Release(); }

void FlexibleUnit::Release() {
  FreeCharacterisations(&characterisations_);
  if (owns_description_) delete description_;
  description_ = nullptr;
  owns_description_ = false;
}

const AcousticCharacterisation* FlexibleUnit::GetAcousticCharacterisation(
    const std::string& name) const {
  return FindCharacterisation(characterisations_, name);
}

void FlexibleUnit::RemoveAcousticCharacterisation(const std::string& name) {
  auto found = characterisations_.find(name);
  if (found == characterisations_.end()) return;
  found->second->Free();
  delete found->second;
  characterisations_.erase(found);
}

bool FlexibleUnit::SaveAudioInfo(const FlexibleVoice& voice,
                                 tts::FileResource* file) const {
  std::string filename;
  // The lookup comes first so that a failure writes none of the location lines.
  if (!voice.voice_data().GetFilename(filename_id(), &filename)) return false;
  file->Printf("      <FILENAME>   %s\n", filename.c_str());
  file->Printf("      <START>      %f\n", start_);
  file->Printf("      <MID>        %f\n", mid_);
  file->Printf("      <END>        %f\n", end_);
  file->Printf("      <STARTPM>    %d\n", start_pm());
  file->Printf("      <NUMPMTOMID> %d\n", num_pm_to_mid());
  file->Printf("      <NUMPMTOEND> %d\n", num_pm_to_end());
  file->Printf("      <PREVID>     %d\n", prev_id());
  return true;
}

bool FlexibleUnit::Save(const FlexibleVoice& voice,
                        tts::FileResource* file) const {
  file->Printf("    <UNIT>\n");
  file->Printf("      <ID>         %d\n", id());
  file->Printf("      <MODEL_ID>   %d\n", model_id());
  file->Printf("      <NAME>       %s\n",
               voice.BaseTypeNameOfUnit(id()).c_str());
  // A unit with a nonzero external_ref_ gets no audio lines and needs no file name.
  if (external_ref_ == 0 && !SaveAudioInfo(voice, file)) return false;
  // The voice's list sets the order, since the unordered map has none to rely on. A
  // characterisation that the unit holds but the list lacks is not written.
  for (const std::string& name : voice.voice_data().characterisation_names()) {
    auto found = characterisations_.find(name);
    if (found == characterisations_.end()) {
      KELVO_LOG_ERROR("Couldn't find AcousticCharacterisation to save: \"%s\"",
                      name.c_str());
      return false;
    }
    file->Printf("      <CHARACTERISATION>");
    file->Printf(" %s\n", found->second->GetHeader(name).c_str());
    found->second->Write(file);
    file->Printf("\n");
  }
  file->Printf("    <END_UNIT>\n");
  return true;
}

void FlexibleUnit::Describe(TreeMap* tree, const FlexibleVoice& voice) const {
  DescribeUnitRecord(record_, tree);
  std::string filename;
  voice.voice_data().GetFilename(filename_id(), &filename);
  tree->Set("filename", new Val(Val::MakeString(filename)));
  tree->Set("start", new Val(Val::MakeFloat(start_)));
  tree->Set("mid", new Val(Val::MakeFloat(mid_)));
  tree->Set("end", new Val(Val::MakeFloat(end_)));
  for (const auto& entry : characterisations_) {
    entry.second->AddToTreeMap(entry.first, tree);
  }
}

FlexibleModel::FlexibleModel(bool owns_features)
    : owns_features_(owns_features) {
  if (owns_features) features_ = new TreeMap;
}

FlexibleModel::~FlexibleModel() {
  if (owns_features_) delete features_;
  FreeCharacterisations(&characterisations_);
}

const AcousticCharacterisation* FlexibleModel::GetAcousticCharacterisation(
    const std::string& name) const {
  return FindCharacterisation(characterisations_, name);
}

void FlexibleModel::Describe(TreeMap* tree) const {
  // The set is fetched back from the tree and its type checked before use. A model without
  // features still adds the set but copies nothing into it.
  tree->AddFeatureSet("desc");
  const Val* set = tree->Get("desc");
  TreeMap* desc =
      set != nullptr && set->type == Val::FEATS ? set->AsFeats() : nullptr;
  if (desc != nullptr && features_ != nullptr) desc->DeepCopy(*features_);
}

void FlexibleModel::Save(tts::FileResource* file) const {
  file->Printf("  <MODEL>\n");
  file->Printf("    <ID> %d\n", id());
  file->Printf("    <BASETYPE_ID> %d\n", basetype_id());
  file->Printf("    <NAME> %s\n", name_.c_str());
  // The four-space indent is written here and each id brings its own leading space, so ids 0, 7, 8
  // give five spaces and then "0 7 8". An empty list leaves a line of just the indent.
  file->Printf("    <UNITS>\n    ");
  for (int32 unit : units_) file->Printf(" %d", unit);
  file->Printf("\n    <END_UNITS>\n");
  file->Printf("  <END_MODEL>\n");
}

}  // namespace kelvo
}  // namespace zovoru
