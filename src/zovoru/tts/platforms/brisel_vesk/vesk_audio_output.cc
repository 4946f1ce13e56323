/*
 * Plays 16-bit samples at 44.1 kHz through a platform audio device that asks for its data by
 * callback. Open() stores the provider and makes the device, Start() and Stop() control playback,
 * and FillCallback() passes each request for data on to the stored provider. Open() has to come
 * before Start(), which fails without a device.
 */
#include "zovoru/tts/platforms/brisel_vesk/vesk_audio_output.h"

#include <cstdlib>
#include <new>

#include "base/logging.h"

namespace zovoru_kelvo_brisel_vesk {

VeskAudioOutput::VeskAudioOutput(tv::Instance* instance, int32 frames)
    : instance_(instance), frames_(frames) {}

VeskAudioOutput::~VeskAudioOutput() = default;

bool VeskAudioOutput::Open(
    zovoru_client_synthesis_service::AudioProvider* provider) {
  // An earlier resource goes first, so that its callback is over before the
  // provider changes.
  audio_ = tv::Audio();
  provider_.store(provider);
  // The recommended count replaces the requested one, so a later Open() asks with this result, not
  // with the constructor's value.
  frames_ = static_cast<int32>(tv::AudioConfig::RecommendSampleFrameCount(
      instance_, TV_AUDIOSAMPLERATE_44100, static_cast<uint32_t>(frames_)));
  try {
    const tv::AudioConfig config(instance_, TV_AUDIOSAMPLERATE_44100,
                                 static_cast<uint32_t>(frames_));
    audio_ = tv::Audio(instance_, config, &VeskAudioOutput::FillCallback, this);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "No memory to be had for the audio device; playback is not "
                  "started";
    audio_ = tv::Audio();
    return false;
  }
  // True means only that memory sufficed: a null device is found by Start().
  return true;
}

bool VeskAudioOutput::Start() {
  if (audio_.is_null()) {
    // The platform made no device (it has logged why, if it knows).
    LOG(ERROR) << "No audio device to play on";
    return false;
  }
  // The device logs why it cannot start.
  return audio_.StartPlayback();
}

bool VeskAudioOutput::Stop() { return audio_.StopPlayback(); }

uint32_t VeskAudioOutput::FillCallback(void* buffer, uint32_t size_in_bytes,
                                       void* user_data) {
  VeskAudioOutput* output = static_cast<VeskAudioOutput*>(user_data);
  const int32 channels = output->Channels();
  // Two bytes per int16 sample: with 2 channels a frame is 4 bytes, so 4096 bytes ask for 1024
  // frames.
  const uint32_t frame_bytes = 2 * channels;
  if (size_in_bytes % frame_bytes != 0) {
    LOG(ERROR) << "Fatal: got odd buffer size: " << size_in_bytes;
    exit(0);
  }
  zovoru_client_synthesis_service::AudioProvider* provider =
      output->provider_.load();
  if (provider == nullptr) return 0;
  int32 audio_frames = 0;
  provider->FillBufferCountingAudio(
      static_cast<int16*>(buffer),
      static_cast<int32>(size_in_bytes / frame_bytes), channels, &audio_frames);
  // Only the frames counted as audio are reported, in bytes: 100 stereo frames give 400, even when
  // the buffer is larger.
  return static_cast<uint32_t>(audio_frames) * frame_bytes;
}

}  // namespace zovoru_kelvo_brisel_vesk
