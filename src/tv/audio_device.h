// The sound device behind tv::Audio, and its two kinds: a WAVE-file writer
// and a device that tests drive by hand.
//
// A device renders interleaved signed 16-bit buffers of a fixed frame count
// through its render callback, on its own thread (the platform's audio
// thread) or on the thread that pumps it.
#ifndef TV_AUDIO_DEVICE_H_
#define TV_AUDIO_DEVICE_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tv {

struct AudioFormat {
  uint32_t sample_rate = 44100;
  uint32_t channels = 2;
  uint32_t frames_per_buffer = 4096;

  uint32_t BufferBytes() const { return frames_per_buffer * channels * 2; }
};

class AudioDevice {
 public:
  // Fills `bytes` bytes at `buffer` (one buffer of the device's format) and
  // answers how many of them, from the start, are the player's audio (at
  // most `bytes`); the rest are zeros that stand for audio the player did
  // not have ready.
  using RenderCallback = std::function<uint32_t(void* buffer, uint32_t bytes)>;

  virtual ~AudioDevice() = default;

  // Starts calling the render callback; true when playing. False (after an
  // ERROR record) when the device cannot play: a thread or a buffer that
  // cannot be had, say.
  virtual bool Start() = 0;
  // Stops playback. When it returns, the render callback is not running and
  // is not called again before the next Start. Must not be called from the
  // render callback.
  virtual bool Stop() = 0;
};

// Makes the device of one tv::Audio.
using AudioDeviceFactory = std::function<std::unique_ptr<AudioDevice>(
    const AudioFormat& format, AudioDevice::RenderCallback render)>;

// Writes what it renders to a WAVE file (PCM, 16 bits). The RIFF and data
// sizes are brought up to date after each buffer written and whenever
// playback stops, so the file is valid at any time: while it plays, after
// every Stop and after destruction, and when the program is ended by a
// signal (Ctrl-C) while it plays. Each buffer and the sizes that count it
// are written under a base::StopSignalHold, as are the open that empties
// the file (or the cut of a descriptor's file) and its first header: a
// program that watches its stop signals (base::WatchStopSignals) and is
// ended by one leaves the file as it was or a header that counts every
// byte of audio in the file; one killed otherwise may leave the last
// buffer uncounted, or an empty file.
//
// The devices that one factory makes write one file, one after the other:
// the first makes it, each later one appends its audio and keeps the header
// counting all of it (a page whose service stops and starts again keeps in
// the file what it played before). A later device of another sample rate
// or channel count, whose audio the file cannot hold, is refused.
//
// Paced in real time, the file receives one buffer per buffer duration, so
// silence takes exactly the time that passed. Unpaced, the device stands in
// for a sound card that keeps pace with the player however fast it goes: it
// writes what the player renders without waiting, but only the part of each
// buffer that the render callback reports as audio, never the zeros that
// stand for audio the player did not have ready. After a render without
// audio the device yields the processor and asks again (once per buffer
// duration after a second without audio). The file then holds exactly the
// player's audio, its own silences included, with nothing added, and a time
// in it is a time in that audio.
class WavFileAudioDevice : public AudioDevice {
 public:
  // What the devices of one factory tell their owner of the file they
  // write. Once `write_failed` is set (and it stays set), `reason` says why
  // audio could not all be written, and the owner, which says it, may take
  // the file away: `device` and `inode` are those of the regular file that
  // was opened (both 0 for anything else, a device such as /dev/full).
  struct Outcome {
    std::atomic<bool> write_failed{false};
    std::mutex mu;
    std::string reason;             // guarded by mu
    unsigned long long device = 0;  // guarded by mu
    unsigned long long inode = 0;   // guarded by mu
  };

  enum class Pacing {
    kRealTime,          // one buffer per buffer duration, like a sound card
    kAsFastAsPossible,  // sound buffer after sound buffer without waiting
  };

  // A device that (re)writes `path`. Null (after an ERROR record) when the
  // file cannot be created.
  static std::unique_ptr<WavFileAudioDevice> Create(const std::string& path,
                                                    Pacing pacing,
                                                    const AudioFormat& format,
                                                    RenderCallback render);
  // A factory whose devices write `path` together: the first device made
  // creates it (or empties it), the later ones append to it. A path that
  // names a descriptor of the process (/dev/stdout, /dev/fd/N, a link to
  // one) is written into it as it is, never opened anew: the WAV starts at
  // the descriptor's offset when the first device opens it, and a regular
  // file's bytes after that offset are removed. A device is
  // null (after an ERROR record) when the file cannot be created, or holds
  // audio of another sample rate or channel count. `outcome`, when given,
  // is told once audio could not all be written (a full disk, the 4 GiB
  // that a WAV's sizes describe), and then the failure is left to its
  // owner to say (no ERROR record); without it the failure is logged.
  static AudioDeviceFactory Factory(const std::string& path, Pacing pacing,
                                    std::shared_ptr<Outcome> outcome = nullptr);

  ~WavFileAudioDevice() override;

  bool Start() override;
  bool Stop() override;

  // Frames written to the file so far, by this device and the devices
  // before it that wrote the same file.
  int64_t frames_written() const;

 private:
  // The file that the devices of one factory share.
  struct File;

  // Opens `file` (not yet opened) at `path` for `format`, with its header;
  // false after an ERROR record.
  static bool OpenFile(const std::string& path, const AudioFormat& format,
                       File* file);
  static std::unique_ptr<WavFileAudioDevice> CreateOnFile(
      const std::string& path, std::shared_ptr<File> file, Pacing pacing,
      const AudioFormat& format, RenderCallback render);

  WavFileAudioDevice(std::shared_ptr<File> file, Pacing pacing,
                     const AudioFormat& format, RenderCallback render);
  void ThreadMain();
  // Appends `bytes` bytes (whole frames) to the file, then sets the
  // header's sizes to count them.
  void Write(const char* buffer, uint32_t bytes);
  // Writes the header with the current sizes.
  void WriteHeader();

  const std::shared_ptr<File> file_;
  const Pacing pacing_;
  const AudioFormat format_;
  const RenderCallback render_;
  std::thread thread_;
  // The thread's render buffer, sized by Start before the thread runs.
  std::vector<char> buffer_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stop_requested_ = false;
};

// Devices that render only when a test asks: Pump renders one buffer of the
// newest device made by Factory that is still alive, on the caller's thread.
// The backend may be copied; copies share their devices.
class ManualAudioBackend {
 public:
  ManualAudioBackend();

  AudioDeviceFactory Factory() const;

  // When the newest device plays, renders one buffer into `samples` (resized
  // to the buffer's sample count and zeroed first) and returns true; else
  // returns false and leaves `samples` alone. A Stop of the device waits for
  // a Pump in progress.
  bool Pump(std::vector<int16_t>* samples) const;

  // The format of the newest device; false when there is none.
  bool CurrentFormat(AudioFormat* format) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tv

#endif  // TV_AUDIO_DEVICE_H_
