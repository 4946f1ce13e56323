// The pipeline object that carries one message record between stages.
//
// The object owns its record and never changes it: every reader sees it as
// constant, so objects are shared between stages and threads without locks.
// A stage that changes a record works on a copy and hands on a new object.
//
// Beside its record an object may carry a second record of the pipeline's
// own (`beside()`): what a stage tells the stages behind it about the
// record, which is no part of the record. The stage that makes an object
// sets it; the typed stages hand it on with every record they make from
// this one. It is shared, never changed, and never written out with the
// record.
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
  // The record carried beside it; null when there is none.
  const std::shared_ptr<const google::protobuf::Message>& beside() const {
    return beside_;
  }

 protected:
  explicit MessageBaseObject(
      std::shared_ptr<const google::protobuf::Message> beside = nullptr)
      : beside_(std::move(beside)) {}

 private:
  const std::shared_ptr<const google::protobuf::Message> beside_;
};

// The record carried beside `object`, when it is a message object that
// carries one; else null.
inline std::shared_ptr<const google::protobuf::Message> BesideOf(
    const Object* object) {
  const auto* message = dynamic_cast<const MessageBaseObject*>(object);
  return message == nullptr ? nullptr : message->beside();
}

template <typename T>
class MessageObject : public MessageBaseObject {
 public:
  // Takes over the record, which must not be null, and carries `beside`
  // with it.
  explicit MessageObject(
      std::unique_ptr<T> message,
      std::shared_ptr<const google::protobuf::Message> beside = nullptr)
      : MessageBaseObject(std::move(beside)), message_(std::move(message)) {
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
