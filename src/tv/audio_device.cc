#include "tv/audio_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "base/logging.h"
#include "base/program_files.h"
#include "base/stop_signals.h"

namespace tv {
namespace {

constexpr uint32_t kWavHeaderBytes = 44;
// The largest data chunk a RIFF size field can describe.
constexpr int64_t kMaxWavDataBytes = 0xFFFFFFFFLL - (kWavHeaderBytes - 8);

void PutLe16(uint8_t* out, uint32_t value) {
  out[0] = value & 0xFF;
  out[1] = (value >> 8) & 0xFF;
}

void PutLe32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = (value >> (8 * i)) & 0xFF;
}

}  // namespace

// Every device of a factory writes through one of these; a device made by
// Create has its own.
struct WavFileAudioDevice::File {
  ~File() {
    if (stream != nullptr) std::fclose(stream);
  }

  std::mutex mu;
  FILE* stream = nullptr;     // guarded by mu; null until opened
  AudioFormat format;         // guarded by mu: of the audio in the file
  int64_t data_bytes = 0;     // guarded by mu
  bool write_failed = false;  // guarded by mu
  // Where the WAV starts: 0, or a descriptor's offset when it was opened.
  int64_t start = 0;  // guarded by mu
  // Told of the first failure, when given.
  std::shared_ptr<Outcome> told;

  // Marks the file failed (mu held) at `what` for `reason`: logged unless
  // an owner is told, who says it.
  void Fail(const char* what, const std::string& reason) {
    if (write_failed) return;
    write_failed = true;
    if (told == nullptr) {
      LOG(ERROR) << what << ": " << reason;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(told->mu);
      told->reason = reason;
    }
    told->write_failed.store(true);
  }

  // Writes the header with the current sizes (mu held, and a
  // base::StopSignalHold).
  void WriteHeader() {
    uint8_t header[kWavHeaderBytes];
    const uint32_t block_align = format.channels * 2;
    std::memcpy(header, "RIFF", 4);
    PutLe32(header + 4,
            static_cast<uint32_t>(data_bytes + kWavHeaderBytes - 8));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe32(header + 16, 16);  // fmt chunk size
    PutLe16(header + 20, 1);   // PCM
    PutLe16(header + 22, format.channels);
    PutLe32(header + 24, format.sample_rate);
    PutLe32(header + 28, format.sample_rate * block_align);
    PutLe16(header + 32, block_align);
    PutLe16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    PutLe32(header + 40, static_cast<uint32_t>(data_bytes));
    // The audio goes on right after what the header counts: the header and
    // the samples before it, from the WAV's start.
    if (std::fseek(stream, static_cast<long>(start), SEEK_SET) != 0 ||
        std::fwrite(header, 1, sizeof(header), stream) != sizeof(header) ||
        std::fseek(stream,
                   static_cast<long>(start + kWavHeaderBytes + data_bytes),
                   SEEK_SET) != 0 ||
        std::fflush(stream) != 0) {
      Fail("Cannot write audio file header", std::strerror(errno));
    }
  }
};

bool WavFileAudioDevice::OpenFile(const std::string& path,
                                  const AudioFormat& format, File* file) {
  // From the open that empties the file (or the cut of a descriptor's file)
  // to its first header, under one hold: a program ended by a stop signal
  // leaves the file as it was or a WAV.
  const base::StopSignalHold hold;
  // A descriptor named by the path (/dev/stdout) is written as it is,
  // never opened anew (which would empty the file it holds).
  // The WAV then starts at the descriptor's offset.
  int named = -1;
  try {
    named = base::NamedDescriptor(path);
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "Cannot create audio file " << path
               << ": no memory to look at its path";
    return false;
  }
  file->start = 0;
  if (named >= 0) {
    const int fd = fcntl(named, F_DUPFD_CLOEXEC, 0);
    file->stream = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (fd >= 0 && file->stream == nullptr) close(fd);
    const off_t at = fd < 0 ? -1 : lseek(fd, 0, SEEK_CUR);
    if (at > 0) file->start = at;
    // A regular file that holds bytes past that offset (an older, longer
    // WAV opened with <>) is cut there, so that the file ends where the
    // header says the WAV does and plays only the new audio.
    struct stat status;
    if (file->stream != nullptr && fstat(fd, &status) == 0 &&
        S_ISREG(status.st_mode) && status.st_size > file->start &&
        ftruncate(fd, file->start) != 0) {
      LOG(ERROR) << "Cannot create audio file " << path
                 << ": the bytes after its start cannot be removed ("
                 << std::strerror(errno) << ")";
      std::fclose(file->stream);
      file->stream = nullptr;
      return false;
    }
  } else {
    file->stream = std::fopen(path.c_str(), "wb");
  }
  if (file->stream == nullptr) {
    LOG(ERROR) << "Cannot create audio file " << path << ": "
               << std::strerror(errno);
    return false;
  }
  file->format = format;
  file->data_bytes = 0;
  file->write_failed = false;
  file->WriteHeader();
  struct stat status;
  if (file->told != nullptr && fstat(fileno(file->stream), &status) == 0 &&
      S_ISREG(status.st_mode)) {
    std::lock_guard<std::mutex> lock(file->told->mu);
    file->told->device = status.st_dev;
    file->told->inode = status.st_ino;
  }
  return true;
}

std::unique_ptr<WavFileAudioDevice> WavFileAudioDevice::CreateOnFile(
    const std::string& path, std::shared_ptr<File> file, Pacing pacing,
    const AudioFormat& format, RenderCallback render) {
  if (format.sample_rate == 0 || format.channels == 0 ||
      format.frames_per_buffer == 0) {
    LOG(ERROR) << "Unusable audio format for " << path;
    return nullptr;
  }
  bool opened = false;
  {
    std::lock_guard<std::mutex> lock(file->mu);
    if (file->stream == nullptr) {
      if (!OpenFile(path, format, file.get())) return nullptr;
      opened = true;
    } else if (file->format.sample_rate != format.sample_rate ||
               file->format.channels != format.channels) {
      LOG(ERROR) << "The audio file " << path << " holds audio of "
                 << file->format.sample_rate << " Hz in "
                 << file->format.channels << " channels; audio of "
                 << format.sample_rate << " Hz in " << format.channels
                 << " channels cannot follow it";
      return nullptr;
    }
  }
  std::unique_ptr<WavFileAudioDevice> device(new WavFileAudioDevice(
      std::move(file), pacing, format, std::move(render)));
  // A later device's header counts the audio of the ones before it.
  if (!opened) device->WriteHeader();
  return device;
}

std::unique_ptr<WavFileAudioDevice> WavFileAudioDevice::Create(
    const std::string& path, Pacing pacing, const AudioFormat& format,
    RenderCallback render) {
  return CreateOnFile(path, std::make_shared<File>(), pacing, format,
                      std::move(render));
}

AudioDeviceFactory WavFileAudioDevice::Factory(
    const std::string& path, Pacing pacing, std::shared_ptr<Outcome> outcome) {
  auto file = std::make_shared<File>();
  file->told = std::move(outcome);
  return [path, pacing, file](
             const AudioFormat& format,
             RenderCallback render) -> std::unique_ptr<AudioDevice> {
    return CreateOnFile(path, file, pacing, format, std::move(render));
  };
}

WavFileAudioDevice::WavFileAudioDevice(std::shared_ptr<File> file,
                                       Pacing pacing, const AudioFormat& format,
                                       RenderCallback render)
    : file_(std::move(file)),
      pacing_(pacing),
      format_(format),
      render_(std::move(render)) {}

WavFileAudioDevice::~WavFileAudioDevice() { Stop(); }

bool WavFileAudioDevice::Start() {
  std::lock_guard<std::mutex> lock(mu_);
  if (thread_.joinable()) return true;
  stop_requested_ = false;
  // The thread's buffer is taken here, where a failure can be answered: a
  // thread or a buffer that cannot be had fails the start, and the device
  // stays stopped.
  try {
    buffer_.resize(format_.BufferBytes());
    thread_ = std::thread(&WavFileAudioDevice::ThreadMain, this);
  } catch (const std::system_error& error) {
    LOG(ERROR) << "No thread to play the audio on (" << error.what()
               << "); playback is not started";
    return false;
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "No memory for an audio buffer of " << format_.BufferBytes()
               << " bytes; playback is not started";
    return false;
  }
  return true;
}

bool WavFileAudioDevice::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!thread_.joinable()) return true;
    stop_requested_ = true;
  }
  cv_.notify_all();
  thread_.join();
  WriteHeader();
  return true;
}

int64_t WavFileAudioDevice::frames_written() const {
  std::lock_guard<std::mutex> lock(file_->mu);
  return file_->data_bytes / (format_.channels * 2);
}

void WavFileAudioDevice::ThreadMain() {
  const uint32_t bytes = format_.BufferBytes();
  const uint32_t frame_bytes = format_.channels * 2;
  std::vector<char>& buffer = buffer_;
  const auto period = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(
          static_cast<double>(format_.frames_per_buffer) /
          format_.sample_rate));
  // Unpaced: only the part of a render that the player reports as audio is
  // written. After a render without audio, for as long as audio came within
  // the last `idle_after`, the device only yields the processor before it
  // asks again: a player that finds its buffers full waits a whole buffer
  // duration before it tries again, so the sooner a buffer is taken, the
  // faster the player goes. After that the device asks once per buffer
  // duration, so an idle player costs next to no CPU.
  const std::chrono::nanoseconds idle_after = std::chrono::seconds(1);
  auto last_sound = std::chrono::steady_clock::now();
  enum { kRender, kYield, kIdle } before_render = kRender;
  auto next = last_sound;
  std::unique_lock<std::mutex> lock(mu_);
  while (!stop_requested_) {
    if (pacing_ == Pacing::kRealTime &&
        cv_.wait_until(lock, next, [this] { return stop_requested_; })) {
      break;
    }
    if (before_render == kIdle &&
        cv_.wait_for(lock, period, [this] { return stop_requested_; })) {
      break;
    }
    lock.unlock();
    if (before_render == kYield) std::this_thread::yield();
    // Paced, the whole buffer is written: what the player leaves is
    // silence. Unpaced, only the audio that the player reports is, so the
    // buffer is not cleared for a render that finds nothing (the device
    // asks again and again while the player has nothing ready).
    if (pacing_ == Pacing::kRealTime) std::memset(buffer.data(), 0, bytes);
    uint32_t audio_bytes = std::min(render_(buffer.data(), bytes), bytes);
    lock.lock();
    next += period;
    if (pacing_ == Pacing::kAsFastAsPossible) {
      const auto now = std::chrono::steady_clock::now();
      audio_bytes -= audio_bytes % frame_bytes;
      if (audio_bytes == 0) {
        before_render = now - last_sound < idle_after ? kYield : kIdle;
        continue;
      }
      last_sound = now;
      before_render = kRender;
    } else {
      audio_bytes = bytes;
    }
    Write(buffer.data(), audio_bytes);
  }
}

void WavFileAudioDevice::Write(const char* buffer, uint32_t bytes) {
  std::lock_guard<std::mutex> lock(file_->mu);
  if (file_->write_failed) return;
  FILE* const stream = file_->stream;
  if (file_->data_bytes + bytes > kMaxWavDataBytes) {
    file_->Fail("Audio file is full",
                "its audio passes the 4 GiB that a WAV file's sizes describe; "
                "further audio is dropped");
    return;
  }
  // The audio and the sizes that count it are written under a hold: a
  // program ended by a stop signal (one that watches them) ends before or
  // after both, never between.
  const base::StopSignalHold hold;
  if (std::fwrite(buffer, 1, bytes, stream) != bytes ||
      std::fflush(stream) != 0) {
    file_->Fail("Cannot write audio file", std::strerror(errno));
    return;
  }
  file_->data_bytes += bytes;
  // The header's sizes follow the audio on disk, so that a program ended
  // by a signal while it plays leaves a file whose header describes the
  // audio written (its sizes are written after the audio they count; a
  // program killed between the two, by a signal that nobody watches,
  // leaves the sizes of the audio before).
  uint8_t size[4];
  const int fd = fileno(stream);
  PutLe32(size, static_cast<uint32_t>(file_->data_bytes + kWavHeaderBytes - 8));
  bool written = pwrite(fd, size, 4, file_->start + 4) == 4;
  PutLe32(size, static_cast<uint32_t>(file_->data_bytes));
  written = written && pwrite(fd, size, 4, file_->start + 40) == 4;
  if (!written) {
    file_->Fail("Cannot write audio file header", std::strerror(errno));
  }
}

void WavFileAudioDevice::WriteHeader() {
  std::lock_guard<std::mutex> lock(file_->mu);
  const base::StopSignalHold hold;
  file_->WriteHeader();
}

// The manual backend.

class ManualAudioDevice;

struct ManualAudioBackend::State {
  std::mutex mu;
  ManualAudioDevice* newest = nullptr;  // guarded by mu
};

class ManualAudioDevice : public AudioDevice {
 public:
  ManualAudioDevice(std::shared_ptr<ManualAudioBackend::State> state,
                    const AudioFormat& format, RenderCallback render)
      : state_(std::move(state)), format_(format), render_(std::move(render)) {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->newest = this;
  }
  ~ManualAudioDevice() override {
    std::lock_guard<std::mutex> lock(state_->mu);
    if (state_->newest == this) state_->newest = nullptr;
  }

  bool Start() override {
    std::lock_guard<std::mutex> lock(state_->mu);
    playing_ = true;
    return true;
  }
  bool Stop() override {
    std::lock_guard<std::mutex> lock(state_->mu);
    playing_ = false;
    return true;
  }

  // Called with the state's lock held.
  bool Render(std::vector<int16_t>* samples) {
    if (!playing_) return false;
    samples->assign(
        static_cast<size_t>(format_.frames_per_buffer) * format_.channels, 0);
    render_(samples->data(), format_.BufferBytes());
    return true;
  }
  const AudioFormat& format() const { return format_; }

 private:
  const std::shared_ptr<ManualAudioBackend::State> state_;
  const AudioFormat format_;
  const RenderCallback render_;
  bool playing_ = false;  // guarded by the state's lock
};

ManualAudioBackend::ManualAudioBackend() : state_(std::make_shared<State>()) {}

AudioDeviceFactory ManualAudioBackend::Factory() const {
  std::shared_ptr<State> state = state_;
  return [state](const AudioFormat& format, AudioDevice::RenderCallback render)
             -> std::unique_ptr<AudioDevice> {
    return std::make_unique<ManualAudioDevice>(state, format,
                                               std::move(render));
  };
}

bool ManualAudioBackend::Pump(std::vector<int16_t>* samples) const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->newest != nullptr && state_->newest->Render(samples);
}

bool ManualAudioBackend::CurrentFormat(AudioFormat* format) const {
  std::lock_guard<std::mutex> lock(state_->mu);
  if (state_->newest == nullptr) return false;
  *format = state_->newest->format();
  return true;
}

}  // namespace tv
