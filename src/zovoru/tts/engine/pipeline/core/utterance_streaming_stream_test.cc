/*
 * Drives UtteranceStreamingStream with a scripted upstream and a scripted stage, then checks the
 * two event type functions on their own. ScriptedChunker takes one script entry per emit hook
 * call, so a test fixes in advance what the stage answers and then compares chunks, statuses, call
 * counts and upstream reads. The failure tests look at the read after the failing one as well,
 * because the state left behind decides whether the stream retries, moves on or stays failed.
 */
#include "zovoru/tts/engine/pipeline/core/utterance_streaming_stream.h"

#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/vrella3/pipeline/scripted_stream_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;
using vrella::MessageObject;
using vrella::Object;
using vrella::testing::ScriptedStream;

constexpr int kNoChunk = -1;     // the hook returns null
constexpr int kStateUnset = -2;  // the chunk's state is left unset

// A negative id leaves the field unset, which lets a test see what becomes of an utterance without
// one.
std::shared_ptr<const Object> UtteranceObject(const std::string& filename,
                                              int64 id = -1) {
  auto utterance = std::make_unique<Utterance>();
  utterance->set_filename(filename);
  if (id >= 0) utterance->set_id(id);
  return std::make_shared<const MessageObject<Utterance>>(std::move(utterance));
}

// The reference points into the object, so it is good only while a shared pointer keeps that
// object alive.
const Utterance& AsUtterance(const std::shared_ptr<const Object>& object) {
  auto* typed = dynamic_cast<const MessageObject<Utterance>*>(object.get());
  CHECK(typed != nullptr);
  return typed->proto();
}

// Emits chunks whose states come from a script, one entry per hook call;
// each chunk's file name is the utterance's followed by "#" and the number
// of chunks emitted so far. Bypasses utterances named "bypass".
class ScriptedChunker : public UtteranceStreamingStream {
 public:
  // The name is the prefix of the messages expected from Init and from failed reads.
  ScriptedChunker() { set_name("chunker"); }
  using UtteranceStreamingStream::Init;

  Res Init(const ResourceReferenceParams&) override { return Res(); }
  std::unique_ptr<Utterance> EmitFirstChunk() override {
    ++first_calls;
    return Emit();
  }
  std::unique_ptr<Utterance> EmitNextChunk() override {
    ++next_calls;
    return Emit();
  }
  bool ShouldBypassStreaming(const Utterance& utterance) override {
    ++bypass_calls;
    return utterance.filename() == "bypass";
  }
  const SessionParams& session_params() const { return session_params_; }

  // Holds plain ints rather than enum values so that kNoChunk and kStateUnset can stand among the
  // states.
  std::deque<int> states;
  // Runs on across utterances and counts only chunks really made, unlike chunk_number, which
  // restarts at 0 for each utterance. "b#3" is thus the fourth chunk of the stream, though it is
  // number 0 of its own utterance.
  int emitted = 0;
  int first_calls = 0;
  int next_calls = 0;
  int bypass_calls = 0;

 private:
  std::unique_ptr<Utterance> Emit() {
    // Aborts rather than returning null, because null is itself a scripted answer and would hide
    // an unexpected hook call.
    CHECK(!states.empty()) << "script ran out";
    const int state = states.front();
    // The entry is used up even when it means no chunk, so a retry sees the next entry.
    states.pop_front();
    if (state == kNoChunk) return nullptr;
    auto chunk = std::make_unique<Utterance>();
    chunk->set_filename(utterance_.filename() + "#" +
                        std::to_string(emitted++));
    // With kStateUnset the chunk has no streaming_info at all; the base creates it when it writes
    // the chunk number.
    if (state != kStateUnset) {
      chunk->mutable_streaming_info()->set_state(
          static_cast<StreamingInfo::StreamingState>(state));
    }
    return chunk;
  }
};

// "<filename> <id> <state> <chunk_number> <num_chunks or ->".
std::string Describe(const Utterance& chunk) {
  // Reading an absent streaming_info gives the defaults, so a bypassed copy shows as
  // "INVALID_STREAMING_STATE 0 -".
  const StreamingInfo& info = chunk.streaming_info();
  return chunk.filename() + " " +
         (chunk.has_id() ? std::to_string(chunk.id()) : "-") + " " +
         StreamingInfo::StreamingState_Name(info.state()) + " " +
         std::to_string(info.chunk_number()) + " " +
         (info.has_num_chunks() ? std::to_string(info.num_chunks()) : "-");
}

TEST(UtteranceStreamingStreamTest, InitNeedsResourceReferences) {
  ScriptedChunker stream;
  vrella::Params params;
  params.MutableExtension(SessionParams::id)->set_buffered_mode(true);
  Res res = stream.Init(params);
  EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
  EXPECT_EQ(res.message(),
            "chunker: This stream expects resource reference params.");
  // The rejected call returns before copying, so the buffered mode given above has not arrived.
  EXPECT_FALSE(stream.session_params().buffered_mode());
  // Adds an empty extension; Init checks only that it is present.
  params.MutableExtension(ResourceReferenceParams::id);
  ASSERT_EQ(stream.Init(params).code(), 0);
  EXPECT_TRUE(stream.session_params().buffered_mode());
}

TEST(UtteranceStreamingStreamTest, NumbersTheChunksOfEachUtterance) {
  auto upstream = std::make_shared<ScriptedStream>();
  upstream->AddObject(UtteranceObject("a", 5));
  upstream->AddObject(UtteranceObject("b"));  // no id
  ScriptedChunker stream;
  stream.Connect(upstream);
  // Three entries serve "a" and the last one serves "b", which is both first and final chunk.
  stream.states = {
      StreamingInfo::STATE_INITIAL, StreamingInfo::STATE_IN_PROGRESS,
      StreamingInfo::STATE_COMPLETED, StreamingInfo::STATE_COMPLETED};
  EXPECT_EQ(stream.streaming_info().state(),
            StreamingInfo::INVALID_STREAMING_STATE);
  EXPECT_TRUE(stream.streaming_info().has_state());

  // The second column shows that a new upstream read happens only once the previous utterance is
  // completed: it stays at 1 for all chunks of "a". The last row has id 0 because the base stamps
  // the id of an utterance that has none.
  const char* const expected[][2] = {
      // chunk, upstream reads after the read
      {"a#0 5 STATE_INITIAL 0 -", "1"},
      {"a#1 5 STATE_IN_PROGRESS 1 -", "1"},
      {"a#2 5 STATE_COMPLETED 2 3", "1"},
      {"b#3 0 STATE_COMPLETED 0 1", "2"},
  };
  std::shared_ptr<const Object> object;
  for (const auto& step : expected) {
    ASSERT_EQ(stream.Read(&object).code(), 0) << step[0];
    EXPECT_EQ(Describe(AsUtterance(object)), step[0]);
    EXPECT_EQ(std::to_string(upstream->reads()), step[1]) << step[0];
  }
  // The value 3 from "a" is gone, since each chunk's info replaces the whole stored message.
  EXPECT_EQ(stream.streaming_info().num_chunks(), 1);
  // The script is empty by now, so this read would abort if it reached an emit hook.
  EXPECT_EQ(stream.Read(&object).code(), vrella::END_OF_STREAM);
  EXPECT_EQ(stream.first_calls, 2);
  EXPECT_EQ(stream.next_calls, 2);
}

// Bypassing is decided for each utterance: an in-domain utterance does not
// keep the stage from streaming the ones after it.
TEST(UtteranceStreamingStreamTest, BypassIsDecidedPerUtterance) {
  auto upstream = std::make_shared<ScriptedStream>();
  std::shared_ptr<const Object> bypassed = UtteranceObject("bypass", 1);
  upstream->AddObject(bypassed);
  upstream->AddObject(UtteranceObject("x", 2));
  upstream->AddObject(UtteranceObject("bypass", 3));
  upstream->AddObject(UtteranceObject("y", 4));
  ScriptedChunker stream;
  stream.Connect(upstream);
  // Two entries are enough for four utterances, because bypassed ones never reach an emit hook.
  stream.states = {StreamingInfo::STATE_COMPLETED,
                   StreamingInfo::STATE_COMPLETED};

  std::shared_ptr<const Object> object;
  ASSERT_EQ(stream.Read(&object).code(), 0);
  // A bypassed utterance is a new object with equal content, not the upstream's own object.
  EXPECT_NE(object, bypassed);
  EXPECT_EQ(AsUtterance(object).SerializeAsString(),
            AsUtterance(bypassed).SerializeAsString());
  EXPECT_FALSE(AsUtterance(object).has_streaming_info());
  EXPECT_EQ(stream.streaming_info().state(),
            StreamingInfo::BYPASS_STREAMING_MODULE);

  ASSERT_EQ(stream.Read(&object).code(), 0);
  EXPECT_EQ(Describe(AsUtterance(object)), "x#0 2 STATE_COMPLETED 0 1");
  ASSERT_EQ(stream.Read(&object).code(), 0);
  EXPECT_EQ(Describe(AsUtterance(object)),
            "bypass 3 INVALID_STREAMING_STATE 0 -");
  EXPECT_FALSE(AsUtterance(object).has_streaming_info());
  ASSERT_EQ(stream.Read(&object).code(), 0);
  // "y" gets suffix 1, not 3, since only "x" made a chunk before it.
  EXPECT_EQ(Describe(AsUtterance(object)), "y#1 4 STATE_COMPLETED 0 1");
  EXPECT_EQ(stream.Read(&object).code(), vrella::END_OF_STREAM);
  // Each utterance is asked about once, the bypassed ones included.
  EXPECT_EQ(stream.bypass_calls, 4);
  EXPECT_EQ(stream.first_calls, 2);
}

// A first chunk may not be STATE_IN_PROGRESS, yet the chunk is stamped, stored and handed out
// before the state is judged, so the read fails with the chunk in the slot.
TEST(UtteranceStreamingStreamTest, WrongFirstChunkStateFailsItsRead) {
  auto upstream = std::make_shared<ScriptedStream>();
  upstream->AddObject(UtteranceObject("a", 1));
  ScriptedChunker stream;
  stream.Connect(upstream);
  stream.states = {StreamingInfo::STATE_IN_PROGRESS,
                   StreamingInfo::STATE_COMPLETED};
  std::shared_ptr<const Object> object;
  Res res = stream.Read(&object);
  EXPECT_EQ(res.code(), TTS_RUNTIME_ERROR);
  EXPECT_EQ(res.message(),
            "chunker: Failed to emit first chunk of streamed output.\n"
            "state: STATE_IN_PROGRESS\nchunk_number: 0\n");
  EXPECT_EQ(AsUtterance(object).filename(), "a#0");  // the chunk
  // The stream asks for the next chunk.
  ASSERT_EQ(stream.Read(&object).code(), 0);
  // The stored STATE_IN_PROGRESS sent this read to the next-chunk path: previous number 0 gives
  // chunk number 1 and num_chunks 2.
  EXPECT_EQ(Describe(AsUtterance(object)), "a#1 1 STATE_COMPLETED 1 2");
  EXPECT_EQ(stream.next_calls, 1);
}

// Once a chunk arrives in STATE_FAILED, that state is kept, and later reads fail without asking
// the stage or the upstream.
TEST(UtteranceStreamingStreamTest, FailedChunkStateIsFinal) {
  auto upstream = std::make_shared<ScriptedStream>();
  upstream->AddObject(UtteranceObject("a", 1));
  upstream->AddObject(UtteranceObject("b", 2));
  ScriptedChunker stream;
  stream.Connect(upstream);
  stream.states = {StreamingInfo::STATE_INITIAL, StreamingInfo::STATE_FAILED};
  std::shared_ptr<const Object> object;
  ASSERT_EQ(stream.Read(&object).code(), 0);
  Res res = stream.Read(&object);
  EXPECT_EQ(res.code(), TTS_RUNTIME_ERROR);
  // The chunk was numbered before its state was judged, hence chunk_number 1 in the dump.
  EXPECT_EQ(res.message(),
            "chunker: Failed to emit next chunk of streamed output.\n"
            "state: STATE_FAILED\nchunk_number: 1\n");
  // Repeated to show that failing does not clear the state. The script is empty, so an emit hook
  // call would abort the test.
  for (int i = 0; i < 2; ++i) {
    ::testing::internal::CaptureStderr();
    res = stream.Read(&object);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("Error: streaming_info().state() == "
                          "StreamingInfo::STATE_FAILED\n"));
    EXPECT_EQ(res.code(), TTS_RUNTIME_ERROR);
    EXPECT_EQ(res.message(),
              "streaming_info().state() == StreamingInfo::STATE_FAILED");
  }
  // Only "a" was taken; "b" stays unread upstream.
  EXPECT_EQ(upstream->reads(), 1);
}

TEST(UtteranceStreamingStreamTest, MissingChunksLeaveTheStateAsItWas) {
  auto upstream = std::make_shared<ScriptedStream>();
  std::shared_ptr<const Object> failing = UtteranceObject("a", 1);
  upstream->AddObject(failing);
  upstream->AddObject(UtteranceObject("b", 2));
  ScriptedChunker stream;
  stream.Connect(upstream);
  // The entries are, in order, the failed first chunk of "a", the first chunk of "b", its failed
  // next chunk and the successful retry.
  stream.states = {kNoChunk, StreamingInfo::STATE_INITIAL, kNoChunk,
                   StreamingInfo::STATE_COMPLETED};

  // No first chunk: the read fails with the input in the slot, and the next
  // read takes the next utterance.
  std::shared_ptr<const Object> object;
  Res res = stream.Read(&object);
  EXPECT_EQ(res.code(), TTS_RUNTIME_ERROR);
  // This text comes from the base class's Read, after UpdateProto returned null.
  EXPECT_EQ(res.message(), "chunker: Failed to process proto!");
  EXPECT_EQ(object, failing);
  ASSERT_EQ(stream.Read(&object).code(), 0);
  // The suffix is 0 because the null answer for "a" did not count as an emitted chunk.
  EXPECT_EQ(Describe(AsUtterance(object)), "b#0 2 STATE_INITIAL 0 -");

  // No next chunk: "output == NULL", then the same chunk is asked again.
  ::testing::internal::CaptureStderr();
  res = stream.Read(&object);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Error: output == NULL\n"));
  EXPECT_EQ(res.code(), TTS_RUNTIME_ERROR);
  EXPECT_EQ(res.message(), "output == NULL");
  ASSERT_EQ(stream.Read(&object).code(), 0);
  // Chunk number 1 directly follows 0: the failed attempt left streaming_info_ alone and so used
  // up no number.
  EXPECT_EQ(Describe(AsUtterance(object)), "b#1 2 STATE_COMPLETED 1 2");
  EXPECT_EQ(stream.Read(&object).code(), vrella::END_OF_STREAM);
}

// An unset state reads as INVALID_STREAMING_STATE, which fails the read but also counts as no
// current utterance. The stream therefore drops "a" and continues with "b", unlike after a wrong
// but set STATE_IN_PROGRESS.
TEST(UtteranceStreamingStreamTest, ChunkWithoutStateFailsAndStartsOver) {
  auto upstream = std::make_shared<ScriptedStream>();
  upstream->AddObject(UtteranceObject("a", 1));
  upstream->AddObject(UtteranceObject("b", 2));
  ScriptedChunker stream;
  stream.Connect(upstream);
  stream.states = {kStateUnset, StreamingInfo::STATE_COMPLETED};
  std::shared_ptr<const Object> object;
  Res res = stream.Read(&object);
  EXPECT_EQ(res.code(), TTS_RUNTIME_ERROR);
  // No state line appears, because the debug string prints only fields that are set.
  EXPECT_EQ(res.message(),
            "chunker: Failed to emit first chunk of streamed output.\n"
            "chunk_number: 0\n");
  ASSERT_EQ(stream.Read(&object).code(), 0);
  // The suffix counts the rejected chunk of "a", while the chunk number starts again at 0.
  EXPECT_EQ(Describe(AsUtterance(object)), "b#1 2 STATE_COMPLETED 0 1");
}

TEST(StreamingStateToEventTypeTest, MapsEveryState) {
  // The three states expected to give TTS_EVENT_SIGNAL have no case of their own in the function
  // and reach its default branch.
  const std::pair<StreamingInfo::StreamingState, TtsControllerEventType>
      cases[] = {
          {StreamingInfo::INVALID_STREAMING_STATE, TTS_EVENT_SIGNAL},
          {StreamingInfo::STATE_INITIAL, TTS_EVENT_PRONUNCIATIONS_READY},
          {StreamingInfo::STATE_IN_PROGRESS, TTS_EVENT_AUDIO_BUFFER_READY},
          {StreamingInfo::STATE_FAILED, TTS_EVENT_SIGNAL},
          {StreamingInfo::STATE_COMPLETED, TTS_EVENT_AUDIO_FINISHED},
          {StreamingInfo::BYPASS_STREAMING_MODULE, TTS_EVENT_SIGNAL},
      };
  for (const auto& c : cases) {
    EXPECT_EQ(StreamingStateToEventType(c.first), c.second) << c.first;
  }
}

TEST(ChooseEventTypeTest, PronunciationsReadyThenStreamingStateThenConfigured) {
  Utterance plain;
  Utterance no_state;
  // Setting another field makes streaming_info present while its state stays unset, which must not
  // be treated like the plain utterance.
  no_state.mutable_streaming_info()->set_chunk_number(1);
  Utterance in_progress;
  in_progress.mutable_streaming_info()->set_state(
      StreamingInfo::STATE_IN_PROGRESS);
  Utterance completed;
  completed.mutable_streaming_info()->set_state(StreamingInfo::STATE_COMPLETED);
  Utterance bypass;
  bypass.mutable_streaming_info()->set_state(
      StreamingInfo::BYPASS_STREAMING_MODULE);
  struct Case {
    TtsControllerEventType configured;
    const Utterance* utterance;
    TtsControllerEventType expected;
  };
  // The rows pair up to show precedence. With TTS_EVENT_AUDIO_FINISHED configured, the plain
  // utterance keeps it, while no_state turns it into TTS_EVENT_SIGNAL because presence alone is
  // enough to use the state. The completed utterance overrides TTS_EVENT_SIGNAL but not
  // TTS_EVENT_PRONUNCIATIONS_READY, which is tested first.
  const Case cases[] = {
      {TTS_EVENT_SIGNAL, &plain, TTS_EVENT_SIGNAL},
      {TTS_EVENT_AUDIO_FINISHED, &plain, TTS_EVENT_AUDIO_FINISHED},
      {TTS_EVENT_AUDIO_FINISHED, &in_progress, TTS_EVENT_AUDIO_BUFFER_READY},
      {TTS_EVENT_AUDIO_FINISHED, &no_state, TTS_EVENT_SIGNAL},
      {TTS_EVENT_AUDIO_BUFFER_READY, &bypass, TTS_EVENT_SIGNAL},
      {TTS_EVENT_SIGNAL, &completed, TTS_EVENT_AUDIO_FINISHED},
      {TTS_EVENT_PRONUNCIATIONS_READY, &completed,
       TTS_EVENT_PRONUNCIATIONS_READY},
      {TTS_EVENT_PRONUNCIATIONS_READY, &plain, TTS_EVENT_PRONUNCIATIONS_READY},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseEventType(c.configured, *c.utterance), c.expected)
        << c.configured << " " << c.utterance->ShortDebugString();
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
