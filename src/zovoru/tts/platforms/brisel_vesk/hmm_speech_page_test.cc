// A page speaks with the test HMM voice (hmm_speech_testutil.h), loaded by
// the engine's own standard HMM voice class: the voice's files come from a
// loopback HTTP server, page messages start the service and ask for
// "Hello world.", and the plug-in answers with word events in order, the
// end of the utterance and audio that sounds. Once in this process, once
// through the page program tts_page, and once more through tts_page against
// the samples and timepoints that the engine makes here.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/page_testutil.h"
#include "tv/platform.h"
#include "zovoru/client/synthesis_service/drennickcorv/engine_testutil.h"
#include "zovoru/client/synthesis_service/drennickcorv/zarvel_tts_engine.h"
#include "zovoru/client/synthesis_service/hmm_speech_testutil.h"
#include "zovoru/client/synthesis_service/resampler.h"
#include "zovoru/client/synthesis_service/tts_request.h"
#include "zovoru/tts/platforms/brisel_vesk/loopback_http_server.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_tts_instance.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_tts_message.h"

namespace zovoru_kelvo_brisel_vesk {
namespace {

using test_support::Md5Hex;

// Escapes ':' and '\' for a page message field.
std::string Escape(const std::string& field) {
  std::string out;
  for (char c : field) {
    if (c == ':' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// The (time, position) pairs of the page's "event:ID:TIME:POSITION" records
// for utterance `id`, in order.
std::vector<std::pair<float, int32>> WordEvents(
    const std::vector<std::string>& messages, const std::string& id) {
  std::vector<std::pair<float, int32>> points;
  const std::string prefix = "event:" + id + ":";
  for (const std::string& message : messages) {
    if (message.compare(0, prefix.size(), prefix) != 0) continue;
    const PageMessage record = SplitPageMessage(message);
    EXPECT_EQ(record.args.size(), 3u) << message;
    if (record.args.size() != 3) continue;
    points.emplace_back(static_cast<float>(ParseDouble(record.args[1])),
                        ParseInt32(record.args[2]));
  }
  return points;
}

class HmmSpeechPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_ = tv::Platform::Get();
    dir_ = ::testing::TempDir() + "/hmm_speech_page";
    std::filesystem::create_directories(dir_ + "/www/voice");
    platform_->set_file_system_root(dir_ + "/fs");
    platform_->set_audio_device_factory(platform_->manual_audio().Factory());
    platform_->set_recommended_audio_frames(0);
    platform_->set_page_message_handler(
        [this](TV_Instance, const tv::Var& message) {
          received_.push_back(message.is_string() ? message.AsString()
                                                  : message.DebugString());
        });
    ASSERT_NE(platform_->LoadModule(&tv::CreateModule), nullptr);
    files_ =
        zovoru_client_synthesis_service::testing_util::HmmSpeechVoiceFiles();
    for (const auto& file : files_) {
      std::ofstream out(dir_ + "/www/voice/" + file.first, std::ios::binary);
      out << file.second;
    }
    server_ = std::make_unique<LoopbackHttpServer>(dir_ + "/www");
    ASSERT_TRUE(server_->Start());
  }

  void TearDown() override {
    if (instance_ != 0) platform_->DestroyInstance(instance_);
    platform_->main_loop()->RunUntilIdle();
    // The closed page's worker is gone before its files are.
    VeskTtsPlugin::WaitForClosedPages();
    server_->Stop();
    platform_->set_page_message_handler(nullptr);
    zovoru::tts::VeskMemoryFileResource::ClearForTesting();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  void Send(const std::string& message) {
    platform_->SendMessageToInstance(instance_, tv::Var(message));
    platform_->main_loop()->RunUntilIdle();
  }

  // Runs the main loop, pumping audio when asked, until `message` arrives;
  // false on "error" or after a generous time.
  bool WaitFor(const std::string& message, bool pump) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      platform_->main_loop()->RunUntilIdle();
      for (size_t k = consumed_; k < received_.size(); ++k) {
        if (received_[k] == message) {
          consumed_ = k + 1;
          return true;
        }
        if (received_[k] == "error") return false;
      }
      if (pump) {
        std::vector<int16_t> samples;
        std::thread audio_thread(
            [this, &samples] { platform_->manual_audio().Pump(&samples); });
        audio_thread.join();
        for (int16_t s : samples) sounding_ += s != 0;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return false;
  }

  tv::Platform* platform_ = nullptr;
  std::string dir_;
  std::vector<std::pair<std::string, std::string>> files_;

  // The page messages that register the voice's files as the server serves
  // them.
  std::string RegistrationScript() const {
    std::string script = "setPipelineFileAndPrefix:voice/pipeline.txt:voice\n";
    for (const auto& file : files_) {
      const std::string path = "voice/" + file.first;
      script += "addDataFile:" + Escape(server_->Url(path)) + ":" + path + ":" +
                Md5Hex(file.second) + ":" + std::to_string(file.second.size()) +
                "\n";
    }
    return script;
  }

  std::unique_ptr<LoopbackHttpServer> server_;
  TV_Instance instance_ = 0;
  std::vector<std::string> received_;
  size_t consumed_ = 0;
  long sounding_ = 0;
};

TEST_F(HmmSpeechPageTest, SpeaksHelloWorldWithWordEvents) {
  instance_ = platform_->CreateInstance({});
  ASSERT_NE(instance_, 0);
  Send("setPipelineFileAndPrefix:voice/pipeline.txt:voice");
  for (const auto& file : files_) {
    const std::string path = "voice/" + file.first;
    Send("addDataFile:" + Escape(server_->Url(path)) + ":" + path + ":" +
         Md5Hex(file.second) + ":" + std::to_string(file.second.size()));
  }
  Send("startService");
  ASSERT_TRUE(WaitFor("idle", false));
  Send("speak:1:1:1:7:" +
       std::string(zovoru_client_synthesis_service::testing_util::kHelloWorld));
  ASSERT_TRUE(WaitFor("end:7", true));
  EXPECT_GT(sounding_, 5000);

  zovoru_client_synthesis_service::testing_util::ExpectWordTimepoints(
      WordEvents(received_, "7"), 10.0f);
}

TEST_F(HmmSpeechPageTest, PageProgramSpeaksHelloWorld) {
  std::string script = RegistrationScript();
  script += std::string("startService\n@wait idle\nspeak:1:1:1:7:") +
            zovoru_client_synthesis_service::testing_util::kHelloWorld +
            "\n@wait end:7\nstopService\n";
  {
    std::ofstream out(dir_ + "/script.txt");
    out << script;
  }
  const std::string wav = dir_ + "/out.wav";
  const std::string command =
      "'" + test_support::ProgramBesideTest("tts_page") + "' --fs_root='" +
      dir_ + "/page_fs' --wav='" + wav + "' --script='" + dir_ +
      "/script.txt' --wait_timeout_ms=60000 --timing 2>'" + dir_ +
      "/stderr.txt'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe) != nullptr) text += buffer;
  const int wait_status = pclose(pipe);
  std::ifstream err_file(dir_ + "/stderr.txt");
  const std::string errors((std::istreambuf_iterator<char>(err_file)),
                           std::istreambuf_iterator<char>());
  ASSERT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0)
      << text << errors;
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_THAT(lines, ::testing::IsSupersetOf({"idle", "busy", "end:7"}));
  zovoru_client_synthesis_service::testing_util::ExpectWordTimepoints(
      WordEvents(lines, "7"), 10.0f);

  // The played audio, after the 44-byte header: 16-bit stereo that sounds.
  std::ifstream wav_file(wav, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(wav_file)),
                          std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 44u);
  long sounding = 0;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    int16_t sample;
    memcpy(&sample, bytes.data() + i, 2);
    sounding += sample != 0;
  }
  EXPECT_GT(sounding, 5000);

  // --timing: the first sample that sounds reaches the device after the
  // "speak" and before the end of the utterance is reported.
  std::vector<std::string> timed;
  std::istringstream log(errors);
  for (std::string line; std::getline(log, line);) {
    if (line.compare(0, 8, "timing: ") != 0) continue;
    const std::string event = line.substr(line.find(' ', 8) + 1);
    if (event == "sent speak" || event == "first audio sample" ||
        event == "received end:7") {
      timed.push_back(event);
    }
  }
  EXPECT_THAT(timed, ::testing::ElementsAre("sent speak", "first audio sample",
                                            "received end:7"));
}

// A careless page through the page program: a voice that does not start (a
// pipeline path with a typo, or a pipeline cut short but registered with
// its own digest; a configuration with which the voice could never make
// audio, refused with one record naming that file and the cause) is mended
// by the page while it runs, and then speaks.
TEST_F(HmmSpeechPageTest, PageProgramMendsAVoiceThatDidNotStart) {
  const std::string pipeline = files_.front().second;
  ASSERT_EQ(files_.front().first, "pipeline.txt");
  const std::string cut = pipeline.substr(0, pipeline.size() / 2);
  {
    std::ofstream out(dir_ + "/www/voice/cut.txt", std::ios::binary);
    out << cut;
  }
  const std::string good_pipeline =
      "addDataFile:" + Escape(server_->Url("voice/pipeline.txt")) +
      ":voice/pipeline.txt:" + Md5Hex(pipeline) + ":" +
      std::to_string(pipeline.size());
  const std::string cut_pipeline =
      "addDataFile:" + Escape(server_->Url("voice/cut.txt")) +
      ":voice/pipeline.txt:" + Md5Hex(cut) + ":" + std::to_string(cut.size());
  // The voice's configuration with `entries` added, served as `name` and
  // registered in the configuration's place; and the configuration itself.
  std::string config;
  for (const auto& file : files_) {
    if (file.first == "voice_config.txt") config = file.second;
  }
  ASSERT_FALSE(config.empty());
  auto config_with = [&](const std::string& name, const std::string& entries) {
    const std::string bytes = config + "\n" + entries + "\n";
    std::ofstream out(dir_ + "/www/voice/" + name, std::ios::binary);
    out << bytes;
    return "addDataFile:" + Escape(server_->Url("voice/" + name)) +
           ":voice/voice_config.txt:" + Md5Hex(bytes) + ":" +
           std::to_string(bytes.size());
  };
  const std::string good_config =
      "addDataFile:" + Escape(server_->Url("voice/voice_config.txt")) +
      ":voice/voice_config.txt:" + Md5Hex(config) + ":" +
      std::to_string(config.size());
  const std::string refused_setting =
      "The HMM voice parameters file \"voice/voice_config.txt\" is refused: "
      "its parameter ";
  const std::string for_the_voice = " (for the voice file \"voice/voice.hmm\")";
  const struct {
    const char* name;
    std::string registration;  // after the voice's own
    std::string mend;
    std::string record;
    std::vector<std::string> answers;  // percent and event records left out
  } kCases[] = {
      {"pipeline path with a typo",
       "setPipelineFileAndPrefix:voice/pipline.txt:voice",
       "setPipelineFileAndPrefix:voice/pipeline.txt:voice",
       "Failed to open pipeline file \"voice/pipline.txt\"",
       {"loading", "error", "idle", "busy", "end:7"}},
      {"pipeline cut short",
       cut_pipeline,
       good_pipeline,
       "Failed to load pipeline file \"voice/pipeline.txt\"",
       {"loading", "error", "loading", "idle", "busy", "end:7"}},
      // Voices that could never make audio: a setting that every utterance
      // would fail, a loop past its bound that the voice runs.
      {"a duration past 30 seconds",
       config_with("long.txt", "hmms.total_length_secs 31 ;"),
       good_config,
       refused_setting +
           "\"hmms.total_length_secs\" is 31, and fails its check: invalid "
           "duration (max "
           "duration is 30 seconds)" +
           for_the_voice,
       {"loading", "error", "loading", "idle", "busy", "end:7"}},
      {"global variance of too many steps",
       config_with("gv.txt", "hmms.use_gv true ; hmms.gv_max_steps 101 ;"),
       good_config,
       refused_setting +
           "\"hmms.gv_max_steps\" is 101, and may be from 1 to 100" +
           for_the_voice,
       {"loading", "error", "loading", "idle", "busy", "end:7"}},
  };
  int run = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string fs = dir_ + "/mend_fs" + std::to_string(++run);
    const std::string errors = fs + ".stderr";
    test_support::PipedPage page(
        "'" + test_support::ProgramBesideTest("tts_page") + "' --fs_root='" +
        fs + "' --wav='" + fs + ".wav' 2>'" + errors + "'");
    ASSERT_TRUE(page.started());
    ASSERT_TRUE(
        page.Send(RegistrationScript() + c.registration + "\nstartService\n"));
    ASSERT_TRUE(page.ReadUntil("error"));
    ASSERT_TRUE(page.Send(c.mend + "\nstartService\n"));
    ASSERT_TRUE(page.ReadUntil("idle"));
    ASSERT_TRUE(page.Send(
        "speak:1:1:1:7:" +
        std::string(
            zovoru_client_synthesis_service::testing_util::kHelloWorld) +
        "\n"));
    ASSERT_TRUE(page.ReadUntil("end:7"));
    page.CloseInput();
    EXPECT_EQ(page.Finish(), 0);
    std::vector<std::string> answers;
    for (const std::string& line : page.lines()) {
      if (line.compare(0, 8, "percent:") != 0 &&
          line.compare(0, 6, "event:") != 0) {
        answers.push_back(line);
      }
    }
    EXPECT_EQ(answers, c.answers);
    const std::string log = test_support::ReadFileBytes(errors);
    EXPECT_THAT(log, ::testing::HasSubstr(c.record));
    // One record of the cause.
    int refusals = 0;
    for (size_t at = log.find(" is refused: "); at != std::string::npos;
         at = log.find(" is refused: ", at + 1)) {
      ++refusals;
    }
    EXPECT_EQ(refusals, c.record.find(" is refused: ") != std::string::npos)
        << log;
  }
}

// What the service makes of "Hello world." for an output of `frames` frames
// per buffer, computed here with the engine and the converter that the
// service uses: the 44100 Hz samples (one channel) and the word timepoints.
void SpokenSamples(int frames, std::vector<short>* samples,
                   std::vector<std::pair<float, int32>>* points) {
  using zovoru_client_synthesis_service::Resampler;
  using zovoru_client_synthesis_service::ZarvelTtsEngine;
  using zovoru_client_synthesis_service::testing_util::RecordingListener;
  using zovoru_client_synthesis_service::testing_util::RecordingSink;
  ZarvelTtsEngine engine("voice/pipeline.txt", "voice", "", true);
  ASSERT_EQ(engine.Init(), 0);
  RecordingSink sink;
  RecordingListener listener;
  {
    Resampler resampler(&sink, 16000, 44100, frames);
    zovoru_client_synthesis_service::TtsRequest request;
    request.SetText(zovoru_client_synthesis_service::testing_util::kHelloWorld);
    // The page's "speak:1:1:1:..." in the service's terms.
    request.SetRate(0.5f);
    request.SetPitch(0.5f);
    request.SetVolume(1.0f);
    request.SetVoice(&engine, 0);
    request.SetTimepointListener(&listener);
    std::vector<short> buffer(frames * 2);
    int count = 0;
    ASSERT_EQ(zovoru_client_synthesis_service::SynthesizeRequest(
                  &engine, request, &resampler, buffer.data(), frames, &count),
              0);
    // The converter's whole tail, as the service takes it.
    for (size_t before = 0; before != sink.AllSamples().size();) {
      before = sink.AllSamples().size();
      int32 consumed = 0;
      ASSERT_EQ(resampler.Process(0, true, &consumed), 1);
    }
  }
  *samples = sink.AllSamples();
  *points = listener.points;
}

// Played as fast as it can, the page program's WAV file holds exactly the
// samples that the service made, from its first sample to its last, the
// voice's own pauses (digital silence in the test voice) included and
// nothing added; so the word events' times are positions in the file. Short
// buffers too, which may fall wholly inside such a pause.
TEST_F(HmmSpeechPageTest, UnpacedWavHoldsExactlyTheSpokenSamples) {
  for (const auto& file : files_) {
    ASSERT_TRUE(zovoru::tts::VeskMemoryFileResource::AddFile(
        ("voice/" + file.first).c_str(), file.second.data(),
        file.second.size()));
  }
  for (const int frames : {4096, 512}) {
    SCOPED_TRACE(frames);
    std::vector<short> expected;
    std::vector<std::pair<float, int32>> points;
    SpokenSamples(frames, &expected, &points);
    ASSERT_GT(expected.size(), 4u * frames);  // more than the ring holds

    std::string script = RegistrationScript();
    script += "startService:" + std::to_string(frames) +
              "\n@wait idle\n@sleep 300\nspeak:1:1:1:7:" +
              zovoru_client_synthesis_service::testing_util::kHelloWorld +
              "\n@wait end:7\n@sleep 300\nstopService\n";
    {
      std::ofstream out(dir_ + "/script.txt");
      out << script;
    }
    const std::string wav = dir_ + "/exact" + std::to_string(frames) + ".wav";
    const std::string command =
        "'" + test_support::ProgramBesideTest("tts_page") + "' --fs_root='" +
        dir_ + "/page_fs' --wav='" + wav + "' --script='" + dir_ +
        "/script.txt' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) text += buffer;
    ASSERT_EQ(pclose(pipe), 0) << text;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    std::ifstream wav_file(wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(wav_file)),
                            std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 44u);
    const size_t count = (bytes.size() - 44) / 4;
    std::vector<short> left(count), right(count);
    for (size_t i = 0; i < count; ++i) {
      memcpy(&left[i], bytes.data() + 44 + 4 * i, 2);
      memcpy(&right[i], bytes.data() + 46 + 4 * i, 2);
    }
    EXPECT_EQ(left, right);
    // The samples, no more and no fewer.
    EXPECT_EQ(count, expected.size());
    EXPECT_TRUE(left == expected);

    // The events are the engine's timepoints, inside the file.
    const std::vector<std::pair<float, int32>> events = WordEvents(lines, "7");
    ASSERT_EQ(events.size(), points.size());
    for (size_t k = 0; k < events.size(); ++k) {
      EXPECT_NEAR(events[k].first, points[k].first, 1e-4) << k;
      EXPECT_EQ(events[k].second, points[k].second) << k;
      // At most the file's end (the record's time rounded to the
      // microsecond).
      EXPECT_LE(std::lround(events[k].first * 44100), expected.size()) << k;
    }
  }
}

// Whether a sanitizer's runtime is in the test's programs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The page program with a burst of failed allocations (the C library's, and
// with them operator new's) at seeded points after its own start (in the
// page's load, speech, stop and end): whatever
// fails, every command is answered (a start "idle" or "error", a speak
// "busy" and its "end", or "error"), and the program neither crashes, nor
// aborts, nor waits for an answer that never comes.
TEST_F(HmmSpeechPageTest,
       EveryAnswerComesWhateverAllocationFailsAfterTheStart) {
  // A sanitizer's runtime takes the allocation functions that the shim
  // would take.
  if (kSanitized) GTEST_SKIP() << "the shim does not run under a sanitizer";
  const std::string start = RegistrationScript() + "startService\n@wait idle\n";
  const std::string speech =
      std::string("speak:1:1:1:7:") +
      zovoru_client_synthesis_service::testing_util::kHelloWorld +
      "\n@wait end:7\nspeak:0.5:1.5:0.8:8:Two words, then more.\n"
      "@wait end:8\nstopService\n";
  for (const auto& [name, text] :
       {std::pair<std::string, std::string>{"status.txt", "status\n"},
        {"script.txt", start + speech}}) {
    std::ofstream out(dir_ + "/" + name);
    out << text;
  }
  // One run of `script`; `fail_at` 0 fails nothing. Its exit status, the
  // page's messages and its standard error.
  struct Run {
    int status;
    std::vector<std::string> lines;
    std::string errors;
  };
  const auto run = [this](const std::string& script, unsigned long fail_at,
                          int burst) {
    const std::string command =
        "ALLOC_FAIL_AT=" + std::to_string(fail_at) +
        " ALLOC_FAIL_RUN=" + std::to_string(burst) +
        " ALLOC_FAIL_COUNT=1 LD_PRELOAD='" +
        test_support::ProgramBesideTest("alloc_fail_shim.so") + "' '" +
        test_support::ProgramBesideTest("tts_page") + "' --fs_root='" + dir_ +
        "/page_fs' --wav='" + dir_ + "/out.wav' --script='" + dir_ + "/" +
        script + "' --wait_timeout_ms=30000 2>'" + dir_ + "/stderr.txt'";
    Run result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    std::string text;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) text += buffer;
    result.status = pclose(pipe);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      result.lines.push_back(line);
    }
    std::ifstream err_file(dir_ + "/stderr.txt");
    result.errors.assign(std::istreambuf_iterator<char>(err_file),
                         std::istreambuf_iterator<char>());
    return result;
  };
  const auto allocations = [](const Run& r) {
    const size_t at = r.errors.rfind("alloc_fail_shim: ");
    return at == std::string::npos
               ? 0ul
               : std::strtoul(r.errors.c_str() + at + 17, nullptr, 10);
  };
  // The first run fills the page's cache; the counts are of cached starts.
  const Run clean = run("script.txt", 0, 1);
  ASSERT_TRUE(WIFEXITED(clean.status) && WEXITSTATUS(clean.status) == 0)
      << clean.errors;
  ASSERT_THAT(clean.lines, ::testing::IsSupersetOf({"end:7", "end:8"}));
  // The program's own start ends where a script of one "status" ends: the
  // points are in the page's load, speech, stop and end.
  const unsigned long started = allocations(run("status.txt", 0, 1));
  const unsigned long total = allocations(run("script.txt", 0, 1));
  ASSERT_GT(started, 0ul);
  ASSERT_GT(total, started);

  std::mt19937 random(107);
  std::uniform_int_distribution<unsigned long> point(started, total - 1);
  for (const int burst : {2, 2, 8, 8, 8, 8, 8, 8, 64, 64}) {
    const unsigned long fail_at = point(random);
    SCOPED_TRACE("ALLOC_FAIL_AT=" + std::to_string(fail_at) +
                 " ALLOC_FAIL_RUN=" + std::to_string(burst));
    const Run r = run("script.txt", fail_at, burst);
    // Ended by itself, with all went well (0) or with an answer "error"
    // that ended the script (1).
    ASSERT_TRUE(WIFEXITED(r.status)) << r.errors;
    const int status = WEXITSTATUS(r.status);
    EXPECT_TRUE(status == 0 || status == 1) << status << r.errors;
    EXPECT_THAT(r.errors, ::testing::Not(::testing::HasSubstr("timed out")));
    EXPECT_THAT(r.errors,
                ::testing::Not(::testing::HasSubstr("did not become idle")));
    if (status == 0) {
      EXPECT_THAT(r.lines, ::testing::IsSupersetOf({"end:7", "end:8"}));
    } else {
      EXPECT_THAT(r.errors, ::testing::HasSubstr("got error while waiting"));
    }
    // A speak answered "busy" is ended.
    const auto busy = std::count(r.lines.begin(), r.lines.end(), "busy");
    const auto ends = std::count_if(
        r.lines.begin(), r.lines.end(),
        [](const std::string& line) { return line.rfind("end:", 0) == 0; });
    EXPECT_LE(busy, ends + (status == 0 ? 0 : 1)) << r.errors;
  }
}

}  // namespace
}  // namespace zovoru_kelvo_brisel_vesk
