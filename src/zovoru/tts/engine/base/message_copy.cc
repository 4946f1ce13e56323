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

// The fields of `type` and the extensions that its pool knows.
void FieldsOf(const Descriptor* type,
              std::vector<const FieldDescriptor*>* fields) {
  fields->clear();
  for (int i = 0; i < type->field_count(); ++i) {
    fields->push_back(type->field(i));
  }
  if (type->extension_range_count() > 0 &&
      type->file()->pool() == DescriptorPool::generated_pool()) {
    std::vector<const FieldDescriptor*> extensions;
    DescriptorPool::generated_pool()->FindAllExtensions(type, &extensions);
    fields->insert(fields->end(), extensions.begin(), extensions.end());
  }
}

// Whether the library's own merge of `root` owns each part as it makes it:
// no list of messages or strings in `root` or in any message type that its
// singular messages and the extensions that its pool knows hold. A type of
// another pool than the compiled one that may hold extensions is walked.
bool FindOwnMergeOwning(const Descriptor* root) {
  std::vector<const Descriptor*> pending = {root};
  std::set<const Descriptor*> seen;
  std::vector<const FieldDescriptor*> fields;
  while (!pending.empty()) {
    const Descriptor* type = pending.back();
    pending.pop_back();
    if (!seen.insert(type).second) continue;
    if (type->extension_range_count() > 0 &&
        type->file()->pool() != DescriptorPool::generated_pool()) {
      return false;
    }
    FieldsOf(type, &fields);
    for (const FieldDescriptor* field : fields) {
      if (!KeepsOwnMergeOwning(field, &pending)) return false;
    }
  }
  return true;
}

// What a copy of a message of one type looks at.
struct CopyPlan {
  // The library's merge owns each part of every message of the type.
  bool own_merge_owns = false;
  // The type may hold extensions that its pool does not tell: every
  // message of it is walked field by field.
  bool walked_always = false;
  // Its lists of messages or strings, extensions among them: where each of
  // a message is empty, the library's merge of it owns each part...
  std::vector<const FieldDescriptor*> lists;
  // ... and of its singular messages whose types have such lists, those
  // set in it hold none either.
  std::vector<const FieldDescriptor*> holders;
};

// The plan of `type`, made once for each type. The library builds the
// descriptors that a plan looks at the first time they are asked for,
// tables of the whole process whose building loses its state when an
// allocation throws halfway: a plan is made with a load's refusals
// suspended.
const CopyPlan& PlanOf(const Descriptor* type) {
  static std::mutex* const mutex = new std::mutex;
  static auto* const plans =
      new std::unordered_map<const Descriptor*, CopyPlan>;
  std::lock_guard<std::mutex> lock(*mutex);
  const auto it = plans->find(type);
  if (it != plans->end()) return it->second;
  LoadRefusalsSuspended suspended;
  CopyPlan plan;
  plan.own_merge_owns = FindOwnMergeOwning(type);
  if (!plan.own_merge_owns) {
    plan.walked_always =
        type->extension_range_count() > 0 &&
        type->file()->pool() != DescriptorPool::generated_pool();
    std::vector<const FieldDescriptor*> fields;
    FieldsOf(type, &fields);
    for (const FieldDescriptor* field : fields) {
      const bool message =
          field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE;
      if (field->is_repeated()) {
        if (message || field->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
          plan.lists.push_back(field);
        }
      } else if (message && !FindOwnMergeOwning(field->message_type())) {
        plan.holders.push_back(field);
      }
    }
  }
  // Node-based: the plan stays where it is as others are added.
  return plans->emplace(type, std::move(plan)).first->second;
}

// Whether the library's merge of `message`, of the type of `plan`, owns each
// part as it makes it: no list of messages or strings in it is filled.
bool OwnMergeOwns(const Message& message, const CopyPlan& plan) {
  if (plan.own_merge_owns) return true;
  if (plan.walked_always) return false;
  const Reflection* reflection = message.GetReflection();
  for (const FieldDescriptor* list : plan.lists) {
    if (reflection->FieldSize(message, list) > 0) return false;
  }
  for (const FieldDescriptor* holder : plan.holders) {
    if (reflection->HasField(message, holder) &&
        !OwnMergeOwns(reflection->GetMessage(message, holder),
                      PlanOf(holder->message_type()))) {
      return false;
    }
  }
  return true;
}

void MergeFieldByField(const Message& from, Message* to);

// Merges `from` into `to` by the library's merge where it owns each part,
// else field by field.
void MergeInto(const Message& from, Message* to, const CopyPlan& plan) {
  if (OwnMergeOwns(from, plan)) {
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
                    PlanOf(field->message_type()));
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
        const CopyPlan& plan = PlanOf(field->message_type());
        for (const Message& element : source) {
          MergeInto(element, out->AddMessage(to, field), plan);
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
  MergeInto(from, to, PlanOf(from.GetDescriptor()));
}

void CopyOwningEachPart(const Message& from, Message* to) {
  to->Clear();
  MergeOwningEachPart(from, to);
}

}  // namespace tts
}  // namespace zovoru
