/*
 * Checks the Harlune route on small hand-made input. A voice stub supplies the rate, frame period
 * and prerequisite data, and `Stream` builds generator streams with matching PDF lists, so no
 * voice file is needed. The vocoding test hands both streams to the synthesizer through one
 * `HarluneFrameData`, primes them with the first-frame call, then steps frame by frame and reads
 * `buffered_status` after each step. The 16-bit output stage is tested separately on literal
 * samples.
 */
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/harlune_synthesizer.h"

#include <cmath>
#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/hmm/core/dynamic_window.h"

namespace zovoru {
namespace kelvo {
namespace {

// A voice that only carries a rate, a frame period and, when asked, the
// Harlune prerequisite data.
class RateOnlyVoice : public hmm::HmmVoice {
 public:
  explicit RateOnlyVoice(bool with_data) {
    set_sample_rate(16000);
    set_frame_period(80);
    if (with_data) {
      auto* data = new HarlunePrerequisiteData<float>;
      EXPECT_TRUE(data->Initialize(16000, 25));
      set_vocoder_prerequisite(data);
    }
  }
  bool Load(tts::FileResource*, const TreeMap*) override { return false; }
  bool Save(tts::FileResource*) override { return false; }
  bool Compress(const hmm::HmmVoice&) override { return false; }
  int GetCepstralOrder() const override { return 74; }
};

// A stream of static size m with static and delta windows, and n frames
// of PDFs whose static means are `mean` (with a small ripple).
struct Stream {
  // Each PDF holds 2 * m pairs: the statics at 0 to m - 1 and their deltas at m to 2m - 1.
  Stream(int m, int n, float mean) {
    window.reset(hmm::NewDynamicWindow("1 1.0\n3 -0.5 0.0 0.5\n"));
    stream.windows = window.get();
    EXPECT_TRUE(stream.Init(2 * m, m, 2, nullptr));
    for (int t = 0; t < n; ++t) {
      hmm::RlsPdf pdf(2 * m);
      for (int d = 0; d < m; ++d) {
        // Only coefficient 0 carries `mean`; the others swing within 0.05 of zero, shifted by `d`
        // so that they do not move together.
        pdf[d] = {d == 0 ? mean : 0.05f * std::sin(0.3f * t + d), 100.0f};
        pdf[m + d] = {0.0f, 100.0f};
      }
      pdfs.push_back(pdf);
    }
  }
  // `stream` keeps a raw pointer to this window, so it is declared first and destroyed after the
  // stream.
  std::unique_ptr<hmm::DynamicWindow> window;
  hmm::RlsMlParameterStream stream;
  std::vector<hmm::RlsPdf> pdfs;
};

TEST(HarluneSynthesizerTest, SetUpAndSettings) {
  RateOnlyVoice voice(true);
  hmm::SynthesisControlParams cfg;
  HarluneSynthesizer synthesizer;
  EXPECT_FALSE(synthesizer.Initialize(voice, cfg, 2));
  RateOnlyVoice bare(false);
  EXPECT_FALSE(synthesizer.Initialize(bare, cfg, 5));
  std::vector<float> out(80);
  HarluneFrameData state;
  // Both set-ups above failed, so the synthesizer must refuse a frame instead of touching the
  // empty state.
  EXPECT_FALSE(synthesizer.SynthesizeNextFrame(&state, 100, out.data()));

  cfg.harlune_maximum_voiced_frequency = 3000;
  EXPECT_FALSE(synthesizer.Initialize(voice, cfg, 5));
  cfg.harlune_maximum_voiced_frequency = 3500;
  cfg.postfilter_coef = -0.1f;
  EXPECT_FALSE(synthesizer.Initialize(voice, cfg, 5));
  cfg.postfilter_coef = 0.4f;
  // From -6 down the expected values lie on 0.5 + 0.1 * (dur_factor + 6), so -6.5 gives 0.45; just
  // above -6 the factor is 1.
  const struct {
    float dur_factor, expected;
  } kDurations[] = {
      {-6.0f, 0.5f}, {-7.0f, 0.4f}, {-6.5f, 0.45f}, {-5.9f, 1.0f}};
  for (const auto& d : kDurations) {
    HarluneSynthesizer s;
    cfg.dur_factor = d.dur_factor;
    ASSERT_TRUE(s.Initialize(voice, cfg, 6));
    EXPECT_NEAR(s.harlune_mlsp_band_ap()->duration_scaling_factor(), d.expected,
                1e-6)
        << d.dur_factor;
    // Only the vocoder of the chosen type is set up, so another type's sampler stays null.
    EXPECT_EQ(s.harlune_mcep_band_ap()->spectral_sampler(), nullptr);
  }
}

// The mel-cepstral kinds post-filter nothing: they vocode with any
// enhancement factor of theirs, 0 too, whatever the voice's gamma stage.
TEST(HarluneSynthesizerTest, VocodesFramesFromTheStreams) {
  RateOnlyVoice voice(true);
  voice.set_gamma_stage(1);
  hmm::SynthesisControlParams cfg;
  for (const float coef : {0.4f, 0.0f}) {
    for (int type : {kHarluneMcep, kHarluneMcepBandAp}) {
      SCOPED_TRACE(coef);
      cfg.postfilter_coef = coef;
      HarluneSynthesizer synthesizer;
      ASSERT_TRUE(synthesizer.Initialize(voice, cfg, type)) << type;
      const int frames = 30;
      Stream mcp(25, frames, 5.0f);
      Stream me(type == kHarluneMcep ? 3 : 5, frames,
                type == kHarluneMcep ? -2.0f : -20.0f);
      HarluneFrameData state;
      state.mcp_stream = &mcp.stream;
      state.mcp_pdfs = &mcp.pdfs;
      state.me_stream = &me.stream;
      state.me_pdfs = &me.pdfs;
      std::vector<float> out(80, 0.0f);
      ASSERT_TRUE(synthesizer.SynthesizeFirstFrame(&state, {150.0f, 99.0f},
                                                   out.data()));
      int written = state.buffered_status == kHarluneFrameWritten ? 1 : 0;
      float energy = 0;
      // Runs ten steps past the last PDF, where the streams take end-of-utterance input. F0 drops
      // to 0 at frame 20, which covers the unvoiced case as well.
      for (int t = 1; t < frames + 10; ++t) {
        ASSERT_TRUE(synthesizer.SynthesizeNextFrame(&state, t < 20 ? 150 : 0,
                                                    out.data()));
        ASSERT_TRUE(state.buffered_status == kHarluneFrameWritten ||
                    state.buffered_status == kHarluneNoSamples);
        if (state.buffered_status == kHarluneFrameWritten) {
          ++written;
          for (float v : out) energy += v * v;
        }
      }
      EXPECT_EQ(synthesizer.frame_count(), frames + 10);
      // Of the 40 calls up to ten may report no samples while the streams and vocoder fill.
      EXPECT_GE(written, frames);
      EXPECT_GT(energy, 0) << type;
    }
  }
  HarluneSynthesizer synthesizer;
  ASSERT_TRUE(synthesizer.Initialize(voice, cfg, kHarluneMcep));
  HarluneFrameData state;
  std::vector<float> out(80);
  EXPECT_FALSE(synthesizer.SynthesizeFirstFrame(&state, {}, out.data()));
}

TEST(HarluneRouteOutputTest, ClampsAndTruncates) {
  hmm::SynthesisControlParams cfg;
  HarluneRouteOutput output;
  ASSERT_TRUE(output.Initialize(cfg, 16000));
  const std::vector<float> in = {40000.0f, -40000.0f, 1.9f, -1.9f};
  std::vector<int16> out(in.size());
  output.Process(in.data(), static_cast<int>(in.size()), out.data());
  // The clamp is symmetric, so -40000 becomes -32767 and not -32768; fractions are cut towards
  // zero, so -1.9 gives -1.
  EXPECT_EQ(out, (std::vector<int16>{32767, -32767, 1, -1}));
  cfg.dynamic_range_compression_type = "loud";
  EXPECT_FALSE(output.Initialize(cfg, 16000));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
