/*
 * Checks the fixed-size transforms against sums worked out in double precision from their
 * definitions, along with the index orders they expect and the Levinson-Durbin recursion. The
 * forward transforms need their input placed in scrambled order, so the tests use the order
 * functions both to place values and to know which frequency a position stands for. The inverse
 * transforms take a half spectrum in natural order instead. Larger transforms are compared at a
 * stride of outputs, with a tolerance that allows for single-precision rounding.
 */
#include "zovoru/kelvo/engine/unit_selection/dsp/fixed_fft.h"

#include <cmath>
#include <complex>
#include <functional>
#include <set>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/linear_prediction.h"

namespace zovoru {
namespace kelvo {
namespace {

typedef std::complex<double> Complex;

TEST(FixedFftTest, ScrambledOrdersAndPlacements) {
  // Built from the orders of 4 and 2: {0, 2, 1, 3} doubled gives 0, 4, 2, 6; {0, 1} through 4v + 1
  // gives 1, 5; and through 4v - 1 modulo 8 gives 7, 3.
  EXPECT_EQ((std::vector<int32>{0, 4, 2, 6, 1, 5, 7, 3}),
            ComplexScrambledOrder(8));
  EXPECT_EQ((std::vector<int32>{0, 8, 4, 12, 2, 10, 14, 6, 1, 9, 5, 13, 15, 7,
                                3, 11}),
            ComplexScrambledOrder(16));
  // The order of 8 is {2, 1, 5}, which doubled gives 4, 2, 10. The complex order of 4, {0, 2, 1,
  // 3}, through 4v + 1 then gives 1, 9, 5, 13.
  EXPECT_EQ((std::vector<int32>{4, 2, 10, 1, 9, 5, 13}),
            RealScrambledOrder(16));
  const std::vector<int32> p1024 = BinPlacement(1024);
  // The sign tells which of two conjugate frequencies the layout holds. Bin 1 is held directly at
  // m = 256, hence -512; bin 3 is held as frequency 1021 = 1024 - 3 at m = 448, hence +896.
  EXPECT_EQ((std::vector<int32>{0, -512, -256, 896, -128, -768, 448, 704, -64}),
            std::vector<int32>(p1024.begin(), p1024.begin() + 9));
  const std::vector<int32> p2048 = BinPlacement(2048);
  EXPECT_EQ(
      (std::vector<int32>{0, -1024, -512, 1792, -256, -1536, 896, 1408, -128}),
      std::vector<int32>(p2048.begin(), p2048.begin() + 9));
  // Every pair of frequencies {f, N - f} occurs once.
  std::set<int32> seen;
  for (int32 f : RealScrambledOrder(2048)) {
    // Folding f and 2048 - f onto the smaller one makes a conjugate pair collide, and insert
    // reports the collision through its second result.
    EXPECT_TRUE(seen.insert(std::min(f, 2048 - f)).second) << f;
  }
  EXPECT_EQ(1023u, seen.size());
}

TEST(FixedFftTest, ComplexTransformsAreTheDft) {
  // A unit value at position 1 of C_8 (index 4): (-1)^j.
  std::vector<float> data(16, 0.0f);
  // Complex position k occupies floats 2k and 2k + 1, so this is the real part of position 1.
  data[2] = 1;
  ComplexFft8(data.data());
  for (int j = 0; j < 8; ++j) {
    EXPECT_NEAR(j % 2 ? -1 : 1, data[2 * j], 1e-6);
    EXPECT_NEAR(0, data[2 * j + 1], 1e-6);
  }
  const struct {
    int n;
    void (*transform)(float*);
  } sizes[] = {{8, &ComplexFft8},
               {16, &ComplexFft16},
               {128, &ComplexFft128},
               {256, &ComplexFft256}};
  for (const auto& size : sizes) {
    const int n = size.n;
    std::vector<Complex> x(n);
    for (int i = 0; i < n; ++i)
      x[i] = Complex(std::sin(0.3 * i), std::cos(1.7 * i));
    const std::vector<int32> order = ComplexScrambledOrder(n);
    std::vector<float> in(2 * n);
    for (int k = 0; k < n; ++k) {
      in[2 * k] = static_cast<float>(x[order[k]].real());
      in[2 * k + 1] = static_cast<float>(x[order[k]].imag());
    }
    size.transform(in.data());
    // The odd stride visits both even and odd outputs of these power-of-two sizes while keeping
    // the direct sums few.
    for (int j = 0; j < n; j += 3) {
      Complex sum = 0;
      for (int i = 0; i < n; ++i)
        sum += x[i] * std::polar(1.0, -2 * M_PI * i * j / n);
      // The tolerance grows with the square root of the size, for example 2e-3 * 16 = 0.032 at n =
      // 256.
      EXPECT_NEAR(sum.real(), in[2 * j], 2e-3 * std::sqrt(n)) << n << " " << j;
      EXPECT_NEAR(sum.imag(), in[2 * j + 1], 2e-3 * std::sqrt(n))
          << n << " " << j;
    }
  }
}

TEST(FixedFftTest, RealTransformsFollowTheScrambledOrder) {
  std::vector<float> data(16, 0.0f);
  data[2] = 1;  // C_1 at frequency 4
  RealFft16(data.data());
  for (int j = 0; j < 8; ++j) {
    EXPECT_NEAR(std::cos(2 * M_PI * 4 * j / 16), data[2 * j], 1e-6);
    EXPECT_NEAR(std::cos(2 * M_PI * 4 * (j + 8) / 16), data[2 * j + 1], 1e-6);
  }
  data.assign(16, 0.0f);
  data[7] = 1;  // imaginary part of C_3, frequency 10
  RealFft16(data.data());
  for (int j = 0; j < 8; ++j) {
    // Re(i e^{-2 pi i 10 j / 16}) is sin(2 pi 10 j / 16), and since 10 = 16 - 6 this equals -sin(2
    // pi 6 j / 16).
    EXPECT_NEAR(-std::sin(2 * M_PI * 6 * j / 16), data[2 * j], 1e-6);
  }
  const struct {
    int n;
    void (*transform)(float*);
  } sizes[] = {{16, &RealFft16}, {128, &RealFft128}, {1024, &RealFft1024}};
  for (const auto& size : sizes) {
    const int n = size.n;
    std::vector<float> packed(n);
    for (int i = 0; i < n; ++i)
      packed[i] = static_cast<float>(std::sin(0.91 * i));
    std::vector<float> out(packed);
    size.transform(out.data());
    const std::vector<int32> rho = RealScrambledOrder(n);
    for (int t = 0; t < n; t += 7) {
      double y = packed[0] + packed[1] * (t % 2 ? -1 : 1);
      for (int m = 1; m < n / 2; ++m) {
        y += (Complex(packed[2 * m], packed[2 * m + 1]) *
              std::polar(1.0, -2 * M_PI * rho[m - 1] * t / n))
                 .real();
      }
      // Undoes the interleaving by halves: for n = 16, t = 3 is read from float 6 and t = 9 from
      // float 2 * (9 - 8) + 1 = 3.
      const float got = t < n / 2 ? out[2 * t] : out[2 * (t - n / 2) + 1];
      EXPECT_NEAR(y, got, 3e-3 * std::sqrt(n)) << n << " " << t;
    }
  }
}

TEST(FixedFftTest, KnownSpectra) {
  // The values are chosen to give unit amplitude after the 1/2048 scaling. Positions 0 and 1 count
  // once and need 2048, while any other bin counts twice for its conjugate and needs 1024. Index 7
  // = 2 * 3 + 1 is the imaginary part of bin 3, which comes out as a negative sine.
  struct {
    const char* name;
    int index;  // packed position set
    float value;
    std::function<double(int)> expected;
  } cases[] = {
      {"constant", 0, 2048, [](int) { return 1.0; }},
      {"nyquist", 1, 2048, [](int t) { return t % 2 == 0 ? 1.0 : -1.0; }},
      {"first cosine", 2, 1024,
       [](int t) { return std::cos(2 * M_PI * t / 2048); }},
      {"third sine", 7, 1024,
       [](int t) { return -std::sin(2 * M_PI * 3 * t / 2048); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> spectrum(2048, 0.0f);
    spectrum[c.index] = c.value;
    std::vector<float> out(2048);
    InverseRealFft2048(spectrum.data(), out.data());
    for (int t = 0; t < 2048; t += 97) {
      ASSERT_NEAR(c.expected(t), out[t], 2e-4) << t;
    }
  }
  // The 1024-point transform of a direct sum.
  std::vector<float> spectrum(1024, 0.0f);
  for (int b = 0; b < 1024; ++b) spectrum[b] = std::sin(0.37f * b);
  std::vector<float> out(1024);
  InverseRealFft1024(spectrum.data(), out.data());
  for (int t = 0; t < 1024; t += 101) {
    double y = spectrum[0] + spectrum[1] * (t % 2 == 0 ? 1 : -1);
    for (int b = 1; b < 512; ++b) {
      const double phase = 2 * M_PI * b * t / 1024;
      // The factor 2 stands for the conjugate bin 1024 - b, which the packed half spectrum does
      // not store.
      y += 2 * (spectrum[2 * b] * std::cos(phase) -
                spectrum[2 * b + 1] * std::sin(phase));
    }
    EXPECT_NEAR(y / 1024, out[t], 2e-4) << t;
  }
}

TEST(LinearPredictionTest, LevinsonDurbinCases) {
  float a[6];
  float k[5];
  const float r1[] = {2.0f, 1.0f};
  ASSERT_TRUE(LevinsonDurbin(1, r1, a, k));
  EXPECT_FLOAT_EQ(1.0f, a[0]);
  // For order 1 the predictor coefficient is the reflection coefficient itself, -r[1] / r[0] =
  // -1/2.
  EXPECT_FLOAT_EQ(-0.5f, a[1]);
  EXPECT_FLOAT_EQ(-0.5f, k[0]);
  // A first-order process r[j] = alpha^j: k = (-alpha, 0, ...).
  float r[6];
  // After the first step the next error term is r[2] - 0.8 r[1] = 0.64 - 0.64 = 0, so the later
  // reflections hold only rounding residue.
  for (int j = 0; j <= 5; ++j) r[j] = std::pow(0.8f, j);
  ASSERT_TRUE(LevinsonDurbin(5, r, a, k));
  EXPECT_NEAR(-0.8f, k[0], 1e-6);
  for (int j = 1; j < 5; ++j) EXPECT_NEAR(0.0f, k[j], 1e-5) << j;
  for (int j = 2; j <= 5; ++j) EXPECT_NEAR(0.0f, a[j], 1e-5) << j;
  // No energy: the neutral predictor, and nothing written past the order.
  for (float r0 : {0.0f, -1.0f, NAN}) {
    // Order 2 uses a[0..2] and k[0..1]. The sevens beyond those are guards that must survive the
    // call.
    float guarded_a[4] = {7, 7, 7, 7};
    float guarded_k[3] = {7, 7, 7};
    const float rz[] = {r0, 0.5f, 0.25f};
    EXPECT_FALSE(LevinsonDurbin(2, rz, guarded_a, guarded_k));
    EXPECT_EQ(1.0f, guarded_a[0]);
    EXPECT_EQ(0.0f, guarded_a[2]);
    EXPECT_EQ(7.0f, guarded_a[3]);
    EXPECT_EQ(0.0f, guarded_k[1]);
    EXPECT_EQ(7.0f, guarded_k[2]);
  }
  // A perfectly predictable sequence stops cleanly.
  const float periodic[] = {1.0f, -1.0f, 1.0f, -1.0f};
  // The first reflection is 1, which leaves a prediction error of 1 - 1 * 1 = 0. A further step
  // would divide by that zero, so the remaining reflections must be exactly zero while the call
  // still succeeds.
  ASSERT_TRUE(LevinsonDurbin(3, periodic, a, k));
  EXPECT_FLOAT_EQ(1.0f, k[0]);
  EXPECT_EQ(0.0f, k[1]);
  EXPECT_EQ(0.0f, k[2]);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
