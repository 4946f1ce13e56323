// The English voice as the main job serves it: the pipeline definition of
// data/en_us_voice/ over the voice data that tools/build_voice_data.sh has
// built into this build directory, through the controller in a buffered
// session with timing, as the synthesis service runs one for a page; and
// the same definition with the embedded HMM voice chosen in its
// configuration, whole and buffered; the word classes of its HMM labels;
// and a paragraph and hostile texts, spoken sentence by sentence. Skipped
// when the data has not been built (failed under
// TTS_REQUIRE_VOICEDATA, as tools/test.sh runs it).
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "re2/re2.h"
#include "test_support/required_data.h"
#include "timepoints/kelvo2_word_timepoints.h"
#include "voicedata/hts/hts_word_classes.h"
#include "voicedata/voice/voice_pipeline_testutil.h"
#include "zovoru/client/synthesis_service/drennickcorv/engine_testutil.h"
#include "zovoru/client/synthesis_service/drennickcorv/zarvel_tts_engine.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/tts/engine/controller/api/tts_controller.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/pronounce_stream.h"
#include "zovoru/tts/engine/pipeline/textnorm/sentence_split_stream.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"
#include "zovoru/vrella3/core/res.h"

namespace voicedata {
namespace {

// `unit` written `count` times.
std::string Times(const std::string& unit, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += unit;
  return text;
}

using ::testing::ElementsAre;

std::string ReadFile(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(stream)),
                     std::istreambuf_iterator<char>());
}

// The voice's pipeline definition.
std::string VoicePipeline() {
  return ReadFile(std::string(TTS_SOURCE_DIR) +
                  "/data/en_us_voice/en_us.pipeline");
}

// Every file that `pipeline` names, from the built voice data into the
// host's file table under `prefix` ("en_us/" as the plug-in has them,
// "voice/" as the stage tests read them); the name of the first one
// missing, or empty when all are there.
std::string AddVoiceData(const std::string& pipeline,
                         zovoru::tts::testing_util::TestFiles* files,
                         const std::string& prefix = "en_us/") {
  const std::string data = TTS_VOICEDATA_DIR;
  for (const std::string& name : voice_testing::PipelineFileNames(pipeline)) {
    if (!std::ifstream(data + "/" + name)) return data + "/" + name;
    files->Add(prefix + name, ReadFile(data + "/" + name));
  }
  return "";
}

// A buffered session with word times over `text`, the single say element
// of its sentence; null when the controller refuses it.
zovoru::tts::TtsSession* StartTimedSession(
    zovoru::tts::TtsController* controller, const std::string& text) {
  zovoru::tts::Sentence sentence;
  sentence.add_say()->set_text(text);
  zovoru::tts::SessionParams params;
  params.set_buffered_mode(true);
  params.set_time_pointing(true);
  return controller->StartSession(sentence, params);
}

// Each test has the voice's definition in pipeline_ and, in files_, the
// files it names from the built voice data and the definition itself, as
// the plug-in has them under "en_us/".
class EnglishVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pipeline_ = VoicePipeline();
    ASSERT_FALSE(pipeline_.empty());
    const std::string missing = AddVoiceData(pipeline_, &files_);
    if (!missing.empty()) {
      TTS_MISSING_DATA() << missing
                         << " is missing; run tools/build_voice_data.sh";
    }
    files_.Add("en_us/en_us.pipeline", pipeline_);
  }

  // Adds "en_us/embedded.pipeline": the voice's definition with
  // "synthesis_method" "embedded_hmm" added to its configuration.
  void AddEmbeddedPipeline() {
    const std::string params_source =
        "data_sources { path: \"en_us_slt_hmm.params\" }";
    std::string embedded = pipeline_;
    const size_t at = embedded.find(params_source);
    ASSERT_NE(at, std::string::npos);
    embedded.insert(at + params_source.size(),
                    " data_sources { path: \"embedded.params\" }");
    files_.Add("en_us/embedded.params",
               "synthesis_method \"embedded_hmm\" ;\n");
    files_.Add("en_us/embedded.pipeline", embedded);
  }

  std::string pipeline_;
  zovoru::tts::testing_util::TestFiles files_;
};

TEST_F(EnglishVoiceTest, SpeaksWithWordTimesInOrder) {
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));

  const std::string text = "On December 18, 2026, it cost $3.75.";
  zovoru::tts::TtsSession* session = StartTimedSession(&controller, text);
  ASSERT_NE(session, nullptr);
  zovoru::tts::TtsControllerEvent event;
  size_t bytes = 0;
  int rate = 0;
  std::vector<float> times;
  std::vector<int32> positions;
  int status;
  while ((status = controller.Read(session, &event)) == 1) {
    if (event.has_audio()) {
      bytes += event.audio().samples().size();
      rate = event.audio().sample_rate();
    }
    if (event.event_type() == zovoru::tts::TTS_EVENT_AUDIO_FINISHED) {
      EXPECT_TRUE(zovoru::tts::CollectWordTimepoints(event.utterance(), &times,
                                                     &positions));
    }
  }
  zovoru::tts::TtsController::ReleaseSession(session);
  EXPECT_EQ(status, 0);
  ASSERT_GT(rate, 0);
  const double seconds = bytes / 2.0 / rate;
  // About a dozen words: a few seconds of speech.
  EXPECT_GT(seconds, 1.5);
  EXPECT_LT(seconds, 8.0);
  // Word times and text positions both move forward, inside the audio and
  // the text.
  ASSERT_GT(times.size(), 5u);
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i], times[i - 1]) << i;
    EXPECT_GE(positions[i], positions[i - 1]) << i;
  }
  EXPECT_LE(times.back(), seconds);
  EXPECT_LT(positions.back(), static_cast<int32>(text.size()));
}

// The samples of every audio event of one session over `text`; the status
// of the last Read goes to *status, the sample rate of the audio to *rate.
std::vector<int16_t> Speak(zovoru::tts::TtsController* controller,
                           const std::string& text,
                           const zovoru::tts::SessionParams& params,
                           int* status, int* rate) {
  zovoru::tts::Sentence sentence;
  sentence.add_say()->set_text(text);
  std::vector<int16_t> samples;
  zovoru::tts::TtsSession* session = controller->StartSession(sentence, params);
  *status = -1;
  if (session == nullptr) return samples;
  zovoru::tts::TtsControllerEvent event;
  while ((*status = controller->Read(session, &event)) == 1) {
    if (event.has_audio()) *rate = event.audio().sample_rate();
    const std::string& bytes = event.audio().samples();
    const size_t start = samples.size();
    samples.resize(start + bytes.size() / 2);
    if (bytes.size() >= 2) {
      memcpy(samples.data() + start, bytes.data(), bytes.size() / 2 * 2);
    }
  }
  zovoru::tts::TtsController::ReleaseSession(session);
  return samples;
}

// The voice's definition with "synthesis_method" "embedded_hmm" added to
// its configuration: the HMM voice resource makes the converted voice
// through the embedded voice factory, and the hybrid synthesizer stage
// speaks it whole and buffered, with the same samples.
TEST_F(EnglishVoiceTest, EmbeddedVoiceSpeaksWholeAndBuffered) {
  ASSERT_NO_FATAL_FAILURE(AddEmbeddedPipeline());

  const std::string text = "The quick brown fox jumps over the lazy dog.";
  zovoru::tts::SessionParams whole_session;
  zovoru::tts::SessionParams buffered_session;
  buffered_session.set_buffered_mode(true);
  buffered_session.set_audio_buffer_size(1000);
  int status = 0;
  int rate = 0;
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(
      controller.InitFromPipelineFile("en_us/embedded.pipeline", "en_us"));
  const std::vector<int16_t> whole =
      Speak(&controller, text, whole_session, &status, &rate);
  EXPECT_EQ(status, 0);
  const std::vector<int16_t> buffered =
      Speak(&controller, text, buffered_session, &status, &rate);
  EXPECT_EQ(status, 0);
  // A few seconds of speech.
  ASSERT_GT(rate, 0);
  EXPECT_GT(whole.size(), static_cast<size_t>(rate));
  EXPECT_LT(whole.size(), static_cast<size_t>(8 * rate));
  EXPECT_EQ(buffered, whole);
  RecordProperty("samples", static_cast<int>(whole.size()));

  // The voice's own definition speaks the same sentence through the HMM
  // synthesizer's voice: other samples.
  zovoru::tts::TtsController hmm_controller;
  ASSERT_TRUE(
      hmm_controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  const std::vector<int16_t> hmm =
      Speak(&hmm_controller, text, whole_session, &status, &rate);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(hmm.empty());
  EXPECT_NE(hmm, whole);
}

// Single words, short phrases and a sentence, spoken as a page asks for
// them (each say's durations scaled by 1/rate, its pitch by its F0 factor)
// on the HMM synthesizer's road and on the embedded one: no sample reaches
// full scale, and away from rate 1 a phrase keeps its level (the mean power
// of its 20 ms frames above -40 dB of full scale) within 8 dB of the same
// phrase at rate 1. Spoken whole (the synthesizers' whole-utterance road)
// each gives the samples it gives buffered: the same weights, the same
// durations. The global variance lifts the peaks of some of them
// past it, and the voice's output compressor bends them back below; on
// short speech and away from rate 1 its weight eases, and at fast rates the
// last edge silence shortens, so that its lift stays within what the
// compressor holds.
TEST_F(EnglishVoiceTest, SpeechStaysBelowFullScale) {
  ASSERT_NO_FATAL_FAILURE(AddEmbeddedPipeline());
  zovoru::tts::TtsController hmm;
  ASSERT_TRUE(hmm.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  zovoru::tts::TtsController frames;
  ASSERT_TRUE(frames.InitFromPipelineFile("en_us/embedded.pipeline", "en_us"));
  const struct {
    const char* text;
    double rate;
    double pitch = 1;  // the page's pitch: 20 semitones a unit from 1
  } kRows[] = {
      {"OK.", 1},
      {"Yes.", 1},
      {"Thanks!", 1},
      {"Goodbye.", 1},
      {"Thank you.", 1},
      {"Maybe.", 1},
      {"Good luck!", 1},
      {"It's the aesthetic.", 1},
      {"It's the aesthetic.", 0.5},
      {"Maybe.", 2},
      {"Thanks!", 3},
      {"Maybe.", 3, 0.5},
      {"OK.", 4},
      {"Yes.", 4},
      {"Good luck!", 4},
      {"It's the aesthetic.", 4},
      {"Thanks!", 4},
      {"Goodbye.", 4},
      {"Thank you.", 4},
      {"Maybe.", 4},
      {"Thanks!", 4, 0.5},
      {"Thanks!", 4, 1.5},
      {"Please.", 0.25},
      {"It's the aesthetic.", 0.25},
      // Phrases opening on a stop, slowed down: the embedded road's
      // frame-synchronous generator, looking only the voice's two frames
      // ahead, burst past full scale out of the drawn-out closure.
      {"Goodbye.", 0.25},
      {"Good luck!", 0.25},
      {"Good morning.", 0.25, 0.5},
      {"Excuse me.", 0.25, 0.5},
      {"Good morning.", 0.35},
      {"Go ahead.", 2},
      {"Go ahead.", 3},
      {"Right away.", 4},
      {"Doctor Patel.", 4},
      {"Forty-two.", 4},
      {"Beep beep.", 3},
      {"Stop it.", 3},
      // Sped up, short vowels between stops at their one-frame floor, held
      // to the voice's spread of the spectrum's changes, fell 8 to 11 dB.
      {"Pick up.", 4},
      {"Stop it.", 4},
      {"Half past four.", 4},
      {"Close the window.", 2},
      {"Twelve thirty.", 0.25},
      // Slowed down, a long state's unscaled change from frame to frame
      // ran its log gain up past any level of the voice.
      {"Close the window.", 0.25},
      {"Regulation.", 0.25},
      {"Window.", 0.25},
      // Single words, refined towards the variance of whole sentences with
      // the global variance's full weight, rose past what the compressor
      // holds.
      {"Five.", 1},
      {"Tab.", 1},
      {"Bad.", 1},
      {"Then.", 1},
      {"If.", 1},
      {"Grid.", 1},
      {"Thus.", 1},
      {"Need.", 1},
      {"Beep.", 1},
      {"Which.", 0.25},
      {"Five.", 4},
      {"Bad.", 0.25},
  };
  // The samples of one say, and the level of its first channel's 20 ms
  // frames above -40 dB of full scale, in dB.
  struct Spoken {
    std::vector<int16_t> wave;
    size_t samples = 0;
    int full_scale = 0;
    double level = -1000;
  };
  auto speak = [](zovoru::tts::TtsController* controller, const char* text,
                  double rate, double pitch, Spoken* out,
                  bool buffered = true) {
    zovoru::tts::Sentence sentence;
    zovoru::tts::Say* say = sentence.add_say();
    say->set_text(text);
    say->mutable_voicemod()->set_dur_scale(static_cast<float>(1.0 / rate));
    say->mutable_voicemod()->set_f0_scale(
        static_cast<float>(std::pow(2.0, 20.0 * (pitch - 1) / 12)));
    zovoru::tts::SessionParams params;
    params.set_buffered_mode(buffered);
    zovoru::tts::TtsSession* session =
        controller->StartSession(sentence, params);
    ASSERT_NE(session, nullptr);
    zovoru::tts::TtsControllerEvent event;
    std::vector<int16_t>& samples = out->wave;
    int sample_rate = 0;
    int status;
    while ((status = controller->Read(session, &event)) == 1) {
      if (event.has_audio()) sample_rate = event.audio().sample_rate();
      const std::string& bytes = event.audio().samples();
      for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        int16_t sample;
        memcpy(&sample, bytes.data() + i, 2);
        samples.push_back(sample);
      }
    }
    zovoru::tts::TtsController::ReleaseSession(session);
    EXPECT_EQ(status, 0);
    ASSERT_GT(sample_rate, 0);
    out->samples = samples.size();
    for (int16_t x : samples) out->full_scale += x >= 32767 || x <= -32767;
    const size_t frame = sample_rate / 50;
    const double floor = std::pow(32768 * 0.01, 2);
    double power = 0;
    int frames = 0;
    for (size_t i = 0; i + frame <= samples.size(); i += frame) {
      double sum = 0;
      for (size_t k = i; k < i + frame; ++k)
        sum += static_cast<double>(samples[k]) * samples[k];
      if (sum / frame > floor) {
        power += sum / frame;
        ++frames;
      }
    }
    if (frames > 0) out->level = 10 * std::log10(power / frames);
  };
  for (const auto& row : kRows) {
    for (zovoru::tts::TtsController* controller : {&hmm, &frames}) {
      SCOPED_TRACE(std::string(row.text) + " at rate " +
                   std::to_string(row.rate) + ", pitch " +
                   std::to_string(row.pitch) +
                   (controller == &hmm ? "" : " (embedded)"));
      Spoken spoken;
      ASSERT_NO_FATAL_FAILURE(
          speak(controller, row.text, row.rate, row.pitch, &spoken));
      EXPECT_GT(spoken.samples, 3000u);
      EXPECT_EQ(spoken.full_scale, 0) << "of " << spoken.samples;
      // The whole utterance at once: the same samples.
      Spoken whole;
      ASSERT_NO_FATAL_FAILURE(
          speak(controller, row.text, row.rate, row.pitch, &whole, false));
      EXPECT_TRUE(whole.wave == spoken.wave);
      if (row.rate == 1) continue;
      Spoken at_one;
      ASSERT_NO_FATAL_FAILURE(
          speak(controller, row.text, 1, row.pitch, &at_one));
      EXPECT_GT(spoken.level, at_one.level - 8.0);
    }
  }
}

// The voice with a synthesis setting added to its parameters file, on the
// HMM synthesizer's road and on the embedded one: a loop that the voice
// does not run (the lattice filter off, global variance off, no delay
// frames on the whole-utterance road) is not held to its bound, and the
// voice speaks; a loop it runs past its bound, or a setting that every
// utterance would fail, refuses the start with one record naming the
// parameters file.
TEST_F(EnglishVoiceTest, SettingsAreHeldWhereTheVoiceRunsThem) {
  const std::string params_source =
      "data_sources { path: \"en_us_slt_hmm.params\" }";
  const size_t at = pipeline_.find(params_source);
  ASSERT_NE(at, std::string::npos);
  const std::string params =
      ReadFile(std::string(TTS_VOICEDATA_DIR) + "/en_us_slt_hmm.params");
  ASSERT_FALSE(params.empty());
  files_.Add("en_us/embedded.params", "synthesis_method \"embedded_hmm\" ;\n");
  const std::string gv_steps =
      "its parameter \"hmms.gv_max_steps\" is 101, and may be from 1 to 100";
  const std::string lattice =
      "its parameter \"hmms.wlf_filter_order\" is 100, and may be from 1 to "
      "64";
  const std::string duration =
      "its parameter \"hmms.total_length_secs\" is 31, and fails its check: "
      "invalid "
      "duration (max duration is 30 seconds)";
  const std::string delay =
      "its parameter \"hmms.num_rls_delay_frame\" is 17, and may be from 1 "
      "to 16";
  const struct {
    std::string entries;
    std::string record;           // on the HMM synthesizer's road; "": speaks
    std::string embedded_record;  // on the embedded road
  } kCases[] = {
      {"hmms.wlf_filter_order 100 ;", "", ""},
      {"hmms.mcep_wlf false ; hmms.wlf_filter_order 0 ;", "", ""},
      {"hmms.use_gv false ; hmms.gv_max_steps 101 ;", "", ""},
      {"hmms.use_gv false ; hmms.gv_max_steps 1000000 ;", "", ""},
      {"hmms.num_rls_delay_frame 17 ;", "", delay},
      {"hmms.mcep_wlf true ; hmms.wlf_filter_order 64 ;", "", ""},
      {"hmms.gv_max_steps 101 ;", gv_steps, gv_steps},
      {"hmms.mcep_wlf true ; hmms.wlf_filter_order 100 ;", lattice, lattice},
      {"hmms.total_length_secs 31 ;", duration, duration},
  };
  int run = 0;
  for (const auto& c : kCases) {
    for (const bool embedded : {false, true}) {
      SCOPED_TRACE(c.entries + (embedded ? " (embedded)" : ""));
      // The file table keeps the first file of a path: each run its own.
      const std::string name = "settings" + std::to_string(++run);
      std::string pipeline = pipeline_;
      pipeline.replace(at, params_source.size(),
                       "data_sources { path: \"" + name + ".params\" }" +
                           (embedded ? " data_sources { path: "
                                       "\"embedded.params\" }"
                                     : ""));
      files_.Add("en_us/" + name + ".params", params + "\n" + c.entries + "\n");
      files_.Add("en_us/" + name + ".pipeline", pipeline);
      const std::string& record = embedded ? c.embedded_record : c.record;
      zovoru::kelvo::testutil::LogCapture log;
      zovoru::tts::TtsController controller;
      const bool started = controller.InitFromPipelineFile(
          "en_us/" + name + ".pipeline", "en_us");
      std::vector<std::string> errors;
      for (size_t i = 0; i < log.messages().size(); ++i) {
        if (log.messages()[i].first == zovoru::kelvo::LOGGER_ERROR) {
          errors.push_back(log.Texts()[i]);
        }
      }
      if (!record.empty()) {
        EXPECT_FALSE(started);
        EXPECT_EQ(errors,
                  std::vector<std::string>{
                      "The HMM voice parameters file \"en_us/" + name +
                      ".params\" is refused: " + record +
                      " (for the voice file \"en_us/en_us_slt_hmm.voice\")"});
        continue;
      }
      ASSERT_TRUE(started) << log.text();
      int status = -1;
      int rate = 0;
      const std::vector<int16_t> samples =
          Speak(&controller, "Hello there.", zovoru::tts::SessionParams(),
                &status, &rate);
      EXPECT_EQ(status, 0) << log.text();
      ASSERT_GT(rate, 0);
      EXPECT_GT(samples.size(), static_cast<size_t>(rate / 4));
      int sounding = 0;
      for (int16_t sample : samples) sounding += std::abs(sample) > 100;
      EXPECT_GT(sounding, static_cast<int>(samples.size()) / 10);
    }
  }
}

// The HMM labels give each word the class that festival's part-of-speech
// guess gave it when the voice's trees were trained (the word-class file
// that festival's labelling of the lexicon wrote): pronouns such as "he" are
// content words, "new" is a preposition, and the article "a", which the
// grammars generate, is a determiner.
TEST_F(EnglishVoiceTest, WordsTakeTheClassesTheVoiceWasTrainedWith) {
  const std::string classes_path =
      std::string(TTS_VOICEDATA_DIR) + "/en_us_word_classes.txt";
  if (!std::ifstream(classes_path)) {
    TTS_MISSING_DATA() << classes_path
                       << " is missing; run tools/build_voice_data.sh";
  }
  hts::WordClasses classes;
  std::string error;
  ASSERT_TRUE(hts::ReadWordClassesFile(classes_path, &classes, &error))
      << error;
  std::map<std::string, std::string> class_of;
  for (const auto& entry : classes) {
    for (const std::string& word : entry.second) class_of[word] = entry.first;
  }
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));

  zovoru::tts::Sentence sentence;
  sentence.add_say()->set_text("He saw a new house.");
  zovoru::tts::SessionParams params;
  params.set_generate_diagnostics(true);
  zovoru::tts::TtsSession* session = controller.StartSession(sentence, params);
  ASSERT_NE(session, nullptr);
  zovoru::tts::TtsControllerEvent event;
  std::vector<std::string> labels;
  int status;
  while ((status = controller.Read(session, &event)) == 1) {
    const auto& specifications = event.utterance().specifications();
    if (specifications.empty()) continue;
    labels.clear();
    const RE2 label("hmm_label \"([^\"]*)\"");
    for (const auto& specification : specifications) {
      std::string match;
      if (RE2::PartialMatch(specification.kelvo1_diagnostics(), label,
                            &match)) {
        labels.push_back(match);
      }
    }
  }
  zovoru::tts::TtsController::ReleaseSession(session);
  EXPECT_EQ(status, 0);
  // The class of each word in turn: its word type is "content" or the
  // function word, which the word-class file puts in its class.
  const RE2 word_type("/wT:([^:]*):");
  const RE2 position("/wWPF:([^:]*):");
  std::vector<std::string> word_classes;
  std::string last_position;
  for (const std::string& text : labels) {
    std::string type;
    std::string at;
    ASSERT_TRUE(RE2::PartialMatch(text, word_type, &type)) << text;
    ASSERT_TRUE(RE2::PartialMatch(text, position, &at)) << text;
    if (type == "sil" || at == last_position) continue;
    last_position = at;
    word_classes.push_back(type == "content" ? std::string("content")
                           : class_of.count(type) != 0
                               ? class_of[type]
                               : "unknown word type " + type);
  }
  EXPECT_EQ(word_classes, (std::vector<std::string>{"content", "content", "det",
                                                    "in", "content"}));
}

// What one buffered session with word times makes of a text: the length
// of its audio, the phonemes and the text positions of the tokens that
// reach the synthesizer, and the records written to standard error.
struct Spoken {
  int status = -1;
  double seconds = 0;
  std::vector<std::string> phonemes;
  std::vector<uint32> positions;  // start_index of each positioned token
  std::string log;
};

Spoken SpeakRecorded(zovoru::tts::TtsController* controller,
                     const std::string& text) {
  Spoken spoken;
  ::testing::internal::CaptureStderr();
  zovoru::tts::TtsSession* session = StartTimedSession(controller, text);
  if (session != nullptr) {
    zovoru::tts::TtsControllerEvent event;
    size_t bytes = 0;
    int rate = 0;
    while ((spoken.status = controller->Read(session, &event)) == 1) {
      if (event.has_audio()) {
        bytes += event.audio().samples().size();
        rate = event.audio().sample_rate();
      }
      if (event.event_type() != zovoru::tts::TTS_EVENT_PRONUNCIATIONS_READY) {
        continue;
      }
      for (const auto& phoneme : event.utterance().phonemes()) {
        spoken.phonemes.push_back(phoneme.name());
      }
      for (const auto& token : event.utterance().tokens()) {
        if (token.has_start_index()) {
          spoken.positions.push_back(token.start_index());
        }
      }
    }
    zovoru::tts::TtsController::ReleaseSession(session);
    if (rate > 0) spoken.seconds = bytes / 2.0 / rate;
  }
  spoken.log = ::testing::internal::GetCapturedStderr();
  return spoken;
}

// The number of records (lines) in a log.
size_t Records(const std::string& log) {
  return std::count(log.begin(), log.end(), '\n');
}

// Words that the grapheme-to-phoneme model reads nothing of (words of other
// scripts; the symbols it does not read are dropped before as characters
// that say nothing) say nothing: the sentence sounds as it does without
// them, with no pause where they stood, and one record names them all.
TEST_F(EnglishVoiceTest, WordsWithoutPronunciationSayNothing) {
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  const Spoken plain = SpeakRecorded(&controller, "I like pizza and snow too.");
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(plain.log, "");
  const struct {
    const char* name;
    std::string text;
    const char* named;  // what the record says
  } kCases[] = {
      {"one letter", "I like \xD0\xB6 pizza and snow too.",
       "No pronunciation for 1 word; left unspoken: [\xD0\xB6]"},
      {"Cyrillic, Hebrew, Han and Greek",
       "I like \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 pizza "
       "\xD0\xB6 \xD7\xA9 and \xE4\xBD\xA0\xE5\xA5\xBD snow "
       "\xCE\xB1\xCE\xB2\xCE\xB3 too.",
       "No pronunciation for 5 words; left unspoken: "
       "[\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82] "
       "[\xD0\xB6] [\xD7\xA9] [\xE4\xBD\xA0\xE5\xA5\xBD] "
       "[\xCE\xB1\xCE\xB2\xCE\xB3]"},
      {"between two pauses", "I like pizza, \xD0\xB6, and snow too.",
       "No pronunciation for 1 word; left unspoken: [\xD0\xB6]"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Spoken spoken = SpeakRecorded(&controller, c.text);
    ASSERT_EQ(spoken.status, 0);
    // One record for the utterance, no record per word.
    EXPECT_EQ(Records(spoken.log), 1u) << spoken.log;
    EXPECT_THAT(spoken.log, ::testing::HasSubstr(c.named));
    // Silence only at the ends (and one pause for the commas).
    ASSERT_GE(spoken.phonemes.size(), 2u);
    EXPECT_EQ(spoken.phonemes.front(), "sil");
    EXPECT_EQ(spoken.phonemes.back(), "sil");
    const auto pauses =
        std::count(spoken.phonemes.begin() + 1, spoken.phonemes.end() - 1,
                   std::string("sil"));
    EXPECT_EQ(pauses, std::string(c.name) == "between two pauses" ? 1 : 0);
    if (pauses == 0) {
      EXPECT_EQ(spoken.phonemes, plain.phonemes);
      EXPECT_NEAR(spoken.seconds, plain.seconds, 0.05);
    }
  }
}

// Bytes that are not UTF-8 (here Latin-1 letters) cost only themselves: the
// words around them are spoken, read as the text with U+FFFD in their
// place, at the same text positions (each byte one position, as U+FFFD is),
// with one record that says so.
TEST_F(EnglishVoiceTest, MalformedUtf8KeepsTheWordsAroundIt) {
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  const std::string r = "\xEF\xBF\xBD";
  const Spoken replaced =
      SpeakRecorded(&controller, "Caf" + r + " na" + r + "ve is good.");
  const Spoken latin1 = SpeakRecorded(&controller, "Caf\xE9 na\xEFve is good.");
  const Spoken rest = SpeakRecorded(&controller, "is good.");
  // Positions count UTF-16 code units: the well-formed text has "is" at the
  // same position, two bytes later.
  const Spoken valid =
      SpeakRecorded(&controller, "Caf\xC3\xA9 na\xC3\xAFve is good.");
  EXPECT_NE(std::find(valid.positions.begin(), valid.positions.end(), 11u),
            valid.positions.end());
  EXPECT_EQ(valid.log, "");
  ASSERT_EQ(latin1.status, 0);
  EXPECT_EQ(latin1.phonemes, replaced.phonemes);
  EXPECT_EQ(latin1.positions, replaced.positions);
  // "Caf" and the rest of "naive" come before "is good".
  EXPECT_GE(latin1.phonemes.size(), rest.phonemes.size() + 5);
  EXPECT_GT(latin1.seconds, rest.seconds + 0.3);
  ASSERT_FALSE(latin1.positions.empty());
  EXPECT_EQ(latin1.positions.front(), 0u);
  EXPECT_NE(std::find(latin1.positions.begin(), latin1.positions.end(), 11u),
            latin1.positions.end());  // "is"
  EXPECT_EQ(Records(latin1.log), 1u) << latin1.log;
  EXPECT_THAT(latin1.log,
              ::testing::HasSubstr("2 malformed UTF-8 sequences in the text"));
}

// A word made of nothing but bytes that are not UTF-8 is left out, and the
// one record about those bytes says it: no second record names the U+FFFD
// it was read as. Words that are unspoken for another reason are named as
// before.
TEST_F(EnglishVoiceTest, WordsOfMalformedBytesOnlyGetOneRecord) {
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> records;  // what each record holds
  } kCases[] = {
      {"one word of two bytes",
       "I like \xFF\xFE pizza.",
       {"2 malformed UTF-8 sequences in the text"}},
      {"first word",
       "\xE9\xE9\xE9 is good.",
       {"3 malformed UTF-8 sequences in the text"}},
      {"two words",
       "I \xE9 like \xFF\xFE\xFD\xFC pizza.",
       {"5 malformed UTF-8 sequences in the text"}},
      {"beside a word of another script",
       "I like \xFF pizza and \xD0\xB6 too.",
       {"1 malformed UTF-8 sequences in the text",
        "No pronunciation for 1 word; left unspoken: [\xD0\xB6]\n"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Spoken spoken = SpeakRecorded(&controller, c.text);
    ASSERT_EQ(spoken.status, 0);
    EXPECT_GT(spoken.seconds, 0.3);
    EXPECT_EQ(Records(spoken.log), c.records.size()) << spoken.log;
    for (const std::string& record : c.records) {
      EXPECT_THAT(spoken.log, ::testing::HasSubstr(record));
    }
    EXPECT_THAT(spoken.log,
                ::testing::Not(::testing::HasSubstr("\xEF\xBF\xBD")));
  }
}

// Characters beyond U+FFFF (most emoji) and U+FFFD say nothing, with no
// record and no pause, and part the words on their two sides as a blank
// does: the text sounds as it does with a blank in their place, and the
// words after them keep their text positions (two for each character
// beyond U+FFFF).
TEST_F(EnglishVoiceTest, SymbolsBeyondTheBmpSayNothing) {
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  const std::string e = "\xF0\x9F\x98\x80";
  const std::string f = "\xEF\xBF\xBD";
  const struct {
    std::string text;
    const char* plain;
    uint32 and_position;  // where "and" starts
  } kCases[] = {
      {"I like pizza" + e + " and app" + e + "le pie.",
       "I like pizza and app le pie.", 15},
      {e + "I like " + e + e + "pizza and apple pie" + e + ".",
       "I like pizza and apple pie .", 19},
      {"I like pizza" + f + " and app" + f + "le pie.",
       "I like pizza and app le pie.", 14},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const Spoken plain = SpeakRecorded(&controller, c.plain);
    ASSERT_EQ(plain.status, 0);
    const Spoken spoken = SpeakRecorded(&controller, c.text);
    ASSERT_EQ(spoken.status, 0);
    EXPECT_EQ(spoken.log, "");
    EXPECT_EQ(spoken.phonemes, plain.phonemes);
    EXPECT_NEAR(spoken.seconds, plain.seconds, 0.05);
    EXPECT_NE(std::find(spoken.positions.begin(), spoken.positions.end(),
                        c.and_position),
              spoken.positions.end());
  }
}

// Characters that say nothing (beyond U+FFFF, U+FFFD, bytes read as
// U+FFFD), alone, in runs of any length up to the 64 KiB that a page may
// send, or inside a word, add no sound and no pause: each text sounds as
// the text with a blank in place of each run (none beside a blank or at
// the text's ends), its words at their own places in the text as given;
// the joiners inside a word vanish without parting it; a text of nothing
// but them makes no sound.
TEST_F(EnglishVoiceTest, SilentCharactersSayNothingAtAnyLength) {
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  const std::string e = "\xF0\x9F\x98\x80";  // two positions
  const std::string f = "\xEF\xBF\xBD";      // one position
  const std::string zwj = "\xE2\x80\x8D";    // one position
  const struct {
    std::string text;
    std::string plain;  // what it reads as
    int shift;          // where the plain text's positions are (-1: inside)
  } kCases[] = {
      {Times(e, 256) + "pizza", "pizza", 512},
      {Times(e, 8000) + " pizza is good.", "pizza is good.", 16001},
      {Times(f, 20000) + " pizza is good.", "pizza is good.", 20001},
      {"pizza is good." + Times(e, 16000), "pizza is good.", 0},
      {"app" + Times(e, 16) + "le pie.", "app le pie.", -1},
      {"app" + Times(f, 32) + "le pie.", "app le pie.", -1},
      {"app" + Times(e, 16000) + "le pie.", "app le pie.", -1},
      {"app" + Times(e + f, 9000) + "le pie.", "app le pie.", -1},
      {"app" + Times(zwj, 16000) + "le pie.", "apple pie.", -1},
      {"app\xC2\xAD" + Times(zwj + e + zwj, 3000) + "le pie.", "app le pie.",
       -1},
      {"pizza " + Times(e, 300) + " " + Times(f, 300) + " is good.",
       "pizza is good.", -1},
      {"Keep a rec" + f + "ord of it.", "Keep a rec ord of it.", -1},
      {"Keep a rec\xC2\xAD"
       "ord of it.",
       "Keep a record of it.", -1},
      {"Keep a " + f + "record of it.", "Keep a record of it.", -1},
      {"Keep a record" + f + " of it.", "Keep a record of it.", -1},
      {"I will \x93record\x94 it.", "I will record it.", -1},
      {"I will re" + Times(f, 100) + "cord it.", "I will re cord it.", -1},
      {"The caf" + e + "\xC3\xA9 is open.", "The caf \xC3\xA9 is open.", -1},
      {"Z\xC3\xBC" + zwj + "rich is far.", "Z\xC3\xBCrich is far.", -1},
      {"The se" + e + "\xC3\xB1or came.", "The se \xC3\xB1or came.", -1},
      {"\xC3\xA9" + e + "\xC3\xA9", "\xC3\xA9 \xC3\xA9", -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.plain + " from " + std::to_string(c.text.size()) + " bytes");
    const Spoken plain = SpeakRecorded(&controller, c.plain);
    const Spoken spoken = SpeakRecorded(&controller, c.text);
    ASSERT_EQ(spoken.status, 0);
    ASSERT_FALSE(plain.phonemes.empty());
    EXPECT_EQ(spoken.phonemes, plain.phonemes);
    EXPECT_NEAR(spoken.seconds, plain.seconds, 0.05);
    if (c.shift >= 0) {
      std::vector<uint32> shifted;
      for (const uint32 position : plain.positions) {
        shifted.push_back(position + c.shift);
      }
      EXPECT_EQ(spoken.positions, shifted);
    }
  }
  for (const std::string& text :
       {Times(e, 16384), Times(f, 21845), e, f + " " + e + "\xFF"}) {
    SCOPED_TRACE(text.size());
    const Spoken spoken = SpeakRecorded(&controller, text);
    EXPECT_EQ(spoken.status, 0);
    EXPECT_LT(spoken.seconds, 0.01);
  }
}

// A run of any blank or separator character (the ASCII ones, the vertical
// tab, form feed and information separators among them, and those beyond
// ASCII), of 10 or of 60,000 bytes, sounds as one blank: the same phonemes
// and length, no pause of its own, the word after it at its place in the
// text. A run of hyphens of any length is one dash, as two hyphens are.
TEST_F(EnglishVoiceTest, RunsOfEveryBlankSoundAsOneBlank) {
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  const Spoken plain = SpeakRecorded(&controller, "Hello world.");
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(plain.positions.size(), 3u);
  const std::string kBlanks[] = {
      " ",        "\t",       "\n",           "\r\n",         "\v",
      "\f",       "\x1C",     "\x1D",         "\x1E",         "\x1F",
      "\xC2\xA0", "\xC2\x85", "\xE2\x80\xA8", "\xE3\x80\x80", "\v\f \x1C\n"};
  for (const std::string& blank : kBlanks) {
    for (const size_t bytes : {10, 60000}) {
      const int count = static_cast<int>(bytes / blank.size());
      const std::string run = Times(blank, count);
      SCOPED_TRACE(testing::Message()
                   << run.size() << " bytes of \"" << blank << "\"");
      const Spoken spoken =
          SpeakRecorded(&controller, "Hello" + run + "world.");
      ASSERT_EQ(spoken.status, 0);
      EXPECT_EQ(spoken.phonemes, plain.phonemes);
      EXPECT_NEAR(spoken.seconds, plain.seconds, 0.01);
      // Each blank is one text position.
      const uint32 characters =
          static_cast<uint32>(count * (blank == "\r\n"          ? 2
                                       : blank == "\v\f \x1C\n" ? 5
                                                                : 1));
      ASSERT_EQ(spoken.positions.size(), plain.positions.size());
      EXPECT_EQ(spoken.positions[1], plain.positions[1] + characters - 1);
    }
  }
  const Spoken dash = SpeakRecorded(&controller, "Hello -- world.");
  ASSERT_EQ(dash.status, 0);
  for (const int length : {3, 100, 1000, 20000}) {
    SCOPED_TRACE(length);
    for (const std::string& text :
         {"Hello " + std::string(length, '-') + " world.",
          "Hello" + std::string(length, '-') + "world."}) {
      const Spoken spoken = SpeakRecorded(&controller, text);
      ASSERT_EQ(spoken.status, 0);
      EXPECT_EQ(spoken.phonemes, dash.phonemes);
      EXPECT_NEAR(spoken.seconds, dash.seconds, 0.01);
    }
  }
}

// The characters that the voice skips (quotes, the typographic ones too,
// brackets and braces that ask for no pause, "/ * _ | \\ ^", the
// backquote, control characters), in
// runs of one or of several of them, with blanks between them or none, add
// no sound and no time at any length; a run of one symbol that the voice
// reads as a word ("========", a rule line) is one pause, as a dash is,
// and "Results ======== follow" sounds as "Results -- follow".
TEST_F(EnglishVoiceTest, RunsOfSkippedCharactersAndSymbolsCostNothing) {
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  const Spoken plain = SpeakRecorded(&controller, "Hello world.");
  ASSERT_EQ(plain.status, 0);
  const std::string kSkipped[] = {
      "\"", "'", "[", "]", "{", "}", "/", "*", "_", "|", "\\", "^", "`", "\x01",
      "\x7F", "*_", "\"'", "_ ", "[]", "_\xC2\xAD",
      // The other controls of ASCII and the typographic quotes.
      "\x02", "\x08", "\x0E", "\x1B", "\xE2\x80\x9C", "\xE2\x80\x9D",
      "\xE2\x80\x99", "\xC2\xAB", "\xC2\xBB"};
  for (const std::string& unit : kSkipped) {
    for (const int count : {10, 5000}) {
      const std::string run = Times(unit, count);
      SCOPED_TRACE(testing::Message() << count << " of \"" << unit << "\"");
      const Spoken spoken =
          SpeakRecorded(&controller, "Hello " + run + " world.");
      ASSERT_EQ(spoken.status, 0);
      EXPECT_EQ(spoken.phonemes, plain.phonemes);
      EXPECT_NEAR(spoken.seconds, plain.seconds, 0.01);
    }
  }
  const Spoken dash = SpeakRecorded(&controller, "Hello -- world.");
  ASSERT_EQ(dash.status, 0);
  for (const char symbol : std::string("=~#+<>&@%$")) {
    for (const int length : {4, 8, 100, 5000}) {
      SCOPED_TRACE(testing::Message() << length << " of " << symbol);
      const std::string run(length, symbol);
      for (const std::string& text :
           {"Hello " + run + " world.", "Hello" + run + "world."}) {
        const Spoken spoken = SpeakRecorded(&controller, text);
        ASSERT_EQ(spoken.status, 0);
        EXPECT_EQ(spoken.phonemes, dash.phonemes);
        EXPECT_NEAR(spoken.seconds, dash.seconds, 0.01);
      }
    }
  }
  const Spoken rule = SpeakRecorded(&controller, "Results ======== follow.");
  const Spoken dashed = SpeakRecorded(&controller, "Results -- follow.");
  EXPECT_EQ(rule.phonemes, dashed.phonemes);
  EXPECT_NEAR(rule.seconds, dashed.seconds, 0.01);
}

// Characters that say nothing are chosen by their kind, at any code point:
// symbols that the voice does not read (stars, the trade mark sign, a heart
// with its variation selector, emoji with their modifiers and joiners),
// private use, unassigned code points and noncharacters leave the word
// beside them its reading and part the words between them, and every space
// separator parts words as a blank does; the symbols that the voice reads (the
// degree, currency, multiplication and minus signs) are still read.
TEST_F(EnglishVoiceTest, CharactersThatSayNothingAreChosenByKind) {
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  const struct {
    std::string text;
    std::string plain;  // what it reads as
  } kCases[] = {
      {"I will record the record\xE2\x98\x85.", "I will record the record."},
      {"the record\xE2\x84\xA2", "the record"},
      {"lead\xE2\x98\x85 pipes", "lead pipes"},
      {"I \xE2\x9D\xA4\xEF\xB8\x8F pizza.", "I pizza."},
      {"a re\xEE\x80\x80\xEF\xBF\xBF\xCD\xB8"
       "cord",
       "a re cord"},
      {"the record\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD and "
       "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91"
       "\xA7 it",
       "the record and it"},
      {"I will record the\xE2\x80\x89record.", "I will record the record."},
      {"I will record the\xE3\x80\x80record.", "I will record the record."},
      {"I will record the\xE2\x80\xAFrecord.", "I will record the record."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.plain);
    const Spoken plain = SpeakRecorded(&controller, c.plain);
    const Spoken spoken = SpeakRecorded(&controller, c.text);
    ASSERT_EQ(spoken.status, 0);
    ASSERT_FALSE(plain.phonemes.empty());
    EXPECT_EQ(spoken.phonemes, plain.phonemes);
    EXPECT_NEAR(spoken.seconds, plain.seconds, 0.005);
    EXPECT_EQ(spoken.log, "");
  }
  const Spoken read = SpeakRecorded(&controller,
                                    "It is 20\xC2\xB0 for \xE2\x82\xAC"
                                    "5, \xE2\x88\x92"
                                    "3 \xC3\x97 2.");
  const Spoken words = SpeakRecorded(
      &controller, "It is 20 degrees for 5 euros, minus 3 times 2.");
  EXPECT_EQ(read.phonemes, words.phonemes);
}

// Letters and ideographs beyond U+FFFF that the voice cannot say are left
// out as those below it are, at any length and wherever they stand: no
// sound, no pause, one record that names them.
TEST_F(EnglishVoiceTest, LettersBeyondTheBmpAreLeftOutAtAnyLength) {
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  // An ideograph of Extension B, U+20000, a Gothic, a Deseret and a
  // cuneiform letter.
  const std::string kyoshi = "\xF0\xA0\xAE\xB7";
  const std::string mixed =
      "\xF0\xA0\x80\x80\xF0\x90\x8C\xB0\xF0\x90\x90\xA8"
      "\xF0\x92\x80\x80";
  const Spoken plain = SpeakRecorded(&controller, "Hello world.");
  ASSERT_EQ(plain.status, 0);
  for (const std::string& unit : {kyoshi, mixed}) {
    for (const int count : {1, 10, 1000, 4000}) {
      const std::string run =
          Times(unit, unit == kyoshi ? count : count / 4 + 1);
      for (const std::string& text :
           {"Hello " + run + " world.", run + " Hello world.",
            "Hello world " + run + ".", "Hello" + run + "world."}) {
        SCOPED_TRACE(testing::Message() << count << " " << text.substr(0, 40));
        const Spoken spoken = SpeakRecorded(&controller, text);
        ASSERT_EQ(spoken.status, 0);
        EXPECT_EQ(spoken.phonemes, plain.phonemes);
        EXPECT_NEAR(spoken.seconds, plain.seconds, 0.0101);
        EXPECT_EQ(Records(spoken.log), 1u) << spoken.log.substr(0, 2000);
        EXPECT_THAT(spoken.log, ::testing::HasSubstr("left unspoken: [" +
                                                     unit.substr(0, 4)));
      }
    }
  }
  const Spoken named = SpeakRecorded(
      &controller, "Hello " + kyoshi + "\xE9\x87\x8E\xE5\xAE\xB6 world.");
  EXPECT_EQ(named.phonemes, plain.phonemes);
  EXPECT_THAT(named.log,
              ::testing::HasSubstr("No pronunciation for 1 word; left "
                                   "unspoken: [" +
                                   kyoshi + "\xE9\x87\x8E\xE5\xAE\xB6]"));
}

// Runs of pause marks with punctuation that makes no pause among them pause
// once at any length, and characters that say nothing or cannot be said
// inside a word part it alike whatever their number: "Hello😀world." with
// one emoji or fifty reads as "Hello world.", its full stop in its place.
TEST_F(EnglishVoiceTest, RunsReadAlikeAtAnyCount) {
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  const Spoken comma = SpeakRecorded(&controller, "Hello, world.");
  for (const char* unit :
       {",-", ", -", "-,", ",\"", ",/", ";-:", ",[", ",\xE2\x80\x94", "(-)"}) {
    for (const int count : {1, 10, 1000, 4000}) {
      SCOPED_TRACE(testing::Message() << unit << " x " << count);
      const Spoken spoken =
          SpeakRecorded(&controller, "Hello" + Times(unit, count) + " world.");
      ASSERT_EQ(spoken.status, 0);
      EXPECT_EQ(spoken.phonemes, comma.phonemes);
      EXPECT_NEAR(spoken.seconds, comma.seconds, 0.2);
    }
  }
  const Spoken plain = SpeakRecorded(&controller, "Hello world.");
  // The emoji, a star, private use, U+FFFD, an ideograph and one beyond
  // U+FFFF, with the text positions each takes.
  const std::pair<std::string, int> kUnits[] = {
      {"\xF0\x9F\x98\x80", 2}, {"\xE2\x98\x85", 1}, {"\xEE\x80\x80", 1},
      {"\xEF\xBF\xBD", 1},     {"\xE5\x90\x89", 1}, {"\xF0\xA0\xAE\xB7", 2},
  };
  for (const auto& unit : kUnits) {
    for (const int count : {1, 20, 50, 100, 1000}) {
      SCOPED_TRACE(testing::Message() << unit.first << " x " << count);
      const Spoken spoken = SpeakRecorded(
          &controller, "Hello" + Times(unit.first, count) + "world.");
      ASSERT_EQ(spoken.status, 0);
      EXPECT_EQ(spoken.phonemes, plain.phonemes);
      EXPECT_NEAR(spoken.seconds, plain.seconds, 0.0101);
      // "world" and its full stop where they stand.
      const uint32 world = 5 + count * unit.second;
      for (const uint32 position : {world, world + 5}) {
        EXPECT_NE(std::find(spoken.positions.begin(), spoken.positions.end(),
                            position),
                  spoken.positions.end())
            << position;
      }
    }
  }
}

// Characters read as their compatibility forms keep the word events at
// the words' places in the text as sent.
TEST_F(EnglishVoiceTest, FoldedCharactersKeepTheirPositions) {
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  // U+FB01, two fullwidth letters, two bold letters beyond U+FFFF.
  const std::string text =
      "The \xEF\xAC\x81le is \xEF\xAC\x81ne and \xEF\xBC\xA1\xEF\xBC\xA2 is "
      "\xF0\x9D\x90\x80\xF0\x9D\x90\x81 ok";
  const Spoken spoken = SpeakRecorded(&controller, text);
  ASSERT_EQ(spoken.status, 0);
  const Spoken plain =
      SpeakRecorded(&controller, "The file is fine and AB is AB ok");
  EXPECT_EQ(spoken.phonemes, plain.phonemes);
  // Where each word starts, in UTF-16 code units of the text as sent.
  const std::vector<uint32> starts = {0, 4, 8, 11, 15, 19, 22, 25, 30};
  for (const uint32 start : starts) {
    EXPECT_NE(
        std::find(spoken.positions.begin(), spoken.positions.end(), start),
        spoken.positions.end())
        << start;
  }
  for (const uint32 position : spoken.positions) {
    EXPECT_NE(std::find(starts.begin(), starts.end(), position), starts.end())
        << position;
  }
  // A long text of them, read in pieces: each sentence's words at their
  // places (each sentence 34 code units long, with its full stop and
  // blank).
  std::string long_text;
  for (int i = 0; i < 40; ++i) long_text += text + ". ";
  const Spoken pieces = SpeakRecorded(&controller, long_text);
  ASSERT_EQ(pieces.status, 0);
  std::vector<uint32> all_starts;
  for (uint32 i = 0; i < 40; ++i) {
    for (const uint32 start : starts) all_starts.push_back(start + 34 * i);
  }
  std::vector<uint32> word_starts;
  for (const uint32 position : pieces.positions) {
    if (std::find(all_starts.begin(), all_starts.end(), position) !=
        all_starts.end()) {
      word_starts.push_back(position);
    }
  }
  EXPECT_EQ(word_starts, all_starts);
}

// What the voice cannot say is left out with no sound and no pause at any
// length, with one record for a run: a sentence of another script, or a
// run of ideographs of any length beside English words, which the sentence
// split cuts into many pieces: the pieces on either side of it are read on
// as one, as if it had never been there (to within two frames).
TEST_F(EnglishVoiceTest, WordsLeftOutMakeNoPauseAtAnyLength) {
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  const std::string ideograph = "\xE4\xB8\x80";
  const std::string private_use = "\xEE\x80\x80";
  const std::string russian =
      " \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
      "\xD0\xBC\xD0\xB8\xD1\x80.";
  std::string words, words_and_runs;
  for (int i = 0; i < 20; ++i) {
    words += "word ";
    words_and_runs += "word " + Times(ideograph, 300) + " ";
  }
  const struct {
    std::string text;
    std::string plain;
    size_t most_records;  // at least one when any word was left unspoken
  } kCases[] = {
      {"Hello." + russian + " World.", "Hello. World.", 1},
      {"Hello." + Times(russian, 100), "Hello.", 1},
      {"Hello " + Times(ideograph, 10) + " world.", "Hello world.", 1},
      {"Hello " + Times(ideograph, 1000) + " world.", "Hello world.", 1},
      {"Hello " + Times(ideograph, 16384) + " world.", "Hello world.", 1},
      {"Hello " + Times(private_use, 16384) + " world.", "Hello world.", 0},
      {"Hello, " + Times(ideograph, 1000) + " world.", "Hello, world.", 1},
      {"Hello " + Times(ideograph, 1000) + ".", "Hello.", 1},
      {Times(ideograph, 1000) + " world.", "world.", 1},
      {"the " + Times(ideograph, 1000) + " cat.", "the cat.", 1},
      {words_and_runs + "end.", words + "end.", 20},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.plain + " from " + std::to_string(c.text.size()) + " bytes");
    const Spoken plain = SpeakRecorded(&controller, c.plain);
    const Spoken spoken = SpeakRecorded(&controller, c.text);
    ASSERT_EQ(spoken.status, 0);
    EXPECT_EQ(spoken.phonemes, plain.phonemes);
    EXPECT_NEAR(spoken.seconds, plain.seconds, 0.0101);
    size_t records = 0;
    for (size_t at = spoken.log.find("No pronunciation for");
         at != std::string::npos;
         at = spoken.log.find("No pronunciation for", at + 1)) {
      ++records;
    }
    EXPECT_LE(records, c.most_records) << spoken.log.substr(0, 2000);
    EXPECT_EQ(records > 0, c.most_records > 0);
  }

  // Two hundred words, a run of ideographs after each: the pieces joined
  // across the runs hold no more than a piece of the sentence split, and
  // the text sounds about as long as its words do.
  std::string many_words, many_words_and_runs;
  for (int i = 0; i < 200; ++i) {
    many_words += "word ";
    many_words_and_runs += "word " + Times(ideograph, 30) + " ";
  }
  const Spoken plain = SpeakRecorded(&controller, many_words + "end.");
  ::testing::internal::CaptureStderr();
  zovoru::tts::TtsSession* session =
      StartTimedSession(&controller, many_words_and_runs + "end.");
  ASSERT_NE(session, nullptr);
  zovoru::tts::TtsControllerEvent event;
  size_t bytes = 0, utterances = 0, words_said = 0;
  int rate = 0;
  while (controller.Read(session, &event) == 1) {
    if (event.has_audio()) {
      bytes += event.audio().samples().size();
      rate = event.audio().sample_rate();
    }
    if (event.event_type() != zovoru::tts::TTS_EVENT_PRONUNCIATIONS_READY) {
      continue;
    }
    ++utterances;
    EXPECT_LE(event.utterance().words_size(),
              zovoru::tts::PronounceStream::kMaxJoinedTokens);
    words_said += event.utterance().words_size();
  }
  zovoru::tts::TtsController::ReleaseSession(session);
  ::testing::internal::GetCapturedStderr();
  EXPECT_GE(utterances, 2u);
  EXPECT_GT(words_said, 201u);
  ASSERT_GT(rate, 0);
  EXPECT_NEAR(bytes / 2.0 / rate, plain.seconds, 0.05);
}

// A run of pause marks pauses as one, at any length: a thousand commas
// sound as one, and a text of 64 KiB of colons makes no sound.
TEST_F(EnglishVoiceTest, RunsOfPauseMarksPauseAsOne) {
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  const Spoken one = SpeakRecorded(&controller, "Hello, world.");
  for (const std::string& marks :
       {std::string(1000, ','), std::string(300, ';'), std::string(500, ':'),
        std::string(200, '('), std::string(",;: ,;: ,;: ,;: ,;: ,;: ,;:")}) {
    SCOPED_TRACE(marks.substr(0, 8));
    const Spoken spoken =
        SpeakRecorded(&controller, "Hello" + marks + " world.");
    ASSERT_EQ(spoken.status, 0);
    EXPECT_EQ(spoken.phonemes, one.phonemes);
    EXPECT_NEAR(spoken.seconds, one.seconds, 0.2);
  }
  const Spoken thousand =
      SpeakRecorded(&controller, "Hello" + std::string(1000, ',') + " world.");
  EXPECT_NEAR(thousand.seconds, one.seconds, 0.001);
  const Spoken colons = SpeakRecorded(&controller, std::string(65536, ':'));
  EXPECT_EQ(colons.status, 0);
  EXPECT_LT(colons.seconds, 1.0);
}

// The six sentences of the benchmark's paragraph.
std::vector<std::string> ParagraphSentences() {
  std::string text =
      ReadFile(std::string(TTS_SOURCE_DIR) + "/tools/reference/paragraph.txt");
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::vector<std::string> sentences;
  size_t start = 0;
  for (size_t end = text.find(". "); end != std::string::npos;
       end = text.find(". ", start)) {
    sentences.push_back(text.substr(start, end + 1 - start));
    start = end + 2;
  }
  sentences.push_back(text.substr(start));
  return sentences;
}

std::string Joined(const std::vector<std::string>& sentences) {
  std::string text;
  for (const std::string& sentence : sentences) {
    text += (text.empty() ? "" : " ") + sentence;
  }
  return text;
}

// A paragraph is spoken sentence by sentence in one session: the first
// audio comes before the second sentence reaches the synthesizer, each
// sentence's utterance holds the tokens of that sentence with their
// positions in the whole text, and the session ends once, after the last
// sentence.
TEST_F(EnglishVoiceTest, SpeaksAParagraphSentenceBySentence) {
  const std::vector<std::string> sentences = ParagraphSentences();
  ASSERT_EQ(sentences.size(), 6u);
  const std::string text = Joined(sentences);
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  zovoru::tts::TtsSession* session = StartTimedSession(&controller, text);
  ASSERT_NE(session, nullptr);
  zovoru::tts::TtsControllerEvent event;
  std::vector<std::string> read;   // the text each utterance's tokens cover
  std::vector<bool> audio_before;  // audio came before the utterance
  int finished = 0;
  bool audio = false;
  uint32 last_end = 0;
  int status;
  while ((status = controller.Read(session, &event)) == 1) {
    audio = audio || event.has_audio();
    if (event.event_type() == zovoru::tts::TTS_EVENT_AUDIO_FINISHED) {
      ++finished;
    }
    if (event.event_type() != zovoru::tts::TTS_EVENT_PRONUNCIATIONS_READY) {
      continue;
    }
    audio_before.push_back(audio);
    // Positions count in the whole text and go on from the last sentence.
    int64 first = -1;
    for (const auto& token : event.utterance().tokens()) {
      if (!token.has_start_index()) continue;
      if (first < 0) {
        first = token.start_index();
        if (!read.empty()) {
          EXPECT_GT(token.start_index(), last_end);
        }
      }
      ASSERT_LT(token.end_index(), text.size());
      last_end = token.end_index();
    }
    ASSERT_GE(first, 0);
    read.push_back(text.substr(first, last_end + 1 - first));
  }
  zovoru::tts::TtsController::ReleaseSession(session);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read, sentences);
  EXPECT_EQ(finished, 6);
  EXPECT_THAT(audio_before, ElementsAre(false, true, true, true, true, true));
  EXPECT_EQ(last_end + 1, text.size());
}

// The engine that the page's requests reach: its timepoints go on through
// the sentences, times and positions both, and the request ends once.
TEST_F(EnglishVoiceTest, EngineTimepointsGoOnAcrossSentences) {
  const std::string text = Joined(ParagraphSentences());
  zovoru_client_synthesis_service::ZarvelTtsEngine engine(
      "en_us/en_us.pipeline", "en_us", "", true);
  ASSERT_EQ(engine.Init(), 0);
  zovoru_client_synthesis_service::testing_util::RecordingSink sink;
  zovoru_client_synthesis_service::testing_util::RecordingListener listener;
  zovoru_client_synthesis_service::TtsRequest request;
  request.SetText(text.c_str());
  request.SetTimepointListener(&listener);
  std::vector<short> buffer(1024);
  int count = 0;
  ASSERT_EQ(engine.Synthesize(request, &sink, buffer.data(), buffer.size(),
                              &count, nullptr, nullptr),
            0);
  EXPECT_EQ(sink.finishes, 1);
  ASSERT_GT(count, 0);
  const double seconds = static_cast<double>(count) / sink.blocks[0].rate;
  // About 100 words: half a minute of speech or so.
  EXPECT_GT(seconds, 20.0);
  ASSERT_GT(listener.points.size(), 60u);
  for (size_t i = 1; i < listener.points.size(); ++i) {
    EXPECT_GE(listener.points[i].first, listener.points[i - 1].first) << i;
    EXPECT_GT(listener.points[i].second, listener.points[i - 1].second) << i;
  }
  // The last word ends near the end of the audio and of the text.
  EXPECT_GT(listener.points.back().first, seconds - 2.0);
  EXPECT_LE(listener.points.back().first, seconds);
  EXPECT_GT(listener.points.back().second,
            static_cast<int32>(text.size()) - 10);
}

// A long text in one session, whole or buffered: what the session holds
// (the heap in use, sampled at every event) does not grow with the text,
// since the text goes through the stages piece by piece and sentence by
// sentence; nothing of the sentences already spoken (their utterances,
// audio, timing) is kept. Four times the text, four times the audio, about
// the same heap.
TEST_F(EnglishVoiceTest, SessionHoldsAsMuchForALongTextAsForAShortOne) {
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  struct Held {
    size_t audio_bytes = 0;
    size_t most_heap = 0;  // bytes in use at the busiest event
  };
  auto speak = [&controller](const std::string& text, bool buffered) {
    Held held;
    zovoru::tts::Sentence sentence;
    sentence.add_say()->set_text(text);
    zovoru::tts::SessionParams params;
    params.set_buffered_mode(buffered);
    params.set_time_pointing(true);
    zovoru::tts::TtsSession* session =
        controller.StartSession(sentence, params);
    EXPECT_NE(session, nullptr);
    if (session == nullptr) return held;
    std::shared_ptr<const zovoru::tts::TtsControllerEvent> event;
    int status;
    while ((status = controller.ReadShared(session, &event)) == 1) {
      held.audio_bytes += event->audio().samples().size();
      held.most_heap = std::max(held.most_heap, mallinfo2().uordblks);
    }
    zovoru::tts::TtsController::ReleaseSession(session);
    EXPECT_EQ(status, 0);
    return held;
  };
  std::string short_text, long_text;
  for (int i = 0; i < 40; ++i) short_text += "$2.50 ";
  for (int i = 0; i < 160; ++i) long_text += "$2.50 ";
  for (const bool buffered : {false, true}) {
    SCOPED_TRACE(buffered ? "buffered" : "whole");
    // A first session makes what stays from one session to the next.
    speak(short_text, buffered);
    const Held small = speak(short_text, buffered);
    const Held large = speak(long_text, buffered);
    ASSERT_GT(small.audio_bytes, 0u);
    EXPECT_GT(large.audio_bytes, 3 * small.audio_bytes);
    EXPECT_LT(large.most_heap, small.most_heap + 512 * 1024);
  }
}

// What one session over `text` gave, utterance by utterance: the text
// that each utterance's tokens cover, and its phones (name, duration in
// seconds) as the synthesizer timed them.
struct SpokenUtterances {
  std::vector<std::string> texts;
  std::vector<std::vector<std::pair<std::string, double>>> phones;
};

SpokenUtterances SpeakUtterances(zovoru::tts::TtsController* controller,
                                 const std::string& text) {
  SpokenUtterances spoken;
  zovoru::tts::TtsSession* session = StartTimedSession(controller, text);
  EXPECT_NE(session, nullptr);
  if (session == nullptr) return spoken;
  std::shared_ptr<const zovoru::tts::TtsControllerEvent> event;
  std::vector<std::pair<std::string, double>> phones;
  int status;
  while ((status = controller->ReadShared(session, &event)) == 1) {
    const auto& utterance = event->utterance();
    if (event->event_type() == zovoru::tts::TTS_EVENT_PRONUNCIATIONS_READY) {
      int64 first = -1, last = -1;
      for (const auto& token : utterance.tokens()) {
        if (!token.has_start_index()) continue;
        if (first < 0) first = token.start_index();
        last = token.end_index();
      }
      spoken.texts.push_back(first < 0 ||
                                     last >= static_cast<int64>(text.size())
                                 ? ""
                                 : text.substr(first, last + 1 - first));
    }
    if (utterance.phonemes_size() > 0) {
      // A phone ends where its last unit ends; the latest event's times.
      std::vector<double> ends(utterance.phonemes_size(), -1);
      for (const auto& spec : utterance.specifications()) {
        if (spec.has_parent() && spec.has_end() &&
            spec.parent() < ends.size()) {
          ends[spec.parent()] =
              std::max<double>(ends[spec.parent()], spec.end());
        }
      }
      phones.clear();
      double start = 0;
      for (int i = 0; i < utterance.phonemes_size(); ++i) {
        const auto& phoneme = utterance.phonemes(i);
        const double end = phoneme.has_end() ? phoneme.end() : ends[i];
        phones.emplace_back(phoneme.name(), end - start);
        start = end;
      }
    }
    if (event->event_type() == zovoru::tts::TTS_EVENT_AUDIO_FINISHED) {
      spoken.phones.push_back(phones);
    }
  }
  zovoru::tts::TtsController::ReleaseSession(session);
  EXPECT_EQ(status, 0);
  return spoken;
}

bool IsSilence(const std::string& phone) {
  return phone == "pau" || phone == "sil";
}

bool IsVowel(const std::string& phone) {
  return !phone.empty() &&
         std::string("aeiou").find(phone[0]) != std::string::npos;
}

// The longest pause between two words of an utterance (its first and last
// phones, the pauses at its ends, left out).
double LongestInnerPause(
    const std::vector<std::pair<std::string, double>>& phones) {
  double longest = 0;
  for (size_t i = 1; i + 1 < phones.size(); ++i) {
    if (IsSilence(phones[i].first)) {
      longest = std::max(longest, phones[i].second);
    }
  }
  return longest;
}

// The longest gap between two words that the voice leaves inside a
// sentence without punctuation.
constexpr double kWordGapSeconds = 0.08;

// The silence between the first and the last word of a text as the voice
// speaks it: every pause that the synthesizer times between them, in all
// the utterances of the text (the pauses before the first word and after
// the last left out).
double SilenceBetweenFirstAndLastWord(zovoru::tts::TtsController* controller,
                                      const std::string& text) {
  const SpokenUtterances spoken = SpeakUtterances(controller, text);
  std::vector<std::pair<std::string, double>> phones;
  for (const auto& utterance : spoken.phones) {
    phones.insert(phones.end(), utterance.begin(), utterance.end());
  }
  size_t first = 0;
  while (first < phones.size() && IsSilence(phones[first].first)) ++first;
  size_t last = phones.size();
  while (last > first && IsSilence(phones[last - 1].first)) --last;
  double silence = 0;
  for (size_t i = first; i < last; ++i) {
    if (IsSilence(phones[i].first)) silence += phones[i].second;
  }
  return silence;
}

// A run of sentence ends, of any marks and with blanks between them or
// none, ends one sentence and makes one pause: the pause between the words
// around it is that of one full stop, in a short text and in a long one
// that reaches the stages in pieces (the run across them). Marks inside
// words and numbers make no pause.
TEST_F(EnglishVoiceTest, RunOfSentenceEndsMakesOnePause) {
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  const double one = SilenceBetweenFirstAndLastWord(&controller, "Wait. What?");
  ASSERT_GT(one, 0.2);
  const std::string ellipsis = "\xE2\x80\xA6";
  std::string spaced_dots = "Wait";
  for (int i = 0; i < 400; ++i) spaced_dots += " .";
  spaced_dots += " what?";
  std::string mixed = "Wait";
  for (int i = 0; i < 300; ++i) mixed += "?!" + ellipsis;
  mixed += " what?";
  const std::string kRuns[] = {
      "Wait... what?",
      "Wait" + ellipsis + " what?",
      "Wait" + ellipsis + ellipsis + " what?",
      "Wait" + ellipsis + "? what?",
      "Wait. . . what?",
      "Wait .. . what?",
      "No!!! Yes.",
      "Really?! Yes.",
      "Really?!?! Yes.",
      "Wait!?\" What?",
      "Wait.\" \"What?\"",
      "Wait" + std::string(200, '.') + " what?",
      "Wait" + std::string(3000, '.') + " what?",
      spaced_dots,
      mixed,
  };
  for (const std::string& text : kRuns) {
    SCOPED_TRACE(text.substr(0, 40));
    const double pause = SilenceBetweenFirstAndLastWord(&controller, text);
    EXPECT_NEAR(pause, one, 0.03);
  }
  const std::string kInside[] = {
      "It is 3.5 today",
      "The U.S. army",
      "Use e.g. this",
      "It is 1.2.3 now",
  };
  for (const std::string& text : kInside) {
    SCOPED_TRACE(text);
    EXPECT_LT(SilenceBetweenFirstAndLastWord(&controller, text), one / 2);
  }
}

// Long sentences of written prose, each the first of a text long enough to
// be read in pieces, are spoken whole: one utterance each, with no pause
// inside beyond the gaps between words.
TEST_F(EnglishVoiceTest, LongSentencesAreSpokenWhole) {
  const std::vector<std::string> sentences = {
      // 59 words
      "The committee that met in the old town hall on the first warm "
      "evening of the spring agreed after a long and careful discussion "
      "that the new bridge across the river should be built of stone rather "
      "than of steel because the people of the town wanted it to last for "
      "as long as the old one had stood.",
      // 49 words
      "A small group of curious children followed the old shepherd and his "
      "two dogs as they drove the flock of sheep and the other farm animals "
      "through the narrow gate at the bottom of the hill toward the green "
      "fields that lay beside the river in the warm light.",
      "They went home.",
  };
  std::string text;
  for (const std::string& sentence : sentences) {
    text += (text.empty() ? "" : " ") + sentence;
  }
  ASSERT_GT(text.size(), 512u);
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  const SpokenUtterances spoken = SpeakUtterances(&controller, text);
  EXPECT_EQ(spoken.texts, sentences);
  ASSERT_EQ(spoken.phones.size(), sentences.size());
  for (size_t i = 0; i < sentences.size(); ++i) {
    SCOPED_TRACE(sentences[i]);
    EXPECT_LE(LongestInnerPause(spoken.phones[i]), kWordGapSeconds);
  }
}

// A run of 150 to 200 tokens without a sentence end is cut once, before a
// conjunction or relative pronoun, with no more pause at the cut than
// between two words.
TEST_F(EnglishVoiceTest, LongRunIsCutAtAWeakPlace) {
  const std::string words[] = {"the",    "farmer", "who",   "lived", "near",
                               "the",    "old",    "mill",  "sold",  "his",
                               "apples", "and",    "pears", "to",    "the",
                               "people", "of",     "the",   "town"};
  std::string text;
  for (int i = 0; i < 175; ++i) {
    text += (text.empty() ? "" : " ") +
            words[i % (sizeof(words) / sizeof(words[0]))];
  }
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));
  const SpokenUtterances spoken = SpeakUtterances(&controller, text);
  ASSERT_EQ(spoken.texts.size(), 2u);
  ASSERT_EQ(spoken.phones.size(), 2u);
  EXPECT_EQ(spoken.texts[0] + " " + spoken.texts[1], text);
  const std::string& second = spoken.texts[1];
  const std::string next = second.substr(0, second.find(' '));
  EXPECT_TRUE(next == "who" || next == "and") << next;
  for (const auto& phones : spoken.phones) {
    ASSERT_GT(phones.size(), 2u);
    EXPECT_LE(LongestInnerPause(phones), kWordGapSeconds);
  }
  // The pause at the cut: the end of the first piece and the start of the
  // second.
  const auto& end = spoken.phones[0].back();
  const auto& start = spoken.phones[1].front();
  ASSERT_TRUE(IsSilence(end.first));
  ASSERT_TRUE(IsSilence(start.first));
  EXPECT_LE(end.second + start.second, kWordGapSeconds);
  // The sentence goes on across the cut: the word before it is not
  // lengthened as at a sentence end (its last vowel took 0.2 s there,
  // against under 0.1 s in the run), and neither side has the pause of a
  // sentence's start or end.
  const auto& before = spoken.phones[0];
  size_t vowel = before.size() - 1;
  while (vowel > 0 && !IsVowel(before[vowel].first)) --vowel;
  ASSERT_GT(vowel, 0u);
  EXPECT_LE(before[vowel].second, 0.12) << before[vowel].first;
  EXPECT_LT(end.second, 0.05);
  EXPECT_LT(start.second, 0.05);
}

// The utterances that the voice's sentence split hands on for `text`: the
// voice's own definition, its files read under "voice/", with the input
// as a queue.
std::vector<zovoru::tts::Utterance> SplitByVoice(const std::string& pipeline,
                                                 const std::string& text) {
  std::string definition = pipeline;
  const std::string copy = "classname: \"CopyStream\"";
  EXPECT_NE(definition.find(copy), std::string::npos);
  if (definition.find(copy) == std::string::npos) return {};
  definition.replace(definition.find(copy), copy.size(),
                     "classname: \"DataQueueStream\"");
  zovoru::tts::stage_testing::StagePipeline stages;
  const auto res = stages.Build(definition);
  EXPECT_TRUE(res.ok()) << res.message() << stages.log();
  if (!res.ok()) return {};
  std::vector<int> statuses;
  const std::vector<zovoru::tts::Utterance> results =
      stages.RunTexts({text}, "sentences", &statuses, /*to_end=*/true);
  EXPECT_EQ(statuses.back(), vrella::END_OF_STREAM);
  return results;
}

// The names of an utterance's tokens that have text positions.
std::vector<std::string> PositionedNames(
    const zovoru::tts::Utterance& utterance) {
  std::vector<std::string> names;
  for (const auto& token : utterance.linguistic().tokens()) {
    if (token.has_start_index()) names.push_back(token.name());
  }
  return names;
}

// A run of 200 words without a sentence end is cut between words, never
// inside a name, whatever script its capitals are of.
TEST_F(EnglishVoiceTest, RunIsNotCutInsideNames) {
  const std::string missing = AddVoiceData(pipeline_, &files_, "voice/");
  if (!missing.empty()) {
    TTS_MISSING_DATA() << missing
                       << " is missing; run tools/build_voice_data.sh";
  }
  const struct {
    std::string first, last;
  } kNames[] = {
      {"Emile", "Zola"},
      {"\xC3\x89mile", "Zola"},
      {"\xC5\x81ukasz", "Kowalski"},
      {"\xD0\x9B\xD0\xB5\xD0\xB2",
       "\xD0\xA2\xD0\xBE\xD0\xBB\xD1\x81\xD1\x82\xD0\xBE\xD0\xB9"},
  };
  for (const auto& name : kNames) {
    // Each word of the pattern in turn is where the run's limit falls.
    for (int shift = 0; shift < 4; ++shift) {
      SCOPED_TRACE(name.first + " " + name.last + " +" + std::to_string(shift));
      const std::string pattern[] = {"friends", "greeted", name.first,
                                     name.last};
      std::string text;
      for (int i = shift; i < 200 + shift; ++i) {
        text += (text.empty() ? "" : " ") + pattern[i % 4];
      }
      const std::vector<zovoru::tts::Utterance> pieces =
          SplitByVoice(pipeline_, text);
      ASSERT_GE(pieces.size(), 2u);
      size_t words = 0;
      for (size_t i = 0; i < pieces.size(); ++i) {
        const std::vector<std::string> names = PositionedNames(pieces[i]);
        ASSERT_FALSE(names.empty());
        words += names.size();
        if (i > 0) {
          EXPECT_FALSE(PositionedNames(pieces[i - 1]).back() == name.first &&
                       names.front() == name.last)
              << "cut after piece " << i - 1;
        }
      }
      EXPECT_EQ(words, 200u);
    }
  }
}

// A line without blanks (50 KB of letters, a 20 KB base64 line) reaches the
// stages behind the split in pieces as small as the groups tokenization
// cuts it into (one group of 32 letters each), and every byte of it in one
// of them, in order.
TEST_F(EnglishVoiceTest, LineWithoutBlanksIsReadInSmallPieces) {
  const std::string missing = AddVoiceData(pipeline_, &files_, "voice/");
  if (!missing.empty()) {
    TTS_MISSING_DATA() << missing
                       << " is missing; run tools/build_voice_data.sh";
  }
  uint32_t seed = 7;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  std::string letters;
  while (letters.size() < 50 * 1024) letters += 'a' + next() % 26;
  const std::string kBase64 =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string base64;
  while (base64.size() < 20 * 1024) base64 += kBase64[next() % 64];
  base64 += "==";
  const struct {
    const char* name;
    std::string text;
  } kLines[] = {
      {"50 KB of letters", letters},
      {"20 KB of base64", base64},
  };
  for (const auto& c : kLines) {
    SCOPED_TRACE(c.name);
    const std::vector<zovoru::tts::Utterance> pieces =
        SplitByVoice(pipeline_, c.text);
    // The most text a piece holds, unless it is one token (the run's last
    // group, of up to 64 bytes).
    const int64_t most = zovoru::tts::SentenceSplitStream::kMaxNonWordWeight /
                         zovoru::tts::SentenceSplitStream::kDenseWeightFactor;
    ASSERT_GE(pieces.size(), c.text.size() / most);
    uint32_t covered = 0;  // the text before the next piece
    for (size_t i = 0; i < pieces.size(); ++i) {
      SCOPED_TRACE(i);
      int64_t first = -1, last = -1;
      int tokens = 0;
      for (const auto& token : pieces[i].linguistic().tokens()) {
        if (!token.has_start_index()) continue;
        if (first < 0) first = token.start_index();
        last = token.end_index();
        ++tokens;
      }
      ASSERT_EQ(first, covered);
      ASSERT_GE(last, first);
      if (tokens > 1) {
        EXPECT_LE(last + 1 - first, most);
      }
      covered = last + 1;
    }
    EXPECT_EQ(covered, c.text.size());
  }
}

// What the text stages of the voice's own definition hand to the
// synthesizer: one utterance per sentence, or per bounded piece of a text
// without sentence ends, so that the synthesizer's work and memory for one
// utterance do not grow with the text. Eight times the prose gives eight
// times the utterances and phones, none of them longer, and hostile texts
// give pieces no longer than a long sentence.
TEST_F(EnglishVoiceTest, TextReachesTheSynthesizerInBoundedPieces) {
  // The stage pipeline reads the same files under "voice/".
  const std::string missing = AddVoiceData(pipeline_, &files_, "voice/");
  if (!missing.empty()) {
    TTS_MISSING_DATA() << missing
                       << " is missing; run tools/build_voice_data.sh";
  }
  std::string definition = pipeline_;
  const std::string copy = "classname: \"CopyStream\"";
  ASSERT_NE(definition.find(copy), std::string::npos);
  definition.replace(definition.find(copy), copy.size(),
                     "classname: \"DataQueueStream\"");

  struct Work {
    size_t utterances = 0;
    size_t phonemes = 0;
    size_t words = 0;
    int most_phonemes = 0;  // of one utterance
    int most_words = 0;
  };
  auto run = [&definition](const std::string& text) {
    Work work;
    zovoru::tts::stage_testing::StagePipeline pipeline;
    const auto res = pipeline.Build(definition);
    EXPECT_TRUE(res.ok()) << res.message() << pipeline.log();
    if (!res.ok()) return work;
    std::vector<int> statuses;
    const std::vector<zovoru::tts::Utterance> results =
        pipeline.RunTexts({text}, "pronounce", &statuses, /*to_end=*/true);
    EXPECT_EQ(statuses.back(), vrella::END_OF_STREAM);
    work.utterances = results.size();
    for (const zovoru::tts::Utterance& result : results) {
      const auto& linguistic = result.linguistic();
      work.phonemes += linguistic.phonemes_size();
      work.words += linguistic.words_size();
      work.most_phonemes =
          std::max(work.most_phonemes, linguistic.phonemes_size());
      work.most_words = std::max(work.most_words, linguistic.words_size());
    }
    return work;
  };

  const std::string paragraph = Joined(ParagraphSentences());
  std::string one_kb, eight_kb;
  for (int i = 0; i < 2; ++i) one_kb += paragraph + " ";
  for (int i = 0; i < 16; ++i) eight_kb += paragraph + " ";
  ASSERT_GT(one_kb.size(), 1000u);
  ASSERT_GT(eight_kb.size(), 8000u);
  const Work small = run(one_kb);
  const Work large = run(eight_kb);
  EXPECT_EQ(small.utterances, 12u);
  EXPECT_EQ(large.utterances, 8 * small.utterances);
  EXPECT_EQ(large.phonemes, 8 * small.phonemes);
  EXPECT_EQ(large.most_phonemes, small.most_phonemes);
  EXPECT_LT(small.most_words, 60);

  std::string tags;
  for (int i = 0; i < 300; ++i) tags += "<b>";
  tags += "bold";
  for (int i = 0; i < 300; ++i) tags += "</b>";
  std::string money;
  for (int i = 0; i < 200; ++i) money += "$12.50 ";
  const struct {
    const char* name;
    std::string text;
    size_t least_words;  // what the text reads as, at least
  } kHostile[] = {
      {"2,000 digits", std::string(2000, '7'), 2000},
      // Three signs in turn: a run of one sign, or of one pair, is one
      // pause.
      {"3,000 +, = and &", Times("+=&", 1000), 3000},
      {"300 nested tags", tags, 300},
      {"200 amounts", money, 800},
  };
  for (const auto& c : kHostile) {
    SCOPED_TRACE(c.name);
    const Work work = run(c.text);
    EXPECT_GE(work.words, c.least_words);
    EXPECT_LE(work.most_words, 150);
    EXPECT_GE(work.utterances, work.words / 150);
  }
}

}  // namespace
}  // namespace voicedata
