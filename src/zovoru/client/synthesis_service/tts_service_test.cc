#include "zovoru/client/synthesis_service/tts_service.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/log_records_testutil.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/client/synthesis_service/drennickcorv/zarvel_tts_engine.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/engine/pipeline/core/proto_input_stream.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/message_object.h"

namespace zovoru_client_synthesis_service {
namespace {

using Clock = std::chrono::steady_clock;

// How long a test waits for something that should happen at once; reached
// only when the service hangs.
constexpr std::chrono::seconds kPatience(60);

// ---------------------------------------------------------------------------
// The tone stage: a pipeline stage that gives each utterance words (one token
// per blank-separated word of its text, positions in bytes), two phonemes per
// word, and a tone of `samples_per_word` samples per word, emitted as one
// utterance with the linguistic structure and then one utterance per chunk
// of audio, each carrying the unit timing of the phonemes that its audio has
// reached.

struct ToneScript {
  int32 rate = 22050;  // Of the audio buffers the stage makes.
  int32 samples_per_word = 300;
  int32 chunk = 200;
  // A different level per chunk (3000, 6000, 9000, ...) so that a test can
  // tell chunks apart; else one level.
  bool steps = false;
  // Called before the audio chunk `index` (from 0) of `text` is emitted, on
  // the worker thread.
  std::function<void(const std::string& text, int index)> before_chunk;
  // The text whose synthesis holds before its audio chunk `block_at` until
  // the stage is cancelled (a long synthesis that notices a cancellation);
  // the read then fails with STREAM_CANCELED. Empty: none.
  std::string block_text;
  int block_at = 0;
};

ToneScript& Script() {
  static ToneScript* script = new ToneScript;
  return *script;
}

// The reads held by `block_text`, and those that a cancellation ended.
struct Blocks {
  std::mutex mutex;
  std::condition_variable changed;
  int blocked = 0;
  int ended_by_cancel = 0;
  // Lets every held read go without a cancellation (a test's way out when
  // the cancellation never comes).
  bool released = false;
};

Blocks& Held() {
  static Blocks* blocks = new Blocks;
  return *blocks;
}

struct WordSpan {
  int32 start;
  int32 end;
};

std::vector<WordSpan> SplitWords(const std::string& text) {
  std::vector<WordSpan> words;
  for (int32 i = 0; i < static_cast<int32>(text.size());) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    int32 end = i;
    while (end < static_cast<int32>(text.size()) && text[end] != ' ') ++end;
    words.push_back({i, end});
    i = end;
  }
  return words;
}

// Sample n of the tone of an utterance. Never 0.
int16 ToneSample(const ToneScript& script, int64 n) {
  const double level =
      script.steps ? 3000.0 * ((n / script.chunk) % 3 + 1) : 3000.0;
  return static_cast<int16>(std::lround(
      level + 800.0 * std::sin(2 * M_PI * 441.0 * n / script.rate)));
}

std::vector<int16> Tone(const ToneScript& script, const std::string& text) {
  const int64 n =
      static_cast<int64>(SplitWords(text).size()) * script.samples_per_word;
  std::vector<int16> samples(n);
  for (int64 i = 0; i < n; ++i) samples[i] = ToneSample(script, i);
  return samples;
}

// The end of phoneme p (two per word, each half a word long), in samples.
int64 PhonemeEndSample(const ToneScript& script, int32 p) {
  return static_cast<int64>(p + 1) * script.samples_per_word / 2;
}

class ServiceToneTestStream : public zovoru::tts::SingleSourceInputStream {
 public:
  // Any thread: wakes a held read.
  Res Cancel() override {
    {
      std::lock_guard<std::mutex> lock(Held().mutex);
      canceled_ = true;
      Held().changed.notify_all();
    }
    return SingleSourceInputStream::Cancel();
  }

  Res Read(std::shared_ptr<const vrella::Object>* out) override {
    while (pending_.empty()) {
      std::shared_ptr<const vrella::Object> object;
      const Res res = ReadSource(&object);
      if (res.code() != 0) return res;
      const auto* typed =
          dynamic_cast<const vrella::MessageObject<zovoru::tts::Utterance>*>(
              object.get());
      if (typed == nullptr) return Res(vrella::UNEXPECTED_INPUT, "");
      Queue(typed->proto());
    }
    Pending next = std::move(pending_.front());
    pending_.pop_front();
    if (next.chunk >= 0 && Script().before_chunk) {
      Script().before_chunk(next.text, next.chunk);
    }
    if (next.chunk >= 0 && next.text == Script().block_text &&
        next.chunk == Script().block_at) {
      std::unique_lock<std::mutex> lock(Held().mutex);
      ++Held().blocked;
      Held().changed.notify_all();
      Held().changed.wait(lock,
                          [this] { return canceled_ || Held().released; });
      --Held().blocked;
      if (canceled_) ++Held().ended_by_cancel;
      Held().changed.notify_all();
      return Res::Bare(vrella::STREAM_CANCELED);
    }
    *out = std::move(next.object);
    return Res();
  }

 private:
  struct Pending {
    std::string text;
    int chunk;  // -1 for the utterance without audio.
    std::shared_ptr<const vrella::Object> object;
  };

  void Queue(const zovoru::tts::Utterance& in) {
    const ToneScript& script = Script();
    std::string text;
    for (const zovoru::tts::Say& say : in.sentence().say()) text += say.text();
    const std::vector<WordSpan> words = SplitWords(text);

    zovoru::tts::Utterance base = in;
    zovoru::tts::LinguisticStructure* structure = base.mutable_linguistic();
    for (int32 w = 0; w < static_cast<int32>(words.size()); ++w) {
      zovoru::tts::Token* token = structure->add_tokens();
      token->set_start_index(words[w].start);
      token->set_end_index(words[w].end);
      token->set_name(
          text.substr(words[w].start, words[w].end - words[w].start));
      token->mutable_links()->set_first_child(w);
      token->mutable_links()->set_last_child(w);
      zovoru::tts::Word* word = structure->add_words();
      word->set_spelling(token->name());
      word->mutable_links()->set_parent(w);
      word->mutable_links()->set_first_child(w);
      word->mutable_links()->set_last_child(w);
      zovoru::tts::Syllable* syllable = structure->add_syllables();
      syllable->mutable_links()->set_parent(w);
      syllable->mutable_links()->set_first_child(2 * w);
      syllable->mutable_links()->set_last_child(2 * w + 1);
      for (int32 p = 2 * w; p <= 2 * w + 1; ++p) {
        zovoru::tts::Phoneme* phoneme = structure->add_phonemes();
        phoneme->set_name(p % 2 == 0 ? "t" : "o");
        phoneme->mutable_links()->set_parent(w);
        phoneme->mutable_links()->set_first_child(p);  // Its selected unit.
        phoneme->mutable_links()->set_last_child(p);
      }
    }
    Add(text, -1, base);

    const std::vector<int16> tone = Tone(script, text);
    const int32 phonemes = 2 * static_cast<int32>(words.size());
    int chunk = 0;
    for (size_t first = 0; first < tone.size();
         first += script.chunk, ++chunk) {
      const size_t n = std::min<size_t>(script.chunk, tone.size() - first);
      zovoru::tts::Utterance part = base;
      zovoru::tts::UnitSelectionOutput* output =
          part.mutable_unit_selection_data()->add_output();
      for (int32 p = 0; p < phonemes; ++p) {
        zovoru::tts::UnitSelectionOutput::SelectedUnit* unit =
            output->add_selected();
        const int64 end = PhonemeEndSample(script, p);
        // Only the phonemes whose audio has been made have a time.
        if (end <= static_cast<int64>(first + n)) {
          unit->mutable_timing()->set_end_seconds(static_cast<float>(end) /
                                                  script.rate);
        }
      }
      part.mutable_audio()->set_samples(std::string(
          reinterpret_cast<const char*>(tone.data() + first), 2 * n));
      part.mutable_audio()->set_sample_rate(script.rate);
      Add(text, chunk, part);
    }
  }

  void Add(const std::string& text, int chunk,
           const zovoru::tts::Utterance& utterance) {
    pending_.push_back(
        {text, chunk,
         std::make_shared<const vrella::MessageObject<zovoru::tts::Utterance>>(
             std::make_unique<zovoru::tts::Utterance>(utterance))});
  }

  std::deque<Pending> pending_;
  bool canceled_ = false;  // Guarded by Held().mutex.
};
REGISTER_CLASS(ServiceToneTestStream);

// Until a read is held by `block_text`; false when none comes.
bool AwaitHeldRead() {
  std::unique_lock<std::mutex> lock(Held().mutex);
  return Held().changed.wait_for(lock, std::chrono::seconds(60),
                                 [] { return Held().blocked > 0; });
}

int ReadsEndedByCancel() {
  std::lock_guard<std::mutex> lock(Held().mutex);
  return Held().ended_by_cancel;
}

void ReleaseHeldReads(bool release) {
  std::lock_guard<std::mutex> lock(Held().mutex);
  Held().released = release;
  Held().changed.notify_all();
}

// A pipeline of the tone stage between "input" and "controller_events", with
// a voice of `voice_rate` Hz.
std::string PipelineText(int32 voice_rate) {
  return R"(
    resource {
      name: "voice_params"
      classname: "VoiceParams"
      params {
        [zovoru.tts.VoiceParams.id] {
          server_voice_name: "tone"
          language: "en"
          region: "us"
          sample_rate: )" +
         std::to_string(voice_rate) + R"(
        }
      }
    }
    stream { name: "input" classname: "CopyStream" }
    stream { name: "tone" classname: "ServiceToneTestStream" }
    stream { name: "controller_events" classname: "UtteranceToEventStream" }
    connect { from: "input" to: "tone" }
    connect { from: "tone" to: "controller_events" }
  )";
}

// ---------------------------------------------------------------------------
// What the service reports: timepoints and completions, in order.

struct Report {
  enum Kind { kTimepoint, kEnd } kind;
  float time;   // kTimepoint
  int32 value;  // the text position, or the utterance's number
};

class Recorder : public TtsTimepointListener {
 public:
  void OnTimepoint(float time, int32 position) override {
    Add({Report::kTimepoint, time, position});
  }

  void Add(const Report& report) {
    std::lock_guard<std::mutex> lock(mutex_);
    reports_.push_back(report);
    changed_.notify_all();
  }
  void CallbackGone(int32 id, bool ran) {
    std::lock_guard<std::mutex> lock(mutex_);
    gone_[id] = ran;
    changed_.notify_all();
  }

  // Waits until `done` holds (checked under the recorder's lock); false
  // when it does not within kPatience.
  bool WaitFor(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_until(lock, Clock::now() + kPatience, done);
  }
  // Until the callback of `id` has run and deleted itself.
  bool WaitForEnd(int32 id) {
    return WaitFor([&] {
      auto it = gone_.find(id);
      return it != gone_.end() && it->second;
    });
  }

  int Ends(int32 id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return EndsLocked(id);
  }
  // -1: the callback still exists; 0: deleted without running; 1: ran.
  int Gone(int32 id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = gone_.find(id);
    return it == gone_.end() ? -1 : it->second;
  }
  std::vector<Report> reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }

 private:
  int EndsLocked(int32 id) const {
    int n = 0;
    for (const Report& r : reports_)
      n += r.kind == Report::kEnd && r.value == id;
    return n;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Report> reports_;
  std::map<int32, bool> gone_;
};

// A completion callback that reports its utterance's end and deletes itself
// at the end of Run, as the host's does.
class EndCallback : public Runnable {
 public:
  EndCallback(Recorder* recorder, int32 id) : recorder_(recorder), id_(id) {}
  ~EndCallback() override { recorder_->CallbackGone(id_, ran_); }
  void Run() override {
    ran_ = true;
    recorder_->Add({Report::kEnd, 0.0f, id_});
    delete this;
  }

 private:
  Recorder* const recorder_;
  const int32 id_;
  bool ran_ = false;
};

// ---------------------------------------------------------------------------
// The audio device: 44100 Hz stereo; a test thread pumps its buffers while
// it plays. Stop waits for a buffer in progress, as a platform's does.

class FakeAudioOutput : public AudioOutput {
 public:
  explicit FakeAudioOutput(int32 frames) : frames_(frames) {}

  bool Open(AudioProvider* provider) override {
    std::lock_guard<std::mutex> lock(mutex_);
    provider_ = provider;
    ++opens_;
    return open_result_;
  }
  bool Start() override {
    std::lock_guard<std::mutex> lock(mutex_);
    playing_ = true;
    return true;
  }
  bool Stop() override {
    std::lock_guard<std::mutex> lock(mutex_);
    playing_ = false;
    return true;
  }
  int32 SampleRate() override { return 44100; }
  int32 Channels() override { return 2; }
  int32 Frames() override { return frames_; }
  int32 BufferBytes() override { return frames_ * 4; }

  // Fills one buffer when playing. Keeps the buffers that are not silent.
  void Pump() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!playing_ || provider_ == nullptr) return;
    std::vector<int16> buffer(2 * frames_, 0x5555);
    last_result_ = provider_->FillBuffer(buffer.data(), frames_, 2);
    if (std::any_of(buffer.begin(), buffer.end(),
                    [](int16 s) { return s != 0; })) {
      audio_.push_back(std::move(buffer));
    }
  }

  // Every non-silent frame played so far (left channel), after checking
  // that both channels carry the same sample.
  std::vector<int16> PlayedFrames() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int16> frames;
    for (const std::vector<int16>& buffer : audio_) {
      for (size_t i = 0; i < buffer.size(); i += 2) {
        EXPECT_EQ(buffer[i], buffer[i + 1]) << "frame " << frames.size();
        if (buffer[i] != 0 || buffer[i + 1] != 0) frames.push_back(buffer[i]);
      }
    }
    return frames;
  }
  void ForgetPlayed() {
    std::lock_guard<std::mutex> lock(mutex_);
    audio_.clear();
  }

  bool playing() {
    std::lock_guard<std::mutex> lock(mutex_);
    return playing_;
  }
  int opens() {
    std::lock_guard<std::mutex> lock(mutex_);
    return opens_;
  }
  bool last_result() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_result_;
  }
  void set_open_result(bool result) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_result_ = result;
  }

 private:
  const int32 frames_;
  std::mutex mutex_;
  AudioProvider* provider_ = nullptr;
  bool playing_ = false;
  bool open_result_ = true;
  int opens_ = 0;
  bool last_result_ = true;
  std::vector<std::vector<int16>> audio_;
};

// Pumps the device from a thread of its own until destroyed.
class Pump {
 public:
  explicit Pump(FakeAudioOutput* output)
      : thread_([this, output] {
          while (!done_.load()) {
            output->Pump();
            sched_yield();
          }
        }) {}
  ~Pump() {
    done_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Lets the tone stage wait at a chosen chunk until the test opens the gate.
class Gate {
 public:
  void Arrive() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return permits_ > 0; });
    --permits_;
  }
  bool WaitArrived(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_until(lock, Clock::now() + kPatience,
                               [&] { return arrived_ >= n; });
  }
  void Open(int permits) {
    std::lock_guard<std::mutex> lock(mutex_);
    permits_ += permits;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  int permits_ = 0;
};

// A condition variable that counts the callers blocked in Wait, and a
// factory whose threads can be refused.
class CountingCondVar : public CondVar {
 public:
  void Wait(Mutex* mutex) override {
    ++waiting_;
    inner_.Wait(mutex);
    --waiting_;
  }
  void TimedWait(Mutex* mutex, int32 milliseconds) override {
    inner_.TimedWait(mutex, milliseconds);
  }
  void Signal() override { inner_.Signal(); }
  void SignalAll() override { inner_.SignalAll(); }
  int waiting() const { return waiting_.load(); }

 private:
  PthreadCondVar inner_;
  std::atomic<int> waiting_{0};
};

class TestThreading : public Threading {
 public:
  CondVar* NewCondVar() override {
    CountingCondVar* cond_var = new CountingCondVar;
    last_cond_var_ = cond_var;
    return cond_var;
  }
  Thread* NewThread(Runnable* runnable) override {
    ++threads_;
    if (refuse_threads_) return nullptr;
    return Threading::NewThread(runnable);
  }
  // The condition variable made last (the service's, when the service was
  // made last).
  CountingCondVar* last_cond_var_ = nullptr;
  bool refuse_threads_ = false;
  int threads_ = 0;
};

class CountingEngine : public ZarvelTtsEngine {
 public:
  explicit CountingEngine(const std::string& path)
      : ZarvelTtsEngine(path, "", "", true) {}
  int Init() override {
    ++inits_;
    return ZarvelTtsEngine::Init();
  }
  int inits_ = 0;
};

// ---------------------------------------------------------------------------

// Polls `done` until it holds; false after kPatience.
bool Eventually(const std::function<bool()>& done) {
  const Clock::time_point deadline = Clock::now() + kPatience;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    sched_yield();
  }
  return true;
}

// The samples that a voice's audio becomes on the way to the output: scaled
// by the volume as the engine does, then converted from `rate` to 44100 Hz
// in blocks of `frames` (as the service converts them), given to the
// converter in chunks as the stage emits them.
class Collect : public TtsGenericDataReceiver<short> {
 public:
  int32 Receive(int32, int32, const short* samples, int32 frames) override {
    all.insert(all.end(), samples, samples + frames);
    return 1;
  }
  int32 Finish() override { return 0; }
  std::vector<int16> all;
};

std::vector<int16> Scaled(const std::vector<int16>& samples, float volume) {
  if (volume == 1.0f) return samples;
  const double gain = VolumeToGain(volume, 5);
  std::vector<int16> out;
  for (int16 s : samples) {
    const double product = s * gain;
    out.push_back(product >= 32767.0    ? 32767
                  : product <= -32768.0 ? -32768
                                        : static_cast<int16>(product));
  }
  return out;
}

std::vector<int16> Expected(const ToneScript& script, const std::string& text,
                            float volume, int32 frames) {
  const std::vector<int16> scaled = Scaled(Tone(script, text), volume);
  if (script.rate == 44100) return scaled;
  Collect collect;
  Resampler resampler(&collect, script.rate, 44100, frames);
  for (size_t first = 0; first < scaled.size(); first += script.chunk) {
    const int32 n = static_cast<int32>(
        std::min<size_t>(script.chunk, scaled.size() - first));
    resampler.Receive(script.rate, 1, scaled.data() + first, n);
  }
  // Drained as the service drains it: until a call brings nothing.
  for (size_t before = 0; before != collect.all.size();) {
    before = collect.all.size();
    int32 consumed = 0;
    resampler.Process(0, true, &consumed);
  }
  return collect.all;
}

std::vector<int16> WithoutZeros(const std::vector<int16>& samples) {
  std::vector<int16> out;
  for (int16 s : samples) {
    if (s != 0) out.push_back(s);
  }
  return out;
}

class TtsServiceTest : public ::testing::Test {
 protected:
  static constexpr int32 kFrames = 256;

  void SetUp() override {
    Script() = ToneScript();
    ReleaseHeldReads(false);
    zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  }

  void TearDown() override {
    // Nothing may stay blocked in the stage: the service joins its worker.
    gate_.Open(1000);
    ReleaseHeldReads(true);
    if (service_ != nullptr) {
      service_->StopService();
      service_->JoinWorker();
    }
    pump_.reset();
    service_.reset();
    engine_.reset();
    Script() = ToneScript();
    zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  }

  // A started service over an engine whose voice has `voice_rate` Hz.
  void StartService(int32 voice_rate) {
    pipeline_ = PipelineText(voice_rate);
    ASSERT_TRUE(zovoru::tts::VeskMemoryFileResource::AddFile(
        "voices/tone.txt", pipeline_.data(),
        static_cast<int64>(pipeline_.size())));
    engine_.reset(new CountingEngine("voices/tone.txt"));
    service_.reset(new TtsService(engine_.get(), &output_, &threading_));
    service_->SetTimepointListener(&recorder_);
    ASSERT_TRUE(service_->Start());
  }

  void Speak(const std::string& text, int32 id, float volume = -1.0f) {
    UtteranceParams params;
    params.callback = new EndCallback(&recorder_, id);
    params.volume = volume;
    service_->Speak(text, params);
  }

  void StartPump() { pump_.reset(new Pump(&output_)); }

  std::string pipeline_;
  Recorder recorder_;
  FakeAudioOutput output_{kFrames};
  TestThreading threading_;
  Gate gate_;
  std::unique_ptr<CountingEngine> engine_;
  std::unique_ptr<TtsService> service_;
  std::unique_ptr<Pump> pump_;
};

// The timepoints of one utterance: (0, 0), then the start of every word but
// the first (at the end of its first phoneme) and the end of every word (at
// the end of its last phoneme).
std::vector<std::pair<float, int32>> ExpectedTimepoints(
    const ToneScript& script, const std::string& text) {
  std::vector<std::pair<float, int32>> points = {{0.0f, 0}};
  const std::vector<WordSpan> words = SplitWords(text);
  for (int32 w = 0; w < static_cast<int32>(words.size()); ++w) {
    if (words[w].start > 0) {
      points.emplace_back(
          static_cast<float>(PhonemeEndSample(script, 2 * w)) / script.rate,
          words[w].start);
    }
    points.emplace_back(
        static_cast<float>(PhonemeEndSample(script, 2 * w + 1)) / script.rate,
        words[w].end);
  }
  return points;
}

TEST_F(TtsServiceTest, SpeaksThroughTheEngineInOrder) {
  // The voice and its audio at 22050 Hz: the service resamples to 44100.
  StartService(22050);
  StartPump();
  const std::string first = "alpha beta gamma";
  const std::string second = "delta  epsilon";
  Speak(first, 1, 0.8f);
  Speak(second, 2);  // Volume not set: the engine's default, 1.
  ASSERT_TRUE(recorder_.WaitForEnd(2));
  EXPECT_EQ(service_->GetState(), 0);

  // Timepoints of each utterance in order, each end after its utterance's
  // timepoints, the first end before the second, each exactly once.
  const std::vector<Report> reports = recorder_.reports();
  std::vector<std::vector<std::pair<float, int32>>> points;
  std::vector<size_t> last_point, end_at(3, 0);
  for (size_t i = 0; i < reports.size(); ++i) {
    const Report& r = reports[i];
    if (r.kind == Report::kEnd) {
      ASSERT_TRUE(r.value == 1 || r.value == 2);
      EXPECT_EQ(end_at[r.value], 0u) << "second end of " << r.value;
      end_at[r.value] = i + 1;
      continue;
    }
    if (r.time == 0.0f && r.value == 0) {
      points.emplace_back();
      last_point.push_back(0);
    }
    ASSERT_FALSE(points.empty());
    points.back().emplace_back(r.time, r.value);
    last_point.back() = i + 1;
  }
  ASSERT_EQ(points.size(), 2u);
  const std::string texts[] = {first, second};
  for (int u = 0; u < 2; ++u) {
    SCOPED_TRACE(texts[u]);
    const auto expected = ExpectedTimepoints(Script(), texts[u]);
    ASSERT_EQ(points[u].size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_FLOAT_EQ(points[u][i].first, expected[i].first) << i;
      EXPECT_EQ(points[u][i].second, expected[i].second) << i;
    }
    EXPECT_GT(end_at[u + 1], last_point[u]);
  }
  EXPECT_LT(end_at[1], end_at[2]);
  EXPECT_EQ(recorder_.Gone(1), 1);
  EXPECT_EQ(recorder_.Gone(2), 1);

  // Both channels carry the voice's samples, scaled and resampled, the
  // utterances one after the other; only whole-buffer silences in between.
  std::vector<int16> expected = Expected(Script(), first, 0.8f, kFrames);
  const std::vector<int16> expected_second =
      Expected(Script(), second, 1.0f, kFrames);
  expected.insert(expected.end(), expected_second.begin(),
                  expected_second.end());
  const std::vector<int16> played = output_.PlayedFrames();
  EXPECT_EQ(WithoutZeros(played), WithoutZeros(expected));
  // Resampled to 44100 Hz: about twice the 22050 Hz samples.
  EXPECT_NEAR(static_cast<double>(played.size()),
              2.0 * Tone(Script(), first + " " + second).size(), 200.0);

  // Played out: with the end of playback reported, the output may stop.
  service_->SetReportEndOfPlayback(true);
  ASSERT_TRUE(Eventually([&] { return !output_.last_result(); }));
  service_->SetReportEndOfPlayback(false);
  ASSERT_TRUE(Eventually([&] { return output_.last_result(); }));
}

TEST_F(TtsServiceTest, AudioIsResampledFromTheRateItWasMadeAt) {
  // The stage makes 11025 Hz audio for a voice described as 16000 Hz.
  Script().rate = 11025;
  Script().samples_per_word = 2205;  // 0.2 s per word.
  StartService(16000);
  StartPump();
  const std::string text = "one two three four five";
  Speak(text, 1);
  ASSERT_TRUE(recorder_.WaitForEnd(1));

  const std::vector<int16> played = output_.PlayedFrames();
  // One second of audio; read at the voice's rate it would last 0.69 s.
  EXPECT_NEAR(static_cast<double>(played.size()), 44100.0, 441.0);
  // The 441 Hz tone keeps its pitch: 441 crossings of its level each way.
  int crossings = 0;
  for (size_t i = 1; i < played.size(); ++i) {
    crossings += played[i - 1] < 3000 && played[i] >= 3000;
  }
  EXPECT_NEAR(crossings, 441, 5);
}

// An engine with one voice described as 16000 Hz whose synthesis hands the
// sink blocks of a 441 Hz tone at the rates in `blocks`, as a pipeline may
// deliver them, after reporting the `timepoints` (time, position) of all of
// them, as a pipeline times a sentence's words before it makes their audio.
class BlockEngine : public TtsEngine {
 public:
  struct Block {
    int32 rate;
    int32 frames;
  };
  // `out_of_memory`: after its blocks, the synthesis finds no memory.
  explicit BlockEngine(std::vector<Block> blocks,
                       int words = TtsEngine::kWordsUnknown,
                       bool out_of_memory = false,
                       std::vector<std::pair<float, int32>> timepoints = {})
      : blocks_(std::move(blocks)),
        words_(words),
        out_of_memory_(out_of_memory),
        timepoints_(std::move(timepoints)) {
    voice_.sample_rate = 16000;
  }
  int LastWordsSpoken() const override { return words_; }
  int Init() override { return 0; }
  int Shutdown() override { return 0; }
  int Stop() override { return 0; }
  int NumVoices() override { return 1; }
  const VoiceInfo* GetVoiceInfo(int index) override {
    return index == 0 ? &voice_ : nullptr;
  }
  int ReservedOperation() override { return -4; }
  int GetSampleRate(int) override { return voice_.sample_rate; }
  int SetVoice(int) override { return 0; }
  int Synthesize(const TtsRequest& request,
                 TtsGenericDataReceiver<short>* receiver, short* buffer,
                 int buffer_length, int*,
                 zovoru::SynthesisEngineSpecificResponse*, void*) override {
    if (request.timepoint_listener() != nullptr) {
      for (const auto& point : timepoints_) {
        request.timepoint_listener()->OnTimepoint(point.first, point.second);
      }
    }
    for (const Block& block : blocks_) {
      const int32 n = std::min(block.frames, buffer_length);
      for (int32 i = 0; i < n; ++i) {
        buffer[i] = static_cast<short>(
            3000 + 800 * std::sin(2 * M_PI * 441.0 * i / block.rate));
      }
      if (receiver->Receive(block.rate, 1, buffer, n) != 1) break;
    }
    if (out_of_memory_) throw std::bad_alloc();
    return receiver->Finish();
  }

 private:
  const std::vector<Block> blocks_;
  const int words_;
  const bool out_of_memory_;
  const std::vector<std::pair<float, int32>> timepoints_;
  VoiceInfo voice_;
};

TEST_F(TtsServiceTest, EachBlockIsResampledFromItsOwnRate) {
  BlockEngine engine({{22050, 200},
                      {22050, 200},
                      {11025, 200},
                      {11025, 200},
                      {44100, 200},
                      {22050, 100}});
  service_.reset(new TtsService(&engine, &output_, &threading_));
  ASSERT_TRUE(service_->Start());
  StartPump();
  Speak("blocks", 1);
  ASSERT_TRUE(recorder_.WaitForEnd(1));
  service_->StopService();
  // 400 frames at 22050 Hz, 400 at 11025 Hz, 200 at 44100 Hz and 100 at
  // 22050 Hz, each lasting as long as it did, whole up to the rounding of
  // each conversion.
  EXPECT_NEAR(static_cast<double>(output_.PlayedFrames().size()),
              800 + 1600 + 200 + 200, 8);
}

// A text with words that makes no sound, or none but the silence of its
// pauses (the engine tells that no word was handed to synthesis), ends as
// any text does, with a record that says so, whatever its script; a text of
// nothing to say, and one spoken, have none.
TEST_F(TtsServiceTest, ATextWithWordsThatMakesNoSoundIsRecorded) {
  const struct {
    std::vector<BlockEngine::Block> blocks;
    std::string text;
    std::vector<std::string> warnings;
    int words = TtsEngine::kWordsUnknown;
  } kCases[] = {
      {{},
       "Hello world.",
       {"Nothing of the text of 12 bytes was spoken: its "
        "words were left out"}},
      {{},
       "Привет мир.",
       {"Nothing of the text of 20 bytes was spoken: its "
        "words were left out"}},
      {{},
       "日本",
       {"Nothing of the text of 6 bytes was spoken: its "
        "words were left out"}},
      // Letters past the Basic Multilingual Plane are letters too.
      {{},
       "\U00020BB7",
       {"Nothing of the text of 4 bytes was spoken: its "
        "words were left out"}},
      {{},
       "\U0001D400\U0001D7CE",  // mathematical bold A, bold digit 0
       {"Nothing of the text of 8 bytes was spoken: its "
        "words were left out"}},
      {{}, " ... ", {}},
      {{}, " \u2026 \u00ab\u00bb \u3002 ", {}},
      {{}, "\U0001F600 \u2460 \uFFFD \U0001F3B5", {}},  // symbols, numbers
      {{{22050, 200}}, "Hello world.", {}},
      {{{22050, 200}}, "Hello world.", {}, TtsEngine::kSomeWords},
      // Only pauses played.
      {{{22050, 200}, {22050, 200}},
       "Hello world.",
       {"Nothing of the text of 12 bytes was spoken: its "
        "words were left out"},
       TtsEngine::kNoWords},
      {{{22050, 200}},
       "Привет мир.",
       {"Nothing of the text of 20 bytes was spoken: its "
        "words were left out"},
       TtsEngine::kNoWords},
      {{{22050, 200}},
       "27, 28.",
       {"Nothing of the text of 7 bytes was spoken: its "
        "words were left out"},
       TtsEngine::kNoWords},
      {{{22050, 200}}, " ... ", {}, TtsEngine::kNoWords},
  };
  int32 id = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    BlockEngine engine(c.blocks, c.words);
    service_.reset(new TtsService(&engine, &output_, &threading_));
    ASSERT_TRUE(service_->Start());
    StartPump();
    testing::internal::CaptureStderr();
    Speak(c.text, ++id);
    const bool ended = recorder_.WaitForEnd(id);
    const std::string captured = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_EQ(base_logging::ErrorTexts(captured), c.warnings) << captured;
    service_->StopService();
  }
}

// A synthesis that finds no memory ends its text with a record of what of
// it was spoken: nothing, or the audio of its beginning that reached the
// ring, which is what plays (of the 0.05 s that the engine made, each block
// at its own rate, the converters held back their last milliseconds). Of
// the timepoints that the engine reported before the audio, only those of
// the audio that plays are passed on: none of a text not spoken; a whole
// synthesis passes them all, the last at its audio's end among them.
TEST_F(TtsServiceTest, ASynthesisWithoutMemoryTellsWhatWasSpoken) {
  using Points = std::vector<std::pair<float, int32>>;
  const std::vector<BlockEngine::Block> kBlocks = {
      {16000, 200}, {16000, 200}, {8000, 200}, {22050, 0}};
  const Points kPoints = {{0.0f, 0}, {0.02f, 5}, {0.04f, 11}, {0.05f, 11}};
  const struct {
    std::vector<BlockEngine::Block> blocks;
    bool out_of_memory;
    std::vector<std::string> records;
    Points passed;
  } kCases[] = {
      {{},
       true,
       {"No memory to be had to speak the text of 12 bytes; it is not "
        "spoken"},
       {}},
      {kBlocks,
       true,
       {"No memory to be had to speak the rest of the text of 12 bytes; its "
        "first 0.03 s of audio were spoken"},
       {{0.0f, 0}, {0.02f, 5}}},
      {kBlocks, false, {}, kPoints},
  };
  int32 id = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.out_of_memory);
    BlockEngine engine(c.blocks, TtsEngine::kSomeWords, c.out_of_memory,
                       kPoints);
    Recorder recorder;
    service_.reset(new TtsService(&engine, &output_, &threading_));
    service_->SetTimepointListener(&recorder);
    ASSERT_TRUE(service_->Start());
    StartPump();
    testing::internal::CaptureStderr();
    Speak("Hello world.", ++id);
    const bool ended = recorder_.WaitForEnd(id);
    const std::string captured = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_EQ(base_logging::ErrorTexts(captured), c.records) << captured;
    Points passed;
    for (const Report& r : recorder.reports()) {
      passed.emplace_back(r.time, r.value);
    }
    EXPECT_EQ(passed, c.passed);
    service_->StopService();
  }
}

// A start that finds no memory from some allocation on, for each of its
// allocations (a bound that refuses the allocation that passes it, swept up
// to the most a start holds): the start is refused with one record of what
// found none (the audio buffers, the sound cues, the worker's thread), it
// throws nothing, leaves the service stopped and the output not playing,
// and the next start speaks.
TEST_F(TtsServiceTest, AStartWithoutMemoryIsRefusedWithItsRecord) {
  BlockEngine engine({{44100, 200}});
  StartPump();
  const std::vector<std::string> kAnswers = {
      "TTS Service has no memory for the audio buffers of " +
          std::to_string(4 * kFrames) + " frames; the service is not started",
      "TTS Service has no memory for its sound cues; the service is not "
      "started",
      "Unable to create a thread: no memory to be had for it"};
  int64 peak = 0;
  {
    TtsService service(&engine, &output_, &threading_);
    zovoru::LoadMemoryScope scope(zovoru::LoadBound::Fixed("a start", 1 << 30));
    ASSERT_TRUE(service.Start());
    scope.Close();
    peak = scope.peak_bytes();
    service.StopService();
  }
  std::vector<int> met(kAnswers.size());
  int32 id = 0;
  for (int64 bound = 0; bound <= peak; bound += 16) {
    SCOPED_TRACE(bound);
    TtsService service(&engine, &output_, &threading_);
    testing::internal::CaptureStderr();
    bool started = false;
    bool refused = false;
    {
      zovoru::LoadMemoryScope short_of_memory(
          zovoru::LoadBound::Fixed("the start", bound));
      EXPECT_NO_THROW(started = service.Start());
      short_of_memory.Close();
      refused = short_of_memory.refused();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    const std::vector<std::string> records = base_logging::ErrorTexts(log);
    EXPECT_EQ(started, !refused);
    if (started) {
      EXPECT_THAT(records, testing::IsEmpty());
    } else {
      ASSERT_EQ(records.size(), 1u) << log;
      EXPECT_THAT(records[0], testing::AnyOfArray(kAnswers));
      for (size_t a = 0; a < kAnswers.size(); ++a) {
        met[a] += records[0] == kAnswers[a];
      }
      EXPECT_EQ(service.GetState(), 2);
      EXPECT_FALSE(output_.playing());
      ASSERT_TRUE(service.Start());
    }
    UtteranceParams params;
    params.callback = new EndCallback(&recorder_, ++id);
    ASSERT_TRUE(service.Speak("spoken", params));
    ASSERT_TRUE(recorder_.WaitForEnd(id));
    service.StopService();
    if (HasFailure()) break;
  }
  for (size_t a = 0; a < kAnswers.size(); ++a) {
    EXPECT_GT(met[a], 0) << "no point met \"" << kAnswers[a] << "\"";
  }
}

// Threads whose work runs in a load scope of their own, which a test can
// spend: from then on every allocation on that thread finds no memory until
// its work is over, a lasting shortage.
class ShortOfMemoryThreading : public Threading {
 public:
  Thread* NewThread(Runnable* runnable) override {
    scoped_.push_back(std::make_unique<Scoped>(runnable));
    return Threading::NewThread(scoped_.back().get());
  }

  // On a thread of this factory: no memory for it from now on, not even
  // what it frees.
  static void Spend() {
    spent = new zovoru::LoadMemoryScope(
        zovoru::LoadBound::Fixed("nothing left", 0));
  }

 private:
  static thread_local zovoru::LoadMemoryScope* spent;

  class Scoped : public Runnable {
   public:
    explicit Scoped(Runnable* work) : work_(work) {}
    void Run() override {
      zovoru::LoadMemoryScope scope(
          zovoru::LoadBound::Fixed("the worker", int64{1} << 30));
      try {
        work_->Run();
      } catch (...) {
        Restore();
        throw;
      }
      Restore();
    }

   private:
    static void Restore() {
      delete spent;
      spent = nullptr;
    }

   private:
    Runnable* const work_;
  };
  std::vector<std::unique_ptr<Scoped>> scoped_;
};

thread_local zovoru::LoadMemoryScope* ShortOfMemoryThreading::spent = nullptr;

// An engine whose synthesis of `short_text` spends its thread's memory
// before or after its audio.
class SpendingEngine : public BlockEngine {
 public:
  SpendingEngine(std::string short_text, bool before)
      : BlockEngine({{44100, 200}, {44100, 200}}, TtsEngine::kSomeWords),
        short_text_(std::move(short_text)),
        before_(before) {}
  int Synthesize(const TtsRequest& request,
                 TtsGenericDataReceiver<short>* receiver, short* buffer,
                 int buffer_length, int* count,
                 zovoru::SynthesisEngineSpecificResponse* response,
                 void* data) override {
    const bool spend = request.text() == short_text_;
    if (spend && before_) ShortOfMemoryThreading::Spend();
    const int result = BlockEngine::Synthesize(
        request, receiver, buffer, buffer_length, count, response, data);
    if (spend && !before_) ShortOfMemoryThreading::Spend();
    return result;
  }

 private:
  const std::string short_text_;
  const bool before_;
};

// An end that takes no memory (as the host's, made with its utterance):
// counts its runs in *ends and, given `sequence` (the runs of a set of
// ends), keeps in *place how many of the set ran before it.
class CountingEnd : public Runnable {
 public:
  explicit CountingEnd(std::atomic<int>* ends,
                       std::atomic<int>* sequence = nullptr,
                       std::atomic<int>* place = nullptr)
      : ends_(ends), sequence_(sequence), place_(place) {}
  void Run() override {
    ends_->fetch_add(1);
    if (sequence_ != nullptr) place_->store(sequence_->fetch_add(1));
    delete this;
  }

 private:
  std::atomic<int>* const ends_;
  std::atomic<int>* const sequence_;
  std::atomic<int>* const place_;
};

// The worker finds no memory from some point of an utterance on (but what
// the worker's failed work gives back): that utterance and every one queued
// behind it still end, once each and in the order they were spoken (each
// end behind the audio before it, in the room taken when its utterance was
// accepted), with the record of each text that found no memory to be
// spoken, which tells of that text alone; the worker goes on until the
// service stops, and a new start speaks again. The output plays only once
// all three are queued, so the first text's audio, and its end, wait in
// the ring while the next ones are made.
TEST_F(TtsServiceTest, UtterancesEndWhileTheWorkerHasNoMemory) {
  const std::string kFirst = "the first of the texts";
  const std::string kSecond = "the second of the texts";
  const std::string kThird = "the third of the texts spoken";
  const struct {
    const char* name;
    std::string spent_in;
    bool before;
    std::vector<std::string> records;
  } kCases[] = {
      {"before the first text's audio",
       kFirst,
       true,
       {"No memory to be had to speak the text of 22 bytes; it is not "
        "spoken"}},
      {"after the first text's audio",
       kFirst,
       false,
       {"No memory to be had to speak the text of 23 bytes; it is not "
        "spoken"}},
      // The second text's audio was made before (its conversion of rates
      // among it); the third finds no memory.
      {"while the second text is made, the first's audio in the ring",
       kSecond,
       true,
       {"No memory to be had to speak the text of 29 bytes; it is not "
        "spoken"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SpendingEngine engine(c.spent_in, c.before);
    ShortOfMemoryThreading threading;
    TtsService service(&engine, &output_, &threading);
    ASSERT_TRUE(service.Start());
    std::atomic<int> ends[3] = {{0}, {0}, {0}};
    std::atomic<int> sequence{0};
    std::atomic<int> places[3] = {{-1}, {-1}, {-1}};
    testing::internal::CaptureStderr();
    for (int k = 0; k < 3; ++k) {
      UtteranceParams params;
      params.callback = new CountingEnd(&ends[k], &sequence, &places[k]);
      ASSERT_TRUE(service.Speak(k == 0   ? kFirst
                                : k == 1 ? kSecond
                                         : kThird,
                                params));
    }
    // Played or not, each ends.
    StartPump();
    const bool ended = Eventually([&] { return ends[2].load() == 1; });
    if (ended) service.WaitUntilIdle();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << log;
    for (const std::atomic<int>& end : ends) EXPECT_EQ(end.load(), 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(places[k].load(), k);
    EXPECT_EQ(base_logging::ErrorTexts(log), c.records) << log;
    EXPECT_EQ(service.GetState(), 0);
    service.StopService();
    pump_.reset();
    for (const std::atomic<int>& end : ends) EXPECT_EQ(end.load(), 1);
    // A new worker, with memory.
    ASSERT_TRUE(service.Start());
    StartPump();
    std::atomic<int> again{0};
    UtteranceParams params;
    params.callback = new CountingEnd(&again);
    ASSERT_TRUE(service.Speak("spoken again", params));
    ASSERT_TRUE(Eventually([&] { return again.load() == 1; }));
    service.StopService();
    pump_.reset();
  }
}

TEST_F(TtsServiceTest, StopCancelsTheSynthesisAndEndsEveryUtterance) {
  Script().rate = 44100;  // No resampling: the samples arrive unchanged.
  Script().steps = true;
  // The synthesis of the first text holds before its second chunk until it
  // is cancelled: without a cancellation it would never end.
  Script().block_text = "one two three";
  Script().block_at = 1;
  StartService(44100);
  StartPump();
  Speak("one two three", 1);
  Speak("queued", 2);
  Speak("queued too", 3);
  ASSERT_TRUE(AwaitHeldRead());  // Chunk 0 is in the ring.
  EXPECT_EQ(service_->GetState(), 1);
  const int ended = ReadsEndedByCancel();

  service_->Stop();
  // Idle at once, and every utterance has its end, in the order spoken,
  // before Stop returned: the current one and the queued ones.
  EXPECT_EQ(service_->GetState(), 0);
  for (int id : {1, 2, 3}) {
    EXPECT_EQ(recorder_.Ends(id), 1) << id;
    EXPECT_EQ(recorder_.Gone(id), 1) << id;
  }
  // The cancellation reached the stage that held the synthesis.
  ASSERT_TRUE(Eventually([&] { return ReadsEndedByCancel() == ended + 1; }));
  service_->WaitUntilIdle();

  // Nothing after the stop reached the output: at most chunk 0, whose
  // level is the lowest.
  for (int16 s : output_.PlayedFrames()) ASSERT_LT(s, 3900);

  // The service goes on with the next utterance, played whole.
  output_.ForgetPlayed();
  Speak("after", 4);
  ASSERT_TRUE(recorder_.WaitForEnd(4));
  EXPECT_EQ(output_.PlayedFrames(), Tone(Script(), "after"));

  // The reports: the first utterance's timepoints, the three ends, then
  // the next utterance's timepoints and end. Nothing of a stopped
  // utterance comes after its end.
  const std::vector<Report> reports = recorder_.reports();
  std::vector<int32> ends;
  size_t first_end = reports.size();
  for (size_t i = 0; i < reports.size(); ++i) {
    if (reports[i].kind != Report::kEnd) continue;
    ends.push_back(reports[i].value);
    first_end = std::min(first_end, i);
  }
  EXPECT_EQ(ends, (std::vector<int32>{1, 2, 3, 4}));
  ASSERT_LT(first_end + 3, reports.size());
  EXPECT_GT(first_end, 0u);  // Some of the first utterance was reported.
  EXPECT_EQ(reports[first_end + 3].kind, Report::kTimepoint);
  // The next utterance's timepoints start again at (0, 0).
  EXPECT_EQ(reports[first_end + 3].time, 0.0f);
  EXPECT_EQ(reports[first_end + 3].value, 0);
}

TEST_F(TtsServiceTest, StopServiceCancelsAndEndsEveryUtterance) {
  Script().rate = 44100;
  Script().block_text = "first one";
  Script().block_at = 1;
  StartService(44100);
  Speak("first one", 1);
  Speak("second", 2);
  Speak("third", 3);
  ASSERT_TRUE(AwaitHeldRead());
  const int ended = ReadsEndedByCancel();

  // The worker is held inside the engine until the synthesis is cancelled:
  // StopService cancels it and returns without waiting for it. (Run on a
  // thread of its own only so that a StopService that waited for the
  // synthesis fails the test instead of hanging it.)
  std::atomic<bool> returned{false};
  std::thread stopper([&] {
    service_->StopService();
    returned.store(true);
  });
  const bool stopped = Eventually([&] { return returned.load(); });
  EXPECT_TRUE(stopped) << "StopService waits for the synthesis";
  if (!stopped) ReleaseHeldReads(true);
  stopper.join();
  // The cancellation reached the stage that held the synthesis.
  EXPECT_TRUE(Eventually([&] { return ReadsEndedByCancel() == ended + 1; }));

  EXPECT_FALSE(output_.playing());
  EXPECT_EQ(service_->GetState(), 2);
  // Every accepted utterance ended once, in the order spoken, the one whose
  // audio was in the ring included.
  std::vector<int32> ends;
  for (const Report& r : recorder_.reports()) {
    if (r.kind == Report::kEnd) ends.push_back(r.value);
  }
  EXPECT_EQ(ends, (std::vector<int32>{1, 2, 3}));
  EXPECT_EQ(threading_.threads_, 1);

  // A stopped service refuses new utterances and says so.
  {
    UtteranceParams params;
    params.callback = new EndCallback(&recorder_, 4);
    EXPECT_FALSE(service_->Speak("dropped", params));
  }
  EXPECT_EQ(recorder_.Gone(4), 0);
  EXPECT_EQ(service_->GetState(), 2);

  // Started again: a new worker that speaks, over the engine as it was.
  ASSERT_TRUE(service_->Start());
  EXPECT_EQ(threading_.threads_, 2);
  EXPECT_EQ(engine_->inits_, 1);
  StartPump();
  Speak("again", 5);
  ASSERT_TRUE(recorder_.WaitForEnd(5));
  EXPECT_EQ(recorder_.reports().back().kind, Report::kEnd);
  for (int id : {1, 2, 3}) EXPECT_EQ(recorder_.Ends(id), 1) << id;
  EXPECT_EQ(recorder_.Ends(4), 0);
}

TEST_F(TtsServiceTest, StopAndStartAgainKeepTheEngine) {
  // Each start after a stop makes a new worker and new buffers, but the
  // engine keeps its voice: it is initialised once.
  Script().rate = 44100;
  StartService(44100);
  StartPump();
  for (int i = 0; i < 20; ++i) {
    service_->StopService();
    EXPECT_EQ(service_->GetState(), 2);
    ASSERT_TRUE(service_->Start());
    EXPECT_EQ(service_->GetState(), 0);
  }
  EXPECT_EQ(engine_->inits_, 1);
  EXPECT_EQ(threading_.threads_, 21);
  Speak("still speaking", 1);
  ASSERT_TRUE(recorder_.WaitForEnd(1));
}

TEST_F(TtsServiceTest, StopEndsAnUtteranceStillPlayingFromTheRing) {
  // A whole utterance in the ring, nothing pumped yet: the synthesis is
  // over, the audio waits. A stop drops the audio and ends it at once.
  Script().rate = 44100;
  StartService(44100);
  Speak("short", 1);
  service_->WaitUntilIdle();
  EXPECT_EQ(recorder_.Ends(1), 0);
  service_->Stop();
  EXPECT_EQ(recorder_.Ends(1), 1);
  StartPump();
  Speak("next", 2);
  ASSERT_TRUE(recorder_.WaitForEnd(2));
  EXPECT_EQ(output_.PlayedFrames(), Tone(Script(), "next"));
  EXPECT_EQ(recorder_.Ends(1), 1);
}

TEST_F(TtsServiceTest, EveryWaiterWakesWhenTheServiceGoesIdle) {
  Script().rate = 44100;
  Script().before_chunk = [this](const std::string&, int index) {
    if (index == 0) gate_.Arrive();
  };
  StartService(44100);
  CountingCondVar* cond_var = threading_.last_cond_var_;
  StartPump();
  Speak("busy", 1);
  ASSERT_TRUE(gate_.WaitArrived(1));

  // Two callers wait until idle while the worker is inside the engine; the
  // end of the synthesis must wake both.
  std::atomic<int> returned{0};
  std::thread a([&] {
    service_->WaitUntilIdle();
    ++returned;
  });
  std::thread b([&] {
    service_->WaitUntilIdle();
    ++returned;
  });
  ASSERT_TRUE(Eventually([&] { return cond_var->waiting() == 2; }));
  gate_.Open(1);
  const bool both = Eventually([&] { return returned.load() == 2; });
  EXPECT_TRUE(both);
  if (!both) service_->StopService();  // Wakes whoever is left.
  a.join();
  b.join();
  EXPECT_TRUE(recorder_.WaitForEnd(1));
}

TEST_F(TtsServiceTest, StartFailuresAndRepeatedStarts) {
  const std::string pipeline = PipelineText(44100);
  ASSERT_TRUE(zovoru::tts::VeskMemoryFileResource::AddFile(
      "voices/tone.txt", pipeline.data(), static_cast<int64>(pipeline.size())));
  CountingEngine missing("voices/missing.txt");
  CountingEngine engine("voices/tone.txt");
  Script().rate = 44100;

  // Not started: state 2, utterances dropped with their callbacks.
  {
    TtsService service(&engine, &output_, &threading_);
    EXPECT_EQ(service.GetState(), 2);
    UtteranceParams params;
    params.callback = new EndCallback(&recorder_, 1);
    EXPECT_FALSE(service.Speak("early", params));
    EXPECT_EQ(recorder_.Gone(1), 0);
    EXPECT_EQ(service.GetState(), 2);
    service.Stop();
    service.StopService();
    service.CloseAudioChannel();
    service.WaitUntilIdle();
  }
  // The output cannot be opened.
  {
    TtsService service(&engine, &output_, &threading_);
    output_.set_open_result(false);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(service.Start());
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "TTS Service unable to open audio output."),
              std::string::npos);
    output_.set_open_result(true);
    EXPECT_EQ(service.GetState(), 2);
    EXPECT_EQ(engine.inits_, 0);
  }
  // The engine cannot start.
  {
    TtsService service(&missing, &output_, &threading_);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(service.Start());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(service.GetState(), 2);
    EXPECT_FALSE(output_.playing());
  }
  // No worker thread can be made.
  {
    TtsService service(&engine, &output_, &threading_);
    threading_.refuse_threads_ = true;
    EXPECT_FALSE(service.Start());
    threading_.refuse_threads_ = false;
    EXPECT_EQ(service.GetState(), 2);
    EXPECT_FALSE(output_.playing());
  }
  // A second Start of a running service changes nothing: one output
  // opening, one engine initialisation, one worker.
  TtsService service(&engine, &output_, &threading_);
  const int opens = output_.opens();
  const int inits = engine.inits_;
  const int threads = threading_.threads_;
  ASSERT_TRUE(service.Start());
  EXPECT_EQ(service.GetState(), 0);
  EXPECT_TRUE(service.Start());
  EXPECT_EQ(output_.opens(), opens + 1);
  EXPECT_EQ(engine.inits_, inits + 1);
  EXPECT_EQ(threading_.threads_, threads + 1);

  // Closing the channel stops the output only when nothing is queued; the
  // next utterance starts it again and plays.
  service.CloseAudioChannel();
  EXPECT_FALSE(output_.playing());
  Pump pump(&output_);
  UtteranceParams params;
  params.callback = new EndCallback(&recorder_, 2);
  service.Speak("spoken", params);
  EXPECT_TRUE(output_.playing());
  ASSERT_TRUE(recorder_.WaitForEnd(2));
  EXPECT_EQ(output_.PlayedFrames(), Tone(Script(), "spoken"));
  service.StopService();
  EXPECT_EQ(service.GetState(), 2);
}

TEST_F(TtsServiceTest, SoundCuesNeedARunningService) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CountingEngine engine("voices/tone.txt");
  TtsService service(&engine, &output_, &threading_);
  EXPECT_EXIT(service.LoadEarcons("cue.wav", false),
              ::testing::ExitedWithCode(0),
              "Fatal: can't load earcons before service is running.");
  // The other cue calls do nothing before Start.
  service.PlayEarcon(0);
  service.StopEarcon(0);
  service.StopAllEarcons();
  EXPECT_FALSE(output_.playing());
}

}  // namespace
}  // namespace zovoru_client_synthesis_service
