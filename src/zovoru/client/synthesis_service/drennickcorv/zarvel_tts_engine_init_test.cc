// The engine wrapper over a real controller: pipeline and project files from
// the in-memory file table, the voice description resource and a test stage
// that turns each utterance into scripted controller events.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/client/synthesis_service/drennickcorv/engine_testutil.h"
#include "zovoru/client/synthesis_service/drennickcorv/zarvel_tts_engine.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/message_object.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace zovoru_client_synthesis_service {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using testing_util::AudioEvent;
using testing_util::RecordingListener;
using testing_util::RecordingSink;
using zovoru::tts::TtsControllerEvent;
using zovoru::tts::Utterance;
using zovoru::tts::VeskMemoryFileResource;

// What the test stage makes of the utterance it reads.
std::function<std::vector<TtsControllerEvent>(const Utterance&)> g_events;

// Reads one utterance and yields the events that g_events makes of it.
class EngineTestEventStream : public vrella::InputStream {
 public:
  Res Connect(const std::shared_ptr<vrella::InputStream>& input) override {
    input_ = input;
    return Res();
  }
  // The first call pulls the utterance from the input and turns it into the whole event list; that
  // call and the later ones then hand out one event apiece, in list order. g_events must therefore
  // be set before the first Read, since calling an empty std::function throws.
  Res Read(std::shared_ptr<const vrella::Object>* out) override {
    if (!started_) {
      // Set before the input is read, so a failed first call is not retried: a further call finds
      // events_ empty and reports the end of the stream.
      started_ = true;
      std::shared_ptr<const vrella::Object> object;
      const Res res = input_->Read(&object);
      if (res.code() != 0) return res;
      const auto* utterance =
          dynamic_cast<const vrella::MessageObject<Utterance>*>(object.get());
      // The cast also gives null for an empty object pointer, so a missing object and one of
      // another type end in the same error.
      if (utterance == nullptr) return Res(vrella::INITIALIZATION_ERROR);
      events_ = g_events(utterance->proto());
    }
    if (next_ >= events_.size()) return Res::Bare(vrella::END_OF_STREAM);
    out->reset(new vrella::MessageObject<TtsControllerEvent>(
        new TtsControllerEvent(events_[next_++])));
    return Res();
  }

 private:
  std::shared_ptr<vrella::InputStream> input_;
  bool started_ = false;
  std::vector<TtsControllerEvent> events_;
  size_t next_ = 0;
};
// Makes the class available under its name, which the text built by Pipeline() gives as a
// classname; the two spellings must stay equal.
REGISTER_CLASS(EngineTestEventStream);

// A pipeline definition in the text format with the given voice parameters
// (none: no voice description).
std::string Pipeline(const std::string& voice_params) {
  std::string text =
      "stream { name: \"input\" classname: \"CopyStream\" }\n"
      "stream { name: \"controller_events\" "
      "classname: \"EngineTestEventStream\" }\n"
      "connect { from: \"input\" to: \"controller_events\" }\n";
  // Leaving the resource out altogether, not writing an empty one, is what lets a test reach the
  // case of a pipeline that loads but describes no voice.
  if (!voice_params.empty()) {
    text +=
        "resource { name: \"voice_params\" classname: "
        "\"VoiceParams\" params { [zovoru.tts.VoiceParams.id] { " +
        voice_params + " } } }\n";
  }
  return text;
}

const char kVoice[] =
    "language: \"en\" region: \"us\" sample_rate: 16000 "
    "description: \"B\" server_voice_name: \"A\" gender: \"female\" "
    "quality: \"high\"";

class ZarvelTtsEngineInitTest : public ::testing::Test {
 protected:
  void SetUp() override { VeskMemoryFileResource::ClearForTesting(); }
  // Both hooks are process-wide and outlast the engine: Init installs a log callback, and g_events
  // may hold references to locals of the test that has just ended. The table has to be emptied
  // here too, before files_ and the bytes it points to are destroyed.
  void TearDown() override {
    VeskMemoryFileResource::ClearForTesting();
    zovoru::kelvo::SetLogCallback(nullptr);
    g_events = nullptr;
  }

  // Registers a file in the table; its bytes live as long as the test.
  void AddFile(const std::string& path, const std::string& contents) {
    // The table is given a pointer into the string, so those bytes must not move. Held by
    // unique_ptr, the string stays put when files_ grows; in a plain vector of strings, a short
    // string's bytes may lie inside the object and move with it.
    files_.push_back(std::make_unique<std::string>(contents));
    ASSERT_TRUE(VeskMemoryFileResource::AddFile(
        path.c_str(), files_.back()->data(), files_.back()->size()));
  }

  // Init with the ERROR records it writes.
  int Init(ZarvelTtsEngine* engine, std::string* log) {
    ::testing::internal::CaptureStderr();
    const int result = engine->Init();
    *log = ::testing::internal::GetCapturedStderr();
    return result;
  }

  std::vector<std::unique_ptr<std::string>> files_;
};

// The server name "A" wins over the description "B", and the region "us" comes out as "US". The
// vendor is not among the parameters; the engine supplies it.
TEST_F(ZarvelTtsEngineInitTest, VoiceFromThePipelinesVoiceParams) {
  AddFile("voice/pipeline.txt", Pipeline(kVoice));
  ZarvelTtsEngine engine("voice/pipeline.txt", "voice", "", true);
  std::string log;
  ASSERT_EQ(Init(&engine, &log), 0) << log;
  EXPECT_EQ(engine.NumVoices(), 1);
  const VoiceInfo& voice = *engine.GetVoiceInfo(0);
  EXPECT_EQ(voice.name, "A");
  EXPECT_EQ(voice.language, "en");
  EXPECT_EQ(voice.region, "US");
  EXPECT_EQ(voice.vendor, "Drennick Corv");
  EXPECT_EQ(voice.sample_rate, 16000);
  EXPECT_EQ(voice.gender, kVoiceGenderFemale);
  EXPECT_EQ(voice.quality, kVoiceQualityHigh);
  EXPECT_FALSE(voice.supports_set_sample_rate);
  EXPECT_EQ(engine.GetSampleRate(3), 16000);
}

// The first case has no server name, so the description becomes the name. Its gender "Male" and
// quality "low" match no known value and leave 0, while the second case's lower-case "male" is
// recognised, so the comparison heeds case. The region is upper-cased as a whole, "en-us" to
// "EN-US".
TEST_F(ZarvelTtsEngineInitTest, VoiceFieldRules) {
  struct Case {
    std::string params;
    std::string name;
    std::string region;
    int32 gender;
    int32 quality;
    bool supports_set_sample_rate;
  } cases[] = {
      {"description: \"B\" language: \"en\" region: \"en-us\" "
       "sample_rate: 8000 gender: \"Male\" quality: \"low\" "
       "supports_set_sample_rate: true",
       "B", "EN-US", 0, 0, true},
      {"server_voice_name: \"A\" language: \"en\" region: \"gb\" "
       "sample_rate: 8000 gender: \"male\" quality: \"normal\"",
       "A", "GB", kVoiceGenderMale, kVoiceQualityNormal, false},
  };
  for (const Case& c : cases) {
    VeskMemoryFileResource::ClearForTesting();
    AddFile("p.txt", Pipeline(c.params));
    ZarvelTtsEngine engine("p.txt", "", "", true);
    std::string log;
    ASSERT_EQ(Init(&engine, &log), 0) << log;
    const VoiceInfo& voice = *engine.GetVoiceInfo(0);
    EXPECT_EQ(voice.name, c.name);
    EXPECT_EQ(voice.region, c.region);
    EXPECT_EQ(voice.gender, c.gender);
    EXPECT_EQ(voice.quality, c.quality);
    EXPECT_EQ(voice.supports_set_sample_rate, c.supports_set_sample_rate);
  }
}

// Each voice case leaves out or spoils one value and keeps the others valid, so the record found
// belongs to that value. The bad rates lie on both sides of the accepted range of 1 to 96000: 0 is
// just below it and 96001 just above, while the 1 used elsewhere is the lowest valid rate.
TEST_F(ZarvelTtsEngineInitTest, FailuresNameTheStep) {
  struct Case {
    std::string file;  // Empty: not in the table.
    const char* message;
  } cases[] = {
      {"", "Failed to open pipeline file \"p.txt\""},
      {"stream { nonsense", "Failed to load pipeline file \"p.txt\""},
      {Pipeline("language: \"en\" region: \"us\" sample_rate: 1"),
       "Neither ServerVoiceName, nor VoiceDescription found in project"},
      {Pipeline("description: \"B\" region: \"us\" sample_rate: 1"),
       "Failed to find language in pipeline file"},
      {Pipeline("description: \"B\" language: \"en\" sample_rate: 1"),
       "Failed to find region in pipeline file"},
      {Pipeline("description: \"B\" language: \"en\" region: \"us\""),
       "Failed to find sample rate in pipeline file"},
      // A voice that would start and then never make audio.
      {Pipeline("description: \"B\" language: \"en\" region: \"us\" "
                "sample_rate: 0"),
       "Invalid sample rate in pipeline file: 0"},
      {Pipeline("description: \"B\" language: \"en\" region: \"us\" "
                "sample_rate: -16000"),
       "Invalid sample rate in pipeline file: -16000"},
      {Pipeline("description: \"B\" language: \"en\" region: \"us\" "
                "sample_rate: 96001"),
       "Invalid sample rate in pipeline file: 96001"},
      {Pipeline("description: \"B\" language: \"en\" region: \"us\" "
                "sample_rate: 2147483647"),
       "Invalid sample rate in pipeline file: 2147483647"},
  };
  for (const Case& c : cases) {
    VeskMemoryFileResource::ClearForTesting();
    if (!c.file.empty()) AddFile("p.txt", c.file);
    ZarvelTtsEngine engine("p.txt", "", "", true);
    std::string log;
    EXPECT_EQ(Init(&engine, &log), -1);
    EXPECT_THAT(log, HasSubstr(c.message));
    EXPECT_EQ(engine.NumVoices(), 0);
  }
}

TEST_F(ZarvelTtsEngineInitTest, LaterFailuresDropAnEarlierController) {
  AddFile("p.txt", Pipeline(kVoice));
  ZarvelTtsEngine engine("p.txt", "", "", true);
  std::string log;
  ASSERT_EQ(Init(&engine, &log), 0);
  ASSERT_EQ(engine.NumVoices(), 1);

  // A failure before the voice step (the file is gone) keeps it.
  VeskMemoryFileResource::ClearForTesting();
  // The engine goes on counting one voice although Init returned -1, so NumVoices does not tell
  // whether the latest Init succeeded.
  EXPECT_EQ(Init(&engine, &log), -1);
  EXPECT_EQ(engine.NumVoices(), 1);

  // A failure at the voice step drops it.
  AddFile("p.txt", Pipeline("description: \"B\""));
  EXPECT_EQ(Init(&engine, &log), -1);
  EXPECT_THAT(log, HasSubstr("Failed to update voice description"));
  EXPECT_EQ(engine.NumVoices(), 0);
}

TEST_F(ZarvelTtsEngineInitTest, PipelineWithoutVoiceParamsFailsTheInit) {
  AddFile("p.txt", Pipeline(""));
  ZarvelTtsEngine engine("p.txt", "", "", true);
  std::string log;
  EXPECT_EQ(Init(&engine, &log), -1);
  EXPECT_THAT(log, HasSubstr("The pipeline has no voice description"));
  EXPECT_THAT(log, HasSubstr("Failed to update voice description"));
  EXPECT_EQ(engine.NumVoices(), 0);
  // The engine stays usable: a good pipeline initialises it afterwards.
  VeskMemoryFileResource::ClearForTesting();
  AddFile("p.txt", Pipeline(kVoice));
  EXPECT_EQ(Init(&engine, &log), 0) << log;
  EXPECT_EQ(engine.NumVoices(), 1);
}

// The pipeline's own parameters say "A", "us" and 16000, the project keys "P", "at" and 22050. The
// voice ends up with the latter, so on this route the project file describes the voice.
TEST_F(ZarvelTtsEngineInitTest, ProjectFileRoute) {
  AddFile("voice/pipeline.txt", Pipeline(kVoice));
  // The pipeline is named without a directory and found as "voice/pipeline.txt" through the prefix
  // "voice". The rate " 22050x" is read as a number, with its leading blank and trailing letter
  // passed over, giving 22050.
  const std::string keys =
      "ServerName \"P\" ;\nlanguage \"de\" ;\nregion \"at\" ;\n"
      "sample_rate \" 22050x\" ;\npipeline \"pipeline.txt\" ;\n";
  struct Case {
    std::string extra;
    int result;
    bool supports_set_sample_rate;
    const char* message;
  } cases[] = {
      {"", 0, false, ""},
      {"supports_set_sample_rate \"true\" ;\n", 0, true, ""},
      {"supports_set_sample_rate \"yes\" ;\n", -1, false,
       "Invalid setting for supports_set_sample_rate in project file: 'yes'"},
  };
  for (const Case& c : cases) {
    VeskMemoryFileResource::ClearForTesting();
    AddFile("voice/pipeline.txt", Pipeline(kVoice));
    AddFile("voice/voice.kvd", keys + c.extra);
    ZarvelTtsEngine engine("voice/voice.kvd", "voice", "", false);
    std::string log;
    EXPECT_EQ(Init(&engine, &log), c.result) << log;
    EXPECT_THAT(log, HasSubstr(c.message));
    // Filled in after the failed Init too: the name, region and rate were written before the
    // setting "yes" was rejected, and such fields stay. A description can thus be complete while
    // NumVoices is 0.
    const VoiceInfo& voice = *engine.GetVoiceInfo(0);
    EXPECT_EQ(voice.name, "P");
    EXPECT_EQ(voice.region, "AT");
    EXPECT_EQ(voice.sample_rate, 22050);
    EXPECT_EQ(voice.supports_set_sample_rate, c.supports_set_sample_rate);
    EXPECT_EQ(engine.NumVoices(), c.result == 0 ? 1 : 0);
  }
}

// An empty VoiceDescription counts as missing. The rate 99999999999 does not fit in 32 bits and is
// held at 2147483647, which then fails the range check instead of wrapping to a value that might
// pass. The last case has a complete voice with the lowest valid rate, so what is left to fail is
// the pipeline.
TEST_F(ZarvelTtsEngineInitTest, ProjectFileFailures) {
  struct Case {
    std::string project;
    const char* message;
  } cases[] = {
      {"", "Failed to open kvd file \"v.kvd\""},
      {"language \"de\" ;\nregion \"at\" ;\nsample_rate \"1\" ;\n"
       "VoiceDescription \"\" ;\n",
       "Neither ServerVoiceName, ServerName, or VoiceDescription found in "
       "project"},
      {"VoiceDescription \"V\" ;\nregion \"at\" ;\nsample_rate \"1\" ;\n",
       "Failed to find language in project file"},
      {"VoiceDescription \"V\" ;\nlanguage \"de\" ;\nregion \"at\" ;\n"
       "sample_rate \"0\" ;\n",
       "Invalid sample rate in project file: 0"},
      {"VoiceDescription \"V\" ;\nlanguage \"de\" ;\nregion \"at\" ;\n"
       "sample_rate \"99999999999\" ;\n",
       "Invalid sample rate in project file: 2147483647"},
      {"VoiceDescription \"V\" ;\nlanguage \"de\" ;\nregion \"at\" ;\n"
       "sample_rate \"1\" ;\n",
       "Pipeline definition file is missing!"},
  };
  for (const Case& c : cases) {
    VeskMemoryFileResource::ClearForTesting();
    if (!c.project.empty()) AddFile("v.kvd", c.project);
    ZarvelTtsEngine engine("v.kvd", "", "", false);
    std::string log;
    EXPECT_EQ(Init(&engine, &log), -1);
    EXPECT_THAT(log, HasSubstr(c.message));
  }
}

// A pipeline utterance for `text` with one token per blank-separated word
// (byte positions, inclusive ends), each word with one syllable of one
// phoneme; with `timed`, unit-selection timing that ends word i at
// (i + 1) / 10 s.
Utterance WordsOf(const Utterance& input, bool timed) {
  Utterance utterance = input;
  const std::string text = input.sentence().say(0).text();
  zovoru::tts::LinguisticStructure* structure = utterance.mutable_linguistic();
  zovoru::tts::UnitSelectionOutput* output =
      timed ? utterance.mutable_unit_selection_data()->add_output() : nullptr;
  int index = 0;
  // For "Hi there you" the tokens are 0 to 1, 3 to 7 and 9 to 11. Words must be parted by single
  // blanks: two in a row would make an empty token whose end lies before its start.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    zovoru::tts::Token* token = structure->add_tokens();
    token->set_start_index(start);
    token->set_end_index(end - 1);
    // Word, syllable and phoneme number i refer to one another by that same index, and the
    // phoneme's child index is also that of its unit, so a word leads straight to its end time.
    for (zovoru::tts::Links* links :
         {structure->add_words()->mutable_links(),
          structure->add_syllables()->mutable_links(),
          structure->add_phonemes()->mutable_links()}) {
      links->set_parent(index);
      links->set_first_child(index);
      links->set_last_child(index);
    }
    if (output != nullptr) {
      output->add_selected()->mutable_timing()->set_end_seconds((index + 1) /
                                                                10.0f);
    }
    ++index;
    start = end + 1;
  }
  return utterance;
}

TEST_F(ZarvelTtsEngineInitTest, SpeaksThroughControllerSessions) {
  AddFile("p.txt", Pipeline(kVoice));
  ZarvelTtsEngine engine("p.txt", "", "", true);
  std::string log;
  ASSERT_EQ(Init(&engine, &log), 0) << log;

  std::vector<Utterance> seen;
  g_events = [&seen](const Utterance& utterance) {
    seen.push_back(utterance);
    TtsControllerEvent first;
    *first.mutable_output() = WordsOf(utterance, false);
    TtsControllerEvent second;
    *second.mutable_output() = WordsOf(utterance, true);
    // The untimed utterance comes first because the engine takes an id's first utterance as the
    // reference and reports points from the next one. The two audio events differ in rate: one is
    // at the voice's 16000 Hz, the other has to be converted.
    return std::vector<TtsControllerEvent>{
        first, second, AudioEvent({100, 200, 300}, 16000),
        AudioEvent(std::vector<short>(16, 50), 8000)};
  };
  TtsRequest request;
  request.SetText("Hi there you");
  request.SetRate(1.0f);
  RecordingListener listener;
  request.SetTimepointListener(&listener);
  RecordingSink sink;
  short buffer[16];
  int count = 0;
  EXPECT_EQ(SynthesizeRequest(&engine, request, &sink, buffer, 16, &count), 0);

  ASSERT_EQ(seen.size(), 1u);
  const zovoru::tts::Say& say = seen[0].sentence().say(0);
  EXPECT_EQ(say.text(), "Hi there you");
  EXPECT_EQ(say.voicemod().dur_scale(), 0.25f);
  // The voice's parameters stay with its resource: the utterance carries
  // none of them but the speaker, which this voice has not.
  EXPECT_TRUE(seen[0].has_voice_params());
  EXPECT_EQ(seen[0].voice_params().ByteSizeLong(), 0u);

  // Speech opens with 0 s at position 0. The first word then adds its end, (0.1, 1); each later
  // word adds its start and its end, both at the time the word ends, so "there" gives (0.2, 3) and
  // (0.2, 7).
  EXPECT_THAT(listener.points,
              ElementsAre(Pair(0.0f, 0), Pair(0.1f, 1), Pair(0.2f, 3),
                          Pair(0.2f, 7), Pair(0.3f, 9), Pair(0.3f, 11)));
  // Counts samples as the pipeline made them, 3 + 16, before conversion; the sink gets 35.
  EXPECT_EQ(count, 19);
  ASSERT_FALSE(sink.blocks.empty());
  EXPECT_THAT(sink.blocks[0].samples, ElementsAre(100, 200, 300));
  size_t total = 0;
  for (const RecordingSink::Block& block : sink.blocks) {
    EXPECT_EQ(block.rate, 16000);
    total += block.samples.size();
  }
  // The 16 samples at 8000 Hz arrive as 32 at the voice's rate, the
  // converter's tail included.
  EXPECT_EQ(total, 3u + 32u);
  EXPECT_EQ(sink.finishes, 1);
}

}  // namespace
}  // namespace zovoru_client_synthesis_service
