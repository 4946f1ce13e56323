// The containers of a text voice: its base types, models and units, with
// the readers and writers of their sections of the text voice format:
//
//   <BASE_TYPE_DEFINITIONS> <NUM_BASETYPES> n  <BASETYPE> ... <END_BASETYPE>
//   ... <END_BASE_TYPE_DEFINITIONS>
//   <MODEL_DEFINITIONS> <NUM_MODELS> n  <MODEL> ... <END_MODEL> ...
//   <END_MODEL_DEFINITIONS>
//   <UNIT_DEFINITIONS> <NUM_UNITS> n  <UNIT> ... <END_UNIT> ...
//   <END_UNIT_DEFINITIONS>
//
// A characterisation entry is "<CHARACTERISATION> name" followed by its
// value; the name's text before its first '_' gives the kind: val (a
// float), index (an integer), frame (a count, then that many floats), proto
// (a count, then that many raw bytes after the byte ending the count) or
// track (a track in its binary track form).
//
// Counts read from a file are checked against the bytes the file still
// holds before anything is sized. The model and unit containers are
// allocated once; nothing is ever stored past their capacity.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_FLEXIBLE_CONTAINER_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_FLEXIBLE_CONTAINER_H_

#include <memory>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/unit_selection/core/base_type.h"
#include "zovoru/kelvo/engine/unit_selection/core/flexible_model.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

template <typename Traits>
class SpecializedUnitSelectionVoice;
struct FlexibleVoiceTraits;
typedef SpecializedUnitSelectionVoice<FlexibleVoiceTraits> FlexibleVoice;

class FlexibleBasetypeContainer {
 public:
  FlexibleBasetypeContainer() = default;
  FlexibleBasetypeContainer(const FlexibleBasetypeContainer&) = delete;
  FlexibleBasetypeContainer& operator=(const FlexibleBasetypeContainer&) =
      delete;
  virtual ~FlexibleBasetypeContainer() = default;
  virtual bool Validate() { return true; }

  bool Read(FlexibleVoice* voice, tts::FileResource* file);
  bool Write(const FlexibleVoice& voice, tts::FileResource* file) const;
  bool LoadMemoryMapped(tts::FileResource*) { return true; }
  bool SaveMemoryMapped(tts::FileResource*) const { return true; }

  // The first base type of that name; null when none (empty places are
  // passed over).
  FlexibleBaseType* FindByName(const std::string& name) const;
  // A new base type with the next id, the metamodel and the name.
  FlexibleBaseType* Add(int metamodel, const std::string& name);

  int size() const { return static_cast<int>(base_types_.size()); }
  FlexibleBaseType* operator[](int i) const { return base_types_[i].get(); }
  std::vector<std::unique_ptr<FlexibleBaseType>>* mutable_base_types() {
    return &base_types_;
  }

 private:
  std::vector<std::unique_ptr<FlexibleBaseType>> base_types_;
};

// Records with one feature map each, allocated once.
template <typename Record>
class FlexibleRecordContainer {
 public:
  explicit FlexibleRecordContainer(const char* what) : what_(what) {}
  FlexibleRecordContainer(const FlexibleRecordContainer&) = delete;
  FlexibleRecordContainer& operator=(const FlexibleRecordContainer&) = delete;
  virtual ~FlexibleRecordContainer() = default;

  // n records and n empty feature maps, none in use; false (with an error,
  // nothing changed) when already allocated or n is negative.
  bool Allocate(int n);
  // Allocate(n), then all n records in use; false when the allocation was
  // refused.
  bool Resize(int n);
  // Empties the container; it may be allocated again.
  void Clear();

  bool LoadMemoryMapped(tts::FileResource*) { return true; }
  bool SaveMemoryMapped(tts::FileResource*) const { return true; }

  int count() const { return count_; }
  int capacity() const { return capacity_; }
  Record& operator[](int i) { return records_[i]; }
  const Record& operator[](int i) const { return records_[i]; }
  TreeMap* features(int i) { return &features_[i]; }

 protected:
  std::unique_ptr<Record[]> records_;
  std::unique_ptr<TreeMap[]> features_;
  int capacity_ = 0;
  int count_ = 0;
  const char* what_;
};

class FlexibleModelContainer : public FlexibleRecordContainer<FlexibleModel> {
 public:
  FlexibleModelContainer() : FlexibleRecordContainer("Model") {}

  // The next record, with its feature map and its id; null (with an error)
  // when the container is full.
  FlexibleModel* AddModel();

  bool Read(FlexibleVoice* voice, tts::FileResource* file);
  bool Write(const FlexibleVoice& voice, tts::FileResource* file) const;
};

class FlexibleUnitContainer : public FlexibleRecordContainer<FlexibleUnit> {
 public:
  FlexibleUnitContainer() : FlexibleRecordContainer("Unit") {}

  // The next record, with its feature map and its id; null (with an error)
  // when the container is full.
  FlexibleUnit* AddUnit();
  // Records in use in ascending order of unit id.
  void SortById();

  bool Read(FlexibleVoice* voice, tts::FileResource* file);
  bool Write(const FlexibleVoice& voice, tts::FileResource* file) const;
};

// Splits a model name "k=v;k2=v2" into string features of `features`.
void ParseModelName(const std::string& name, TreeMap* features);

// Reads the value of a characterisation entry named `name` (the tag and the
// name already read); null (with an error) for an unknown kind or a value
// the file does not hold.
AcousticCharacterisation* ReadCharacterisation(const std::string& name,
                                               tts::FileResource* file);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_FLEXIBLE_CONTAINER_H_
