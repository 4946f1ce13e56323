/*
 * Tests the pulse/noise source alone, then VocoderData on a standard test voice, then the buffer
 * layout of UtteranceParameters. The source tests follow period and counter from frame to frame,
 * so their calls depend on order. The VocoderData tests share a fixture that sizes small streams,
 * and they check error texts as well as results, since a false return alone would not show which
 * step failed.
 */
#include "zovoru/kelvo/engine/hmm/synthesizer/vocoder_data.h"

#include <cmath>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice_testutil.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using kelvo::testutil::LogCapture;
using ::testing::HasSubstr;

TEST(PulseNoiseExcitationTest, PulsesNoiseAndInterpolation) {
  PulseNoiseExcitation excitation;
  ASSERT_TRUE(excitation.Initialize(16000, 80));
  // At 16000 Hz these values are periods of 80, none, 160, 160 and 80 samples. Each GenerateFrame
  // call below consumes one of them.
  const std::vector<float> f0 = {200.0f, 0.0f, 100.0f, 100.0f, 200.0f};
  std::vector<float> out(80);
  // Voiced start: a pulse of sqrt(80) on the very first sample.
  ASSERT_TRUE(excitation.GenerateFrame(f0, out.data()));
  // The counter starts at 80, goes to 81 and fires, which leaves 1 for the following samples.
  EXPECT_NEAR(out[0], std::sqrt(80.0f), 1e-5);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_NEAR(out[79], std::sqrt(80.0f), 1e-5);  // the counter reaches 80
  // Unvoiced: Gaussian noise.
  ASSERT_TRUE(excitation.GenerateFrame(f0, out.data()));
  int nonzero = 0;
  for (float v : out) nonzero += v != 0.0f;
  // An exact zero would need a 15-bit value of 16383.5, or a pair whose squares sum to exactly 1,
  // so a full count of 80 is expected.
  EXPECT_EQ(nonzero, 80);
  // A voiced frame after an unvoiced one is still noise.
  ASSERT_TRUE(excitation.GenerateFrame(f0, out.data()));
  nonzero = 0;
  for (float v : out) nonzero += v != 0.0f;
  // The period before this frame was 0, so there is nothing to interpolate from. The frame only
  // stores 160 as period and counter for the next one.
  EXPECT_EQ(nonzero, 80);
  // Then the pulse train starts on the first sample of the next frame.
  ASSERT_TRUE(excitation.GenerateFrame(f0, out.data()));
  // The stored counter of 160 becomes 161 on sample 0 and passes the period of 160.
  EXPECT_NEAR(out[0], std::sqrt(160.0f), 1e-4);
  // Period moving from 160 to 80 across the frame.
  ASSERT_TRUE(excitation.GenerateFrame(f0, out.data()));
  // The step is (80 - 160) / 80 = -1 per sample, and the target is stored at the end of the frame.
  EXPECT_NEAR(excitation.period(), 80.0f, 1e-6);
  // Past the end of the track the frames are unvoiced.
  ASSERT_TRUE(excitation.GenerateFrame(f0, out.data()));
  // This sixth call reads index 5 of a track of 5 values, so F0 is taken as 0.
  EXPECT_EQ(excitation.period(), 0.0f);
}

// Both objects start from the same seed and must agree bit for bit, for fresh and spare values
// alike.
TEST(PulseNoiseExcitationTest, GaussianValuesAreReproducible) {
  PulseNoiseExcitation a, b;
  a.Initialize(16000, 80);
  b.Initialize(16000, 80);
  double sum = 0, squares = 0;
  for (int i = 0; i < 2000; ++i) {
    const float x = a.NextGaussian();
    EXPECT_EQ(x, b.NextGaussian());
    sum += x;
    squares += x * x;
  }
  // For 2000 independent normal values the standard errors are about 0.022 for the mean and 0.032
  // for the mean square, so both tolerances exceed four of them. The sequence is fixed, so the
  // outcome does not vary between runs.
  EXPECT_NEAR(sum / 2000, 0.0, 0.1);
  EXPECT_NEAR(squares / 2000, 1.0, 0.15);
}

// GoogleTest builds a new fixture for each test, so changes to the voice or the parameters do not
// leak from one test to another.
class VocoderDataTest : public ::testing::Test {
 protected:
  void SetUp() override { hmm::testutil::BuildStandardVoice(&voice_, false); }
  // Parameters of `frames` frames with 5 band values per frame in the ME
  // stream (0 dB) and a flat spectrum.
  void Allocate(int frames, int excitation, int me_frames) {
    parameters_.spectrum.num_frames = frames;
    parameters_.spectrum.vector_size = 4;
    parameters_.spectrum.static_dim = 4;
    parameters_.lf0.num_frames = frames;
    parameters_.lf0.vector_size = 1;
    parameters_.lf0.static_dim = 1;
    // The ME frame count is separate from the others so that a test can let the band values run
    // out early.
    parameters_.me.num_frames = me_frames;
    parameters_.me.vector_size = 5;
    parameters_.me.static_dim = 5;
    // Comes after the dimensions, from which it computes the slice sizes, and before any stream
    // data is written, because it zero-fills the buffer.
    parameters_.Allocate(80, true, excitation, nullptr, nullptr, nullptr,
                         false);
    parameters_.f0.assign(frames, 150.0f);
    parameters_.voiced.Resize(frames, true);
  }

  hmm::testutil::TestVoice voice_;
  UtteranceParameters parameters_;
  SynthesisControlParams params_;
};

TEST_F(VocoderDataTest, InitializeFailures) {
  LogCapture log;
  // One past the last known kind: the vocoder is set up normally, and the switch then falls to its
  // default branch.
  params_.excitation_type = 3;
  VocoderData unknown;
  EXPECT_FALSE(unknown.Initialize(params_, voice_));
  EXPECT_THAT(log.text(), HasSubstr("Failed to initialize excitation"));
  voice_.set_sample_rate(8000);
  params_.excitation_type = 0;
  VocoderData slow;
  EXPECT_FALSE(slow.Initialize(params_, voice_));
  EXPECT_THAT(log.text(),
              HasSubstr("Failed to initialize mixed excitation (voicing "
                        "strength)"));
  // The 8000 Hz rate and type 0 still hold, yet the vocoder's error is the one expected, because
  // Initialize sets up the vocoder before the excitation.
  params_.dynamic_range_compression_type = "loud";
  VocoderData compressor;
  EXPECT_FALSE(compressor.Initialize(params_, voice_));
  EXPECT_THAT(log.text(), HasSubstr("Failed to initialize vocoder"));
}

TEST_F(VocoderDataTest, MixedExcitationFailuresAreReported) {
  for (int kind : {0, 1}) {
    params_.excitation_type = kind;
    VocoderData data;
    ASSERT_TRUE(data.Initialize(params_, voice_));
    // Band values for 2 of 3 frames: the third frame fails and leaves the
    // output as it was.
    Allocate(3, kind, 2);
    std::vector<float> out(80, 0.0f);
    EXPECT_TRUE(data.GenerateFirstFrameExcitation(&parameters_, out.data()));
    EXPECT_TRUE(data.GenerateNextFrameExcitation(&parameters_, out.data()));
    // 42 is a marker that shows whether the failing call wrote anything to the output.
    std::fill(out.begin(), out.end(), 42.0f);
    // Capturing starts after the two good frames, so the text comes from the failing call.
    LogCapture log;
    EXPECT_FALSE(data.GenerateNextFrameExcitation(&parameters_, out.data()));
    EXPECT_EQ(out[0], 42.0f);
    EXPECT_THAT(log.text(), HasSubstr("No band aperiodicities for frame 2"));
  }
}

TEST_F(VocoderDataTest, PoleScalingHook) {
  params_.excitation_type = 2;
  // With the postfilter coefficient and alpha at 0, the loaded coefficients are expected to equal
  // the raw row, so a difference below comes from the pole scaling.
  params_.postfilter_coef = 0.0f;
  params_.alpha = 0.0f;
  VocoderData data;
  ASSERT_TRUE(data.Initialize(params_, voice_));
  Allocate(3, 2, 0);
  for (int t = 0; t < 3; ++t) {
    // Written after Allocate, which attaches the stream to its buffer.
    for (int d = 0; d < 4; ++d) parameters_.spectrum.params(t, d) = 0.5f;
  }
  LogCapture log;
  EXPECT_FALSE(data.SetFrameSpectrumWithPoleScaling(params_, &parameters_,
                                                    false, true, 1.0f));
  EXPECT_THAT(log.text(), HasSubstr("apply_mcep_hp_filter is not supported"));
  // One scale entry arms nothing: frame 0 goes in unscaled.
  parameters_.spectrum.side_tracks = {{0.1f}};
  ASSERT_TRUE(data.SetFrameSpectrumWithPoleScaling(params_, &parameters_, false,
                                                   false, 1.0f));
  // A single entry is below the minimum of two, so the scaler stays null.
  EXPECT_EQ(data.vocoder()->scaler, nullptr);
  EXPECT_EQ(data.vocoder()->current_coefficients()[1], 0.5f);
  // Factors 0.1 for every frame: frame 0 is scaled by exp(k 0.1 s) with
  // s = 0.15 f1 + 0.7 f0 = 0.085.
  parameters_.spectrum.side_tracks = {{0.1f}, {0.1f}, {0.1f}};
  ASSERT_TRUE(data.SetFrameSpectrumWithPoleScaling(params_, &parameters_, false,
                                                   false, 1.0f));
  ASSERT_NE(data.vocoder()->scaler, nullptr);
  // Coefficient k is multiplied by exp(k s): for k = 2 that is 0.5 * exp(0.17), about 0.593.
  EXPECT_NEAR(data.vocoder()->current_coefficients()[2],
              0.5f * std::exp(2 * 0.085f), 1e-5);
  // For k = 0 the factor is exp(0) = 1, so exact equality holds.
  EXPECT_EQ(data.vocoder()->current_coefficients()[0], 0.5f);
}

TEST(UtteranceParametersTest, SliceLayout) {
  // Kind 0 gives the ME stream a slice. Kind 2 leaves it out although has_me is true, while the
  // aperiodicity slice is there in both cases.
  for (int kind : {0, 2}) {
    UtteranceParameters parameters;
    parameters.spectrum.num_frames = 4;
    parameters.spectrum.vector_size = 2;
    parameters.spectrum.static_dim = 2;
    parameters.lf0.num_frames = 3;
    parameters.lf0.vector_size = 1;
    parameters.lf0.static_dim = 1;
    parameters.me.num_frames = 4;
    parameters.me.vector_size = 5;
    parameters.me.static_dim = 5;
    parameters.ap.num_frames = 4;
    // No vector_size is set for this stream, because Allocate copies static_dim into it.
    parameters.ap.static_dim = 3;
    parameters.Allocate(80, true, kind, nullptr, nullptr, nullptr, true);
    const float* base = parameters.buffer();
    const size_t expected = parameters.spectrum.buffer_size +
                            parameters.lf0.buffer_size +
                            (kind == 2 ? 0 : parameters.me.buffer_size) +
                            parameters.ap.buffer_size + 80;
    EXPECT_EQ(parameters.buffer_size(), expected);
    // The excitation frame is the last 80 floats, whichever streams come before it.
    EXPECT_EQ(parameters.excitation_buffer, base + expected - 80);
    EXPECT_EQ(parameters.lf0.work.means.data,
              base + parameters.spectrum.buffer_size);
    // ASSERT_EQ stops at the first nonzero value instead of reporting each one.
    for (size_t i = 0; i < expected; ++i) ASSERT_EQ(base[i], 0.0f);
  }
  UtteranceParameters plain;
  plain.spectrum.num_frames = 2;
  plain.spectrum.vector_size = 1;
  plain.spectrum.static_dim = 1;
  plain.Allocate(80, false, 2, nullptr, nullptr, nullptr, false);
  // Without ME parameters the pointer stays null, and VocoderData then uses its own excitation
  // buffer. The output samples are allocated all the same.
  EXPECT_EQ(plain.excitation_buffer, nullptr);
  EXPECT_EQ(plain.samples.size(), 80u);
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
