// The English voice as the main job serves it: the pipeline definition of
// data/en_us_voice/ over the voice data that tools/build_voice_data.sh has
// built into this build directory, through the controller in a buffered
// session with timing, as the synthesis service runs one for a page; and
// the same definition with the embedded HMM voice chosen in its
// configuration, whole and buffered; and the word classes of its HMM
// labels. Skipped when the data has not been built (failed under
// TTS_REQUIRE_VOICEDATA, as tools/test.sh runs it).
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support/required_data.h"
#include "timepoints/kelvo2_word_timepoints.h"
#include "voicedata/hts/hts_word_classes.h"
#include "zovoru/tts/engine/controller/api/tts_controller.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"

namespace voicedata {
namespace {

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
// host's file table under "en_us/"; the name of the first one missing, or
// empty when all are there.
std::string AddVoiceData(const std::string& pipeline,
                         zovoru::tts::testing_util::TestFiles* files) {
  const std::string data = TTS_VOICEDATA_DIR;
  const std::regex path_field("path: *\"([^\"]*)\"");
  for (auto it =
           std::sregex_iterator(pipeline.begin(), pipeline.end(), path_field);
       it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1].str();
    if (!std::ifstream(data + "/" + name)) return data + "/" + name;
    files->Add("en_us/" + name, ReadFile(data + "/" + name));
  }
  return "";
}

TEST(EnglishVoiceTest, SpeaksWithWordTimesInOrder) {
  const std::string pipeline = VoicePipeline();
  ASSERT_FALSE(pipeline.empty());
  zovoru::tts::testing_util::TestFiles files;
  const std::string missing = AddVoiceData(pipeline, &files);
  if (!missing.empty()) {
    TTS_MISSING_DATA() << missing
                       << " is missing; run tools/build_voice_data.sh";
  }
  files.Add("en_us/en_us.pipeline", pipeline);
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));

  const std::string text = "On December 18, 2026, it cost $3.75.";
  zovoru::tts::Sentence sentence;
  sentence.add_say()->set_text(text);
  zovoru::tts::SessionParams params;
  params.set_buffered_mode(true);
  params.set_time_pointing(true);
  zovoru::tts::TtsSession* session = controller.StartSession(sentence, params);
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
TEST(EnglishVoiceTest, EmbeddedVoiceSpeaksWholeAndBuffered) {
  const std::string pipeline = VoicePipeline();
  ASSERT_FALSE(pipeline.empty());
  zovoru::tts::testing_util::TestFiles files;
  const std::string missing = AddVoiceData(pipeline, &files);
  if (!missing.empty()) {
    TTS_MISSING_DATA() << missing
                       << " is missing; run tools/build_voice_data.sh";
  }
  const std::string params_source =
      "data_sources { path: \"en_us_slt_hmm.params\" }";
  std::string embedded = pipeline;
  const size_t at = embedded.find(params_source);
  ASSERT_NE(at, std::string::npos);
  embedded.insert(at + params_source.size(),
                  " data_sources { path: \"embedded.params\" }");
  files.Add("en_us/embedded.params", "synthesis_method \"embedded_hmm\" ;\n");
  files.Add("en_us/en_us.pipeline", pipeline);
  files.Add("en_us/embedded.pipeline", embedded);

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

// The HMM labels give each word the class that festival's part-of-speech
// guess gave it when the voice's trees were trained (the word-class file
// that festival's labelling of the lexicon wrote): pronouns such as "he" are
// content words, "new" is a preposition, and the article "a", which the
// grammars generate, is a determiner.
TEST(EnglishVoiceTest, WordsTakeTheClassesTheVoiceWasTrainedWith) {
  const std::string pipeline = VoicePipeline();
  ASSERT_FALSE(pipeline.empty());
  zovoru::tts::testing_util::TestFiles files;
  std::string missing = AddVoiceData(pipeline, &files);
  const std::string classes_path =
      std::string(TTS_VOICEDATA_DIR) + "/en_us_word_classes.txt";
  if (missing.empty() && !std::ifstream(classes_path)) missing = classes_path;
  if (!missing.empty()) {
    TTS_MISSING_DATA() << missing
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
  files.Add("en_us/en_us.pipeline", pipeline);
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
    const std::regex label("hmm_label \"([^\"]*)\"");
    for (const auto& specification : specifications) {
      std::smatch match;
      const std::string& text = specification.kelvo1_diagnostics();
      if (std::regex_search(text, match, label)) labels.push_back(match[1]);
    }
  }
  zovoru::tts::TtsController::ReleaseSession(session);
  EXPECT_EQ(status, 0);
  // The class of each word in turn: its word type is "content" or the
  // function word, which the word-class file puts in its class.
  const std::regex word_type("/wT:([^:]*):");
  const std::regex position("/wWPF:([^:]*):");
  std::vector<std::string> word_classes;
  std::string last_position;
  for (const std::string& text : labels) {
    std::smatch type;
    std::smatch at;
    ASSERT_TRUE(std::regex_search(text, type, word_type)) << text;
    ASSERT_TRUE(std::regex_search(text, at, position)) << text;
    if (type[1] == "sil" || at[1] == last_position) continue;
    last_position = at[1];
    word_classes.push_back(type[1] == "content" ? std::string("content")
                           : class_of.count(type[1]) != 0
                               ? class_of[type[1]]
                               : "unknown word type " + type[1].str());
  }
  EXPECT_EQ(word_classes, (std::vector<std::string>{"content", "content", "det",
                                                    "in", "content"}));
}

}  // namespace
}  // namespace voicedata
