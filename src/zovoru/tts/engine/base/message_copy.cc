#include "zovoru/tts/engine/base/message_copy.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/repeated_field.h>
#include <google/protobuf/unknown_field_set.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace zovoru {
namespace tts {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// Whether a field of `field`'s kind keeps the library's merge owning each
// part: a list of messages or strings does not. A singular message's type
// is put in `pending`, to be looked at in turn.
bool KeepsOwnMergeOwning(const FieldDescriptor* field,
                         std::vector<const Descriptor*>* pending) {
  const bool pointers = field->cpp_type() == FieldDescriptor::CPPTYPE_STRING ||
                        field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE;
  if (field->is_repeated()) return !pointers;
  if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
    pending->push_back(field->message_type());
  }
  return true;
}

// Whether the library's own merge of `root` owns each part as it makes it:
// no list of messages or strings in `root` or in any message type that its
// singular messages and the extensions that its pool knows hold. A type of
// another pool than the compiled one that may hold extensions is walked.
bool FindOwnMergeOwning(const Descriptor* root) {
  std::vector<const Descriptor*> pending = {root};
  std::set<const Descriptor*> seen;
  std::vector<const FieldDescriptor*> extensions;
  while (!pending.empty()) {
    const Descriptor* type = pending.back();
    pending.pop_back();
    if (!seen.insert(type).second) continue;
    for (int i = 0; i < type->field_count(); ++i) {
      if (!KeepsOwnMergeOwning(type->field(i), &pending)) return false;
    }
    if (type->extension_range_count() == 0) continue;
    if (type->file()->pool() != DescriptorPool::generated_pool()) return false;
    extensions.clear();
    DescriptorPool::generated_pool()->FindAllExtensions(type, &extensions);
    for (const FieldDescriptor* extension : extensions) {
      if (!KeepsOwnMergeOwning(extension, &pending)) return false;
    }
  }
  return true;
}

// FindOwnMergeOwning, found once for each type. The library builds the
// descriptors that the search looks at the first time they are asked for,
// tables of the whole process whose building loses its state when an
// allocation throws halfway: the search runs with a load's refusals
// suspended.
bool OwnMergeOwns(const Descriptor* type) {
  static std::mutex* const mutex = new std::mutex;
  static auto* const found = new std::unordered_map<const Descriptor*, bool>;
  std::lock_guard<std::mutex> lock(*mutex);
  const auto it = found->find(type);
  if (it != found->end()) return it->second;
  LoadRefusalsSuspended suspended;
  const bool owns = FindOwnMergeOwning(type);
  found->emplace(type, owns);
  return owns;
}

void MergeFieldByField(const Message& from, Message* to);

// Merges `from` into `to` by the library's merge where it owns each part,
// else field by field.
void MergeInto(const Message& from, Message* to, bool own_merge_owns) {
  if (own_merge_owns) {
    to->MergeFrom(from);
  } else {
    MergeFieldByField(from, to);
  }
}

// The lists are reached through the library's own list types, which only
// its older interface gives.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// A list of numbers: its room taken whole, then filled (nothing to own).
template <typename Number>
void MergeNumbers(const Reflection* in, const Message& from,
                  const Reflection* out, Message* to,
                  const FieldDescriptor* field) {
  out->MutableRepeatedField<Number>(to, field)->MergeFrom(
      in->GetRepeatedField<Number>(from, field));
}

void MergeFieldByField(const Message& from, Message* to) {
  const Reflection* in = from.GetReflection();
  const Reflection* out = to->GetReflection();
  std::vector<const FieldDescriptor*> fields;
  in->ListFields(from, &fields);
  for (const FieldDescriptor* field : fields) {
    if (!field->is_repeated()) {
      switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
          out->SetInt32(to, field, in->GetInt32(from, field));
          break;
        case FieldDescriptor::CPPTYPE_INT64:
          out->SetInt64(to, field, in->GetInt64(from, field));
          break;
        case FieldDescriptor::CPPTYPE_UINT32:
          out->SetUInt32(to, field, in->GetUInt32(from, field));
          break;
        case FieldDescriptor::CPPTYPE_UINT64:
          out->SetUInt64(to, field, in->GetUInt64(from, field));
          break;
        case FieldDescriptor::CPPTYPE_DOUBLE:
          out->SetDouble(to, field, in->GetDouble(from, field));
          break;
        case FieldDescriptor::CPPTYPE_FLOAT:
          out->SetFloat(to, field, in->GetFloat(from, field));
          break;
        case FieldDescriptor::CPPTYPE_BOOL:
          out->SetBool(to, field, in->GetBool(from, field));
          break;
        case FieldDescriptor::CPPTYPE_ENUM:
          out->SetEnumValue(to, field, in->GetEnumValue(from, field));
          break;
        case FieldDescriptor::CPPTYPE_STRING:
          out->SetString(to, field, in->GetString(from, field));
          break;
        case FieldDescriptor::CPPTYPE_MESSAGE:
          // Made and owned by `to` before it is filled.
          MergeInto(in->GetMessage(from, field), out->MutableMessage(to, field),
                    OwnMergeOwns(field->message_type()));
          break;
      }
      continue;
    }
    switch (field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32:
      case FieldDescriptor::CPPTYPE_ENUM:
        MergeNumbers<int32_t>(in, from, out, to, field);
        break;
      case FieldDescriptor::CPPTYPE_INT64:
        MergeNumbers<int64_t>(in, from, out, to, field);
        break;
      case FieldDescriptor::CPPTYPE_UINT32:
        MergeNumbers<uint32_t>(in, from, out, to, field);
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        MergeNumbers<uint64_t>(in, from, out, to, field);
        break;
      case FieldDescriptor::CPPTYPE_DOUBLE:
        MergeNumbers<double>(in, from, out, to, field);
        break;
      case FieldDescriptor::CPPTYPE_FLOAT:
        MergeNumbers<float>(in, from, out, to, field);
        break;
      case FieldDescriptor::CPPTYPE_BOOL:
        MergeNumbers<bool>(in, from, out, to, field);
        break;
      case FieldDescriptor::CPPTYPE_STRING: {
        const auto& source = in->GetRepeatedPtrField<std::string>(from, field);
        auto* list = out->MutableRepeatedPtrField<std::string>(to, field);
        // The list's room first: each element added to it (owned, in room
        // already taken) before it is set.
        list->Reserve(list->size() + source.size());
        for (const std::string& text : source) *list->Add() = text;
        break;
      }
      case FieldDescriptor::CPPTYPE_MESSAGE: {
        const auto& source = in->GetRepeatedPtrField<Message>(from, field);
        auto* list = out->MutableRepeatedPtrField<Message>(to, field);
        list->Reserve(list->size() + source.size());
        const bool own_merge_owns = OwnMergeOwns(field->message_type());
        for (const Message& element : source) {
          MergeInto(element, out->AddMessage(to, field), own_merge_owns);
        }
        break;
      }
    }
  }
  const google::protobuf::UnknownFieldSet& unknown = in->GetUnknownFields(from);
  if (!unknown.empty()) out->MutableUnknownFields(to)->MergeFrom(unknown);
}

#pragma GCC diagnostic pop

}  // namespace

void MergeOwningEachPart(const Message& from, Message* to) {
  MergeInto(from, to, OwnMergeOwns(from.GetDescriptor()));
}

void CopyOwningEachPart(const Message& from, Message* to) {
  to->Clear();
  MergeOwningEachPart(from, to);
}

}  // namespace tts
}  // namespace zovoru
