// Short sound cues (earcons) mixed into the audio output.
//
// Cues are read from WAVE files (16-bit PCM, one or two channels, 1000 to
// 192000 Hz, whole frames in every data chunk) or given
// as samples, converted once to the output's sample rate and channel count,
// and mixed, while they play, into each output buffer after the speech
// samples have been placed there.
//
// The manager is shared by the control side (loading, Play, Stop) and the
// audio thread (FillAudioBuffer, AnyPlaying); one lock of its own guards the
// cue list and every cue's state. File reading and conversion happen before
// the lock is taken, so the audio thread waits at most for a list append or
// a state change.
#ifndef ZOVORU_CLIENT_SYNTHESIS_SERVICE_EARCON_MANAGER_H_
#define ZOVORU_CLIENT_SYNTHESIS_SERVICE_EARCON_MANAGER_H_

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/client/synthesis_service/tts_generic_data_receiver.h"

namespace zovoru_client_synthesis_service {

// One cue at the output's rate and channel count.
struct Earcon {
  int32 frames = 0;
  std::vector<int16> samples;  // frames × output channels, interleaved.
  bool playing = false;
  int32 position = 0;  // The next frame to mix.
};

// Collects a resampler's mono output into one channel of an interleaved
// buffer of fixed length. Answers 1 while there is room and 0 once the
// buffer is full, which stops the resampler.
class EarconReceiver : public TtsGenericDataReceiver<short> {
 public:
  EarconReceiver(int16* samples, int32 capacity_frames, int32 stride,
                 int32 channel);
  // Stores the first channel of each received frame. The rate is not used.
  int32 Receive(int32 sample_rate, int32 channels, const short* samples,
                int32 frames) override;
  int32 Finish() override { return 0; }
  int32 stored() const { return position_; }

 private:
  int16* const samples_;
  const int32 capacity_frames_;
  const int32 stride_;
  const int32 channel_;
  int32 position_ = 0;
};

class EarconManager {
 public:
  EarconManager(int32 sample_rate, int32 channels);
  EarconManager(const EarconManager&) = delete;
  EarconManager& operator=(const EarconManager&) = delete;
  virtual ~EarconManager();

  // Reads a WAVE file and adds it as a cue. Returns the cue's index, or -1:
  // silently when the file cannot be opened, after an ERROR record when its
  // contents are not a WAVE file this reader takes. `flag` has no effect.
  int32 LoadWavFile(const std::string& path, bool flag = false);
  // The same for the bytes of a WAVE file already in memory.
  int32 LoadWavBytes(const std::string& bytes);

  // Adds a cue of `frames` frames of `channels` interleaved samples at
  // `sample_rate` Hz (copied, then converted). Returns its index, or -1
  // after an ERROR record for a negative length or a rate that is not
  // positive. A channel pair other than 1 or 2 to 1 or 2 ends the process.
  int32 AddEarcon(int32 frames, const int16* samples, int32 channels,
                  int32 sample_rate);

  // Indexes that no cue has are ignored (IsPlaying answers false).
  void Play(int32 index);  // From the first frame, also when playing.
  void Stop(int32 index);
  void StopAll();
  bool IsPlaying(int32 index);
  bool AnyPlaying();
  int32 NumEarcons();

  // Adds the playing cues into `buffer` (`frames` frames of `channels`
  // samples), clamping after each cue. A channel count other than the
  // manager's ends the process. Audio thread; allocates nothing.
  void FillAudioBuffer(int16* buffer, int32 frames, int32 channels);

 private:
  // True when `index` names a cue; under mutex_.
  bool ValidLocked(int32 index) const;

  std::mutex mutex_;
  std::vector<std::unique_ptr<Earcon>> earcons_;  // In load order.
  const int32 sample_rate_;
  const int32 channels_;
};

}  // namespace zovoru_client_synthesis_service

#endif  // ZOVORU_CLIENT_SYNTHESIS_SERVICE_EARCON_MANAGER_H_
