// The bases of the pipeline engine's stages.
//
// SingleSourceInputStream is an input stream with one upstream, set by
// Connect (a second connection is refused). ProtoInputStream<In, Out> builds on
// it: each Read pulls one object from the upstream, checks that it is a
// MessageObject<In>, hands the record to a hook and wraps the hook's new Out
// record in a new MessageObject<Out> for the next stage.
//
//   class Upcase : public ProtoInputStream<Sentence, Sentence> {
//    public:
//     std::unique_ptr<Sentence> ProcessProto(const Sentence& in) override;
//   };
//
// A subclass overrides exactly one hook: ProcessProto, or UpdateProto with
// use_update_hook_ set by its constructor. A hook returns a new record, or
// null on failure. Records are never modified once wrapped. The record that
// the input object carries beside its own (vrella::MessageBaseObject::
// beside) goes on with the output object; a hook reads it through
// input_beside().
//
// A stream is read by one thread at a time and takes no lock.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_CORE_PROTO_INPUT_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_CORE_PROTO_INPUT_STREAM_H_

#include <memory>
#include <string>
#include <utility>

#include "base/logging.h"
#include "strings/strcat.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/vrella3/core/object.h"
#include "zovoru/vrella3/core/res.h"
#include "zovoru/vrella3/pipeline/message_object.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace zovoru {
namespace tts {

class SingleSourceInputStream : public vrella::InputStream {
 public:
  SingleSourceInputStream();
  ~SingleSourceInputStream() override;

  // Stores the upstream; success. A second upstream is refused
  // (STREAM_NOT_CONNECTABLE, the first stays): the stage reads one stream.
  // Close does not reach the upstream.
  Res Connect(const std::shared_ptr<vrella::InputStream>& input) override;
  // INITIALIZATION_ERROR while no upstream is connected.
  Res CheckInputs() const override;

 protected:
  // Reads one object from the upstream into *object. When no upstream was
  // ever connected: an ERROR record and INITIALIZATION_ERROR, so a pipeline
  // that forgot a connection fails instead of crashing.
  Res ReadSource(std::shared_ptr<const vrella::Object>* object);

  // The upstream; null until connected.
  std::shared_ptr<vrella::InputStream> source_;
};

template <typename In, typename Out>
class ProtoInputStream : public SingleSourceInputStream {
 public:
  typedef vrella::MessageObject<In> InputObject;
  typedef vrella::MessageObject<Out> OutputObject;

  // The typed read. *object first receives the upstream's object; on
  // success it is replaced by the new output object. A negative upstream
  // status is returned unchanged (no hook runs); an object that is not an
  // InputObject gives UNEXPECTED_INPUT; a hook that returns no record gives
  // TTS_RUNTIME_ERROR. The stream stays usable after every failure.
  Res Read(std::shared_ptr<const vrella::Object>* object) override;

  // Reads one object from the upstream into *object and points *proto at its
  // In record, valid while *object holds it. For subclasses that gather
  // several records themselves.
  Res ReadInputProto(std::shared_ptr<const vrella::Object>* object,
                     const In** proto);

  // The hooks: a new Out record made from `in`, or null on failure. The
  // defaults make nothing.
  virtual std::unique_ptr<Out> ProcessProto(const In& /*in*/) {
    return nullptr;
  }
  virtual std::unique_ptr<Out> UpdateProto(const In& /*in*/) { return nullptr; }

 protected:
  // Runs the hook on `in` and replaces *object, the object that `in` came
  // in (`in` may live in it), by the output object made of the hook's
  // record, carrying what the input object carried beside its record;
  // TTS_RUNTIME_ERROR when the hook makes no record.
  Res Publish(const In& in, std::shared_ptr<const vrella::Object>* object);

  // The update hook run on `in`, which came with `*beside` beside it, as
  // Publish runs it; `*beside` becomes what the updated record carries.
  // For a subclass that hands its records on itself.
  std::unique_ptr<Out> UpdateBeside(
      const In& in, std::shared_ptr<const google::protobuf::Message>* beside) {
    input_beside_ = beside->get();
    std::unique_ptr<Out> out = UpdateProto(in);
    input_beside_ = nullptr;
    *beside = BesideAfter(std::move(*beside));
    return out;
  }

  // While a hook runs: the record that its input object carries beside the
  // input record, or null.
  const google::protobuf::Message* input_beside() const {
    return input_beside_;
  }

  // What the output object of the hook that just ran carries beside its
  // record, given what the input object carried: by default the same.
  virtual std::shared_ptr<const google::protobuf::Message> BesideAfter(
      std::shared_ptr<const google::protobuf::Message> beside) {
    return beside;
  }

  // Set by subclasses that override UpdateProto.
  bool use_update_hook_ = false;

 private:
  const google::protobuf::Message* input_beside_ = nullptr;
};

template <typename In, typename Out>
Res ProtoInputStream<In, Out>::ReadInputProto(
    std::shared_ptr<const vrella::Object>* object, const In** proto) {
  Res res = ReadSource(object);
  if (res.code() < 0) return res;
  const InputObject* typed = dynamic_cast<const InputObject*>(object->get());
  if (typed == nullptr) {
    const std::string stream_name = name();
    const std::string type_name = In().GetTypeName();
    LOG(ERROR) << stream_name << " didn't receive " << type_name
               << " input. Does this proto type match the output type of the "
               << "stream feeding into " << stream_name << "?";
    return Res(vrella::UNEXPECTED_INPUT,
               StrCat(stream_name, " didn't receive ", type_name, " input"));
  }
  *proto = &typed->proto();
  return Res();
}

template <typename In, typename Out>
Res ProtoInputStream<In, Out>::Read(
    std::shared_ptr<const vrella::Object>* object) {
  const In* in = nullptr;
  Res res = ReadInputProto(object, &in);
  if (res.code() < 0) return res;
  return Publish(*in, object);
}

template <typename In, typename Out>
Res ProtoInputStream<In, Out>::Publish(
    const In& in, std::shared_ptr<const vrella::Object>* object) {
  std::shared_ptr<const google::protobuf::Message> beside =
      vrella::BesideOf(object->get());
  input_beside_ = beside.get();
  std::unique_ptr<Out> out =
      use_update_hook_ ? UpdateProto(in) : ProcessProto(in);
  input_beside_ = nullptr;
  if (out == nullptr) {
    return Res(TTS_RUNTIME_ERROR, StrCat(name(), ": Failed to process proto!"));
  }
  *object = std::make_shared<const OutputObject>(
      std::move(out), BesideAfter(std::move(beside)));
  return Res();
}

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_CORE_PROTO_INPUT_STREAM_H_
