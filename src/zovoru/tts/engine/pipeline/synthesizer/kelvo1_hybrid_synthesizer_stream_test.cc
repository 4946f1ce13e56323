// The hybrid synthesizer stage in a pipeline over the code-built test HMM
// voice: whole and buffered synthesis of a Kelvo2 utterance, the events and
// their timing, events passed through, and the failures.
#include "zovoru/tts/engine/pipeline/synthesizer/kelvo1_hybrid_synthesizer_stream.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/hybrid/speaking_hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/pipeline/core/text_work_marks.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/pipeline/synthesizer/bridge_stages_testutil.h"
#include "zovoru/tts/engine/pipeline/vocoder/audio_stages_testutil.h"
#include "zovoru/vrella3/core/logger.h"
#include "zovoru/vrella3/pipeline/message_object.h"
#include "zovoru/vrella3/pipeline/pipeline.h"
#include "zovoru/vrella3/pipeline/pipeline_builder.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace zovoru {
namespace tts {
namespace {

// The synthesizer stage's parameters, whole or buffered in chunks.
const char* ModeParams(bool buffered) {
  return buffered ? "buffered_mode: true audio_buffer_size: 1000" : "";
}

using ::testing::HasSubstr;
using testing_util::EventSamples;
using testing_util::ParseText;
using testing_util::TestFiles;

const char kResources[] = R"(
  resource { name: "config" classname: "TreeMapConfigResource"
             params { [zovoru.tts.TreeMapConfigResourceParams.id] {
                        data_sources { path: "config.txt" } } } }
  resource { name: "hmm_voice" classname: "HmmVoiceResource"
             params { [zovoru.tts.HmmVoiceResourceParams.id] {
                        data_source { path: "voice.hmm" }
                        treemap_config_ref: "config" } } }
  resource { name: "synth" classname: "Kelvo1HybridSynthesizerResource"
             params { [zovoru.tts.Kelvo1HybridSynthesizerResourceParams.id] {
                        treemap_config_ref: "config"
                        hmm_voice_ref: "hmm_voice" } } }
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

// "Hello" as the front end leaves it: a token, a word of two syllables and
// four phonemes, without targets.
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

TtsControllerEvent Event(TtsControllerEventType type, const char* utterance) {
  TtsControllerEvent event;
  event.set_event_type(type);
  *event.mutable_utterance() = ParseText<kelvo::UtteranceP>(utterance);
  return event;
}

// One pipeline of the definition above.
class Harness {
 public:
  // Builds the pipeline with the session parameters; the first failure is
  // returned.
  Res Build(const std::string& session) {
    return testing_util::BuildPipeline(kResources,
                                       testing_util::SessionParamsText(session),
                                       &shared_, &pipeline_);
  }

  // Queues the events (event i with marks[i] beside it, when given) and
  // closes the input; the stage to read.
  vrella::InputStream* Queue(const std::vector<TtsControllerEvent>& events,
                             const std::vector<UtteranceMarks>& marks = {}) {
    std::shared_ptr<vrella::InputStream> input, output;
    EXPECT_EQ(pipeline_.FindStream("input", &input).code(), 0);
    EXPECT_EQ(pipeline_.FindStream("synth", &output).code(), 0);
    auto* queue = dynamic_cast<vrella::DataQueueStream*>(input.get());
    for (size_t i = 0; i < events.size(); ++i) {
      std::shared_ptr<const UtteranceMarks> beside;
      if (i < marks.size()) {
        beside = std::make_shared<const UtteranceMarks>(marks[i]);
      }
      queue->Add(
          std::make_shared<const vrella::MessageObject<TtsControllerEvent>>(
              std::make_unique<TtsControllerEvent>(events[i]), beside));
    }
    queue->Close();
    return output.get();
  }

  // Queues the events, closes the input and reads the stage until the end
  // of the stream; *failures receives every failed read's status.
  std::vector<TtsControllerEvent> Run(
      const std::vector<TtsControllerEvent>& events,
      std::vector<std::string>* failures = nullptr,
      const std::vector<UtteranceMarks>& marks = {}) {
    return testing_util::ReadEvents(Queue(events, marks), 100000,
                                    /*stop_at_failure=*/false, failures);
  }

  vrella::Pipeline* pipeline() { return &pipeline_; }

  // Run, keeping the stage's output objects as they came.
  std::vector<std::shared_ptr<const vrella::Object>> RunObjects(
      const std::vector<TtsControllerEvent>& events) {
    vrella::InputStream* output = Queue(events);
    std::vector<std::shared_ptr<const vrella::Object>> objects;
    for (int reads = 0; reads < 100000; ++reads) {
      std::shared_ptr<const vrella::Object> object;
      const Res res = output->Read(&object);
      if (res.code() != 0) {
        EXPECT_EQ(res.code(), vrella::END_OF_STREAM);
        break;
      }
      if (object != nullptr) objects.push_back(object);
    }
    return objects;
  }

 private:
  std::unique_ptr<vrella::ResourceManager> shared_;
  vrella::Pipeline pipeline_;
};

class HybridStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_.Add("voice/voice.hmm", kelvo::testutil::SavedSpeakingVoice());
    files_.Add("voice/phonology.txt", testing_util::TinyPhonologyText());
  }
  // The voice configuration: the test voice's parameters and `entries`.
  void Config(const std::string& entries) {
    files_.Add("voice/config.txt",
               std::string(kelvo::testutil::kTestVoiceParams) + entries);
  }

  kelvo::testutil::RegisterSpeakingVoice speaking_;
  TestFiles files_;
};

const char kHmm[] =
    "synthesis_method \"hmm\" ; unit_type \"phone\" ; "
    "specification.segment.this { \"name\" } ; hts_features.name \"N\" ;";

TEST_F(HybridStreamTest, WholeUtteranceWithTiming) {
  Config(kHmm);
  Harness pipeline;
  ASSERT_EQ(pipeline.Build("").code(), 0);
  std::vector<std::string> failures;
  const int renderings = kelvo::testutil::SpeakingHmmVoice::whole_renderings;
  const std::vector<TtsControllerEvent> events =
      pipeline.Run({Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello)}, &failures);
  ASSERT_EQ(events.size(), 1u) << ::testing::PrintToString(failures);
  // The utterance is rendered once.
  EXPECT_EQ(kelvo::testutil::SpeakingHmmVoice::whole_renderings,
            renderings + 1);
  const TtsControllerEvent& event = events[0];
  EXPECT_EQ(event.event_type(), TTS_EVENT_AUDIO_FINISHED);
  EXPECT_EQ(event.utterance().id(), 7);
  EXPECT_EQ(event.audio().sample_rate(), 16000);
  const std::vector<int16_t> samples = EventSamples(event);
  ASSERT_FALSE(samples.empty());
  // Every phoneme has its target with an end time; the ends grow and
  // the last one is the end of the audio.
  const kelvo::UtteranceP& utt = event.utterance();
  ASSERT_EQ(utt.specifications_size(), utt.phonemes_size());
  float previous = 0.0f;
  for (const kelvo::Specification& spec : utt.specifications()) {
    ASSERT_TRUE(spec.has_end());
    EXPECT_GT(spec.end(), previous);
    previous = spec.end();
  }
  EXPECT_FLOAT_EQ(previous, samples.size() / 16000.0f);
  EXPECT_TRUE(event.has_timestamp());
}

TEST_F(HybridStreamTest, BufferedChunksMatchTheWholeAudio) {
  Config(kHmm);
  Harness whole_pipeline;
  ASSERT_EQ(whole_pipeline.Build("").code(), 0);
  const std::vector<int16_t> whole = EventSamples(
      whole_pipeline.Run({Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello)})[0]);

  Harness buffered;
  ASSERT_EQ(buffered
                .Build("buffered_mode: true audio_buffer_size: 1000 "
                       "time_pointing: true")
                .code(),
            0);
  const std::vector<TtsControllerEvent> events =
      buffered.Run({Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello),
                    Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello)});
  // Two utterances, each a pronunciations-ready event, then chunks of at
  // most 1000 samples, the last one finished.
  std::vector<int16_t> got;
  int finished = 0;
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].event_type(), TTS_EVENT_PRONUNCIATIONS_READY);
  for (size_t i = 1; i < events.size(); ++i) {
    const TtsControllerEvent& event = events[i];
    EXPECT_EQ(event.utterance().id(), 7);
    if (event.event_type() == TTS_EVENT_PRONUNCIATIONS_READY) continue;
    const std::vector<int16_t> chunk = EventSamples(event);
    EXPECT_LE(chunk.size(), 1000u);
    // With time-pointing every chunk carries the end times.
    ASSERT_EQ(event.utterance().specifications_size(), 4);
    EXPECT_TRUE(event.utterance().specifications(3).has_end());
    if (finished == 0) got.insert(got.end(), chunk.begin(), chunk.end());
    if (event.event_type() == TTS_EVENT_AUDIO_FINISHED) ++finished;
  }
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(got, whole);
}

const char kEmbeddedHmm[] =
    "synthesis_method \"embedded_hmm\" ; unit_type \"phone\" ; "
    "specification.segment.this { \"name\" } ; hts_features.name \"N\" ;";

// A definition whose configuration names "embedded_hmm": the HMM voice
// resource makes the code-built voice through the embedded voice factory,
// and the stage speaks it frame by frame, whole and buffered alike.
TEST_F(HybridStreamTest, EmbeddedVoiceSpeaksWholeAndBuffered) {
  Config(kEmbeddedHmm);
  Harness whole_pipeline;
  ASSERT_EQ(whole_pipeline.Build("").code(), 0);
  std::vector<std::string> failures;
  const std::vector<TtsControllerEvent> whole_events = whole_pipeline.Run(
      {Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello)}, &failures);
  ASSERT_EQ(whole_events.size(), 1u) << ::testing::PrintToString(failures);
  const TtsControllerEvent& event = whole_events[0];
  EXPECT_EQ(event.event_type(), TTS_EVENT_AUDIO_FINISHED);
  EXPECT_EQ(event.utterance().id(), 7);
  EXPECT_EQ(event.audio().sample_rate(), 16000);
  const std::vector<int16_t> whole = EventSamples(event);
  // The embedded voice's models: none of the phones is "a", so every
  // state lasts 6 frames; the first and last model are stretched to the
  // voice's 200 ms of edge silence (40 frames).
  EXPECT_EQ(whole.size(), static_cast<size_t>((40 + 30 + 30 + 40) * 80));
  int nonzero = 0;
  for (int16_t s : whole) nonzero += s != 0;
  EXPECT_GT(nonzero, static_cast<int>(whole.size()) / 4);
  // The targets' end times are copied back; the last one ends the audio.
  const kelvo::UtteranceP& utt = event.utterance();
  ASSERT_EQ(utt.specifications_size(), 4);
  EXPECT_FLOAT_EQ(utt.specifications(3).end(), whole.size() / 16000.0f);

  Harness buffered;
  ASSERT_EQ(
      buffered.Build("buffered_mode: true audio_buffer_size: 1000").code(), 0);
  const std::vector<TtsControllerEvent> events =
      buffered.Run({Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello)}, &failures);
  ASSERT_GE(events.size(), 2u) << ::testing::PrintToString(failures);
  EXPECT_EQ(events[0].event_type(), TTS_EVENT_PRONUNCIATIONS_READY);
  EXPECT_EQ(events.back().event_type(), TTS_EVENT_AUDIO_FINISHED);
  std::vector<int16_t> chunks;
  for (size_t i = 1; i < events.size(); ++i) {
    const std::vector<int16_t> chunk = EventSamples(events[i]);
    EXPECT_LE(chunk.size(), 1000u);
    chunks.insert(chunks.end(), chunk.begin(), chunk.end());
  }
  EXPECT_EQ(chunks, whole);
}

// The code-built voice with every state's duration mean at `frames`
// frames, as a loadable voice file.
std::string VoiceWithDurations(float frames) {
  kelvo::testutil::SpeakingHmmVoice voice;
  kelvo::hmm::testutil::BuildStandardVoice(&voice, false);
  for (auto& state : *voice.pools_.duration_.mutable_states()) {
    for (kelvo::hmm::Pdf& pdf : state) pdf[0].first = frames;
  }
  return kelvo::testutil::Saved([&](FileResource* f) { return voice.Save(f); });
}

// The samples of each utterance that the stage synthesized, in order: in
// buffered mode those of the chunks after each announcement.
std::vector<std::vector<int16_t>> UtteranceSamples(
    const std::vector<TtsControllerEvent>& events, bool buffered) {
  std::vector<std::vector<int16_t>> utterances;
  for (const TtsControllerEvent& event : events) {
    if (!buffered || event.event_type() == TTS_EVENT_PRONUNCIATIONS_READY) {
      utterances.emplace_back();
    }
    if (event.event_type() == TTS_EVENT_PRONUNCIATIONS_READY) continue;
    if (utterances.empty()) {
      ADD_FAILURE() << "audio before its announcement";
      continue;
    }
    const std::vector<int16_t> samples = EventSamples(event);
    utterances.back().insert(utterances.back().end(), samples.begin(),
                             samples.end());
  }
  return utterances;
}

// Embedded voices whose states last N frames each, through the stage that
// the definition names: the frames of an utterance are asked for once their
// durations are known and before any of them is made, charged to its piece
// of text, whose utterances share one allowance. A piece of 1 byte may say
// 5.6 s: at 100 frames a state its first "Hello" (1,080 frames, 5.4 s) is
// spoken and its second is refused with the piece's one record; at any N
// that the voice admits past that, each piece is refused with its record,
// and the next piece is synthesized within its own allowance. The valid
// voices speak, their frames growing with the durations, whole and
// buffered alike.
TEST_F(HybridStreamTest, EmbeddedVoiceFramesAreChargedToTheirPiece) {
  constexpr int kEdgeFrames = 80;  // Two models of 200 ms of silence.
  const struct {
    float frames;
    // Per utterance: the frames spoken (0: refused).
    std::vector<int> spoken;
    // The records of the two pieces.
    std::vector<size_t> records;
  } kCases[] = {
      {6, {kEdgeFrames + 60, kEdgeFrames + 60, kEdgeFrames + 60}, {0, 0}},
      {12, {kEdgeFrames + 120, kEdgeFrames + 120, kEdgeFrames + 120}, {0, 0}},
      {100, {kEdgeFrames + 1000, 0, kEdgeFrames + 1000}, {1, 0}},
      {100000, {0, 0, 0}, {1, 1}},
      // The longest state the voice admits: 600 s, what one utterance may
      // last (5 ms frames).
      {120000, {0, 0, 0}, {1, 1}},
  };
  for (const auto& c : kCases) {
    // The file table of this voice alone.
    TestFiles files;
    files.Add("voice/voice.hmm", VoiceWithDurations(c.frames));
    files.Add("voice/phonology.txt", testing_util::TinyPhonologyText());
    files.Add("voice/config.txt",
              std::string(kelvo::testutil::kTestVoiceParams) + kEmbeddedHmm);
    for (const bool buffered : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.frames << " frames a state"
                                        << (buffered ? ", buffered" : ""));
      Harness pipeline;
      ASSERT_EQ(pipeline.Build(ModeParams(buffered)).code(), 0);
      const UtteranceMarks first = testing_util::PieceMarks(1, "A");
      const UtteranceMarks second = testing_util::PieceMarks(1, "B");
      std::vector<std::string> failures;
      ::testing::internal::CaptureStderr();
      const std::vector<TtsControllerEvent> events =
          pipeline.Run({Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello),
                        Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello),
                        Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello)},
                       &failures, {first, first, second});
      const std::string log = ::testing::internal::GetCapturedStderr();
      EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
      const std::vector<std::vector<int16_t>> spoken =
          UtteranceSamples(events, buffered);
      ASSERT_EQ(spoken.size(), c.spoken.size()) << log;
      for (size_t u = 0; u < spoken.size(); ++u) {
        EXPECT_EQ(spoken[u].size(), static_cast<size_t>(c.spoken[u] * 80)) << u;
      }
      for (size_t p = 0; p < c.records.size(); ++p) {
        EXPECT_EQ(testing_util::CountOf(
                      log, std::string("Synthesis with the voice of "
                                       "\"hmm_voice\" stopped: the speech of "
                                       "the piece of text \"") +
                               (p == 0 ? "A" : "B") + "\""),
                  c.records[p])
            << log;
      }
    }
  }
}

// The code-built voice of gamma stage `stage` whose frames hold
// `coefficients` static mel-cepstral coefficients (the test voice's four
// and zeros after them, over its three windows), as a loadable voice file.
// `windows` (the text form) replaces the voice's windows when not null.
std::string VoiceWithFilter(int stage, int coefficients,
                            const char* windows = nullptr) {
  kelvo::testutil::SpeakingHmmVoice voice;
  kelvo::hmm::testutil::BuildStandardVoice(&voice, false);
  voice.set_gamma_stage(stage);
  if (windows != nullptr) {
    voice.SetWindow(kelvo::hmm::MODEL_TYPE_MCP,
                    kelvo::hmm::NewDynamicWindow(windows));
    voice.SetWindow(kelvo::hmm::MODEL_TYPE_LF0,
                    kelvo::hmm::NewDynamicWindow(windows));
  }
  const int values = 3 * coefficients;
  const int kept = kelvo::hmm::testutil::kMcpDimension / 3;
  voice.pools_.mcp_.set_dimension(values);
  for (auto& state : *voice.pools_.mcp_.mutable_states()) {
    for (kelvo::hmm::Pdf& pdf : state) {
      kelvo::hmm::Pdf wide(values, {0.0f, 1.0f});
      for (int w = 0; w < 3; ++w) {
        for (int d = 0; d < std::min(kept, coefficients); ++d) {
          wide[w * coefficients + d] = pdf[w * kept + d];
        }
      }
      // A gamma stage reads the spectrum as a gain and line spectral
      // pairs: frequencies rising from 0 to pi.
      if (stage > 0) wide[0].first = 3000.0f;
      for (int d = 1; stage > 0 && d < coefficients; ++d) {
        wide[d].first = static_cast<float>(3.14159265358979 * d / coefficients);
      }
      pdf = wide;
    }
  }
  return kelvo::testutil::Saved([&](FileResource* f) { return voice.Save(f); });
}

// What a voice asks synthesis to run on every frame or sample is held at
// load to what real voices use: each loop length at its largest allowed
// value loads and speaks frame by frame (the embedded synthesizer's
// generators and vocoder), whole and buffered; one past it is refused
// when the definition is built, by either voice family, with one record
// naming the file that holds what passes its bound (the configuration for
// a setting, else the voice file); a setting of a loop that the voice does
// not run is not held; the next definition of a good voice builds and
// speaks.
TEST_F(HybridStreamTest, LoopLengthsOfAVoiceAreHeldAtLoad) {
  static const char kWideWindows[] =
      "1 1.0\n15 0 0 0 0 0 -0.5 0 0 0 0.5 0 0 0 0 0\n3 1.0 -2.0 1.0";
  const std::string refused =
      "The HMM voice file \"voice/voice.hmm\" is refused: ";
  const std::string setting_refused =
      "The HMM voice parameters file \"voice/config.txt\" is refused: ";
  const std::string for_the_voice = " (for the voice file \"voice/voice.hmm\")";
  const struct {
    std::string entries;            // added to the configuration
    int stage;                      // the voice's gamma stage
    int coefficients;               // of its frames' static mel-cepstra
    std::string record;             // empty: loads and speaks
    const char* windows = nullptr;  // the voice's own when null
  } kCases[] = {
      {"hmms.num_rls_delay_frame 16 ;", 0, 4, ""},
      {"hmms.num_rls_delay_frame 17 ;", 0, 4,
       "its parameter \"hmms.num_rls_delay_frame\" is 17, and may be from 1 "
       "to 16"},
      {"hmms.num_rls_delay_frame 200 ;", 0, 4,
       "its parameter \"hmms.num_rls_delay_frame\" is 200, and may be from 1 "
       "to 16"},
      {"hmms.num_rls_delay_frame 1e12 ;", 0, 4,
       "its parameter \"hmms.num_rls_delay_frame\" is 2147483647, and may be "
       "from 1 to 16"},
      {"hmms.num_rls_delay_frame 0 ;", 0, 4,
       "its parameter \"hmms.num_rls_delay_frame\" is 0, and may be from 1 "
       "to 16"},
      {"hmms.mcep_wlf true ; hmms.wlf_filter_order 64 ;", 0, 4, ""},
      {"hmms.mcep_wlf true ; hmms.wlf_filter_order 65 ;", 0, 4,
       "its parameter \"hmms.wlf_filter_order\" is 65, and may be from 1 to "
       "64"},
      {"hmms.mcep_wlf true ; hmms.wlf_filter_order 511 ; "
       "hmms.wlf_conversion_fft_order 512 ;",
       0, 4,
       "its parameter \"hmms.wlf_filter_order\" is 511, and may be from 1 to "
       "64"},
      {"hmms.mcep_wlf true ; hmms.wlf_conversion_fft_order 512 ;", 0, 4, ""},
      {"hmms.wlf_conversion_fft_order 1024 ;", 0, 4,
       "its parameter \"hmms.wlf_conversion_fft_order\" is 1024, and may be "
       "64, 128, 256 or 512"},
      {"hmms.num_pf_iter 5 ;", 0, 4, ""},
      {"hmms.num_pf_iter 6 ;", 0, 4,
       "its parameter \"hmms.num_pf_iter\" is 6, and may be from 1 to 5"},
      {"hmms.use_gv true ; hmms.gv_max_steps 100 ;", 0, 4, ""},
      {"hmms.use_gv true ; hmms.gv_max_steps 101 ;", 0, 4,
       "its parameter \"hmms.gv_max_steps\" is 101, and may be from 1 to "
       "100"},
      // Loops that the voice does not run: global variance off, the lattice
      // filter off or not used by a voice of another gamma stage.
      {"hmms.gv_max_steps 101 ;", 0, 4, ""},
      {"hmms.use_gv false ; hmms.gv_max_steps 100000 ;", 0, 4, ""},
      {"hmms.wlf_filter_order 100 ;", 0, 4, ""},
      {"hmms.mcep_wlf false ; hmms.wlf_filter_order 0 ;", 0, 4, ""},
      {"hmms.mcep_wlf true ; hmms.wlf_filter_order 100 ;", 2, 4, ""},
      // Settings that every utterance checks.
      {"hmms.postfilter_coef 0.8 ;", 0, 4, ""},
      // A negative coefficient filters nothing, and fails every frame.
      {"hmms.postfilter_coef -0.8 ;", 0, 4,
       "its parameter \"hmms.postfilter_coef\" is -0.800000, and may be from "
       "0 to 0.8"},
      {"hmms.total_length_secs 31 ;", 0, 4,
       "its parameter \"hmms.total_length_secs\" is 31, and fails its check: "
       "invalid "
       "duration (max duration is 30 seconds)"},
      {"hmms.postfilter_coef -0.9 ;", 0, 4,
       "its parameter \"hmms.postfilter_coef\" is -0.900000, and fails its "
       "check: invalid "
       "postfilter coefficient (should be in [-0.8; 0.8])"},
      {"lmge.iterations 10 ;", 0, 4, ""},
      {"lmge.iterations 11 ;", 0, 4,
       "its parameter \"lmge.iterations\" is 11, and may be from 0 to 10"},
      // A window of 15 coefficients reaches 7 frames ahead: the
      // frame-synchronous road needs as many delay frames.
      {"", 0, 4,
       "its parameter \"hmms.num_rls_delay_frame\" is 2, and may be from 7 "
       "to 16",
       kWideWindows},
      {"hmms.num_rls_delay_frame 6 ;", 0, 4,
       "its parameter \"hmms.num_rls_delay_frame\" is 6, and may be from 7 "
       "to 16",
       kWideWindows},
      {"hmms.num_rls_delay_frame 7 ;", 0, 4, "", kWideWindows},
      {"", 0, 64, ""},
      {"", 0, 65, "its frames hold 65 mel-cepstral coefficients, more than 64"},
      {"", 0, 100000,
       "its frames hold 100000 mel-cepstral coefficients, more than 64"},
      {"", 10, 4, ""},
      {"", 11, 4, "its gamma stage is 11, and may be from 0 to 10"},
      {"", -1, 4, "its gamma stage is -1, and may be from 0 to 10"},
  };
  for (const auto& c : kCases) {
    for (const char* method : {kEmbeddedHmm, kHmm}) {
      SCOPED_TRACE(::testing::Message()
                   << c.entries << " stage " << c.stage << ", "
                   << c.coefficients << " coefficients, " << method);
      // The file table keeps the first file of a path: each road its own.
      TestFiles files;
      files.Add("voice/voice.hmm",
                VoiceWithFilter(c.stage, c.coefficients, c.windows));
      files.Add("voice/phonology.txt", testing_util::TinyPhonologyText());
      files.Add(
          "voice/config.txt",
          std::string(kelvo::testutil::kTestVoiceParams) + method + c.entries);
      kelvo::testutil::LogCapture log;
      Harness pipeline;
      const Res res = pipeline.Build("");
      // The whole-utterance road runs no delay frames (though every
      // utterance checks that there is one).
      std::string record = c.record;
      if (method == kHmm &&
          record.find("num_rls_delay_frame") != std::string::npos) {
        record = c.entries.find(" 0 ;") == std::string::npos
                     ? ""
                     : "its parameter \"hmms.num_rls_delay_frame\" is 0, and "
                       "fails its check: Number of RLS delay frames should "
                       "be larger than 0";
      }
      if (!record.empty()) {
        EXPECT_NE(res.code(), 0);
        std::vector<std::string> errors;
        for (size_t i = 0; i < log.messages().size(); ++i) {
          if (log.messages()[i].first == kelvo::LOGGER_ERROR) {
            errors.push_back(log.Texts()[i]);
          }
        }
        // A setting of the configuration's is refused in its file; one the
        // configuration leaves at its default, in the voice file.
        const bool setting =
            !c.entries.empty() && record.rfind("its parameter", 0) == 0;
        EXPECT_EQ(errors, std::vector<std::string>{
                              setting ? setting_refused + record + for_the_voice
                                      : refused + record});
        continue;
      }
      ASSERT_EQ(res.code(), 0) << log.text();
      if (method == kHmm) continue;
      for (const bool buffered : {false, true}) {
        Harness speaking;
        ASSERT_EQ(speaking.Build(ModeParams(buffered)).code(), 0);
        std::vector<std::string> failures;
        const std::vector<std::vector<int16_t>> spoken = UtteranceSamples(
            speaking.Run({Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello)},
                         &failures),
            buffered);
        EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
        ASSERT_EQ(spoken.size(), 1u) << log.text();
        EXPECT_EQ(spoken[0].size(),
                  static_cast<size_t>((40 + 30 + 30 + 40) * 80));
        int nonzero = 0;
        for (int16_t sample : spoken[0]) nonzero += sample != 0;
        EXPECT_GT(nonzero, static_cast<int>(spoken[0].size()) / 4);
      }
    }
  }
  // The next voice builds and speaks.
  TestFiles files;
  files.Add("voice/voice.hmm", kelvo::testutil::SavedSpeakingVoice());
  files.Add("voice/phonology.txt", testing_util::TinyPhonologyText());
  files.Add("voice/config.txt",
            std::string(kelvo::testutil::kTestVoiceParams) + kEmbeddedHmm);
  Harness pipeline;
  ASSERT_EQ(pipeline.Build("").code(), 0);
  const std::vector<TtsControllerEvent> events =
      pipeline.Run({Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello)});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(EventSamples(events[0]).size(),
            static_cast<size_t>((40 + 30 + 30 + 40) * 80));
}

// A piece whose synthesis would hold more memory than a piece may is
// refused there, from its input utterance to its last chunk, wherever its
// work is when the bound is reached (bounds from 512 bytes up): it says
// nothing more, with its one record, and the pipeline goes on to the next
// piece; a piece within the bound speaks whole.
TEST_F(HybridStreamTest, SynthesisOfAPieceIsHeldToItsMemoryBound) {
  Config(kEmbeddedHmm);
  for (const bool buffered : {false, true}) {
    int refused = 0;
    for (int64_t bound = 512; bound <= (int64_t{4} << 20); bound *= 2) {
      SCOPED_TRACE(::testing::Message() << (buffered ? "buffered" : "whole")
                                        << ", " << bound << " bytes");
      Harness pipeline;
      ASSERT_EQ(pipeline.Build(ModeParams(buffered)).code(), 0);
      std::vector<std::string> failures;
      std::vector<TtsControllerEvent> events;
      ::testing::internal::CaptureStderr();
      {
        ScopedPieceMemoryBoundForTesting small(bound);
        events = pipeline.Run({Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello),
                               Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello)},
                              &failures,
                              {testing_util::PieceMarks(5, "A"),
                               testing_util::PieceMarks(5, "B")});
      }
      const std::string log = ::testing::internal::GetCapturedStderr();
      EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
      const std::vector<std::vector<int16_t>> spoken =
          UtteranceSamples(events, buffered);
      ASSERT_EQ(spoken.size(), 2u) << log;
      for (size_t p = 0; p < 2; ++p) {
        const size_t records = testing_util::CountOf(
            log, std::string("Synthesis with the voice of \"hmm_voice\" "
                             "stopped: the piece of text \"") +
                     (p == 0 ? "A" : "B") + "\" took more than the " +
                     std::to_string(bound) + " bytes of memory");
        EXPECT_LE(records, 1u) << log;
        if (records == 0) {
          EXPECT_EQ(spoken[p].size(), 140u * 80) << p;
        } else {
          EXPECT_LT(spoken[p].size(), 140u * 80) << p;
          ++refused;
        }
      }
      EXPECT_EQ(events.back().event_type(), TTS_EVENT_AUDIO_FINISHED);
    }
    // The smallest bounds refuse the pieces; the largest admit them.
    EXPECT_GE(refused, 2);
    EXPECT_LT(refused, 26);
  }
}

// An embedded voice that can start no utterance (the excitation asked for
// needs streams the voice does not have) is refused when the pipeline is
// built, with the record of the setting.
TEST_F(HybridStreamTest, EmbeddedVoiceThatCanStartNoUtteranceIsRefused) {
  Config(std::string(kEmbeddedHmm) + "hmms.excitation_type \"ap_embedded\" ;");
  Harness refused;
  ::testing::internal::CaptureStderr();
  const Res res = refused.Build("");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(res.code(), 0);
  EXPECT_THAT(log, HasSubstr("its parameter \"hmms.excitation_type\" is "
                             "\"ap_embedded\", an excitation that needs a "
                             "voice with aperiodicity streams"));
}

// An embedded voice that cannot start an utterance (longer than the total
// length that the voice gives every utterance) fails it in both modes.
TEST_F(HybridStreamTest, EmbeddedVoiceThatCannotStartFailsTheUtterance) {
  Config(std::string(kEmbeddedHmm) + "hmms.total_length_secs 0.001 ;");
  const struct {
    const char* session;
    const char* failure;
  } cases[] = {
      {"", "Failed to generate audio"},
      {"buffered_mode: true", "Failed to initialize buffered synthesis"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.session);
    Harness pipeline;
    ASSERT_EQ(pipeline.Build(c.session).code(), 0);
    std::vector<std::string> failures;
    ::testing::internal::CaptureStderr();
    const std::vector<TtsControllerEvent> events = pipeline.Run(
        {Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello)}, &failures);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(events.empty());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_THAT(failures[0], HasSubstr(c.failure));
  }
}

// With time pointing every chunk event carries the utterance with its end
// times; the chunks of one utterance share that one record rather than each
// holding a copy, and it lives as long as any of them.
TEST_F(HybridStreamTest, BufferedChunksShareOneUtterance) {
  Config(kHmm);
  Harness pipeline;
  ASSERT_EQ(pipeline
                .Build("buffered_mode: true audio_buffer_size: 200 "
                       "time_pointing: true")
                .code(),
            0);
  std::vector<std::shared_ptr<const vrella::Object>> objects =
      pipeline.RunObjects({Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello),
                           Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello)});
  std::vector<const kelvo::UtteranceP*> records;
  int chunks = 0;
  for (const auto& object : objects) {
    const auto* typed =
        dynamic_cast<const vrella::MessageObject<TtsControllerEvent>*>(
            object.get());
    ASSERT_NE(typed, nullptr);
    const TtsControllerEvent& event = typed->proto();
    if (event.event_type() == TTS_EVENT_PRONUNCIATIONS_READY) {
      records.push_back(nullptr);
      continue;
    }
    ++chunks;
    ASSERT_EQ(event.utterance().specifications_size(), 4);
    EXPECT_TRUE(event.utterance().specifications(3).has_end());
    EXPECT_EQ(event.utterance().id(), 7);
    if (records.back() == nullptr) records.back() = &event.utterance();
    EXPECT_EQ(&event.utterance(), records.back());
  }
  ASSERT_EQ(records.size(), 2u);
  EXPECT_GT(chunks, 4);
  // Each utterance has its own record.
  EXPECT_NE(records[0], records[1]);
  // Dropped one by one, the events release the record once.
  while (!objects.empty()) objects.pop_back();
}

TEST_F(HybridStreamTest, BufferedWithoutTimingCarriesOnlyTheId) {
  Config(kHmm);
  Harness pipeline;
  ASSERT_EQ(
      pipeline.Build("buffered_mode: true audio_buffer_size: 100000").code(),
      0);
  const std::vector<TtsControllerEvent> events =
      pipeline.Run({Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello)});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].utterance().specifications_size(), 0);
  EXPECT_EQ(events[0].utterance().words_size(), 1);
  EXPECT_EQ(events[1].event_type(), TTS_EVENT_AUDIO_FINISHED);
  EXPECT_EQ(events[1].utterance().ByteSizeLong(),
            ParseText<kelvo::UtteranceP>("id: 7").ByteSizeLong());
}

TEST_F(HybridStreamTest, OtherEventsPassThrough) {
  Config(kHmm);
  Harness pipeline;
  ASSERT_EQ(pipeline.Build("").code(), 0);
  TtsControllerEvent signal = Event(TTS_EVENT_SIGNAL, "id: 3");
  const std::vector<TtsControllerEvent> events =
      pipeline.Run({signal, Event(TTS_EVENT_AUDIO_BUFFER_READY, "")});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].SerializeAsString(), signal.SerializeAsString());
  EXPECT_EQ(events[1].event_type(), TTS_EVENT_AUDIO_BUFFER_READY);
}

TEST_F(HybridStreamTest, ConfigurationEntriesAreCheckedAtInit) {
  Config("unit_type \"phone\" ;");
  Harness pipeline;
  ::testing::internal::CaptureStderr();
  const Res res = pipeline.Build("");
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
  EXPECT_THAT(res.ToString(), HasSubstr("\"synthesis_method\""));
}

TEST_F(HybridStreamTest, FailedUtteranceIsReportedAndTheNextOneRuns) {
  Config(kHmm);
  Harness pipeline;
  ASSERT_EQ(pipeline.Build("buffered_mode: true audio_buffer_size: 256").code(),
            0);
  // A word whose phoneme range points past the phonemes cannot be
  // converted.
  const char kBroken[] = R"(
    id: 8 tokens { start_index: 0 end_index: 1 }
    words { parent: 0 first_daughter: 0 last_daughter: 0 id: "a" }
    syllables { parent: 0 first_daughter: 5 last_daughter: 9 })";
  std::vector<std::string> failures;
  ::testing::internal::CaptureStderr();
  const std::vector<TtsControllerEvent> events =
      pipeline.Run({Event(TTS_EVENT_PRONUNCIATIONS_READY, kBroken),
                    Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello)},
                   &failures);
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(failures.size(), 1u);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().event_type(), TTS_EVENT_AUDIO_FINISHED);
  EXPECT_EQ(events.back().utterance().id(), 7);
}

TEST_F(HybridStreamTest, CancelEndsTheBufferedLoopAtTheNextChunk) {
  Config(kHmm);
  Harness pipeline;
  // Small chunks: the utterance takes many reads.
  ASSERT_EQ(pipeline.Build("buffered_mode: true audio_buffer_size: 64").code(),
            0);
  vrella::InputStream* stage =
      pipeline.Queue({Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello),
                      Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello)});
  std::shared_ptr<const vrella::Object> object;
  ASSERT_EQ(stage->Read(&object).code(), 0);  // The announcement.
  ASSERT_EQ(stage->Read(&object).code(), 0);  // The first chunk.
  const auto* chunk =
      dynamic_cast<const vrella::MessageObject<TtsControllerEvent>*>(
          object.get());
  ASSERT_NE(chunk, nullptr);
  ASSERT_EQ(chunk->proto().event_type(), TTS_EVENT_AUDIO_BUFFER_READY);

  // The pipeline is cancelled from another thread in the middle of the
  // utterance: no further chunk is made, of this utterance or the next.
  std::thread canceller([&pipeline] { pipeline.pipeline()->Cancel(); });
  canceller.join();
  for (int i = 0; i < 3; ++i) {
    object.reset();
    EXPECT_EQ(stage->Read(&object).code(), vrella::STREAM_CANCELED);
    EXPECT_EQ(object, nullptr);
  }
}

// A voice whose buffered synthesis fails at its second chunk.
class FailingVoice : public kelvo::testutil::SpeakingHmmVoice {
 public:
  int BufferedFrame(kelvo::UtteranceData* request, int16_t* buffer,
                    int capacity,
                    kelvo::hmm::CommonHmmSynthesisState* state) override {
    if (dynamic_cast<State*>(state)->position > 0) {
      state->set_status(2);
      return 0;
    }
    return SpeakingHmmVoice::BufferedFrame(request, buffer, capacity, state);
  }
};

kelvo::hmm::HmmVoice* NewFailingVoice() { return new FailingVoice; }

TEST_F(HybridStreamTest, FailedChunkIsReportedOnceAndDropped) {
  kelvo::hmm::AbstractVoiceFactory::RegisterVoiceCreator(0, &NewFailingVoice);
  Config(kHmm);
  Harness pipeline;
  ASSERT_EQ(pipeline.Build("buffered_mode: true audio_buffer_size: 256").code(),
            0);
  std::vector<std::string> failures;
  const std::vector<TtsControllerEvent> events =
      pipeline.Run({Event(TTS_EVENT_PRONUNCIATIONS_READY, kHello),
                    Event(TTS_EVENT_SIGNAL, "id: 9")},
                   &failures);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_THAT(failures[0], HasSubstr("Buffered synthesis failed"));
  // The announcement, the first chunk, then the next upstream event.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].event_type(), TTS_EVENT_PRONUNCIATIONS_READY);
  EXPECT_EQ(events[1].event_type(), TTS_EVENT_AUDIO_BUFFER_READY);
  EXPECT_EQ(events[2].event_type(), TTS_EVENT_SIGNAL);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
