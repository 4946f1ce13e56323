#include "tv/audio.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "tv/audio_device.h"
#include "tv/platform.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace tv {
namespace {

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  }
  return value;
}

uint32_t Le16(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) |
         (static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// Fills each buffer with consecutive sample values and counts the buffers.
struct Ramp {
  uint32_t Render(void* buffer, uint32_t bytes) {
    int16_t* samples = static_cast<int16_t*>(buffer);
    for (uint32_t i = 0; i < bytes / 2; ++i) samples[i] = next++;
    std::lock_guard<std::mutex> lock(mu);
    ++buffers;
    cv.notify_all();
    return bytes;
  }
  void WaitForBuffers(int count) {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return buffers >= count; });
  }
  int16_t next = 0;
  std::mutex mu;
  std::condition_variable cv;
  int buffers = 0;
};

class WavFileAudioDeviceTest
    : public ::testing::TestWithParam<WavFileAudioDevice::Pacing> {};

TEST_P(WavFileAudioDeviceTest, WritesAValidWaveFile) {
  const std::string path =
      ::testing::TempDir() + "/tv_audio_" + std::to_string(getpid()) + "_" +
      std::to_string(static_cast<int>(GetParam())) + ".wav";
  AudioFormat format;
  format.sample_rate = 44100;
  format.channels = 2;
  format.frames_per_buffer = 256;
  Ramp ramp;
  auto device = WavFileAudioDevice::Create(
      path, GetParam(), format,
      [&](void* buffer, uint32_t bytes) { return ramp.Render(buffer, bytes); });
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->Start());
  ramp.WaitForBuffers(3);
  ASSERT_TRUE(device->Stop());
  const int buffers = ramp.buffers;  // no render after Stop
  EXPECT_EQ(device->frames_written(), buffers * 256);
  device.reset();
  EXPECT_EQ(ramp.buffers, buffers);

  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  const std::string wav = contents.str();
  const uint32_t data_bytes = buffers * 256 * 4;
  ASSERT_EQ(wav.size(), 44 + data_bytes);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(wav, 4), 36 + data_bytes);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(wav, 16), 16u);
  EXPECT_EQ(Le16(wav, 20), 1u);  // PCM
  EXPECT_EQ(Le16(wav, 22), 2u);
  EXPECT_EQ(Le32(wav, 24), 44100u);
  EXPECT_EQ(Le32(wav, 28), 44100u * 4);
  EXPECT_EQ(Le16(wav, 32), 4u);
  EXPECT_EQ(Le16(wav, 34), 16u);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(Le32(wav, 40), data_bytes);
  for (uint32_t i = 0; i < data_bytes / 2; ++i) {
    ASSERT_EQ(static_cast<int16_t>(Le16(wav, 44 + 2 * i)),
              static_cast<int16_t>(i))
        << i;
  }
  std::remove(path.c_str());
}

// Renders buffers of a script: buffer k holds `audio(k)` frames of the
// player's audio, each sample k + 1 (or 0 where `silent(k)`: the player's own
// silence), and zeros after them; it reports those frames as audio. Counts
// the buffers.
struct Script {
  Script(std::function<uint32_t(int)> audio, std::function<bool(int)> silent)
      : audio(std::move(audio)), silent(std::move(silent)) {}
  uint32_t Render(void* buffer, uint32_t bytes) {
    std::lock_guard<std::mutex> lock(mu);
    int16_t* samples = static_cast<int16_t*>(buffer);
    const uint32_t audio_bytes = std::min(audio(buffers) * 4, bytes);
    const int16_t value =
        silent(buffers) ? 0 : static_cast<int16_t>(buffers + 1);
    for (uint32_t i = 0; i < bytes / 2; ++i) {
      samples[i] = 2 * i < audio_bytes ? value : 0;
    }
    ++buffers;
    cv.notify_all();
    return audio_bytes;
  }
  void WaitForBuffers(int count) {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return buffers >= count; });
  }
  std::function<uint32_t(int)> audio;
  std::function<bool(int)> silent;
  std::mutex mu;
  std::condition_variable cv;
  int buffers = 0;
};

// Unpaced, the device writes exactly what the player reports as audio: a
// render without audio is a player with nothing ready yet, and the zeros
// after a part-buffer of audio are no audio either, so the file holds the
// audio back to back, the player's own silences included, and a player with
// nothing to play writes nothing.
TEST(WavFileAudioDeviceTest, UnpacedDeviceWritesExactlyThePlayersAudio) {
  const std::string path = ::testing::TempDir() + "/tv_audio_silence_" +
                           std::to_string(getpid()) + ".wav";
  AudioFormat format;
  format.frames_per_buffer = 256;
  struct Piece {
    int16_t value;
    uint32_t frames;
  };
  struct Case {
    const char* name;
    std::function<uint32_t(int)> audio;
    std::function<bool(int)> silent;
    int renders;
    std::vector<Piece> written;
  };
  const auto never = [](int) { return false; };
  const Case cases[] = {
      {"audio, then nothing for good",
       [](int k) { return k < 2 ? 256u : 0u; },
       never,
       8,
       {{1, 256}, {2, 256}}},
      {"nothing ready between and before audio",
       [](int k) { return k == 3 || k == 4 || k == 9 ? 256u : 0u; },
       never,
       14,
       {{4, 256}, {5, 256}, {10, 256}}},
      {"the player's own silence is kept",
       [](int k) { return k < 3 ? 256u : 0u; },
       [](int k) { return k == 1; },
       6,
       {{1, 256}, {0, 256}, {3, 256}}},
      {"part-buffers keep only their audio",
       [](int k) {
         return k == 0 ? 100u : k == 2 ? 256u : k == 3 ? 7u : 0u;
       },
       never,
       8,
       {{1, 100}, {3, 256}, {4, 7}}},
      {"nothing to play", [](int) { return 0u; }, never, 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script script(c.audio, c.silent);
    auto device = WavFileAudioDevice::Create(
        path, WavFileAudioDevice::Pacing::kAsFastAsPossible, format,
        [&](void* buffer, uint32_t bytes) {
          return script.Render(buffer, bytes);
        });
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->Start());
    script.WaitForBuffers(c.renders);
    ASSERT_TRUE(device->Stop());
    std::vector<int16_t> expected;
    for (const Piece& piece : c.written) {
      expected.insert(expected.end(), piece.frames * 2, piece.value);
    }
    EXPECT_EQ(device->frames_written(),
              static_cast<int64_t>(expected.size() / 2));
    device.reset();
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    const std::string wav = contents.str();
    ASSERT_EQ(wav.size(), 44u + expected.size() * 2);
    EXPECT_EQ(Le32(wav, 40), expected.size() * 2);
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(static_cast<int16_t>(Le16(wav, 44 + i * 2)), expected[i])
          << "sample " << i;
    }
    std::remove(path.c_str());
  }
}

// The devices of one factory write one file: each device after the first
// appends (of any buffer size, also while an earlier one is still alive),
// and the header counts all the audio. A device of another rate or channel
// count is refused and changes nothing; a new factory makes the file anew.
TEST_P(WavFileAudioDeviceTest, DevicesOfOneFactoryAppendToOneFile) {
  const std::string path =
      ::testing::TempDir() + "/tv_audio_append_" + std::to_string(getpid()) +
      "_" + std::to_string(static_cast<int>(GetParam())) + ".wav";
  const auto read = [&path] {
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
  };
  // Every sample the ramp rendered is in the file, in order, and the
  // header's sizes count them.
  const auto expect_ramp = [&read](int64_t frames) {
    const std::string wav = read();
    ASSERT_EQ(wav.size(), 44u + static_cast<size_t>(frames) * 4);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(wav, 4), 36u + frames * 4);
    EXPECT_EQ(Le16(wav, 22), 2u);
    EXPECT_EQ(Le32(wav, 24), 44100u);
    EXPECT_EQ(Le32(wav, 40), frames * 4);
    for (int64_t i = 0; i < frames * 2; ++i) {
      ASSERT_EQ(static_cast<int16_t>(Le16(wav, 44 + 2 * i)),
                static_cast<int16_t>(i))
          << i;
    }
  };
  Ramp ramp;
  const auto render = [&ramp](void* buffer, uint32_t bytes) {
    return ramp.Render(buffer, bytes);
  };
  AudioDeviceFactory factory = WavFileAudioDevice::Factory(path, GetParam());
  int64_t frames = 0;
  std::unique_ptr<AudioDevice> earlier;
  for (const uint32_t frames_per_buffer : {256u, 64u, 512u, 256u}) {
    SCOPED_TRACE(frames_per_buffer);
    AudioFormat format;
    format.frames_per_buffer = frames_per_buffer;
    std::unique_ptr<AudioDevice> device = factory(format, render);
    ASSERT_NE(device, nullptr);
    const int before = ramp.buffers;
    ASSERT_TRUE(device->Start());
    ramp.WaitForBuffers(before + 3);
    ASSERT_TRUE(device->Stop());
    frames += static_cast<int64_t>(ramp.buffers - before) * frames_per_buffer;
    EXPECT_EQ(static_cast<WavFileAudioDevice*>(device.get())->frames_written(),
              frames);
    expect_ramp(frames);
    // Every other device is kept alive while the next one writes.
    if (earlier != nullptr) {
      earlier.reset();
    } else {
      earlier = std::move(device);
    }
  }
  earlier.reset();
  expect_ramp(frames);

  const size_t whole = read().size();
  ::testing::internal::CaptureStderr();
  for (const auto& other : {std::pair<uint32_t, uint32_t>{22050, 2},
                            std::pair<uint32_t, uint32_t>{44100, 1}}) {
    AudioFormat format;
    format.sample_rate = other.first;
    format.channels = other.second;
    EXPECT_EQ(factory(format, render), nullptr);
  }
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "holds audio of 44100 Hz in 2 channels"),
            std::string::npos);
  EXPECT_EQ(read().size(), whole);
  expect_ramp(frames);

  // Another factory (another program) writes the file anew.
  AudioFormat format;
  format.frames_per_buffer = 256;
  ramp.next = 0;
  std::unique_ptr<AudioDevice> device =
      WavFileAudioDevice::Factory(path, GetParam())(format, render);
  ASSERT_NE(device, nullptr);
  const int before = ramp.buffers;
  ASSERT_TRUE(device->Start());
  ramp.WaitForBuffers(before + 2);
  ASSERT_TRUE(device->Stop());
  device.reset();
  expect_ramp(static_cast<int64_t>(ramp.buffers - before) * 256);
  std::remove(path.c_str());
}

// A WAV written into a descriptor starts at its offset, and each device of
// the factory writes its audio right after the audio that the header
// counts, wherever the file ends: here bytes past the WAV's end (as on a
// device, which no cut at the open shortens) when the second device opens.
// The bytes before the offset stay.
TEST(WavFileAudioDeviceTest, AudioGoesOnRightAfterWhatTheHeaderCounts) {
  const std::string path = ::testing::TempDir() + "/tv_audio_offset_" +
                           std::to_string(getpid()) + ".wav";
  const std::string before(100, 'b');
  { std::ofstream(path, std::ios::binary) << before; }
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, 0, SEEK_END), 100);
  Ramp ramp;
  const auto render = [&ramp](void* buffer, uint32_t bytes) {
    return ramp.Render(buffer, bytes);
  };
  AudioDeviceFactory factory = WavFileAudioDevice::Factory(
      "/dev/fd/" + std::to_string(fd),
      WavFileAudioDevice::Pacing::kAsFastAsPossible);
  AudioFormat format;
  format.frames_per_buffer = 256;
  int64_t frames = 0;
  for (int device_number = 0; device_number < 2; ++device_number) {
    if (device_number == 1) {
      std::ofstream(path, std::ios::binary | std::ios::app)
          << std::string(3000, 'x');
    }
    std::unique_ptr<AudioDevice> device = factory(format, render);
    ASSERT_NE(device, nullptr);
    const int buffers = ramp.buffers;
    ASSERT_TRUE(device->Start());
    ramp.WaitForBuffers(buffers + 3);
    ASSERT_TRUE(device->Stop());
    frames += static_cast<int64_t>(ramp.buffers - buffers) * 256;
  }
  close(fd);
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  const std::string file = contents.str();
  ASSERT_GE(file.size(), 144u + frames * 4);
  EXPECT_EQ(file.substr(0, 100), before);
  const std::string wav = file.substr(100);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(wav, 4), 36u + frames * 4);
  EXPECT_EQ(Le32(wav, 40), frames * 4);
  for (int64_t i = 0; i < frames * 2; ++i) {
    ASSERT_EQ(static_cast<int16_t>(Le16(wav, 44 + 2 * i)),
              static_cast<int16_t>(i))
        << i;
  }
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Pacings, WavFileAudioDeviceTest,
    ::testing::Values(WavFileAudioDevice::Pacing::kAsFastAsPossible,
                      WavFileAudioDevice::Pacing::kRealTime));

void FillWithOnes(void* buffer, uint32_t bytes, void* user_data) {
  int16_t* samples = static_cast<int16_t*>(buffer);
  for (uint32_t i = 0; i < bytes / 2; ++i) samples[i] = 1;
  *static_cast<uint32_t*>(user_data) = bytes;
}

TEST(AudioTest, PlaysThroughTheManualBackend) {
  Platform* platform = Platform::Get();
  EXPECT_EQ(
      AudioConfig::RecommendSampleFrameCount(0, TV_AUDIOSAMPLERATE_44100, 4096),
      4096u);
  EXPECT_EQ(AudioConfig::RecommendSampleFrameCount(0, TV_AUDIOSAMPLERATE_44100,
                                                   1 << 20),
            TV_AUDIOMAXSAMPLEFRAMECOUNT);
  platform->set_recommended_audio_frames(512);
  const uint32_t frames =
      AudioConfig::RecommendSampleFrameCount(0, TV_AUDIOSAMPLERATE_44100, 4096);
  platform->set_recommended_audio_frames(0);
  EXPECT_EQ(frames, 512u);
  EXPECT_TRUE(AudioConfig(0, TV_AUDIOSAMPLERATE_NONE, 512).is_null());
  EXPECT_TRUE(AudioConfig(0, TV_AUDIOSAMPLERATE_44100, 63).is_null());

  uint32_t bytes_seen = 0;
  Audio audio(0, AudioConfig(0, TV_AUDIOSAMPLERATE_44100, frames), FillWithOnes,
              &bytes_seen);
  ASSERT_FALSE(audio.is_null());
  EXPECT_EQ(audio.config().sample_frame_count(), 512u);
  ManualAudioBackend backend = platform->manual_audio();
  std::vector<int16_t> samples;
  EXPECT_FALSE(backend.Pump(&samples));  // not playing yet
  ASSERT_TRUE(audio.StartPlayback());
  std::thread pump([&] { EXPECT_TRUE(backend.Pump(&samples)); });
  pump.join();
  EXPECT_EQ(bytes_seen, 512u * 4);
  ASSERT_EQ(samples.size(), 1024u);
  EXPECT_EQ(samples[0], 1);
  EXPECT_EQ(samples[1023], 1);
  ASSERT_TRUE(audio.StopPlayback());
  EXPECT_FALSE(backend.Pump(&samples));
  EXPECT_FALSE(Audio().StartPlayback());
}

// A playback that finds no memory for its device's buffer or its thread
// does not start, and says so by its result, nothing thrown; the same
// playback starts once memory comes back, and writes its audio. Every
// allocation of the start is the refused one at some bound.
TEST(AudioTest, APlaybackWithoutMemoryDoesNotStart) {
  Platform* platform = Platform::Get();
  const std::string path = ::testing::TempDir() + "/tv_audio_no_memory_" +
                           std::to_string(getpid()) + ".wav";
  platform->set_audio_device_factory(WavFileAudioDevice::Factory(
      path, WavFileAudioDevice::Pacing::kAsFastAsPossible));
  std::atomic<int> renders{0};
  {
    Audio audio(
        0, AudioConfig(0, TV_AUDIOSAMPLERATE_44100, 512),
        [](void* buffer, uint32_t bytes, void* user_data) {
          std::memset(buffer, 1, bytes);
          ++*static_cast<std::atomic<int>*>(user_data);
        },
        &renders);
    ASSERT_FALSE(audio.is_null());
    int refused = 0;
    bool started = false;
    for (int64_t bound = 0; !started && bound <= 65536; bound += 16) {
      SCOPED_TRACE(bound);
      zovoru::LoadMemoryScope scope(
          zovoru::LoadBound::Fixed("the playback", bound));
      EXPECT_NO_THROW(started = audio.StartPlayback());
      if (!started) ++refused;
    }
    // The buffer and the thread each refused at some bound.
    EXPECT_GE(refused, 2);
    ASSERT_TRUE(started);
    while (renders == 0) std::this_thread::yield();
    EXPECT_TRUE(audio.StopPlayback());
  }
  platform->set_audio_device_factory(nullptr);
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  EXPECT_GT(static_cast<int64_t>(in.tellg()), 44);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace tv
