#include "zovoru/tts/engine/pipeline/core/utterance_updating_stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/pipeline/core/text_work_marks.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/core/utterance_marks.h"
#include "zovoru/vrella3/pipeline/scripted_stream_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using vrella::MessageObject;
using vrella::Object;
using vrella::testing::ScriptedStream;

std::shared_ptr<const Object> UtteranceObject(uint64 id) {
  auto utterance = std::make_unique<Utterance>();
  utterance->set_id(id);
  return std::make_shared<const MessageObject<Utterance>>(std::move(utterance));
}

const Utterance* AsUtterance(const std::shared_ptr<const Object>& object) {
  auto* typed = dynamic_cast<const MessageObject<Utterance>*>(object.get());
  return typed == nullptr ? nullptr : &typed->proto();
}

// Marks each utterance it updates by appending "+" to its file name; fails
// on utterance id 13. In list mode the list hook is `list_hook` (by default
// each utterance is updated as above).
class MarkingStream : public UtteranceUpdatingStream {
 public:
  explicit MarkingStream(uint32 flags = 0) {
    processing_flags_ = flags;
    set_name("marker");
  }
  using UtteranceUpdatingStream::Init;

  Res Init(const ResourceReferenceParams& refs) override {
    ++init_calls;
    refs_seen = refs;
    return init_status;
  }
  bool UpdateUtterance(Utterance* utterance) override {
    ++update_calls;
    if (utterance->id() == 13) return false;
    utterance->set_filename(utterance->filename() + "+");
    return true;
  }
  bool UpdateUtterances(
      std::vector<std::unique_ptr<Utterance>>* utterances) override {
    std::vector<uint64> ids;
    for (const auto& utterance : *utterances) ids.push_back(utterance->id());
    lists.push_back(ids);
    if (list_hook) return list_hook(utterances);
    for (auto& utterance : *utterances) {
      if (!UpdateUtterance(utterance.get())) return false;
    }
    return true;
  }
  const SessionParams& session_params() const { return session_params_; }

  Res init_status;
  int init_calls = 0;
  int update_calls = 0;
  ResourceReferenceParams refs_seen;
  std::vector<std::vector<uint64>> lists;
  std::function<bool(std::vector<std::unique_ptr<Utterance>>*)> list_hook;
};

// Reads one object and returns "<status>" or "<id>:<filename>".
std::string ReadOne(vrella::InputStream* stream) {
  std::shared_ptr<const Object> object;
  Res res = stream->Read(&object);
  if (res.code() != 0) return "status " + std::to_string(res.code());
  const Utterance* utterance = AsUtterance(object);
  if (utterance == nullptr) return "<not an utterance>";
  return std::to_string(utterance->id()) + ":" + utterance->filename();
}

TEST(UtteranceUpdatingStreamTest, InitNeedsResourceReferences) {
  MarkingStream stream;
  vrella::Params params;
  params.MutableExtension(SessionParams::id)->set_generate_diagnostics(true);
  Res res = stream.Init(params);
  EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
  EXPECT_EQ(res.message(),
            "marker: This stream expects resource reference params.");
  EXPECT_EQ(stream.init_calls, 0);
  EXPECT_FALSE(stream.session_params().generate_diagnostics());

  // The session parameters are copied and the references handed on.
  params.MutableExtension(ResourceReferenceParams::id)->set_lexicon_ref("lex");
  ASSERT_EQ(stream.Init(params).code(), 0);
  EXPECT_EQ(stream.init_calls, 1);
  EXPECT_EQ(stream.refs_seen.lexicon_ref(), "lex");
  EXPECT_TRUE(stream.session_params().generate_diagnostics());

  // Without session parameters: defaults. The hook's status is returned.
  params.ClearExtension(SessionParams::id);
  stream.init_status = Res(vrella::RESOURCE_NOT_DEFINED, "no lexicon");
  res = stream.Init(params);
  EXPECT_EQ(res.code(), vrella::RESOURCE_NOT_DEFINED);
  EXPECT_EQ(res.message(), "no lexicon");
  EXPECT_FALSE(stream.session_params().generate_diagnostics());
  EXPECT_EQ(stream.session_params().audio_buffer_size(), 1024);
}

TEST(UtteranceUpdatingStreamTest, UpdatesACopyOfEachUtterance) {
  auto upstream = std::make_shared<ScriptedStream>();
  std::shared_ptr<const Object> input = UtteranceObject(1);
  upstream->AddObject(input);
  upstream->AddObject(UtteranceObject(13));  // the hook fails
  upstream->AddObject(UtteranceObject(2));
  MarkingStream stream;
  stream.Connect(upstream);

  std::shared_ptr<const Object> object;
  ASSERT_EQ(stream.Read(&object).code(), 0);
  ASSERT_NE(object, input);
  EXPECT_EQ(AsUtterance(object)->filename(), "+");
  EXPECT_EQ(AsUtterance(input)->filename(), "");  // upstream record untouched

  Res res = stream.Read(&object);
  EXPECT_EQ(res.code(), TTS_RUNTIME_ERROR);
  EXPECT_EQ(res.message(), "marker: Failed to process proto!");
  // The failed utterance is dropped; the stream goes on.
  EXPECT_EQ(ReadOne(&stream), "2:+");
  EXPECT_EQ(ReadOne(&stream),
            "status " + std::to_string(vrella::END_OF_STREAM));
  EXPECT_EQ(stream.update_calls, 3);
}

// Takes, for each utterance it updates, the memory that the utterance's
// file name asks for (never touched), in blocks of 1 MiB held until the
// update ends ("64": 64 MiB), or in one block ("one 400": 400 MiB at once).
class TakingStream : public UtteranceUpdatingStream {
 public:
  TakingStream() { set_name("taker"); }
  using UtteranceUpdatingStream::Init;
  Res Init(const ResourceReferenceParams& /*refs*/) override { return Res(); }
  bool UpdateUtterance(Utterance* utterance) override {
    const std::string& asked = utterance->filename();
    const bool at_once = asked.compare(0, 4, "one ") == 0;
    const int64_t mib = std::stoll(at_once ? asked.substr(4) : asked);
    std::vector<std::vector<char>> held;
    if (at_once) {
      held.emplace_back().reserve(static_cast<size_t>(mib << 20));
    } else {
      for (int64_t i = 0; i < mib; ++i) {
        held.emplace_back().reserve(size_t{1} << 20);
      }
    }
    utterance->set_filename(asked + "+");
    return true;
  }
};

// The times that `what` occurs in `log`.
size_t Count(const std::string& log, const std::string& what) {
  size_t n = 0;
  for (size_t at = log.find(what); at != std::string::npos;
       at = log.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

// Each update is held to the memory bound of a piece: one that would take
// more stops where the bound refuses it, with one record naming the stage
// and the piece, and the piece says nothing: its utterance is not handed
// on, and the read hands on the next one, updated within a bound of its
// own.
TEST(UtteranceUpdatingStreamTest, AnUpdateIsHeldToThePieceMemoryBound) {
  const int64_t bound_mib = kPieceMemoryBytes >> 20;
  const struct {
    std::string asked;
    bool within;
  } cases[] = {
      {"16", true},
      {"one " + std::to_string(bound_mib + 1), false},
      {"one " + std::to_string(bound_mib - 16), true},
      {std::to_string(bound_mib + 8), false},
      {"1", true},
      {"one " + std::to_string(bound_mib + 2), false},
  };
  auto upstream = std::make_shared<ScriptedStream>();
  for (const auto& c : cases) {
    auto utterance = std::make_unique<Utterance>();
    utterance->set_filename(c.asked);
    utterance->mutable_sentence()->add_say()->set_text("Piece " + c.asked);
    upstream->AddObject(
        std::make_shared<const MessageObject<Utterance>>(std::move(utterance)));
  }
  TakingStream stream;
  stream.Connect(upstream);
  // Each read hands on the next piece within the bound, with the records
  // of the pieces refused before it; the last read finds the end.
  std::vector<std::string> refused;
  for (const auto& c : cases) {
    if (!c.within) {
      refused.push_back(c.asked);
      continue;
    }
    SCOPED_TRACE(c.asked);
    std::shared_ptr<const Object> object;
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(stream.Read(&object).code(), 0);
    const std::string log = ::testing::internal::GetCapturedStderr();
    const Utterance* utterance = AsUtterance(object);
    ASSERT_NE(utterance, nullptr);
    EXPECT_EQ(utterance->filename(), c.asked + "+");
    EXPECT_FALSE(MarksOf(object.get()).text_work().reported());
    EXPECT_EQ(Count(log, "stopped"), refused.size()) << log;
    for (const std::string& asked : refused) {
      EXPECT_THAT(log, HasSubstr("The stage \"taker\" stopped: the piece of "
                                 "text \"Piece " +
                                 asked + "\" took more than the " +
                                 std::to_string(kPieceMemoryBytes) +
                                 " bytes of memory that a piece may hold."));
    }
    refused.clear();
  }
  std::shared_ptr<const Object> object;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(stream.Read(&object).code(), vrella::END_OF_STREAM);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(log, "stopped"), 1u) << log;
}

TEST(UtteranceUpdatingStreamTest, StreamedChunksPassUnchanged) {
  struct Case {
    bool has_info;
    bool has_state;
    StreamingInfo::StreamingState state;
    uint32 flags;
    bool updated;
  };
  const Case cases[] = {
      {false, false, StreamingInfo::INVALID_STREAMING_STATE, 0, true},
      {true, false, StreamingInfo::INVALID_STREAMING_STATE, 0, true},
      {true, true, StreamingInfo::INVALID_STREAMING_STATE, 0, true},
      {true, true, StreamingInfo::STATE_INITIAL, 0, false},
      {true, true, StreamingInfo::STATE_IN_PROGRESS, 0, false},
      {true, true, StreamingInfo::STATE_COMPLETED, 0, false},
      {true, true, StreamingInfo::BYPASS_STREAMING_MODULE, 0, false},
      {true, true, StreamingInfo::STATE_IN_PROGRESS,
       UtteranceUpdatingStream::kProcessStreamedUtterances, true},
      // The same rule holds in list mode.
      {true, true, StreamingInfo::STATE_COMPLETED,
       UtteranceUpdatingStream::kProcessAsList, false},
      {true, true, StreamingInfo::STATE_COMPLETED,
       UtteranceUpdatingStream::kProcessAsList |
           UtteranceUpdatingStream::kProcessStreamedUtterances,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "state " << c.state << " flags "
                                      << c.flags << " info " << c.has_info);
    auto utterance = std::make_unique<Utterance>();
    utterance->set_id(7);
    if (c.has_info) {
      StreamingInfo* info = utterance->mutable_streaming_info();
      info->set_chunk_number(3);
      if (c.has_state) info->set_state(c.state);
    }
    const Utterance original = *utterance;
    auto upstream = std::make_shared<ScriptedStream>();
    upstream->AddObject(
        std::make_shared<const MessageObject<Utterance>>(std::move(utterance)));
    MarkingStream stream(c.flags);
    stream.Connect(upstream);
    std::shared_ptr<const Object> object;
    ASSERT_EQ(stream.Read(&object).code(), 0);
    EXPECT_EQ(stream.update_calls, c.updated ? 1 : 0);
    Utterance expected = original;
    if (c.updated) expected.set_filename("+");
    EXPECT_EQ(AsUtterance(object)->SerializeAsString(),
              expected.SerializeAsString());
  }
}

TEST(UtteranceUpdatingStreamTest, UtterancesMarkedForPlaybackPassUnchanged) {
  struct Case {
    const char* playback;  // text form of the playback data; null: none
    bool updated;
  };
  const Case cases[] = {
      {nullptr, true},
      {"", true},
      {"status: NO_PLAYBACK", true},
      {"last_unit_id: 9", true},
      {"status: PLAYBACK_USING_THIS_UTTERANCE", false},
      {"status: PLAYBACK_USING_OTHER_UTTERANCE last_unit_id: 4", false},
  };
  for (const uint32 flags : {0u, UtteranceUpdatingStream::kProcessAsList,
                             UtteranceUpdatingStream::kProcessWholeStream}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << "flags " << flags << " playback "
                   << (c.playback == nullptr ? "none" : c.playback));
      auto utterance = std::make_unique<Utterance>();
      // Id 13 makes the update fail: a marked utterance never reaches it.
      utterance->set_id(c.updated ? 7 : 13);
      utterance->set_filename("f");
      if (c.playback != nullptr) {
        ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
            c.playback, utterance->mutable_playback_data()));
      }
      const Utterance original = *utterance;
      auto upstream = std::make_shared<ScriptedStream>();
      upstream->AddObject(std::make_shared<const MessageObject<Utterance>>(
          std::move(utterance)));
      MarkingStream stream(flags);
      stream.Connect(upstream);
      std::shared_ptr<const Object> object;
      ASSERT_EQ(stream.Read(&object).code(), 0);
      EXPECT_EQ(stream.update_calls, c.updated ? 1 : 0);
      Utterance expected = original;
      if (c.updated) expected.set_filename("f+");
      EXPECT_EQ(AsUtterance(object)->SerializeAsString(),
                expected.SerializeAsString());
    }
  }
}

// In whole-stream mode an utterance marked for playback keeps its place
// and never reaches the list hook, whatever the utterances around it: the
// hook is given each run of unmarked utterances between marked ones, and
// what it makes of a run (here: each utterance doubled, the run reversed)
// takes the run's place.
TEST(UtteranceUpdatingStreamTest, MarkedUtterancesKeepTheirPlacesInLists) {
  const struct {
    std::vector<uint64> ids;  // 13 and 14: marked for playback
    std::vector<std::vector<uint64>> lists;
    std::vector<std::string> reads;
  } kCases[] = {
      {{1, 13, 2}, {{1}, {2}}, {"1:+", "1:+", "13:", "2:+", "2:+"}},
      {{13, 1, 2, 14}, {{1, 2}}, {"13:", "2:+", "2:+", "1:+", "1:+", "14:"}},
      {{1, 2, 13, 14, 3},
       {{1, 2}, {3}},
       {"2:+", "2:+", "1:+", "1:+", "13:", "14:", "3:+", "3:+"}},
      {{13, 14}, {}, {"13:", "14:"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.ids));
    auto upstream = std::make_shared<ScriptedStream>();
    for (uint64 id : c.ids) {
      auto utterance = std::make_unique<Utterance>();
      utterance->set_id(id);
      if (id == 13 || id == 14) {
        utterance->mutable_playback_data()->set_status(
            PlaybackData::PLAYBACK_USING_OTHER_UTTERANCE);
      }
      upstream->AddObject(std::make_shared<const MessageObject<Utterance>>(
          std::move(utterance)));
    }
    MarkingStream stream(UtteranceUpdatingStream::kProcessWholeStream);
    stream.Connect(upstream);
    stream.list_hook =
        [&stream](std::vector<std::unique_ptr<Utterance>>* list) {
          std::vector<std::unique_ptr<Utterance>> out;
          for (auto it = list->rbegin(); it != list->rend(); ++it) {
            if (!stream.UpdateUtterance(it->get())) return false;
            out.push_back(std::make_unique<Utterance>(**it));
            out.push_back(std::move(*it));
          }
          list->swap(out);
          return true;
        };
    std::vector<std::string> reads;
    for (size_t i = 0; i < c.reads.size(); ++i)
      reads.push_back(ReadOne(&stream));
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(ReadOne(&stream),
              "status " + std::to_string(vrella::END_OF_STREAM));
    EXPECT_EQ(stream.lists, c.lists);
  }
}

TEST(UtteranceUpdatingStreamTest, WholeStreamModeUpdatesEverythingAtOnce) {
  auto upstream = std::make_shared<ScriptedStream>();
  for (uint64 id : {1, 2, 3}) upstream->AddObject(UtteranceObject(id));
  MarkingStream stream(UtteranceUpdatingStream::kProcessWholeStream);
  stream.Connect(upstream);

  EXPECT_EQ(ReadOne(&stream), "1:+");
  EXPECT_EQ(upstream->reads(), 4);  // up to the end
  EXPECT_EQ(ReadOne(&stream), "2:+");
  EXPECT_EQ(ReadOne(&stream), "3:+");
  EXPECT_EQ(upstream->reads(), 4);
  EXPECT_EQ(ReadOne(&stream),
            "status " + std::to_string(vrella::END_OF_STREAM));
  EXPECT_THAT(stream.lists, ElementsAre(ElementsAre(1, 2, 3)));

  // An empty upstream: END_OF_STREAM without a hook call.
  MarkingStream empty(UtteranceUpdatingStream::kProcessWholeStream);
  empty.Connect(std::make_shared<ScriptedStream>());
  EXPECT_EQ(ReadOne(&empty), "status " + std::to_string(vrella::END_OF_STREAM));
  EXPECT_TRUE(empty.lists.empty());
}

TEST(UtteranceUpdatingStreamTest, ListModeRefillsOneUtteranceAtATime) {
  auto upstream = std::make_shared<ScriptedStream>();
  for (uint64 id : {1, 2}) upstream->AddObject(UtteranceObject(id));
  MarkingStream stream(UtteranceUpdatingStream::kProcessAsList);
  stream.Connect(upstream);
  EXPECT_EQ(ReadOne(&stream), "1:+");
  EXPECT_EQ(ReadOne(&stream), "2:+");
  EXPECT_EQ(ReadOne(&stream),
            "status " + std::to_string(vrella::END_OF_STREAM));
  EXPECT_THAT(stream.lists, ElementsAre(ElementsAre(1), ElementsAre(2)));
}

TEST(UtteranceUpdatingStreamTest, ListHookDecidesWhatIsHandedOut) {
  auto upstream = std::make_shared<ScriptedStream>();
  for (uint64 id : {1, 2}) upstream->AddObject(UtteranceObject(id));
  MarkingStream stream(UtteranceUpdatingStream::kProcessAsList);
  stream.Connect(upstream);

  // Splitting one utterance into two: the next two reads return the parts.
  stream.list_hook = [](std::vector<std::unique_ptr<Utterance>>* list) {
    auto second = std::make_unique<Utterance>(*list->front());
    list->front()->set_filename("a");
    second->set_filename("b");
    list->push_back(std::move(second));
    return true;
  };
  EXPECT_EQ(ReadOne(&stream), "1:a");
  EXPECT_EQ(ReadOne(&stream), "1:b");

  // Removing every utterance fails the read.
  stream.list_hook = [](std::vector<std::unique_ptr<Utterance>>* list) {
    list->clear();
    return true;
  };
  std::shared_ptr<const Object> object;
  ::testing::internal::CaptureStderr();
  Res res = stream.Read(&object);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Error: output_buffer_.empty()\n"));
  EXPECT_EQ(res.code(), TTS_RUNTIME_ERROR);
  EXPECT_EQ(res.message(), "output_buffer_.empty()");
}

// After a failed refill the utterances gathered for it are not handed on as
// if they had been updated.
TEST(UtteranceUpdatingStreamTest, FailedRefillHandsNothingOn) {
  const std::string end = "status " + std::to_string(vrella::END_OF_STREAM);
  {
    // The list hook fails: its utterances are dropped, the next refill reads
    // on.
    auto upstream = std::make_shared<ScriptedStream>();
    for (uint64 id : {1, 2, 3}) upstream->AddObject(UtteranceObject(id));
    MarkingStream stream(UtteranceUpdatingStream::kProcessAsList);
    stream.Connect(upstream);
    stream.list_hook = [](std::vector<std::unique_ptr<Utterance>>* list) {
      list->front()->set_filename("half-done");
      return list->front()->id() != 1;
    };
    std::shared_ptr<const Object> object;
    Res res = stream.Read(&object);
    EXPECT_EQ(res.code(), TTS_RUNTIME_ERROR);
    EXPECT_EQ(res.message(), "marker: Failed to process utterances!");
    EXPECT_EQ(ReadOne(&stream), "2:half-done");
    EXPECT_EQ(ReadOne(&stream), "3:half-done");
    EXPECT_EQ(ReadOne(&stream), end);
  }
  {
    // The same in whole-stream mode: nothing of the failed refill follows.
    auto upstream = std::make_shared<ScriptedStream>();
    for (uint64 id : {1, 2}) upstream->AddObject(UtteranceObject(id));
    MarkingStream stream(UtteranceUpdatingStream::kProcessWholeStream);
    stream.Connect(upstream);
    stream.list_hook = [](std::vector<std::unique_ptr<Utterance>>*) {
      return false;
    };
    EXPECT_EQ(ReadOne(&stream), "status " + std::to_string(TTS_RUNTIME_ERROR));
    EXPECT_EQ(ReadOne(&stream), end);
  }
  {
    // An upstream error while gathering the whole stream: the error is
    // returned and what was gathered is dropped without a hook call.
    auto upstream = std::make_shared<ScriptedStream>();
    upstream->AddObject(UtteranceObject(1));
    upstream->AddStatus(Res(vrella::STREAM_BROKEN, "broken"));
    upstream->AddObject(UtteranceObject(2));
    MarkingStream stream(UtteranceUpdatingStream::kProcessWholeStream);
    stream.Connect(upstream);
    std::shared_ptr<const Object> object;
    Res res = stream.Read(&object);
    EXPECT_EQ(res.code(), vrella::STREAM_BROKEN);
    EXPECT_EQ(res.message(), "broken");
    EXPECT_TRUE(stream.lists.empty());
    EXPECT_EQ(ReadOne(&stream), "2:+");
    EXPECT_EQ(ReadOne(&stream), end);
  }
  {
    // A hook that leaves an empty entry fails instead of crashing.
    auto upstream = std::make_shared<ScriptedStream>();
    upstream->AddObject(UtteranceObject(1));
    MarkingStream stream(UtteranceUpdatingStream::kProcessAsList);
    stream.Connect(upstream);
    stream.list_hook = [](std::vector<std::unique_ptr<Utterance>>* list) {
      list->push_back(nullptr);
      return true;
    };
    EXPECT_EQ(ReadOne(&stream), "status " + std::to_string(TTS_RUNTIME_ERROR));
    EXPECT_EQ(ReadOne(&stream), end);
  }
}

// Only Init is overridden.
class NoHookStream : public UtteranceUpdatingStream {
 public:
  explicit NoHookStream(uint32 flags) { processing_flags_ = flags; }
  using UtteranceUpdatingStream::Init;
  Res Init(const ResourceReferenceParams&) override { return Res(); }
};

TEST(UtteranceUpdatingStreamDeathTest, MissingHookEndsTheProcess) {
  for (uint32 flags : {0u, UtteranceUpdatingStream::kProcessAsList}) {
    auto upstream = std::make_shared<ScriptedStream>();
    upstream->AddObject(UtteranceObject(1));
    NoHookStream stream(flags);
    stream.Connect(upstream);
    std::shared_ptr<const Object> object;
    EXPECT_DEATH(stream.Read(&object), "Method should be overriden");
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
