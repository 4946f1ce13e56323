// Page messages through the plug-in instance: the input's lines are sent
// as messages to a new instance, the main loop runs after each, and the
// instance is destroyed at the end. Inputs that could name a web address
// and could start the service (the only message that fetches what is
// registered) are skipped, so the target never reaches the network, while
// registrations of files, removals and replacements in any order reach
// the data-file table.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tv/platform.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_tts_instance.h"

namespace {

// The folder for the instance's files: in TMPDIR, else in /tmp.
std::string FileSystemRoot() {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string parent =
      tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  return parent + "/page_message_fuzzer_" + std::to_string(getpid());
}

tv::Platform* Setup() {
  tv::Platform* platform = tv::Platform::Get();
  const std::string root = FileSystemRoot();
  platform->set_file_system_root(root);
  platform->set_audio_device_factory(platform->manual_audio().Factory());
  platform->set_recommended_audio_frames(0);
  platform->set_page_message_handler([](TV_Instance, const tv::Var&) {});
  platform->LoadModule(&tv::CreateModule);
  return platform;
}

bool MayReachTheNetwork(const std::string& bytes) {
  std::string plain;
  for (const char c : bytes) {
    if (c != '\\') plain += static_cast<char>(std::tolower(c));
  }
  return (plain.find("http") != std::string::npos ||
          plain.find("file") != std::string::npos) &&
         plain.find("startservice") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tv::Platform* const platform = Setup();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (MayReachTheNetwork(bytes)) return 0;
  const TV_Instance instance = platform->CreateInstance({{"v", "1"}});
  if (instance == 0) return 0;
  size_t start = 0;
  for (int sent = 0; start <= bytes.size() && sent < 16; ++sent) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    platform->SendMessageToInstance(instance,
                                    tv::Var(bytes.substr(start, end - start)));
    platform->main_loop()->RunUntilIdle();
    start = end + 1;
  }
  platform->DestroyInstance(instance);
  platform->main_loop()->RunUntilIdle();
  return 0;
}
