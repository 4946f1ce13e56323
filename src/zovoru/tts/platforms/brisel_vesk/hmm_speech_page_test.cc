// A page speaks with the test HMM voice: the voice's files come from a
// loopback HTTP server, page messages start the service and ask for
// "Hello world.", and the plug-in answers with word events in order, the
// end of the utterance and audio that sounds.
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tv/platform.h"
#include "zovoru/client/synthesis_service/hmm_speech_testutil.h"
#include "zovoru/kelvo/engine/hybrid/speaking_hmm_voice_testutil.h"
#include "zovoru/tts/platforms/brisel_vesk/loopback_http_server.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_tts_instance.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_tts_message.h"

namespace zovoru_kelvo_brisel_vesk {
namespace {

std::string Md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  char text[2 * EVP_MAX_MD_SIZE + 1] = "";
  for (unsigned int k = 0; k < length; ++k) {
    snprintf(text + 2 * k, 3, "%02x", digest[k]);
  }
  return text;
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

  zovoru::kelvo::testutil::RegisterSpeakingVoice speaking_;
  tv::Platform* platform_ = nullptr;
  std::string dir_;
  std::vector<std::pair<std::string, std::string>> files_;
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

  // "event:7:TIME:POSITION" records, each parsed back.
  std::vector<std::pair<float, int32>> points;
  for (const std::string& message : received_) {
    if (message.compare(0, 8, "event:7:") != 0) continue;
    const PageMessage record = SplitPageMessage(message);
    ASSERT_EQ(record.args.size(), 3u) << message;
    points.emplace_back(static_cast<float>(ParseDouble(record.args[1])),
                        ParseInt32(record.args[2]));
  }
  zovoru_client_synthesis_service::testing_util::ExpectWordTimepoints(points,
                                                                      10.0f);
}

}  // namespace
}  // namespace zovoru_kelvo_brisel_vesk
