// The audio device as the synthesis service sees it, and the operation
// through which the device asks the service for audio.
//
// The device calls its provider's FillBuffer on its own audio thread, one
// buffer at a time, between Start and Stop. Stop returns only when no call of
// FillBuffer is in progress any more, so that the provider may then change or
// release what FillBuffer uses.
#ifndef ZOVORU_CLIENT_SYNTHESIS_SERVICE_AUDIO_OUTPUT_H_
#define ZOVORU_CLIENT_SYNTHESIS_SERVICE_AUDIO_OUTPUT_H_

#include "base/integral_types.h"

namespace zovoru_client_synthesis_service {

class AudioProvider {
 public:
  virtual ~AudioProvider() = default;

  // Fills `buffer` with `frames` frames of `channels` interleaved signed
  // 16-bit samples. Called on the device's audio thread. The result tells
  // whether more audio follows; devices may ignore it.
  virtual bool FillBuffer(int16* buffer, int32 frames, int32 channels) = 0;

  // As FillBuffer, and tells in `audio_frames` how many frames at the start
  // of the buffer are audio; the silence after them stands for audio that
  // was not ready yet (a device that keeps pace with the provider leaves it
  // out). By default every frame is audio.
  virtual bool FillBufferCountingAudio(int16* buffer, int32 frames,
                                       int32 channels, int32* audio_frames) {
    *audio_frames = frames > 0 ? frames : 0;
    return FillBuffer(buffer, frames, channels);
  }
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;

  // Makes `provider` (not owned) the source of the device's buffers and
  // prepares the device. True on success.
  virtual bool Open(AudioProvider* provider) = 0;
  // Starts and stops playback; true on success. A Start that fails (no
  // thread or no buffer to be had for the device, say) has written an ERROR
  // record that says why.
  virtual bool Start() = 0;
  virtual bool Stop() = 0;
  // Hz.
  virtual int32 SampleRate() = 0;
  // Samples per frame.
  virtual int32 Channels() = 0;
  // Frames per output buffer.
  virtual int32 Frames() = 0;
  // Bytes of one output buffer. The service sizes its ring buffer to this
  // many frames.
  virtual int32 BufferBytes() = 0;
};

}  // namespace zovoru_client_synthesis_service

#endif  // ZOVORU_CLIENT_SYNTHESIS_SERVICE_AUDIO_OUTPUT_H_
