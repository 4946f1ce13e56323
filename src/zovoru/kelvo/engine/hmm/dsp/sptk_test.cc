/*
 * Exercises the spectral routines through identities and small arrays whose results can be worked
 * out by hand, such as round trips, conversions that must change nothing, and energy that must be
 * kept. The last test does the same for ApplyEnergyDependentShaping, which keeps its state in a
 * history vector carried from call to call. Refused calls are checked both by their false result
 * and by the logged text, read from stderr in one test and from a LogCapture in others. Each test
 * builds its own buffers, so no state passes between tests.
 */
#include "zovoru/kelvo/engine/hmm/dsp/sptk.h"

#include <cmath>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/dsp/lsp_to_lpc.h"
#include "zovoru/kelvo/engine/hmm/dsp/spectral_shaping.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::testing::HasSubstr;
using testutil::LogCapture;

constexpr float kPi = 3.14159265f;

TEST(SptkTest, AlphaZeroConversionsAreCopies) {
  const std::vector<float> mc = {1.0f, 0.5f, -0.25f, 0.125f};
  // The last argument of the conversions is an order, not a length: order 3 means coefficients 0
  // to 3, hence four elements.
  std::vector<float> b(4), back(4);
  McepToMlsaCoefficients(0.0f, mc.data(), b.data(), 3);
  MlsaCoefficientsToMcep(0.0f, b.data(), back.data(), 3);
  EXPECT_EQ(b, mc);
  EXPECT_EQ(back, mc);
  // And the two conversions invert each other for any alpha.
  McepToMlsaCoefficients(0.42f, mc.data(), b.data(), 3);
  MlsaCoefficientsToMcep(0.42f, b.data(), back.data(), 3);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i], mc[i], 1e-6);
  CepstralWorkBuffers buffers;
  // The 9s show that WarpCepstrum writes the whole output: going from order 3 to order 6, elements
  // 4 to 6 must be overwritten with zeros.
  std::vector<float> padded(7, 9.0f);
  WarpCepstrum(0.0f, mc.data(), 3, padded.data(), 6, &buffers);
  EXPECT_THAT(padded, ::testing::ElementsAre(1.0f, 0.5f, -0.25f, 0.125f, 0.0f,
                                             0.0f, 0.0f));
}

TEST(SptkTest, MelCepstralPostfilter) {
  CepstralWorkBuffers buffers;
  std::vector<float> b = {0.5f, 0.3f, 0.2f, 0.1f};
  const std::vector<float> original = b;
  float ratio = 0;
  // Factor 0 means a scale of 1 + 0, so the filter must give back its input and an energy ratio of
  // 1. This call also leaves b close enough to the original for the checks below.
  ASSERT_TRUE(PostfilterMcep(0.0f, 0.42f, &buffers, b.data(), 3, &ratio));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(b[i], original[i], 1e-6);
  EXPECT_NEAR(ratio, 1.0f, 1e-6);
  // Sharpening keeps the energy of the impulse response.
  const float before = MlsaCoefficientEnergy(0.42f, b.data(), 3, &buffers);
  ASSERT_TRUE(PostfilterMcep(0.4f, 0.42f, &buffers, b.data(), 3, &ratio));
  EXPECT_NEAR(MlsaCoefficientEnergy(0.42f, b.data(), 3, &buffers), before,
              1e-3 * before);
  // The coefficient is scaled by 1 + 0.4, from 0.2 to 0.28, so keeping the energy must not show up
  // in b[2].
  EXPECT_NEAR(b[2], original[2] * 1.4f, 1e-6);
  testing::internal::CaptureStderr();
  // Each call breaks one condition only: the first has a valid order 3, the second a valid factor
  // 0.4. Each expected message therefore belongs to its own call.
  EXPECT_FALSE(PostfilterMcep(-0.1f, 0.42f, &buffers, b.data(), 3, &ratio));
  EXPECT_FALSE(PostfilterMcep(0.4f, 0.42f, &buffers, b.data(), 1, &ratio));
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_THAT(errors, HasSubstr("Error: !(enhancement_factor >= 0.0f)"));
  EXPECT_THAT(errors, HasSubstr("Error: !(mcep_order > 1)"));
}

TEST(SptkTest, LspPostfilter) {
  const std::vector<float> lsp = {7.0f, 0.2f, 0.5f, 0.6f, 1.5f};
  std::vector<float> out(5, 0.0f);
  // Beta 1 is the neutral end of the range and copies the frequencies. The output starts at 0
  // while the input gain is 7, so a copied gain would be seen.
  ASSERT_TRUE(LSPPostfilter(1.0f, lsp.data(), out.data(), 2, 4));
  EXPECT_EQ(out[0], 0.0f);  // the gain is never touched
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(out[i], lsp[i]);
  // A smaller beta moves only the inner frequencies here; the first and last stay exactly equal to
  // the input.
  ASSERT_TRUE(LSPPostfilter(0.5f, lsp.data(), out.data(), 2, 4));
  EXPECT_EQ(out[1], lsp[1]);
  EXPECT_EQ(out[4], lsp[4]);
  // The interior pair moves closer together.
  EXPECT_LT(out[3] - out[2], lsp[3] - lsp[2]);
  LogCapture log;
  // 1.5 lies above the range, and 0 is its excluded lower end.
  EXPECT_FALSE(LSPPostfilter(1.5f, lsp.data(), out.data(), 2, 4));
  EXPECT_FALSE(LSPPostfilter(0.0f, lsp.data(), out.data(), 2, 4));
  EXPECT_THAT(log.text(), HasSubstr("beta=1.500000e+00 is out of range"));
  EXPECT_THAT(log.text(), HasSubstr("beta=0.000000e+00 is out of range"));
}

TEST(SptkTest, GeneralizedCepstrumNormalizationRoundTrips) {
  // Gamma 0 is the limit where the generalized logarithm becomes the ordinary one. With c[0] =
  // 0.3, 1 + gamma * c[0] is 1, 0.85 and 0.9 for the three values, so the gain's power is defined.
  for (float gamma : {0.0f, -0.5f, -1.0f / 3}) {
    const std::vector<float> c = {0.3f, 0.2f, -0.1f, 0.05f};
    std::vector<float> n(4), back(4);
    NormalizeGeneralizedCepstrum(gamma, c.data(), n.data(), 3);
    DenormalizeGeneralizedCepstrum(gamma, n.data(), back.data(), 3);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i], c[i], 1e-5) << gamma;
  }
  // Converting between equal gammas and alphas is the identity.
  CepstralWorkBuffers buffers;
  const std::vector<float> c = {0.3f, 0.2f, -0.1f, 0.05f};
  std::vector<float> same(4);
  ConvertMelGeneralizedCepstrum(0.42f, -0.5f, 0.42f, -0.5f, c.data(), 3,
                                same.data(), 3, &buffers);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(same[i], c[i], 1e-5);
}

TEST(SptkTest, StabilizeLsp) {
  std::vector<float> unordered = {0.5f, 0.3f, 0.9f};
  StabilizeLsp(1e-4f, unordered.data(), 3);
  EXPECT_LT(unordered[0], unordered[1]);
  EXPECT_LT(unordered[1], unordered[2]);
  std::vector<float> equal = {0.5f, 0.7f, 0.7f, 1.2f};
  StabilizeLsp(0.01f, equal.data(), 4);
  // The two equal values must be pushed apart by at least 0.01 * pi / 4, about 0.00785; the 1e-6
  // allows for float rounding.
  EXPECT_GE(equal[2] - equal[1], 0.01f * kPi / 4 - 1e-6f);
  // These values are already ordered and further apart than r * pi / 3, about 0.0001, yet the
  // expected result is the even grid i * pi / 3 starting at 0: 0, 1.047, 2.094.
  std::vector<float> degenerate = {0.01f, 0.02f, 0.05f};
  StabilizeLsp(1e-4f, degenerate.data(), 3);
  EXPECT_NEAR(degenerate[0], 0.0f, 1e-7);
  EXPECT_NEAR(degenerate[1], kPi / 3, 1e-6);
  EXPECT_NEAR(degenerate[2], 2 * kPi / 3, 1e-6);
}

TEST(SptkTest, LspToMelGeneralizedCepstrumUsesGainFloor) {
  LspToLpcConverter converter;
  converter.use_fixed_point = false;
  const std::vector<float> lsp = {-3.0f, 0.5f, 1.0f, 2.0f};
  std::vector<float> mgc(4);
  LspToMelGeneralizedCepstrum(lsp.data(), mgc.data(), 3, &converter, 0.0f, 1);
  // The gain of -3 has no logarithm, so 0.01 takes its place; with gamma 0 the first coefficient
  // is the log gain, about -4.605.
  EXPECT_NEAR(mgc[0], std::log(0.01f), 1e-6);
}

TEST(SpectralShapingTest, HistoryAndWeights) {
  SpectralShapingOptions options(false, false, 0.0f);
  std::vector<float> history = {0.0f, 0.0f};
  const std::vector<float> next = {2.0f, 0.0f};
  std::vector<float> c = {1.0f, 0.5f, 0.25f};
  // Null coefficients update the history only: the oldest entry leaves at the front and next[0] =
  // 2 enters at the back.
  ASSERT_TRUE(
      ApplyEnergyDependentShaping(options, 3, next.data(), nullptr, &history));
  EXPECT_THAT(history, ::testing::ElementsAre(0.0f, 2.0f));
  // Strength 0: unchanged, also with the bias added and removed.
  options.use_bias = true;
  // This call pushes another 2, so the history is {2, 2} for the strength check further down.
  // Reordering the calls would change the expected weights.
  ASSERT_TRUE(
      ApplyEnergyDependentShaping(options, 3, next.data(), c.data(), &history));
  EXPECT_NEAR(c[1], 0.5f, 1e-6);
  EXPECT_NEAR(c[2], 0.25f, 1e-6);
  // Strength 0.1 with history {2, 2} and next 2: s = 2, w[k] = exp(0.2 k).
  SpectralShapingOptions strong(false, false, 0.1f);
  std::vector<float> d = {1.0f, 0.5f, 0.25f};
  ASSERT_TRUE(
      ApplyEnergyDependentShaping(strong, 3, next.data(), d.data(), &history));
  // Coefficient 0 has weight exp(0) = 1 and stays exact; the others become 0.5 * 1.2214 = 0.6107
  // and 0.25 * 1.4918 = 0.3730.
  EXPECT_EQ(d[0], 1.0f);
  EXPECT_NEAR(d[1], 0.5f * std::exp(0.2f), 1e-5);
  EXPECT_NEAR(d[2], 0.25f * std::exp(0.4f), 1e-5);
  // The correction matrix is not available.
  LogCapture log;
  SpectralShapingOptions matrix(false, true, 0.1f);
  EXPECT_FALSE(
      ApplyEnergyDependentShaping(matrix, 3, next.data(), d.data(), &history));
  EXPECT_THAT(log.text(), HasSubstr("correction matrix"));
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
