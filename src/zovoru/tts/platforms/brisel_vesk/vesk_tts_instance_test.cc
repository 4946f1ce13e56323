// End-to-end tests of the plug-in: a page (the platform's embedding side)
// drives an instance with text messages; data files come from a loopback
// HTTP server; audio is pumped by hand through the platform's manual audio
// backend, so the tests decide when audio plays.

#include "zovoru/tts/platforms/brisel_vesk/vesk_tts_instance.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <minizip/zip.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/log_records_testutil.h"
#include "base/logging.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/page_testutil.h"
#include "tv/audio_device.h"
#include "tv/module.h"
#include "tv/platform.h"
#include "tv/test_util.h"
#include "zovoru/client/synthesis_service/tts_service.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/compat/base/load_memory_meter_testutil.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event.pb.h"
#include "zovoru/tts/engine/controller/utils/session_heap_testutil.h"
#include "zovoru/tts/engine/pipeline/core/proto_input_stream.h"
#include "zovoru/tts/engine/pipeline/resources/treemap_config_resource_params.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/tts/platforms/brisel_vesk/loopback_http_server.h"
#include "zovoru/tts/platforms/brisel_vesk/silent_server_testutil.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_tts_message.h"
#include "zovoru/vrella3/core/proto_utils.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/message_object.h"
#include "zovoru/vrella3/pipeline/pipeline.pb.h"

namespace zovoru_kelvo_brisel_vesk {
namespace {

using test_support::Md5Hex;

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// ---------------------------------------------------------------------------
// A test voice whose last stage makes audio: for each number in the text it
// emits one piece of that many samples of a tone at 44100 Hz, in events of at
// most 1024 samples followed by one event without audio; each piece carries
// an utterance id of its own. The word "hold" holds the synthesis where it
// stands until the pipeline is cancelled (a long synthesis that notices a
// cancellation): the read then fails with STREAM_CANCELED. The word
// "stubborn" holds it until the test lets it go, whatever a cancellation
// says (a step that finishes before the cancellation is noticed). The word
// "fail" makes the read fail there (a stage that cannot go on, as a text
// without a best path makes the text normalizer). The word "heap" makes the
// stage look, on the thread that runs the session, at how much of a block as
// large as a session's buffers is resident. The word "level" sets the tone's
// amplitude of the pieces after it from the voice's data file voice/tone.level,
// read through the in-memory file table when the text is synthesized: 40 times
// the file's last byte. Other words are ignored. Every text it sees is kept, so
// tests can check what reached the engine.

std::mutex seen_mu;
std::vector<std::string>* SeenTexts() {
  static auto* texts = new std::vector<std::string>;
  return texts;
}

// The reads held by "hold", and those that a cancellation ended.
struct Holds {
  std::mutex mutex;
  std::condition_variable changed;
  int held = 0;
  int entered = 0;  // Reads held so far.
  int ended_by_cancel = 0;
  // Lets every held read go without a cancellation: a test's way out when
  // the cancellation never comes. The only way out of a "stubborn" hold.
  bool released = false;
  int stubborn_entered = 0;
  int stubborn_left = 0;
};

Holds& TheHolds() {
  static Holds* holds = new Holds;
  return *holds;
}

int HoldsEndedByCancel() {
  std::lock_guard<std::mutex> lock(TheHolds().mutex);
  return TheHolds().ended_by_cancel;
}

int HoldsEntered() {
  std::lock_guard<std::mutex> lock(TheHolds().mutex);
  return TheHolds().entered;
}

void ReleaseHolds(bool release) {
  std::lock_guard<std::mutex> lock(TheHolds().mutex);
  TheHolds().released = release;
  TheHolds().changed.notify_all();
}

int StubbornEntered() {
  std::lock_guard<std::mutex> lock(TheHolds().mutex);
  return TheHolds().stubborn_entered;
}

int StubbornLeft() {
  std::lock_guard<std::mutex> lock(TheHolds().mutex);
  return TheHolds().stubborn_left;
}

// The pending item of a "stubborn" word.
const std::shared_ptr<const vrella::Object>& StubbornMark() {
  static const auto* const mark = new std::shared_ptr<const vrella::Object>(
      std::make_shared<const vrella::MessageObject<zovoru::tts::Utterance>>(
          new zovoru::tts::Utterance));
  return *mark;
}

// The pending item of a "fail" word.
const std::shared_ptr<const vrella::Object>& FailMark() {
  static const auto* const mark = new std::shared_ptr<const vrella::Object>(
      std::make_shared<const vrella::MessageObject<zovoru::tts::Utterance>>(
          new zovoru::tts::Utterance));
  return *mark;
}

// The pending item of a "lean" word.
const std::shared_ptr<const vrella::Object>& LeanMark() {
  static const auto* const mark = new std::shared_ptr<const vrella::Object>(
      std::make_shared<const vrella::MessageObject<zovoru::tts::Utterance>>(
          new zovoru::tts::Utterance));
  return *mark;
}

// The allocations of the synthesis thread refused past a bound while the
// engine takes one event of the voice: a "lean" word opens a scope of that
// bound as the stage hands over the last event of the piece after it (the
// one that reports the piece's word), and the stage's next read (or its
// end) closes it; while `answers_first` is set, it opens only once
// `answered` is (a while at most). What the last such scope met.
struct LeanWindow {
  std::mutex mutex;
  std::condition_variable changed;
  int64_t bound = int64_t{1} << 40;
  bool answers_first = false;
  bool answered = false;
  int opened = 0;
  int closed = 0;
  bool refused = false;
  int64_t peak = 0;
};

LeanWindow& TheLeanWindow() {
  static LeanWindow* const window = new LeanWindow;
  return *window;
}

thread_local zovoru::LoadMemoryScope* lean_scope = nullptr;

void OpenLeanWindow() {
  LeanWindow& window = TheLeanWindow();
  int64_t bound;
  {
    std::unique_lock<std::mutex> lock(window.mutex);
    window.changed.wait_for(lock, std::chrono::seconds(20), [&] {
      return !window.answers_first || window.answered;
    });
    bound = window.bound;
    ++window.opened;
  }
  lean_scope = new zovoru::LoadMemoryScope(
      zovoru::LoadBound::Fixed("the lean window", bound));
}

// On the thread that opened it, once nothing inside it is open.
void CloseLeanWindow() {
  if (lean_scope == nullptr ||
      zovoru::LoadMemoryScope::Current() != lean_scope) {
    return;
  }
  lean_scope->Close();
  const bool refused = lean_scope->refused();
  const int64_t peak = lean_scope->peak_bytes();
  delete lean_scope;
  lean_scope = nullptr;
  LeanWindow& window = TheLeanWindow();
  std::lock_guard<std::mutex> lock(window.mutex);
  ++window.closed;
  window.refused = refused;
  window.peak = peak;
  window.changed.notify_all();
}

// What "heap" found: of the whole pages of a block of half the prepared
// session heap, allocated on the session's thread, how many were resident.
struct HeapLook {
  std::mutex mutex;
  int looks = 0;
  size_t pages = 0;
  size_t resident = 0;
};

HeapLook& TheHeapLook() {
  static HeapLook* const look = new HeapLook;
  return *look;
}

void LookAtTheHeap() {
  size_t pages = 0;
  const size_t resident = zovoru::tts::ResidentPagesOfASessionBlock(&pages);
  HeapLook& look = TheHeapLook();
  std::lock_guard<std::mutex> lock(look.mutex);
  ++look.looks;
  look.pages = pages;
  look.resident = resident;
}

class TestToneEventStream : public zovoru::tts::SingleSourceInputStream {
 public:
  // Any thread: wakes a held read.
  Res Cancel() override {
    {
      std::lock_guard<std::mutex> lock(TheHolds().mutex);
      canceled_ = true;
      TheHolds().changed.notify_all();
    }
    return SingleSourceInputStream::Cancel();
  }

  ~TestToneEventStream() override { CloseLeanWindow(); }

  Res Read(std::shared_ptr<const vrella::Object>* out) override {
    CloseLeanWindow();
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
    std::shared_ptr<const vrella::Object> next = std::move(pending_.front());
    pending_.pop_front();
    if (next == StubbornMark()) {
      Holds& holds = TheHolds();
      std::unique_lock<std::mutex> lock(holds.mutex);
      ++holds.stubborn_entered;
      holds.changed.notify_all();
      holds.changed.wait(lock, [&] { return holds.released; });
      ++holds.stubborn_left;
      if (canceled_) return Res::Bare(vrella::STREAM_CANCELED);
      lock.unlock();
      return Read(out);
    }
    if (next == LeanMark()) {
      if (pending_.empty()) return Read(out);
      *out = std::move(pending_.front());
      pending_.pop_front();
      OpenLeanWindow();
      return Res();
    }
    if (next == FailMark()) {
      return Res(vrella::UNEXPECTED_INPUT, "the test voice's word \"fail\"");
    }
    if (next == nullptr) {  // "hold"
      Holds& holds = TheHolds();
      std::unique_lock<std::mutex> lock(holds.mutex);
      ++holds.held;
      ++holds.entered;
      holds.changed.wait(lock, [&] { return canceled_ || holds.released; });
      --holds.held;
      if (canceled_) ++holds.ended_by_cancel;
      return Res::Bare(vrella::STREAM_CANCELED);
    }
    *out = std::move(next);
    return Res();
  }

 private:
  void Queue(const zovoru::tts::Utterance& utterance) {
    std::string text;
    for (const auto& say : utterance.sentence().say()) text += say.text();
    {
      std::lock_guard<std::mutex> lock(seen_mu);
      SeenTexts()->push_back(text);
    }
    std::istringstream words(text);
    std::string word;
    bool lean_next = false;
    while (words >> word) {
      if (word == "hold") {
        pending_.push_back(nullptr);
        continue;
      }
      if (word == "stubborn") {
        pending_.push_back(StubbornMark());
        continue;
      }
      if (word == "lean") {
        lean_next = true;
        continue;
      }
      if (word == "fail") {
        pending_.push_back(FailMark());
        continue;
      }
      if (word == "heap") {
        LookAtTheHeap();
        continue;
      }
      if (word == "level") {
        std::unique_ptr<zovoru::tts::FileResource> file(
            zovoru::tts::VeskMemoryFileResource::Create("voice/tone.level", 0));
        if (file != nullptr && file->Size() > 0) {
          amplitude_ =
              40 * static_cast<unsigned char>(file->Data()[file->Size() - 1]);
        }
        continue;
      }
      char* end = nullptr;
      const long samples = strtol(word.c_str(), &end, 10);
      if (*end != '\0' || samples <= 0) continue;
      ++piece_id_;
      for (long done = 0; done < samples; done += 1024) {
        const long n = std::min<long>(1024, samples - done);
        std::string bytes(2 * n, '\0');
        for (long k = 0; k < n; ++k) {
          const int16 sample = static_cast<int16>(
              amplitude_ * std::sin(2 * M_PI * 440 * (done + k) / 44100.0));
          memcpy(&bytes[2 * k], &sample, 2);
        }
        auto* event = NewEvent(zovoru::tts::TTS_EVENT_AUDIO_BUFFER_READY);
        event->mutable_audio()->set_samples(bytes);
        event->mutable_audio()->set_sample_rate(44100);
        Add(event);
      }
      if (lean_next) pending_.push_back(LeanMark());
      lean_next = false;
      Add(NewEvent(zovoru::tts::TTS_EVENT_AUDIO_FINISHED));
    }
  }

  zovoru::tts::TtsControllerEvent* NewEvent(
      zovoru::tts::TtsControllerEventType type) {
    auto* event = new zovoru::tts::TtsControllerEvent;
    event->set_event_type(type);
    event->mutable_output()->set_id(piece_id_);
    return event;
  }

  void Add(zovoru::tts::TtsControllerEvent* event) {
    pending_.push_back(
        std::make_shared<
            const vrella::MessageObject<zovoru::tts::TtsControllerEvent>>(
            event));
  }

  int64 piece_id_ = 0;
  double amplitude_ = 8000;
  // Null: a "hold".
  std::deque<std::shared_ptr<const vrella::Object>> pending_;
  bool canceled_ = false;  // Guarded by TheHolds().mutex.
};
REGISTER_CLASS(TestToneEventStream);

const char kTonePipeline[] = R"(
resource {
  name: "voice_params"
  classname: "VoiceParams"
  params {
    [zovoru.tts.VoiceParams.id] {
      description: "Tone test voice" speaker: "tone"
      language: "en" region: "US" sample_rate: 44100
    }
  }
}
stream { name: "input" classname: "CopyStream" }
stream { name: "controller_events" classname: "TestToneEventStream" }
connect { from: "input" to: "controller_events" }
)";

// ---------------------------------------------------------------------------
// Helpers.

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

// A zip archive of (name, contents) members.
std::string MakeZip(
    const std::string& path,
    const std::vector<std::pair<std::string, std::string>>& members) {
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  EXPECT_NE(zip, nullptr);
  for (const auto& member : members) {
    zip_fileinfo info = {};
    EXPECT_EQ(zipOpenNewFileInZip(zip, member.first.c_str(), &info, nullptr, 0,
                                  nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    EXPECT_EQ(
        zipWriteInFileInZip(zip, member.second.data(), member.second.size()),
        ZIP_OK);
    EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
  return ReadFile(path);
}

// `archive` with the uncompressed size that the headers of the member
// `name` (its local header and its directory entry) declare set to `size`.
std::string WithDeclaredSize(std::string archive, const std::string& name,
                             uint32_t size) {
  // Signature, offset of the name length, of the name and of the size.
  const struct {
    std::string signature;
    size_t length_at, name_at, size_at;
  } kHeaders[] = {{std::string("PK\x03\x04", 4), 26, 30, 22},
                  {std::string("PK\x01\x02", 4), 28, 46, 24}};
  for (const auto& header : kHeaders) {
    for (size_t at = archive.find(header.signature); at != std::string::npos;
         at = archive.find(header.signature, at + 1)) {
      if (at + header.name_at + name.size() > archive.size()) break;
      uint16_t length;
      std::memcpy(&length, &archive[at + header.length_at], 2);
      if (length != name.size() ||
          archive.compare(at + header.name_at, name.size(), name) != 0) {
        continue;
      }
      std::memcpy(&archive[at + header.size_at], &size, 4);
    }
  }
  return archive;
}

// Polls `done` until it holds; false after a generous time (reached only
// when something hangs).
bool Eventually(const std::function<bool()>& done) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Escapes ':' and '\' for a page message field.
std::string Escape(const std::string& field) {
  std::string out;
  for (char c : field) {
    if (c == ':' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Message format.

TEST(PageMessageTest, SplitsCommandsAndArguments) {
  struct Case {
    std::string text;
    std::string command;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"speak:1.0:1.0:1.0:7:Hello\\: world",
       "speak",
       {"1.0", "1.0", "1.0", "7", "Hello: world"}},
      {"a\\\\b", "a\\b", {}},
      {"stop\\", "stop\\", {}},
      {"::stop", "stop", {}},
      {"stop::", "stop", {"", ""}},
      {"stop:", "stop", {""}},
      {"speak:1:1:1:7:", "speak", {"1", "1", "1", "7", ""}},
      {"", "", {}},
      {"x:\\:\\\\:\\", "x", {":\\", "\\"}},
      {"say:caf\xc3\xa9\\:ok", "say", {"caf\xc3\xa9:ok"}},
  };
  for (const Case& c : cases) {
    const PageMessage message = SplitPageMessage(c.text);
    EXPECT_EQ(message.command, c.command) << c.text;
    EXPECT_EQ(message.args, c.args) << c.text;
  }
}

// No command takes more than kMaxPageArguments arguments: the reading stops
// one past them, however long the rest of the message, so a message of
// millions of empty fields stores a handful of them.
TEST(PageMessageTest, ReadsNoFurtherThanOneArgumentPastTheMost) {
  const size_t kept = kMaxPageArguments + 1;
  for (const size_t colons :
       {kMaxPageArguments, kept, kept + 1, size_t{1} << 20, size_t{32} << 20}) {
    SCOPED_TRACE(colons);
    const PageMessage message =
        SplitPageMessage("speak" + std::string(colons, ':'));
    EXPECT_EQ(message.command, "speak");
    EXPECT_EQ(message.args,
              std::vector<std::string>(std::min(colons, kept), ""));
  }
  // The kept arguments are read as ever, escapes and all.
  const PageMessage message =
      SplitPageMessage("speak:1:1:1:7:a\\:b:c:" + std::string(1000, ':'));
  EXPECT_EQ(message.args,
            (std::vector<std::string>{"1", "1", "1", "7", "a:b", "c"}));
}

TEST(PageMessageTest, RecordsAndNumbers) {
  EXPECT_EQ(PercentRecord(42), "percent:42");
  EXPECT_EQ(EndRecord(7), "end:7");
  EXPECT_EQ(EventRecord(7, 1.25, 13), "event:7:1.250000:13");
  const std::string long_record = EventRecord(1, 1e95, 2);
  EXPECT_EQ(long_record.size(), 99u);
  EXPECT_EQ(long_record.substr(0, 10), "event:1:10");

  EXPECT_EQ(ParseInt32("  -12abc"), -12);
  EXPECT_EQ(ParseInt32("abc"), 0);
  EXPECT_EQ(ParseInt32("99999999999"), 2147483647);
  EXPECT_EQ(ParseInt64("5000000000"), 5000000000LL);
  for (const char* in_range : {"2147483647", "-2147483648", " +7x", "abc"}) {
    int32 value = 1;
    EXPECT_TRUE(ParseInt32InRange(in_range, &value)) << in_range;
    EXPECT_EQ(value, ParseInt32(in_range)) << in_range;
  }
  for (const char* out_of_range :
       {"2147483648", "-2147483649", "99999999999999999999999"}) {
    int32 value = 1;
    EXPECT_FALSE(ParseInt32InRange(out_of_range, &value)) << out_of_range;
    EXPECT_EQ(value, 1) << out_of_range;
  }
  EXPECT_DOUBLE_EQ(ParseDouble(" +2.5x"), 2.5);

  EXPECT_FLOAT_EQ(VeskTtsPlugin::ServiceRate(1), 0.5f);
  EXPECT_FLOAT_EQ(VeskTtsPlugin::ServiceRate(2), 0.75f);
  EXPECT_FLOAT_EQ(VeskTtsPlugin::ServiceRate(0.5), 0.25f);
  EXPECT_FLOAT_EQ(VeskTtsPlugin::ServiceRate(3),
                  static_cast<float>(0.25 * std::log2(3.0) + 0.5));
  EXPECT_FLOAT_EQ(VeskTtsPlugin::ServiceRate(8), 1.0f);
  EXPECT_FLOAT_EQ(VeskTtsPlugin::ServiceRate(0), 0.0f);
  EXPECT_FLOAT_EQ(VeskTtsPlugin::ServicePitch(3), 1.5f);
  EXPECT_FLOAT_EQ(VeskTtsPlugin::ServiceVolume(0.3), 0.3f);
}

// The module's start with each of its allocations refused in turn, once
// its work of the process's first start is done (bounds from nothing up to
// what it takes): no module, with the record of the start without memory,
// and nothing of it kept; the host hears of a module that cannot load, and
// the start after that makes the module.
TEST(ModuleStartTest, AModuleStartWithoutMemoryMakesNoModule) {
  delete tv::CreateModule();
  const std::string kRecord =
      "No memory to be had for the module's start; it is not loaded";
  int refusals = 0;
  for (int64_t bound = 0;; bound += 8) {
    SCOPED_TRACE(bound);
    ::testing::internal::CaptureStderr();
    zovoru::LoadMemoryScope scope(zovoru::LoadBound::Fixed("the start", bound));
    tv::Module* const module = tv::CreateModule();
    scope.Close();
    const std::string log = ::testing::internal::GetCapturedStderr();
    const bool refused = scope.refused();
    EXPECT_EQ(module == nullptr, refused);
    delete module;
    EXPECT_EQ(scope.live_bytes(), 0);
    if (!refused) {
      EXPECT_THAT(base_logging::ErrorTexts(log), IsEmpty());
      break;
    }
    ++refusals;
    EXPECT_THAT(base_logging::ErrorTexts(log), ElementsAre(kRecord));
    ASSERT_LT(bound, 1 << 20) << "the start is refused at every bound";
  }
  EXPECT_GT(refusals, 0);
}

// ---------------------------------------------------------------------------
// The page and its plug-in instance.

// The record of a sound card that cannot start (its thread or its buffer
// cannot be had, say).
constexpr char kCardCannotStart[] = "The sound card cannot start";

// A sound card that refuses to start while `refuses` holds, with its
// record; else the device that `inner` makes.
class StartRefusingDevice : public tv::AudioDevice {
 public:
  StartRefusingDevice(std::unique_ptr<tv::AudioDevice> inner,
                      std::shared_ptr<std::atomic<bool>> refuses)
      : inner_(std::move(inner)), refuses_(std::move(refuses)) {}

  bool Start() override {
    if (refuses_->load()) {
      LOG(ERROR) << kCardCannotStart;
      return false;
    }
    return inner_->Start();
  }
  bool Stop() override { return inner_->Stop(); }

 private:
  const std::unique_ptr<tv::AudioDevice> inner_;
  const std::shared_ptr<std::atomic<bool>> refuses_;
};

tv::AudioDeviceFactory StartRefusingFactory(
    tv::AudioDeviceFactory inner, std::shared_ptr<std::atomic<bool>> refuses) {
  return [inner, refuses](const tv::AudioFormat& format,
                          tv::AudioDevice::RenderCallback render)
             -> std::unique_ptr<tv::AudioDevice> {
    std::unique_ptr<tv::AudioDevice> device = inner(format, std::move(render));
    if (device == nullptr) return nullptr;
    return std::make_unique<StartRefusingDevice>(std::move(device), refuses);
  };
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_ = tv::Platform::Get();
    static int run = 0;
    dir_ = ::testing::TempDir() + "/host_test_" + std::to_string(getpid()) +
           "_" + std::to_string(++run);
    voice_dir_ = dir_ + "/www";
    ASSERT_EQ(
        system(("rm -rf '" + dir_ + "' && mkdir -p '" + voice_dir_ + "/voice'")
                   .c_str()),
        0);
    platform_->set_file_system_root(dir_ + "/fs");
    // The manual backend's sound card, which a test may make refuse to
    // start.
    card_refuses_start_->store(false);
    platform_->set_audio_device_factory(StartRefusingFactory(
        platform_->manual_audio().Factory(), card_refuses_start_));
    platform_->set_recommended_audio_frames(0);
    platform_->set_page_message_handler(
        [this](TV_Instance, const tv::Var& message) {
          received_.push_back(message.is_string() ? message.AsString()
                                                  : message.DebugString());
        });
    ASSERT_NE(platform_->LoadModule(&tv::CreateModule), nullptr);

    // The voice: the pipeline and an archive with two members.
    pipeline_ = kTonePipeline;
    WriteFile(voice_dir_ + "/voice/tone.pipeline", pipeline_);
    archive_ = MakeZip(
        voice_dir_ + "/voice/extra.zvoice",
        {{"notes.txt", "tone voice"}, {"sub/", ""}, {"sub/more.txt", "more"}});
    server_ = std::make_unique<LoopbackHttpServer>(voice_dir_);
    ASSERT_TRUE(server_->Start());
    {
      std::lock_guard<std::mutex> lock(seen_mu);
      SeenTexts()->clear();
    }
  }

  void TearDown() override {
    // Nothing may stay held in the stage: the workers of closed pages leave
    // before the file table is emptied.
    platform_->main_loop()->set_post_observer_for_testing(nullptr);
    ReleaseHolds(true);
    Destroy();
    VeskTtsPlugin::WaitForClosedPages();
    ReleaseHolds(false);
    server_->Stop();
    platform_->set_page_message_handler(nullptr);
    platform_->set_download_stall_timeout_ms(
        tv::Platform::kDefaultDownloadStallTimeoutMs);
    zovoru::tts::VeskMemoryFileResource::ClearForTesting();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  void Create(std::vector<std::pair<std::string, std::string>> attrs = {}) {
    instance_ = platform_->CreateInstance(attrs);
    ASSERT_NE(instance_, 0);
  }

  void Destroy() {
    if (instance_ != 0) platform_->DestroyInstance(instance_);
    instance_ = 0;
    platform_->main_loop()->RunUntilIdle();
  }

  // A new page in a fresh process over the same cache (the file table
  // emptied, the messages forgotten) that registers the tone voice and
  // starts the service; `register_more` registers more files before the
  // start. Without `run_start`, "startService" is only sent: the main loop
  // has not run it yet.
  void StartPageOverTheCache(
      const std::function<void()>& register_more = nullptr,
      bool run_start = true) {
    VeskTtsPlugin::WaitForClosedPages();
    zovoru::tts::VeskMemoryFileResource::ClearForTesting();
    received_.clear();
    consumed_ = 0;
    Create();
    RegisterVoice();
    if (register_more) register_more();
    if (run_start) {
      Send("startService");
    } else {
      platform_->SendMessageToInstance(instance_, tv::Var("startService"));
    }
  }

  VeskTtsInstance* instance() {
    return static_cast<VeskTtsInstance*>(platform_->GetInstance(instance_));
  }

  // Sends a page message and runs the main loop until nothing is left to
  // do (downloads and file steps included).
  void Send(const std::string& message) { SendTo(instance_, message); }
  void SendTo(TV_Instance instance, const std::string& message) {
    platform_->SendMessageToInstance(instance, tv::Var(message));
    platform_->main_loop()->RunUntilIdle();
  }

  // Registers the tone voice: its pipeline and its archive.
  // The pipeline is declared with `pipeline_md5` and `pipeline_size` when
  // they are given, else with its own.
  void RegisterVoice(const std::string& pipeline_md5 = "",
                     int64 pipeline_size = 0) {
    RegisterVoiceTo(instance_, pipeline_md5, pipeline_size);
  }
  void RegisterVoiceTo(TV_Instance instance,
                       const std::string& pipeline_md5 = "",
                       int64 pipeline_size = 0) {
    SendTo(instance, "setPipelineFileAndPrefix:voice/tone.pipeline:voice");
    SendTo(instance,
           "addDataFile:" + Escape(server_->Url("voice/tone.pipeline")) +
               ":voice/tone.pipeline:" +
               (pipeline_md5.empty() ? Md5Hex(pipeline_) : pipeline_md5) + ":" +
               std::to_string(pipeline_size > 0
                                  ? pipeline_size
                                  : static_cast<int64>(pipeline_.size())));
    SendTo(instance,
           "addDataFile:" + Escape(server_->Url("voice/extra.zvoice")) +
               ":voice/extra.zvoice:" + Md5Hex(archive_) + ":" +
               std::to_string(archive_.size()));
  }

  // Runs the main loop until `message` has arrived after the last one
  // waited for, pumping one buffer of audio per turn when `pump` is set.
  // False when an "error" comes during the wait first, or after a generous
  // time.
  bool WaitFor(const std::string& message, bool pump = false) {
    const size_t start = received_.size();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      platform_->main_loop()->RunUntilIdle();
      for (size_t k = consumed_; k < received_.size(); ++k) {
        if (received_[k] == message) {
          consumed_ = k + 1;
          return true;
        }
        if (k >= start && received_[k] == "error") return false;
      }
      if (pump) {
        Pump();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return false;
  }

  // Renders one output buffer; its samples, or none when nothing plays.
  // The buffer is rendered on a thread of its own, as a sound card's
  // thread would: what the audio thread posts ("end") then reaches the
  // page through the main loop, after what the worker posted before it
  // ("event"), and not ahead of it.
  std::vector<int16_t> Pump() {
    std::vector<int16_t> samples;
    bool played = false;
    std::thread audio_thread([this, &samples, &played] {
      played = platform_->manual_audio().Pump(&samples);
    });
    audio_thread.join();
    if (!played) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return samples;
  }

  // Pumps audio until a buffer that is not silent comes out; false after a
  // generous time.
  bool PumpUntilHeard() {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      for (int16_t s : Pump()) {
        if (s != 0) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // The last reply to a command: the last message that is no "event"
  // record (those come from the worker thread whenever it gets to them).
  std::string LastReply() const {
    for (auto it = received_.rbegin(); it != received_.rend(); ++it) {
      if (it->compare(0, 6, "event:") != 0) return *it;
    }
    return std::string();
  }

  // The messages received so far that start with `prefix`.
  std::vector<std::string> Received(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& m : received_) {
      if (m.compare(0, prefix.size(), prefix) == 0) out.push_back(m);
    }
    return out;
  }

  int ServiceState() {
    auto* service = instance()->plugin()->service();
    return service == nullptr ? -1 : service->GetState();
  }

  tv::Platform* platform_ = nullptr;
  const std::shared_ptr<std::atomic<bool>> card_refuses_start_ =
      std::make_shared<std::atomic<bool>>(false);
  std::string dir_;
  std::string voice_dir_;
  std::string pipeline_;
  std::string archive_;
  std::unique_ptr<LoopbackHttpServer> server_;
  TV_Instance instance_ = 0;
  std::vector<std::string> received_;
  size_t consumed_ = 0;
};

TEST_F(HostTest, CommandErrorsBeforeTheDataIsIn) {
  Create({{"v", "3"}});
  EXPECT_EQ(EmbedVersion(), 3);

  ::testing::internal::CaptureStderr();
  Send("status");
  Send("speak:1:1:1:5:Hi");
  Send("speak:1:1:1:5");
  Send("addDataFile:a:b:c");
  // Refused by the loader: not an HTTP URL.
  Send("addDataFile:nowhere:voice/a.txt:0123456789abcdef0123456789abcdef:10");
  Send("addMemoryFile:a:b:c");
  Send("removeDataFile");
  Send("setPipelineFileAndPrefix:voice.pb");
  Send("stop");
  Send("stopService");
  Send("closeAudioChannel");
  Send("Speak:1:1:1:5:Hi");
  Send("");
  platform_->SendMessageToInstance(instance_, tv::Var(42));
  platform_->main_loop()->RunUntilIdle();
  const std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_THAT(received_, ElementsAre("error", "error", "error", "error",
                                     "error", "error", "error", "error"));
  EXPECT_THAT(log, HasSubstr("Wrong number of arguments to AddMemoryFile"));
  EXPECT_THAT(log, HasSubstr("Wrong number of arguments to RemoveDataFile"));
  EXPECT_THAT(
      log, HasSubstr("Wrong number of arguments to SetPipelineFileAndPrefix"));
  // "Speak" and the empty command match nothing; the number is ignored.
  size_t count = 0;
  for (size_t at = log.find("VeskTtsInstance::HandleMessage no method");
       at != std::string::npos;
       at = log.find("VeskTtsInstance::HandleMessage no method", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(instance()->plugin()->pipeline_file(), "");
}

// A start whose sound card cannot start fails: the page hears "error", the
// one record of the start is the card's own, which says why, and the
// service is not running. The first start of a page and a start after a
// "stopService" alike; the next start, with the card back, starts.
TEST_F(HostTest, AStartWhoseSoundCardCannotStartFails) {
  Create();
  RegisterVoice();
  for (const bool started_before : {false, true}) {
    SCOPED_TRACE(started_before ? "after stopService" : "the first start");
    if (started_before) {
      Send("stopService");
      Send("status");
      ASSERT_EQ(LastReply(), "error");
    }
    card_refuses_start_->store(true);
    ::testing::internal::CaptureStderr();
    Send("startService");
    const bool failed = WaitFor("error");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(failed) << testing::PrintToString(received_);
    EXPECT_THAT(Received("idle"), IsEmpty());
    EXPECT_THAT(base_logging::ErrorTexts(log), ElementsAre(kCardCannotStart))
        << log;
    Send("status");
    EXPECT_EQ(LastReply(), "error");
    Send("speak:1:1:1:3:300");
    EXPECT_EQ(LastReply(), "error");

    card_refuses_start_->store(false);
    received_.clear();
    consumed_ = 0;
    Send("startService");
    ASSERT_TRUE(WaitFor("idle")) << testing::PrintToString(received_);
    Send("speak:1:1:1:4:300");
    EXPECT_EQ(LastReply(), "busy");
    ASSERT_TRUE(WaitFor("end:4", /*pump=*/true));
    received_.clear();
    consumed_ = 0;
  }
}

TEST_F(HostTest, LoadsVerifiesUnpacksAndCaches) {
  Create();
  RegisterVoice();
  Send("startService:100");
  ASSERT_TRUE(WaitFor("idle"));
  // "loading" first, rising percentages, then "idle".
  ASSERT_GE(received_.size(), 3u);
  EXPECT_EQ(received_.front(), "loading");
  EXPECT_EQ(LastReply(), "idle");
  const std::vector<std::string> percents = Received("percent:");
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), "percent:100");
  EXPECT_EQ(instance()->plugin()->frames(), 100);
  EXPECT_THAT(server_->requests(),
              testing::UnorderedElementsAre("voice/tone.pipeline",
                                            "voice/extra.zvoice"));
  // The archive's members are files of their own, directories skipped.
  std::unique_ptr<zovoru::tts::FileResource> notes(
      zovoru::tts::VeskMemoryFileResource::Create("voice/extra/notes.txt", 0));
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(std::string(notes->Data(), notes->Size()), "tone voice");
  std::unique_ptr<zovoru::tts::FileResource> more(
      zovoru::tts::VeskMemoryFileResource::Create("voice/extra/sub/more.txt",
                                                  0));
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(std::string(more->Data(), more->Size()), "more");
  Send("status");
  EXPECT_EQ(LastReply(), "idle");

  // A closed page's files leave the table once its service is released (on
  // a thread of its own, so only after that is over); what a reader opened
  // meanwhile stays valid.
  Destroy();
  VeskTtsPlugin::WaitForClosedPages();
  EXPECT_EQ(zovoru::tts::VeskMemoryFileResource::FileCount(), 0);
  EXPECT_EQ(std::string(notes->Data(), notes->Size()), "tone voice");
  EXPECT_EQ(std::string(more->Data(), more->Size()), "more");

  // A second page over the same cache downloads nothing.
  StartPageOverTheCache();
  ASSERT_TRUE(WaitFor("idle"));
  EXPECT_EQ(server_->request_count(), 2);
  EXPECT_THAT(Received("percent:"), IsEmpty());
  EXPECT_THAT(received_, ElementsAre("loading", "idle"));
}

TEST_F(HostTest, CachedVoiceIsMappedIntoTheFileTable) {
  const std::string cached_pipeline =
      std::filesystem::path(dir_ + "/fs/temporary/voice/tone.pipeline")
          .lexically_normal();
  // The table's bytes of a file, and the mapping that holds them.
  auto table_file = [](const char* path, tv::MappingInfo* mapping) {
    std::unique_ptr<zovoru::tts::FileResource> file(
        zovoru::tts::VeskMemoryFileResource::Create(path, 0));
    if (file == nullptr) return std::string("(missing)");
    EXPECT_TRUE(tv::FindMapping(file->Data(), mapping));
    return std::string(file->Data(), file->Size());
  };
  auto new_page = [this] {
    Destroy();
    StartPageOverTheCache();
  };
  // The first page downloads the voice: its files are in memory.
  Create();
  RegisterVoice();
  Send("startService");
  ASSERT_TRUE(WaitFor("idle"));
  tv::MappingInfo mapping;
  EXPECT_EQ(table_file("voice/tone.pipeline", &mapping), pipeline_);
  EXPECT_NE(mapping.path, cached_pipeline);

  // A page that comes back maps the checked cached copy.
  new_page();
  ASSERT_TRUE(WaitFor("idle"));
  EXPECT_EQ(server_->request_count(), 2);
  EXPECT_EQ(table_file("voice/tone.pipeline", &mapping), pipeline_);
  EXPECT_EQ(mapping.path, cached_pipeline);
  // The service speaks with it.
  Send("speak:1:1:1:1:500");
  EXPECT_TRUE(WaitFor("end:1", /*pump=*/true));

  // A cached copy changed on disk since is refused by its digest and
  // downloaded again; the page starts all the same.
  std::string changed = pipeline_;
  changed[changed.size() / 2] ^= 0x20;
  WriteFile(cached_pipeline, changed);
  ::testing::internal::CaptureStderr();
  new_page();
  const bool started = WaitFor("idle");
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started);
  EXPECT_THAT(log, HasSubstr("Cached copy of voice/tone.pipeline does not "
                             "match the page's MD5 sum"));
  EXPECT_EQ(server_->request_count(), 3);
  EXPECT_EQ(table_file("voice/tone.pipeline", &mapping), pipeline_);
  EXPECT_NE(mapping.path, cached_pipeline);
}

// Two pages in one process over one cache: one speaks from its mapped copy
// of a voice file while the other brings a new version of that file, whose
// old copy cannot be deleted. The first page hears what it heard before.
TEST_F(HostTest, RewritingTheCacheChangesNothingAPageSpeakingFromItHears) {
  // Several pages of one byte: the tone's level is the last.
  const std::string level_v1(3 * 65536 + 11, static_cast<char>(100));
  const std::string level_v2(level_v1.size(), static_cast<char>(200));
  ASSERT_EQ(system(("mkdir -p '" + voice_dir_ + "/v2'").c_str()), 0);
  WriteFile(voice_dir_ + "/voice/tone.level", level_v1);
  WriteFile(voice_dir_ + "/v2/tone.level", level_v2);
  const std::string cached_level =
      std::filesystem::path(dir_ + "/fs/temporary/voice/tone.level")
          .lexically_normal();
  auto register_level = [this](TV_Instance instance, const std::string& url,
                               const std::string& bytes) {
    SendTo(instance, "addDataFile:" + Escape(server_->Url(url)) +
                         ":voice/tone.level:" + Md5Hex(bytes) + ":" +
                         std::to_string(bytes.size()));
  };
  // The loudest sample of an utterance.
  auto loudest = [this](int id, const std::string& text) {
    Send("speak:1:1:1:" + std::to_string(id) + ":" + text);
    const size_t start = received_.size();
    int peak = 0;
    for (int turn = 0; turn < 100000; ++turn) {
      for (int16_t s : Pump()) peak = std::max(peak, std::abs(int{s}));
      platform_->main_loop()->RunUntilIdle();
      if (std::find(received_.begin() + start, received_.end(),
                    "end:" + std::to_string(id)) != received_.end()) {
        break;
      }
    }
    return peak;
  };

  // A first page downloads the voice into the cache.
  Create();
  RegisterVoice();
  register_level(instance_, "voice/tone.level", level_v1);
  Send("startService");
  ASSERT_TRUE(WaitFor("idle"));
  Destroy();

  // A page speaks from the cached copy, mapped.
  StartPageOverTheCache(
      [&] { register_level(instance_, "voice/tone.level", level_v1); });
  ASSERT_TRUE(WaitFor("idle"));
  {
    std::unique_ptr<zovoru::tts::FileResource> file(
        zovoru::tts::VeskMemoryFileResource::Create("voice/tone.level", 0));
    ASSERT_NE(file, nullptr);
    tv::MappingInfo mapping;
    ASSERT_TRUE(tv::FindMapping(file->Data(), &mapping));
    ASSERT_EQ(mapping.path, cached_level);
  }
  const int heard = loudest(1, "level 3000");
  EXPECT_NEAR(heard, 4000, 100);

  // A second page in the same process, with a sound card of its own, brings
  // the new version.
  tv::ManualAudioBackend second_card;
  platform_->set_audio_device_factory(second_card.Factory());
  tv::SetDeleteFailureForTesting(TV_ERROR_NOACCESS);
  const TV_Instance second = platform_->CreateInstance({});
  ASSERT_NE(second, 0);
  RegisterVoiceTo(second);
  register_level(second, "v2/tone.level", level_v2);
  ::testing::internal::CaptureStderr();
  SendTo(second, "startService");
  const bool second_started = WaitFor("idle");
  const std::string log = ::testing::internal::GetCapturedStderr();
  tv::SetDeleteFailureForTesting(TV_OK);
  platform_->set_audio_device_factory(platform_->manual_audio().Factory());
  ASSERT_TRUE(second_started);
  EXPECT_THAT(log, HasSubstr("Could not delete the cached copy of "
                             "voice/tone.level"));
  EXPECT_TRUE(ReadFile(cached_level) == level_v2);

  // The first page hears the level it checked, as before.
  EXPECT_EQ(loudest(2, "level 3000"), heard);
  platform_->DestroyInstance(second);
  platform_->main_loop()->RunUntilIdle();
}

// Every "startService" gets one final answer, also when it comes while the
// files load; a "stopService" during the load cancels the starts before it
// (each answered "error", with a record), and the service is left stopped
// unless a later start asks for it. The messages are queued together, so
// all of them are handled before the load can end; the files are fetched
// once.
TEST_F(HostTest, StartsAndStopsDuringALoadAreEachAnswered) {
  const struct {
    const char* name;
    std::vector<std::string> messages;
    std::vector<std::string> answers;  // percent records left out
    bool running;
  } kCases[] = {
      {"21 starts", std::vector<std::string>(21, "startService"),
       [] {
         std::vector<std::string> answers(21, "loading");
         answers.insert(answers.end(), 21, "idle");
         return answers;
       }(),
       true},
      {"start, stop",
       {"startService", "stopService"},
       {"loading", "error"},
       false},
      {"three starts, stop",
       {"startService", "startService", "startService", "stopService"},
       {"loading", "loading", "loading", "error", "error", "error"},
       false},
      {"start, stop, start",
       {"startService", "stopService", "startService"},
       {"loading", "loading", "error", "idle"},
       true},
      {"start, stop, stop",
       {"startService", "stopService", "stopService"},
       {"loading", "error"},
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Destroy();
    VeskTtsPlugin::WaitForClosedPages();
    zovoru::tts::VeskMemoryFileResource::ClearForTesting();
    std::filesystem::remove_all(dir_ + "/fs");
    const int requests = server_->request_count();
    received_.clear();
    consumed_ = 0;
    Create();
    RegisterVoice();
    ::testing::internal::CaptureStderr();
    for (const std::string& message : c.messages) {
      platform_->SendMessageToInstance(instance_, tv::Var(message));
    }
    platform_->main_loop()->RunUntilIdle();
    const std::string log = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> answers;
    for (const std::string& m : received_) {
      if (m.compare(0, 8, "percent:") != 0) answers.push_back(m);
    }
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(server_->request_count() - requests, 2);
    // Each cancelled start is said in a record.
    EXPECT_EQ(log.find("The service was stopped while its data files "
                       "loaded") != std::string::npos,
              std::count(c.answers.begin(), c.answers.end(), "error") > 0)
        << log;
    Send("status");
    EXPECT_EQ(LastReply(), c.running ? "idle" : "error");
    // A start after the load starts the service, which then speaks.
    Send("startService");
    EXPECT_EQ(LastReply(), "idle");
    Send("speak:1:1:1:1:500");
    EXPECT_TRUE(WaitFor("end:1", /*pump=*/true));
  }
}

// A file that fails its check is named in one short record (the digests or
// the sizes, none of the file's bytes), and the page is answered on.
TEST_F(HostTest, FailedCheckReportsErrorAndKeepsRunning) {
  const int64 size = static_cast<int64>(pipeline_.size());
  const struct {
    const char* name;
    std::string md5;
    int64 size;
    std::string record;
  } kCases[] = {
      {"wrong digest", std::string(32, '0'), 0,
       "MD5 sums do not match for: voice/tone.pipeline\nActual: " +
           Md5Hex(pipeline_) + "\nExpected: " + std::string(32, '0') +
           "\nSize: " + std::to_string(size) + " bytes\n"},
      {"file shorter than declared", "", size + 100,
       "Incorrect file size for: voice/tone.pipeline\nExpected " +
           std::to_string(size + 100) + ", got " + std::to_string(size) +
           " bytes.\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Create();
    RegisterVoice(c.md5, c.size);
    ::testing::internal::CaptureStderr();
    Send("startService");
    const bool failed = WaitFor("error");
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(failed);
    EXPECT_THAT(log, HasSubstr(c.record));
    // Nothing of the file's text.
    EXPECT_THAT(log, Not(HasSubstr("VoiceParams")));
    EXPECT_THAT(log, Not(HasSubstr("First few bytes")));
    EXPECT_EQ(received_.front(), "loading");
    EXPECT_THAT(Received("idle"), IsEmpty());
    // The plug-in lives on and answers.
    Send("status");
    EXPECT_EQ(LastReply(), "error");
    Send("speak:1:1:1:1:Hi");
    EXPECT_EQ(LastReply(), "error");
    EXPECT_EQ(instance()->plugin()->service(), nullptr);
    Destroy();
    received_.clear();
    consumed_ = 0;
  }
}

// Once the files are loaded, every registration is refused with "error"
// and a record that says what was not done; the cached copy that a removal
// names stays.
TEST_F(HostTest, RegistrationsAfterLoadingAreRefused) {
  Create();
  RegisterVoice();
  Send("startService");
  ASSERT_TRUE(WaitFor("idle"));
  const std::string url = Escape(server_->Url("voice/tone.pipeline"));
  const std::string tail =
      ":" + Md5Hex(pipeline_) + ":" + std::to_string(pipeline_.size());
  const struct {
    std::string message;
    const char* record;
  } kCases[] = {
      {"addDataFile:" + url + ":voice/new.pipeline" + tail,
       "Data files are already loaded; not queueing voice/new.pipeline\n"},
      {"addMemoryFile:" + url + ":voice/new.pipeline" + tail,
       "Data files are already loaded; not queueing voice/new.pipeline\n"},
      {"removeDataFile:voice/tone.pipeline",
       "Data files are already loaded; not removing the cached copy of "
       "voice/tone.pipeline\n"},
      // The running service keeps the engine made with the first names.
      {"setPipelineFileAndPrefix:voice/new.pipeline:voice",
       "The service has started with the pipeline file voice/tone.pipeline "
       "and the prefix voice; not using the pipeline file "
       "voice/new.pipeline\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    ::testing::internal::CaptureStderr();
    Send(c.message);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(LastReply(), "error");
    EXPECT_THAT(log, HasSubstr(c.record));
  }
  EXPECT_TRUE(ReadFile(dir_ + "/fs/temporary/voice/tone.pipeline") ==
              pipeline_);
  EXPECT_EQ(instance()->plugin()->pipeline_file(), "voice/tone.pipeline");
  Send("status");
  EXPECT_EQ(LastReply(), "idle");
}

// After a start that "stopService" cancelled, the voice's files are kept
// for the next start: a registration then refused (a wrong digest, size,
// address or path, a new removal past the most a page may make) is answered
// "error" and changes none of it, and the next "startService" answers
// "idle" at once, fetching nothing; an accepted one takes the voice back
// for the next start to load anew.
TEST_F(HostTest, ARefusedRegistrationKeepsTheFilesOfACancelledStart) {
  const std::string url = Escape(server_->Url("voice/tone.pipeline"));
  const std::string size = std::to_string(pipeline_.size());
  const std::string md5 = Md5Hex(pipeline_);
  const struct {
    std::string message;
    const char* record;
  } kCases[] = {
      {"addDataFile:" + url + ":voice/tone.pipeline:" + md5.substr(1) + ":" +
           size,
       "Data file MD5 refused for voice/tone.pipeline"},
      {"addDataFile:" + url + ":voice/new.pipeline:" + md5 + ":0",
       "Data file size refused for voice/new.pipeline"},
      {"addMemoryFile:" + Escape("ftp://host/x") +
           ":voice/new.pipeline:" + md5 + ":" + size,
       "Data file URL refused (http and https only)"},
      {"addDataFile:" + url + ":../outside:" + md5 + ":" + size,
       "Data file path refused: ../outside"},
      {"removeDataFile:voice/removal100",
       "Too many removals: 100 are registered, the most a page may make; not "
       "removing the cached copy of voice/removal100"},
  };
  Create();
  RegisterVoice();
  for (int k = 0; k < 100; ++k) {
    Send("removeDataFile:voice/removal" + std::to_string(k));
  }
  ASSERT_THAT(received_, IsEmpty());
  platform_->SendMessageToInstance(instance_, tv::Var("startService"));
  platform_->SendMessageToInstance(instance_, tv::Var("stopService"));
  ::testing::internal::CaptureStderr();
  platform_->main_loop()->RunUntilIdle();
  ::testing::internal::GetCapturedStderr();
  ASSERT_THAT(received_, Contains("error"));
  const int requests = server_->request_count();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    received_.clear();
    ::testing::internal::CaptureStderr();
    Send(c.message);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(received_, ElementsAre("error"));
    EXPECT_THAT(log, HasSubstr(c.record));
  }
  received_.clear();
  Send("startService");
  EXPECT_THAT(received_, ElementsAre("idle"));
  EXPECT_EQ(server_->request_count(), requests);
  Send("speak:1:1:1:1:500");
  EXPECT_TRUE(WaitFor("end:1", /*pump=*/true));

  // A registration accepted after such a start is loaded by the next one.
  Destroy();
  VeskTtsPlugin::WaitForClosedPages();
  zovoru::tts::VeskMemoryFileResource::ClearForTesting();
  received_.clear();
  Create();
  RegisterVoice();
  platform_->SendMessageToInstance(instance_, tv::Var("startService"));
  platform_->SendMessageToInstance(instance_, tv::Var("stopService"));
  ::testing::internal::CaptureStderr();
  platform_->main_loop()->RunUntilIdle();
  ::testing::internal::GetCapturedStderr();
  received_.clear();
  RegisterVoice();
  EXPECT_THAT(received_, IsEmpty());
  Send("startService");
  EXPECT_THAT(received_, ElementsAre("loading", "idle"));
}

// While one exists, the process's address space may grow by at most
// `room` bytes: an allocation past that fails as it would in a process out
// of memory.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(int64_t room) {
    getrlimit(RLIMIT_AS, &before_);
    int64_t mapped = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.compare(0, 7, "VmSize:") == 0) {
        mapped = std::strtoll(line.c_str() + 7, nullptr, 10) * 1024;
      }
    }
    rlimit limit = before_;
    limit.rlim_cur = static_cast<rlim_t>(mapped + room);
    set_ = mapped > 0 && setrlimit(RLIMIT_AS, &limit) == 0;
  }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
  ~AddressSpaceLimit() {
    if (set_) setrlimit(RLIMIT_AS, &before_);
  }

  bool set() const { return set_; }

 private:
  rlimit before_;
  bool set_ = false;
};

// Loads the tone voice and starts the service.
class SpeakingTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Create();
    RegisterVoice();
    Send("startService:1024");
    ASSERT_TRUE(WaitFor("idle"));
    received_.clear();
    consumed_ = 0;
  }

  // Destroys the instance under a watchdog that lets every held step go
  // should the destruction not return within `limit`, so that a test fails
  // instead of hanging. True when the destruction returned in time.
  bool DestroyWithinLimit(std::chrono::seconds limit) {
    std::mutex mutex;
    std::condition_variable changed;
    bool destroyed = false;
    bool watchdog_fired = false;
    std::thread watchdog([&] {
      std::unique_lock<std::mutex> lock(mutex);
      if (!changed.wait_for(lock, limit, [&] { return destroyed; })) {
        watchdog_fired = true;
        ReleaseHolds(true);
      }
    });
    Destroy();
    {
      std::lock_guard<std::mutex> lock(mutex);
      destroyed = true;
      changed.notify_all();
    }
    watchdog.join();
    return !watchdog_fired;
  }
};

TEST_F(SpeakingTest, EventsAndEndsNameTheirOwnUtterance) {
  // The first utterance has two pieces; the second starts to be synthesized
  // only after the first piece's audio has been played, long after the
  // second "speak" was accepted.
  Send("speak:1:1:1:7:tone 9000 500");
  Send("speak:1:1:1:8:500");
  EXPECT_THAT(Received("busy"), ElementsAre("busy", "busy"));
  EXPECT_EQ(LastReply(), "busy");
  EXPECT_EQ(instance()->plugin()->last_utterance_id(), 8);
  ASSERT_TRUE(WaitFor("end:7", /*pump=*/true));
  ASSERT_TRUE(WaitFor("end:8", /*pump=*/true));
  // The second piece of utterance 7 starts at text position 0 again: the
  // session's word events only move forward, so it adds none.
  EXPECT_THAT(Received("event:"),
              ElementsAre("event:7:0.000000:0", "event:8:0.000000:0"));
  // Each utterance's events come before its end.
  const auto at = [this](const std::string& m) {
    return std::find(received_.begin(), received_.end(), m) - received_.begin();
  };
  const auto last_event_7 =
      std::find(received_.rbegin(), received_.rend(), "event:7:0.000000:0");
  EXPECT_LT(received_.rend() - last_event_7 - 1, at("end:7"));
  EXPECT_LT(at("event:8:0.000000:0"), at("end:8"));
  {
    std::lock_guard<std::mutex> lock(seen_mu);
    EXPECT_THAT(*SeenTexts(), ElementsAre("tone 9000 500", "500"));
  }
  Send("status");
  EXPECT_EQ(LastReply(), "idle");
}

TEST_F(SpeakingTest, EscapedColonReachesTheEngine) {
  Send("speak:2:0.5:1:3:Time\\: 10\\:30 and 700");
  ASSERT_TRUE(WaitFor("end:3", /*pump=*/true));
  std::lock_guard<std::mutex> lock(seen_mu);
  EXPECT_THAT(*SeenTexts(), ElementsAre("Time: 10:30 and 700"));
}

TEST_F(SpeakingTest, StopCutsTheUtteranceShort) {
  // Far more audio than the ring holds: the worker waits for room.
  Send("speak:1:1:1:4:400000");
  ASSERT_TRUE(PumpUntilHeard());
  Send("status");
  EXPECT_EQ(LastReply(), "busy");
  Send("stop");
  Send("status");
  EXPECT_EQ(LastReply(), "idle");
  // The stopped utterance still ends, and nothing of it plays after the
  // stop.
  ASSERT_TRUE(WaitFor("end:4", /*pump=*/true));
  for (int k = 0; k < 20; ++k) {
    for (int16_t s : Pump()) ASSERT_EQ(s, 0);
  }
  // Speaking works again.
  Send("speak:1:1:1:5:600");
  ASSERT_TRUE(WaitFor("end:5", /*pump=*/true));
}

TEST_F(SpeakingTest, StopServiceRefusesLaterSpeech) {
  Send("stopService");
  Send("status");
  EXPECT_EQ(LastReply(), "error");
  // Nothing would ever end it: the page hears "error", not "busy".
  Send("speak:1:1:1:6:500");
  EXPECT_EQ(LastReply(), "error");
  Send("stopService");
  Send("speak:1:1:1:7:500");
  EXPECT_EQ(LastReply(), "error");
  EXPECT_THAT(Received("busy"), IsEmpty());
  for (int k = 0; k < 20; ++k) Pump();
  platform_->main_loop()->RunUntilIdle();
  EXPECT_THAT(Received("end:"), IsEmpty());
  // A new start brings the same service back.
  Send("startService");
  EXPECT_EQ(LastReply(), "idle");
  Send("speak:1:1:1:9:500");
  ASSERT_TRUE(WaitFor("end:9", /*pump=*/true))
      << testing::PrintToString(received_);
}

// Page scripts in which "stop" and "stopService" meet speech in every
// state: every "speak" answered "busy" gets exactly one "end" (and "error"
// only the refused ones), and no "event" of an utterance comes after its
// "end". "@held" waits until the synthesis is held inside the engine, so
// that the stop that follows has to cancel it.
TEST_F(SpeakingTest, EveryAcceptedSpeakGetsOneFinalAnswer) {
  struct Case {
    std::string name;
    std::vector<std::string> script;
    int accepted;   // Speaks answered "busy".
    int refused;    // Speaks answered "error".
    int cancelled;  // Held syntheses that a cancellation ended.
    bool play_out;  // The last utterance is played to its end.
  };
  std::vector<Case> cases;
  {
    Case c{"speak x100 + stop",
           {"speak:1:1:1:1:300 hold", "@held"},
           100,
           0,
           1,
           false};
    for (int id = 2; id <= 100; ++id) {
      c.script.push_back("speak:1:1:1:" + std::to_string(id) + ":300");
    }
    c.script.push_back("stop");
    cases.push_back(c);
  }
  cases.push_back({"speak + stopService",
                   {"speak:1:1:1:101:300 hold", "@held", "stopService",
                    "speak:1:1:1:102:300", "startService"},
                   1,
                   1,
                   1,
                   false});
  cases.push_back({"speak x3 + stopService, nothing held",
                   {"speak:1:1:1:103:300", "speak:1:1:1:104:300 300",
                    "speak:1:1:1:105:300", "stopService", "startService"},
                   3,
                   0,
                   0,
                   false});
  {
    Case c{"stop/speak pairs", {}, 11, 0, 10, true};
    for (int id = 200; id < 210; ++id) {
      c.script.push_back("speak:1:1:1:" + std::to_string(id) + ":300 hold");
      c.script.push_back("@held");
      c.script.push_back("stop");
    }
    c.script.push_back("speak:1:1:1:210:2000");
    cases.push_back(c);
  }
  {
    // Texts that fail, some after a piece of audio, some at once, spoken
    // without waiting; the last one plays out.
    Case c{"speak x40 failing", {}, 41, 0, 0, true};
    for (int id = 400; id < 440; ++id) {
      c.script.push_back("speak:1:1:1:" + std::to_string(id) +
                         (id % 2 == 0 ? ":300 fail 300" : ":fail"));
    }
    c.script.push_back("speak:1:1:1:440:300");
    cases.push_back(c);
  }
  {
    // Failing texts cut short by a stop.
    Case c{"speak x40 failing + stop", {}, 40, 0, 0, false};
    for (int id = 500; id < 540; ++id) {
      c.script.push_back("speak:1:1:1:" + std::to_string(id) + ":300 fail");
    }
    c.script.push_back("stop");
    cases.push_back(c);
  }
  cases.push_back({"stop twice, then speak and stop",
                   {"stop", "stop", "speak:1:1:1:300:5000", "stop", "stop"},
                   1,
                   0,
                   0,
                   false});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    received_.clear();
    consumed_ = 0;
    const int cancelled_before = HoldsEndedByCancel();
    int holds = HoldsEntered();
    std::vector<std::string> ids;  // Of every speak, in order.
    for (const std::string& message : c.script) {
      if (message == "@held") {
        ++holds;
        ASSERT_TRUE(Eventually([&] { return HoldsEntered() == holds; }));
        continue;
      }
      if (message.compare(0, 6, "speak:") == 0) {
        const PageMessage speak = SplitPageMessage(message);
        ids.push_back(speak.args[3]);
      }
      const size_t before = received_.size();
      Send(message);
      if (message.compare(0, 6, "speak:") == 0) {
        // The direct answer of the speak: its first record that is not a
        // record of another thread.
        std::string answer;
        for (size_t k = before; k < received_.size() && answer.empty(); ++k) {
          if (received_[k] == "busy" || received_[k] == "error") {
            answer = received_[k];
          }
        }
        EXPECT_FALSE(answer.empty()) << message;
      }
    }
    if (c.play_out) {
      ASSERT_TRUE(WaitFor("end:" + ids.back(), /*pump=*/true));
    }
    platform_->main_loop()->RunUntilIdle();

    EXPECT_EQ(static_cast<int>(Received("busy").size()), c.accepted);
    EXPECT_EQ(static_cast<int>(Received("error").size()), c.refused);
    // Each held synthesis was ended by the cancellation (which the stop
    // does not wait for).
    EXPECT_TRUE(Eventually([&] {
      return HoldsEndedByCancel() - cancelled_before == c.cancelled;
    })) << HoldsEndedByCancel() - cancelled_before;
    int finals = 0;
    std::vector<std::string> ends_spoken;  // In the order of the speaks.
    for (const std::string& id : ids) {
      const std::string end = "end:" + id;
      const auto at = std::find(received_.begin(), received_.end(), end);
      const int ends =
          static_cast<int>(std::count(received_.begin(), received_.end(), end));
      EXPECT_LE(ends, 1) << id;
      finals += ends;
      if (ends > 0) ends_spoken.push_back(end);
      // Nothing of the utterance after its end.
      for (auto it = at; it != received_.end(); ++it) {
        EXPECT_NE(it->compare(0, 7 + id.size(), "event:" + id + ":"), 0)
            << id << ": " << *it;
      }
    }
    // The ends come in the order of the speaks.
    std::vector<std::string> ends_received;
    for (const std::string& record : received_) {
      if (record.compare(0, 4, "end:") == 0) ends_received.push_back(record);
    }
    EXPECT_EQ(ends_received, ends_spoken);
    // One final answer per speak: "end" for each accepted one, "error" for
    // each refused one.
    EXPECT_EQ(finals, c.accepted);
    EXPECT_EQ(finals + c.refused, static_cast<int>(ids.size()));
    Send("status");
    EXPECT_EQ(LastReply(), "idle") << testing::PrintToString(received_);
  }
}

TEST_F(SpeakingTest, ClosingThePageCancelsTheSynthesis) {
  const int entered = HoldsEntered();
  const int cancelled = HoldsEndedByCancel();
  Send("speak:1:1:1:4:300 hold");
  Send("speak:1:1:1:5:300");
  ASSERT_TRUE(Eventually([&] { return HoldsEntered() == entered + 1; }));
  // The instance goes while its synthesis is held inside the engine: the
  // plug-in cancels it instead of waiting for it.
  EXPECT_TRUE(DestroyWithinLimit(std::chrono::seconds(60)));
  EXPECT_TRUE(
      Eventually([&] { return HoldsEndedByCancel() == cancelled + 1; }));
}

TEST_F(SpeakingTest, ClosingThePageNeverWaitsForTheSynthesis) {
  // The synthesis is inside a step that does not notice the cancellation:
  // the page goes at once all the same, and what the worker uses goes once
  // the step is over. A watchdog lets the step go should closing wait for
  // it, so that the test fails instead of hanging.
  const int entered = StubbornEntered();
  const int left = StubbornLeft();
  Send("speak:1:1:1:4:300 stubborn 300");
  ASSERT_TRUE(Eventually([&] { return StubbornEntered() == entered + 1; }));
  EXPECT_TRUE(DestroyWithinLimit(std::chrono::seconds(20)))
      << "closing the page waited for the synthesis";
  EXPECT_EQ(StubbornLeft(), left);
  // The step ends; the closed page's service follows.
  ReleaseHolds(true);
  VeskTtsPlugin::WaitForClosedPages();
  EXPECT_EQ(StubbornLeft(), left + 1);
}

// Records of every thread reach the page in the order they happen: the "end"
// records of what a stop drops come before the "busy" of the speak sent
// right after it, both sent before the main loop ran again.
TEST_F(SpeakingTest, StopThenSpeakAnswersInTheOrderTheyHappen) {
  Send("speak:1:1:1:1:400000");  // Far more than the ring holds.
  Send("speak:1:1:1:2:300");
  ASSERT_TRUE(PumpUntilHeard());
  platform_->main_loop()->RunUntilIdle();
  received_.clear();
  platform_->SendMessageToInstance(instance_, tv::Var("stop"));
  platform_->SendMessageToInstance(instance_, tv::Var("speak:1:1:1:3:300"));
  platform_->main_loop()->RunUntilIdle();
  std::vector<std::string> answers;
  for (const std::string& m : received_) {
    if (m.compare(0, 6, "event:") != 0) answers.push_back(m);
  }
  EXPECT_THAT(answers, ElementsAre("end:1", "end:2", "busy"));
  ASSERT_TRUE(WaitFor("end:3", /*pump=*/true));
}

// The audio thread ends an utterance while a stop ends the next one: the
// audio thread is held at its post of "end:1" (the narrow window between
// taking the due end out of the ring and posting it), and the stop comes
// meanwhile. The ends still come in the order spoken. The hold is let go
// once the stop has returned or after a while (a stop that waits for the
// audio thread's end, as it should, cannot return before).
TEST_F(SpeakingTest, EndsComeInTheOrderSpokenWhicheverThreadEndsThem) {
  // Utterance 1 fits in the first output buffer; 2 fills the ring behind it.
  Send("speak:1:1:1:1:300");
  Send("speak:1:1:1:2:400000");
  ASSERT_TRUE(Eventually([] {
    std::lock_guard<std::mutex> lock(seen_mu);
    return SeenTexts()->size() == 2;
  }));
  platform_->main_loop()->RunUntilIdle();

  std::mutex mutex;
  std::condition_variable changed;
  bool audio_held = false;
  bool release = false;
  static thread_local bool hold_posts = false;
  platform_->main_loop()->set_post_observer_for_testing([&] {
    if (!hold_posts) return;
    hold_posts = false;
    std::unique_lock<std::mutex> lock(mutex);
    audio_held = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  });
  std::thread audio_thread([this] {
    hold_posts = true;
    std::vector<int16_t> samples;
    platform_->manual_audio().Pump(&samples);
    hold_posts = false;
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60),
                                 [&] { return audio_held; }));
  }
  std::atomic<bool> stop_returned{false};
  std::thread releaser([&] {
    for (int k = 0; k < 50 && !stop_returned.load(); ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
    changed.notify_all();
  });
  Send("stop");
  stop_returned.store(true);
  releaser.join();
  audio_thread.join();
  platform_->main_loop()->set_post_observer_for_testing(nullptr);
  platform_->main_loop()->RunUntilIdle();
  EXPECT_THAT(Received("end:"), ElementsAre("end:1", "end:2"));
  Send("status");
  EXPECT_EQ(LastReply(), "idle");
}

// "closeAudioChannel" with nothing queued cuts off what still plays, and
// ends it: every accepted speak gets its "end", and the page hears "idle"
// after it. Playback comes back with the next speak; a speak that finds
// the sound card unable to start again is refused with the card's record.
TEST_F(SpeakingTest, ClosingTheAudioChannelEndsWhatItCutsOff) {
  struct Case {
    std::string name;
    std::string text;
    bool synthesis_over;  // Only its audio is left, in the ring.
  };
  const Case cases[] = {
      {"still being synthesized", "400000", false},
      {"synthesized, waiting to be played", "300", true},
  };
  int id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    received_.clear();
    consumed_ = 0;
    const std::string end = "end:" + std::to_string(++id);
    Send("speak:1:1:1:" + std::to_string(id) + ":" + c.text);
    if (c.synthesis_over) {
      instance()->plugin()->service()->WaitUntilIdle();
    } else {
      ASSERT_TRUE(PumpUntilHeard());
    }
    Send("closeAudioChannel");
    EXPECT_THAT(Received("end:"), ElementsAre(end));
    Send("status");
    EXPECT_EQ(LastReply(), "idle");
    // Nothing plays until the next speak, which plays to its end.
    std::vector<int16_t> samples;
    EXPECT_FALSE(platform_->manual_audio().Pump(&samples));
    Send("speak:1:1:1:" + std::to_string(++id) + ":600");
    ASSERT_TRUE(WaitFor("end:" + std::to_string(id), /*pump=*/true));
  }
  // A sound card that cannot start again after the closing: the speak is
  // refused with the card's record (nothing would ever play it nor end
  // it), and the page goes on; once the card is back, the next speak plays.
  Send("closeAudioChannel");
  card_refuses_start_->store(true);
  received_.clear();
  consumed_ = 0;
  ::testing::internal::CaptureStderr();
  Send("speak:1:1:1:" + std::to_string(++id) + ":600");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(received_, ElementsAre("error"));
  EXPECT_THAT(base_logging::ErrorTexts(log), ElementsAre(kCardCannotStart))
      << log;
  Send("status");
  EXPECT_EQ(LastReply(), "idle");
  card_refuses_start_->store(false);
  Send("speak:1:1:1:" + std::to_string(++id) + ":600");
  EXPECT_EQ(LastReply(), "busy");
  ASSERT_TRUE(WaitFor("end:" + std::to_string(id), /*pump=*/true));
  EXPECT_THAT(Received("end:"), ElementsAre("end:" + std::to_string(id)));
}

// "status" answers "busy" until the last utterance's audio has been played
// and its "end" posted: "idle" always comes after the "end".
TEST_F(SpeakingTest, StatusIsBusyUntilTheLastEnd) {
  Send("speak:1:1:1:5:300");
  // The synthesis is over; the audio waits in the ring for the output.
  instance()->plugin()->service()->WaitUntilIdle();
  Send("status");
  EXPECT_EQ(LastReply(), "busy");
  // One output buffer per turn; the utterance takes one or two.
  for (int turns = 0; LastReply() != "idle"; ++turns) {
    ASSERT_EQ(LastReply(), "busy");
    ASSERT_LT(turns, 100) << "the utterance never ended";
    Pump();
    Send("status");
  }
  EXPECT_THAT(Received("end:"), ElementsAre("end:5"));
  const auto end = std::find(received_.begin(), received_.end(), "end:5");
  EXPECT_EQ(std::find(received_.begin(), end, "idle"), end);
}

// The first session of a page finds its heap pages resident: they were made
// ready on the thread that runs the session (the service's worker), and
// nothing gave them back since.
TEST_F(SpeakingTest, TheFirstSessionFindsItsHeapReady) {
  const int looks = [] {
    std::lock_guard<std::mutex> lock(TheHeapLook().mutex);
    return TheHeapLook().looks;
  }();
  Send("speak:1:1:1:6:heap 300");
  ASSERT_TRUE(WaitFor("end:6", /*pump=*/true));
  HeapLook& look = TheHeapLook();
  std::lock_guard<std::mutex> lock(look.mutex);
  ASSERT_EQ(look.looks, looks + 1);
  ASSERT_GT(look.pages, 0u);
#if defined(__GLIBC__) && !defined(TTS_OWN_ALLOCATOR)
  EXPECT_EQ(look.resident, look.pages);
#endif
}

TEST_F(SpeakingTest, TextAfterANulIsSpoken) {
  // The NUL separates two numbers like a blank: both pieces are spoken.
  Send(std::string("speak:1:1:1:5:700") + '\0' + "800");
  ASSERT_TRUE(WaitFor("end:5", /*pump=*/true));
  std::lock_guard<std::mutex> lock(seen_mu);
  EXPECT_THAT(*SeenTexts(), ElementsAre("700 800"));
}

// A page command for which no memory is to be had (a message of 64 MiB,
// which an address space with room for 16 MiB more cannot copy) is
// answered "error" with its record, and the page goes on: it answers and
// speaks as before. In a process of its own, whose heap holds no room
// that earlier tests left.
TEST_F(SpeakingTest, ACommandWithoutMemoryIsAnsweredAndThePageGoesOn) {
  if (test_support::kSanitizer) {
    GTEST_SKIP() << "the sanitizer's address space passes the limit";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // What the page did that it should not have, or nothing.
  const auto fault = [this]() -> std::string {
    const std::string text(64 << 20, 'a');
    const std::string kCommands[] = {
        "speak:1:1:1:5:" + text,
        "addMemoryFile:" + text + ":voice/more.txt:" + std::string(32, '0') +
            ":10",
    };
    int id = 10;
    for (const std::string& command : kCommands) {
      const std::string name = command.substr(0, command.find(':')) + ": ";
      received_.clear();
      consumed_ = 0;
      // The message is copied for the main loop before the limit.
      platform_->SendMessageToInstance(instance_, tv::Var(command));
      ::testing::internal::CaptureStderr();
      {
        AddressSpaceLimit limit(16 << 20);
        if (!limit.set()) return "no limit";
        platform_->main_loop()->RunUntilIdle();
      }
      const std::string log = ::testing::internal::GetCapturedStderr();
      if (received_ != std::vector<std::string>{"error"}) {
        return name + "answered " + testing::PrintToString(received_);
      }
      const std::vector<std::string> records = base_logging::ErrorTexts(log);
      if (records != std::vector<std::string>{
                         "No memory to be had for the page's command"}) {
        return name + "recorded " + testing::PrintToString(records);
      }
      Send("status");
      if (LastReply() != "idle") return name + "status " + LastReply();
      Send("speak:1:1:1:" + std::to_string(++id) + ":300");
      if (LastReply() != "busy") return name + "speak " + LastReply();
      if (!WaitFor("end:" + std::to_string(id), /*pump=*/true)) {
        return name + "no end";
      }
    }
    return "";
  };
  EXPECT_EXIT(
      {
        const std::string what = fault();
        std::fprintf(stderr, "%s\n", what.empty() ? "answered" : what.c_str());
        std::fflush(stderr);
        std::_Exit(what.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "answered");
}

// Each allocation of a command's handling refused in turn (bounds from
// nothing up to what the command takes, on the thread that handles it): the
// command is answered "error" with its record, and every other command its
// usual answer, each once and in the order sent, also when the commands in a
// row find no memory even for the answer held in store for that (its
// "error" then comes before the next command's answer). Nothing is kept of
// a refused command, and the page goes on: it answers and speaks as before.
// What the synthesis does meanwhile on its own thread is none of the
// command's: a speak is refused only by its own handling, and then never
// spoken; one accepted is spoken, with its records (its word event too,
// also when its synthesis is over before the speak is answered, the main
// thread held at the answer until then).
TEST_F(SpeakingTest, ACommandRefusedAtAnyAllocationIsAnsweredInItsTurn) {
  const struct {
    std::string command;               // "ID" stands for a speak's id
    std::vector<std::string> answers;  // when nothing is refused
    // Sent before and after each try, with every allocation at hand, and
    // its answers.
    std::string before;
    std::string after;
    std::vector<std::string> after_answers;
    // The records of the steps of the command that answer a want of
    // memory of their own, beside the command's.
    std::vector<std::string> own_records;
    // Its records when nothing is refused, a speech's aside.
    std::vector<std::string> records = {};
    // The command's answer waits until the synthesis is over.
    bool held = false;
  } kCases[] = {
      {"status", {"idle"}, "", "", {}, {}},
      {"speak:1:1:1:ID:300", {"busy"}, "", "", {}, {}},
      {"speak:1:1:1:ID:300", {"busy"}, "", "", {}, {}, {}, /*held=*/true},
      {"stop", {}, "", "", {}, {}},
      {"closeAudioChannel", {}, "", "", {}, {}},
      {"stopService", {}, "", "startService", {"idle"}, {}},
      {"startService",
       {"idle"},
       "stopService",
       "",
       {},
       {"No memory to be had for the audio device; playback is not started",
        "TTS Service unable to open audio output.",
        "TTS Service has no memory for the audio buffers of 4096 frames; the "
        "service is not started",
        "TTS Service has no memory for its sound cues; the service is not "
        "started",
        "Unable to create a thread: no memory to be had for it"}},
      {"addDataFile:" + Escape(server_->Url("voice/tone.pipeline")) +
           ":voice/tone.pipeline:" + Md5Hex(pipeline_) + ":" +
           std::to_string(pipeline_.size()),
       {"error"},
       "",
       "",
       {},
       {},
       {"Data files are already loaded; not queueing voice/tone.pipeline"}},
  };
  const std::string kNoMemory = "No memory to be had for the page's command";
  const std::string kOwed =
      "No memory to be had for the page's command; its \"error\" comes "
      "before the answers of the next one";
  // The speech's own record: the tone voice's words are none of the text's.
  const std::string kSpoken =
      "Nothing of the text of 3 bytes was spoken: its words were left out";
  bool hold_answer = false;
  platform_->main_loop()->set_post_observer_for_testing([&] {
    if (!hold_answer || !platform_->main_loop()->IsMainThread()) return;
    hold_answer = false;
    // Takes no memory: the command's bound is open on this thread.
    instance()->plugin()->service()->WaitUntilIdle();
  });
  int id = 100;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.command + (c.held ? " (held)" : ""));
    received_.clear();
    consumed_ = 0;
    std::vector<std::string> expected;  // the answers, in order
    std::vector<std::string> ends;      // those of the speaks accepted
    std::set<std::string> met;
    size_t seen;
    {
      std::lock_guard<std::mutex> lock(seen_mu);
      seen = SeenTexts()->size();
    }
    // The account of the try before: what it kept is given back once the
    // next try has run (a failed start's buffers, say, by the next start).
    std::unique_ptr<zovoru::LoadMemoryScope> before;
    for (int64_t bound = 0;; bound += 8) {
      if (!c.before.empty()) Send(c.before);
      std::string command = c.command;
      const std::string speak_id = std::to_string(++id);
      const bool speak = command.find(":ID:") != std::string::npos;
      if (speak) command.replace(command.find(":ID:"), 4, ":" + speak_id + ":");
      const tv::Var message(command);
      const size_t from = received_.size();
      ::testing::internal::CaptureStderr();
      auto scope = std::make_unique<zovoru::LoadMemoryScope>(
          zovoru::LoadBound::Fixed("the command", bound));
      hold_answer = c.held;
      instance()->HandleMessage(message);
      hold_answer = false;
      scope->Close();
      const bool refused = scope->refused();
      platform_->main_loop()->RunUntilIdle();
      if (speak && std::find(received_.begin() + from, received_.end(),
                             "busy") != received_.end()) {
        EXPECT_FALSE(refused) << bound << ": a refused speak was accepted";
        ends.push_back("end:" + speak_id);
        ASSERT_TRUE(WaitFor("end:" + speak_id, /*pump=*/true)) << bound;
        // Its word event, once, whenever its synthesis ran.
        EXPECT_EQ(Received("event:" + speak_id + ":").size(), 1u) << bound;
      }
      const std::string log = ::testing::internal::GetCapturedStderr();
      const std::vector<std::string> records = base_logging::ErrorTexts(log);
      if (refused) {
        expected.push_back("error");
        EXPECT_FALSE(records.empty()) << bound;
        for (const std::string& record : records) {
          EXPECT_TRUE(record == kNoMemory || record == kOwed ||
                      std::count(c.own_records.begin(), c.own_records.end(),
                                 record) > 0)
              << bound << ": " << record;
          met.insert(record);
        }
      } else {
        expected.insert(expected.end(), c.answers.begin(), c.answers.end());
        // Nothing was refused: the records are the command's usual ones,
        // and the speech's.
        std::vector<std::string> own;
        for (const std::string& record : records) {
          if (!speak || record != kSpoken) own.push_back(record);
        }
        EXPECT_EQ(own, c.records) << bound;
      }
      // Nothing of a refused command is kept but the answer held in store,
      // made again.
      if (before != nullptr) {
        EXPECT_LE(before->live_bytes(), 512) << bound;
      }
      before = std::move(scope);
      if (!c.after.empty()) Send(c.after);
      expected.insert(expected.end(), c.after_answers.begin(),
                      c.after_answers.end());
      if (!refused) break;
      ASSERT_LT(bound, 1 << 20) << "the command is refused at every bound";
    }
    // Every "error" still owed comes before the answer of the next command.
    Send("status");
    expected.push_back("idle");
    std::vector<std::string> answers;
    for (const std::string& m : received_) {
      if (m.compare(0, 6, "event:") != 0 && m.compare(0, 4, "end:") != 0) {
        answers.push_back(m);
      }
    }
    EXPECT_EQ(answers, expected);
    EXPECT_THAT(met, Contains(kNoMemory));
    // Two commands in a row without memory even for the answer in store.
    if (c.before.empty() && c.after.empty()) {
      EXPECT_THAT(met, Contains(kOwed));
    }
    // The page speaks as before.
    Send("speak:1:1:1:7:300");
    EXPECT_EQ(LastReply(), "busy");
    ASSERT_TRUE(WaitFor("end:7", /*pump=*/true));
    // Only the speaks accepted were spoken (the synthesis takes the texts
    // in the order spoken: the last one's end comes after every earlier
    // synthesis), each ended once.
    ends.push_back("end:7");
    EXPECT_EQ(Received("end:"), ends);
    std::lock_guard<std::mutex> lock(seen_mu);
    EXPECT_EQ(SeenTexts()->size() - seen, ends.size());
  }
  platform_->main_loop()->set_post_observer_for_testing(nullptr);
}

// Seeded random runs of commands, each handled with every allocation at
// hand, with none, or with a few bytes (runs of commands in a row without
// memory among them), against the plain model of their answers: a command
// that found no memory is answered "error", any other its usual answer,
// each once and in the order sent; a speak answered "busy" ends.
TEST_F(SpeakingTest,
       RunsOfCommandsWithoutMemoryAreAnsweredAsThePlainModelSays) {
  std::mt19937 random(115);
  int id = 1000;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    received_.clear();
    consumed_ = 0;
    std::vector<std::string> expected;
    std::vector<std::string> accepted;  // the ends due
    ::testing::internal::CaptureStderr();
    for (int step = 0; step < 30; ++step) {
      const int kind = std::uniform_int_distribution<int>(0, 2)(random);
      const std::string speak_id = std::to_string(++id);
      const std::string command = kind == 0 ? "status"
                                  : kind == 1
                                      ? "speak:1:1:1:" + speak_id + ":300"
                                      : "stop";
      const tv::Var message(command);
      const int memory = std::uniform_int_distribution<int>(0, 3)(random);
      bool refused = false;
      if (memory == 0) {
        instance()->HandleMessage(message);
      } else {
        zovoru::LoadMemoryScope scope(zovoru::LoadBound::Fixed(
            "the command", memory == 1 ? 0 : 64 * (memory - 1)));
        instance()->HandleMessage(message);
        refused = scope.refused();
      }
      platform_->main_loop()->RunUntilIdle();
      if (refused) {
        expected.push_back("error");
      } else if (kind == 0) {
        expected.push_back("status");  // "idle" or "busy"
      } else if (kind == 1) {
        expected.push_back("busy");
        accepted.push_back("end:" + speak_id);
      }
    }
    for (const std::string& end : accepted) {
      ASSERT_TRUE(WaitFor(end, /*pump=*/true)) << end;
    }
    Send("status");
    expected.push_back("idle");
    ::testing::internal::GetCapturedStderr();
    std::vector<std::string> answers;
    std::vector<std::string> ends;
    for (const std::string& m : received_) {
      if (m.compare(0, 4, "end:") == 0) {
        ends.push_back(m);
      } else if (m.compare(0, 6, "event:") != 0) {
        answers.push_back(m);
      }
    }
    ASSERT_EQ(answers.size(), expected.size())
        << testing::PrintToString(answers);
    for (size_t k = 0; k < answers.size(); ++k) {
      if (expected[k] == "status") {
        EXPECT_TRUE(answers[k] == "idle" || answers[k] == "busy") << k;
      } else {
        EXPECT_EQ(answers[k], expected[k]) << k;
      }
    }
    EXPECT_EQ(ends, accepted);
  }
}

// The word event of an utterance with each of its allocations refused in
// turn (bounds from nothing up to what it takes) on the synthesis thread,
// where the event is made and posted, or held while the speak is not yet
// answered (the main thread is held at the speak's answer until the event
// is made): the event is lost with its record, and the utterance goes on:
// all of its audio plays and its end comes, once; or, when the allocation
// refused was the synthesis's own, the record says what was spoken, and
// the end comes all the same. The held events follow the speak's answer
// taking no memory of the main thread: with none to be had there, none is
// lost.
TEST_F(SpeakingTest, AWordEventWithoutMemoryIsLostAndTheUtteranceGoesOn) {
  const std::string kPosted =
      "No memory to be had to post a message to the page; it is lost";
  const std::string kHeld =
      "No memory to be had to hold a message to the page; it is lost";
  const std::string kEvent =
      "No memory to be had for a word event of utterance ";
  const std::string kRest =
      "No memory to be had to speak the rest of the text of 8 bytes; its "
      "first 0.01 s of audio were spoken";
  // The tone voice's words are none of the text's.
  const std::string kNoWords =
      "Nothing of the text of 8 bytes was spoken: its words were left out";
  const struct {
    std::string name;
    bool held;          // the speak's answer waits for the event
    bool main_refuses;  // the main thread's allocations are the ones refused
    std::vector<std::string> records;  // met at some bound
  } kRoads[] = {
      {"posted at once", false, false, {kEvent, kPosted}},
      {"held until the speak is answered", true, false, {kEvent, kHeld}},
      {"following the speak's answer", true, true, {}},
  };
  LeanWindow& window = TheLeanWindow();
  int id = 100;
  for (const auto& road : kRoads) {
    SCOPED_TRACE(road.name);
    std::set<std::string> met;
    long clean_sounding = -1;
    zovoru::LoadMemoryScope* main_scope = nullptr;
    int64_t main_bound = 0;
    bool hold_answer = false;
    int closed_wanted = 0;
    platform_->main_loop()->set_post_observer_for_testing([&] {
      if (!hold_answer || !platform_->main_loop()->IsMainThread()) return;
      // The speak's answer, with the event made on the synthesis thread.
      hold_answer = false;
      {
        std::unique_lock<std::mutex> lock(window.mutex);
        window.changed.wait_for(lock, std::chrono::seconds(20),
                                [&] { return window.closed >= closed_wanted; });
      }
      if (road.main_refuses) {
        main_scope = new zovoru::LoadMemoryScope(
            zovoru::LoadBound::Fixed("the answer", main_bound));
      }
    });
    // From nothing up to a bound that refuses nothing; first a try that
    // refuses nothing, for what the utterance plays.
    for (int64_t bound = -8;; bound += 8) {
      const bool clean = bound < 0;
      {
        std::lock_guard<std::mutex> lock(window.mutex);
        window.bound = clean || road.main_refuses ? int64_t{1} << 40 : bound;
        closed_wanted = window.opened + 1;
        // Posted at once: the event is made once the speak is answered.
        window.answers_first = !road.held;
        window.answered = false;
      }
      main_bound = clean ? int64_t{1} << 40 : bound;
      received_.clear();
      consumed_ = 0;
      const std::string n = std::to_string(++id);
      const tv::Var speak("speak:1:1:1:" + n + ":lean 300");
      ::testing::internal::CaptureStderr();
      hold_answer = road.held;
      instance()->HandleMessage(speak);
      {
        std::lock_guard<std::mutex> lock(window.mutex);
        window.answered = true;
        window.changed.notify_all();
      }
      bool refused = false;
      if (main_scope != nullptr) {
        main_scope->Close();
        refused = main_scope->refused();
        delete main_scope;
        main_scope = nullptr;
      }
      long sounding = 0;
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (std::count(received_.begin(), received_.end(), "end:" + n) == 0 &&
             std::chrono::steady_clock::now() < deadline) {
        platform_->main_loop()->RunUntilIdle();
        for (int16_t sample : Pump()) sounding += sample != 0;
      }
      platform_->main_loop()->RunUntilIdle();
      {
        std::unique_lock<std::mutex> lock(window.mutex);
        ASSERT_TRUE(window.changed.wait_for(
            lock, std::chrono::seconds(60),
            [&] { return window.closed >= closed_wanted; }));
        if (!road.main_refuses) refused = window.refused;
      }
      const std::string log = ::testing::internal::GetCapturedStderr();
      SCOPED_TRACE("bound " + std::to_string(bound) + ": " + log);
      std::vector<std::string> answers;
      int events = 0;
      for (const std::string& m : received_) {
        if (m.compare(0, 6, "event:") == 0) {
          EXPECT_EQ(m, "event:" + n + ":0.000000:0");
          ++events;
        } else {
          answers.push_back(m);
        }
      }
      EXPECT_THAT(answers, ElementsAre("busy", "end:" + n));
      bool lost = false;
      bool cut = false;
      for (std::string record : base_logging::ErrorTexts(log)) {
        if (record == kEvent + n + "; it is lost") record = kEvent;
        EXPECT_TRUE(record == kPosted || record == kHeld || record == kEvent ||
                    record == kRest || record == kNoWords)
            << record;
        lost = lost || record == kPosted || record == kHeld || record == kEvent;
        cut = cut || record == kRest;
        met.insert(record);
      }
      // The event comes once, unless it was lost (or the synthesis ended
      // before it was made); a lost event ends nothing.
      if (lost) {
        EXPECT_EQ(events, 0);
        EXPECT_FALSE(cut);
      } else if (!cut) {
        EXPECT_EQ(events, 1);
      }
      EXPECT_LE(events, 1);
      if (clean) {
        clean_sounding = sounding;
        EXPECT_FALSE(lost || cut);
        continue;
      }
      if (road.main_refuses) {
        EXPECT_FALSE(lost);
        EXPECT_FALSE(refused) << "the main thread took memory for the event";
      }
      // A lost event takes nothing of the speech.
      if (!cut) {
        EXPECT_EQ(sounding, clean_sounding);
      }
      if (!refused) break;
      ASSERT_LT(bound, 1 << 20) << "the event is refused at every bound";
    }
    platform_->main_loop()->set_post_observer_for_testing(nullptr);
    {
      std::lock_guard<std::mutex> lock(window.mutex);
      window.answers_first = false;
    }
    for (const std::string& record : road.records) {
      EXPECT_THAT(met, Contains(record));
    }
  }
  // The page speaks as before, with the utterance's word event.
  received_.clear();
  consumed_ = 0;
  Send("speak:1:1:1:7:300");
  ASSERT_TRUE(WaitFor("end:7", /*pump=*/true));
  EXPECT_THAT(Received("event:"), ElementsAre("event:7:0.000000:0"));
}

TEST_F(SpeakingTest, TooLongATextIsRefusedAtOnce) {
  const size_t limit = VeskTtsPlugin::kMaxTextBytes;
  // At the limit: spoken (one long word that the voice ignores).
  Send("speak:1:1:1:6:" + std::string(limit, 'a'));
  EXPECT_EQ(LastReply(), "busy");
  ASSERT_TRUE(WaitFor("end:6", /*pump=*/true));
  // One byte more: refused at once, and nothing reaches the engine.
  ::testing::internal::CaptureStderr();
  Send("speak:1:1:1:7:" + std::string(limit + 1, 'a'));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("A text of " + std::to_string(limit + 1) +
                        " bytes is too long to speak"));
  EXPECT_EQ(LastReply(), "error");
  Send("status");
  EXPECT_EQ(LastReply(), "idle");
  for (int k = 0; k < 5; ++k) Pump();
  platform_->main_loop()->RunUntilIdle();
  EXPECT_THAT(Received("end:7"), IsEmpty());
  std::lock_guard<std::mutex> lock(seen_mu);
  EXPECT_EQ(SeenTexts()->size(), 1u);
}

// A speak with more fields than it takes is refused however many there
// are, and the page goes on.
TEST_F(SpeakingTest, SpeakWithMillionsOfEmptyFieldsIsRefused) {
  for (const size_t colons : {size_t{1}, size_t{1} << 20, size_t{16} << 20}) {
    SCOPED_TRACE(colons);
    Send("speak:1:1:1:9:500" + std::string(colons, ':'));
    EXPECT_EQ(LastReply(), "error");
  }
  Send("speak:1:1:1:10:500");
  ASSERT_TRUE(WaitFor("end:10", /*pump=*/true));
  EXPECT_THAT(Received("end:"), ElementsAre("end:10"));
  std::lock_guard<std::mutex> lock(seen_mu);
  EXPECT_THAT(*SeenTexts(), ElementsAre("500"));
}

// Every id that a record can hold comes back as it was sent; one beyond
// that range would come back as another id (all of them as the same one),
// so it is refused with "error" and a record that says why.
TEST_F(SpeakingTest, UtteranceIdsComeBackAsSentOrAreRefused) {
  for (const std::string id : {"2147483647", "-2147483648", "0"}) {
    SCOPED_TRACE(id);
    Send("speak:1:1:1:" + id + ":500");
    EXPECT_EQ(LastReply(), "busy");
    ASSERT_TRUE(WaitFor("end:" + id, /*pump=*/true));
    EXPECT_THAT(Received("event:"), Contains("event:" + id + ":0.000000:0"));
  }
  for (const std::string id :
       {"2147483648", "4294967297", "-2147483649", "99999999999999999999"}) {
    SCOPED_TRACE(id);
    ::testing::internal::CaptureStderr();
    Send("speak:1:1:1:" + id + ":500");
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("An utterance id outside -2147483648 to 2147483647 "
                          "cannot come back in its records; the speak is "
                          "refused"));
    EXPECT_EQ(LastReply(), "error");
  }
  Send("status");
  EXPECT_EQ(LastReply(), "idle");
  for (int k = 0; k < 5; ++k) Pump();
  platform_->main_loop()->RunUntilIdle();
  EXPECT_THAT(Received("end:"),
              ElementsAre("end:2147483647", "end:-2147483648", "end:0"));
  std::lock_guard<std::mutex> lock(seen_mu);
  EXPECT_EQ(SeenTexts()->size(), 3u);
}

// A careless page: a voice that does not start for a wrong pipeline path or
// a wrong (but duly registered) file. Until the service has started, the
// page mends it: a new pipeline path is used by the next start, and a file
// registered again is loaded anew by it, in place of the old one in the
// in-memory file table. Each step is answered as it should be, and the voice
// then speaks.
TEST_F(HostTest, CarelessPageMendsItsVoiceUntilItStarts) {
  const std::string good = pipeline_;
  const std::string cut = good.substr(0, good.size() / 2);
  const std::string good_tail =
      ":" + Md5Hex(good) + ":" + std::to_string(good.size());
  const auto url = [this](const char* path) {
    return Escape(server_->Url(path));
  };
  struct Step {
    std::string message;
    std::vector<std::string> answers;  // percent records left out
  };
  const struct {
    const char* name;
    bool cut_pipeline;  // registered with the cut file's own digest and size
    std::string typo;   // a pipeline path set after the registrations
    std::string record;
    std::vector<Step> mends;
  } kCases[] = {
      {"pipeline path with a typo",
       false,
       "voice/tone.pipline",
       "Failed to open pipeline file \"voice/tone.pipline\"",
       {{"setPipelineFileAndPrefix:voice/tone.pipeline:voice", {}},
        {"startService", {"idle"}}}},
      {"typo mended with another typo first",
       false,
       "voice/tone.pipline",
       "Failed to open pipeline file \"voice/tone.pipline\"",
       {{"setPipelineFileAndPrefix:voice/tone.pipelin:voice", {}},
        {"startService", {"error"}},
        {"setPipelineFileAndPrefix:voice/tone.pipeline:voice", {}},
        {"startService", {"idle"}}}},
      {"typo mended by registering the file under it",
       false,
       "voice/tone.pipline",
       "Failed to open pipeline file \"voice/tone.pipline\"",
       {{"addDataFile:" + url("voice/tone.pipeline") + ":voice/tone.pipline" +
             good_tail,
         {}},
        {"startService", {"loading", "idle"}}}},
      {"cut pipeline registered again",
       true,
       "",
       "Failed to load pipeline file \"voice/tone.pipeline\"",
       {{"addDataFile:" + url("voice/tone.pipeline") + ":voice/tone.pipeline" +
             good_tail,
         {}},
        {"startService", {"loading", "idle"}}}},
      {"cut pipeline registered again as a memory file",
       true,
       "",
       "Failed to load pipeline file \"voice/tone.pipeline\"",
       {{"addMemoryFile:" + url("voice/tone.pipeline") +
             ":voice/tone.pipeline" + good_tail,
         {}},
        {"startService", {"loading", "idle"}}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Destroy();
    VeskTtsPlugin::WaitForClosedPages();
    zovoru::tts::VeskMemoryFileResource::ClearForTesting();
    received_.clear();
    consumed_ = 0;
    WriteFile(voice_dir_ + "/voice/tone.pipeline", c.cut_pipeline ? cut : good);
    Create();
    if (c.cut_pipeline) {
      RegisterVoice(Md5Hex(cut), static_cast<int64>(cut.size()));
    } else {
      RegisterVoice();
    }
    if (!c.typo.empty()) Send("setPipelineFileAndPrefix:" + c.typo + ":voice");
    ::testing::internal::CaptureStderr();
    Send("startService");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(LastReply(), "error");
    EXPECT_THAT(log, HasSubstr(c.record));
    Send("status");
    EXPECT_EQ(LastReply(), "error");

    // A file of the voice as opened before the mend (by another page, say)
    // keeps its bytes.
    std::unique_ptr<zovoru::tts::FileResource> opened(
        zovoru::tts::VeskMemoryFileResource::Create("voice/extra/notes.txt",
                                                    0));
    ASSERT_NE(opened, nullptr);

    WriteFile(voice_dir_ + "/voice/tone.pipeline", good);
    for (const Step& step : c.mends) {
      SCOPED_TRACE(step.message);
      const size_t before = received_.size();
      Send(step.message);
      std::vector<std::string> answers;
      for (size_t k = before; k < received_.size(); ++k) {
        if (received_[k].compare(0, 8, "percent:") != 0) {
          answers.push_back(received_[k]);
        }
      }
      EXPECT_EQ(answers, step.answers);
    }
    // The table holds the voice once, with the file as mended.
    std::unique_ptr<zovoru::tts::FileResource> file(
        zovoru::tts::VeskMemoryFileResource::Create("voice/tone.pipeline", 0));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(std::string(file->Data(), file->Size()) == good);
    EXPECT_LE(zovoru::tts::VeskMemoryFileResource::FileCount(), 5);
    EXPECT_EQ(std::string(opened->Data(), opened->Size()), "tone voice");
    consumed_ = received_.size();
    Send("speak:1:1:1:1:500");
    EXPECT_TRUE(WaitFor("end:1", /*pump=*/true));
  }
}

// A page that drops its voice's files and adds them back, as data or memory
// files, in any order and as often as it likes, with failed starts between
// (the voice incomplete): once its two files are registered again the
// voice starts and speaks. The first case is the shortest such page; the
// others are seeded random sequences.
TEST_F(HostTest, DroppedAndAddedBackFilesLeaveAVoiceThatStartsAndSpeaks) {
  WriteFile(voice_dir_ + "/voice/spare.bin", "spare bytes");
  const std::vector<std::string> paths = {
      "voice/tone.pipeline", "voice/extra.zvoice", "voice/spare.bin"};
  const auto add = [this](const std::string& path, bool memory) {
    const std::string bytes = ReadFile(voice_dir_ + "/" + path);
    return std::string(memory ? "addMemoryFile:" : "addDataFile:") +
           Escape(server_->Url(path)) + ":" + path + ":" + Md5Hex(bytes) + ":" +
           std::to_string(bytes.size());
  };
  for (const uint32 seed : {0u, 1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    Destroy();
    VeskTtsPlugin::WaitForClosedPages();
    zovoru::tts::VeskMemoryFileResource::ClearForTesting();
    received_.clear();
    consumed_ = 0;
    Create();
    RegisterVoice();
    std::vector<std::string> sequence;
    if (seed == 0) {
      // Dropped, added back, dropped again, added back.
      sequence = {"removeDataFile:" + paths[0], add(paths[0], false),
                  "removeDataFile:" + paths[0], add(paths[0], false),
                  "removeDataFile:" + paths[1], add(paths[1], true),
                  "removeDataFile:" + paths[1], add(paths[1], false)};
    } else {
      std::mt19937 random(seed);
      for (int k = 0; k < 300; ++k) {
        const std::string& path = paths[random() % paths.size()];
        switch (random() % 4) {
          case 0:
          case 1:
            sequence.push_back("removeDataFile:" + path);
            break;
          case 2:
            sequence.push_back(add(path, /*memory=*/random() % 2 == 0));
            break;
          default:
            // A start while the voice may lack a file.
            sequence.push_back("startService");
            break;
        }
      }
    }
    // Which of the files are registered: a start without the pipeline
    // fails, and the page goes on mending its voice (the tone voice reads
    // nothing of its archive).
    std::vector<bool> registered(paths.size(), false);
    registered[0] = registered[1] = true;
    ::testing::internal::CaptureStderr();
    for (const std::string& message : sequence) {
      if (message == "startService" && registered[0]) continue;
      const size_t before = received_.size();
      Send(message);
      for (size_t p = 0; p < paths.size(); ++p) {
        if (message == "removeDataFile:" + paths[p]) registered[p] = false;
        if (message.find(":" + paths[p] + ":") != std::string::npos &&
            message.compare(0, 3, "add") == 0) {
          registered[p] = true;
        }
      }
      std::vector<std::string> answers;
      for (size_t k = before; k < received_.size(); ++k) {
        if (received_[k].compare(0, 8, "percent:") != 0) {
          answers.push_back(received_[k]);
        }
      }
      if (message == "startService") {
        ASSERT_FALSE(answers.empty()) << message;
        EXPECT_EQ(answers.back(), "error") << message;
      } else {
        EXPECT_THAT(answers, IsEmpty()) << message;
      }
    }
    for (size_t p = 0; p < 2; ++p) {
      if (!registered[p]) Send(add(paths[p], /*memory=*/false));
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    consumed_ = received_.size();
    Send("startService");
    ASSERT_EQ(LastReply(), "idle") << log;
    std::unique_ptr<zovoru::tts::FileResource> file(
        zovoru::tts::VeskMemoryFileResource::Create("voice/tone.pipeline", 0));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(std::string(file->Data(), file->Size()) == pipeline_);
    Send("speak:1:1:1:1:500");
    EXPECT_TRUE(WaitFor("end:1", /*pump=*/true));
  }
}

// A page that plays into a WAV file (as the page program does) keeps in it
// all it played, across a stopService and a new startService, once or
// several times: each part's audio as a page that speaks only it plays it,
// back to back, under a header that counts it all.
TEST_F(HostTest, TheWavFileKeepsAllThePagePlayedAcrossRestarts) {
  const std::string wav_path = dir_ + "/out.wav";
  const std::vector<std::string> texts = {"3000", "700 1500", "4100"};
  // A new page that plays into a new file and speaks `parts`, starting its
  // service again before each after the first; the file's bytes.
  const auto play = [&](const std::vector<std::string>& parts) {
    Destroy();
    VeskTtsPlugin::WaitForClosedPages();
    zovoru::tts::VeskMemoryFileResource::ClearForTesting();
    received_.clear();
    consumed_ = 0;
    platform_->set_audio_device_factory(tv::WavFileAudioDevice::Factory(
        wav_path, tv::WavFileAudioDevice::Pacing::kAsFastAsPossible));
    Create();
    RegisterVoice();
    for (size_t k = 0; k < parts.size(); ++k) {
      const std::string id = std::to_string(k + 1);
      if (k > 0) Send("stopService");
      Send("startService");
      EXPECT_TRUE(WaitFor("idle"));
      Send("speak:1:1:1:" + id + ":" + parts[k]);
      EXPECT_TRUE(WaitFor("end:" + id));
    }
    Destroy();
    platform_->set_audio_device_factory(platform_->manual_audio().Factory());
    return ReadFile(wav_path);
  };
  std::vector<std::string> alone;
  for (const std::string& text : texts) {
    const std::string wav = play({text});
    ASSERT_GT(wav.size(), 44u);
    alone.push_back(wav.substr(44));
  }
  const auto le32 = [](const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
      value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
  };
  for (size_t parts = 2; parts <= texts.size(); ++parts) {
    SCOPED_TRACE(parts);
    std::string expected;
    for (size_t k = 0; k < parts; ++k) expected += alone[k];
    const std::string wav =
        play(std::vector<std::string>(texts.begin(), texts.begin() + parts));
    ASSERT_EQ(wav.size(), 44 + expected.size());
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(wav, 4), 36 + expected.size());
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(le32(wav, 40), expected.size());
    EXPECT_TRUE(wav.substr(44) == expected);
  }
}

// What the process holds: the heap's blocks in use, and the mappings of
// files under `root` (the cached files that a load maps).
struct HeldBytes {
  int64 heap = 0;
  int64 mapped = 0;
};

HeldBytes HeldNow(const std::string& root) {
  HeldBytes held;
  const struct mallinfo2 info = mallinfo2();
  held.heap = static_cast<int64>(info.uordblks + info.hblkhd);
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t path = line.find('/');
    if (path == std::string::npos || line.compare(path, root.size(), root)) {
      continue;
    }
    uint64_t from = 0, to = 0;
    if (sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64, &from, &to) == 2) {
      held.mapped += static_cast<int64>(to - from);
    }
  }
  return held;
}

// A page whose start loaded its files and then failed (a pipeline path with
// a typo, a pipeline refused by its load bound, a stopService during the
// load) registers its files again and starts again, 20 times over: the
// process holds what one load holds, whether the voice's large file is a
// memory file, a data file mapped from the cache or an archive's member;
// then the mended voice speaks. A small bound keeps the refused pipeline
// small.
TEST_F(HostTest, RetriedStartsHoldWhatOneLoadHolds) {
  zovoru::ScopedLoadBoundForTesting small(1 << 20, 8, int64_t{256} << 20);
  constexpr int64 kBig = int64{16} << 20;
  // Bytes that do not compress: the archive inflates within its own bound.
  std::string big(static_cast<size_t>(kBig), '\0');
  std::mt19937 random(88);
  for (char& c : big) c = static_cast<char>(random());
  WriteFile(voice_dir_ + "/voice/big.bin", big);
  const std::string big_archive =
      MakeZip(voice_dir_ + "/voice/big.zvoice", {{"big.bin", big}});
  const std::string tone_pipeline = pipeline_;
  vrella::PipelineDef def;
  ASSERT_TRUE(vrella::ParseTextProto(tone_pipeline, &def, nullptr));
  vrella::ResourceDef* other = def.add_resource();
  other->set_name("unused");
  other->set_classname("VoiceParams");
  auto* sources = other->mutable_params()->MutableExtension(
      zovoru::tts::TreeMapConfigResourceParams::id);
  for (int i = 0; i < 500000; ++i) sources->add_data_sources();
  const std::string refused_pipeline = def.SerializeAsString();

  const auto registration = [this](const char* command, const char* path,
                                   const std::string& bytes) {
    return std::string(command) + ":" + Escape(server_->Url(path)) + ":" +
           path + ":" + Md5Hex(bytes) + ":" + std::to_string(bytes.size());
  };
  const struct {
    const char* name;
    std::string registration;
  } kFiles[] = {
      {"memory file", registration("addMemoryFile", "voice/big.bin", big)},
      {"data file", registration("addDataFile", "voice/big.bin", big)},
      {"archive", registration("addDataFile", "voice/big.zvoice", big_archive)},
  };
  enum Shape { kTypo, kRefused, kStopped };
  const struct {
    const char* name;
    Shape shape;
  } kShapes[] = {{"typo", kTypo}, {"refused", kRefused}, {"stopped", kStopped}};
  for (const auto& shape : kShapes) {
    for (const auto& file : kFiles) {
      SCOPED_TRACE(std::string(shape.name) + ", " + file.name);
      Destroy();
      VeskTtsPlugin::WaitForClosedPages();
      zovoru::tts::VeskMemoryFileResource::ClearForTesting();
      received_.clear();
      consumed_ = 0;
      pipeline_ = shape.shape == kRefused ? refused_pipeline : tone_pipeline;
      WriteFile(voice_dir_ + "/voice/tone.pipeline", pipeline_);
      Create();
      // The cache's folder as the process's mappings name it.
      const std::string cache =
          std::filesystem::weakly_canonical(dir_ + "/fs").string() + "/";
      HeldBytes first;
      for (int retry = 0; retry < 20; ++retry) {
        RegisterVoice();
        Send(file.registration);
        if (shape.shape == kTypo) {
          Send("setPipelineFileAndPrefix:voice/tone.pipline:voice");
        }
        ::testing::internal::CaptureStderr();
        if (shape.shape == kStopped) {
          platform_->SendMessageToInstance(instance_, tv::Var("startService"));
          platform_->SendMessageToInstance(instance_, tv::Var("stopService"));
          platform_->main_loop()->RunUntilIdle();
        } else {
          Send("startService");
        }
        ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(LastReply(), "error") << retry;
        // From the third on: the transfer threads have started by then.
        if (retry == 2) first = HeldNow(cache);
      }
      // Less than one more copy of the refused definition, the smallest
      // file that a start reads here: a file kept a retry would hold 17.
      const HeldBytes last = HeldNow(cache);
      const auto least = static_cast<int64>(refused_pipeline.size());
      EXPECT_LT(last.heap - first.heap, least);
      EXPECT_LT(last.mapped - first.mapped, least);

      pipeline_ = tone_pipeline;
      WriteFile(voice_dir_ + "/voice/tone.pipeline", pipeline_);
      RegisterVoice();
      Send(file.registration);
      ::testing::internal::CaptureStderr();
      Send("startService");
      const std::string log = ::testing::internal::GetCapturedStderr();
      ASSERT_EQ(LastReply(), "idle") << log;
      Send("speak:1:1:1:1:500");
      EXPECT_TRUE(WaitFor("end:1", /*pump=*/true));
    }
  }
  pipeline_ = tone_pipeline;
}

// Pages opened and closed one after another in one process (a page that
// is reloaded, say), each closed after its voice spoke or after a start that
// failed: a closed page's files leave the in-memory file table and their
// bytes are freed once its service is gone, so the 40th page starts as the
// first did and the process holds what one page holds.
TEST_F(HostTest, ClosedPagesFreeTheirFiles) {
  constexpr int64 kBig = int64{4} << 20;
  std::string big(static_cast<size_t>(kBig), '\0');
  std::mt19937 random(40);
  for (char& c : big) c = static_cast<char>(random());
  WriteFile(voice_dir_ + "/voice/big.bin", big);
  const std::string big_file =
      "addMemoryFile:" + Escape(server_->Url("voice/big.bin")) +
      ":voice/big.bin:" + Md5Hex(big) + ":" + std::to_string(big.size());
  const std::string cache =
      std::filesystem::weakly_canonical(dir_ + "/fs").string() + "/";
  HeldBytes first;
  for (int page = 0; page < 40; ++page) {
    SCOPED_TRACE(page);
    Destroy();
    VeskTtsPlugin::WaitForClosedPages();
    received_.clear();
    consumed_ = 0;
    // From the fifth on: the transfer threads have started by then.
    if (page == 4) first = HeldNow(cache);
    Create();
    RegisterVoice();
    Send(big_file);
    const bool fails = page % 2 == 1;
    if (fails) Send("setPipelineFileAndPrefix:voice/tone.pipline:voice");
    ::testing::internal::CaptureStderr();
    Send("startService");
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(LastReply(), fails ? "error" : "idle");
    EXPECT_EQ(zovoru::tts::VeskMemoryFileResource::FileCount(), 4);
    if (!fails) {
      Send("speak:1:1:1:1:500");
      EXPECT_TRUE(WaitFor("end:1", /*pump=*/true));
    }
  }
  Destroy();
  VeskTtsPlugin::WaitForClosedPages();
  EXPECT_EQ(zovoru::tts::VeskMemoryFileResource::FileCount(), 0);
  const HeldBytes last = HeldNow(cache);
  EXPECT_LT(last.heap - first.heap, kBig);
  EXPECT_LT(last.mapped - first.mapped, kBig);
}

// A page closed while memory is short, each allocation of its close
// refused in turn (from nothing up to what the close takes), while one of
// its voice's files is read elsewhere (opened through the in-memory file
// table): a page that speaks, whose service goes without a thread of its
// own to wait for its worker on, and a page whose voice never started. The
// close ends, with the record of what it had no memory for; the files that
// may still be read keep their bytes, and none of the closed page's files
// is left in the table, where it would stand for the next page's own. The
// next page starts the voice and speaks.
TEST_F(HostTest, APageClosedWithoutMemoryLeavesNothingOfItsVoiceInTheTable) {
  const std::string kNoThread =
      "No thread to release the closed page's "
      "service on (";
  const std::string kKept =
      "No memory to be had to free the closed page's files; they are kept";
  const struct {
    std::string name;
    bool started;
    std::string record;  // met at some bound
  } kPages[] = {
      {"speaking", true, kNoThread},
      {"a voice that never started", false, kKept},
  };
  // The test voice's record of its holds, which a cancellation reads, is
  // the test's own: made before any close.
  TheHolds();
  for (const auto& page : kPages) {
    SCOPED_TRACE(page.name);
    std::set<std::string> met;
    for (int64_t bound = 0;; bound += 8) {
      Create();
      RegisterVoice();
      if (!page.started) {
        Send("setPipelineFileAndPrefix:voice/tone.pipline:voice");
      }
      ::testing::internal::CaptureStderr();
      Send("startService");
      ::testing::internal::GetCapturedStderr();
      ASSERT_EQ(LastReply(), page.started ? "idle" : "error");
      if (page.started) {
        Send("speak:1:1:1:1:400000");
        ASSERT_TRUE(PumpUntilHeard());
      }
      std::unique_ptr<zovoru::tts::FileResource> opened(
          zovoru::tts::VeskMemoryFileResource::Create("voice/extra/notes.txt",
                                                      0));
      ASSERT_NE(opened, nullptr);
      ::testing::internal::CaptureStderr();
      bool refused = false;
      {
        zovoru::LoadMemoryScope scope(
            zovoru::LoadBound::Fixed("the close", bound));
        platform_->DestroyInstance(instance_);
        refused = scope.refused();
      }
      instance_ = 0;
      platform_->main_loop()->RunUntilIdle();
      VeskTtsPlugin::WaitForClosedPages();
      const std::string log = ::testing::internal::GetCapturedStderr();
      SCOPED_TRACE("bound " + std::to_string(bound) + ": " + log);
      for (std::string record : base_logging::ErrorTexts(log)) {
        if (record.compare(0, kNoThread.size(), kNoThread) == 0) {
          record = kNoThread;
        }
        EXPECT_TRUE(record == kNoThread || record == kKept) << record;
        met.insert(record);
      }
      EXPECT_EQ(std::string(opened->Data(), opened->Size()), "tone voice");
      EXPECT_EQ(zovoru::tts::VeskMemoryFileResource::FileCount(), 0);
      // The next page.
      received_.clear();
      consumed_ = 0;
      Create();
      RegisterVoice();
      Send("startService");
      ASSERT_EQ(LastReply(), "idle");
      Send("speak:1:1:1:2:300");
      ASSERT_TRUE(WaitFor("end:2", /*pump=*/true));
      Destroy();
      VeskTtsPlugin::WaitForClosedPages();
      received_.clear();
      consumed_ = 0;
      if (!refused) break;
      ASSERT_LT(bound, 1 << 20) << "the close is refused at every bound";
    }
    EXPECT_THAT(met, Contains(page.record));
  }
}

// A start from the cache whose allocations on the main thread, but for the
// loader's run (which its own bound holds), are refused past a bound, from
// "loading" to the start's final answer, at bounds from nothing up to what
// the start takes: the loader's steps, the service made for the voice, its
// start. The start is answered once, "error" with the record of what found
// no memory, or "idle"; a failed start leaves none of its files in the
// in-memory file table, and the next start loads the voice and speaks.
TEST_F(HostTest, AStartWithoutMemoryIsAnsweredOnceAndTheNextOneSpeaks) {
  const std::string kService =
      "No memory to be had for the service of the voice; it is not started";
  const std::string kFiles =
      "No memory to be had for the voice's files; nothing is loaded";
  // The voice's archive is unpacked on a thread of its own.
  const std::string kNoUnpacking =
      "No thread to unpack the archive voice/extra.zvoice on (no memory); "
      "nothing is loaded";
  const std::vector<std::string> kRecords = {
      kService,
      kFiles,
      kNoUnpacking,
      "No memory to be had for the audio device; playback is not started",
      "TTS Service unable to open audio output.",
      "TTS Service has no memory for the audio buffers of 16384 frames; the "
      "service is not started",
      "TTS Service has no memory for its sound cues; the service is not "
      "started",
      "Unable to create a thread: no memory to be had for it",
  };
  // The cache, filled.
  Create();
  RegisterVoice();
  Send("startService");
  ASSERT_EQ(LastReply(), "idle");
  std::set<std::string> met;
  zovoru::LoadMemoryScope* window = nullptr;
  bool open_at_loading = false;
  int64_t window_bound = 0;
  bool refused = false;
  // The page's own record of what it hears takes no memory in the window.
  received_.reserve(1024);
  platform_->set_page_message_handler([&](TV_Instance, const tv::Var& message) {
    const std::string text = message.AsString();
    if (window != nullptr && (text == "idle" || text == "error") &&
        zovoru::LoadMemoryScope::Current() == window) {
      window->Close();
      refused = window->refused();
      delete window;
      window = nullptr;
    }
    received_.push_back(text);
    // The start's run goes on in the window.
    if (text == "loading" && open_at_loading) {
      open_at_loading = false;
      window = new zovoru::LoadMemoryScope(
          zovoru::LoadBound::Fixed("the start", window_bound));
    }
  });
  for (int64_t bound = 0;; bound += bound < 8192 ? 8 : 1024) {
    window_bound = bound;
    Destroy();
    StartPageOverTheCache(nullptr, /*run_start=*/false);
    ::testing::internal::CaptureStderr();
    open_at_loading = true;
    platform_->main_loop()->RunUntilIdle();
    ASSERT_EQ(window, nullptr) << "the start was never answered";
    const std::string log = ::testing::internal::GetCapturedStderr();
    SCOPED_TRACE("bound " + std::to_string(bound) + ": " + log);
    EXPECT_THAT(received_, ElementsAre("loading", refused ? "error" : "idle"));
    bool not_loaded = false;
    for (const std::string& record : base_logging::ErrorTexts(log)) {
      EXPECT_THAT(kRecords, Contains(record));
      met.insert(record);
      not_loaded = not_loaded || record == kService || record == kFiles ||
                   record == kNoUnpacking;
    }
    if (!refused) break;
    EXPECT_FALSE(base_logging::ErrorTexts(log).empty());
    // The voice's files are in the table once the service is made (and
    // stay for the next start, which starts the service again).
    if (not_loaded) {
      EXPECT_EQ(zovoru::tts::VeskMemoryFileResource::FileCount(), 0);
    }
    // The next start.
    received_.clear();
    Send("startService");
    if (not_loaded) {
      EXPECT_THAT(received_, ElementsAre("loading", "idle"));
    } else {
      EXPECT_THAT(received_, ElementsAre("idle"));
    }
    Send("speak:1:1:1:1:300");
    ASSERT_TRUE(WaitFor("end:1", /*pump=*/true));
    ASSERT_LT(bound, 1 << 20) << "the start is refused at every bound";
  }
  EXPECT_THAT(met, Contains(kService));
  EXPECT_THAT(met, Contains(kFiles));
}

TEST_F(HostTest, PipelineWithoutVoiceDescriptionIsAFailedStart) {
  // A pipeline that builds but describes no voice.
  pipeline_ =
      "stream { name: \"input\" classname: \"CopyStream\" }\n"
      "stream { name: \"controller_events\" classname: "
      "\"TestToneEventStream\" }\n"
      "connect { from: \"input\" to: \"controller_events\" }\n";
  WriteFile(voice_dir_ + "/voice/tone.pipeline", pipeline_);
  Create();
  RegisterVoice();
  ::testing::internal::CaptureStderr();
  Send("startService");
  const bool failed = WaitFor("error");
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(failed) << testing::PrintToString(received_);
  EXPECT_THAT(log, HasSubstr("The pipeline has no voice description"));
  // The plug-in lives on; what needs the service says "error".
  Send("speak:1:1:1:1:500");
  EXPECT_EQ(LastReply(), "error");
  Send("status");
  EXPECT_EQ(LastReply(), "error");
  EXPECT_THAT(Received("busy"), IsEmpty());
}

TEST_F(HostTest, StartBeforeAnyFileIsAFailedStart) {
  Create();
  ::testing::internal::CaptureStderr();
  Send("startService");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(received_, ElementsAre("error"));
  EXPECT_THAT(log, HasSubstr("No data file registered"));
  Send("status");
  EXPECT_THAT(received_, ElementsAre("error", "error"));
  // Files registered afterwards are taken, and the next start loads them.
  RegisterVoice();
  EXPECT_THAT(received_, ElementsAre("error", "error"));
  Send("startService");
  ASSERT_TRUE(WaitFor("idle")) << testing::PrintToString(received_);
  Send("speak:1:1:1:3:700");
  ASSERT_TRUE(WaitFor("end:3", /*pump=*/true));
}

// Voices that would load "idle" and then answer every "speak" with "busy"
// and "end" without any audio: refused when the service starts.
TEST_F(HostTest, VoiceThatCanNeverSpeakIsAFailedStart) {
  const std::string voice_params = R"(
resource {
  name: "voice_params"
  classname: "VoiceParams"
  params {
    [zovoru.tts.VoiceParams.id] {
      description: "Tone test voice" language: "en" region: "US"
      sample_rate: RATE
    }
  }
}
)";
  auto with_rate = [&voice_params](const std::string& rate) {
    std::string text = voice_params;
    text.replace(text.find("RATE"), 4, rate);
    return text;
  };
  const std::string streams = R"(
stream { name: "input" classname: "CopyStream" }
stream { name: "controller_events" classname: "TestToneEventStream" }
)";
  const struct {
    std::string pipeline;
    const char* cause;
  } cases[] = {
      {with_rate("0") + streams +
           "connect { from: \"input\" to: \"controller_events\" }\n",
       "Invalid sample rate in pipeline file: 0"},
      {with_rate("2147483647") + streams +
           "connect { from: \"input\" to: \"controller_events\" }\n",
       "Invalid sample rate in pipeline file: 2147483647"},
      // The last stage reads nothing.
      {with_rate("44100") + streams,
       "Stream 'controller_events' has no input connected"},
      // No stream to read events from.
      {with_rate("44100") +
           "stream { name: \"input\" classname: \"CopyStream\" }\n",
       "The pipeline has no stream 'controller_events' to read events from"},
      // Two inputs into a stage that reads one.
      {with_rate("44100") + streams +
           "stream { name: \"other\" classname: \"CopyStream\" }\n"
           "connect { from: \"input\" to: \"other\" }\n"
           "connect { from: \"input\" to: \"controller_events\" }\n"
           "connect { from: \"other\" to: \"controller_events\" }\n",
       "Stream 'controller_events' takes one input and is already connected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    Destroy();
    zovoru::tts::VeskMemoryFileResource::ClearForTesting();
    received_.clear();
    consumed_ = 0;
    pipeline_ = c.pipeline;
    WriteFile(voice_dir_ + "/voice/tone.pipeline", pipeline_);
    Create();
    RegisterVoice();
    ::testing::internal::CaptureStderr();
    Send("startService");
    const bool failed = WaitFor("error");
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(failed) << testing::PrintToString(received_);
    EXPECT_THAT(log, HasSubstr(c.cause));
    EXPECT_THAT(Received("idle"), IsEmpty());
    Send("speak:1:1:1:1:500");
    EXPECT_EQ(LastReply(), "error");
    Send("status");
    EXPECT_EQ(LastReply(), "error");
    EXPECT_THAT(Received("busy"), IsEmpty());
  }
}

TEST_F(HostTest, StalledServerFailsTheLoadAndThePageIsAnsweredMeanwhile) {
  // A server that takes the connection and never answers: nobody accepts.
  int port = 0;
  const int fd = ListenWithoutAnswering(&port);
  ASSERT_GE(fd, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";

  platform_->set_download_stall_timeout_ms(1000);
  Create();
  Send("setPipelineFileAndPrefix:voice/tone.pipeline:voice");
  Send("addDataFile:" + Escape(url) + ":voice/tone.pipeline:" +
       Md5Hex(pipeline_) + ":" + std::to_string(pipeline_.size()));
  // Only what is due runs: the download is still waiting.
  platform_->SendMessageToInstance(instance_, tv::Var("startService"));
  platform_->main_loop()->RunReadyTasks();
  platform_->SendMessageToInstance(instance_, tv::Var("status"));
  platform_->main_loop()->RunReadyTasks();
  EXPECT_THAT(received_, ElementsAre("loading", "error"));
  EXPECT_TRUE(instance()->plugin()->loading());

  ::testing::internal::CaptureStderr();
  platform_->main_loop()->RunUntilIdle();
  const std::string log = ::testing::internal::GetCapturedStderr();
  close(fd);
  EXPECT_THAT(received_, ElementsAre("loading", "error", "error"));
  EXPECT_FALSE(instance()->plugin()->loading());
  EXPECT_THAT(log, HasSubstr("Could not fetch from url " + url +
                             " result: -30 (no data for 1000 ms"));
}

// A large file is checked a piece at a time, the page's messages answered
// between the pieces: a "status" and a "stopService" sent while its digest
// is taken are answered before the start, which the stopService cancels
// (with its record), for a downloaded memory file and for a cached copy,
// early, midway and late in the check. A start after it starts the service.
TEST_F(HostTest, MessagesDuringTheCheckOfALargeFileAreAnsweredAtOnce) {
  constexpr int kPieces = 24;
  std::string big(
      static_cast<size_t>(kPieces) * TtsDataFileLoader::kDigestChunk, '\0');
  std::mt19937 random(6);
  for (char& c : big) c = static_cast<char>(random());
  WriteFile(voice_dir_ + "/voice/big.bin", big);
  const std::string tail =
      ":voice/big.bin:" + Md5Hex(big) + ":" + std::to_string(big.size());
  tv::MainLoop* const loop = platform_->main_loop();
  const auto has = [this](const std::string& message) {
    return std::find(received_.begin(), received_.end(), message) !=
           received_.end();
  };
  // Runs the main loop one task at a time until `done` holds, waiting for
  // the downloads' threads without counting; the tasks run.
  const auto step_until = [loop](const std::function<bool()>& done) {
    int tasks = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (loop->RunReadyTasks(1) == 1) {
        ++tasks;
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    EXPECT_TRUE(done());
    return tasks;
  };
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached data file" : "downloaded memory file");
    const std::string add = (cached ? "addDataFile:" : "addMemoryFile:") +
                            Escape(server_->Url("voice/big.bin")) + tail;
    // A page that registers the voice and the large file and sends
    // "startService" (not yet run).
    const auto new_page = [&] {
      Destroy();
      StartPageOverTheCache([&] { Send(add); }, /*run_start=*/false);
    };
    if (cached) {
      new_page();
      loop->RunUntilIdle();
      ASSERT_TRUE(has("idle"));
    }
    // The check from its start (the last bytes in, or the start of a run
    // over the cache) to the start's answer takes a task per piece.
    new_page();
    const std::string mark = cached ? "loading" : "percent:100";
    step_until([&] { return has(mark); });
    const int tasks = step_until([&] { return has("idle"); });
    EXPECT_GE(tasks, kPieces - 1);
    loop->RunUntilIdle();

    for (const int after : {0, 1, 2, kPieces / 2, kPieces - 4}) {
      SCOPED_TRACE(after);
      new_page();
      step_until([&] { return has(mark); });
      for (int k = 0; k < after; ++k) {
        while (loop->RunReadyTasks(1) == 0) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      }
      ASSERT_TRUE(instance()->plugin()->loading());
      ::testing::internal::CaptureStderr();
      platform_->SendMessageToInstance(instance_, tv::Var("status"));
      platform_->SendMessageToInstance(instance_, tv::Var("stopService"));
      loop->RunUntilIdle();
      const std::string log = ::testing::internal::GetCapturedStderr();
      std::vector<std::string> answers;
      for (const std::string& m : received_) {
        if (m.compare(0, 8, "percent:") != 0) answers.push_back(m);
      }
      EXPECT_THAT(answers, ElementsAre("loading", "error", "error"));
      EXPECT_THAT(log, HasSubstr("The service was stopped while its data "
                                 "files loaded"));
      EXPECT_EQ(ServiceState(), 2);  // made, not started
      Send("startService");
      EXPECT_EQ(LastReply(), "idle");
    }
  }
}

// Several large files under check at once are checked one piece at a time
// for all of them: a message sent meanwhile waits for one piece at most,
// not for one of each file.
TEST_F(HostTest, AMessageWaitsForOnePieceWhateverTheFilesUnderCheck) {
  constexpr int kFiles = 6;
  constexpr int kPieces = 4;
  std::vector<std::string> adds;
  std::mt19937 random(7);
  for (int f = 0; f < kFiles; ++f) {
    std::string big(
        static_cast<size_t>(kPieces) * TtsDataFileLoader::kDigestChunk, '\0');
    for (char& c : big) c = static_cast<char>(random());
    const std::string path = "voice/big" + std::to_string(f) + ".bin";
    WriteFile(voice_dir_ + "/" + path, big);
    adds.push_back("addDataFile:" + Escape(server_->Url(path)) + ":" + path +
                   ":" + Md5Hex(big) + ":" + std::to_string(big.size()));
  }
  tv::MainLoop* const loop = platform_->main_loop();
  const auto answers = [this] {
    return std::count_if(
        received_.begin(), received_.end(),
        [](const std::string& m) { return m.compare(0, 8, "percent:") != 0; });
  };
  // One task of the main loop, waiting for the file threads without
  // counting.
  const auto one_task = [loop] {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (loop->RunReadyTasks(1) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  };
  const auto new_page = [&] {
    Destroy();
    StartPageOverTheCache(
        [&] {
          for (const std::string& add : adds) Send(add);
        },
        /*run_start=*/false);
  };
  // The first page caches the files; the second checks them over the
  // cache, all at once, and is sent a "status" whenever the last is
  // answered.
  new_page();
  loop->RunUntilIdle();
  ASSERT_EQ(LastReply(), "idle");
  new_page();
  while (answers() == 0) ASSERT_TRUE(one_task());
  ASSERT_EQ(LastReply(), "loading");
  // The tasks each status waits for, its own included.
  const auto status_tasks = [&] {
    const auto before = answers();
    platform_->SendMessageToInstance(instance_, tv::Var("status"));
    int tasks = 0;
    while (answers() == before) {
      if (!one_task()) return -1;
      ++tasks;
    }
    return tasks;
  };
  std::vector<int> during;
  while (instance()->plugin()->loading()) during.push_back(status_tasks());
  loop->RunUntilIdle();
  ASSERT_EQ(LastReply(), "idle");
  const int alone = status_tasks();
  ASSERT_GT(alone, 0);
  // The first statuses also wait for the steps that open and map each file
  // (a task each); the others for one piece beside each of their own tasks
  // (the message's, and its answer's to the page), and now and then a step
  // of the voice's archive, not for a piece of each file.
  ASSERT_GE(during.size(), static_cast<size_t>(kFiles * kPieces / 2));
  for (size_t k = 2; k < during.size(); ++k) {
    EXPECT_LE(during[k], 2 * alone + 1) << "status " << k;
  }
}

// The in-memory file table holds 100 files: a new path past that answers
// "error" at once with a record, and queues nothing; a path registered
// again still replaces its registration. A voice whose archive brings
// members past the room fails its start once with a record.
TEST_F(HostTest, RegistrationsPastTheFileTableAreRefusedAtOnce) {
  Create();
  RegisterVoice();  // the pipeline and the archive of 2 members
  const auto add = [this](const std::string& path) {
    Send("addDataFile:" + Escape(server_->Url("voice/tone.pipeline")) + ":" +
         path + ":" + Md5Hex(pipeline_) + ":" +
         std::to_string(pipeline_.size()));
  };
  for (int k = 0; k < 98; ++k) add("voice/copy" + std::to_string(k));
  EXPECT_THAT(received_, IsEmpty());
  for (const char* path : {"voice/copy98", "voice/other"}) {
    SCOPED_TRACE(path);
    ::testing::internal::CaptureStderr();
    add(path);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(received_, ElementsAre("error"));
    EXPECT_THAT(log, HasSubstr(std::string("Too many data files: 100 are "
                                           "registered, and the in-memory "
                                           "file table takes only 100; not "
                                           "queueing ") +
                               path));
    received_.clear();
  }
  add("voice/copy5");
  Send("removeDataFile:voice/old");
  EXPECT_THAT(received_, IsEmpty());

  ::testing::internal::CaptureStderr();
  Send("startService");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(received_, Contains("error"));
  EXPECT_THAT(Received("idle"), IsEmpty());
  EXPECT_THAT(log, HasSubstr("Too many data files: the archive "
                             "voice/extra.zvoice holds 2 files"));
  EXPECT_EQ(log.find("Too many"), log.rfind("Too many"));
  EXPECT_THAT(log, testing::Not(HasSubstr("Adding too many files")));
  EXPECT_EQ(zovoru::tts::VeskMemoryFileResource::FileCount(), 0);

  // The table is the process's: a page registers into the room that the
  // files of other pages leave.
  Destroy();
  static const char kOther[] = "other page's file";
  for (int k = 0; k < 97; ++k) {
    ASSERT_TRUE(zovoru::tts::VeskMemoryFileResource::AddFile(
        ("other/f" + std::to_string(k)).c_str(), kOther, sizeof(kOther)));
  }
  received_.clear();
  Create();
  RegisterVoice();
  add("voice/copy0");
  EXPECT_THAT(received_, IsEmpty());
  ::testing::internal::CaptureStderr();
  add("voice/copy1");
  const std::string second_log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(received_, ElementsAre("error"));
  EXPECT_THAT(second_log, HasSubstr("Too many data files: 3 are registered, "
                                    "and the in-memory file table takes only "
                                    "3; not queueing voice/copy1"));
}

// A page that registered as many wrong paths as the file table holds drops
// them with removeDataFile, and then registers its voice, which starts.
TEST_F(HostTest, RemovedRegistrationsFreeTheirRoomInTheFileTable) {
  Create();
  const std::string tail =
      ":" + Md5Hex(pipeline_) + ":" + std::to_string(pipeline_.size());
  for (int k = 0; k < 100; ++k) {
    Send("addDataFile:" + Escape(server_->Url("voice/tone.pipeline")) +
         ":voice/wrong" + std::to_string(k) + tail);
  }
  EXPECT_THAT(received_, IsEmpty());
  ::testing::internal::CaptureStderr();
  RegisterVoice();
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Too many data files: 100 are registered"));
  EXPECT_THAT(received_, ElementsAre("error", "error"));
  received_.clear();
  for (int k = 0; k < 100; ++k) {
    Send("removeDataFile:voice/wrong" + std::to_string(k));
  }
  RegisterVoice();
  EXPECT_THAT(received_, IsEmpty());
  Send("startService");
  EXPECT_EQ(LastReply(), "idle");
  // The pipeline and the archive's members; no wrong path was fetched.
  EXPECT_EQ(zovoru::tts::VeskMemoryFileResource::FileCount(), 3);
}

// An archive's members take the file table's entries and the archive itself
// none: a voice of one archive of 100 members (its pipeline among them)
// starts; one of 101 members is refused with one record.
TEST_F(HostTest, AnArchiveOfAsManyMembersAsTheTableHoldsLoads) {
  for (const int members : {100, 101}) {
    SCOPED_TRACE(members);
    std::vector<std::pair<std::string, std::string>> files = {
        {"tone.pipeline", pipeline_}};
    for (int k = 1; k < members; ++k) {
      files.emplace_back("m" + std::to_string(k), "member");
    }
    const std::string archive =
        MakeZip(voice_dir_ + "/voice/whole.zvoice", files);
    Destroy();
    VeskTtsPlugin::WaitForClosedPages();
    zovoru::tts::VeskMemoryFileResource::ClearForTesting();
    received_.clear();
    Create();
    Send("setPipelineFileAndPrefix:voice/whole/tone.pipeline:voice");
    Send("addDataFile:" + Escape(server_->Url("voice/whole.zvoice")) +
         ":voice/whole.zvoice:" + Md5Hex(archive) + ":" +
         std::to_string(archive.size()));
    ::testing::internal::CaptureStderr();
    Send("startService");
    const std::string log = ::testing::internal::GetCapturedStderr();
    if (members == 100) {
      EXPECT_EQ(LastReply(), "idle") << log;
      EXPECT_EQ(zovoru::tts::VeskMemoryFileResource::FileCount(), 100);
    } else {
      EXPECT_EQ(LastReply(), "error");
      EXPECT_THAT(log, HasSubstr("Too many data files: the archive "
                                 "voice/whole.zvoice holds 101 files, and "
                                 "with the 0 other files that is more than "
                                 "the 100 the in-memory file table takes; "
                                 "nothing is loaded"));
      EXPECT_EQ(log.find("Too many"), log.rfind("Too many")) << log;
      EXPECT_EQ(zovoru::tts::VeskMemoryFileResource::FileCount(), 0);
    }
  }
}

// A zipped voice file that inflates past the load bound of its bytes, and a
// binary pipeline definition whose extension holds many empty messages
// (which a forecast from the definition's known fields never walks), each
// refused with one record naming the file and the bound: the page gets its
// "error" and answers; then the voice as it should be starts. The archive's
// members count as they are inflated. A small bound keeps the files small.
TEST_F(HostTest, VoiceFilesPastTheLoadBoundAreRefusedAndTheNextVoiceStarts) {
  zovoru::ScopedLoadBoundForTesting small(1 << 20, 8, int64_t{256} << 20);
  const std::string tone_pipeline = pipeline_;
  vrella::PipelineDef def;
  ASSERT_TRUE(vrella::ParseTextProto(tone_pipeline, &def, nullptr));
  vrella::ResourceDef* other = def.add_resource();
  other->set_name("unused");
  other->set_classname("VoiceParams");
  auto* sources = other->mutable_params()->MutableExtension(
      zovoru::tts::TreeMapConfigResourceParams::id);
  for (int i = 0; i < 500000; ++i) sources->add_data_sources();
  const struct {
    const char* name;
    std::string pipeline;
    std::vector<std::pair<std::string, std::string>> members;
    std::string file;
  } kCases[] = {
      {"zipped voice file",
       tone_pipeline,
       {{"notes.txt", "tone voice"},
        {"zeros.bin", std::string(8 << 20, '\0')},
        {"more_zeros.bin", std::string(8 << 20, '\0')}},
       "\"voice/extra.zvoice\""},
      {"binary pipeline definition",
       def.SerializeAsString(),
       {{"notes.txt", "tone voice"}},
       "\"voice/tone.pipeline\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    pipeline_ = c.pipeline;
    WriteFile(voice_dir_ + "/voice/tone.pipeline", pipeline_);
    archive_ = MakeZip(voice_dir_ + "/voice/extra.zvoice", c.members);
    Create();
    RegisterVoice();
    ::testing::internal::CaptureStderr();
    Send("startService");
    const bool failed = WaitFor("error");
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(failed) << testing::PrintToString(received_);
    EXPECT_THAT(Received("idle"), IsEmpty());
    std::vector<std::string> refusals;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      if (line.find(" is refused: ") != std::string::npos) {
        refusals.push_back(line);
      }
    }
    ASSERT_EQ(refusals.size(), 1u) << log;
    EXPECT_THAT(refusals[0], HasSubstr(c.file));
    EXPECT_THAT(refusals[0], HasSubstr("1048576 bytes plus 8 times"));
    EXPECT_LT(log.size(), 4000u) << log;
    // The plug-in lives on and answers.
    Send("status");
    EXPECT_EQ(LastReply(), "error");
    Destroy();
    received_.clear();
    consumed_ = 0;

    // The voice as it should be starts next.
    pipeline_ = tone_pipeline;
    WriteFile(voice_dir_ + "/voice/tone.pipeline", pipeline_);
    archive_ = MakeZip(voice_dir_ + "/voice/extra.zvoice",
                       {{"notes.txt", "tone voice"}});
    VeskTtsPlugin::WaitForClosedPages();
    zovoru::tts::VeskMemoryFileResource::ClearForTesting();
    Create();
    RegisterVoice();
    Send("startService");
    EXPECT_TRUE(WaitFor("idle")) << testing::PrintToString(received_);
    Destroy();
    VeskTtsPlugin::WaitForClosedPages();
    zovoru::tts::VeskMemoryFileResource::ClearForTesting();
    received_.clear();
    consumed_ = 0;
  }
}

// A zipped voice file with a member that inflates past the size its
// headers declare is refused with one record naming the archive and the
// member, and saying so; the page gets its "error" and answers.
TEST_F(HostTest, AMemberInflatingPastItsDeclaredSizeIsRefusedByName) {
  std::string pattern;
  for (int i = 0; i < 40000; ++i) pattern += std::to_string(i % 97) + ",";
  ASSERT_GT(pattern.size(), 65536u);
  for (const uint32_t declared : {0u, 1000u, 65536u}) {
    SCOPED_TRACE(declared);
    archive_ = WithDeclaredSize(
        MakeZip(voice_dir_ + "/voice/extra.zvoice",
                {{"notes.txt", "tone voice"}, {"sub/more.txt", pattern}}),
        "sub/more.txt", declared);
    WriteFile(voice_dir_ + "/voice/extra.zvoice", archive_);
    Create();
    RegisterVoice();
    ::testing::internal::CaptureStderr();
    Send("startService");
    const bool failed = WaitFor("error");
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(failed) << testing::PrintToString(received_);
    EXPECT_THAT(Received("idle"), IsEmpty());
    std::vector<std::string> records;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("zip") != std::string::npos ||
          line.find("extract") != std::string::npos) {
        records.push_back(line);
      }
    }
    ASSERT_EQ(records.size(), 1u) << log;
    EXPECT_THAT(records[0],
                EndsWith("Could not extract sub/more.txt from the archive "
                         "voice/extra.zvoice: it inflates past its declared "
                         "size of " +
                         std::to_string(declared) + " bytes"))
        << log;
    Send("status");
    EXPECT_EQ(LastReply(), "error");
    Destroy();
    VeskTtsPlugin::WaitForClosedPages();
    zovoru::tts::VeskMemoryFileResource::ClearForTesting();
    received_.clear();
    consumed_ = 0;
  }
}

// The archives of one run are inflated each on its own thread, and all of
// them, with the voice's load after them, are held to one ceiling: a run
// whose archives would hold more together is refused with one record that
// names the bound and an archive, and the page answers; one whose archives
// fit, and the voice after a refused run, start. Each archive's own bound
// (its bytes times the factor) would admit it alone. A small ceiling keeps
// the archives small.
TEST_F(HostTest, TheArchivesOfARunAreHeldToOneCeilingTogether) {
  constexpr int64 kCeiling = int64{40} << 20;
  zovoru::ScopedLoadBoundForTesting small(1 << 20, 1 << 14, kCeiling);
  const std::string members_of_12_mib = std::string(12 << 20, '\0');
  const struct {
    int archives;
    bool starts;
  } kCases[] = {{1, true}, {2, true}, {4, false}, {6, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.archives);
    std::vector<std::string> archives;
    for (int k = 0; k < c.archives; ++k) {
      archives.push_back(
          MakeZip(voice_dir_ + "/voice/big" + std::to_string(k) + ".zvoice",
                  {{"zeros.bin", members_of_12_mib}}));
    }
    ::testing::internal::CaptureStderr();
    StartPageOverTheCache([&] {
      for (int k = 0; k < c.archives; ++k) {
        const std::string name = "voice/big" + std::to_string(k) + ".zvoice";
        Send("addMemoryFile:" + Escape(server_->Url(name)) + ":" + name + ":" +
             Md5Hex(archives[k]) + ":" + std::to_string(archives[k].size()));
      }
    });
    const bool started = WaitFor(c.starts ? "idle" : "error");
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started) << testing::PrintToString(received_) << log;
    const std::vector<std::string> refusals =
        zovoru::load_testing::RefusalLines(log);
    if (c.starts) {
      EXPECT_THAT(refusals, IsEmpty()) << log;
    } else {
      ASSERT_EQ(refusals.size(), 1u) << log;
      EXPECT_THAT(refusals[0], HasSubstr("The load of the voice's files"));
      EXPECT_THAT(refusals[0],
                  testing::ContainsRegex("while loading the zipped voice file "
                                         "\\(\"voice/big[0-9]+\\.zvoice\"\\)"));
      EXPECT_THAT(refusals[0], HasSubstr("more than " +
                                         std::to_string(kCeiling) + " bytes"));
      EXPECT_THAT(Received("idle"), IsEmpty());
      Send("status");
      EXPECT_EQ(LastReply(), "error");
    }
    Destroy();
  }
  // The voice as it should be starts after them.
  StartPageOverTheCache();
  EXPECT_TRUE(WaitFor("idle")) << testing::PrintToString(received_);
}

// What a run downloads is held, with what its archives inflate to, to the
// one ceiling of the voice's load: the contents of every downloaded file
// (a memory file, an archive's own bytes) count from the moment their room
// is taken on the main thread, as do the bytes a transfer holds for it, beside
// the members inflated on the archives' threads. Random bytes do not
// deflate, so what is downloaded is as large as what is held. A run past
// the ceiling is refused with one record naming a file and the page
// answers; then the same page, its files registered again as they should
// be, starts and speaks. A small ceiling keeps the files small.
TEST_F(HostTest, WhatARunDownloadsIsHeldToTheCeilingWithWhatItInflates) {
  constexpr int64 kCeiling = int64{24} << 20;
  zovoru::ScopedLoadBoundForTesting small(1 << 20, 1 << 14, kCeiling);
  std::mt19937 random(83);
  const auto noise = [&random](size_t bytes) {
    std::string text(bytes, '\0');
    for (char& c : text) c = static_cast<char>(random());
    return text;
  };
  // Each pad 8 MiB; each archive 4 MiB to download, 14 MiB inflated.
  const std::string pad = noise(8 << 20);
  const std::string archive =
      MakeZip(voice_dir_ + "/voice/big.zvoice",
              {{"zeros.bin", std::string(10 << 20, '\0')},
               {"pad.bin", noise(4 << 20)}});
  for (int k = 0; k < 4; ++k) {
    WriteFile(voice_dir_ + "/voice/pad" + std::to_string(k) + ".bin", pad);
  }
  const struct {
    const char* name;
    int pads;
    int archives;
    bool starts;
    const char* record;  // the file the refusal names
  } kCases[] = {
      {"two downloads", 2, 0, true, ""},
      {"an archive", 0, 1, true, ""},
      {"four downloads", 4, 0, false,
       "while loading the downloaded file \\(\"voice/pad[0-3]\\.bin\"\\)"},
      {"a download beside an archive", 1, 1, false,
       "while loading the (downloaded|zipped voice) file "
       "\\(\"voice/(pad0\\.bin|big\\.zvoice)\"\\)"},
  };
  const auto url = [this](const std::string& path) {
    return Escape(server_->Url(path));
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    StartPageOverTheCache([&] {
      for (int k = 0; k < c.pads; ++k) {
        const std::string name = "voice/pad" + std::to_string(k) + ".bin";
        Send("addMemoryFile:" + url(name) + ":" + name + ":" + Md5Hex(pad) +
             ":" + std::to_string(pad.size()));
      }
      if (c.archives > 0) {
        Send("addMemoryFile:" + url("voice/big.zvoice") + ":voice/big.zvoice:" +
             Md5Hex(archive) + ":" + std::to_string(archive.size()));
      }
    });
    const bool reached = WaitFor(c.starts ? "idle" : "error");
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reached) << testing::PrintToString(received_) << log;
    const std::vector<std::string> refusals =
        zovoru::load_testing::RefusalLines(log);
    if (c.starts) {
      EXPECT_THAT(refusals, IsEmpty()) << log;
      Destroy();
      continue;
    }
    ASSERT_EQ(refusals.size(), 1u) << log;
    EXPECT_THAT(refusals[0], HasSubstr("The load of the voice's files"));
    EXPECT_THAT(refusals[0], testing::ContainsRegex(c.record));
    EXPECT_THAT(refusals[0],
                HasSubstr("more than " + std::to_string(kCeiling) + " bytes"));
    EXPECT_THAT(Received("idle"), IsEmpty());
    Send("status");
    EXPECT_EQ(LastReply(), "error");

    // The same page mends its files: each registered again, small.
    for (int k = 0; k < c.pads; ++k) {
      const std::string name = "voice/pad" + std::to_string(k) + ".bin";
      WriteFile(voice_dir_ + "/" + name, "small");
      Send("addMemoryFile:" + url(name) + ":" + name + ":" + Md5Hex("small") +
           ":5");
    }
    if (c.archives > 0) {
      const std::string mended =
          MakeZip(voice_dir_ + "/voice/big.zvoice", {{"notes.txt", "small"}});
      Send("addMemoryFile:" + url("voice/big.zvoice") + ":voice/big.zvoice:" +
           Md5Hex(mended) + ":" + std::to_string(mended.size()));
    }
    Send("startService");
    EXPECT_TRUE(WaitFor("idle")) << testing::PrintToString(received_);
    consumed_ = received_.size();
    Send("speak:1:1:1:1:500");
    EXPECT_TRUE(WaitFor("end:1", /*pump=*/true));
    Destroy();
    for (int k = 0; k < c.pads; ++k) {
      WriteFile(voice_dir_ + "/voice/pad" + std::to_string(k) + ".bin", pad);
    }
    WriteFile(voice_dir_ + "/voice/big.zvoice", archive);
  }
}

// A member is inflated into room of its declared size, asked of the bound
// before it is inflated: a member that fits the bound loads however near it
// its size is (a string grown by doubling would ask for up to twice its
// size), and one past it is refused with a record naming the archive.
TEST_F(HostTest, AMemberTakesTheRoomOfItsDeclaredSize) {
  constexpr int64 kCeiling = int64{14} << 20;
  zovoru::ScopedLoadBoundForTesting small(1 << 20, 1 << 14, kCeiling);
  const struct {
    int64 member_bytes;
    bool starts;
  } kCases[] = {{(int64{8} << 20) + 1, true},
                {int64{12} << 20, true},
                {int64{15} << 20, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.member_bytes);
    archive_ =
        MakeZip(voice_dir_ + "/voice/extra.zvoice",
                {{"notes.txt", "tone voice"},
                 {"zeros.bin",
                  std::string(static_cast<size_t>(c.member_bytes), '\0')}});
    ::testing::internal::CaptureStderr();
    StartPageOverTheCache();
    const bool reached = WaitFor(c.starts ? "idle" : "error");
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reached) << testing::PrintToString(received_) << log;
    const std::vector<std::string> refusals =
        zovoru::load_testing::RefusalLines(log);
    if (c.starts) {
      EXPECT_THAT(refusals, IsEmpty()) << log;
    } else {
      ASSERT_EQ(refusals.size(), 1u) << log;
      EXPECT_THAT(refusals[0], HasSubstr("\"voice/extra.zvoice\""));
    }
    Destroy();
  }
}

// An archive with two members of one name is refused, with a record naming
// the archive and the member, whether the first of them is sound or not.
TEST_F(HostTest, AnArchiveWithTwoMembersOfOneNameIsRefused) {
  for (const std::string& first :
       {std::string("tone voice"), std::string("resource { broken")}) {
    SCOPED_TRACE(first);
    archive_ = MakeZip(voice_dir_ + "/voice/extra.zvoice",
                       {{"notes.txt", first}, {"notes.txt", "tone voice"}});
    ::testing::internal::CaptureStderr();
    StartPageOverTheCache();
    const bool failed = WaitFor("error");
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(failed) << testing::PrintToString(received_);
    EXPECT_THAT(log, HasSubstr("The archive voice/extra.zvoice holds two "
                               "members named notes.txt"));
    Destroy();
  }
}

TEST_F(HostTest, PostsStillQueuedWhenTheInstanceGoesAreDropped) {
  Create();
  VeskTtsInstance* page_instance = instance();
  std::thread poster(
      [page_instance] { page_instance->PostMessageThreadSafe("late"); });
  poster.join();
  std::thread early(
      [page_instance] { page_instance->PostMessageThreadSafe("early"); });
  early.join();
  // Delivered on the main thread while the instance lives.
  platform_->main_loop()->RunUntilIdle();
  EXPECT_THAT(received_, ElementsAre("late", "early"));

  std::thread again(
      [page_instance] { page_instance->PostMessageThreadSafe("orphan"); });
  again.join();
  platform_->DestroyInstance(instance_);
  instance_ = 0;
  platform_->main_loop()->RunUntilIdle();
  EXPECT_THAT(received_, ElementsAre("late", "early"));
}

}  // namespace
}  // namespace zovoru_kelvo_brisel_vesk
