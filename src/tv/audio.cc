/*
 * Connects a plug-in's audio callback to a device made by the platform. A constructor wraps the
 * callback in a render function that answers the number of audio bytes, and the device factory
 * receives it with the stream format. Copies of an Audio share one Impl, which owns the device and
 * runs Start and Stop one at a time. Where no device was made, the Impl stays null and the
 * playback calls return false.
 */
#include "tv/audio.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "tv/audio_device.h"
#include "tv/platform.h"

namespace tv {

class Audio::Impl {
 public:
  explicit Impl(std::unique_ptr<AudioDevice> device)
      : device_(std::move(device)) {}
  // Runs when the last copy sharing this object goes away; playback stops before the device is
  // destroyed.
  ~Impl() { device_->Stop(); }

  bool Start() {
    std::lock_guard<std::mutex> lock(mu_);
    return device_->Start();
  }
  bool Stop() {
    std::lock_guard<std::mutex> lock(mu_);
    return device_->Stop();
  }

 private:
  std::mutex mu_;  // Start and Stop may come from different threads.
  std::unique_ptr<AudioDevice> device_;
};

AudioConfig::AudioConfig(const InstanceHandle&, TV_AudioSampleRate sample_rate,
                         uint32_t sample_frame_count) {
  // Other values leave the member defaults in place, and the NONE rate is what is_null() tests.
  if ((sample_rate == TV_AUDIOSAMPLERATE_44100 ||
       sample_rate == TV_AUDIOSAMPLERATE_48000) &&
      sample_frame_count >= TV_AUDIOMINSAMPLEFRAMECOUNT &&
      sample_frame_count <= TV_AUDIOMAXSAMPLEFRAMECOUNT) {
    sample_rate_ = sample_rate;
    sample_frame_count_ = sample_frame_count;
  }
}

uint32_t AudioConfig::RecommendSampleFrameCount(
    const InstanceHandle&, TV_AudioSampleRate,
    uint32_t requested_sample_frame_count) {
  return Platform::Get()->RecommendAudioFrames(requested_sample_frame_count);
}

Audio::Audio(const InstanceHandle&, const AudioConfig& config,
             TV_AudioCallback callback, void* user_data)
    : config_(config) {
  if (callback == nullptr) return;
  // Every byte such a callback fills is the player's audio.
  MakeDevice(config, [callback, user_data](void* buffer, uint32_t bytes) {
    callback(buffer, bytes, user_data);
    return bytes;
  });
}

Audio::Audio(const InstanceHandle&, const AudioConfig& config,
             TV_AudioCountingCallback callback, void* user_data)
    : config_(config) {
  if (callback == nullptr) return;
  MakeDevice(config, [callback, user_data](void* buffer, uint32_t bytes) {
    // A count larger than the buffer is cut to its size: 5000 for a buffer of 4096 becomes 4096.
    return std::min(callback(buffer, bytes, user_data), bytes);
  });
}

void Audio::MakeDevice(const AudioConfig& config,
                       std::function<uint32_t(void*, uint32_t)> render) {
  if (config.is_null()) return;
  AudioFormat format;
  format.sample_rate = config.sample_rate();
  format.channels = 2;
  format.frames_per_buffer = config.sample_frame_count();
  std::unique_ptr<AudioDevice> device =
      Platform::Get()->audio_device_factory()(format, std::move(render));
  if (device != nullptr) impl_ = std::make_shared<Impl>(std::move(device));
}

bool Audio::StartPlayback() { return impl_ != nullptr && impl_->Start(); }

bool Audio::StopPlayback() { return impl_ != nullptr && impl_->Stop(); }

}  // namespace tv
