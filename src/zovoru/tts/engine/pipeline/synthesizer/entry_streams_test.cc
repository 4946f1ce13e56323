// The entry stages of the Kelvo bridge: label sequences into Kelvo2
// utterances, Kelvo2 utterances and pronunciations-ready events into bridge
// events.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/pipeline/core/utterance_marks.pb.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/pipeline/synthesizer/kelvo1_controller_event.h"
#include "zovoru/tts/engine/pipeline/synthesizer/kelvo1_fill_specification_stream.h"
#include "zovoru/tts/engine/pipeline/synthesizer/only_mlf_input_stream.h"
#include "zovoru/tts/engine/pipeline/synthesizer/utils.h"
#include "zovoru/tts/engine/pipeline/synthesizer/utt2_to_utt1_converter_stream.h"
#include "zovoru/vrella3/core/logger.h"
#include "zovoru/vrella3/pipeline/message_object.h"
#include "zovoru/vrella3/pipeline/pipeline.h"
#include "zovoru/vrella3/pipeline/pipeline_builder.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace zovoru {
namespace tts {
namespace {

using testing_util::ParseText;
using testing_util::TestFiles;

// Build puts these in front of the stages, which refer to them by name: "config" is the treemap
// configuration of the "fill" stage. The contents of config.txt come from Config and vary from
// test to test.
const char kResources[] = R"(
  resource { name: "config" classname: "TreeMapConfigResource"
             params { [zovoru.tts.TreeMapConfigResourceParams.id] {
                        data_sources { path: "config.txt" } } } }
  resource { name: "phonology" classname: "Phonology"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "phonology.txt" } } })";

// Two branches hang on "input" and expect different records: "mlf" takes a Sentence and passes its
// result to "convert", while "fill" takes a TtsControllerEvent. A test therefore reads only the
// branch that fits what it queued. ConverterMakesBridgeEvents searches this text for the empty
// parameter braces of "convert"; if their spacing changes, the search finds nothing and the
// replacement throws.
const char kStages[] = R"(
  stream { name: "input" classname: "DataQueueStream" }
  stream { name: "mlf" classname: "OnlyMlfInputStream" }
  stream { name: "convert" classname: "Utt2ToUtt1ConverterStream"
           params { [zovoru.tts.ResourceReferenceParams.id] { } } }
  stream { name: "fill" classname: "Kelvo1FillSpecificationStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      treemap_config_ref: "config" } } }
  connect { from: "input" to: "mlf" }
  connect { from: "mlf" to: "convert" }
  connect { from: "input" to: "fill" })";

// "Hello" as the front end leaves it, without targets.
const char kHello[] = R"(
  id: 7
  tokens { start_index: 0 end_index: 5 first_daughter: 0 last_daughter: 0 }
  words { parent: 0 first_daughter: 0 last_daughter: 1 id: "hello"
          spelling: "Hello" }
  syllables { parent: 0 first_daughter: 0 last_daughter: 1 stress: 0 }
  syllables { parent: 0 first_daughter: 2 last_daughter: 3 stress: 1 }
  phonemes { parent: 0 name: "h" } phonemes { parent: 0 name: "e" }
  phonemes { parent: 1 name: "l" } phonemes { parent: 1 name: "ou" }
)";

// Follows the next links from the head, so a stream with a null head counts as 0.
int CountItems(const kelvo::LinguisticStream* stream) {
  int n = 0;
  for (const kelvo::LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next()) {
    ++n;
  }
  return n;
}

class EntryStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.Add("voice/phonology.txt", testing_util::TinyPhonologyText());
  }
  // Must be called before Build, which loads the file. The entries are added after the shared test
  // voice parameters, so a test writes only what matters to it.
  void Config(const std::string& entries) {
    files_.Add("voice/config.txt",
               std::string(kelvo::testutil::kTestVoiceParams) + entries);
  }

  // Can be called again within a test to start over with other session parameters or stages. The
  // status is returned unchecked, because some tests expect the build to fail.
  Res Build(const std::string& session, const std::string& stages = kStages) {
    shared_.reset();
    pipeline_.reset(new vrella::Pipeline);
    return testing_util::BuildPipeline(std::string(kResources) + stages,
                                       session, &shared_, pipeline_.get());
  }

  // Queues one input record (with `beside` beside it) and reads `stage`
  // once.
  template <typename In, typename Out>
  Res ReadOne(
      const In& in, const std::string& stage, Out* out,
      std::shared_ptr<const google::protobuf::Message> beside = nullptr) {
    // The queue is never closed here, so a test can call this several times on one pipeline, also
    // after a failed read.
    std::shared_ptr<vrella::InputStream> input, output;
    EXPECT_EQ(pipeline_->FindStream("input", &input).code(), 0);
    EXPECT_EQ(pipeline_->FindStream(stage, &output).code(), 0);
    // The record is copied, and `beside` travels in the same message object without becoming part
    // of the record.
    dynamic_cast<vrella::DataQueueStream*>(input.get())
        ->Add(std::make_shared<const vrella::MessageObject<In>>(
            std::make_unique<In>(in), std::move(beside)));
    std::shared_ptr<const vrella::Object> object;
    Res res = output->Read(&object);
    // *out is written only on success; after a failed read it still holds the result of an earlier
    // call.
    if (res.code() == 0) {
      auto* typed =
          dynamic_cast<const vrella::MessageObject<Out>*>(object.get());
      EXPECT_NE(typed, nullptr);
      if (typed != nullptr) *out = typed->proto();
    }
    return res;
  }

  TestFiles files_;
  std::unique_ptr<vrella::ResourceManager> shared_;
  std::unique_ptr<vrella::Pipeline> pipeline_;
};

// The configuration for tests that need the build to succeed: phone units give one target per
// phoneme.
const char kPhoneUnits[] =
    "unit_type \"phone\" ; specification.segment.this { \"name\" } ;";

// Each `say` becomes one token, word, syllable, phoneme and target, linked one to one. The session
// id becomes the utterance id.
TEST_F(EntryStreamsTest, LabelSequenceBecomesOneChainPerLabel) {
  Config(kPhoneUnits);
  ASSERT_EQ(Build("[zovoru.tts.SessionParams.id] { session_id: 42 }").code(),
            0);
  // The three entries cover a plain label, an entry without text, and one that has a cardinal as
  // well as a text.
  const Sentence sentence = ParseText<Sentence>(
      "say { text: \"x^a-b+c\" } say { } say { text: \"m2\" cardinal { "
      "integer: \"2\" } }");
  kelvo::UtteranceP utt;
  ASSERT_EQ(ReadOne(sentence, "mlf", &utt).code(), 0);
  EXPECT_EQ(utt.id(), 42);
  ASSERT_EQ(utt.specifications_size(), 3);
  // Since each level has one item per label, parent and daughter indices all equal i. Label 1, for
  // example, runs through word 1, syllable 1 and phoneme 1 to target 1.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(utt.tokens(i).has_parent());
    EXPECT_EQ(utt.tokens(i).first_daughter(), static_cast<uint32_t>(i));
    EXPECT_EQ(utt.words(i).parent(), static_cast<uint32_t>(i));
    EXPECT_EQ(utt.syllables(i).last_daughter(), static_cast<uint32_t>(i));
    EXPECT_EQ(utt.phonemes(i).first_daughter(), static_cast<uint32_t>(i));
    EXPECT_EQ(utt.specifications(i).parent(), static_cast<uint32_t>(i));
    // The name has to be present even for the second label, where it is empty.
    EXPECT_TRUE(utt.specifications(i).has_model_name());
  }
  EXPECT_EQ(utt.specifications(0).model_name(), "x^a-b+c");
  // The entry without text keeps its place in the chain, so the label after it is still at index
  // 2.
  EXPECT_EQ(utt.specifications(1).model_name(), "");
  // The name comes from the text "m2"; the cardinal beside it does not show up in it.
  EXPECT_EQ(utt.specifications(2).model_name(), "m2");
  EXPECT_FALSE(utt.has_input());

  // Without session parameters the id is 0, and still present.
  ASSERT_EQ(Build("").code(), 0);
  // An empty sentence still gives a record instead of an error. The assignment in ReadOne replaces
  // the whole message, so the words of the first read are gone from `utt`.
  ASSERT_EQ(ReadOne(Sentence(), "mlf", &utt).code(), 0);
  EXPECT_TRUE(utt.has_id());
  EXPECT_EQ(utt.id(), 0);
  EXPECT_EQ(utt.words_size(), 0);
}

// Reading "convert" pulls the sentence through "mlf" first, so this covers both stages. The
// session id 9 must arrive in two places: the id of the Kelvo2 utterance and the runtime id of the
// linguistic utterance.
TEST_F(EntryStreamsTest, ConverterMakesBridgeEvents) {
  Config(kPhoneUnits);
  ASSERT_EQ(Build("[zovoru.tts.SessionParams.id] { session_id: 9 }").code(), 0);
  Kelvo1ControllerEvent event;
  ASSERT_EQ(ReadOne(ParseText<Sentence>("say { text: \"a\" } say { text: "
                                        "\"b\" } say { text: \"c\" }"),
                    "convert", &event)
                .code(),
            0);
  ASSERT_NE(event.event, nullptr);
  ASSERT_NE(event.linguistic_utterance, nullptr);
  // The type is left unset, and the getter on the next line returns the field's default.
  EXPECT_FALSE(event.event->has_event_type());
  EXPECT_EQ(event.event->event_type(), TTS_EVENT_SIGNAL);
  EXPECT_EQ(event.event->utterance().id(), 9);
  EXPECT_EQ(event.event->utterance().specifications(2).model_name(), "c");
  EXPECT_EQ(event.linguistic_utterance->runtime_id(), 9);
  // Three labels give three phonemes in the linguistic utterance, matching the chains made by
  // "mlf".
  EXPECT_EQ(CountItems(event.linguistic_utterance->Phoneme()), 3);

  // The phonology must exist.
  std::string stages = kStages;
  // Replaces the seven characters "{ } } }", first found in the parameters of "convert", with a
  // reference to a resource that is not defined. The build has to fail, whereas the empty
  // parameters used above are accepted.
  stages.replace(stages.find("{ } } }"), 7, "{ phonology_ref: \"none\" } } }");
  EXPECT_NE(Build("", stages).code(), 0);
}

// The utterance comes in with phonemes but no targets; the stage makes the linguistic utterance
// and fills in its targets.
TEST_F(EntryStreamsTest, FillSpecificationFromPronunciations) {
  Config(kPhoneUnits);
  ASSERT_EQ(Build("").code(), 0);
  TtsControllerEvent in;
  in.set_event_type(TTS_EVENT_PRONUNCIATIONS_READY);
  *in.mutable_utterance() = ParseText<kelvo::UtteranceP>(kHello);
  Kelvo1ControllerEvent event;
  ASSERT_EQ(ReadOne(in, "fill", &event).code(), 0);
  // The event must come out byte for byte as it went in, so the new targets exist only in the
  // linguistic utterance.
  EXPECT_EQ(event.event->SerializeAsString(), in.SerializeAsString());
  EXPECT_EQ(event.linguistic_utterance->runtime_id(), 7);
  // Phone units: one target per phoneme.
  EXPECT_EQ(CountItems(event.linguistic_utterance->Specification()), 4);

  // Any other event fails the read, and the stage goes on.
  for (TtsControllerEventType type :
       {TTS_EVENT_SIGNAL, TTS_EVENT_AUDIO_BUFFER_READY,
        TTS_EVENT_AUDIO_FINISHED}) {
    // Only the type differs from the event accepted above, so the utterance itself cannot be the
    // cause of the failure.
    TtsControllerEvent other = in;
    other.set_event_type(type);
    testing::internal::CaptureStderr();
    const Res res = ReadOne(other, "fill", &event);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "pronuncations are not ready"),
              std::string::npos);
    // The reason goes to the log, while the status carries the stage's name and a general message;
    // both are checked.
    EXPECT_NE(res.message().find("fill: Failed to process proto!"),
              std::string::npos)
        << res.ToString();
  }
  // The same pipeline, not a rebuilt one, accepts a proper event after three failed reads.
  ASSERT_EQ(ReadOne(in, "fill", &event).code(), 0);
}

// A piece cut off a longer sentence: a word between the two framing
// pauses.
const char kPieceAtCuts[] = R"(
  id: 7
  tokens { phrase_break: true first_daughter: 0 last_daughter: 0 }
  tokens { start_index: 0 end_index: 5 first_daughter: 1 last_daughter: 1 }
  tokens { phrase_break: true first_daughter: 2 last_daughter: 2 }
  words { parent: 0 first_daughter: 0 last_daughter: 0 id: "sil"
          pause_length: 0.025 }
  words { parent: 1 first_daughter: 1 last_daughter: 2 id: "hello" }
  words { parent: 2 first_daughter: 3 last_daughter: 3 id: "sil"
          pause_length: 0.025 }
  syllables { parent: 0 first_daughter: 0 last_daughter: 0 }
  syllables { parent: 1 first_daughter: 1 last_daughter: 2 stress: 0 }
  syllables { parent: 1 first_daughter: 3 last_daughter: 4 stress: 1 }
  syllables { parent: 2 first_daughter: 5 last_daughter: 5 }
  phonemes { parent: 0 name: "sil" }
  phonemes { parent: 1 name: "h" } phonemes { parent: 1 name: "e" }
  phonemes { parent: 2 name: "l" } phonemes { parent: 2 name: "ou" }
  phonemes { parent: 3 name: "sil" }
)";

// The counts across the cuts of a piece, carried beside its event, reach the
// framing tokens of the linguistic utterance; an event without them tells
// none.
TEST_F(EntryStreamsTest, FillSpecificationTakesTheCountsAcrossCuts) {
  Config(kPhoneUnits);
  ASSERT_EQ(Build("").code(), 0);
  TtsControllerEvent in;
  in.set_event_type(TTS_EVENT_PRONUNCIATIONS_READY);
  *in.mutable_utterance() = ParseText<kelvo::UtteranceP>(kPieceAtCuts);
  // `across` lists one entry per token: leading pause, word, trailing pause. A null `marks` puts
  // no message beside the event, while "" puts an empty one there; both must give "-" throughout.
  // With "tokens_before_cut: 12" only the leading pause gets a value, 12, and the word between the
  // pauses stays "-" in all cases.
  const struct {
    const char* marks;  // null: none beside the event
    std::vector<std::string> across;
  } kCases[] = {
      {nullptr, {"-", "-", "-"}},
      {"", {"-", "-", "-"}},
      {"tokens_before_cut: 12", {"12", "-", "-"}},
      {"tokens_after_cut: 40", {"-", "-", "40"}},
      {"tokens_before_cut: 3 tokens_after_cut: 5 text_goes_on: true",
       {"3", "-", "5"}},
  };
  for (const auto& c : kCases) {
    // The trace needs a printable text, so the null case gets a name of its own.
    SCOPED_TRACE(c.marks == nullptr ? "none" : c.marks);
    std::shared_ptr<const google::protobuf::Message> beside;
    if (c.marks != nullptr) {
      beside = std::make_shared<const UtteranceMarks>(
          ParseText<UtteranceMarks>(c.marks));
    }
    Kelvo1ControllerEvent event;
    ASSERT_EQ(ReadOne(in, "fill", &event, beside).code(), 0);
    // The event itself is the one that came in.
    EXPECT_EQ(event.event->SerializeAsString(), in.SerializeAsString());
    std::vector<std::string> across;
    for (const kelvo::LinguisticItem* token =
             event.linguistic_utterance->Token()->head();
         token != nullptr; token = token->next()) {
      // Testing for the feature before reading it keeps a missing count, "-", apart from a count
      // of 0.
      across.push_back(
          token->Contains("tokens_across_cut")
              ? std::to_string(token->Get("tokens_across_cut")->AsInt())
              : "-");
    }
    EXPECT_EQ(across, c.across);
  }
}

// A number stands where the unit type's name belongs. The error has to come from Build, before any
// record is read, and has to mention the setting.
TEST_F(EntryStreamsTest, FillSpecificationNeedsTheUnitType) {
  Config("unit_type 3 ;");
  const Res res = Build("");
  EXPECT_NE(res.code(), 0);
  EXPECT_NE(res.ToString().find("unit_type"), std::string::npos)
      << res.ToString();
}

// Here the entry is absent instead of malformed, and the build must fail in the same way, with no
// default taking its place.
TEST_F(EntryStreamsTest, FillSpecificationNeedsAUnitType) {
  Config("");
  const Res res = Build("");
  EXPECT_NE(res.code(), 0);
  EXPECT_NE(res.ToString().find("unit_type"), std::string::npos)
      << res.ToString();
}

// Calls the function directly, without a pipeline. The utterance has two words of four phonemes
// each, the first split into two syllables.
TEST(PropagateWordFeaturesToPhonemesTest, CopiesListedFeaturesOfEveryWord) {
  kelvo::LinguisticUtterance utt;
  kelvo::testutil::BuildUtterance("h e . l ou | w er l d", &utt);
  kelvo::LinguisticItem* first = utt.Word()->head();
  kelvo::LinguisticItem* second = first->next();
  kelvo::testutil::SetString(first, "unit_exclude", "yes");
  // A feature outside the list passed below, there to show that it is not copied along.
  kelvo::testutil::SetString(first, "other", "kept");
  kelvo::testutil::SetString(second, "unit_include", "in");
  PropagateWordFeaturesToPhonemes(kExcludeIncludeWordFeatures, &utt);
  std::vector<std::string> seen;
  for (kelvo::LinguisticItem* p = utt.Phoneme()->head(); p != nullptr;
       p = p->next()) {
    seen.push_back(std::string(p->Contains("unit_exclude") ? "x" : "-") +
                   (p->Contains("unit_include") ? "i" : "-") +
                   (p->Contains("other") ? "o" : "-"));
  }
  // One entry per phoneme: the first four carry only the exclude mark of word one, across both its
  // syllables, and the last four only the include mark of word two.
  EXPECT_EQ(seen, (std::vector<std::string>{"x--", "x--", "x--", "x--", "-i-",
                                            "-i-", "-i-", "-i-"}));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
