/*
 * Tests the stage that wraps Kelvo2 records in controller events, and the base classes of stages
 * that edit such records. Scripted upstreams hold the input, and each Read pulls the next object
 * through the stage, so results are checked in the order the objects were added. The event stage
 * is created through the registry, while the abstract updating bases are exercised through a small
 * subclass defined here.
 */
#include <sys/time.h>

#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/tts/engine/pipeline/core/kelvo2_utterance_to_event_stream.h"
#include "zovoru/tts/engine/pipeline/core/kelvo2_utterance_updating_stream.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/core/utterance_to_event_params.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/scripted_stream_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using vrella::MessageObject;
using vrella::Object;
using vrella::testing::ScriptedStream;

template <typename T>
std::shared_ptr<const Object> Wrap(const T& message) {
  // Copies the message, so a test can wrap a temporary.
  return std::make_shared<const MessageObject<T>>(std::make_unique<T>(message));
}

// The filename tells records apart and picks the failure path in RenamingStream; the word id "w"
// is the value that a rename has to replace.
kelvo::UtteranceP Record(const std::string& filename) {
  kelvo::UtteranceP record;
  record.set_filename(filename);
  record.add_words()->set_id("w");
  return record;
}

// Holds one event stage and the upstream that feeds it. Start replaces both, so a test may call it
// again to begin afresh with other parameters, but must add its objects after the call, since they
// go into the new upstream.
class Kelvo2UtteranceToEventStreamTest : public ::testing::Test {
 protected:
  void Start(const vrella::Params& params) {
    ASSERT_TRUE(vrella::ObjectRegistry::Instantiate(
                    "Kelvo2UtteranceToEventStream", &stream_)
                    .ok());
    stream_->set_name("events");
    ASSERT_EQ(stream_->Init(params).code(), 0);
    upstream_ = std::make_shared<ScriptedStream>();
    stream_->Connect(upstream_);
  }

  std::shared_ptr<vrella::InputStream> stream_;
  std::shared_ptr<ScriptedStream> upstream_;
};

TEST_F(Kelvo2UtteranceToEventStreamTest, EachRecordBecomesOneEvent) {
  const struct {
    bool configured;
    TtsControllerEventType type;
  } cases[] = {
      {false, TTS_EVENT_SIGNAL},
      {true, TTS_EVENT_PRONUNCIATIONS_READY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    vrella::Params params;
    // The first case leaves the extension out altogether, so it tests the default type and not an
    // explicitly configured TTS_EVENT_SIGNAL.
    if (c.configured) {
      params.MutableExtension(UtteranceToEventParams::id)
          ->set_event_type(c.type);
    }
    Start(params);
    upstream_->AddObject(Wrap(Record("a")));
    upstream_->AddObject(Wrap(Record("b")));

    struct timeval before;
    gettimeofday(&before, nullptr);
    for (const char* filename : {"a", "b"}) {
      std::shared_ptr<const Object> object;
      ASSERT_EQ(stream_->Read(&object).code(), 0);
      const auto* typed =
          dynamic_cast<const MessageObject<TtsControllerEvent>*>(object.get());
      ASSERT_NE(typed, nullptr);
      const TtsControllerEvent& event = typed->proto();
      EXPECT_EQ(event.event_type(), c.type);
      // Comparing the serialized forms covers the whole record, including any field that should
      // have stayed unset.
      EXPECT_EQ(event.utterance().SerializeAsString(),
                Record(filename).SerializeAsString());
      // The bound is the starting second in milliseconds with the microseconds dropped: a start at
      // 12.7 s gives 12000, so an event stamped 12700 passes.
      EXPECT_GE(event.timestamp(), before.tv_sec * 1000LL);
      EXPECT_FALSE(event.has_output());
      EXPECT_FALSE(event.has_audio());
      EXPECT_FALSE(event.has_read_status());
    }
    std::shared_ptr<const Object> object;
    // Two records give exactly two events; the end of the input then comes through as a status and
    // not as a further event.
    EXPECT_EQ(stream_->Read(&object).code(), vrella::END_OF_STREAM);
  }
}

TEST_F(Kelvo2UtteranceToEventStreamTest, RefusesPipelineUtterances) {
  Start(vrella::Params());
  // Utterance is the pipeline engine's own type, so the read must fail with an error that names
  // the Kelvo2 type the stage expects.
  upstream_->AddObject(Wrap(Utterance()));
  std::shared_ptr<const Object> object;
  const Res res = stream_->Read(&object);
  EXPECT_LT(res.code(), 0);
  EXPECT_NE(res.ToLongString().find("zovoru.kelvo.UtteranceP"),
            std::string::npos)
      << res;
}

// Renames every word; fails on an utterance named "bad". Also attaches a
// waveform, which must not travel on (nor leak).
class RenamingStream : public Kelvo2UtteranceResourceReferenceStream {
 public:
  using Kelvo2UtteranceResourceReferenceStream::Init;
  Res Init(const ResourceReferenceParams& refs) override {
    ++init_calls;
    // The "broken" reference gives a failure that comes from the subclass, as opposed to the
    // base's own refusal of missing references.
    return refs.lexicon_ref() == "broken" ? Res(TTS_RUNTIME_ERROR, "broken")
                                          : Res();
  }
  bool UpdateUtterance(kelvo::Utterance* utterance) override {
    // Attached before the failure check, so that both the successful and the failing update have a
    // waveform to dispose of.
    utterance->set_waveform(new kelvo::Waveform());
    if (utterance->uttp_.filename() == "bad") return false;
    for (int i = 0; i < utterance->uttp_.words_size(); ++i) {
      utterance->mutable_word(i)->set_id("renamed");
    }
    return true;
  }
  // Exposes the protected member of the base to the tests.
  const SessionParams& session() const { return session_params_; }
  // Counts the calls that get past the base's parameter check.
  int init_calls = 0;
};

TEST(Kelvo2UtteranceUpdatingStreamTest, UpdatesACopyOfEachRecord) {
  auto stream = std::make_shared<RenamingStream>();
  stream->set_name("rename");
  vrella::Params params;
  // An empty extension is enough, because the base tests only for its presence.
  params.MutableExtension(ResourceReferenceParams::id);
  params.MutableExtension(SessionParams::id)->set_generate_diagnostics(true);
  ASSERT_EQ(stream->Init(params).code(), 0);
  EXPECT_TRUE(stream->session().generate_diagnostics());
  auto upstream = std::make_shared<ScriptedStream>();
  stream->Connect(upstream);
  // Kept by the test so that the original can be inspected after the stage has read it.
  const std::shared_ptr<const Object> input = Wrap(Record("good"));
  upstream->AddObject(input);
  upstream->AddObject(Wrap(Record("bad")));

  std::shared_ptr<const Object> object;
  ASSERT_EQ(stream->Read(&object).code(), 0);
  const auto* typed =
      dynamic_cast<const MessageObject<kelvo::UtteranceP>*>(object.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->proto().words(0).id(), "renamed");
  // The update must work on a copy: the object handed in still has its old id after the output
  // shows the new one.
  EXPECT_EQ(dynamic_cast<const MessageObject<kelvo::UtteranceP>*>(input.get())
                ->proto()
                .words(0)
                .id(),
            "w");

  // UpdateUtterance returns false for this record, ProcessProto turns that into null, and the read
  // reports it under the stream's name.
  const Res failed = stream->Read(&object);
  EXPECT_EQ(failed.code(), TTS_RUNTIME_ERROR);
  EXPECT_NE(failed.ToLongString().find("rename: Failed to process proto!"),
            std::string::npos)
      << failed;
}

TEST(Kelvo2UtteranceUpdatingStreamTest, InitDemandsResourceReferences) {
  RenamingStream stream;
  stream.set_name("rename");
  vrella::Params params;
  // Session parameters are present while the references are missing, so the checks below can show
  // that the refusal comes before anything is stored.
  params.MutableExtension(SessionParams::id)->set_generate_diagnostics(true);
  const Res res = stream.Init(params);
  EXPECT_EQ(res.code(), TTS_RUNTIME_ERROR);
  EXPECT_NE(
      res.ToLongString().find("rename: This stream expects resource reference "
                              "params!"),
      std::string::npos)
      << res;
  EXPECT_EQ(stream.init_calls, 0);
  EXPECT_FALSE(stream.session().generate_diagnostics());

  params.MutableExtension(ResourceReferenceParams::id)
      ->set_lexicon_ref("broken");
  // The code equals that of the refusal above; the call count is what shows that the subclass's
  // Init ran this time.
  EXPECT_EQ(stream.Init(params).code(), TTS_RUNTIME_ERROR);
  EXPECT_EQ(stream.init_calls, 1);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
