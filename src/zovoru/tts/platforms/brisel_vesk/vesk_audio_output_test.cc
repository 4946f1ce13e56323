/*
 * Checks the audio output against the process-wide test platform. Opening an output settles its
 * frame count and hands the platform a callback, through which buffers reach the provider. The
 * tests drive that callback in two ways: by pumping the platform's manual backend, or by
 * installing a device factory that keeps the callback so a test can call it with a buffer of its
 * own choosing.
 */
#include "zovoru/tts/platforms/brisel_vesk/vesk_audio_output.h"

#include <memory>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tv/audio_device.h"
#include "tv/platform.h"

namespace zovoru_kelvo_brisel_vesk {
namespace {

// Records what the output asks for and fills each buffer with a marker.
class RecordingProvider
    : public zovoru_client_synthesis_service::AudioProvider {
 public:
  bool FillBuffer(int16* buffer, int32 frames, int32 channels) override {
    calls.push_back({frames, channels});
    for (int32 i = 0; i < frames * channels; ++i) buffer[i] = 7;
    return true;
  }
  std::vector<std::pair<int32, int32>> calls;
};

// A device that hands its render callback to the test.
class CapturingDevice : public tv::AudioDevice {
 public:
  bool Start() override { return true; }
  bool Stop() override { return true; }
};

class VeskAudioOutputTest : public ::testing::Test {
 protected:
  // The platform outlives the fixture, so both settings would carry over into the next test, and
  // the factory would keep a dangling pointer to this fixture.
  void TearDown() override {
    tv::Platform::Get()->set_recommended_audio_frames(0);
    tv::Platform::Get()->set_audio_device_factory(nullptr);
  }
  // Makes later outputs use a device whose callback lands in render_.
  void CaptureDevice() {
    // The factory runs when an output makes its audio resource, so this must come before Open;
    // format_ and render_ are filled from then on.
    tv::Platform::Get()->set_audio_device_factory(
        [this](const tv::AudioFormat& format,
               tv::AudioDevice::RenderCallback render) {
          format_ = format;
          render_ = std::move(render);
          return std::make_unique<CapturingDevice>();
        });
  }
  tv::AudioFormat format_;
  tv::AudioDevice::RenderCallback render_;
};

TEST_F(VeskAudioOutputTest, FramesFollowThePlatformsRecommendation) {
  VeskAudioOutput output(nullptr, 4096);
  EXPECT_EQ(output.Frames(), 4096);
  EXPECT_EQ(output.BufferBytes(), 16384);
  RecordingProvider provider;
  ASSERT_TRUE(output.Open(&provider));
  EXPECT_EQ(output.Frames(), 4096);
  EXPECT_EQ(output.BufferBytes(), 16384);

  tv::Platform::Get()->set_recommended_audio_frames(1024);
  CaptureDevice();
  VeskAudioOutput other(nullptr, 100);
  ASSERT_TRUE(other.Open(&provider));
  // The platform's 1024 replaces the 100 asked for, and 1024 frames of 4 bytes make the 4096 bytes
  // below.
  EXPECT_EQ(other.Frames(), 1024);
  EXPECT_EQ(other.BufferBytes(), 4096);
  EXPECT_EQ(other.SampleRate(), 44100);
  EXPECT_EQ(other.Channels(), 2);
  EXPECT_EQ(format_.sample_rate, 44100u);
  EXPECT_EQ(format_.channels, 2u);
  EXPECT_EQ(format_.frames_per_buffer, 1024u);
}

TEST_F(VeskAudioOutputTest, PlatformBuffersGoToTheProvider) {
  VeskAudioOutput output(nullptr, 4096);
  RecordingProvider provider;
  ASSERT_TRUE(output.Open(&provider));
  tv::ManualAudioBackend backend = tv::Platform::Get()->manual_audio();
  std::vector<int16_t> samples;
  EXPECT_FALSE(backend.Pump(&samples));  // not started
  ASSERT_TRUE(output.Start());
  std::thread audio_thread([&] { ASSERT_TRUE(backend.Pump(&samples)); });
  // The provider's call list has no lock; joining first makes it and the samples readable here.
  audio_thread.join();
  ASSERT_EQ(provider.calls.size(), 1u);
  EXPECT_EQ(provider.calls[0], std::make_pair(4096, 2));
  // 4096 frames of two channels are 8192 samples, so the marker at index 8191 shows the fill
  // reached the end.
  ASSERT_EQ(samples.size(), 8192u);
  EXPECT_EQ(samples[8191], 7);
  ASSERT_TRUE(output.Stop());
  EXPECT_FALSE(backend.Pump(&samples));
  EXPECT_EQ(provider.calls.size(), 1u);
}

TEST_F(VeskAudioOutputTest, BufferIsLeftAloneWithoutProvider) {
  CaptureDevice();
  VeskAudioOutput output(nullptr, 256);
  ASSERT_TRUE(output.Open(nullptr));
  ASSERT_TRUE(render_);
  std::vector<int16_t> buffer(512, 0x55);
  EXPECT_EQ(render_(buffer.data(), 1024), 0u);  // no audio in it
  EXPECT_EQ(buffer, std::vector<int16_t>(512, 0x55));
}

using VeskAudioOutputDeathTest = VeskAudioOutputTest;

TEST_F(VeskAudioOutputDeathTest, OddBufferSizeEndsTheProcess) {
  CaptureDevice();
  VeskAudioOutput output(nullptr, 4096);
  RecordingProvider provider;
  ASSERT_TRUE(output.Open(&provider));
  std::vector<int16_t> buffer(8193);
  // 16386 bytes are 4096 whole frames and two bytes over, half a frame. The expected end is an
  // orderly exit with code 0, not a signal.
  EXPECT_EXIT(render_(buffer.data(), 16386), ::testing::ExitedWithCode(0),
              "Fatal: got odd buffer size: 16386");
  EXPECT_TRUE(provider.calls.empty());
}

}  // namespace
}  // namespace zovoru_kelvo_brisel_vesk
