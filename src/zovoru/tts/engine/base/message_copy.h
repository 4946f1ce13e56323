// Copies of messages that leave nothing owned by nobody when an allocation
// fails halfway.
//
// The protocol buffers' library copies and merges a list of messages or
// strings by making all the new elements first and counting them in the
// list only after every one is filled; its copy constructor does not free
// what it made when it throws. A failed allocation halfway through a copy
// of a message on the heap (`CopyFrom`, `MergeFrom`, `operator=`, the copy
// constructor) leaves what was made owned by nothing. These copies are the
// library's own, made inside an allocation log (AllocationLog): into a
// target that holds nothing made before, so that a copy that fails frees
// every block it made, raw, and puts the target back as it was before it
// throws the failure on.
//
//   std::unique_ptr<Utterance> utterance = OwningCopy(in);
//   CopyOwningEachPart(in, event->mutable_output());
//
// A target on an arena is copied into by the library's own copy: the arena
// owns every part it makes there.
#ifndef ZOVORU_TTS_ENGINE_BASE_MESSAGE_COPY_H_
#define ZOVORU_TTS_ENGINE_BASE_MESSAGE_COPY_H_

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/repeated_ptr_field.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>

#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace zovoru {
namespace tts {

namespace message_copy_internal {

// Runs `fill` on `to` emptied, inside an allocation log, where `fill` only
// copies into it; `to` is on the heap. What `to` held is handed to `fill`
// (as the message it was swapped into) and freed after. When `fill` throws,
// the blocks it made are freed, `to` holds what it held before, and the
// exception goes on.
template <typename MessageType, typename Fill>
void FillLogged(MessageType* to, const Fill& fill) {
  MessageType before;
  to->Swap(&before);
  AllocationLog log;
  try {
    fill(before, to);
  } catch (...) {
    // What `to` holds goes to an empty message that is never destroyed, and
    // `to` takes back what it held; then every block the work made is
    // freed, and nothing left points at them. (The swaps move pointers and
    // take no memory.)
    alignas(MessageType) unsigned char room[sizeof(MessageType)];
    MessageType* const dropped = new (room) MessageType();
    to->Swap(dropped);
    to->Swap(&before);
    log.FreeMade();
    throw;
  }
}

}  // namespace message_copy_internal

// Merges `from` into `to`, of the same type, as the library's MergeFrom
// does (singular fields set in `from` replace those of `to`, lists are
// appended, unknown fields merged). One that fails on an allocation leaves
// `to` as it was.
template <typename MessageType>
void MergeOwningEachPart(const MessageType& from, MessageType* to) {
  static_assert(std::is_base_of<google::protobuf::Message, MessageType>::value,
                "a message type");
  if (to->GetArena() != nullptr) {
    to->MergeFrom(from);
    return;
  }
  message_copy_internal::FillLogged(
      to, [&from](const MessageType& before, MessageType* into) {
        into->CopyFrom(before);
        into->MergeFrom(from);
      });
}

// The library's CopyFrom: `to` cleared, then `from` merged into it. One
// that fails on an allocation leaves `to` as it was.
template <typename MessageType>
void CopyOwningEachPart(const MessageType& from, MessageType* to) {
  static_assert(std::is_base_of<google::protobuf::Message, MessageType>::value,
                "a message type");
  if (&from == to) return;
  if (to->GetArena() != nullptr) {
    to->CopyFrom(from);
    return;
  }
  message_copy_internal::FillLogged(
      to,
      [&from](const MessageType&, MessageType* into) { into->CopyFrom(from); });
}

// The same for messages known by their base type only (of one type both),
// but that one that fails leaves `to` empty.
void MergeOwningEachPart(const google::protobuf::Message& from,
                         google::protobuf::Message* to);
void CopyOwningEachPart(const google::protobuf::Message& from,
                        google::protobuf::Message* to);

// Builds, once for each type, every table of the library that work on a message
// of `root`'s type and of the types in it may build the first time it asks: the
// generated factory's entry for each type (and with it the descriptors and
// reflection of its file), each field linked to its type, the extensions
// declared in the types, the library's empty set of unknown fields. These are
// tables of the whole process, which work inside an allocation log must not
// make: a log that fails would free them while the library still holds them.
// Called before a log opens (it may be called inside one: what it builds enters
// no log); refusals of the load scopes are suspended while it builds. The
// library's own copy, merge and swap of a type known here read none of these
// tables (only the default instances of the generated types, made before main),
// so OwningCopy and the typed copies and merges need none.
void LinkFieldTypes(const google::protobuf::Descriptor* root);
// The same for the type of `message`, whose descriptor (built on the first
// ask for it, with its file's reflection) is asked for as the tables are.
void LinkFieldTypes(const google::protobuf::Message& message);

// Runs `fill` on `to` inside an allocation log: work of the library that
// may throw halfway and leave what it made owned by nothing (a copy, a
// merge, a parse into `to`). `fill` may put into `to` only what it makes,
// and may leave nothing it makes anywhere else (what must outlive it is
// made under AllocationLog::Paused: a lookup of a type by name, and the
// linking of a type it finds outside the types of `to`, LinkFieldTypes).
// The types of `to` are linked before the log opens. When it throws, `to` is
// left empty, all it owned is freed and so is every other block `fill` made;
// the exception goes on. On an arena, `fill` runs on `to` as it is: the arena
// owns what it makes there.
void FillOwningEachPart(
    google::protobuf::Message* to,
    const std::function<void(google::protobuf::Message*)>& fill);

// As above for a message of a type known here, which `fill` finds empty:
// what `to` held is freed once `fill` returns, and kept when it throws, as
// `to` is put back as it was.
template <typename MessageType, typename Fill,
          typename = std::enable_if_t<!std::is_abstract<MessageType>::value>>
void FillOwningEachPart(MessageType* to, const Fill& fill) {
  if (to->GetArena() != nullptr) {
    fill(to);
    return;
  }
  // What `fill` may build in the library's tables (a parse asks for the
  // factory's entries of the types it makes), built before the log.
  LinkFieldTypes(*to);
  message_copy_internal::FillLogged(
      to, [&fill](const MessageType&, MessageType* into) { fill(into); });
}

// A copy of `from` made new on the heap by the library's copy constructor;
// one that fails on an allocation frees all it made before it throws the
// failure on.
template <typename MessageType>
std::unique_ptr<MessageType> OwningCopy(const MessageType& from) {
  static_assert(std::is_base_of<google::protobuf::Message, MessageType>::value,
                "a message type");
  AllocationLog log;
  try {
    return std::unique_ptr<MessageType>(new MessageType(from));
  } catch (...) {
    log.FreeMade();
    throw;
  }
}

// Adds an element to `list` as its Add() does, the list's room taken first
// (twice what it had when it is full, as the library grows a list): the
// library makes a new element before it grows the list for it, and a
// growth that fails on an allocation leaves the element owned by nothing.
template <typename Element>
Element* AddOwned(google::protobuf::RepeatedPtrField<Element>* list) {
  if (list->size() == list->Capacity()) {
    list->Reserve(std::max(4, 2 * list->Capacity()));
  }
  return list->Add();
}

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_BASE_MESSAGE_COPY_H_
