// Copies of messages that own each part before they fill it.
//
// The protocol buffers' library copies and merges a list of messages or
// strings by making all the new elements first and counting them in the
// list only after every one is filled; its copy constructor does not free
// what it made when it throws. A failed allocation halfway through a copy
// of a message on the heap (`CopyFrom`, `MergeFrom`, `operator=`, the copy
// constructor) leaves what was made owned by nothing. These copies take
// the room of each list first and add each element to it, owned, before
// they fill it: a copy that fails on an allocation throws the failure on
// and leaves its target holding what was copied so far, which the target's
// owner frees, and nothing else.
//
//   std::unique_ptr<Utterance> utterance = OwningCopy(in);
//   CopyOwningEachPart(in, event->mutable_output());
//
// A message type whose lists are all of numbers (and whose messages are
// such, all the way down) is copied by the library's own merge, which owns
// each part as it makes it; so are the elements of a list of such
// messages. Only the messages that hold lists of messages or strings are
// walked field by field.
#ifndef ZOVORU_TTS_ENGINE_BASE_MESSAGE_COPY_H_
#define ZOVORU_TTS_ENGINE_BASE_MESSAGE_COPY_H_

#include <google/protobuf/message.h>
#include <google/protobuf/repeated_ptr_field.h>

#include <algorithm>
#include <memory>

namespace zovoru {
namespace tts {

// Merges `from` into `to`, of the same type, as the library's MergeFrom
// does (singular fields set in `from` replace those of `to`, lists are
// appended, unknown fields merged), each part owned by `to` before it is
// filled.
void MergeOwningEachPart(const google::protobuf::Message& from,
                         google::protobuf::Message* to);

// Clears `to`, then merges `from` into it as above: the library's CopyFrom.
// `from` and `to` are not the same message.
void CopyOwningEachPart(const google::protobuf::Message& from,
                        google::protobuf::Message* to);

// A copy of `from` made new on the heap; one that fails on an allocation
// frees all it made before it throws the failure on.
template <typename MessageType>
std::unique_ptr<MessageType> OwningCopy(const MessageType& from) {
  auto copy = std::make_unique<MessageType>();
  MergeOwningEachPart(from, copy.get());
  return copy;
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
