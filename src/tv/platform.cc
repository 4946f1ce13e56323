/*
 * Keeps the process-wide state behind the plug-in: its module, the instances by handle, the
 * messages to and from the page, and settings for files, audio and downloads. LoadModule must
 * succeed before CreateInstance can return anything but 0. Messages to an instance travel as main
 * loop tasks, while those to the page go straight to a handler or wait to be taken. The settings
 * are guarded by mu_; the instance and message maps take no lock and belong to the main thread.
 */
#include "tv/platform.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "base/logging.h"
#include "base/program_files.h"
#include "tv/instance.h"
#include "tv/module.h"

namespace tv {
namespace {

// Null until LoadModule succeeds; after that nothing here replaces or deletes it.
Module* g_module = nullptr;

// The user's cache directory: $XDG_CACHE_HOME when it is an absolute path,
// else ~/.cache; empty when neither can be found.
std::string UserCacheDirectory() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  std::string home_dir;
  if (home != nullptr && home[0] == '/') {
    home_dir = home;
  } else {
    struct passwd pw;
    struct passwd* result = nullptr;
    char buffer[4096];
    // getpwuid_r also returns 0 when the user has no entry, leaving `result` null, so both are
    // tested.
    if (getpwuid_r(getuid(), &pw, buffer, sizeof(buffer), &result) == 0 &&
        result != nullptr && result->pw_dir != nullptr &&
        result->pw_dir[0] == '/') {
      // pw_dir points into `buffer`, which ends with this block, so the path is copied out.
      home_dir = result->pw_dir;
    }
  }
  if (home_dir.empty()) return "";
  return home_dir + "/.cache";
}

}  // namespace

Module* Module::Get() { return g_module; }

Platform* Platform::Get() {
  // Never destroyed: instances, devices and worker threads may still refer
  // to it while the process ends.
  static Platform* const platform = new Platform;
  return platform;
}

Platform::Platform() {
  const std::string cache = UserCacheDirectory();
  // With HOME=/home/u and no XDG_CACHE_HOME, the root becomes /home/u/.cache/zovoru_tts.
  if (!cache.empty()) file_system_root_ = cache + "/zovoru_tts";
}

void Platform::set_file_system_root(const std::string& root) {
  std::lock_guard<std::mutex> lock(mu_);
  file_system_root_ = root;
}

std::string Platform::file_system_root() const {
  std::lock_guard<std::mutex> lock(mu_);
  return file_system_root_;
}

void Platform::set_allow_file_urls(bool allow) {
  std::lock_guard<std::mutex> lock(mu_);
  allow_file_urls_ = allow;
}

bool Platform::allow_file_urls() const {
  std::lock_guard<std::mutex> lock(mu_);
  return allow_file_urls_;
}

void Platform::set_output_files(std::vector<std::string> paths) {
  std::lock_guard<std::mutex> lock(mu_);
  output_files_ = std::move(paths);
}

namespace {

// `path` made absolute, its links followed ("" when that fails).
std::string ResolvedPath(const std::string& path) {
  std::error_code failed;
  const std::filesystem::path absolute =
      std::filesystem::absolute(base::FollowLinks(path), failed);
  if (failed) return std::string();
  // weakly_canonical resolves the part that exists and normalizes the rest, so a file not made yet
  // still gets a path to compare.
  const std::filesystem::path resolved =
      std::filesystem::weakly_canonical(absolute, failed);
  return failed ? std::string() : resolved.string();
}

// The file that a file:// URL names: its path (after the host, which is
// empty or "localhost"), its %XX escapes decoded.
std::string FileUrlPath(const std::string& url) {
  const size_t start = url.find('/', 7);
  if (start == std::string::npos) return std::string();
  // Without a query or fragment find_first_of gives npos, which min turns into the length of the
  // URL.
  const size_t end = std::min(url.find_first_of("?#", start), url.size());
  std::string path;
  for (size_t k = start; k < end; ++k) {
    // Both digits must lie before `end`; an incomplete or malformed escape such as "%4" or "%zz"
    // is copied as it stands.
    if (url[k] == '%' && k + 2 < end &&
        std::isxdigit(static_cast<unsigned char>(url[k + 1])) &&
        std::isxdigit(static_cast<unsigned char>(url[k + 2]))) {
      path.push_back(
          static_cast<char>(std::stoi(url.substr(k + 1, 2), nullptr, 16)));
      k += 2;
    } else {
      path.push_back(url[k]);
    }
  }
  return path;
}

}  // namespace

bool Platform::IsOutputFile(const std::string& path) const {
  if (path.empty()) return false;
  std::lock_guard<std::mutex> lock(mu_);
  for (const std::string& output : output_files_) {
    if (base::SameFile(output, path)) return true;
    // A file not made yet (the WAV before its audio comes) is named by its
    // path: once made, it would be the file that `path` names.
    struct stat status;
    // When both files exist, SameFile's answer stands; paths are compared only if at least one is
    // missing.
    if (stat(output.c_str(), &status) == 0 &&
        stat(path.c_str(), &status) == 0) {
      continue;
    }
    const std::string resolved = ResolvedPath(path);
    // An empty result means that resolving failed, and two failures must not count as a match.
    if (!resolved.empty() && resolved == ResolvedPath(output)) return true;
  }
  return false;
}

bool Platform::IsOutputFileUrl(const std::string& url) const {
  return url.compare(0, 7, "file://") == 0 && IsOutputFile(FileUrlPath(url));
}

void Platform::set_audio_device_factory(AudioDeviceFactory factory) {
  std::lock_guard<std::mutex> lock(mu_);
  audio_device_factory_ = std::move(factory);
}

AudioDeviceFactory Platform::audio_device_factory() const {
  std::lock_guard<std::mutex> lock(mu_);
  // An empty factory selects the manual audio device, so setting an empty one goes back to it.
  if (audio_device_factory_) return audio_device_factory_;
  return manual_audio_.Factory();
}

void Platform::set_download_stall_timeout_ms(int64_t ms) {
  std::lock_guard<std::mutex> lock(mu_);
  download_stall_timeout_ms_ = ms;
}

int64_t Platform::download_stall_timeout_ms() const {
  std::lock_guard<std::mutex> lock(mu_);
  return download_stall_timeout_ms_;
}

void Platform::set_download_time_limit_ms(int64_t ms) {
  std::lock_guard<std::mutex> lock(mu_);
  download_time_limit_ms_ = ms;
}

int64_t Platform::download_time_limit_ms() const {
  std::lock_guard<std::mutex> lock(mu_);
  return download_time_limit_ms_;
}

void Platform::set_recommended_audio_frames(uint32_t frames) {
  std::lock_guard<std::mutex> lock(mu_);
  recommended_audio_frames_ = frames;
}

// A nonzero setting replaces the request, and 0 leaves the request in force; either is then
// clamped to the allowed range.
uint32_t Platform::RecommendAudioFrames(uint32_t requested) const {
  uint32_t frames;
  {
    std::lock_guard<std::mutex> lock(mu_);
    frames =
        recommended_audio_frames_ != 0 ? recommended_audio_frames_ : requested;
  }
  return std::min(std::max(frames, TV_AUDIOMINSAMPLEFRAMECOUNT),
                  TV_AUDIOMAXSAMPLEFRAMECOUNT);
}

Module* Platform::LoadModule(Module* (*factory)()) {
  CHECK(main_loop_.IsMainThread());
  if (g_module != nullptr) return g_module;
  // Until Init succeeds the module is held only here: a refused one is deleted, g_module stays
  // null, and a later call can try again.
  std::unique_ptr<Module> module(factory());
  if (module == nullptr || !module->Init()) return nullptr;
  g_module = module.release();
  return g_module;
}

TV_Instance Platform::CreateInstance(
    const std::vector<std::pair<std::string, std::string>>& attributes) {
  CHECK(main_loop_.IsMainThread());
  if (g_module == nullptr) return 0;
  const TV_Instance handle = next_instance_++;
  // The Instance constructor registers itself under `handle`, so GetInstance finds it even before
  // Init runs.
  std::unique_ptr<Instance> instance(g_module->CreateInstance(handle));
  if (instance == nullptr) return 0;
  std::vector<const char*> names;
  std::vector<const char*> values;
  // The pointers borrow from `attributes`, so an instance that needs the strings after Init must
  // copy them.
  for (const auto& attribute : attributes) {
    names.push_back(attribute.first.c_str());
    values.push_back(attribute.second.c_str());
  }
  // On refusal the unique_ptr deletes the instance, whose destructor unregisters the handle; the
  // number is not reused.
  if (!instance->Init(static_cast<uint32_t>(attributes.size()), names.data(),
                      values.data())) {
    return 0;
  }
  owned_instances_[handle] = instance.release();
  return handle;
}

void Platform::DestroyInstance(TV_Instance instance) {
  CHECK(main_loop_.IsMainThread());
  auto it = owned_instances_.find(instance);
  if (it == owned_instances_.end()) return;
  Instance* doomed = it->second;
  // Erased before the delete, because ~Instance calls UnregisterInstance, which erases the same
  // key and would invalidate `it`.
  owned_instances_.erase(it);
  delete doomed;
}

Instance* Platform::GetInstance(TV_Instance instance) const {
  auto it = instances_.find(instance);
  return it == instances_.end() ? nullptr : it->second;
}

void Platform::SendMessageToInstance(TV_Instance instance, Var message) {
  // The task captures the handle, not the pointer, so a message for an instance destroyed
  // meanwhile is dropped.
  main_loop_.PostTask([this, instance, message = std::move(message)] {
    Instance* target = GetInstance(instance);
    if (target != nullptr) target->HandleMessage(message);
  });
}

std::vector<Var> Platform::TakeMessagesToPage(TV_Instance instance) {
  CHECK(main_loop_.IsMainThread());
  std::vector<Var> messages;
  auto it = messages_to_page_.find(instance);
  if (it != messages_to_page_.end()) {
    messages.swap(it->second);
    // A second call returns nothing until new messages arrive. Messages of a destroyed instance
    // can still be taken.
    messages_to_page_.erase(it);
  }
  return messages;
}

void Platform::set_page_message_handler(
    std::function<void(TV_Instance, const Var&)> handler) {
  CHECK(main_loop_.IsMainThread());
  // Messages already queued are not passed to the new handler; they wait for TakeMessagesToPage.
  page_handler_ = std::move(handler);
}

// With next_instance_ at 3, registering handle 7 moves it to 8; a handle from CreateInstance is
// already below it.
void Platform::RegisterInstance(TV_Instance handle, Instance* instance) {
  CHECK(main_loop_.IsMainThread()) << "instances live on the main thread";
  CHECK(instances_.count(handle) == 0) << "instance " << handle << " exists";
  instances_[handle] = instance;
  // A handle that the platform did not hand out must not collide with a
  // later one.
  if (handle >= next_instance_) next_instance_ = handle + 1;
}

void Platform::UnregisterInstance(TV_Instance handle) {
  instances_.erase(handle);
  // Drops only the raw pointer, for an owned instance deleted other than by DestroyInstance; an
  // absent key is no error.
  owned_instances_.erase(handle);
}

void Platform::PostToPage(TV_Instance instance, const Var& message) {
  // The handler runs inside the sender's PostMessage call, before it returns.
  if (page_handler_) {
    page_handler_(instance, message);
  } else {
    messages_to_page_[instance].push_back(message);
  }
}

}  // namespace tv
