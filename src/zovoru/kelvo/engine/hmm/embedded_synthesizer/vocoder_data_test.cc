/*
 * Checks the embedded vocoder on synthetic voices and utterances, without loading a voice file.
 * SettingsVoice supplies the settings that Initialize reads, and Utterance builds the PDFs,
 * voicing and buffers that the per-frame steps use. Render drives both through DeliverFrames until
 * the status is finished or failed. The tests cover equal output for different buffer sizes,
 * refused set-ups with their log messages, and F0 generation under voicing gaps and look-ahead.
 * Vocoder and utterance both change while rendering, so each run builds a fresh pair.
 */
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/vocoder_data.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/core/dynamic_window.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/hmm_synthesizer_imp.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {
namespace {

using kelvo::testutil::LogCapture;
using ::testing::HasSubstr;

constexpr int kMcpStatic = 25;

// A voice of 80-sample frames that carries only its settings and, when
// asked, the Harlune prerequisite data.
class SettingsVoice : public HmmVoice {
 public:
  // The default type 5 lies in the range 5 to 10 that Initialize accepts for the kinds reading
  // aperiodicity; a test passes another type to be refused.
  SettingsVoice(int sample_rate, bool with_harlune_data, int voice_type = 5) {
    set_sample_rate(sample_rate);
    set_frame_period(80);
    set_voice_type(voice_type);
    set_frequency_warping(0.42f);
    set_gamma_stage(0);
    if (with_harlune_data) {
      auto* data = new HarlunePrerequisiteData<float>;
      EXPECT_TRUE(data->Initialize(sample_rate, kMcpStatic));
      set_vocoder_prerequisite(data);
    }
  }
  bool Load(tts::FileResource*, const TreeMap*) override { return false; }
  bool Save(tts::FileResource*) override { return false; }
  bool Compress(const HmmVoice&) override { return false; }
  int GetCepstralOrder() const override { return kMcpStatic - 1; }
};

// An utterance of `frames` frames prepared as the buffered set-up leaves
// it: static and delta windows, the PDFs of every frame (log F0 of the
// voiced frames only, `voiced_from` to `voiced_to`), F0 `f0` Hz.
struct Utterance {
  // Only the log-F0 PDFs depend on the voicing: 90 frames voiced from 10 to 70 give 90 PDFs in the
  // other two streams but 60 for log F0.
  Utterance(int frames, int me_static, float me_mean, int voiced_from,
            int voiced_to, float f0 = 150.0f) {
    // Must come before the Fill calls, which store the raw window pointer in each stream.
    window.reset(NewDynamicWindow("1 1.0\n3 -0.5 0.0 0.5\n"));
    Fill(&data.mcp_stream, &data.mcp_pdfs, kMcpStatic, frames, 3.0f, true);
    Fill(&data.me_stream, &data.me_pdfs, me_static, frames, me_mean, false);
    data.voicing.Resize(frames, false);
    int voiced = 0;
    for (int t = voiced_from; t < voiced_to && t < frames; ++t) {
      data.voicing.Set(t);
      ++voiced;
    }
    Fill(&data.lf0_stream, &data.lf0_pdfs, 1, voiced, std::log(f0), false);
    // 80 matches the frame period of SettingsVoice; the vocoder refuses a frame buffer shorter
    // than that period.
    EXPECT_TRUE(data.AllocateFrameBuffers(80));
  }
  // Each PDF holds m static entries followed by m delta entries: for m = 25, entries 0 to 24 are
  // static and 25 to 49 are deltas with mean 0. With `ripple`, the coefficients above 0 vary from
  // frame to frame, so the spectrum is not constant.
  void Fill(RlsMlParameterStream* stream, std::vector<Pdf>* pdfs, int m, int n,
            float mean, bool ripple) {
    stream->windows = window.get();
    EXPECT_TRUE(stream->Init(2 * m, m, 2, nullptr));
    for (int t = 0; t < n; ++t) {
      Pdf pdf(2 * m);
      for (int d = 0; d < m; ++d) {
        const float value =
            d == 0 ? mean : (ripple ? 0.05f * std::sin(0.3f * t + d) : mean);
        pdf[d] = {value, 100.0f};
        pdf[m + d] = {0.0f, 100.0f};
      }
      pdfs->push_back(pdf);
    }
  }
  // Declared before `data` so that it is destroyed after it: the streams in `data` point to this
  // window.
  std::unique_ptr<DynamicWindow> window;
  FrameSynthesisData data;
};

// The whole utterance through buffers of `capacity` samples.
std::vector<int16_t> Render(VocoderData* vocoder,
                            const SynthesisControlParams& cfg,
                            FrameSynthesisData* data, int capacity,
                            int* status) {
  std::vector<int16_t> samples;
  std::vector<int16_t> buffer(capacity);
  *status = kBufferedReady;
  // The cap keeps a vocoder that never finishes from hanging the test. It leaves ample room: at a
  // capacity of 1, 90 frames of 80 samples take at least 7200 calls. If it is ever reached, the
  // status is neither finished nor failed and the callers' checks report it.
  for (int calls = 0; calls < 100000; ++calls) {
    const int n =
        DeliverFrames(cfg, vocoder, data, buffer.data(), capacity, status);
    // Only the first n entries were written by this call; the rest of the buffer is left from
    // earlier ones.
    samples.insert(samples.end(), buffer.begin(), buffer.begin() + n);
    if (*status == kBufferedFinished || *status == kBufferedFailed) break;
  }
  return samples;
}

TEST(EmbeddedVocoderDataTest, EveryKindGivesTheSameSamplesWhateverTheBuffer) {
  SettingsVoice voice(16000, true);
  const struct {
    int kind;
    int me_static;
    float me_mean;
  } kKinds[] = {
      {VocoderData::kPulsesAndNoise, 5, -20.0f},
      {VocoderData::kApEmbedded, 5, -20.0f},
      {kHarluneMcep, 3, -2.0f},
      {kHarluneMcepBandAp, 5, -20.0f},
      {kHarluneMlspBandAp, 5, -20.0f},
  };
  constexpr int kFrames = 90;
  for (const auto& k : kKinds) {
    SCOPED_TRACE(k.kind);
    std::vector<int16_t> first;
    // 100000 holds the whole utterance at once, 37 does not divide the 80-sample frame, so that
    // frames are split across calls, and 1 gives the smallest buffer. The first run is the
    // reference for the other two.
    for (int capacity : {100000, 37, 1}) {
      SCOPED_TRACE(capacity);
      SynthesisControlParams cfg;
      cfg.excitation_type = k.kind;
      VocoderData vocoder;
      ASSERT_TRUE(vocoder.Initialize(cfg, voice));
      Utterance utt(kFrames, k.me_static, k.me_mean, 10, 70);
      int status = 0;
      const std::vector<int16_t> samples =
          Render(&vocoder, cfg, &utt.data, capacity, &status);
      ASSERT_EQ(status, kBufferedFinished);
      if (first.empty()) {
        first = samples;
        if (k.kind < 4) {
          EXPECT_EQ(samples.size(), static_cast<size_t>(kFrames * 80));
        } else {
          // The vocoder's tail (its last frame and period) follows the
          // last frame, so every frame's samples come out.
          EXPECT_GE(samples.size(), static_cast<size_t>(kFrames * 80));
          // The bound allows a tail of less than 8 frames: between 7200 and 7839 samples in all.
          EXPECT_LT(samples.size(), static_cast<size_t>((kFrames + 8) * 80));
        }
        double voiced = 0, unvoiced = 0;
        for (int i = 0; i < 80 * 10; ++i) unvoiced += std::abs(samples[i]);
        // Frames 10 to 69 are voiced. Samples of frames 20 to 59 are summed, well inside that
        // span, and frames 0 to 9 serve as the unvoiced part.
        for (int i = 80 * 20; i < 80 * 60; ++i) voiced += std::abs(samples[i]);
        EXPECT_GT(voiced, 0);
        EXPECT_GT(unvoiced, 0);
      } else {
        EXPECT_EQ(samples, first);
      }
    }
  }
}

TEST(EmbeddedVocoderDataTest, RefusedSetUpsAndFrames) {
  // Each voice lacks at most what its cases need: `bare` has no Harlune data, `slow` also has a
  // lower sample rate, and `plain` has a type without aperiodicity.
  SettingsVoice voice(16000, true);
  SettingsVoice bare(16000, false);
  SettingsVoice slow(8000, false);
  SettingsVoice plain(16000, true, 0);
  const struct {
    int kind;
    const HmmVoice* voice;
    const char* compression;
    const char* message;
  } kCases[] = {
      {VocoderData::kApEmbeddedPulses, &voice, "non",
       "Failed to initialize mixed excitation"},
      {3, &voice, "non", "Failed to initialize mixed excitation"},
      {7, &voice, "non", "Failed to initialize mixed excitation"},
      {-1, &voice, "non", "Failed to initialize mixed excitation"},
      {VocoderData::kApEmbedded, &slow, "non",
       "Failed to initialize embedded mixed excitation"},
      {kHarluneMcepBandAp, &bare, "non",
       "Error: !(harlune_synthesizer_.Initialize(voice, cfg, exc_type))"},
      {kHarluneMcep, &voice, "loud", "Error: !(compressor_.Initialize("},
      {kHarluneMcep, &plain, "non", "needs a voice with aperiodicity streams"},
      {VocoderData::kApEmbedded, &plain, "non",
       "needs a voice with aperiodicity streams"},
  };
  // Kinds 1, 3, 7 and -1 use the type 5 voice, so they pass the aperiodicity check and are refused
  // by the switch itself.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kind);
    SynthesisControlParams cfg;
    cfg.excitation_type = c.kind;
    cfg.dynamic_range_compression_type = c.compression;
    VocoderData vocoder;
    // Captures from before the set-up, so the same text can be searched for both the set-up
    // message and the later rendering message.
    LogCapture log;
    EXPECT_FALSE(vocoder.Initialize(cfg, *c.voice));
    EXPECT_THAT(log.text(), HasSubstr(c.message));
    // A vocoder whose set-up failed renders nothing.
    Utterance utt(20, 5, -20.0f, 0, 20);
    int status = 0;
    EXPECT_TRUE(Render(&vocoder, cfg, &utt.data, 200, &status).empty());
    EXPECT_EQ(status, kBufferedFailed);
    EXPECT_THAT(log.text(),
                HasSubstr("Unsupported excitation in embedded mode!"));
  }

  // The default excitation type is relied on here: the message expected below belongs to pulses
  // and noise, which takes one F0 value and is given two.
  SynthesisControlParams cfg;
  VocoderData vocoder;
  ASSERT_TRUE(vocoder.Initialize(cfg, voice));
  Utterance utt(20, 5, -20.0f, 0, 20);
  std::vector<float> frame(80);
  bool has_samples = true;
  LogCapture log;
  EXPECT_FALSE(vocoder.GenerateFirstExcitation(&utt.data, {100.0f, 100.0f},
                                               frame.data(), &has_samples));
  EXPECT_THAT(log.text(),
              HasSubstr("Wrong size of initial F0 container for embeded "
                        "excitation"));
}

TEST(EmbeddedVocoderDataTest, F0FollowsTheVoicing) {
  SettingsVoice voice(16000, true);
  // Expected is f0 * multiply + add, with results between 0 and 10 Hz turned into 0: 99 * 0.1 =
  // 9.9 gives 0, 100 * 0.1 = 10 stays, and 150 * 1 + 20 gives 170.
  const struct {
    float f0, multiply, add, expected;
  } kCases[] = {
      {150.0f, 1.0f, 0.0f, 150.0f},  {99.0f, 0.1f, 0.0f, 0.0f},  // 9.9 Hz
      {100.0f, 0.1f, 0.0f, 10.0f},   {150.0f, 0.0f, 0.0f, 0.0f},
      {150.0f, 1.0f, 20.0f, 170.0f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.f0);
    SynthesisControlParams cfg;
    cfg.multiply_f0 = c.multiply;
    cfg.add_f0 = c.add;
    VocoderData vocoder;
    ASSERT_TRUE(vocoder.Initialize(cfg, voice));
    Utterance utt(30, 5, -20.0f, 5, 25, c.f0);
    // Starts at a value no case expects, so that the 0 of an unvoiced frame must really have been
    // written.
    float f0 = -1;
    // Unvoiced frames give 0 and leave the stream alone.
    ASSERT_TRUE(vocoder.GenerateF0(&utt.data, 2, &f0));
    EXPECT_EQ(f0, 0.0f);
    EXPECT_EQ(vocoder.num_f0_frames(), 0);
    // Voicing starts at frame 5, but priming depends on the first voiced frame asked for, not on
    // its number. All log-F0 PDFs have the same mean, so skipping frames 5 and 6 does not change
    // the expected value.
    ASSERT_TRUE(vocoder.GenerateF0(&utt.data, 7, &f0));
    // The relative tolerance vanishes when 0 is expected, so a small absolute one is added.
    EXPECT_NEAR(f0, c.expected, 0.02f * c.expected + 1e-4f);
    ASSERT_TRUE(vocoder.GenerateF0(&utt.data, 8, &f0));
    // Frames 7 and 8 are counted; the unvoiced frame 2 is not.
    EXPECT_EQ(vocoder.num_f0_frames(), 2);
    // Frame 40 lies past the 30 frames of the utterance and so counts as unvoiced.
    ASSERT_TRUE(vocoder.GenerateF0(&utt.data, 40, &f0));
    EXPECT_EQ(f0, 0.0f);
  }

  // The cosine excitation starts with the F0 of frame 0 and of the frames
  // it reads ahead, each gated by its own voicing.
  SynthesisControlParams cfg;
  cfg.excitation_type = VocoderData::kApEmbedded;
  VocoderData vocoder;
  ASSERT_TRUE(vocoder.Initialize(cfg, voice));
  EXPECT_EQ(vocoder.f0_lookahead(), 4);
  // Voicing from frame 3 puts the change inside the five initial values: frames 0 to 2 give 0,
  // frame 3 primes the stream and frame 4 steps it, which makes the count 2.
  Utterance utt(30, 5, -20.0f, 3, 25);
  std::vector<float> f0s;
  ASSERT_TRUE(vocoder.GenerateInitialF0s(&utt.data, &f0s));
  ASSERT_EQ(f0s.size(), 5u);
  EXPECT_EQ(f0s[2], 0.0f);
  EXPECT_NEAR(f0s[3], 150.0f, 3.0f);
  EXPECT_NEAR(f0s[4], 150.0f, 3.0f);
  EXPECT_EQ(vocoder.num_f0_frames(), 2);
}

}  // namespace
}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
