// The unit-selection bridge stages in a pipeline over a tiny D voice built
// in code and the pulse-train recording: target costs, then the search,
// then wave generation to audio, whole and buffered, and their failures;
// and the hybrid synthesizer stage speaking the same voice.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/hybrid/unit_selection_voice_testutil.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/concatenative_testutil.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/pipeline/core/text_work_marks.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/composite_audio_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/pipeline/resources/treemap_config_resource.h"
#include "zovoru/tts/engine/pipeline/synthesizer/bridge_stages_testutil.h"
#include "zovoru/tts/engine/pipeline/synthesizer/kelvo1_controller_event.h"
#include "zovoru/tts/engine/pipeline/synthesizer/kelvo1_wave_gen_stream.h"
#include "zovoru/tts/engine/pipeline/vocoder/audio_stages_testutil.h"
#include "zovoru/vrella3/core/logger.h"
#include "zovoru/vrella3/pipeline/message_object.h"
#include "zovoru/vrella3/pipeline/pipeline.h"
#include "zovoru/vrella3/pipeline/pipeline_builder.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;
using testing_util::EventSamples;
using testing_util::ParseText;
using testing_util::TestFiles;

const char kResources[] = R"(
  resource { name: "config" classname: "TreeMapConfigResource"
             params { [zovoru.tts.TreeMapConfigResourceParams.id] {
                        data_sources { path: "config.txt" } } } }
  resource { name: "voice" classname: "Kelvo1UnitSelectionVoiceResource"
             params { [zovoru.tts.Kelvo1UnitSelectionVoiceResourceParams.id] {
                        treemap_config_ref: "config"
                        data_source { path: "unit.voice" } } } }
  resource { name: "audio" classname: "CompositeAudioResource"
             params { [zovoru.tts.DataSourceParams.id] { path: "voice.caf" } } }
  stream { name: "input" classname: "DataQueueStream" }
  stream { name: "target" classname: "TARGET"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      treemap_config_ref: "config"
                      kelvo1_usel_voice_ref: "voice" } } }
  stream { name: "join" classname: "JOIN"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      treemap_config_ref: "config"
                      kelvo1_usel_voice_ref: "voice" } } }
  stream { name: "wave" classname: "Kelvo1WaveGenStream"
           params { [zovoru.tts.Kelvo1WaveGenResourceParams.id] {
                      treemap_config_ref: "config"
                      composite_audio_ref: "audio" } } }
  connect { from: "input" to: "target" }
  connect { from: "target" to: "join" }
  connect { from: "join" to: "wave" }
)";

// Three targets "t-a", "a-m", "m-a" in a linguistic utterance of runtime id
// 42, and the Kelvo2 utterance with one phoneme per target.
std::unique_ptr<Kelvo1ControllerEvent> BridgeEvent() {
  auto* controller = new TtsControllerEvent;
  controller->set_event_type(TTS_EVENT_PRONUNCIATIONS_READY);
  *controller->mutable_utterance() = ParseText<kelvo::UtteranceP>(R"(
    id: 42
    phonemes { name: "t" } phonemes { name: "a" } phonemes { name: "m" })");
  auto* utterance = new kelvo::LinguisticUtterance;
  utterance->set_runtime_id(42);
  kelvo::unit_voice_testing::AddTargets({"t-a", "a-m", "m-a"}, utterance);
  return std::make_unique<Kelvo1ControllerEvent>(controller, utterance);
}

// One pipeline of the definition above over its own voice files (one at a
// time: the files are registered process-wide).
class Stages {
 public:
  // The recording's pitch marks `spacing` samples apart.
  explicit Stages(int spacing = kelvo::concatenative_testing::kMarkSpacing) {
    config_text_ = kelvo::unit_voice_testing::TinyVoiceParams();
    kelvo::TreeMap params;
    EXPECT_TRUE(kelvo::TreeMap::StringToTreeMap(config_text_, &params));
    files_.Add("voice/unit.voice",
               kelvo::unit_voice_testing::SavedTinyVoice(params));
    files_.Add("voice/voice.caf",
               kelvo::concatenative_testing::PulseTrainRecording(
                   kelvo::concatenative_testing::kPulse, 0, spacing));
  }

  // Builds the pipeline with `join` as the join-cost stage (and `target`
  // as the target-cost stage), `extra` configuration entries and the
  // session parameters.
  Res Build(const std::string& join, const std::string& extra,
            const std::string& session,
            const std::string& target = "Kelvo1ManhattanDTargetCost") {
    files_.Add("voice/config.txt", config_text_ + extra + "\n");
    std::string text = kResources;
    text.replace(text.find("JOIN"), 4, join);
    text.replace(text.find("TARGET"), 6, target);
    return testing_util::BuildPipeline(
        text, testing_util::SessionParamsText(session), &shared_, &pipeline_);
  }

  // Queues one bridge event and reads the wave stage to the end or the
  // first failure; the
  // linguistic utterance stays readable through *utterance.
  // With `marks`, one bridge event for each, the marks beside it.
  std::vector<TtsControllerEvent> Run(
      std::shared_ptr<kelvo::LinguisticUtterance>* utterance,
      std::vector<std::string>* failures,
      const std::vector<UtteranceMarks>& marks = {UtteranceMarks()}) {
    std::shared_ptr<vrella::InputStream> input, output;
    EXPECT_EQ(pipeline_.FindStream("input", &input).code(), 0);
    EXPECT_EQ(pipeline_.FindStream("wave", &output).code(), 0);
    auto* queue = dynamic_cast<vrella::DataQueueStream*>(input.get());
    for (const UtteranceMarks& beside : marks) {
      std::unique_ptr<Kelvo1ControllerEvent> event = BridgeEvent();
      *utterance = event->linguistic_utterance;
      queue->Add(
          std::make_shared<const vrella::MessageObject<Kelvo1ControllerEvent>>(
              std::move(event),
              std::make_shared<const UtteranceMarks>(beside)));
    }
    queue->Close();
    // A failure ends the reading of the session.
    return testing_util::ReadEvents(output.get(), 10000,
                                    /*stop_at_failure=*/true, failures);
  }

  const kelvo::TreeMap& SharedConfig() {
    const TreeMapConfigResource* config = nullptr;
    EXPECT_EQ(shared_->GetResource("config", &config).code(), 0);
    return config->tree_map;
  }

 private:
  std::string config_text_;
  TestFiles files_;
  std::unique_ptr<vrella::ResourceManager> shared_;
  vrella::Pipeline pipeline_;
};

TEST(UnitSelectionStagesTest, TargetCostJoinCostAndWaveToAudio) {
  Stages stages;
  ASSERT_EQ(
      stages.Build("Kelvo1JoinCostD", "", "generate_diagnostics: true").code(),
      0);
  std::shared_ptr<kelvo::LinguisticUtterance> utterance;
  std::vector<std::string> failures;
  const std::vector<TtsControllerEvent> events =
      stages.Run(&utterance, &failures);
  ASSERT_EQ(events.size(), 1u) << ::testing::PrintToString(failures);
  const TtsControllerEvent& event = events[0];
  EXPECT_EQ(event.event_type(), TTS_EVENT_AUDIO_FINISHED);
  EXPECT_EQ(event.utterance().id(), 42);
  EXPECT_EQ(event.audio().sample_rate(), 16000);
  const std::vector<int16_t> samples = EventSamples(event);
  ASSERT_GT(samples.size(), 100u);
  int peak = 0;
  for (int16_t sample : samples) peak = std::max(peak, std::abs(sample));
  EXPECT_GT(peak, 100);
  // The stages changed the one shared utterance: each target has the unit
  // of its own model and none of the search's working features.
  int index = 0;
  for (const kelvo::LinguisticItem* item = utterance->Specification()->head();
       item != nullptr; item = item->next(), ++index) {
    const kelvo::Val* model = item->GetPath("path_0.model_id");
    ASSERT_NE(model, nullptr) << index;
    EXPECT_EQ(model->AsInt(), index);
    for (const char* key :
         {"model_scores", "model_scores_diag", "unit_scores", "fast_mf"}) {
      EXPECT_FALSE(item->Contains(key)) << key;
    }
  }
  // Diagnostics: every target's features and its recording's name.
  ASSERT_EQ(event.utterance().specifications_size(), 3);
  for (const kelvo::Specification& spec : event.utterance().specifications()) {
    EXPECT_THAT(spec.kelvo1_diagnostics(), HasSubstr("join_unit"));
    EXPECT_EQ(spec.filename(), "rec");
  }
  // The session's diagnostics never reach the shared configuration.
  EXPECT_FALSE(stages.SharedConfig().Contains("diag"));
}

TEST(UnitSelectionStagesTest, BufferedChunksGiveTheWholeAudio) {
  std::shared_ptr<kelvo::LinguisticUtterance> utterance;
  std::vector<std::string> failures;
  std::vector<int16_t> whole;
  {
    Stages stages;
    ASSERT_EQ(stages.Build("Kelvo1JoinCostD", "", "").code(), 0);
    const std::vector<TtsControllerEvent> events =
        stages.Run(&utterance, &failures);
    ASSERT_EQ(events.size(), 1u) << ::testing::PrintToString(failures);
    whole = EventSamples(events[0]);
  }
  Stages buffered;
  ASSERT_EQ(buffered
                .Build("Kelvo1JoinCostD", "",
                       "buffered_mode: true audio_buffer_size: 100")
                .code(),
            0);
  const std::vector<TtsControllerEvent> events =
      buffered.Run(&utterance, &failures);
  ASSERT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().event_type(), TTS_EVENT_PRONUNCIATIONS_READY);
  EXPECT_EQ(events.back().event_type(), TTS_EVENT_AUDIO_FINISHED);
  std::vector<int16_t> chunks;
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].utterance().id(), 42) << i;
    if (i == 0) continue;
    if (i + 1 < events.size()) {
      EXPECT_EQ(events[i].event_type(), TTS_EVENT_AUDIO_BUFFER_READY) << i;
    }
    EXPECT_EQ(events[i].audio().sample_rate(), 16000) << i;
    const std::vector<int16_t> part = EventSamples(events[i]);
    EXPECT_LE(part.size(), 100u) << i;
    chunks.insert(chunks.end(), part.begin(), part.end());
  }
  EXPECT_EQ(chunks, whole);
}

TEST(UnitSelectionStagesTest, FailuresStopTheUtterance) {
  const struct {
    const char* target;
    const char* join;
    const char* extra;  // configuration entries
    const char* init_error;
    const char* read_error;
  } cases[] = {
      // A voice of another class is refused when the pipeline is built.
      {"Kelvo1ManhattanDTargetCost", "Kelvo1JoinCostDI", "",
       "needs a DI unit-selection voice", ""},
      {"Kelvo1TamblorTargetCost", "Kelvo1JoinCostD", "",
       "needs a DI unit-selection voice", ""},
      // A target cost that cannot be computed fails the read and leaves
      // nothing behind.
      {"Kelvo1ManhattanDTargetCost", "Kelvo1JoinCostD",
       "target_distance_scale \"x\" ;", "", "target: Failed to process proto!"},
      // An n-best count that is not a number fails the search.
      {"Kelvo1ManhattanDTargetCost", "Kelvo1JoinCostD", "n_best \"two\" ;", "",
       "join: Failed to process proto!"},
  };
  for (const auto& c : cases) {
    Stages test;
    const Res built = test.Build(c.join, c.extra, "", c.target);
    if (*c.init_error != '\0') {
      EXPECT_THAT(built.message(), HasSubstr(c.init_error)) << c.extra;
      continue;
    }
    ASSERT_EQ(built.code(), 0) << built.message();
    std::shared_ptr<kelvo::LinguisticUtterance> utterance;
    std::vector<std::string> failures;
    EXPECT_TRUE(test.Run(&utterance, &failures).empty()) << c.extra;
    ASSERT_EQ(failures.size(), 1u) << c.extra;
    EXPECT_THAT(failures[0], HasSubstr(c.read_error));
    for (const kelvo::LinguisticItem* item = utterance->Specification()->head();
         item != nullptr; item = item->next()) {
      EXPECT_FALSE(item->Contains("fast_mf")) << c.extra;
      EXPECT_FALSE(item->Contains("path_0")) << c.extra;
    }
  }
}

const char kHybridResources[] = R"(
  resource { name: "config" classname: "TreeMapConfigResource"
             params { [zovoru.tts.TreeMapConfigResourceParams.id] {
                        data_sources { path: "config.txt" } } } }
  resource { name: "voice" classname: "Kelvo1UnitSelectionVoiceResource"
             params { [zovoru.tts.Kelvo1UnitSelectionVoiceResourceParams.id] {
                        treemap_config_ref: "config"
                        data_source { path: "unit.voice" } } } }
  resource { name: "audio" classname: "CompositeAudioResource"
             params { [zovoru.tts.DataSourceParams.id] { path: "voice.caf" } } }
  resource { name: "synth" classname: "Kelvo1HybridSynthesizerResource"
             params { [zovoru.tts.Kelvo1HybridSynthesizerResourceParams.id] {
                        treemap_config_ref: "config"
                        usel_voice_ref: "voice" composite_audio_ref: "audio" } } }
  resource { name: "phonology" classname: "Phonology"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "phonology.txt" } } }
  stream { name: "input" classname: "DataQueueStream" }
  stream { name: "synth" classname: "Kelvo1HybridSynthesizerStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      treemap_config_ref: "config"
                      kelvo1_hybrid_synth_ref: "synth" } } }
  connect { from: "input" to: "synth" }
)";

// The hybrid synthesizer stage over the same voice: "tama" as the front
// end leaves it, whole or in chunks (session parameters `session`), the
// recording's pitch marks `spacing` samples apart; one utterance for each
// of `marks`, with the marks beside it.
std::vector<TtsControllerEvent> RunHybridStage(
    const std::string& session,
    int spacing = kelvo::concatenative_testing::kMarkSpacing,
    const std::vector<UtteranceMarks>& marks = {UtteranceMarks()}) {
  TestFiles files;
  const std::string config = kelvo::unit_voice_testing::TinyVoiceParams();
  kelvo::TreeMap params;
  EXPECT_TRUE(kelvo::TreeMap::StringToTreeMap(config, &params));
  files.Add("voice/unit.voice",
            kelvo::unit_voice_testing::SavedTinyVoice(params));
  files.Add("voice/voice.caf",
            kelvo::concatenative_testing::PulseTrainRecording(
                kelvo::concatenative_testing::kPulse, 0, spacing));
  files.Add("voice/phonology.txt", testing_util::TinyPhonologyText());
  files.Add("voice/config.txt",
            config + "specification.segment.this { \"name\" } ;\n");
  std::unique_ptr<vrella::ResourceManager> shared;
  vrella::Pipeline pipeline;
  Res res = testing_util::BuildPipeline(
      kHybridResources, testing_util::SessionParamsText(session), &shared,
      &pipeline);
  EXPECT_EQ(res.code(), 0) << res.message();
  std::shared_ptr<vrella::InputStream> input, output;
  EXPECT_EQ(pipeline.FindStream("input", &input).code(), 0);
  EXPECT_EQ(pipeline.FindStream("synth", &output).code(), 0);
  std::vector<TtsControllerEvent> events;
  if (input == nullptr || output == nullptr) return events;
  auto* queue = dynamic_cast<vrella::DataQueueStream*>(input.get());
  for (const UtteranceMarks& beside : marks) {
    auto event = std::make_unique<TtsControllerEvent>();
    event->set_event_type(TTS_EVENT_PRONUNCIATIONS_READY);
    *event->mutable_utterance() = ParseText<kelvo::UtteranceP>(R"(
      id: 9
      tokens { start_index: 0 end_index: 3 first_daughter: 0 last_daughter: 0 }
      words { parent: 0 first_daughter: 0 last_daughter: 0 id: "tama"
              spelling: "tama" }
      syllables { parent: 0 first_daughter: 0 last_daughter: 2 stress: 1 }
      phonemes { parent: 0 name: "t" } phonemes { parent: 0 name: "a" }
      phonemes { parent: 0 name: "m" })");
    queue->Add(
        std::make_shared<const vrella::MessageObject<TtsControllerEvent>>(
            std::move(event), std::make_shared<const UtteranceMarks>(beside)));
  }
  queue->Close();
  for (int guard = 0; guard < 10000; ++guard) {
    std::shared_ptr<const vrella::Object> object;
    res = output->Read(&object);
    if (res.code() == vrella::END_OF_STREAM) break;
    EXPECT_EQ(res.code(), 0) << res.message();
    if (res.code() != 0) break;
    auto* typed =
        dynamic_cast<const vrella::MessageObject<TtsControllerEvent>*>(
            object.get());
    if (typed != nullptr) events.push_back(typed->proto());
  }
  return events;
}

// Recordings whose units last longer and longer, through the wave stage
// and through the hybrid synthesizer stage: the samples of an utterance are
// asked for a block at a time before they are made, charged to its piece of
// text. Units of seconds (pitch marks 2 s apart) end each piece of 1 byte
// within its 5.6 s (and one block) with its one record naming the stage, and
// the next piece is made within its own allowance; the tiny voice's units
// speak, their audio growing with their length, whole and buffered alike.
TEST(UnitSelectionStagesTest, SamplesAreChargedToTheirPiece) {
  const double allowance = MaxSpeechMilliseconds(1) / 1000.0;
  for (const bool hybrid : {false, true}) {
    for (const bool buffered : {false, true}) {
      std::vector<double> valid_seconds;
      for (const int spacing : {80, 160, 32000}) {
        SCOPED_TRACE(::testing::Message()
                     << spacing << " samples a mark"
                     << (hybrid ? ", hybrid stage" : ", wave stage")
                     << (buffered ? ", buffered" : ""));
        const bool hostile = spacing > 1000;
        const std::string session =
            buffered ? "buffered_mode: true audio_buffer_size: 1000" : "";
        const std::vector<UtteranceMarks> marks = {
            testing_util::PieceMarks(1, "A"), testing_util::PieceMarks(1, "B")};
        std::vector<TtsControllerEvent> events;
        std::vector<std::string> failures;
        ::testing::internal::CaptureStderr();
        if (hybrid) {
          events = RunHybridStage(session, spacing, marks);
        } else {
          Stages stages(spacing);
          EXPECT_EQ(stages.Build("Kelvo1JoinCostD", "", session).code(), 0);
          std::shared_ptr<kelvo::LinguisticUtterance> utterance;
          events = stages.Run(&utterance, &failures, marks);
        }
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
        std::vector<size_t> samples;
        for (const TtsControllerEvent& event : events) {
          if (samples.empty() ||
              event.event_type() == TTS_EVENT_PRONUNCIATIONS_READY) {
            if (buffered ||
                event.event_type() != TTS_EVENT_PRONUNCIATIONS_READY) {
              samples.push_back(0);
            }
          }
          if (event.event_type() == TTS_EVENT_PRONUNCIATIONS_READY) continue;
          samples.back() += EventSamples(event).size();
          if (!buffered && event.event_type() == TTS_EVENT_AUDIO_FINISHED &&
              &event != &events.back()) {
            samples.push_back(0);
          }
        }
        ASSERT_EQ(samples.size(), 2u) << log;
        for (const char* piece : {"A", "B"}) {
          EXPECT_EQ(
              testing_util::CountOf(
                  log,
                  std::string(hybrid ? "Synthesis with the voice of \"voice\""
                                     : "Unit-selection wave generation "
                                       "with the recordings of \"audio\"") +
                      " stopped: the speech of the piece of text \"" + piece +
                      "\""),
              hostile ? 1u : 0u)
              << log;
        }
        for (const size_t n : samples) {
          EXPECT_LE(n / 16000.0, allowance + 4096 / 16000.0);
          if (hostile) {
            EXPECT_GT(n / 16000.0, allowance - 4096 / 16000.0);
          }
        }
        if (!hostile) valid_seconds.push_back(samples[0] / 16000.0);
      }
      ASSERT_EQ(valid_seconds.size(), 2u);
      EXPECT_GT(valid_seconds[0], 0.0);
      EXPECT_NEAR(valid_seconds[1], 2 * valid_seconds[0],
                  0.2 * valid_seconds[0]);
    }
  }
}

// Unit-selection synthesis of a piece that would hold more memory than a
// piece may is refused there, through the wave stage and through the
// hybrid stage, wherever its work is when the bound is reached (bounds
// from 512 bytes up): the piece says nothing more, with its one record,
// and the stage goes on to the next piece, held to a bound of its own.
TEST(UnitSelectionStagesTest, SynthesisOfAPieceIsHeldToItsMemoryBound) {
  for (const bool hybrid : {false, true}) {
    for (const bool buffered : {false, true}) {
      const std::string session =
          buffered ? "buffered_mode: true audio_buffer_size: 1000" : "";
      std::vector<size_t> refused;
      for (int64_t bound = 512; bound <= (int64_t{4} << 20); bound *= 2) {
        SCOPED_TRACE(::testing::Message()
                     << (hybrid ? "hybrid stage" : "wave stage")
                     << (buffered ? ", buffered, " : ", ") << bound
                     << " bytes");
        const std::vector<UtteranceMarks> marks = {
            testing_util::PieceMarks(1, "A"), testing_util::PieceMarks(1, "B")};
        std::vector<TtsControllerEvent> events;
        std::vector<std::string> failures;
        ::testing::internal::CaptureStderr();
        {
          ScopedPieceMemoryBoundForTesting small(bound);
          if (hybrid) {
            events = RunHybridStage(
                session, kelvo::concatenative_testing::kMarkSpacing, marks);
          } else {
            Stages stages;
            EXPECT_EQ(stages.Build("Kelvo1JoinCostD", "", session).code(), 0);
            std::shared_ptr<kelvo::LinguisticUtterance> utterance;
            events = stages.Run(&utterance, &failures, marks);
          }
        }
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
        size_t records = 0;
        for (const char* piece : {"A", "B"}) {
          const size_t n = testing_util::CountOf(
              log, std::string("stopped: the piece of text \"") + piece +
                       "\" took more than the " + std::to_string(bound) +
                       " bytes");
          EXPECT_LE(n, 1u) << log;
          records += n;
        }
        refused.push_back(records);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().event_type(), TTS_EVENT_AUDIO_FINISHED);
      }
      // The smallest bound refuses both pieces, the largest neither.
      EXPECT_EQ(refused.front(), 2u);
      EXPECT_EQ(refused.back(), 0u);
    }
  }
}

TEST(UnitSelectionStagesTest, HybridStageSpeaksTheVoiceWholeAndBuffered) {
  const std::vector<TtsControllerEvent> whole = RunHybridStage("");
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].event_type(), TTS_EVENT_AUDIO_FINISHED);
  EXPECT_EQ(whole[0].audio().sample_rate(), 16000);
  const std::vector<int16_t> samples = EventSamples(whole[0]);
  ASSERT_GT(samples.size(), 100u);
  // The diphone targets between the phonemes carry growing end times.
  const kelvo::UtteranceP& utterance = whole[0].utterance();
  ASSERT_EQ(utterance.specifications_size(), 2);
  EXPECT_GT(utterance.specifications(0).end(), 0.0f);
  EXPECT_GT(utterance.specifications(1).end(),
            utterance.specifications(0).end());

  const std::vector<TtsControllerEvent> chunks =
      RunHybridStage("buffered_mode: true audio_buffer_size: 64");
  ASSERT_GE(chunks.size(), 3u);
  EXPECT_EQ(chunks.front().event_type(), TTS_EVENT_PRONUNCIATIONS_READY);
  EXPECT_EQ(chunks.back().event_type(), TTS_EVENT_AUDIO_FINISHED);
  std::vector<int16_t> joined;
  for (size_t i = 1; i < chunks.size(); ++i) {
    const std::vector<int16_t> part = EventSamples(chunks[i]);
    joined.insert(joined.end(), part.begin(), part.end());
  }
  EXPECT_EQ(joined, samples);
}

TEST(UnitSelectionStagesTest, WaveGenerationNeedsCompositeAudio) {
  vrella::ResourceManager mgr;
  ASSERT_EQ(mgr.AddResource("config", new TreeMapConfigResource).code(), 0);
  ASSERT_EQ(mgr.AddResource("audio", new CompositeAudioResource).code(), 0);
  Kelvo1WaveGenStream stage;
  stage.set_resource_manager(&mgr);
  const Res res = stage.Init(ParseText<vrella::Params>(
      "[zovoru.tts.Kelvo1WaveGenResourceParams.id] { treemap_config_ref: "
      "'config' composite_audio_ref: 'audio' }"));
  EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
  EXPECT_THAT(res.message(), HasSubstr("Invalid composite audio!"));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
