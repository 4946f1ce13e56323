#include "zovoru/tts/engine/base/message_copy.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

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
using google::protobuf::MessageFactory;
using google::protobuf::UnknownFieldSet;

namespace {

// Links `field` to its type (its file and the type's file built, the
// default of an enumeration found) and queues the message type it holds.
void LinkField(const FieldDescriptor* field,
               std::vector<const Descriptor*>* pending) {
  // The first look at a field's type links it.
  field->type();
  if (field->message_type() != nullptr) {
    pending->push_back(field->message_type());
  }
}

}  // namespace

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
    // Tables of the whole process, built once: never refused halfway, and
    // never entered in a log open on this thread (this may be called
    // inside work that is undone), which would free them with that work.
    LoadRefusalsSuspended suspended;
    AllocationLog::Paused paused;
    static std::mutex* const mutex = new std::mutex;
    static std::set<const Descriptor*>* const linked =
        new std::set<const Descriptor*>;
    std::lock_guard<std::mutex> lock(*mutex);
    if (linked->count(root) == 0) {
      MessageFactory* const factory = MessageFactory::generated_factory();
      // The empty set of unknown fields that the library's reflection
      // hands out for a message that has none, made on its first use.
      UnknownFieldSet::default_instance();
      std::vector<const Descriptor*> pending = {root};
      while (!pending.empty()) {
        const Descriptor* type = pending.back();
        pending.pop_back();
        if (!linked->insert(type).second) continue;
        // The factory's entry for the type, which reflection asks for to
        // make a message of a field's type (a parse does): the first ask
        // for a type of a file enters every type of the file in the
        // factory's map, and builds the file's descriptors and reflection
        // (and, the first time of all, the pool's own). A type of another
        // pool has no entry.
        factory->GetPrototype(type);
        for (int i = 0; i < type->field_count(); ++i) {
          LinkField(type->field(i), &pending);
        }
        // The extensions declared in the type. (Those of the type,
        // wherever declared, are looked up by name in a parse, whose
        // finder links what it finds, and by number only in a walk of a
        // message's fields by reflection, which no logged work makes.)
        for (int i = 0; i < type->extension_count(); ++i) {
          LinkField(type->extension(i), &pending);
        }
      }
    }
  }
  recent[next] = root;
  next = (next + 1) % kRecent;
}

void LinkFieldTypes(const Message& message) {
  const Descriptor* type;
  {
    // The first ask for the descriptor of a generated type builds the
    // descriptors and reflection of its file.
    LoadRefusalsSuspended suspended;
    AllocationLog::Paused paused;
    type = message.GetDescriptor();
  }
  LinkFieldTypes(type);
}

void FillOwningEachPart(Message* to,
                        const std::function<void(Message*)>& fill) {
  // What is made on an arena is the arena's, which frees it whatever stops
  // the work.
  if (to->GetArena() != nullptr) {
    fill(to);
    return;
  }
  // The swap below reads the fields' types through the library's tables,
  // and `fill` may ask for more of them: built before the log, which must
  // not hold blocks of those tables.
  LinkFieldTypes(*to);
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
