/*
 * Drives small ProtoInputStream subclasses from a ScriptedStream that hands out queued objects and
 * statuses, and checks what Read returns. Each test queues its input, connects a stage and reads
 * through it. The input is a ConnectionDef whose `from` text is copied into the output StreamDef,
 * so a result can be traced to the object it came from. The call counter of NamingStream shows
 * whether the hook ran at all.
 */
#include "zovoru/tts/engine/pipeline/core/proto_input_stream.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/vrella3/pipeline/pipeline.pb.h"
#include "zovoru/vrella3/pipeline/scripted_stream_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using vrella::ConnectionDef;
using vrella::MessageObject;
using vrella::Object;
using vrella::StreamDef;
using vrella::ThreadDef;
using vrella::testing::ScriptedStream;

// Makes an input object with nothing beside its record.
std::shared_ptr<const Object> Connection(const std::string& from) {
  auto record = std::make_unique<ConnectionDef>();
  record->set_from(from);
  return std::make_shared<const MessageObject<ConnectionDef>>(
      std::move(record));
}

// Names a stream after the connection's source; fails on "fail".
class NamingStream : public ProtoInputStream<ConnectionDef, StreamDef> {
 public:
  // With `update` true, Read calls UpdateProto, which this class leaves at the default that
  // returns null; a subclass has to override it to get a record.
  explicit NamingStream(bool update = false) { use_update_hook_ = update; }

  std::unique_ptr<StreamDef> ProcessProto(const ConnectionDef& in) override {
    // Counted before the failure check, so a call that returns null counts too.
    ++calls;
    if (in.from() == "fail") return nullptr;
    auto out = std::make_unique<StreamDef>();
    out->set_name(in.from());
    return out;
  }

  int calls = 0;
};

// Overrides the update hook only.
class UpdatingStream : public ProtoInputStream<ConnectionDef, StreamDef> {
 public:
  // ProcessProto keeps its default here, so a record can come only from UpdateProto.
  UpdatingStream() { use_update_hook_ = true; }
  std::unique_ptr<StreamDef> UpdateProto(const ConnectionDef& in) override {
    auto out = std::make_unique<StreamDef>();
    out->set_classname(in.from());
    return out;
  }
};

// The pointer form of dynamic_cast gives null for a null object as well as for another type, so
// both yield the placeholder and the expectation fails with readable text.
std::string NameOf(const std::shared_ptr<const Object>& object) {
  auto* typed = dynamic_cast<const MessageObject<StreamDef>*>(object.get());
  return typed == nullptr ? "<not a StreamDef>" : typed->proto().name();
}

TEST(ProtoInputStreamTest, ProcessesEachRecordUntilTheEnd) {
  auto upstream = std::make_shared<ScriptedStream>();
  upstream->AddObject(Connection("a"));
  upstream->AddObject(Connection("b"));
  NamingStream stream;
  ASSERT_EQ(stream.Connect(upstream).code(), 0);

  std::shared_ptr<const Object> object;
  ASSERT_EQ(stream.Read(&object).code(), 0);
  EXPECT_EQ(NameOf(object), "a");
  EXPECT_EQ(dynamic_cast<const vrella::MessageBaseObject&>(*object)
                .message()
                .GetTypeName(),
            "vrella.StreamDef");
  ASSERT_EQ(stream.Read(&object).code(), 0);
  EXPECT_EQ(NameOf(object), "b");
  // The end of the script takes the same early return as a failed read: the hook is not run, and
  // `calls` stays at 2.
  EXPECT_EQ(stream.Read(&object).code(), vrella::END_OF_STREAM);
  EXPECT_EQ(stream.calls, 2);
}

TEST(ProtoInputStreamTest, OutputReplacesTheInputObject) {
  auto upstream = std::make_shared<ScriptedStream>();
  std::shared_ptr<const Object> input = Connection("a");
  // A weak pointer does not keep the input alive. The test's own reference is moved into the
  // upstream below; a strong one kept here would stop `watch` from ever expiring.
  std::weak_ptr<const Object> watch = input;
  upstream->AddObject(std::move(input));
  NamingStream stream;
  stream.Connect(upstream);
  std::shared_ptr<const Object> object;
  ASSERT_EQ(stream.Read(&object).code(), 0);
  // Publish has assigned the output over *object, which dropped the last reference to the input.
  EXPECT_TRUE(watch.expired());
}

// What an input object carries beside its record goes on with the record
// made from it, through either hook, and the hook sees it while it runs;
// an object that carries nothing hands on nothing.
TEST(ProtoInputStreamTest, WhatTravelsBesideTheRecordGoesOn) {
  // The checks below compare addresses, so an empty record is enough and both rounds can share it.
  auto beside = std::make_shared<const ThreadDef>();
  for (const bool update : {false, true}) {
    SCOPED_TRACE(update);
    auto upstream = std::make_shared<ScriptedStream>();
    auto record = std::make_unique<ConnectionDef>();
    record->set_from("a");
    upstream->AddObject(std::make_shared<const MessageObject<ConnectionDef>>(
        std::move(record), beside));
    // Read second, so that a pointer left over from the first object would show up.
    upstream->AddObject(Connection("b"));
    // Records what the hook sees beside its input.
    class SeeingStream : public NamingStream {
     public:
      explicit SeeingStream(bool update) : NamingStream(update) {}
      // Forwards to the override below, so that both values of the flag record what was seen and
      // make the same output.
      std::unique_ptr<StreamDef> UpdateProto(const ConnectionDef& in) override {
        return ProcessProto(in);
      }
      std::unique_ptr<StreamDef> ProcessProto(
          const ConnectionDef& in) override {
        seen.push_back(input_beside());
        // The qualified name bypasses virtual dispatch; a plain call would come back to this
        // override without end.
        return NamingStream::ProcessProto(in);
      }
      std::vector<const google::protobuf::Message*> seen;
    } stream(update);
    stream.Connect(upstream);
    std::shared_ptr<const Object> object;
    ASSERT_EQ(stream.Read(&object).code(), 0);
    EXPECT_EQ(NameOf(object), "a");
    // Compares pointers: the output carries the very same record, not an equal copy.
    EXPECT_EQ(vrella::BesideOf(object.get()), beside);
    ASSERT_EQ(stream.Read(&object).code(), 0);
    EXPECT_EQ(NameOf(object), "b");
    EXPECT_EQ(vrella::BesideOf(object.get()), nullptr);
    EXPECT_THAT(stream.seen, ::testing::ElementsAre(beside.get(), nullptr));
  }
}

TEST(ProtoInputStreamTest, WrongOrMissingObjectIsUnexpectedInput) {
  auto upstream = std::make_shared<ScriptedStream>();
  upstream->AddObject(std::make_shared<const MessageObject<ThreadDef>>(
      std::make_unique<ThreadDef>()));
  // A successful read that delivers null: the cast in ReadInputProto yields null for it, so it
  // ends in the same error as the wrong type before it.
  upstream->AddObject(nullptr);
  upstream->AddObject(Connection("a"));
  NamingStream stream;
  stream.set_name("namer");
  stream.Connect(upstream);

  std::shared_ptr<const Object> object;
  // One pass for each bad object, with a fresh capture each time, so the second cannot pass on the
  // first one's log.
  for (int i = 0; i < 2; ++i) {
    ::testing::internal::CaptureStderr();
    Res res = stream.Read(&object);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(res.code(), vrella::UNEXPECTED_INPUT);
    EXPECT_EQ(res.message(), "namer didn't receive vrella.ConnectionDef input");
    EXPECT_THAT(log, HasSubstr("namer didn't receive vrella.ConnectionDef "
                               "input. Does this proto type match the output "
                               "type of the stream feeding into namer?\n"));
  }
  // The stream stays usable.
  ASSERT_EQ(stream.Read(&object).code(), 0);
  EXPECT_EQ(NameOf(object), "a");
  // Only the third object got as far as the hook.
  EXPECT_EQ(stream.calls, 1);
}

TEST(ProtoInputStreamTest, HookFailureIsRuntimeError) {
  auto upstream = std::make_shared<ScriptedStream>();
  // A reference is kept here so that the object can be compared after the read.
  std::shared_ptr<const Object> failing = Connection("fail");
  upstream->AddObject(failing);
  upstream->AddObject(Connection("b"));
  NamingStream stream;
  stream.set_name("namer");
  stream.Connect(upstream);

  std::shared_ptr<const Object> object;
  Res res = stream.Read(&object);
  EXPECT_EQ(res.code(), TTS_RUNTIME_ERROR);
  EXPECT_EQ(res.message(), "namer: Failed to process proto!");
  // Publish returns before it assigns *object when the hook makes nothing, so the caller still
  // holds the input.
  EXPECT_EQ(object, failing);
  ASSERT_EQ(stream.Read(&object).code(), 0);
  EXPECT_EQ(NameOf(object), "b");
}

TEST(ProtoInputStreamTest, UpdateHookIsChosenByTheFlag) {
  auto upstream = std::make_shared<ScriptedStream>();
  upstream->AddObject(Connection("a"));
  UpdatingStream updating;
  updating.Connect(upstream);
  std::shared_ptr<const Object> object;
  ASSERT_EQ(updating.Read(&object).code(), 0);
  auto* typed = dynamic_cast<const MessageObject<StreamDef>*>(object.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->proto().classname(), "a");

  // The flag set, but only ProcessProto overridden: nothing is made.
  upstream->AddObject(Connection("b"));
  // Shares the upstream with `updating`, which has already taken "a", so this stage reads "b".
  NamingStream misconfigured(/*update=*/true);
  misconfigured.Connect(upstream);
  EXPECT_EQ(misconfigured.Read(&object).code(), TTS_RUNTIME_ERROR);
  // Zero calls show that Read does not fall back to ProcessProto when UpdateProto returns null.
  EXPECT_EQ(misconfigured.calls, 0);
}

TEST(ProtoInputStreamTest, NegativeUpstreamStatusPassesUnchanged) {
  auto upstream = std::make_shared<ScriptedStream>();
  // The message is one that the stage never produces itself, so finding it again shows that the
  // whole Res was passed on, not only its code.
  upstream->AddStatus(Res(vrella::STREAM_CANCELED, "stop"));
  NamingStream stream;
  stream.Connect(upstream);
  std::shared_ptr<const Object> object;
  Res res = stream.Read(&object);
  EXPECT_EQ(res.code(), vrella::STREAM_CANCELED);
  EXPECT_EQ(res.message(), "stop");
  EXPECT_EQ(stream.calls, 0);
}

// The two upstreams hold differently named objects, so the name that comes out tells which one the
// stage reads.
TEST(ProtoInputStreamTest,
     SecondConnectionIsRefusedAndCloseLeavesUpstreamOpen) {
  auto first = std::make_shared<ScriptedStream>();
  first->AddObject(Connection("first"));
  auto second = std::make_shared<ScriptedStream>();
  second->AddObject(Connection("second"));
  NamingStream stream;
  stream.set_name("stage");
  EXPECT_EQ(stream.CheckInputs().code(), vrella::INITIALIZATION_ERROR);
  EXPECT_EQ(stream.CheckInputs().message(),
            "Stream 'stage' has no input connected");
  ASSERT_EQ(stream.Connect(first).code(), 0);
  EXPECT_EQ(stream.CheckInputs().code(), 0);
  const Res refused = stream.Connect(second);
  EXPECT_EQ(refused.code(), vrella::STREAM_NOT_CONNECTABLE);
  EXPECT_EQ(refused.message(),
            "Stream 'stage' takes one input and is already connected");
  std::shared_ptr<const Object> object;
  ASSERT_EQ(stream.Read(&object).code(), 0);
  EXPECT_EQ(NameOf(object), "first");
  // The refused upstream was never read, not even once and discarded.
  EXPECT_EQ(second->reads(), 0);
  EXPECT_EQ(stream.Close().code(), 0);
  EXPECT_EQ(first->closes(), 0);
}

TEST(ProtoInputStreamTest, UnconnectedStreamFailsWithoutCrashing) {
  NamingStream stream;
  stream.set_name("lonely");
  std::shared_ptr<const Object> object;
  ::testing::internal::CaptureStderr();
  Res res = stream.Read(&object);
  // Matches only the end, since the logger may write a prefix before the message.
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              EndsWith("Stream 'lonely' has no input connected\n"));
  EXPECT_EQ(res.code(), vrella::INITIALIZATION_ERROR);
  EXPECT_EQ(res.message(), "Stream 'lonely' has no input connected");
  // The missing upstream is noticed before anything is stored, so the caller's pointer stays null.
  EXPECT_EQ(object, nullptr);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
