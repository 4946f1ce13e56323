// Text to speech end to end: a pipeline definition written here runs the
// code-built English text-normalization grammars, a small lexicon, the
// conversion to the Kelvo2 utterance and the hybrid synthesizer stage over
// the code-built test HMM voice. "Hello world." becomes audio through the
// engine wrapper and its controller sessions, through the synthesis service
// with its audio output, and through a project file that names the
// pipeline; word timepoints arrive in order at the ends of the words.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "voicedata/grammars/english_grammars.h"
#include "zovoru/client/synthesis_service/drennickcorv/engine_testutil.h"
#include "zovoru/client/synthesis_service/drennickcorv/zarvel_tts_engine.h"
#include "zovoru/client/synthesis_service/tts_request.h"
#include "zovoru/client/synthesis_service/tts_service.h"
#include "zovoru/kelvo/engine/hybrid/speaking_hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace zovoru_client_synthesis_service {
namespace {

using testing_util::RecordingListener;
using testing_util::RecordingSink;
using zovoru::tts::VeskMemoryFileResource;

std::string ReadFile(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(stream)),
                     std::istreambuf_iterator<char>());
}

// The words of the test sentence in the tiny test phonology.
const char kLexicon[] = R"(header: "CombinedLexicon"
legal_vowels: "a1 a0 a2 e1 e0 e2 i1 i0"
w { id: "sil" c: "" p { id: "en-US.0" v: "sil" } syn: SILENCE }
w { id: "hello" c: "" p { id: "en-US.0" v: "n e0 . l a1" }
    s { id: "en.0" v: "hello" } }
w { id: "world" c: "" p { id: "en-US.0" v: "d a1 n t" }
    s { id: "en.0" v: "world" } }
)";

// The voice configuration: the test voice's phone definitions, HMM
// synthesis of phone units with a specification of the segment names.
const char kVoiceConfig[] =
    "synthesis_method \"hmm\" ; unit_type \"phone\" ; "
    "specification.segment.this { \"name\" } ; hts_features.name \"N\" ;";

const char kPipeline[] = R"(
  resource { name: "voice_params" classname: "VoiceParams"
             params { [zovoru.tts.VoiceParams.id] {
                        description: "Test HMM voice" language: "en"
                        region: "US" speaker: "test" gender: "female"
                        quality: "normal" sample_rate: 16000 } } }
  resource { name: "grm" classname: "GrmManager"
             params { [zovoru.tts.GrmFarResourceParams.id] {
                        data_source { path: "textnorm.far" } } } }
  resource { name: "engine_config" classname: "EngineConfig"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "engine_config.pb" } } }
  resource { name: "phonology" classname: "Phonology"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "phonology.txt" } } }
  resource { name: "combined_lexicon" classname: "LexiconResource"
             params { [zovoru.tts.LexiconResourceParams.id] {
                        phonology_ref: "phonology"
                        data_source { path: "lexicon.txt" } } } }
  resource { name: "utf8" classname: "Utf8UtilsResource"
             params { [zovoru.tts.Utf8UtilsResourceParams.id] {
                        phonology_ref: "phonology" } } }
  resource { name: "tokenize_algo" classname: "TokenizeAndClassifyGrm"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" utf8_utils_ref: "utf8" } } }
  resource { name: "verbalize_algo" classname: "VerbalizeGrm"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" } } }
  resource { name: "config" classname: "TreeMapConfigResource"
             params { [zovoru.tts.TreeMapConfigResourceParams.id] {
                        data_sources { path: "voice_config.txt" } } } }
  resource { name: "hmm_voice" classname: "HmmVoiceResource"
             params { [zovoru.tts.HmmVoiceResourceParams.id] {
                        data_source { path: "voice.hmm" }
                        treemap_config_ref: "config" } } }
  resource { name: "synth" classname: "Kelvo1HybridSynthesizerResource"
             params { [zovoru.tts.Kelvo1HybridSynthesizerResourceParams.id] {
                        treemap_config_ref: "config"
                        hmm_voice_ref: "hmm_voice" } } }
  stream { name: "input" classname: "CopyStream" }
  stream { name: "rewrite" classname: "RewriteGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      grm_far_ref: "grm" } } }
  stream { name: "tokenize" classname: "TokenizeAndClassifyGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      tokenize_and_classify_grm_algo_ref: "tokenize_algo" } } }
  stream { name: "verbalize" classname: "VerbalizeGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      verbalize_grm_algo_ref: "verbalize_algo" } } }
  stream { name: "pronounce" classname: "PronounceStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      phonology_ref: "phonology" } } }
  stream { name: "to_kelvo2" classname: "NewUtteranceToKelvo2ConverterStream" }
  stream { name: "announce" classname: "Kelvo2UtteranceToEventStream"
           params { [zovoru.tts.UtteranceToEventParams.id] {
                      event_type: TTS_EVENT_PRONUNCIATIONS_READY } } }
  stream { name: "controller_events" classname: "Kelvo1HybridSynthesizerStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      treemap_config_ref: "config"
                      kelvo1_hybrid_synth_ref: "synth" } } }
  connect { from: "input" to: "rewrite" }
  connect { from: "rewrite" to: "tokenize" }
  connect { from: "tokenize" to: "verbalize" }
  connect { from: "verbalize" to: "pronounce" }
  connect { from: "pronounce" to: "to_kelvo2" }
  connect { from: "to_kelvo2" to: "announce" }
  connect { from: "announce" to: "controller_events" }
)";

const char kText[] = "Hello world.";

// The timepoints of "Hello world." must start at (0, 0), move forward in
// time and text, and reach the last letters of both words: "Hello" ends at
// position 4, "world" at 10.
void ExpectWordTimepoints(const std::vector<std::pair<float, int32>>& points,
                          float duration) {
  ASSERT_FALSE(points.empty());
  EXPECT_EQ(points.front(), std::make_pair(0.0f, 0));
  std::vector<int32> positions;
  for (size_t i = 1; i < points.size(); ++i) {
    EXPECT_GT(points[i].first, points[i - 1].first) << i;
    EXPECT_GT(points[i].second, points[i - 1].second) << i;
    EXPECT_LE(points[i].first, duration + 1e-3f) << i;
    positions.push_back(points[i].second);
  }
  EXPECT_THAT(positions, ::testing::IsSupersetOf({4, 10}));
  for (int32 position : positions) EXPECT_LE(position, 11);
}

// A 44100 Hz stereo output whose buffers a thread of the test fills while
// it plays; it keeps the left channel of what was played.
class PumpedAudioOutput : public AudioOutput {
 public:
  ~PumpedAudioOutput() override { StopPumping(); }

  bool Open(AudioProvider* provider) override {
    std::lock_guard<std::mutex> lock(mutex_);
    provider_ = provider;
    return true;
  }
  bool Start() override {
    std::lock_guard<std::mutex> lock(mutex_);
    playing_ = true;
    if (!pump_.joinable()) {
      pump_ = std::thread([this] {
        while (!done_.load()) {
          Pump();
          sched_yield();
        }
      });
    }
    return true;
  }
  bool Stop() override {
    std::lock_guard<std::mutex> lock(mutex_);
    playing_ = false;
    return true;
  }
  int32 SampleRate() override { return 44100; }
  int32 Channels() override { return 2; }
  int32 Frames() override { return kFrames; }
  int32 BufferBytes() override { return kFrames * 4; }

  void StopPumping() {
    done_.store(true);
    if (pump_.joinable()) pump_.join();
  }
  std::vector<int16> Played() {
    std::lock_guard<std::mutex> lock(mutex_);
    return played_;
  }

 private:
  static constexpr int32 kFrames = 512;

  void Pump() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!playing_ || provider_ == nullptr) return;
    std::vector<int16> buffer(2 * kFrames, 0);
    provider_->FillBuffer(buffer.data(), kFrames, 2);
    for (int32 i = 0; i < kFrames; ++i) played_.push_back(buffer[2 * i]);
  }

  std::mutex mutex_;
  AudioProvider* provider_ = nullptr;
  bool playing_ = false;
  std::atomic<bool> done_{false};
  std::thread pump_;
  std::vector<int16> played_;
};

// Timepoints and the end of each utterance, as the service reports them.
class Recorder : public TtsTimepointListener {
 public:
  void OnTimepoint(float time, int32 position) override {
    std::lock_guard<std::mutex> lock(mutex_);
    points.emplace_back(time, position);
  }
  void End() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++ends_;
    changed_.notify_all();
  }
  bool WaitForEnds(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60),
                             [&] { return ends_ >= n; });
  }
  std::vector<std::pair<float, int32>> Points() {
    std::lock_guard<std::mutex> lock(mutex_);
    return points;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int ends_ = 0;
  std::vector<std::pair<float, int32>> points;
};

class EndCallback : public Runnable {
 public:
  explicit EndCallback(Recorder* recorder) : recorder_(recorder) {}
  void Run() override {
    recorder_->End();
    delete this;
  }

 private:
  Recorder* recorder_;
};

class HmmSpeechTest : public ::testing::Test {
 protected:
  // The grammar archive and engine configuration, built once by the voice
  // data tool's own writer.
  static void SetUpTestSuite() {
    const std::string directory =
        ::testing::TempDir() + "/hmm_speech_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    std::string error;
    ASSERT_TRUE(
        voicedata::grammars::WriteEnglishTextnormData(directory, &error))
        << error;
    const std::string far =
        directory + "/" + voicedata::grammars::kGrammarArchiveName;
    const std::string config =
        directory + "/" + voicedata::grammars::kEngineConfigName;
    archive_ = new std::string(ReadFile(far));
    engine_config_ = new std::string(ReadFile(config));
    unlink(far.c_str());
    unlink(config.c_str());
    rmdir(directory.c_str());
  }
  static void TearDownTestSuite() {
    delete archive_;
    delete engine_config_;
  }

  void SetUp() override {
    VeskMemoryFileResource::ClearForTesting();
    AddFile("voice/pipeline.txt", kPipeline);
    AddFile("voice/textnorm.far", *archive_);
    AddFile("voice/engine_config.pb", *engine_config_);
    AddFile("voice/phonology.txt",
            zovoru::tts::testing_util::TinyPhonologyText());
    AddFile("voice/lexicon.txt", kLexicon);
    AddFile(
        "voice/voice_config.txt",
        std::string(zovoru::kelvo::testutil::kTestVoiceParams) + kVoiceConfig);
    AddFile("voice/voice.hmm", zovoru::kelvo::testutil::SavedSpeakingVoice());
  }
  void TearDown() override { VeskMemoryFileResource::ClearForTesting(); }

  void AddFile(const std::string& path, const std::string& contents) {
    files_.push_back(std::make_unique<std::string>(contents));
    ASSERT_TRUE(VeskMemoryFileResource::AddFile(
        path.c_str(), files_.back()->data(), files_.back()->size()));
  }

  // Speaks kText through the engine into a recording sink; 0 on success.
  int Speak(ZarvelTtsEngine* engine, RecordingSink* sink,
            RecordingListener* listener) {
    TtsRequest request;
    request.SetText(kText);
    request.SetTimepointListener(listener);
    std::vector<short> buffer(1024);
    int count = 0;
    return SynthesizeRequest(engine, request, sink, buffer.data(),
                             static_cast<int>(buffer.size()), &count);
  }

  static std::string* archive_;
  static std::string* engine_config_;
  zovoru::kelvo::testutil::RegisterSpeakingVoice speaking_;
  std::vector<std::unique_ptr<std::string>> files_;
};

std::string* HmmSpeechTest::archive_ = nullptr;
std::string* HmmSpeechTest::engine_config_ = nullptr;

TEST_F(HmmSpeechTest, EngineSpeaksThroughControllerSessions) {
  ZarvelTtsEngine engine("voice/pipeline.txt", "voice", "", true);
  ASSERT_EQ(engine.Init(), 0);
  EXPECT_EQ(engine.GetVoiceInfo(0)->sample_rate, 16000);
  RecordingSink sink;
  RecordingListener listener;
  ASSERT_EQ(Speak(&engine, &sink, &listener), 0);
  const std::vector<short> samples = sink.AllSamples();
  // More than a second of 16 kHz speech, sounding in its voiced stretches.
  ASSERT_GT(samples.size(), 16000u);
  EXPECT_GT(std::count_if(samples.begin(), samples.end(),
                          [](short s) { return s != 0; }),
            static_cast<long>(samples.size() / 5));
  for (const RecordingSink::Block& block : sink.blocks) {
    EXPECT_EQ(block.rate, 16000);
    EXPECT_LE(block.samples.size(), 1024u);
  }
  EXPECT_EQ(sink.finishes, 1);
  ExpectWordTimepoints(listener.points, samples.size() / 16000.0f);
}

TEST_F(HmmSpeechTest, ServicePlaysTheSpeechWithTimepoints) {
  ZarvelTtsEngine engine("voice/pipeline.txt", "voice", "", true);
  PumpedAudioOutput output;
  Threading threading;
  Recorder recorder;
  {
    TtsService service(&engine, &output, &threading);
    service.SetTimepointListener(&recorder);
    ASSERT_TRUE(service.Start());
    UtteranceParams params;
    params.callback = new EndCallback(&recorder);
    ASSERT_TRUE(service.Speak(kText, params));
    ASSERT_TRUE(recorder.WaitForEnds(1));
    service.StopService();
  }
  output.StopPumping();
  const std::vector<int16> played = output.Played();
  const long sounding = std::count_if(played.begin(), played.end(),
                                      [](int16 s) { return s != 0; });
  // The test voice sounds in its voiced stretches: thousands of samples.
  EXPECT_GT(sounding, 5000);
  ExpectWordTimepoints(recorder.Points(), played.size() / 44100.0f);
}

TEST_F(HmmSpeechTest, ProjectFileNamesThePipeline) {
  AddFile("voice/voice.kvd",
          "VoiceDescription \"Test HMM voice\" ;\nlanguage \"en\" ;\n"
          "region \"us\" ;\nsample_rate \"16000\" ;\n"
          "pipeline \"pipeline.txt\" ;\n");
  ZarvelTtsEngine engine("voice/voice.kvd", "voice", "", false);
  ASSERT_EQ(engine.Init(), 0);
  RecordingSink sink;
  RecordingListener listener;
  ASSERT_EQ(Speak(&engine, &sink, &listener), 0);
  EXPECT_GT(sink.AllSamples().size(), 8000u);
  ExpectWordTimepoints(listener.points, sink.AllSamples().size() / 16000.0f);
}

}  // namespace
}  // namespace zovoru_client_synthesis_service
