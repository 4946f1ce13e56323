#include "zovoru/kelvo/engine/hmm/dsp/mlsa_vocoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/dsp/lsp_to_lpc.h"
#include "zovoru/kelvo/engine/hmm/dsp/sptk.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::testing::HasSubstr;
using testutil::LogCapture;

constexpr int kPeriod = 80;

class MlsaVocoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    params_.postfilter_coef = 0.0f;
    params_.alpha = 0.42f;
  }
  // A cepstral vocoder of static order m, frame 0 installed from `first`.
  void Start(MlsaVocoder* vocoder, std::vector<float> first) {
    const int m = static_cast<int>(first.size()) - 1;
    ASSERT_TRUE(
        vocoder->Initialize(params_, 3 * (m + 1) - 1, 16000, kPeriod, 0, true));
    ASSERT_TRUE(vocoder->SetFrameCoefficients(params_, first.data(), m));
  }
  std::vector<int16> Frame(MlsaVocoder* vocoder, std::vector<float> x,
                           const std::vector<float>& excitation) {
    std::vector<int16> out(kPeriod, 12345);
    int position = 0;
    EXPECT_TRUE(vocoder->SynthesizeFrame(
        params_, x.data(), static_cast<int>(x.size()) - 1, out.data(),
        &position, excitation.data(), true, true));
    EXPECT_EQ(position, kPeriod);
    return out;
  }

  SynthesisControlParams params_;
};

TEST_F(MlsaVocoderTest, ZeroExcitationGivesZeroOutput) {
  MlsaVocoder vocoder;
  const std::vector<float> cep = {1.0f, 0.5f, -0.2f, 0.1f};
  Start(&vocoder, cep);
  const std::vector<float> zeros(kPeriod, 0.0f);
  for (int f = 0; f < 3; ++f) {
    for (int16 s : Frame(&vocoder, cep, zeros)) ASSERT_EQ(s, 0);
  }
}

// With alpha 0 the MLSA filter is the plain cepstral filter exp(C(z)),
// whose impulse response follows from the cepstrum by recursion.
TEST_F(MlsaVocoderTest, AlphaZeroIsThePlainCepstralFilter) {
  params_.alpha = 0.0f;
  const std::vector<float> cep = {0.0f, 0.5f, 0.2f, -0.1f};
  MlsaVocoder vocoder;
  Start(&vocoder, cep);
  std::vector<float> impulse(kPeriod, 0.0f);
  impulse[0] = 10000.0f;
  const std::vector<int16> out = Frame(&vocoder, cep, impulse);
  std::vector<float> h(kPeriod);
  CepstrumToImpulseResponse(cep.data(), 4, h.data(), kPeriod);
  for (int n = 0; n < 20; ++n) EXPECT_NEAR(out[n], 10000.0f * h[n], 2.0) << n;
  // The first-order cepstrum alone: h[n] = 0.5^n / n!.
  const std::vector<float> first = {0.0f, 0.5f, 0.0f, 0.0f};
  MlsaVocoder plain;
  Start(&plain, first);
  const std::vector<int16> known = Frame(&plain, first, impulse);
  EXPECT_NEAR(known[0], 10000, 1);
  EXPECT_NEAR(known[1], 5000, 1);
  EXPECT_NEAR(known[2], 1250, 1);
  EXPECT_NEAR(known[3], 208, 1);
}

// With warping, the filter follows the linear cepstrum the mel-cepstrum
// warps back to.
TEST_F(MlsaVocoderTest, WarpedFilterFollowsUnwarpedCepstrum) {
  const std::vector<float> mc = {0.0f, 0.3f, 0.1f, -0.05f};
  MlsaVocoder vocoder;
  Start(&vocoder, mc);
  std::vector<float> impulse(kPeriod, 0.0f);
  impulse[0] = 10000.0f;
  const std::vector<int16> out = Frame(&vocoder, mc, impulse);
  CepstralWorkBuffers buffers;
  std::vector<float> linear(96), h(kPeriod);
  WarpCepstrum(-0.42f, mc.data(), 3, linear.data(), 95, &buffers);
  CepstrumToImpulseResponse(linear.data(), 96, h.data(), kPeriod);
  for (int n = 0; n < 30; ++n) EXPECT_NEAR(out[n], 10000.0f * h[n], 3.0) << n;
}

TEST_F(MlsaVocoderTest, ClampsToSymmetricRangeAndEndsOnTarget) {
  MlsaVocoder vocoder;
  const std::vector<float> cep = {0.0f, 0.0f, 0.0f, 0.0f};
  Start(&vocoder, cep);
  std::vector<float> loud(kPeriod);
  for (int i = 0; i < kPeriod; ++i) loud[i] = (i % 2) ? 1e6f : -1e6f;
  std::vector<float> next = {2.0f, 0.3f, 0.1f, 0.0f};
  const std::vector<float> target = next;
  const std::vector<int16> out = Frame(&vocoder, next, loud);
  for (int16 s : out) EXPECT_TRUE(s == 32767 || s == -32767) << s;
  // With no postfilter and alpha 0.42 the target is the MLSA conversion.
  std::vector<float> b(4);
  McepToMlsaCoefficients(0.42f, target.data(), b.data(), 3);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(vocoder.current_coefficients()[i], b[i]);
  }
}

// The cepstral voices' MLSA synthesis written as plainly as the filter is
// defined, in double: a first-order section for b[1], then five warped FIR
// stages of its own delay line each, coefficients moving linearly within a
// frame, the gain exp(b[0]) on non-zero samples, the clamp and truncation.
class PlainMlsa {
 public:
  PlainMlsa(int m, double alpha)
      : m_(m),
        alpha_(alpha),
        v_(6, 0.0),
        w_(6, 0.0),
        lines_(5, std::vector<double>(m + 2, 0.0)),
        q_(6, 0.0) {}

  void Start(const std::vector<float>& b) { c_.assign(b.begin(), b.end()); }

  std::vector<int16> Frame(const std::vector<float>& target,
                           const std::vector<float>& excitation) {
    const int period = static_cast<int>(excitation.size());
    std::vector<double> increment(m_ + 1);
    for (int i = 0; i <= m_; ++i) increment[i] = (target[i] - c_[i]) / period;
    std::vector<int16> out(period);
    for (int n = 0; n < period; ++n) {
      double x = excitation[n];
      if (x != 0.0) x = x * std::exp(c_[0]);
      double y = Filter(x);
      y = std::min(32767.0, std::max(-32767.0, y));
      out[n] = static_cast<int16>(y);
      for (int i = 0; i <= m_; ++i) c_[i] += increment[i];
    }
    c_.assign(target.begin(), target.end());
    return out;
  }

 private:
  double Fir(double u, std::vector<double>* line) {
    std::vector<double>& e = *line;
    const double aa = 1 - alpha_ * alpha_;
    e[0] = u;
    e[1] = aa * e[0] + alpha_ * e[1];
    double result = 0.0;
    for (int j = 2; j <= m_; ++j) {
      e[j] = e[j] + alpha_ * (e[j + 1] - e[j - 1]);
      result += e[j] * c_[j];
    }
    for (int j = m_ + 1; j >= 2; --j) e[j] = e[j - 1];
    return result;
  }

  double Filter(double x) {
    static const double p[6] = {1.0,        0.4999391,    0.1107098,
                                0.01369984, 0.0009564853, 0.00003041721};
    const double aa = 1 - alpha_ * alpha_;
    double out = 0.0;
    for (int i = 5; i >= 1; --i) {
      v_[i] = aa * w_[i - 1] + alpha_ * v_[i];
      w_[i] = v_[i] * c_[1];
      const double t = w_[i] * p[i];
      x += (i & 1) ? t : -t;
      out += t;
    }
    w_[0] = x;
    double x2 = out + x;
    out = 0.0;
    for (int i = 5; i >= 1; --i) {
      q_[i] = Fir(q_[i - 1], &lines_[i - 1]);
      const double t = q_[i] * p[i];
      x2 += (i & 1) ? t : -t;
      out += t;
    }
    q_[0] = x2;
    return out + x2;
  }

  int m_;
  double alpha_;
  std::vector<double> c_;
  std::vector<double> v_, w_;
  std::vector<std::vector<double>> lines_;
  std::vector<double> q_;
};

// Mel-cepstra of order m that move like speech: a loudness contour in
// c[0], a tilt in c[1] and formant-like ripples decaying with the index,
// all drifting from frame to frame; voiced frames are pulse trains of a
// moving pitch, unvoiced ones noise.
struct SpeechLikeFrames {
  SpeechLikeFrames(int count, int m) {
    uint32_t seed = 12345;
    auto uniform = [&seed]() {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    float phase = 0.0f;
    for (int f = 0; f < count; ++f) {
      std::vector<float> mc(m + 1);
      mc[0] = 5.0f + 2.0f * std::sin(f * 0.05f) + 0.3f * uniform();
      mc[1] = 1.0f + 0.5f * std::sin(f * 0.031f);
      for (int k = 2; k <= m; ++k) {
        mc[k] = (0.8f / k) * std::sin(f * 0.02f * (1 + k % 5) + k) +
                0.05f * (uniform() - 0.5f) / k;
      }
      cepstra.push_back(mc);
      std::vector<float> excitation(kPeriod, 0.0f);
      const bool voiced = (f / 25) % 4 != 3;
      const float pitch = 70.0f + 40.0f * std::sin(f * 0.013f);
      for (int n = 0; n < kPeriod; ++n) {
        if (voiced) {
          phase += 1.0f;
          if (phase >= pitch) {
            phase -= pitch;
            excitation[n] = std::sqrt(pitch);
          }
        } else {
          excitation[n] = 2.0f * (uniform() - 0.5f) * 1.7f;
        }
      }
      excitations.push_back(excitation);
    }
  }
  std::vector<std::vector<float>> cepstra;
  std::vector<std::vector<float>> excitations;
};

// The vocoder's filter is arranged for speed (stages side by side in
// vector lanes, the recursion along each delay line taken four taps at a
// time); over many frames of speech-like cepstra with the postfilter on, on
// every filter path this processor runs and for orders that end the delay
// lines at every point of the four-tap blocks (44 is the US English
// voice's), its samples stay within one step of the 16-bit output of the
// plain form.
TEST_F(MlsaVocoderTest, FilterMatchesThePlainFormWithinOneStep) {
  params_.postfilter_coef = 0.4f;
  std::vector<MlsaVocoder::FilterPath> paths;
  for (MlsaVocoder::FilterPath path :
       {MlsaVocoder::FilterPath::kPortable, MlsaVocoder::FilterPath::kAvx2}) {
    if (MlsaVocoder::FilterPathSupported(path)) paths.push_back(path);
  }
  ASSERT_FALSE(paths.empty());
  for (const int m : {44, 41, 39, 24, 6, 5, 3, 2}) {
    const SpeechLikeFrames frames(600, m);
    // The targets as the vocoder makes them: MLSA coefficients,
    // postfiltered.
    CepstralWorkBuffers work;
    auto target = [&](const std::vector<float>& mc) {
      std::vector<float> b(m + 1);
      McepToMlsaCoefficients(params_.alpha, mc.data(), b.data(), m);
      float ratio = 0;
      PostfilterMcep(params_.postfilter_coef, params_.alpha, &work, b.data(), m,
                     &ratio);
      return b;
    };
    std::vector<std::vector<int16>> expected;
    PlainMlsa plain(m, params_.alpha);
    plain.Start(target(frames.cepstra[0]));
    int loudest = 0;
    for (size_t f = 1; f < frames.cepstra.size(); ++f) {
      expected.push_back(
          plain.Frame(target(frames.cepstra[f]), frames.excitations[f]));
      for (int16 s : expected.back()) {
        loudest = std::max(loudest, std::abs(static_cast<int>(s)));
      }
    }
    // The comparison covers loud speech.
    EXPECT_GT(loudest, 3000) << m;
    for (MlsaVocoder::FilterPath path : paths) {
      SCOPED_TRACE(testing::Message()
                   << "order " << m << " path " << static_cast<int>(path));
      MlsaVocoder vocoder;
      ASSERT_TRUE(vocoder.set_filter_path(path));
      Start(&vocoder, frames.cepstra[0]);
      EXPECT_EQ(vocoder.filter_path(), path);
      int differing = 0;
      for (size_t f = 1; f < frames.cepstra.size(); ++f) {
        const std::vector<int16> fast =
            Frame(&vocoder, frames.cepstra[f], frames.excitations[f]);
        for (int n = 0; n < kPeriod; ++n) {
          ASSERT_LE(std::abs(fast[n] - expected[f - 1][n]), 1)
              << "frame " << f << " sample " << n;
          differing += fast[n] != expected[f - 1][n];
        }
      }
      // The two forms agree on almost every sample.
      EXPECT_LT(differing,
                static_cast<int>(frames.cepstra.size()) * kPeriod / 20);
    }
  }
}

TEST_F(MlsaVocoderTest, FrameBeforeCoefficientsIsRefused) {
  MlsaVocoder vocoder;
  ASSERT_TRUE(vocoder.Initialize(params_, 11, 16000, kPeriod, 0, true));
  std::vector<float> x(4, 0.0f), excitation(kPeriod, 1.0f);
  std::vector<int16> out(kPeriod, 7);
  LogCapture log;
  EXPECT_FALSE(vocoder.SynthesizeFrameToBuffer(params_, x.data(), 3, out.data(),
                                               excitation.data(), true));
  EXPECT_EQ(out[0], 7);
}

TEST_F(MlsaVocoderTest, LspVoicePathsAndPostfilterFailure) {
  params_.SetStage(1);
  params_.postfilter_coef = 0.4f;
  {
    LogCapture log;
    MlsaVocoder vocoder;
    ASSERT_TRUE(
        vocoder.Initialize(params_, 3 * 36 - 1, 16000, kPeriod, 1, false));
    EXPECT_FALSE(vocoder.uses_fixed_point());
    EXPECT_THAT(log.text(), HasSubstr("static order of 36. Switching"));
  }
  {
    LogCapture log;
    MlsaVocoder vocoder;
    ASSERT_TRUE(
        vocoder.Initialize(params_, 3 * 35 - 1, 16000, kPeriod, 1, false));
    EXPECT_TRUE(vocoder.uses_fixed_point());
    EXPECT_TRUE(log.empty());
  }
  // A small LSP voice: gain then 4 frequencies; noise in gives finite,
  // non-silent output.
  MlsaVocoder vocoder;
  ASSERT_TRUE(vocoder.Initialize(params_, 14, 16000, kPeriod, 1, false));
  std::vector<float> lsp = {100.0f, 0.3f, 0.9f, 1.6f, 2.4f};
  ASSERT_TRUE(vocoder.SetFrameCoefficients(params_, lsp.data(), 4));
  std::vector<float> excitation(kPeriod);
  for (int i = 0; i < kPeriod; ++i) excitation[i] = (i % 7) - 3.0f;
  std::vector<float> next = {100.0f, 0.3f, 0.9f, 1.6f, 2.4f};
  std::vector<int16> out(kPeriod, 0);
  ASSERT_TRUE(vocoder.SynthesizeFrameToBuffer(
      params_, next.data(), 4, out.data(), excitation.data(), true));
  int nonzero = 0;
  for (int16 s : out) nonzero += s != 0;
  EXPECT_GT(nonzero, 10);
  // beta 1.5 is out of range for the LSP postfilter: no samples.
  params_.postfilter_coef = 1.5f;
  std::vector<int16> untouched(kPeriod, 99);
  LogCapture log;
  EXPECT_FALSE(vocoder.SynthesizeFrameToBuffer(
      params_, next.data(), 4, untouched.data(), excitation.data(), true));
  EXPECT_EQ(untouched[0], 99);
  EXPECT_THAT(log.text(), HasSubstr("Failed to perform LSP postfiltering."));
}

// An LSP voice of one stage with alpha 0 is the all-pole filter
// gain / A(z), A from the LSP frequencies.
TEST_F(MlsaVocoderTest, LspVoiceIsAllPoleFilter) {
  params_.alpha = 0.0f;
  params_.postfilter_coef = 1.0f;  // no LSP postfilter
  params_.SetStage(1);
  for (bool fixed : {true, false}) {
    params_.fast_lsp2lpc = fixed;
    MlsaVocoder vocoder;
    ASSERT_TRUE(vocoder.Initialize(params_, 14, 16000, kPeriod, 1, false));
    std::vector<float> lsp = {1000.0f, 0.3f, 0.9f, 1.6f, 2.4f};
    std::vector<float> a(5);
    LspToLpcConverter converter;
    converter.use_fixed_point = false;
    converter.Convert(lsp.data() + 1, a.data(), 4);
    std::vector<float> first = lsp;
    ASSERT_TRUE(vocoder.SetFrameCoefficients(params_, first.data(), 4));
    std::vector<float> impulse(kPeriod, 0.0f);
    impulse[0] = 1.0f;
    std::vector<int16> out(kPeriod);
    std::vector<float> next = lsp;
    ASSERT_TRUE(vocoder.SynthesizeFrameToBuffer(
        params_, next.data(), 4, out.data(), impulse.data(), true));
    std::vector<double> h(kPeriod, 0.0);
    for (int n = 0; n < kPeriod; ++n) {
      double y = n == 0 ? 1000.0 : 0.0;
      for (int j = 1; j <= 4 && j <= n; ++j) y -= a[j] * h[n - j];
      h[n] = y;
    }
    for (int n = 0; n < 10; ++n) {
      EXPECT_NEAR(out[n], h[n], 2.0 + 0.01 * std::fabs(h[n])) << fixed << n;
    }
  }
}

TEST_F(MlsaVocoderTest, LatticePathFollowsTheCepstralFilter) {
  params_.mcep_wlf = true;
  params_.alpha = 0.0f;
  params_.wlf_filter_order = 20;
  params_.wlf_conversion_fft_order = 256;
  MlsaVocoder vocoder;
  const std::vector<float> flat = {0.0f, 0.0f, 0.0f, 0.0f};
  Start(&vocoder, flat);
  ASSERT_TRUE(vocoder.uses_lattice());
  std::vector<float> impulse(kPeriod, 0.0f);
  impulse[0] = 1000.0f;
  // A flat spectrum (gain 1, no reflection) passes the excitation through.
  const std::vector<int16> out = Frame(&vocoder, flat, impulse);
  EXPECT_NEAR(out[0], 1000, 1);
  for (int n = 1; n < kPeriod; ++n) EXPECT_EQ(out[n], 0) << n;
  // exp(0.5 z^-1) through its all-pole model: h[n] = 0.5^n / n!.
  const std::vector<float> tilt = {0.0f, 0.5f, 0.0f, 0.0f};
  MlsaVocoder lattice;
  Start(&lattice, tilt);
  impulse[0] = 10000.0f;
  const std::vector<int16> shaped = Frame(&lattice, tilt, impulse);
  EXPECT_NEAR(shaped[0], 10000, 100);
  EXPECT_NEAR(shaped[1], 5000, 100);
  EXPECT_NEAR(shaped[2], 1250, 100);
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
