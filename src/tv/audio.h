// Audio output: 16-bit interleaved stereo buffers at a fixed sample rate and
// frame count, filled by the plug-in's callback on the platform's audio
// thread.
#ifndef TV_AUDIO_H_
#define TV_AUDIO_H_

#include <cstdint>
#include <functional>
#include <memory>

#include "tv/instance_handle.h"
#include "tv/types.h"

namespace tv {

class AudioConfig {
 public:
  // A null configuration.
  AudioConfig() = default;
  // Null unless the rate is 44100 or 48000 and the frame count lies within
  // TV_AUDIOMINSAMPLEFRAMECOUNT ... TV_AUDIOMAXSAMPLEFRAMECOUNT.
  AudioConfig(const InstanceHandle& instance, TV_AudioSampleRate sample_rate,
              uint32_t sample_frame_count);

  // The frame count the platform would rather use for `sample_rate` when the
  // plug-in asks for `requested_sample_frame_count`.
  static uint32_t RecommendSampleFrameCount(
      const InstanceHandle& instance, TV_AudioSampleRate sample_rate,
      uint32_t requested_sample_frame_count);

  bool is_null() const { return sample_rate_ == TV_AUDIOSAMPLERATE_NONE; }
  TV_AudioSampleRate sample_rate() const { return sample_rate_; }
  uint32_t sample_frame_count() const { return sample_frame_count_; }

 private:
  TV_AudioSampleRate sample_rate_ = TV_AUDIOSAMPLERATE_NONE;
  uint32_t sample_frame_count_ = 0;
};

// An audio output resource. Copies share the resource; the last one stops
// playback and releases the device.
class Audio {
 public:
  // A null resource: playback never starts.
  Audio() = default;
  // Makes the platform's device for `config` (null when the configuration is
  // null or the device cannot be made). `callback` runs on the audio thread
  // with `user_data` for each buffer while playing.
  Audio(const InstanceHandle& instance, const AudioConfig& config,
        TV_AudioCallback callback, void* user_data);
  // The same with a callback that tells how much of each buffer is audio.
  Audio(const InstanceHandle& instance, const AudioConfig& config,
        TV_AudioCountingCallback callback, void* user_data);

  bool is_null() const { return impl_ == nullptr; }
  const AudioConfig& config() const { return config_; }

  // Starts playback; true on success (also when already playing).
  bool StartPlayback();
  // Stops playback; when it returns, the callback is not running. Must not
  // be called from the callback.
  bool StopPlayback();

  class Impl;

 private:
  // Makes the device; `render` fills a buffer and answers its bytes of audio.
  void MakeDevice(const AudioConfig& config,
                  std::function<uint32_t(void*, uint32_t)> render);

  AudioConfig config_;
  std::shared_ptr<Impl> impl_;
};

}  // namespace tv

#endif  // TV_AUDIO_H_
