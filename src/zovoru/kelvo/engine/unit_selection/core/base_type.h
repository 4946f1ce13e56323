// Base types: the phonetic classes (diphones or phones) that a voice's
// units are cut from. Every base type has a name of at most 8 bytes, a
// metamodel id, an id (its place in the voice's list) and the ids of its
// models.
//
// FlexibleBaseType holds everything in memory (the text voice);
// FastBaseType is a view over the base type's record in a binary voice,
// whose first 16 bytes are the name, the metamodel and the id. The record
// may sit at any address: every field is copied in and out byte by byte.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_BASE_TYPE_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_BASE_TYPE_H_

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/unit_selection/core/acoustic_characterisation.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class UnitSelectionVoice;

// Size of the name field.
constexpr int kBaseTypeNameSize = 8;

class BaseType {
 public:
  BaseType() = default;
  BaseType(const BaseType&) = delete;
  BaseType& operator=(const BaseType&) = delete;
  virtual ~BaseType() = default;

  // The name, at most 8 characters.
  virtual std::string GetName() const = 0;
  // Keeps the first 8 bytes of `name`, the rest of the field NUL.
  virtual void SetName(const std::string& name) = 0;
  virtual int32 GetMetamodel() const = 0;
  virtual void SetMetamodel(int32 metamodel) = 0;
  virtual int32 GetId() const = 0;
  virtual void SetId(int32 id) = 0;
  // The characterisation of that name; null when there is none.
  virtual const AcousticCharacterisation* GetAcousticCharacterisation(
      const std::string& name) const = 0;
  // Takes the header of `source` (a base type of `voice`).
  virtual void CopyFrom(const UnitSelectionVoice* voice,
                        const BaseType& source) = 0;

  // Ids of the base type's models, in file order.
  std::vector<int32> model_ids;
};

class FlexibleBaseType : public BaseType {
 public:
  FlexibleBaseType() = default;
  // Frees and deletes every characterisation.
  ~FlexibleBaseType() override;

  std::string GetName() const override;
  void SetName(const std::string& name) override;
  int32 GetMetamodel() const override { return metamodel_; }
  void SetMetamodel(int32 metamodel) override { metamodel_ = metamodel; }
  int32 GetId() const override { return id_; }
  void SetId(int32 id) override { id_ = id; }
  // Logs an error for a name that the base type lacks.
  const AcousticCharacterisation* GetAcousticCharacterisation(
      const std::string& name) const override;
  void CopyFrom(const UnitSelectionVoice*, const BaseType&) override {}

  // Stores `value` under `name`, taking ownership; a value stored there
  // before is freed.
  void AddAcousticCharacterisation(const std::string& name,
                                   AcousticCharacterisation* value);
  const std::unordered_map<std::string, AcousticCharacterisation*>&
  characterisations() const {
    return characterisations_;
  }

  // Writes the base type's block of the text voice format. The
  // characterisations are written sorted by name, so that a voice always
  // writes the same bytes.
  void Write(tts::FileResource* file) const;

 private:
  std::unordered_map<std::string, AcousticCharacterisation*> characterisations_;
  char name_[kBaseTypeNameSize] = {};
  int32 metamodel_ = -1;
  int32 id_ = -1;
};

class FastBaseType : public BaseType {
 public:
  FastBaseType() = default;
  ~FastBaseType() override = default;

  std::string GetName() const override;
  void SetName(const std::string& name) override;
  int32 GetMetamodel() const override;
  void SetMetamodel(int32 metamodel) override;
  int32 GetId() const override;
  void SetId(int32 id) override;
  // Binary base types carry no named characterisations.
  const AcousticCharacterisation* GetAcousticCharacterisation(
      const std::string&) const override {
    return nullptr;
  }
  // Id, metamodel and name of `source`, in that order.
  void CopyFrom(const UnitSelectionVoice* voice,
                const BaseType& source) override;

  // Binds the object to its record (at least 16 bytes, not owned).
  void SetRecord(char* record) { record_ = record; }
  char* record() const { return record_; }

 private:
  char* record_ = nullptr;
};

// The name held in an 8-byte field: up to its first NUL.
std::string NameFromField(const char* field);
// Copies at most 8 bytes of `name` into the field, the rest NUL.
void NameToField(const std::string& name, char* field);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_BASE_TYPE_H_
