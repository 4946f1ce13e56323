// The voice data of a unit-selection voice: what a voice holds beside its
// base types, models and units. VoiceDataInterface is what the voice calls;
// BuildTimeVoiceData is the text voice's: the audio file names, the names
// of the characterisations every unit carries, optional distance tables
// and the link to the voice's composite audio file, through which unit
// file names and file indexes are translated.
//
// Its section of the text voice file:
//   X_File DataSet
//   <VOICE_DATA>
//   <FILENAMES>
//     <NUM_FILENAMES> n
//   name name ...
//   <END_FILENAMES>
//   [<DISTANCE_TABLES> ... <END_DISTANCE_TABLES>]
//   <END_VOICE_DATA>
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_BUILD_TIME_VOICE_DATA_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_BUILD_TIME_VOICE_DATA_H_

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"
#include "zovoru/kelvo/engine/unit_selection/audio/composite_audio.h"
#include "zovoru/kelvo/engine/unit_selection/core/distance_table.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class UnitSelectionVoice;

class VoiceDataInterface {
 public:
  VoiceDataInterface() = default;
  VoiceDataInterface(const VoiceDataInterface&) = delete;
  VoiceDataInterface& operator=(const VoiceDataInterface&) = delete;
  virtual ~VoiceDataInterface() = default;

  // Reads the voice's settings from `params`; false when they are
  // incomplete, initialization_error() then saying what is missing.
  virtual bool Initialize(const TreeMap& params,
                          const LinguisticAttributes* attributes) = 0;
  // The text form.
  virtual bool Save(tts::FileResource* file) = 0;
  virtual bool Load(tts::FileResource* file) = 0;
  // The binary form, after the voice's containers.
  virtual bool LoadMemoryMapped(tts::FileResource* file) = 0;
  virtual bool SaveMemoryMapped(tts::FileResource* file) = 0;
  // Derives tables after a voice was filled from `source_voice`.
  virtual void PrepareDerivedData(const UnitSelectionVoice& source_voice,
                                  const VoiceDataInterface& source_data) = 0;

  // Why the last Initialize failed; empty after a success.
  const std::string& initialization_error() const {
    return initialization_error_;
  }

 protected:
  std::string initialization_error_;
};

class BuildTimeVoiceData : public VoiceDataInterface {
 public:
  BuildTimeVoiceData() = default;

  bool Initialize(const TreeMap& params,
                  const LinguisticAttributes* attributes) override;
  bool Save(tts::FileResource* file) override;
  bool Load(tts::FileResource* file) override;
  // The text voice has no binary form: both log an error and fail.
  bool LoadMemoryMapped(tts::FileResource* file) override;
  bool SaveMemoryMapped(tts::FileResource* file) override;
  void PrepareDerivedData(const UnitSelectionVoice&,
                          const VoiceDataInterface&) override {}

  const std::vector<std::string>& characterisation_names() const {
    return characterisation_names_;
  }
  std::vector<std::string>* mutable_characterisation_names() {
    return &characterisation_names_;
  }
  const std::vector<std::string>& filenames() const { return filenames_; }
  std::vector<std::string>* mutable_filenames() { return &filenames_; }
  void SetNumFilenames(int count) { filenames_.resize(count); }
  void SetFilename(int index, const std::string& name) {
    filenames_[index] = name;
  }

  // The composite audio's index of `name`. False (with an error) for a
  // name the composite audio does not hold; without a composite audio a
  // warning and index 0.
  bool GetFilenameId(const std::string& name, uint16* id) const;
  // The composite audio's name of file `index`; false (with an error) when
  // there is no composite audio or no such file.
  bool GetFilename(uint16 index, std::string* name) const;

  std::unordered_map<std::string, std::vector<int32>>* unit_lists() {
    return &unit_lists_;
  }
  // The list stored under `name`; null (with an error) when none is.
  const std::vector<int32>* GetUnits(const std::string& name) const;

  void SetDistanceTables(DistanceTableMap* tables) {
    distance_tables_.reset(tables);
  }
  const DistanceTable* GetDistanceTable(const std::string& name) const;
  const DistanceTable* GetDefaultDistanceTable() const {
    return GetDistanceTable("all");
  }

  void SaveFilenames(tts::FileResource* file) const;
  // False for a negative count or one the rest of the file cannot hold.
  bool LoadFilenames(tts::FileResource* file);

  CompositeAudio* composite_audio() const { return composite_audio_; }
  void set_composite_audio(CompositeAudio* audio) { composite_audio_ = audio; }
  const LinguisticAttributes* attributes() const { return attributes_; }

 private:
  std::vector<std::string> characterisation_names_;
  std::unordered_map<std::string, std::vector<int32>> unit_lists_;
  std::vector<std::string> filenames_;
  CompositeAudio* composite_audio_ = nullptr;
  std::unique_ptr<DistanceTableMap> distance_tables_;
  const LinguisticAttributes* attributes_ = nullptr;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_BUILD_TIME_VOICE_DATA_H_
