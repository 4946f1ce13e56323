/*
 * Implements the two storage forms of a base type on one pair of name helpers, so that both cut
 * and pad names alike. The flexible form keeps its fields in members and owns a map of
 * characterisations, which its Write prints as a text block. The fast form reads and writes
 * straight through its record pointer, so SetRecord must come before any getter or setter that
 * touches the header. CopyFrom carries the header from either form into a record by way of the
 * virtual getters.
 */
#include "zovoru/kelvo/engine/unit_selection/core/base_type.h"

#include <algorithm>
#include <cstring>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace {

// Record layout of the header shared by every binary base type.
constexpr int kMetamodelOffset = 8;
// The name fills bytes 0 to 7, the metamodel 8 to 11 and the id 12 to 15.
constexpr int kIdOffset = 12;

int32 ReadInt(const char* at) {
  int32 value;
  // Reading through a cast int32 pointer would be undefined at an unaligned address. The bytes are
  // taken in the machine's own order.
  std::memcpy(&value, at, sizeof(value));
  return value;
}

void WriteInt(int32 value, char* at) { std::memcpy(at, &value, sizeof(value)); }

}  // namespace

std::string NameFromField(const char* field) {
  // A name of exactly 8 bytes fills the field and has no NUL, so the search is bounded and a null
  // result means the whole field.
  const char* end =
      static_cast<const char*>(std::memchr(field, '\0', kBaseTypeNameSize));
  return std::string(field, end == nullptr ? field + kBaseTypeNameSize : end);
}

void NameToField(const std::string& name, char* field) {
  const size_t n = std::min<size_t>(name.size(), kBaseTypeNameSize);
  // Clearing first removes the tail of a longer earlier name: "a-b" over "abcdefgh" would
  // otherwise read back as "a-bdefgh".
  std::memset(field, 0, kBaseTypeNameSize);
  std::memcpy(field, name.data(), n);
}

FlexibleBaseType::~FlexibleBaseType() {
  for (auto& entry : characterisations_) {
    // Deleting the characterisation alone would leak its payload, since it has no destructor that
    // releases it.
    entry.second->Free();
    delete entry.second;
  }
}

std::string FlexibleBaseType::GetName() const { return NameFromField(name_); }

void FlexibleBaseType::SetName(const std::string& name) {
  NameToField(name, name_);
}

const AcousticCharacterisation* FlexibleBaseType::GetAcousticCharacterisation(
    const std::string& name) const {
  auto found = characterisations_.find(name);
  if (found == characterisations_.end()) {
    KELVO_LOG_ERROR("Acoustic characterisation \"%s\" not found", name.c_str());
    return nullptr;
  }
  return found->second;
}

void FlexibleBaseType::AddAcousticCharacterisation(
    const std::string& name, AcousticCharacterisation* value) {
  // Looking up a new name inserts a null slot, which tells it apart from a replacement. Storing
  // the same pointer again must not free it, or the slot would keep a dangling pointer.
  AcousticCharacterisation*& slot = characterisations_[name];
  if (slot != nullptr && slot != value) {
    slot->Free();
    delete slot;
  }
  slot = value;
}

void FlexibleBaseType::Write(tts::FileResource* file) const {
  file->Printf("<BASETYPE>\n");
  file->Printf("  <ID> %d\n", GetId());
  file->Printf("  <NAME> %s\n", GetName().c_str());
  file->Printf("  <METAMODEL> %d\n", GetMetamodel());
  file->Printf("  <MODELS>\n    ");
  for (int32 id : model_ids) file->Printf(" %d", id);
  file->Printf("\n  <END_MODELS>\n");
  std::vector<std::string> names;
  names.reserve(characterisations_.size());
  for (const auto& entry : characterisations_) names.push_back(entry.first);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const AcousticCharacterisation* value = characterisations_.at(name);
    file->Printf("      <CHARACTERISATION>");
    file->Printf(" %s\n", value->GetHeader(name).c_str());
    if (value->type == AcousticCharacterisation::TRACK) {
      // Tracks travel in their binary track form in both directions.
      value->Write(file);
      file->Printf("\n");
    } else if (value->type == AcousticCharacterisation::PROTO) {
      // The bytes go out through Write because a message may hold NULs: printed with %s, the five
      // bytes "a\0bcd" would end after "a". The byte count in the header line tells where the
      // message stops.
      const std::string bytes = value->ToString();
      if (!bytes.empty()) file->Write(bytes.data(), 1, bytes.size());
      file->Printf("\n");
    } else {
      file->Printf(" %s\n", value->ToString().c_str());
    }
  }
  file->Printf("<END_BASETYPE>\n");
}

std::string FastBaseType::GetName() const { return NameFromField(record_); }

void FastBaseType::SetName(const std::string& name) {
  NameToField(name, record_);
}

int32 FastBaseType::GetMetamodel() const {
  return ReadInt(record_ + kMetamodelOffset);
}

void FastBaseType::SetMetamodel(int32 metamodel) {
  WriteInt(metamodel, record_ + kMetamodelOffset);
}

int32 FastBaseType::GetId() const { return ReadInt(record_ + kIdOffset); }

void FastBaseType::SetId(int32 id) { WriteInt(id, record_ + kIdOffset); }

// Needs a bound record. The model_ids list is not part of the header and stays as it is.
void FastBaseType::CopyFrom(const UnitSelectionVoice*, const BaseType& source) {
  SetId(source.GetId());
  SetMetamodel(source.GetMetamodel());
  SetName(source.GetName());
}

}  // namespace kelvo
}  // namespace zovoru
