#include "zovoru/tts/engine/base/message_copy.h"

#include <memory>
#include <new>

#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace zovoru {
namespace tts {
namespace {

using google::protobuf::Message;

// FillLogged for a message known by its base type (swapped by its
// reflection, field by field): the message that takes
// what `to` held, and the empty one that `to` takes after a failure, made
// of its type before the log opens.
template <typename Fill>
void FillLoggedOfBase(Message* to, const Fill& fill) {
  const google::protobuf::Reflection* reflection = to->GetReflection();
  // Built before the log: the library builds a type's descriptor, a table
  // of the whole process, the first time it is asked for.
  to->GetDescriptor();
  std::unique_ptr<Message> before(to->New());
  std::unique_ptr<Message> empty(to->New());
  reflection->Swap(to, before.get());
  AllocationLog log;
  try {
    fill(*before, to);
  } catch (...) {
    log.FreeMade();
    // The empty message takes the blocks just freed and is never
    // destroyed: only its own room is given back.
    reflection->Swap(to, empty.get());
    ::operator delete(static_cast<void*>(empty.release()));
    reflection->Swap(to, before.get());
    throw;
  }
}

}  // namespace

void MergeOwningEachPart(const Message& from, Message* to) {
  if (to->GetArena() != nullptr) {
    to->MergeFrom(from);
    return;
  }
  from.GetDescriptor();
  FillLoggedOfBase(to, [&from](const Message& before, Message* into) {
    into->CopyFrom(before);
    into->MergeFrom(from);
  });
}

void CopyOwningEachPart(const Message& from, Message* to) {
  if (&from == to) return;
  if (to->GetArena() != nullptr) {
    to->CopyFrom(from);
    return;
  }
  from.GetDescriptor();
  FillLoggedOfBase(
      to, [&from](const Message&, Message* into) { into->CopyFrom(from); });
}

}  // namespace tts
}  // namespace zovoru
