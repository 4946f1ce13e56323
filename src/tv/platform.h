// The platform around the plug-in, as far as the plug-in and its tests need
// it: the main loop, the settings of the local file systems, downloads and
// audio, and the embedding side (loading the module, making instances,
// passing messages between page and instance).
#ifndef TV_PLATFORM_H_
#define TV_PLATFORM_H_

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tv/audio_device.h"
#include "tv/main_loop.h"
#include "tv/types.h"
#include "tv/var.h"

namespace tv {

class Instance;
class Module;

class Platform {
 public:
  // The process's platform, made on first use; the thread that first asks
  // is the main thread.
  static Platform* Get();

  MainLoop* main_loop() { return &main_loop_; }

  // Settings. Set them before the objects that read them are made.

  // The directory under which each local file system kind has its own
  // directory ("persistent", "temporary"). Default: "zovoru_tts" in the
  // user's cache directory ($XDG_CACHE_HOME, else ~/.cache).
  void set_file_system_root(const std::string& root);
  std::string file_system_root() const;

  // Whether downloads may read file:// URLs (default: no).
  void set_allow_file_urls(bool allow);
  bool allow_file_urls() const;

  // The files that the embedder writes (an audio device's file): a
  // file:// download of one of them (of the same file by any name) is
  // refused, so that what is written never replaces what a page reads.
  void set_output_files(std::vector<std::string> paths);
  // Whether `path` is one of those files: both there, one device and inode,
  // or, where either is not there yet, one path once links are followed.
  bool IsOutputFile(const std::string& path) const;
  // Whether `url` is a file:// URL that names one of those files.
  bool IsOutputFileUrl(const std::string& url) const;

  // Limits of every download opened from now on (0 or less: none). A
  // transfer that receives no body bytes for the stall timeout (counted from
  // its start, so a server that never answers is caught too), or that has
  // not ended within the time limit, fails with TV_ERROR_TIMEDOUT. Defaults:
  // kDefaultDownloadStallTimeoutMs and kDefaultDownloadTimeLimitMs.
  static constexpr int64_t kDefaultDownloadStallTimeoutMs = 30000;
  static constexpr int64_t kDefaultDownloadTimeLimitMs = 600000;
  void set_download_stall_timeout_ms(int64_t ms);
  int64_t download_stall_timeout_ms() const;
  void set_download_time_limit_ms(int64_t ms);
  int64_t download_time_limit_ms() const;

  // The device behind every tv::Audio made from now on. Default: devices of
  // manual_audio().
  void set_audio_device_factory(AudioDeviceFactory factory);
  AudioDeviceFactory audio_device_factory() const;
  ManualAudioBackend manual_audio() const { return manual_audio_; }

  // The frame count the platform recommends for audio buffers; 0 (the
  // default) recommends the requested count within the platform's bounds.
  void set_recommended_audio_frames(uint32_t frames);
  uint32_t RecommendAudioFrames(uint32_t requested) const;

  // Embedding side. Main thread only.

  // Makes the module through `factory` (once; later calls return the same
  // module) and initialises it. Null when the factory or Init fails.
  Module* LoadModule(Module* (*factory)());

  // Makes an instance of the loaded module and initialises it with the embed
  // attributes (name, value). 0 when there is no module or Init fails.
  TV_Instance CreateInstance(
      const std::vector<std::pair<std::string, std::string>>& attributes);
  void DestroyInstance(TV_Instance instance);
  // The live instance of a handle, or null.
  Instance* GetInstance(TV_Instance instance) const;

  // Queues a page message for the instance; the main loop delivers it to
  // HandleMessage (nothing when the instance is gone by then). The queued
  // call holds the message itself (a long message is not copied again).
  void SendMessageToInstance(TV_Instance instance, Var message);

  // Messages that the instance posted to the page, oldest first, since the
  // last call. Unused when a page handler is set.
  std::vector<Var> TakeMessagesToPage(TV_Instance instance);
  // Receives every message posted to the page instead of the list above.
  void set_page_message_handler(
      std::function<void(TV_Instance, const Var&)> handler);

 private:
  friend class Instance;

  Platform();
  void RegisterInstance(TV_Instance handle, Instance* instance);
  void UnregisterInstance(TV_Instance handle);
  void PostToPage(TV_Instance instance, const Var& message);

  MainLoop main_loop_;
  mutable std::mutex mu_;  // Guards the settings.
  std::string file_system_root_;
  bool allow_file_urls_ = false;
  std::vector<std::string> output_files_;
  int64_t download_stall_timeout_ms_ = kDefaultDownloadStallTimeoutMs;
  int64_t download_time_limit_ms_ = kDefaultDownloadTimeLimitMs;
  AudioDeviceFactory audio_device_factory_;
  ManualAudioBackend manual_audio_;
  uint32_t recommended_audio_frames_ = 0;

  // Main thread only.
  Module* module_ = nullptr;
  TV_Instance next_instance_ = 1;
  std::map<TV_Instance, Instance*> instances_;
  std::map<TV_Instance, Instance*> owned_instances_;
  std::map<TV_Instance, std::vector<Var>> messages_to_page_;
  std::function<void(TV_Instance, const Var&)> page_handler_;
};

}  // namespace tv

#endif  // TV_PLATFORM_H_
