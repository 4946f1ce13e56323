// The synthesis service's audio output on the platform's audio resource:
// 44100 Hz, two channels, interleaved signed 16-bit samples (4-byte frames).
// The platform asks for one buffer at a time on its audio thread; the output
// checks the buffer's size and lets the service's provider fill it.
#ifndef ZOVORU_TTS_PLATFORMS_BRISEL_VESK_VESK_AUDIO_OUTPUT_H_
#define ZOVORU_TTS_PLATFORMS_BRISEL_VESK_VESK_AUDIO_OUTPUT_H_

#include <atomic>
#include <cstdint>

#include "base/integral_types.h"
#include "tv/audio.h"
#include "tv/instance.h"
#include "zovoru/client/synthesis_service/audio_output.h"

namespace zovoru_kelvo_brisel_vesk {

class VeskAudioOutput : public zovoru_client_synthesis_service::AudioOutput {
 public:
  static constexpr int32 kSampleRate = 44100;
  static constexpr int32 kChannels = 2;

  // `instance` (not owned) is the plug-in instance the platform resources
  // are made for; `frames` the frame count to ask the platform for. No
  // platform call is made here.
  VeskAudioOutput(tv::Instance* instance, int32 frames);
  VeskAudioOutput(const VeskAudioOutput&) = delete;
  VeskAudioOutput& operator=(const VeskAudioOutput&) = delete;
  // Releases the audio resource (the platform stops it with it); the owner
  // stops playback first.
  ~VeskAudioOutput() override;

  // Makes `provider` (not owned) the source of the buffers, takes the frame
  // count the platform recommends and makes the audio resource (replacing
  // an earlier one). False, after an ERROR record, when no memory is to be
  // had for the resource; a resource the platform could not make otherwise
  // shows up as a false Start.
  bool Open(zovoru_client_synthesis_service::AudioProvider* provider) override;
  bool Start() override;
  bool Stop() override;
  int32 SampleRate() override { return kSampleRate; }
  int32 Channels() override { return kChannels; }
  // The requested count until Open, then the platform's.
  int32 Frames() override { return frames_; }
  int32 BufferBytes() override { return frames_ * 4; }

 private:
  // The platform's audio callback (audio thread): the bytes of the buffer
  // that are audio.
  static uint32_t FillCallback(void* buffer, uint32_t size_in_bytes,
                               void* user_data);

  tv::Instance* const instance_;
  tv::Audio audio_;
  // Written on the main thread while no audio resource exists, read on the
  // audio thread.
  std::atomic<zovoru_client_synthesis_service::AudioProvider*> provider_{
      nullptr};
  int32 frames_;
};

}  // namespace zovoru_kelvo_brisel_vesk

#endif  // ZOVORU_TTS_PLATFORMS_BRISEL_VESK_VESK_AUDIO_OUTPUT_H_
