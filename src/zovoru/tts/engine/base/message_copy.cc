#include "zovoru/tts/engine/base/message_copy.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/repeated_field.h>
#include <google/protobuf/unknown_field_set.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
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

struct CopyPlan;

// A field of a type that a copy looks at, with the plan of the type of its
// messages once a copy has looked it up.
struct FieldPlan {
  const FieldDescriptor* field = nullptr;
  mutable std::atomic<const CopyPlan*> plan{nullptr};
};

// What a copy of a message of one type looks at. The types of its messages
// are looked at only when a message of theirs is copied: the library
// builds a field's type the first time it is asked for.
struct CopyPlan {
  // The library's merge owns each part of every message of the type: it
  // has no message and no list of messages or strings (nor such an
  // extension that its pool knows).
  bool own_merge_owns = false;
  // The type may hold extensions that its pool does not tell: every
  // message of it is walked field by field.
  bool walked_always = false;
  // Its lists of messages or strings, extensions among them: where each of
  // a message is empty, the library's merge of it owns each part...
  std::vector<FieldPlan> lists;
  // ... when the messages set in it are such messages too.
  std::vector<FieldPlan> messages;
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
  std::vector<const FieldDescriptor*> fields;
  FieldsOf(type, &fields);
  size_t lists = 0;
  size_t messages = 0;
  for (const FieldDescriptor* field : fields) {
    const bool message = field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE;
    if (field->is_repeated()) {
      lists += message || field->cpp_type() == FieldDescriptor::CPPTYPE_STRING;
    } else {
      messages += message;
    }
  }
  CopyPlan plan;
  plan.walked_always = type->extension_range_count() > 0 &&
                       type->file()->pool() != DescriptorPool::generated_pool();
  plan.own_merge_owns = !plan.walked_always && lists == 0 && messages == 0;
  // Made at their sizes: their entries are not moved.
  plan.lists = std::vector<FieldPlan>(lists);
  plan.messages = std::vector<FieldPlan>(messages);
  lists = 0;
  messages = 0;
  for (const FieldDescriptor* field : fields) {
    const bool message = field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE;
    if (field->is_repeated()) {
      if (message || field->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
        plan.lists[lists++].field = field;
      }
    } else if (message) {
      plan.messages[messages++].field = field;
    }
  }
  // Node-based: a plan stays where it is as others are added.
  return plans->emplace(type, std::move(plan)).first->second;
}

// The plan of the type of `message`, one of the messages of the field of
// `entry` (null for a field that its type's plan does not name: an
// extension of a pool of its own).
const CopyPlan& PlanOfMessage(const FieldPlan* entry, const Message& message) {
  if (entry == nullptr) return PlanOf(message.GetDescriptor());
  const CopyPlan* plan = entry->plan.load(std::memory_order_acquire);
  if (plan == nullptr) {
    plan = &PlanOf(message.GetDescriptor());
    entry->plan.store(plan, std::memory_order_release);
  }
  return *plan;
}

// The entry of `field` in `entries`, or null.
const FieldPlan* EntryOf(const std::vector<FieldPlan>& entries,
                         const FieldDescriptor* field) {
  for (const FieldPlan& entry : entries) {
    if (entry.field == field) return &entry;
  }
  return nullptr;
}

// Whether the library's merge of `message`, of the type of `plan`, owns each
// part as it makes it: no list of messages or strings in it, nor in the
// messages set in it, is filled.
bool OwnMergeOwns(const Message& message, const CopyPlan& plan) {
  if (plan.own_merge_owns) return true;
  if (plan.walked_always) return false;
  const Reflection* reflection = message.GetReflection();
  for (const FieldPlan& list : plan.lists) {
    if (reflection->FieldSize(message, list.field) > 0) return false;
  }
  for (const FieldPlan& entry : plan.messages) {
    if (!reflection->HasField(message, entry.field)) continue;
    const Message& held = reflection->GetMessage(message, entry.field);
    if (!OwnMergeOwns(held, PlanOfMessage(&entry, held))) return false;
  }
  return true;
}

void MergeFieldByField(const Message& from, const CopyPlan& plan, Message* to);

// Merges `from`, of the type of `plan`, into `to` by the library's merge
// where it owns each part, else field by field.
void MergeInto(const Message& from, const CopyPlan& plan, Message* to) {
  if (OwnMergeOwns(from, plan)) {
    to->MergeFrom(from);
  } else {
    MergeFieldByField(from, plan, to);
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

void MergeFieldByField(const Message& from, const CopyPlan& plan, Message* to) {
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
          {
            const Message& held = in->GetMessage(from, field);
            MergeInto(held, PlanOfMessage(EntryOf(plan.messages, field), held),
                      out->MutableMessage(to, field));
          }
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
        if (source.empty()) break;
        const CopyPlan& elements =
            PlanOfMessage(EntryOf(plan.lists, field), source.Get(0));
        for (const Message& element : source) {
          MergeInto(element, elements, out->AddMessage(to, field));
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
  MergeInto(from, PlanOf(from.GetDescriptor()), to);
}

void CopyOwningEachPart(const Message& from, Message* to) {
  to->Clear();
  MergeOwningEachPart(from, to);
}

}  // namespace tts
}  // namespace zovoru
