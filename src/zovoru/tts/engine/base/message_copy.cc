#include "zovoru/tts/engine/base/message_copy.h"

#include <memory>
#include <new>

#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace zovoru {
namespace tts {
namespace {

using google::protobuf::Message;

// Runs `fill`, a copy into `to` (on the heap), inside an allocation log,
// for a message known by its base type. When it throws, `to` is left
// empty: what it owns (what it held before and what the copy counted in
// it) goes to an empty message of its type, made before the log opens, and
// is freed with it; then every other block the copy made, which nothing
// owns.
template <typename Fill>
void FillLoggedOfBase(Message* to, const Fill& fill) {
  // Built before the log: the library builds a type's descriptor, a table
  // of the whole process, the first time it is asked for.
  to->GetDescriptor();
  std::unique_ptr<Message> taker(to->New());
  AllocationLog log;
  try {
    fill(to);
  } catch (...) {
    to->GetReflection()->Swap(to, taker.get());
    taker.reset();
    log.FreeMade();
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
  FillLoggedOfBase(to, [&from](Message* into) { into->MergeFrom(from); });
}

void CopyOwningEachPart(const Message& from, Message* to) {
  if (&from == to) return;
  if (to->GetArena() != nullptr) {
    to->CopyFrom(from);
    return;
  }
  from.GetDescriptor();
  FillLoggedOfBase(to, [&from](Message* into) { into->CopyFrom(from); });
}

}  // namespace tts
}  // namespace zovoru
