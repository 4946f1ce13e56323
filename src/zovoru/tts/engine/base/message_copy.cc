#include "zovoru/tts/engine/base/message_copy.h"

#include <google/protobuf/descriptor.h>

#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace zovoru {
namespace tts {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

void LinkFieldTypes(const Descriptor* root) {
  // The types this thread linked last, looked at first: a copy or a parse
  // asks for one of a few types over and over.
  constexpr int kRecent = 8;
  static thread_local const Descriptor* recent[kRecent] = {};
  static thread_local int next = 0;
  for (const Descriptor* type : recent) {
    if (type == root) return;
  }
  {
    static std::mutex* const mutex = new std::mutex;
    static std::set<const Descriptor*>* const linked =
        new std::set<const Descriptor*>;
    std::lock_guard<std::mutex> lock(*mutex);
    if (linked->count(root) == 0) {
      // Tables of the whole process, built once: never refused halfway.
      LoadRefusalsSuspended suspended;
      std::vector<const Descriptor*> pending = {root};
      while (!pending.empty()) {
        const Descriptor* type = pending.back();
        pending.pop_back();
        if (!linked->insert(type).second) continue;
        for (int i = 0; i < type->field_count(); ++i) {
          const FieldDescriptor* field = type->field(i);
          // The first look at a field's type links it.
          if (field->message_type() != nullptr) {
            pending.push_back(field->message_type());
          }
        }
      }
    }
  }
  recent[next] = root;
  next = (next + 1) % kRecent;
}

void FillOwningEachPart(Message* to,
                        const std::function<void(Message*)>& fill) {
  // What is made on an arena is the arena's, which frees it whatever stops
  // the work.
  if (to->GetArena() != nullptr) {
    fill(to);
    return;
  }
  // The swap below reads the fields' types through the library's tables:
  // linked before the log, which must not hold blocks of those tables.
  LinkFieldTypes(to->GetDescriptor());
  std::unique_ptr<Message> taker(to->New());
  AllocationLog log;
  try {
    fill(to);
  } catch (...) {
    // What `to` owns (what it held before and what the work counted in it)
    // goes to the empty message and is freed with it; what is left in the
    // log is what nothing owns. The swap of two messages on the heap moves
    // pointers and takes no memory.
    to->GetReflection()->UnsafeArenaSwap(to, taker.get());
    taker.reset();
    log.FreeMade();
    throw;
  }
}

void MergeOwningEachPart(const Message& from, Message* to) {
  FillOwningEachPart(to, [&from](Message* into) { into->MergeFrom(from); });
}

void CopyOwningEachPart(const Message& from, Message* to) {
  if (&from == to) return;
  // The library's CopyFrom of a message known by its base type walks both
  // messages by reflection first in this build of it (a check that `from`
  // is not a part of `to`); its Clear and MergeFrom do not.
  to->Clear();
  FillOwningEachPart(to, [&from](Message* into) { into->MergeFrom(from); });
}

}  // namespace tts
}  // namespace zovoru
