// The records of a text ("flexible") voice: FlexibleUnit, one recorded
// unit with its place in the recordings and its named characterisations,
// and FlexibleModel, one context class of a base type with its context
// features and the ids of its units. Both write their own block of the
// text voice format.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_FLEXIBLE_MODEL_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_FLEXIBLE_MODEL_H_

#include <string>
#include <unordered_map>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/unit_selection/core/acoustic_characterisation.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_records.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

template <typename Traits>
class SpecializedUnitSelectionVoice;
struct FlexibleVoiceTraits;
typedef SpecializedUnitSelectionVoice<FlexibleVoiceTraits> FlexibleVoice;

typedef std::unordered_map<std::string, AcousticCharacterisation*>
    CharacterisationMap;

// Frees and deletes every value of the map and empties it.
void FreeCharacterisations(CharacterisationMap* map);
// Stores `value` under `name`, taking ownership; a different value stored
// there before is freed.
void StoreCharacterisation(const std::string& name,
                           AcousticCharacterisation* value,
                           CharacterisationMap* map);

// Stores the record's seven numbers as integers in `tree`.
void DescribeUnitRecord(const UnitRecord& record, TreeMap* tree);

class FlexibleUnit {
 public:
  explicit FlexibleUnit(bool with_description = false);
  FlexibleUnit(FlexibleUnit&& other) noexcept;
  FlexibleUnit& operator=(FlexibleUnit&& other) noexcept;
  FlexibleUnit(const FlexibleUnit&) = delete;
  FlexibleUnit& operator=(const FlexibleUnit&) = delete;
  ~FlexibleUnit();

  int32 id() const { return record_.unit_id; }
  void set_id(int32 id) { record_.unit_id = id; }
  int32 model_id() const { return record_.model_id; }
  void set_model_id(int32 id) { record_.model_id = id; }
  uint16 start_pm() const { return record_.start_pm; }
  void set_start_pm(uint16 v) { record_.start_pm = v; }
  uint16 filename_id() const { return record_.filename_id; }
  void set_filename_id(uint16 v) { record_.filename_id = v; }
  uint8 num_pm_to_mid() const { return record_.num_pm_to_mid; }
  void set_num_pm_to_mid(uint8 v) { record_.num_pm_to_mid = v; }
  uint8 num_pm_to_end() const { return record_.num_pm_to_end; }
  void set_num_pm_to_end(uint8 v) { record_.num_pm_to_end = v; }
  int32 prev_id() const { return record_.prev_unit_id; }
  void set_prev_id(int32 v) { record_.prev_unit_id = v; }
  float start() const { return start_; }
  void set_start(float v) { start_ = v; }
  float mid() const { return mid_; }
  void set_mid(float v) { mid_ = v; }
  float end() const { return end_; }
  void set_end(float v) { end_ = v; }
  uint32 external_ref() const { return external_ref_; }
  void set_external_ref(uint32 v) { external_ref_ = v; }
  uint32 aux_ref() const { return aux_ref_; }
  void set_aux_ref(uint32 v) { aux_ref_ = v; }
  float duration() const { return end_ - start_; }
  const UnitRecord& record() const { return record_; }
  TreeMap* description() const { return description_; }
  void set_description(TreeMap* description) { description_ = description; }

  // Logs an error for a name the unit lacks.
  const AcousticCharacterisation* GetAcousticCharacterisation(
      const std::string& name) const;
  bool HasAcousticCharacterisation(const std::string& name) const {
    return characterisations_.count(name) > 0;
  }
  void SetAcousticCharacterisation(const std::string& name,
                                   AcousticCharacterisation* value) {
    StoreCharacterisation(name, value, &characterisations_);
  }
  void RemoveAcousticCharacterisation(const std::string& name);
  const CharacterisationMap& characterisations() const {
    return characterisations_;
  }

  // Writes the unit's block; false (block left open) when a characterisation
  // that the voice names is missing or a file name cannot be given.
  bool Save(const FlexibleVoice& voice, tts::FileResource* file) const;
  // The eight audio-location lines; false when the voice cannot name the
  // unit's audio file.
  bool SaveAudioInfo(const FlexibleVoice& voice, tts::FileResource* file) const;
  // The record, the file name, the times and the characterisations.
  void Describe(TreeMap* tree, const FlexibleVoice& voice) const;

 private:
  void Release();

  TreeMap* description_ = nullptr;
  uint32 external_ref_ = 0;
  uint32 aux_ref_ = 0;
  float start_ = -1.0f;
  float end_ = -1.0f;
  float mid_ = -1.0f;
  bool owns_description_ = false;
  CharacterisationMap characterisations_;
  UnitRecord record_ = {};
};

class FlexibleModel {
 public:
  explicit FlexibleModel(bool owns_features = false);
  FlexibleModel(const FlexibleModel&) = delete;
  FlexibleModel& operator=(const FlexibleModel&) = delete;
  ~FlexibleModel();

  int32 id() const { return head_.model_id; }
  void set_id(int32 id) { head_.model_id = id; }
  uint16 basetype_id() const { return head_.base_type_id; }
  void set_basetype_id(uint16 id) { head_.base_type_id = id; }
  void SetBasetype(const BaseType& base_type) {
    head_.base_type_id = static_cast<uint16>(base_type.GetId());
  }
  const ModelRecord& head() const { return head_; }
  ModelRecord* mutable_head() { return &head_; }

  int num_units() const { return static_cast<int>(units_.size()); }
  int32 unit(int i) const { return units_[i]; }
  const std::vector<int32>& units() const { return units_; }
  std::vector<int32>* mutable_units() { return &units_; }
  void SetUnits(const std::vector<int32>& units) { units_ = units; }
  void AddUnit(int32 id) { units_.push_back(id); }
  // Overwrites the id at an existing `position` of the list.
  void SetUnit(int position, int32 id) { units_[position] = id; }

  TreeMap* features() const { return features_; }
  void set_features(TreeMap* features) { features_ = features; }
  void CopyDescription(const TreeMap& source) {
    if (features_ != nullptr) features_->DeepCopy(source);
  }

  const std::string& name() const { return name_; }
  void set_name(const std::string& name) { name_ = name; }
  const std::string& label2() const { return label2_; }
  void set_label2(const std::string& v) { label2_ = v; }
  const std::string& label3() const { return label3_; }
  void set_label3(const std::string& v) { label3_ = v; }

  // Logs an error for a name the model lacks.
  const AcousticCharacterisation* GetAcousticCharacterisation(
      const std::string& name) const;
  void SetAcousticCharacterisation(const std::string& name,
                                   AcousticCharacterisation* value) {
    StoreCharacterisation(name, value, &characterisations_);
  }

  // Adds the feature set "desc" to `tree` holding a copy of the features.
  void Describe(TreeMap* tree) const;
  // Writes the model's block.
  void Save(tts::FileResource* file) const;

 private:
  CharacterisationMap characterisations_;
  TreeMap* features_ = nullptr;
  bool owns_features_ = false;
  std::vector<int32> units_;
  std::string name_;
  std::string label2_;
  std::string label3_;
  ModelRecord head_ = {};
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_FLEXIBLE_MODEL_H_
