// The pipeline object that carries one message record between stages.
//
// The object owns its record and never changes it: every reader sees it as
// constant, so objects are shared between stages and threads without locks.
// A stage that changes a record works on a copy and hands on a new object.
//
//   auto object = std::make_shared<const vrella::MessageObject<Utterance>>(
//       std::move(utterance));
//   auto* typed =
//       dynamic_cast<const vrella::MessageObject<Utterance>*>(object.get());
//   if (typed != nullptr) Use(typed->proto());
#ifndef ZOVORU_VRELLA3_PIPELINE_MESSAGE_OBJECT_H_
#define ZOVORU_VRELLA3_PIPELINE_MESSAGE_OBJECT_H_

#include <google/protobuf/message.h>

#include <memory>
#include <utility>

#include "base/logging.h"
#include "zovoru/vrella3/core/object.h"

namespace vrella {

// Any message object, whatever its record type.
class MessageBaseObject : public Object {
 public:
  // The wrapped record.
  virtual const google::protobuf::Message& message() const = 0;
};

template <typename T>
class MessageObject : public MessageBaseObject {
 public:
  // Takes over the record, which must not be null.
  explicit MessageObject(std::unique_ptr<T> message)
      : message_(std::move(message)) {
    CHECK(message_ != nullptr) << "A message object needs a record";
  }
  // Takes over a newly allocated record.
  explicit MessageObject(T* message)
      : MessageObject(std::unique_ptr<T>(message)) {}
  MessageObject(const MessageObject&) = delete;
  MessageObject& operator=(const MessageObject&) = delete;

  const google::protobuf::Message& message() const override {
    return *message_;
  }
  // The record with its own type.
  const T& proto() const { return *message_; }

 private:
  const std::unique_ptr<T> message_;
};

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_PIPELINE_MESSAGE_OBJECT_H_
