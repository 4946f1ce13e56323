// Text to speech end to end over the test voice of hmm_speech_testutil.h:
// "Hello world." becomes audio through the engine wrapper and its controller
// sessions, through the synthesis service with its audio output, and
// through a project file that names the pipeline; word timepoints arrive in
// order at the ends of the words.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/client/synthesis_service/drennickcorv/engine_testutil.h"
#include "zovoru/client/synthesis_service/drennickcorv/zarvel_tts_engine.h"
#include "zovoru/client/synthesis_service/hmm_speech_testutil.h"
#include "zovoru/client/synthesis_service/tts_request.h"
#include "zovoru/client/synthesis_service/tts_service.h"
#include "zovoru/kelvo/engine/hybrid/speaking_hmm_voice_testutil.h"
#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/controller/api/tts_controller.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
#include "zovoru/tts/public/tts_markup.pb.h"

namespace zovoru_client_synthesis_service {
namespace {

using testing_util::RecordingListener;
using testing_util::RecordingSink;
using zovoru::tts::VeskMemoryFileResource;

// A 44100 Hz stereo output whose buffers a thread of the test fills while
// it plays; it keeps the left channel of what was played.
class PumpedAudioOutput : public AudioOutput {
 public:
  // The thread has to be joined before the members go, since it uses them, and destroying a
  // joinable std::thread would end the process.
  ~PumpedAudioOutput() override { StopPumping(); }

  // Keeps the pointer without owning it. The lock is needed because the pump thread reads it.
  bool Open(AudioProvider* provider) override {
    std::lock_guard<std::mutex> lock(mutex_);
    provider_ = provider;
    return true;
  }
  bool Start() override {
    std::lock_guard<std::mutex> lock(mutex_);
    playing_ = true;
    // The thread is created by the first Start only; a Start after a Stop just lets the running
    // thread fill buffers again. Its first Pump waits for the lock held here.
    if (!pump_.joinable()) {
      pump_ = std::thread([this] {
        while (!done_.load()) {
          Pump();
          // Pump holds the lock for nearly the whole round, so yielding gives Start, Stop and
          // Played a chance to take it. Nothing paces the loop to real time; buffers are taken as
          // fast as they can be filled.
          sched_yield();
        }
      });
    }
    return true;
  }
  // Pump calls the provider under the same lock, so no FillBuffer call is running once Stop
  // returns. For the same reason the caller must not hold a lock that FillBuffer needs, or both
  // sides would wait forever.
  bool Stop() override {
    std::lock_guard<std::mutex> lock(mutex_);
    playing_ = false;
    return true;
  }
  int32 SampleRate() override { return 44100; }
  int32 Channels() override { return 2; }
  int32 Frames() override { return kFrames; }
  // Two channels of 2 bytes make 4 bytes per frame, so 2048 bytes per buffer.
  int32 BufferBytes() override { return kFrames * 4; }

  // Must be called without mutex_ held, since the thread may need it to finish its round. A second
  // call does nothing. done_ stays set, so the output cannot be pumped again afterwards.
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
    // Buffers are recorded only between Start and Stop, so the length of played_ is the playing
    // time at 44100 samples per second, silence included.
    if (!playing_ || provider_ == nullptr) return;
    // Zeroed first, so whatever the provider leaves untouched counts as silence.
    std::vector<int16> buffer(2 * kFrames, 0);
    provider_->FillBuffer(buffer.data(), kFrames, 2);
    for (int32 i = 0; i < kFrames; ++i) played_.push_back(buffer[2 * i]);
  }

  std::mutex mutex_;
  AudioProvider* provider_ = nullptr;
  bool playing_ = false;
  // Atomic because the loop reads it outside mutex_.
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
  // `n` is the total number of ends since construction, not the number still to come. Ends that
  // arrived before the call count too, as the condition is tested before waiting. Answers false
  // after 60 seconds.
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

// Reports the end of one utterance and then deletes itself, so it must be created with new and run
// at most once, and nobody may touch it after Run. The recorder is not owned and must outlive it.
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

// Over the speaking test voice (true) or the engine's own standard HMM voice
// class (false), which loads the same voice file.
class HmmSpeechTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      speaking_.reset(new zovoru::kelvo::testutil::RegisterSpeakingVoice);
    }
    // The memory files are shared by the whole process, so leftovers of another test are dropped
    // before this voice is added.
    VeskMemoryFileResource::ClearForTesting();
    for (const auto& file : testing_util::HmmSpeechVoiceFiles()) {
      AddFile("voice/" + file.first, file.second);
    }
  }
  // Runs before files_ is destroyed, so no registered file outlives the string that holds its
  // bytes.
  void TearDown() override { VeskMemoryFileResource::ClearForTesting(); }

  void AddFile(const std::string& path, const std::string& contents) {
    // The file is registered by address and size, so the bytes need a fixed place. Each string has
    // its own allocation because growing a plain vector of strings could move short contents.
    files_.push_back(std::make_unique<std::string>(contents));
    ASSERT_TRUE(VeskMemoryFileResource::AddFile(
        path.c_str(), files_.back()->data(), files_.back()->size()));
  }

  // Speaks testing_util::kHelloWorld through the engine into a recording sink;
  // 0 on success.
  int Speak(ZarvelTtsEngine* engine, RecordingSink* sink,
            RecordingListener* listener) {
    TtsRequest request;
    request.SetText(testing_util::kHelloWorld);
    request.SetTimepointListener(listener);
    // The buffer's length bounds each block that reaches the sink, which the first test checks
    // against the same 1024.
    std::vector<short> buffer(1024);
    int count = 0;
    return SynthesizeRequest(engine, request, sink, buffer.data(),
                             static_cast<int>(buffer.size()), &count);
  }

  std::unique_ptr<zovoru::kelvo::testutil::RegisterSpeakingVoice> speaking_;
  std::vector<std::unique_ptr<std::string>> files_;
};

TEST_P(HmmSpeechTest, EngineSpeaksThroughControllerSessions) {
  ZarvelTtsEngine engine("voice/pipeline.txt", "voice", "", true);
  ASSERT_EQ(engine.Init(), 0);
  EXPECT_EQ(engine.GetVoiceInfo(0)->sample_rate, 16000);
  RecordingSink sink;
  RecordingListener listener;
  ASSERT_EQ(Speak(&engine, &sink, &listener), 0);
  const std::vector<short> samples = sink.AllSamples();
  // More than a second of 16 kHz speech, sounding in its voiced stretches.
  ASSERT_GT(samples.size(), 16000u);
  // At least a fifth of the samples must differ from zero, which silence of the right length would
  // fail.
  EXPECT_GT(std::count_if(samples.begin(), samples.end(),
                          [](short s) { return s != 0; }),
            static_cast<long>(samples.size() / 5));
  for (const RecordingSink::Block& block : sink.blocks) {
    EXPECT_EQ(block.rate, 16000);
    EXPECT_LE(block.samples.size(), 1024u);
  }
  EXPECT_EQ(sink.finishes, 1);
  // Dividing by the rate gives the audio's length in seconds, against which the word times are
  // checked.
  testing_util::ExpectWordTimepoints(listener.points,
                                     samples.size() / 16000.0f);
}

TEST_P(HmmSpeechTest, ServicePlaysTheSpeechWithTimepoints) {
  ZarvelTtsEngine engine("voice/pipeline.txt", "voice", "", true);
  PumpedAudioOutput output;
  Threading threading;
  Recorder recorder;
  {
    // The service lives in an inner scope, so it is gone before the recorder, threading, output
    // and engine that it was given.
    TtsService service(&engine, &output, &threading);
    service.SetTimepointListener(&recorder);
    ASSERT_TRUE(service.Start());
    UtteranceParams params;
    params.callback = new EndCallback(&recorder);
    ASSERT_TRUE(service.Speak(testing_util::kHelloWorld, params));
    // The end is awaited before the service is stopped, so that stopping does not cut the speech
    // short.
    ASSERT_TRUE(recorder.WaitForEnds(1));
    service.StopService();
  }
  // Joins the pump thread, after which the recording no longer changes.
  output.StopPumping();
  const std::vector<int16> played = output.Played();
  const long sounding = std::count_if(played.begin(), played.end(),
                                      [](int16 s) { return s != 0; });
  // The test voice sounds in its voiced stretches: thousands of samples.
  EXPECT_GT(sounding, 5000);
  testing_util::ExpectWordTimepoints(recorder.Points(),
                                     played.size() / 44100.0f);
}

TEST_P(HmmSpeechTest, ProjectFileNamesThePipeline) {
  // The description lies beside the voice files and names the pipeline, so the engine below gets
  // this path in place of the pipeline's own.
  AddFile("voice/voice.kvd",
          "VoiceDescription \"Test HMM voice\" ;\nlanguage \"en\" ;\n"
          "region \"us\" ;\nsample_rate \"16000\" ;\n"
          "pipeline \"pipeline.txt\" ;\n");
  ZarvelTtsEngine engine("voice/voice.kvd", "voice", "", false);
  ASSERT_EQ(engine.Init(), 0);
  RecordingSink sink;
  RecordingListener listener;
  ASSERT_EQ(Speak(&engine, &sink, &listener), 0);
  // 8000 samples are half a second at 16000 Hz.
  EXPECT_GT(sink.AllSamples().size(), 8000u);
  testing_util::ExpectWordTimepoints(listener.points,
                                     sink.AllSamples().size() / 16000.0f);
}

// The audio of every event, in order.
std::vector<short> AudioOf(
    const std::vector<zovoru::tts::TtsControllerEvent>& events) {
  std::vector<short> samples;
  for (const zovoru::tts::TtsControllerEvent& event : events) {
    const std::string& bytes = event.audio().samples();
    const size_t at = samples.size();
    // Two bytes make one sample. The resize comes before the address is taken because it may move
    // the storage, and an empty event is skipped so that memcpy gets no null pointer.
    samples.resize(at + bytes.size() / 2);
    if (!bytes.empty()) memcpy(samples.data() + at, bytes.data(), bytes.size());
  }
  return samples;
}

TEST_P(HmmSpeechTest, WholeAndBufferedRunsGiveTheSameAudio) {
  std::unique_ptr<zovoru::tts::FileResource> file(
      VeskMemoryFileResource::Create("voice/pipeline.txt", 0));
  ASSERT_NE(file, nullptr);
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineResource(file.get(), "voice"));
  zovoru::tts::Sentence sentence;
  sentence.add_say()->set_text(testing_util::kHelloWorld);

  std::vector<zovoru::tts::TtsControllerEvent> whole;
  ASSERT_TRUE(
      controller.RunSync(sentence, zovoru::tts::SessionParams(), &whole));
  // Without buffering the whole run yields a single event, which carries all the audio.
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].event_type(), zovoru::tts::TTS_EVENT_AUDIO_FINISHED);

  zovoru::tts::SessionParams params;
  params.set_buffered_mode(true);
  params.set_audio_buffer_size(700);
  zovoru::tts::TtsSession* session = controller.StartSession(sentence, params);
  ASSERT_NE(session, nullptr);
  std::vector<zovoru::tts::TtsControllerEvent> buffered;
  // Read answers 1 with each event and -1 on failure; any other answer ends the loop, and the
  // event of that last call is not kept.
  for (int read = 1; read == 1;) {
    zovoru::tts::TtsControllerEvent event;
    read = controller.Read(session, &event);
    ASSERT_NE(read, -1);
    if (read == 1) buffered.push_back(event);
  }
  zovoru::tts::TtsController::ReleaseSession(session);
  // At least one event must lie between the pronunciations at the front and the finishing event at
  // the back.
  ASSERT_GE(buffered.size(), 3u);
  EXPECT_EQ(buffered.front().event_type(),
            zovoru::tts::TTS_EVENT_PRONUNCIATIONS_READY);
  EXPECT_EQ(buffered.back().event_type(),
            zovoru::tts::TTS_EVENT_AUDIO_FINISHED);
  const std::vector<short> audio = AudioOf(whole);
  // Rules out that the comparison below passes on two empty results. Joining the events first
  // makes it independent of where the buffers were cut.
  EXPECT_GT(audio.size(), 16000u);
  EXPECT_EQ(AudioOf(buffered), audio);
}

// A voice whose verbalization reads no token (the rule that it names reads
// no markup): a text of numbers plays only the silence of its pauses,
// which the synthesis service records as a text of which nothing was
// spoken; a text with a word beside them is spoken, without the record.
TEST_P(HmmSpeechTest, ATextOfOnlyPausesIsRecordedAsNotSpoken) {
  zovoru::tts::EngineConfig config;
  // Parses the voice's own configuration and takes its registered copy out, so that a changed one
  // can be added under the same path.
  for (const auto& file : testing_util::HmmSpeechVoiceFiles()) {
    if (file.first != "engine_config.pb") continue;
    ASSERT_TRUE(config.ParseFromString(file.second));
    for (const auto& added : files_) {
      // files_ keeps no paths, so the copy is found by its contents. RemoveFile is given the
      // address under which that copy was registered.
      if (*added == file.second) {
        ASSERT_TRUE(VeskMemoryFileResource::RemoveFile("voice/engine_config.pb",
                                                       added->data()));
        break;
      }
    }
  }
  // Makes sure there was a rule to replace; otherwise clearing would change nothing.
  ASSERT_GT(config.textnorm().verbalization_rule_size(), 0);
  config.mutable_textnorm()->clear_verbalization_rule();
  config.mutable_textnorm()->add_verbalization_rule()->set_name(
      "ROMAN_NUMERAL");
  AddFile("voice/engine_config.pb", config.SerializeAsString());
  ZarvelTtsEngine engine("voice/pipeline.txt", "voice", "", true);
  PumpedAudioOutput output;
  Threading threading;
  Recorder recorder;
  const struct {
    std::string text;
    bool recorded;
  } kCases[] = {{"27, 28.", true}, {"Hello 27, 28.", false}};
  {
    TtsService service(&engine, &output, &threading);
    ASSERT_TRUE(service.Start());
    // Counts over both cases, because the recorder's total is never reset.
    int ends = 0;
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.text);
      UtteranceParams params;
      params.callback = new EndCallback(&recorder);
      ::testing::internal::CaptureStderr();
      ASSERT_TRUE(service.Speak(c.text, params));
      // The wait lies inside the capture, so the log holds what was written up to the end of the
      // utterance. The result is checked only after the capture is closed, since only one can be
      // open at a time.
      const bool ended = recorder.WaitForEnds(++ends);
      const std::string log = ::testing::internal::GetCapturedStderr();
      ASSERT_TRUE(ended);
      // Expected in both cases, as both texts contain the numbers.
      EXPECT_THAT(log, ::testing::HasSubstr("Failure to verbalize"));
      // The record gives the text's length: 7 bytes for "27, 28.". For the 13 bytes of the text
      // with "Hello" it must be absent.
      const std::string record = "Nothing of the text of " +
                                 std::to_string(c.text.size()) +
                                 " bytes was spoken";
      EXPECT_EQ(log.find(record) != std::string::npos, c.recorded) << log;
    }
    service.StopService();
  }
  output.StopPumping();
  // Sound was played: the pauses, and the word.
  EXPECT_FALSE(output.Played().empty());
}

INSTANTIATE_TEST_SUITE_P(Voices, HmmSpeechTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Ends the test names with the voice instead of a bare parameter index,
                           // so a failure shows which voice it concerns.
                           return info.param ? "TestVoice" : "StandardVoice";
                         });

}  // namespace
}  // namespace zovoru_client_synthesis_service
