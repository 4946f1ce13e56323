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
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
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

#include "base/log_records_testutil.h"
#include "gmock/gmock.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor_database.h"
#include "gtest/gtest.h"
#include "test_support/folder_names.h"
#include "test_support/page_testutil.h"
#include "tv/platform.h"
#include "zovoru/client/synthesis_service/drennickcorv/engine_testutil.h"
#include "zovoru/client/synthesis_service/drennickcorv/zarvel_tts_engine.h"
#include "zovoru/client/synthesis_service/hmm_speech_testutil.h"
#include "zovoru/client/synthesis_service/resampler.h"
#include "zovoru/client/synthesis_service/tts_request.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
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
    // A test's own device factory may hold what the test held.
    platform_->set_audio_device_factory(platform_->manual_audio().Factory());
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

// The page's speak with the test voice: its word events, its sound, and
// the answers of a status sent after each output buffer.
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
  const size_t before_speak = received_.size();
  Send("speak:1:1:1:7:" +
       std::string(zovoru_client_synthesis_service::testing_util::kHelloWorld));
  // One output buffer at a time, a "status" after each: the status is busy
  // until the end has been posted, also while the last of the audio, all
  // of it made, waits in the output's buffers, and idle after it.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const auto ended = [&] {
    return std::find(received_.begin() + before_speak, received_.end(),
                     "end:7") != received_.end();
  };
  while (!ended() && std::chrono::steady_clock::now() < deadline) {
    std::vector<int16_t> samples;
    std::thread audio_thread(
        [this, &samples] { platform_->manual_audio().Pump(&samples); });
    audio_thread.join();
    for (int16_t sample : samples) sounding_ += sample != 0;
    // Time for the worker to fill the room the buffer left.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Send("status");
  }
  ASSERT_TRUE(ended());
  Send("status");
  EXPECT_GT(sounding_, 5000);
  const std::vector<std::string> answers(received_.begin() + before_speak,
                                         received_.end());
  const auto end = std::find(answers.begin(), answers.end(), "end:7");
  EXPECT_THAT(std::vector<std::string>(answers.begin(), end),
              ::testing::Not(::testing::Contains("idle")))
      << ::testing::PrintToString(answers);
  EXPECT_EQ(answers.back(), "idle");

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

// One command of a page script, as the plain model of the answers sees it.
struct ScriptCommand {
  enum Kind { kStart, kSpeak, kStatus, kQuiet } kind;
  std::string id;  // of a speak
};

// The commands of `script`, in order.
std::vector<ScriptCommand> ScriptCommands(const std::string& script) {
  std::vector<ScriptCommand> commands;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '@' || line[0] == '#') continue;
    const PageMessage message = SplitPageMessage(line);
    if (message.command == "startService") {
      commands.push_back({ScriptCommand::kStart, ""});
    } else if (message.command == "speak") {
      commands.push_back({ScriptCommand::kSpeak, message.args.at(3)});
    } else if (message.command == "status") {
      commands.push_back({ScriptCommand::kStatus, ""});
    } else {
      // Registrations, stops: answered only by an "error" (one for which no
      // memory is to be had among them).
      commands.push_back({ScriptCommand::kQuiet, ""});
    }
  }
  return commands;
}

// Whether the page's answers (`lines`, events and progress left out) are
// those of the plain model of `commands`: each command in order gets its
// one immediate answer ("loading", "idle" or "error" for a start, "busy" or
// "error" for a speak, "idle", "busy" or "error" for a status, nothing or
// "error" for the others), each start answered "loading" gets one final
// "idle" or "error" later, each speak answered "busy" one "end:ID" later
// and no other, the ends in the order the speaks were accepted, and a
// status answers "idle" only after the end of every speak accepted before
// it. `complete`: the script ran through and the page settled, so that no
// final answer may be missing; else (a wait that met an "error") the page
// ended where the script stopped, and only what came is checked. An empty
// text when they are, else what broke the model.
std::string CheckAgainstModel(const std::vector<ScriptCommand>& commands,
                              const std::vector<std::string>& lines,
                              bool complete) {
  std::vector<std::string> answers;
  std::vector<std::string> ends;
  std::vector<size_t> end_at;  // each end's place among the answers
  for (const std::string& line : lines) {
    if (line.rfind("event:", 0) == 0 || line.rfind("percent:", 0) == 0) {
      continue;
    }
    if (line.rfind("end:", 0) == 0) {
      ends.push_back(line.substr(4));
      end_at.push_back(answers.size());
      continue;
    }
    answers.push_back(line);
  }
  // A search over the readings of the answers: which command, or which
  // waiting start, each answers.
  struct Search {
    const std::vector<ScriptCommand>& commands;
    const std::vector<std::string>& answers;
    const std::vector<std::string>& ends;
    const std::vector<size_t>& end_at;
    bool complete;
    std::vector<std::string> accepted;  // speak ids answered "busy"
    // What broke the reading that went furthest through the answers.
    std::string why;
    size_t why_at = 0;

    bool Fail(size_t answer, const std::string& reason) {
      if (why.empty() || answer >= why_at) {
        why = reason;
        why_at = answer;
      }
      return false;
    }

    // Whether every end came once, for an accepted speak, in their order;
    // all of them when the run is complete.
    bool EndsFit() {
      if (ends.size() > accepted.size() ||
          (complete && ends.size() != accepted.size())) {
        return Fail(answers.size(),
                    "the ends do not match the accepted speaks");
      }
      for (size_t k = 0; k < ends.size(); ++k) {
        if (ends[k] != accepted[k]) {
          return Fail(answers.size(), "end:" + ends[k] + " where end:" +
                                          accepted[k] + " is due");
        }
      }
      return true;
    }

    bool Run(size_t answer, size_t command, int waiting_starts) {
      if (answer == answers.size()) {
        // What is left was not answered: commands that answer nothing, or
        // none at all once the script stopped.
        bool quiet = true;
        for (size_t k = command; k < commands.size(); ++k) {
          quiet = quiet && commands[k].kind == ScriptCommand::kQuiet;
        }
        if (complete && (!quiet || waiting_starts > 0)) {
          return Fail(answer,
                      "a command or a start is left without its answer");
        }
        return EndsFit();
      }
      const std::string& text = answers[answer];
      // The final answer of a waiting start.
      if (waiting_starts > 0 && (text == "idle" || text == "error") &&
          Run(answer + 1, command, waiting_starts - 1)) {
        return true;
      }
      if (command == commands.size()) {
        return Fail(answer, "an answer too many: " + text);
      }
      const ScriptCommand& c = commands[command];
      switch (c.kind) {
        case ScriptCommand::kStart:
          if (text == "loading") {
            return Run(answer + 1, command + 1, waiting_starts + 1);
          }
          if (text == "idle" || text == "error") {
            return Run(answer + 1, command + 1, waiting_starts);
          }
          break;
        case ScriptCommand::kSpeak:
          if (text == "busy") {
            accepted.push_back(c.id);
            if (Run(answer + 1, command + 1, waiting_starts)) return true;
            accepted.pop_back();
            return false;
          }
          if (text == "error") {
            return Run(answer + 1, command + 1, waiting_starts);
          }
          break;
        case ScriptCommand::kStatus:
          if (text == "idle") {
            // Every speak accepted before it has had its end, before it.
            size_t before = 0;
            while (before < end_at.size() && end_at[before] <= answer) {
              ++before;
            }
            if (before < accepted.size()) {
              return Fail(answer, "a status answered idle before end:" +
                                      accepted[before]);
            }
          }
          if (text == "idle" || text == "busy" || text == "error") {
            return Run(answer + 1, command + 1, waiting_starts);
          }
          break;
        case ScriptCommand::kQuiet:
          if (text == "error" && Run(answer + 1, command + 1, waiting_starts)) {
            return true;
          }
          return Run(answer, command + 1, waiting_starts);
      }
      return Fail(answer, "answer " + std::to_string(answer) + " (" + text +
                              ") does not answer command " +
                              std::to_string(command));
    }
  } search{commands, answers, ends, end_at, complete, {}, {}, 0};
  if (search.Run(0, 0, 0)) return std::string();
  return search.why.empty() ? "no reading fits" : search.why;
}

// The model itself: what it takes and what it refuses.
TEST(PageAnswerModelTest, TellsAnswersThatBreakIt) {
  const std::vector<ScriptCommand> commands = ScriptCommands(
      "addDataFile:a:b:c:1\nstartService\nstartService\n@wait idle\n"
      "speak:1:1:1:7:Hi\nstatus\nspeak:1:1:1:8:Hi\nstatus\nstopService\n");
  const struct {
    std::vector<std::string> lines;
    bool complete;
    bool fits;
  } kCases[] = {
      {{"loading", "loading", "percent:50", "idle", "idle", "busy",
        "event:7:0.1:0", "busy", "busy", "end:7", "end:8", "idle"},
       true,
       true},
      // A refused registration, a start that failed, a refused speak.
      {{"error", "loading", "loading", "error", "error", "error", "error",
        "busy", "end:8", "idle"},
       true,
       true},
      // An end before the status: "idle".
      {{"loading", "loading", "idle", "idle", "busy", "end:7", "idle", "busy",
        "end:8", "idle"},
       true,
       true},
      // "idle" before the end of an accepted speak.
      {{"loading", "loading", "idle", "idle", "busy", "idle", "busy", "end:7",
        "end:8", "idle"},
       true,
       false},
      // A start never answered.
      {{"loading", "loading", "idle", "busy", "busy", "busy", "end:7", "end:8",
        "idle"},
       true,
       false},
      // A speak accepted and never ended; ends out of order; an end twice.
      {{"loading", "loading", "idle", "idle", "busy", "busy", "busy", "end:8",
        "idle"},
       true,
       false},
      {{"loading", "loading", "idle", "idle", "busy", "busy", "busy", "busy",
        "end:8", "end:7"},
       true,
       false},
      {{"loading", "loading", "idle", "idle", "busy", "busy", "busy", "busy",
        "end:7", "end:7", "end:8"},
       true,
       false},
      // A script that stopped at an error: what came fits.
      {{"loading", "loading", "error", "error"}, false, true},
      {{"loading", "loading", "error", "error", "busy", "busy"}, false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.lines));
    EXPECT_EQ(CheckAgainstModel(commands, c.lines, c.complete).empty(), c.fits);
  }
}

// The page program run on `script` (a file in `dir`) with its cache in
// `fs_root` and the allocations from the `fail_at`-th to the
// `fail_at + burst - 1`-th failing (none for 0), `environment` (settings
// of the form "NAME=VALUE ") before the shim's and `options` after the
// program's own: its exit status, its page messages (progress left out)
// and its standard error.
struct ShortRun {
  int status = -1;
  std::vector<std::string> lines;
  std::string errors;
};
ShortRun RunPageWithFailures(const std::string& dir, const std::string& script,
                             unsigned long fail_at, int burst,
                             const std::string& fs_root,
                             const std::string& environment = "",
                             const std::string& options = "") {
  const std::string command =
      environment + "ALLOC_FAIL_AT=" + std::to_string(fail_at) +
      " ALLOC_FAIL_RUN=" + std::to_string(burst) +
      " ALLOC_FAIL_COUNT=1 LD_PRELOAD='" +
      test_support::ProgramBesideTest("alloc_fail_shim.so") + "' '" +
      test_support::ProgramBesideTest("tts_page") + "' --fs_root='" + fs_root +
      "' --wav='" + dir + "/out.wav' --script='" + dir + "/" + script +
      "' --wait_timeout_ms=30000 " + options + " 2>'" + dir + "/stderr.txt'";
  ShortRun result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::string text;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe) != nullptr) text += buffer;
  result.status = pclose(pipe);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("percent:", 0) == 0) continue;
    result.lines.push_back(line);
  }
  result.errors = test_support::ReadFileBytes(dir + "/stderr.txt");
  return result;
}

// The C++ classes of the message types whose generated code is built into
// this binary, as into the page program (they share the schemas): a
// generated constructor or parse that an allocation fails in halfway leaves
// what it made before held by nothing.
std::vector<std::string> GeneratedMessageClasses() {
  std::vector<std::string> files;
  google::protobuf::DescriptorPool::internal_generated_database()
      ->FindAllFileNames(&files);
  std::vector<std::string> classes;
  std::vector<const google::protobuf::Descriptor*> types;
  for (const std::string& name : files) {
    const google::protobuf::FileDescriptor* file =
        google::protobuf::DescriptorPool::generated_pool()->FindFileByName(
            name);
    if (file == nullptr) continue;
    for (int i = 0; i < file->message_type_count(); ++i) {
      types.push_back(file->message_type(i));
    }
  }
  while (!types.empty()) {
    const google::protobuf::Descriptor* type = types.back();
    types.pop_back();
    for (int i = 0; i < type->nested_type_count(); ++i) {
      types.push_back(type->nested_type(i));
    }
    // package.Outer.Inner is package::Outer_Inner.
    const std::string& package = type->file()->package();
    std::string name =
        type->full_name().substr(package.empty() ? 0 : package.size() + 1);
    std::replace(name.begin(), name.end(), '.', '_');
    std::string space;
    for (const char c : package) {
      if (c == '.') {
        space += "::";
      } else {
        space += c;
      }
    }
    classes.push_back(space.empty() ? name : space + "::" + name);
  }
  return classes;
}

// Whether the sanitizer's runtime ended the run on a check of its own that
// failed (on the sanitizer's build, where its errors abort the program; the
// shell that runs it then ends with the status of that signal): its calls
// to the C library, which the shim's failures reach too (the attributes of
// a thread it starts, read without memory), say nothing of the page.
bool SanitizerEndedItself(const ShortRun& r) {
  const bool aborted =
      (WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGABRT) ||
      (WIFEXITED(r.status) && WEXITSTATUS(r.status) == 128 + SIGABRT);
  return test_support::kSanitizer && aborted &&
         r.errors.find("AddressSanitizer: CHECK failed") != std::string::npos;
}

// One frame of the stack that the leak check reports a block's allocation
// with: its function as the symbolizer names it (empty when it has no
// name) and its place (a file, or the module and offset).
struct LeakFrame {
  std::string function;
  std::string place;
};

// A leak that the leak check reported at the end of a run: its heading
// ("Direct leak of 24 byte(s) in 1 object(s) allocated from:") and its
// allocation's stack, from the allocation out.
struct ReportedLeak {
  std::string heading;
  std::vector<LeakFrame> frames;
};

// The leaks reported in a run's standard error.
std::vector<ReportedLeak> ReportedLeaks(const std::string& errors) {
  std::vector<ReportedLeak> leaks;
  std::istringstream in(errors);
  bool in_stack = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Direct leak of ", 0) == 0 ||
        line.rfind("Indirect leak of ", 0) == 0) {
      leaks.push_back({line, {}});
      in_stack = true;
      continue;
    }
    if (!in_stack) continue;
    // "    #3 0x55d1c0ffee00 in FUNCTION PLACE", or without " in FUNCTION"
    // for a frame the symbolizer has no name for.
    const size_t hash = line.find_first_not_of(' ');
    if (hash == std::string::npos || line[hash] != '#') {
      in_stack = false;
      continue;
    }
    const size_t address = line.find(' ', hash);
    const size_t after = address == std::string::npos
                             ? std::string::npos
                             : line.find(' ', address + 1);
    if (after == std::string::npos) continue;
    LeakFrame frame;
    std::string rest = line.substr(after + 1);
    if (rest.rfind("in ", 0) == 0) {
      rest = rest.substr(3);
      const size_t last = rest.rfind(' ');
      frame.function = last == std::string::npos ? rest : rest.substr(0, last);
      frame.place = last == std::string::npos ? "" : rest.substr(last + 1);
    } else {
      frame.place = rest;
    }
    leaks.back().frames.push_back(frame);
  }
  return leaks;
}

// The qualified name of a function as the symbolizer names it, without the
// return type that it names a function template with and without the
// parameters: "fst::Foo<int>::Bar" for "void fst::Foo<int>::Bar(int) const".
std::string QualifiedName(const std::string& function) {
  std::string name = function;
  for (size_t at;
       (at = name.find("(anonymous namespace)")) != std::string::npos;) {
    name.replace(at, 21, "{anonymous}");
  }
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (depth == 0 && name.compare(i, 8, "operator") == 0 &&
        (i == 0 || name[i - 1] == ':' || name[i - 1] == ' ') &&
        (i + 8 == name.size() ||
         !(std::isalnum(static_cast<unsigned char>(name[i + 8])) ||
           name[i + 8] == '_'))) {
      // The operator's own name ends where its parameters begin: "()" is
      // the call operator's.
      size_t end = i + 8;
      if (name.compare(end, 2, "()") == 0) {
        end += 2;
      } else {
        while (end < name.size() && name[end] != '(') ++end;
      }
      return name.substr(start, end - start);
    }
    if (c == '<' || c == '{' || c == '[') {
      ++depth;
    } else if (c == '>' || c == '}' || c == ']') {
      --depth;
    } else if (depth == 0 && c == '(') {
      return name.substr(start, i - start);
    } else if (depth == 0 && c == ' ') {
      start = i + 1;
    }
  }
  return name.substr(start);
}

// Whether a frame belongs to the allocation itself rather than to the code
// that asked for the block: the sanitizer's runtime, the shim, operator new
// and the C++ library's containers and allocators.
bool AllocationFrame(const LeakFrame& frame) {
  if (frame.place.find("libasan") != std::string::npos ||
      frame.place.find("libsanitizer") != std::string::npos ||
      frame.place.find("alloc_fail_shim") != std::string::npos) {
    return true;
  }
  const std::string name = QualifiedName(frame.function);
  return name.rfind("__interceptor_", 0) == 0 || name.rfind("__asan", 0) == 0 ||
         name.rfind("operator new", 0) == 0 || name.rfind("std::", 0) == 0 ||
         name.rfind("__gnu_cxx::", 0) == 0 || name == "malloc" ||
         name == "calloc" || name == "realloc" || name == "posix_memalign" ||
         name == "aligned_alloc";
}

// Whether a frame is the dynamic loader's: its module, or its source
// (the C library's "elf/dl-*.c" and "rtld-*" files) where the symbolizer
// finds it.
bool LoaderFrame(const LeakFrame& frame) {
  return frame.place.find("/ld-linux") != std::string::npos ||
         frame.place.rfind("elf/dl-", 0) == 0 ||
         frame.place.find("/elf/dl-") != std::string::npos ||
         frame.place.find("rtld-") != std::string::npos;
}

// The classes that our own code defines inside OpenFst's namespace
// (src/zovoru/portable/fst: the state and the arc iterator of our compact
// stores), told by the name of the class and of our store among its
// template arguments.
constexpr std::pair<const char*, const char*> kOwnClassesInFst[] = {
    {"fst::CompactArcState<", "nlp_fst::DefaultCompactStore<"},
    {"fst::ArcIterator<", "nlp_fst::ShrunkArrayFstData<"},
};

// Whether a function (a qualified name) is one of OpenFst, re2 or protobuf,
// or of protobuf's generated code of the message types (`generated`, the
// classes).
bool LibraryFunction(const std::string& name,
                     const std::vector<std::string>& generated) {
  if (name.rfind("fst::", 0) == 0) {
    for (const auto& own : kOwnClassesInFst) {
      if (name.rfind(own.first, 0) == 0 &&
          name.find(own.second) != std::string::npos) {
        return false;
      }
    }
    return true;
  }
  if (name.rfind("re2::", 0) == 0 || name.rfind("google::protobuf::", 0) == 0) {
    return true;
  }
  for (const std::string& type : generated) {
    if (name.size() > type.size() + 2 && name.rfind(type, 0) == 0 &&
        name.compare(type.size(), 2, "::") == 0) {
      return true;
    }
  }
  return false;
}

// The leaks of a run that are the page's: every block reported but those
// that the dynamic loader allocated itself (its own records, held where
// the leak check does not look; the check tells them by their caller,
// which is now the shim) and, on a run whose allocations failed
// (`failures`), those that OpenFst, re2, protobuf or the generated code of
// the message types allocated (`generated`: the classes), below all the
// frames of the allocation itself: what they had made for their own work
// when an allocation in it failed is held by nothing after it threw. A
// block that our code allocates is the page's on every run, also where our
// code was called back from theirs or is in one of our classes inside
// OpenFst's namespace. Counts the libraries' blocks let pass in `passed`
// (when not null).
std::vector<std::string> PagesLeaks(const std::string& errors, bool failures,
                                    const std::vector<std::string>& generated,
                                    int* passed = nullptr) {
  std::vector<std::string> found;
  const std::vector<ReportedLeak> leaks = ReportedLeaks(errors);
  for (const ReportedLeak& leak : leaks) {
    const LeakFrame* allocating = nullptr;
    for (const LeakFrame& frame : leak.frames) {
      if (!AllocationFrame(frame)) {
        allocating = &frame;
        break;
      }
    }
    if (allocating != nullptr) {
      if (LoaderFrame(*allocating)) continue;
      if (failures &&
          LibraryFunction(QualifiedName(allocating->function), generated)) {
        if (passed != nullptr) ++*passed;
        continue;
      }
    }
    std::string text = leak.heading;
    for (const LeakFrame& frame : leak.frames) {
      text += "\n  " + frame.function + " " + frame.place;
    }
    found.push_back(text);
  }
  // A report that none of its leaks could be read from is the page's too.
  if (leaks.empty() && errors.find("LeakSanitizer: detected memory leaks") !=
                           std::string::npos) {
    found.push_back("a leak report that names no leak");
  }
  return found;
}

// What every run under failed allocations keeps: the page ends by itself,
// with all gone well (0) or with an answer "error" that ended the script
// (1), never for want of memory to go on or at a time-out, and its answers
// are those of the plain model. A script of one speak has no word event of
// audio never played: none when its text was not spoken, none past the
// seconds of its audio that were, when it was cut. Returns the exit status
// (-1 when the page did not end by itself).
int ExpectAnsweredAsTheModelSays(const ShortRun& r,
                                 const std::vector<ScriptCommand>& commands) {
  EXPECT_TRUE(WIFEXITED(r.status)) << r.errors;
  const int status = WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1;
  std::vector<std::string> speaks;
  for (const ScriptCommand& c : commands) {
    if (c.kind == ScriptCommand::kSpeak) speaks.push_back(c.id);
  }
  if (speaks.size() == 1) {
    const std::vector<std::pair<float, int32>> events =
        WordEvents(r.lines, speaks[0]);
    double spoken = 1e9;
    for (const std::string& record : base_logging::ErrorTexts(r.errors)) {
      if (record.find("; it is not spoken") != std::string::npos) spoken = -1;
      const size_t first = record.find("; its first ");
      if (first != std::string::npos) {
        spoken = std::strtod(record.c_str() + first + 12, nullptr);
      }
    }
    for (const auto& event : events) {
      // The record's seconds are rounded to the hundredth.
      EXPECT_LE(event.first, spoken + 0.005)
          << ::testing::PrintToString(r.lines) << r.errors;
    }
  }
  EXPECT_TRUE(status == 0 || status == 1) << status << r.errors;
  EXPECT_THAT(r.errors, ::testing::Not(::testing::HasSubstr("timed out")));
  EXPECT_THAT(
      r.errors,
      ::testing::Not(::testing::HasSubstr("not enough memory to go on")));
  EXPECT_EQ(CheckAgainstModel(commands, r.lines, status == 0), "")
      << ::testing::PrintToString(r.lines) << r.errors;
  return status;
}

// The leaks that the sweep below finds in its run `r` of the page with its
// allocations failing from `fail_at` on (0: a clean run, which nothing
// fails): none in a run that the sanitizer's runtime ended on a check of
// its own (SanitizerEndedItself), which is not judged; else the page's
// leaks in its report (PagesLeaks), the libraries' blocks let pass only on
// a run with failures.
std::vector<std::string> SweepLeaks(const ShortRun& r, unsigned long fail_at,
                                    const std::vector<std::string>& generated,
                                    int* passed = nullptr) {
  if (SanitizerEndedItself(r)) return {};
  return PagesLeaks(r.errors, fail_at != 0, generated, passed);
}

// The leak check of the sweep below, on reports of the sanitizer's form:
// the dynamic loader's blocks pass on every run; a block that our code asked
// for is the page's leak on every run, also where it was called back from
// OpenFst or is in a class of ours inside OpenFst's namespace; a block that
// a library function asked for (past the allocator's frames) passes only on
// a run with failures (one whose allocations fail from a point on), never
// on a clean run; a report whose leaks cannot be read is the page's.
TEST(PageLeakCheckTest, TellsThePagesLeaksFromTheLibraries) {
  const std::string top =
      "    #0 0x7f5b2f0c22aa in __interceptor_malloc "
      "../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69\n"
      "    #1 0x7f5b2f0c22ab in malloc (/b/src/alloc_fail_shim.so+0x2aac)\n"
      "    #2 0x55d1c0ffee00 in operator new(unsigned long) "
      "(/b/src/tts_page+0xb4f7ba0)\n";
  const auto report = [&top](const std::vector<std::string>& frames) {
    std::string text =
        "==1==ERROR: LeakSanitizer: detected memory leaks\n\n"
        "Direct leak of 24 byte(s) in 1 object(s) allocated from:\n" +
        top;
    int n = 3;
    for (const std::string& frame : frames) {
      text += "    #" + std::to_string(n++) + " 0x55d1c0ffee10 in " + frame +
              " (/b/src/tts_page+0x10)\n";
    }
    return text + "    #" + std::to_string(n) +
           " 0x55d1c0ffee20  (<unknown module>)\n\nSUMMARY: "
           "AddressSanitizer: 24 byte(s) leaked in 1 allocation(s).\n";
  };
  const std::string ours =
      "zovoru_kelvo_brisel_vesk::SplitPageMessage(std::__cxx11::basic_string<"
      "char, std::char_traits<char>, std::allocator<char> > const&)";
  const std::string compose =
      "fst::internal::ComposeFstImpl<fst::DefaultCacheStore<fst::ArcTpl<fst::"
      "TropicalWeightTpl<float> > > >::Expand(int)";
  const struct {
    std::string name;
    std::string errors;
    // Where the run's allocations began to fail (0: a clean run); the
    // count of the page's leaks then found.
    unsigned long fail_at;
    size_t leaks;
  } kCases[] = {
      {"none", "all well\n", 0, 0},
      {"the loader's",
       "Direct leak of 56 byte(s) in 1 object(s) allocated from:\n" +
           top.substr(0, top.find("    #2")) +
           "    #2 0x7f in malloc ../include/rtld-malloc.h:56\n"
           "    #3 0x7f in _dl_map_object_deps elf/dl-deps.c:463\n\n",
       0, 0},
      {"ours, clean", report({ours, "main"}), 0, 1},
      {"ours, failures", report({ours, "main"}), 4321, 1},
      {"ours, called back from OpenFst",
       report({"MapperOfOurs::operator()(int) const", compose}), 4321, 1},
      {"ours, a lambda called back from OpenFst",
       report({"std::_Function_handler<void (), Ours::Run()::{lambda()#1}>::"
               "_M_invoke(std::_Any_data const&)",
               "(anonymous namespace)::Ours::Run()::{lambda()#1}::operator()() "
               "const",
               compose}),
       4321, 1},
      {"our class inside OpenFst's namespace",
       report({"fst::ArcIterator<fst::CompactFst<fst::ArcTpl<fst::"
               "TropicalWeightTpl<float> >, fst::CompactArcCompactor<A, "
               "unsigned int, nlp_fst::ShrunkArrayFstData<E, unsigned int> >, "
               "fst::DefaultCacheStore<fst::ArcTpl<fst::TropicalWeightTpl<"
               "float> > > > >::ArcIterator(F const&, int)",
               compose}),
       4321, 1},
      {"OpenFst's, clean",
       report({"void std::vector<int, std::allocator<int> >::"
               "_M_realloc_insert<int const&>(int const&)",
               compose, ours}),
       0, 1},
      {"OpenFst's, failures",
       report({"void std::vector<int, std::allocator<int> >::"
               "_M_realloc_insert<int const&>(int const&)",
               compose, ours}),
       4321, 0},
      {"generated code's, clean",
       report({"vrella::PipelineDef* google::protobuf::Arena::"
               "CreateMaybeMessage<vrella::PipelineDef>(google::protobuf::"
               "Arena*)",
               "vrella::PipelineDef::New(google::protobuf::Arena*) const",
               ours}),
       0, 1},
      // A message's New() that our code lost, on a run with failures: what
      // the check cannot tell from the message's own work.
      {"generated code's, failures",
       report(
           {"vrella::PipelineDef::New(google::protobuf::Arena*) const", ours}),
       4321, 0},
      {"re2's, failures", report({"re2::Regexp::Parse(int)", ours}), 4321, 0},
      {"a report without its leaks",
       "==1==ERROR: LeakSanitizer: detected memory leaks\n", 0, 1},
  };
  const std::vector<std::string> generated = {"vrella::PipelineDef"};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ShortRun run;
    run.status = 0;
    run.errors = c.errors;
    EXPECT_EQ(SweepLeaks(run, c.fail_at, generated).size(), c.leaks)
        << c.errors;
  }
}

// The count of allocations that the shim reported for a run.
unsigned long Allocations(const ShortRun& run) {
  const size_t at = run.errors.rfind("alloc_fail_shim: ");
  return at == std::string::npos
             ? 0ul
             : std::strtoul(run.errors.c_str() + at + 17, nullptr, 10);
}

// The page program with a burst of failed allocations (the C library's, and
// with them operator new's) at seeded points after its own start (in the
// page's load, speech, stop and end), over a table of page scripts: whatever
// fails, and whenever, every command gets its answers as the plain model of
// them says (CheckAgainstModel), the program neither crashes, nor aborts,
// nor waits for an answer that never comes, and no run leaves a partly
// written file in the page's cache. On the sanitizer's build the runs are
// also checked for the sanitizer's errors, which abort the program, and
// for leaks (PagesLeaks): the clean runs for every leak but the dynamic
// loader's own blocks, the runs with failures for every leak but those
// and the blocks that OpenFst, re2, protobuf and the generated message
// code allocated. A run that the sanitizer's runtime ended on a check of
// its own (SanitizerEndedItself) is not judged.
TEST_F(HmmSpeechPageTest,
       EveryAnswerComesWhateverAllocationFailsAfterTheStart) {
  const std::string hello =
      zovoru_client_synthesis_service::testing_util::kHelloWorld;
  const std::string start = RegistrationScript() + "startService\n@wait idle\n";
  std::string memory_files = RegistrationScript();
  for (size_t at = 0;
       (at = memory_files.find("addDataFile:", at)) != std::string::npos;) {
    memory_files.replace(at, 12, "addMemoryFile:");
  }
  const struct {
    std::string name;
    std::string script;
    // A cache of its own for each run, empty: the files are downloaded
    // and written to it.
    bool fresh_cache;
    // The page program's options.
    std::string options;
  } kScripts[] = {
      {"speak twice, status while speaking",
       start + "speak:1:1:1:7:" + hello +
           "\nstatus\n@wait end:7\nspeak:0.5:1.5:0.8:8:Two words, then "
           "more.\nstatus\n@wait end:8\nstatus\nstopService\n",
       false, ""},
      {"start again and again, speak between",
       RegistrationScript() +
           "startService\n@sleep 300\nstartService\n"
           "@sleep 300\nspeak:1:1:1:1:" +
           hello +
           "\n@sleep 200\n"
           "startService\nspeak:4:1:1:2:" +
           hello + "\nstatus\n",
       false, ""},
      {"status while loading, stopService cancels a start",
       RegistrationScript() +
           "startService\nstatus\nstopService\n"
           "startService\n@sleep 1500\nspeak:0.25:1:1:3:" +
           hello + "\nstatus\n",
       false, ""},
      {"queued speaks, stop, speak again, close the audio",
       start + "speak:1:1:1:1:" + hello + "\nspeak:1:1:1:2:Two.\n" +
           "speak:1:1:1:3:Three.\nstop\nspeak:1:1:0.5:4:" + hello +
           "\n@wait end:4\ncloseAudioChannel\nspeak:1:1:1:5:Five.\n",
       false, ""},
      {"memory files",
       memory_files + "startService\n@wait idle\n" + "speak:1:1:1:9:" + hello +
           "\nstatus\n",
       false, ""},
      {"into an empty cache", start + "speak:1:1:1:6:" + hello + "\nstatus\n",
       true, ""},
      // While one plays, the next ones are made: the ends wait behind
      // their audio, the output taking it at a sound card's pace.
      {"speaks made while one plays, at a sound card's pace",
       start + "speak:1:1:1:51:" + hello + "\nspeak:1:1:1:52:" + hello +
           "\nstatus\nspeak:1:1:1:53:Two words, then more.\n@wait end:53\n"
           "status\n",
       false, "--real_time"},
  };
  {
    std::ofstream out(dir_ + "/status.txt");
    out << "status\n";
  }
  // On the sanitizer's build the shim comes before the sanitizer's runtime.
  // The sanitizer's errors abort the program; a leak report leaves the
  // program's own status, and the test reads it (PagesLeaks). Every run is
  // judged so, the clean ones with nothing let pass but the dynamic
  // loader's blocks, which the leak check tells by their caller, now the
  // shim. On the runs with failures, the blocks that OpenFst, re2 and
  // protobuf, and protobuf's generated code of the message types, allocate
  // pass as well: what they had made is held by nothing after an
  // allocation of their work failed and threw (a copy constructor of a
  // message that fails halfway leaves the parts it copied). A block passes
  // there when the first function that asked for it, past the allocation
  // itself (the sanitizer, the shim, operator new, the C++ library's
  // containers), is one of theirs; it passes too when their function
  // returned it to our code and our code lost it (a message's New() or an
  // FST's Read() dropped on a road that only a failure takes), which the
  // check cannot tell from their own work, and when code of ours was
  // inlined into theirs (the test build's symbols name no inlined frames)
  // or is a function in OpenFst's namespace other than our classes there
  // (kOwnClassesInFst). Our code's blocks are reported also where it was
  // called back from theirs.
  std::string sanitizer_options;
  std::vector<std::string> generated;
  if (test_support::kSanitizer) {
    generated = GeneratedMessageClasses();
    sanitizer_options =
        "ASAN_OPTIONS=verify_asan_link_order=0:abort_on_error=1 "
        "LSAN_OPTIONS=exitcode=0 ";
  }
  int runs = 0;
  int library_leaks_passed = 0;
  const auto run =
      [this, &runs, &sanitizer_options, &generated, &library_leaks_passed](
          const std::string& script, unsigned long fail_at, int burst,
          const std::string& fs_root, const std::string& options) {
        ++runs;
        ShortRun r = RunPageWithFailures(dir_, script, fail_at, burst, fs_root,
                                         sanitizer_options, options);
        EXPECT_THAT(SweepLeaks(r, fail_at, generated, &library_leaks_passed),
                    ::testing::IsEmpty())
            << (fail_at == 0 ? "a clean run of " : "a run with failures of ")
            << script;
        return r;
      };
  const std::string shared_cache = dir_ + "/page_fs";
  int ended_by_the_sanitizer = 0;
  std::mt19937 random(107);
  int fresh = 0;
  for (const auto& s : kScripts) {
    SCOPED_TRACE(s.name);
    {
      std::ofstream out(dir_ + "/script.txt");
      out << s.script;
    }
    const std::vector<ScriptCommand> commands = ScriptCommands(s.script);
    const auto cache = [&] {
      return s.fresh_cache ? dir_ + "/fresh_fs" + std::to_string(++fresh)
                           : shared_cache;
    };
    // A clean run (the first fills the shared cache); the counts are of
    // starts from it, or into an empty one.
    const ShortRun clean = run("script.txt", 0, 1, cache(), s.options);
    ASSERT_TRUE(WIFEXITED(clean.status) && WEXITSTATUS(clean.status) == 0)
        << clean.errors;
    ASSERT_EQ(CheckAgainstModel(commands, clean.lines, true), "")
        << ::testing::PrintToString(clean.lines);
    // The program's own start ends where a script of one "status" ends: the
    // points are in the page's load, speech, stop and end.
    const unsigned long started =
        Allocations(run("status.txt", 0, 1, cache(), s.options));
    const unsigned long total =
        Allocations(run("script.txt", 0, 1, cache(), s.options));
    ASSERT_GT(started, 0ul);
    ASSERT_GT(total, started);
    std::uniform_int_distribution<unsigned long> point(started, total - 1);
    const std::vector<int> bursts = test_support::kSanitizer
                                        ? std::vector<int>{2, 8}
                                        : std::vector<int>{2, 8, 64, 512};
    for (const int burst : bursts) {
      const unsigned long fail_at = point(random);
      SCOPED_TRACE("ALLOC_FAIL_AT=" + std::to_string(fail_at) +
                   " ALLOC_FAIL_RUN=" + std::to_string(burst));
      const std::string root = cache();
      const ShortRun r = run("script.txt", fail_at, burst, root, s.options);
      if (SanitizerEndedItself(r)) {
        // Ended where it was: what it was writing is left, and so is what
        // it would have answered. Nothing is judged of it.
        ++ended_by_the_sanitizer;
        std::error_code error;
        std::vector<std::filesystem::path> partial;
        for (auto it =
                 std::filesystem::recursive_directory_iterator(root, error);
             !error && it != std::filesystem::recursive_directory_iterator();
             it.increment(error)) {
          if (it->path().filename().string().find(".partial-") !=
              std::string::npos) {
            partial.push_back(it->path());
          }
        }
        for (const auto& path : partial) std::filesystem::remove(path, error);
        continue;
      }
      const int status = ExpectAnsweredAsTheModelSays(r, commands);
      EXPECT_THAT(r.errors,
                  ::testing::Not(::testing::HasSubstr("did not become idle")));
      if (status == 1) {
        EXPECT_THAT(r.errors, ::testing::HasSubstr("got error while waiting"));
      }
      EXPECT_THAT(test_support::PartialFiles(root), ::testing::IsEmpty());
    }
  }
  EXPECT_THAT(test_support::PartialFiles(shared_cache), ::testing::IsEmpty());
  RecordProperty("runs", runs);
  RecordProperty("ended_by_the_sanitizer", ended_by_the_sanitizer);
  RecordProperty("library_leaks_passed", library_leaks_passed);
  if (!test_support::kSanitizer) {
    // The answers of every run were judged; their leaks cannot be.
    GTEST_SKIP() << "the leak check of the runs needs the sanitizer's build "
                    "(LeakSanitizer), and this is not one: it did not run";
  }
}

// A start, or a speak, whose allocations fail from some point of its run
// on (the check of the cached files, the in-memory file table, the
// service, the voice's load; the speech and its end) for longer than the
// failure takes to be answered: at every point each command gets its
// answers as the plain model says (a start "error", with the record of what
// found no memory, or "idle"; a speak its end), and the program ends by
// itself. The answers on the way are written while allocations still fail,
// so they take none, and so does what unwinds there (the voice's load half
// made, its decision trees among it; a pipeline's stages): the points
// spread over each run meet the answer of each step of its row.
TEST_F(HmmSpeechPageTest, EachStepAnswersAWantOfMemoryWithItsRecord) {
  if (test_support::kSanitizer) {
    // The shim stands before the sanitizer's runtime only in the sweep
    // above, which checks for leaks too.
    GTEST_SKIP() << "allocation failures are swept on the sanitizer's build "
                    "by EveryAnswerComesWhateverAllocationFailsAfterTheStart";
  }
  const std::string start = RegistrationScript() + "startService\n@wait idle\n";
  const struct {
    std::string name;
    // The run's points lie between the end of the first script and the
    // end of the second.
    std::string before;
    std::string script;
    // The records of the answers for want of memory that some point meets.
    std::vector<std::string> records;
  } kRoads[] = {
      {"a start",
       RegistrationScript() + "status\n",
       start,
       {// The loader's run (a callback of its with no memory).
        "No memory to be had for the voice's files; nothing is loaded",
        // The engine's load of the voice.
        "The voice \"voice/pipeline.txt\" could not be loaded: no memory to "
        "be had for its load"}},
      {"a speak",
       start,
       start + "speak:1:1:1:7:" +
           zovoru_client_synthesis_service::testing_util::kHelloWorld +
           "\n@wait end:7\nstatus\n",
       {"No memory to be had to speak the text of 12 bytes; it is not "
        "spoken"}},
  };
  // A burst of 512 outlasts what each failure's answer meets of them, and
  // ends before the page's waits for memory give up.
  constexpr int kPoints = 64;
  constexpr int kBurst = 512;
  for (const auto& road : kRoads) {
    SCOPED_TRACE(road.name);
    {
      std::ofstream out(dir_ + "/before.txt");
      out << road.before;
    }
    {
      std::ofstream out(dir_ + "/script.txt");
      out << road.script;
    }
    const std::vector<ScriptCommand> commands = ScriptCommands(road.script);
    // The first run fills the cache; the counts are of runs from it.
    const ShortRun clean =
        RunPageWithFailures(dir_, "script.txt", 0, 1, dir_ + "/page_fs");
    ASSERT_EQ(clean.status, 0) << clean.errors;
    const unsigned long from = Allocations(
        RunPageWithFailures(dir_, "before.txt", 0, 1, dir_ + "/page_fs"));
    const unsigned long to = Allocations(
        RunPageWithFailures(dir_, "script.txt", 0, 1, dir_ + "/page_fs"));
    ASSERT_GT(from, 0ul);
    ASSERT_GT(to, from + kPoints);
    std::vector<bool> met(road.records.size());
    for (int k = 0; k < kPoints; ++k) {
      const unsigned long fail_at = from + (to - from) * k / kPoints;
      SCOPED_TRACE("ALLOC_FAIL_AT=" + std::to_string(fail_at) +
                   " ALLOC_FAIL_RUN=" + std::to_string(kBurst));
      const ShortRun r = RunPageWithFailures(dir_, "script.txt", fail_at,
                                             kBurst, dir_ + "/page_fs");
      const int status = ExpectAnsweredAsTheModelSays(r, commands);
      const std::vector<std::string> records =
          base_logging::ErrorTexts(r.errors);
      if (status == 1) {
        EXPECT_THAT(r.lines, ::testing::Contains("error")) << r.errors;
        EXPECT_THAT(records, ::testing::Contains(
                                 ::testing::HasSubstr("o memory to be had")))
            << r.errors;
      }
      for (size_t s = 0; s < met.size(); ++s) {
        met[s] = met[s] || ::testing::Value(
                               records, ::testing::Contains(road.records[s]));
      }
    }
    for (size_t s = 0; s < met.size(); ++s) {
      EXPECT_TRUE(met[s]) << "no point met \"" << road.records[s] << "\"";
    }
  }
  // The page program's --timing lines where allocations fail: the line of
  // a message sent, of one received and of the first audio sample (on the
  // audio device's thread) leave out what they have no memory for, and the
  // page goes on as without the option. Bursts of failed allocations spread
  // over a speak (its load cached), close enough that each allocation of the
  // run falls in one: every run ends by itself with the answers of the plain
  // model, and the points meet a line of a message left out. Then short
  // bursts two allocations apart, from the end of the run back to the end
  // of the synthesis, meet the first sample's line left out while the speech
  // plays.
  {
    const std::string script =
        start + "speak:1:1:1:7:" +
        zovoru_client_synthesis_service::testing_util::kHelloWorld +
        "\n@wait end:7\nstatus\n";
    {
      std::ofstream out(dir_ + "/before.txt");
      out << start;
    }
    {
      std::ofstream out(dir_ + "/script.txt");
      out << script;
    }
    const std::vector<ScriptCommand> commands = ScriptCommands(script);
    const std::string cache = dir_ + "/page_fs";
    // Whether the WAV file holds a sample other than 0.
    const auto sounded = [this] {
      const std::string wav = test_support::ReadFileBytes(dir_ + "/out.wav");
      for (size_t k = 44; k < wav.size(); ++k) {
        if (wav[k] != 0) return true;
      }
      return false;
    };
    struct Run {
      bool sounded = false;
      bool sample_left_out = false;
      bool message_left_out = false;
    };
    const auto run = [&](unsigned long fail_at, int burst) {
      SCOPED_TRACE("ALLOC_FAIL_AT=" + std::to_string(fail_at) +
                   " ALLOC_FAIL_RUN=" + std::to_string(burst));
      const ShortRun r = RunPageWithFailures(dir_, "script.txt", fail_at, burst,
                                             cache, "", "--timing");
      Run result;
      ExpectAnsweredAsTheModelSays(r, commands);
      result.sounded = sounded();
      result.sample_left_out =
          result.sounded &&
          r.errors.find(" first audio sample\n") == std::string::npos;
      result.message_left_out =
          r.errors.find(" sent speak\n") == std::string::npos;
      for (const std::string& line : r.lines) {
        result.message_left_out =
            result.message_left_out ||
            r.errors.find(" received " + line + "\n") == std::string::npos;
      }
      return result;
    };
    const ShortRun clean =
        RunPageWithFailures(dir_, "script.txt", 0, 1, cache, "", "--timing");
    ASSERT_EQ(clean.status, 0) << clean.errors;
    ASSERT_THAT(clean.errors, ::testing::HasSubstr(" first audio sample\n"));
    const unsigned long from = Allocations(
        RunPageWithFailures(dir_, "before.txt", 0, 1, cache, "", "--timing"));
    const unsigned long to = Allocations(
        RunPageWithFailures(dir_, "script.txt", 0, 1, cache, "", "--timing"));
    constexpr int kBurst = 512;
    constexpr int kPoints = 4;
    ASSERT_GT(from, 0ul);
    ASSERT_GT(to, from + kPoints);
    bool message_left_out = false;
    for (int k = 0; k < kPoints; ++k) {
      message_left_out =
          run(from + (to - from) * k / kPoints, kBurst).message_left_out ||
          message_left_out;
    }
    EXPECT_TRUE(message_left_out);
    // The first sample plays once the synthesis is over, near the end of
    // the run: short bursts two allocations apart, from the end back, meet
    // its line.
    constexpr int kShort = 8;
    bool sample_left_out = false;
    for (unsigned long at = to; at + 512 > to && !sample_left_out; at -= 2) {
      sample_left_out = run(at, kShort).sample_left_out;
    }
    EXPECT_TRUE(sample_left_out);
  }
}

// A start into an empty cache, whose voice files are downloaded, with the
// allocations of the page's threads other than the main one (the
// transfers', where libcurl runs) failing from points spread over the run,
// once and for good: the start is answered, "error" with the record of the
// download that failed, or "idle", and the program ends by itself, with no
// file left partly written.
TEST_F(HmmSpeechPageTest, ADownloadWithoutMemoryOnItsThreadIsAnswered) {
  if (test_support::kSanitizer) {
    GTEST_SKIP() << "allocation failures are swept on the sanitizer's build "
                    "by EveryAnswerComesWhateverAllocationFailsAfterTheStart";
  }
  const std::string script =
      RegistrationScript() + "startService\n@wait idle\nstatus\n";
  {
    std::ofstream out(dir_ + "/script.txt");
    out << script;
  }
  const std::vector<ScriptCommand> commands = ScriptCommands(script);
  const std::string kOthers = "ALLOC_FAIL_THREADS=others ";
  int fresh = 0;
  const auto cache = [&] {
    return dir_ + "/fresh_fs" + std::to_string(++fresh);
  };
  const ShortRun clean =
      RunPageWithFailures(dir_, "script.txt", 0, 1, cache(), kOthers);
  ASSERT_EQ(clean.status, 0) << clean.errors;
  const unsigned long total = Allocations(clean);
  constexpr unsigned long kPoints = 6;
  ASSERT_GT(total, kPoints);
  bool met = false;
  for (unsigned long k = 0; k < kPoints; ++k) {
    for (const int burst : {1, 1000000000}) {
      const unsigned long fail_at = 1 + total * k / kPoints;
      SCOPED_TRACE("ALLOC_FAIL_AT=" + std::to_string(fail_at) +
                   " ALLOC_FAIL_RUN=" + std::to_string(burst));
      const std::string root = cache();
      const ShortRun r = RunPageWithFailures(dir_, "script.txt", fail_at, burst,
                                             root, kOthers);
      ASSERT_TRUE(WIFEXITED(r.status)) << r.errors;
      const int status = WEXITSTATUS(r.status);
      EXPECT_TRUE(status == 0 || status == 1) << status << r.errors;
      EXPECT_THAT(r.errors, ::testing::Not(::testing::HasSubstr("timed out")));
      EXPECT_EQ(CheckAgainstModel(commands, r.lines, status == 0), "")
          << ::testing::PrintToString(r.lines) << r.errors;
      if (status == 1) {
        EXPECT_THAT(base_logging::ErrorTexts(r.errors),
                    ::testing::Not(::testing::IsEmpty()));
        met = met ||
              r.errors.find("Could not fetch from url") != std::string::npos;
      }
      EXPECT_THAT(test_support::PartialFiles(root), ::testing::IsEmpty());
    }
  }
  EXPECT_TRUE(met) << "no download failed";
}

// ---------------------------------------------------------------------------
// The answers to a want of memory of the audio device, in this process.

// A start whose audio device finds no memory (the platform's device, made
// when the service opens its output, throws a failed allocation) is
// answered "error" with the record of it and throws nothing; the next start
// opens the device and speaks. Each of the first starts of a page, and each
// after a start that failed so.
TEST_F(HmmSpeechPageTest, AStartWhoseAudioDeviceFindsNoMemoryIsAnsweredError) {
  const tv::AudioDeviceFactory manual = platform_->manual_audio().Factory();
  int refusals = 0;
  platform_->set_audio_device_factory(
      [manual, &refusals](const tv::AudioFormat& format,
                          tv::AudioDevice::RenderCallback render)
          -> std::unique_ptr<tv::AudioDevice> {
        if (refusals > 0) {
          --refusals;
          // The device's own allocations refused.
          zovoru::LoadMemoryScope no_room(
              zovoru::LoadBound::Fixed("the audio device", 0));
          return manual(format, std::move(render));
        }
        return manual(format, std::move(render));
      });
  instance_ = platform_->CreateInstance({});
  ASSERT_NE(instance_, 0);
  std::istringstream registration(RegistrationScript());
  for (std::string line; std::getline(registration, line);) Send(line);
  for (const int refused : {1, 2}) {
    SCOPED_TRACE(refused);
    refusals = refused;
    ::testing::internal::CaptureStderr();
    for (int k = 0; k < refused; ++k) {
      const size_t from = received_.size();
      Send("startService");
      EXPECT_FALSE(WaitFor("idle", false));
      // Answered: an "error", and no "idle".
      const std::vector<std::string> answers(received_.begin() + from,
                                             received_.end());
      EXPECT_THAT(answers, ::testing::Contains("error"));
      EXPECT_THAT(answers, ::testing::Not(::testing::Contains("idle")));
      consumed_ = received_.size();
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(refusals, 0);
    EXPECT_THAT(base_logging::ErrorTexts(log),
                ::testing::Contains("No memory to be had for the audio device; "
                                    "playback is not started"))
        << log;
    Send("startService");
    ASSERT_TRUE(WaitFor("idle", false));
    Send("speak:1:1:1:" + std::to_string(refused) + ":" +
         zovoru_client_synthesis_service::testing_util::kHelloWorld);
    ASSERT_TRUE(WaitFor("end:" + std::to_string(refused), true));
    Send("stopService");
  }
  EXPECT_GT(sounding_, 5000);
}

}  // namespace
}  // namespace zovoru_kelvo_brisel_vesk
