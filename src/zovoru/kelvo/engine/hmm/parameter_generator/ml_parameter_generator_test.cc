#include "zovoru/kelvo/engine/hmm/parameter_generator/ml_parameter_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Eigen/Dense"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::zovoru::kelvo::testutil::LogCapture;

const char kWindows[] = "1 1.0\n3 -0.5 0.0 0.5\n3 1.0 -2.0 1.0";

// A stream of T frames and M dimensions over its own work area, with
// deterministic means and precisions.
class StreamFixture {
 public:
  StreamFixture(int frames, int dims, const char* window_text,
                const GvModel* gv = nullptr)
      : windows_(NewDynamicWindow(window_text)) {
    stream_.windows = windows_.get();
    stream_.num_frames = frames;
    stream_.static_dim = dims;
    stream_.vector_size = dims * windows_->count;
    stream_.ComputeBufferSize(frames, stream_.vector_size, dims, gv != nullptr);
    area_.assign(stream_.buffer_size, 0.0f);
    stream_.AttachBuffer(area_.data(), gv);
    for (int t = 0; t < frames; ++t) {
      for (int v = 0; v < stream_.vector_size; ++v) {
        stream_.work.means(t, v) =
            v < dims ? std::sin(0.3f * t + v) * (v + 1) : 0.1f * ((t + v) % 3);
        stream_.work.inverse_variances(t, v) = 1.0f + 0.5f * ((t * 7 + v) % 4);
      }
    }
  }
  MlParameterStream* stream() { return &stream_; }

  // The dense solution of dimension d.
  Eigen::VectorXd Dense(int d) const {
    const int n = stream_.num_frames;
    const int k_count = windows_->count;
    Eigen::MatrixXd w = Eigen::MatrixXd::Zero(k_count * n, n);
    Eigen::VectorXd u(k_count * n);
    Eigen::VectorXd mu(k_count * n);
    for (int t = 0; t < n; ++t) {
      for (int k = 0; k < k_count; ++k) {
        const int row = t * k_count + k;
        for (int j = windows_->left_width(k); j <= windows_->right_width(k);
             ++j) {
          if (t + j >= 0 && t + j < n) {
            w(row, t + j) = windows_->coefficient(k, j);
          }
        }
        const int column = k * stream_.static_dim + d;
        u(row) = stream_.work.inverse_variances(t, column);
        mu(row) = stream_.work.means(t, column);
      }
    }
    const Eigen::MatrixXd a = w.transpose() * u.asDiagonal() * w;
    const Eigen::VectorXd b = w.transpose() * u.asDiagonal() * mu;
    return a.ldlt().solve(b);
  }

 private:
  std::unique_ptr<DynamicWindow> windows_;
  MlParameterStream stream_;
  std::vector<float> area_;
};

// Also with windows of an even width, which reach one frame further on
// their left than on their right.
TEST(MlParameterGeneratorTest, MatchesDenseSolve) {
  const char* const kWindowSets[] = {kWindows,
                                     "1 1.0\n2 -0.5 0.5\n3 1.0 -2.0 1.0",
                                     "1 1.0\n3 -0.5 0.0 0.5\n2 -1.0 1.0",
                                     "1 1.0\n2 -1.0 1.0\n4 0.5 -1.0 0.0 0.5"};
  for (const char* window_text : kWindowSets) {
    for (int frames : {1, 2, 7, 40}) {
      StreamFixture fixture(frames, 3, window_text);
      MlParameterStream* stream = fixture.stream();
      if (window_text == kWindows) {
        EXPECT_EQ(stream->band_width, 3);
        EXPECT_EQ(stream->buffer_size,
                  2 * frames * 9 + 2 * frames + 6 * frames);
      }
      MlParameterGenerator generator(nullptr);
      ASSERT_TRUE(generator.Generate(stream, false, false));
      for (int d = 0; d < 3; ++d) {
        const Eigen::VectorXd expected = fixture.Dense(d);
        for (int t = 0; t < frames; ++t) {
          EXPECT_NEAR(stream->params(t, d), expected(t),
                      1e-4 * (1 + std::fabs(expected(t))))
              << window_text << " " << frames << " " << t << " " << d;
        }
      }
    }
  }
}

// The band and right-hand side of one dimension evaluated term by term as
// the equations define them, with every bound checked where it is used.
void DirectNormalEquations(const MlParameterStream& stream, int d,
                           std::vector<float>* band, std::vector<float>* wum) {
  const DynamicWindow& windows = *stream.windows;
  const int n = stream.num_frames;
  const int w = stream.band_width;
  band->assign(static_cast<size_t>(n) * std::max(w, 1), 0.0f);
  wum->assign(n, 0.0f);
  const auto coefficient = [&](int k, int j) {
    return j < windows.left_width(k) || j > windows.right_width(k)
               ? 0.0f
               : windows.coefficient(k, j);
  };
  // Frame t takes the statistics of every frame u = t + j whose window
  // holds it: j from -right to -left.
  for (int t = 0; t < n; ++t) {
    for (int k = 0; k < windows.count; ++k) {
      for (int j = -windows.right_width(k); j <= -windows.left_width(k); ++j) {
        const int u = t + j;
        if (u < 0 || u >= n) continue;
        const float a = coefficient(k, -j);
        if (a == 0.0f) continue;
        const int column = k * stream.static_dim + d;
        const float b = a * stream.work.inverse_variances(u, column);
        (*wum)[t] += stream.work.means(u, column) * b;
        for (int l = 0; l < w && t + l < n; ++l) {
          const float c = coefficient(k, l - j);
          if (c != 0.0f) (*band)[static_cast<size_t>(t) * w + l] += c * b;
        }
      }
    }
  }
}

// The equations are built with the window terms worked out once per
// stream, without bound checks inside the utterance and for several
// dimensions at a time: the same values to the bit as the direct
// evaluation, near the ends and in the middle, for symmetric windows, for
// windows of even length (one more coefficient on the left), with terms
// that a zero inverse variance removes, for dimensions of the first and
// later blocks, and when a block is asked for again after another.
TEST(MlParameterGeneratorTest, NormalEquationsAreTheDirectSumsToTheBit) {
  const char* const kWindowSets[] = {
      kWindows, "1 1.0", "1 1.0\n3 -0.5 0.0 0.5",
      "1 1.0\n4 0.5 -1.0 0.0 0.5\n5 0.25 0.0 -0.5 0.0 0.25"};
  for (const char* window_text : kWindowSets) {
    for (int dims : {3, 11}) {
      for (int frames : {1, 2, 3, 4, 5, 9, 40}) {
        StreamFixture fixture(frames, dims, window_text);
        MlParameterStream* stream = fixture.stream();
        for (int t = 0; t < frames; t += 3) {
          stream->work.inverse_variances(t, stream->vector_size - 1) = 0.0f;
        }
        NormalEquations equations(*stream);
        const int w = std::max(stream->band_width, 1);
        std::vector<int> order;
        for (int d = 0; d < dims; ++d) order.push_back(d);
        order.push_back(0);
        for (int d : order) {
          std::vector<float> band(static_cast<size_t>(frames) * w, -1.0f);
          std::vector<float> wum(frames, -1.0f);
          MatrixView view{band.data(), stream->band_width};
          equations.Accumulate(d, &view, wum.data());
          std::vector<float> expected_band;
          std::vector<float> expected_wum;
          DirectNormalEquations(*stream, d, &expected_band, &expected_wum);
          ASSERT_EQ(band.size(), expected_band.size());
          EXPECT_EQ(0, std::memcmp(band.data(), expected_band.data(),
                                   band.size() * sizeof(float)))
              << window_text << " " << frames << " " << d;
          EXPECT_EQ(0, std::memcmp(wum.data(), expected_wum.data(),
                                   wum.size() * sizeof(float)))
              << window_text << " " << frames << " " << d;
        }
      }
    }
  }
}

TEST(MlParameterGeneratorTest, StaticWindowGivesTheMeans) {
  StreamFixture fixture(5, 2, "1 1.0");
  MlParameterStream* stream = fixture.stream();
  EXPECT_EQ(stream->band_width, 1);
  ASSERT_TRUE(MlParameterGenerator(nullptr).Generate(stream, false, false));
  for (int t = 0; t < 5; ++t) {
    for (int d = 0; d < 2; ++d) {
      EXPECT_FLOAT_EQ(stream->params(t, d), stream->work.means(t, d));
    }
  }
}

TEST(MlParameterGeneratorTest, EmptyAndSingularSystems) {
  MlParameterGenerator generator(nullptr);
  StreamFixture empty(0, 2, kWindows);
  EXPECT_TRUE(generator.Generate(empty.stream(), true, true));
  StreamFixture singular(4, 2, kWindows);
  MlParameterStream* stream = singular.stream();
  for (int t = 0; t < 4; ++t) {
    for (int v = 0; v < stream->vector_size; ++v) {
      stream->work.inverse_variances(t, v) = 0.0f;
    }
  }
  LogCapture log;
  EXPECT_FALSE(generator.Generate(stream, false, false));
  EXPECT_EQ(log.Texts(), std::vector<std::string>{
                             "Matrix not positive definite (0.000000 <= 0.0)"});
  MatrixView band;
  EXPECT_FALSE(BandLdlDecompose(3, 0, &band));
  EXPECT_EQ(log.Texts().back(), "bad band diagonal width (0)");
}

GvModel* MakeGv(int dims, double mean, double variance) {
  GvModel* gv = new GvModel;
  gv->Allocate(dims);
  for (int d = 0; d < dims; ++d) {
    gv->mutable_mean()[d] = mean;
    gv->mutable_variance()[d] = variance;
  }
  return gv;
}

// Variance of dimension d of the generated trajectory.
float TrajectoryVariance(const MlParameterStream& stream, int d) {
  float mean = 0.0f;
  for (int t = 0; t < stream.num_frames; ++t) mean += stream.params(t, d);
  mean /= stream.num_frames;
  float sum = 0.0f;
  for (int t = 0; t < stream.num_frames; ++t) {
    sum += (stream.params(t, d) - mean) * (stream.params(t, d) - mean);
  }
  return sum / stream.num_frames;
}

TEST(MlParameterGeneratorTest, GlobalVarianceScalesMaskedFrames) {
  std::unique_ptr<GvModel> gv(MakeGv(2, 4.0, 1.0));
  MlParameterGenerator generator(nullptr);
  StreamFixture plain(30, 2, kWindows);
  ASSERT_TRUE(generator.Generate(plain.stream(), false, false));

  // Variance scaling only, full weight: the target variance is reached on
  // every dimension but the first.
  StreamFixture scaled(30, 2, kWindows, gv.get());
  scaled.stream()->gv.weight = 1.0f;
  scaled.stream()->gv.max_steps = 0;
  ASSERT_TRUE(generator.Generate(scaled.stream(), true, false));
  EXPECT_NEAR(TrajectoryVariance(*scaled.stream(), 1), 4.0f, 1e-3f);
  for (int t = 0; t < 30; ++t) {
    EXPECT_FLOAT_EQ(scaled.stream()->params(t, 0),
                    plain.stream()->params(t, 0));
  }

  // Newton steps with a mask: clear frames keep the plain solution.
  StreamFixture masked(30, 2, kWindows, gv.get());
  masked.stream()->gv.weight = 1.0f;
  masked.stream()->gv.max_steps = 5;
  BitVector mask(30, false);
  for (int t = 0; t < 30; t += 2) mask.Set(t);
  ASSERT_TRUE(generator.GenerateForFrames(masked.stream(), true, true, &mask));
  int changed = 0;
  for (int t = 0; t < 30; ++t) {
    for (int d = 0; d < 2; ++d) {
      const float value = masked.stream()->params(t, d);
      ASSERT_TRUE(std::isfinite(value));
      if (t % 2 == 1) {
        EXPECT_FLOAT_EQ(value, plain.stream()->params(t, d));
      } else if (value != plain.stream()->params(t, d)) {
        ++changed;
      }
    }
  }
  EXPECT_GT(changed, 20);

  // Weight 0 keeps the plain solution.
  StreamFixture unweighted(30, 2, kWindows, gv.get());
  unweighted.stream()->gv.max_steps = 3;
  ASSERT_TRUE(generator.Generate(unweighted.stream(), true, true));
  for (int t = 0; t < 30; ++t) {
    EXPECT_FLOAT_EQ(unweighted.stream()->params(t, 1),
                    plain.stream()->params(t, 1));
  }
}

void MeanAndVarianceOf(const std::vector<float>& c, float* mean,
                       float* variance) {
  const int n = static_cast<int>(c.size());
  float sum = 0.0f;
  for (int t = 0; t < n; ++t) sum += c[t];
  const float m = sum / n;
  float squares = 0.0f;
  for (int t = 0; t < n; ++t) squares += (c[t] - m) * (c[t] - m);
  *mean = m;
  *variance = squares / n;
}

// The factorisation and the two substitutions with every bound worked out
// in each row, as the algorithm states them.
void DirectSolve(int n, int w, std::vector<float>* band,
                 const std::vector<float>& b, std::vector<float>* c) {
  std::vector<float>& a = *band;
  for (int t = 0; t < n; ++t) {
    for (int i = 1; i <= std::min(t, w - 1); ++i) {
      a[t * w] -= a[(t - i) * w + i] * a[(t - i) * w + i] * a[(t - i) * w];
    }
    ASSERT_GT(a[t * w], 0.0f);
    for (int i = 1; i <= std::min(w - 1, n - 1 - t); ++i) {
      for (int j = 1; j <= std::min(t, w - 1 - i); ++j) {
        a[t * w + i] -=
            a[(t - j) * w + j] * a[(t - j) * w + i + j] * a[(t - j) * w];
      }
      a[t * w + i] /= a[t * w];
    }
  }
  std::vector<float> g(n);
  for (int t = 0; t < n; ++t) {
    g[t] = b[t];
    for (int i = 1; i <= std::min(t, w - 1); ++i) {
      g[t] -= a[(t - i) * w + i] * g[t - i];
    }
  }
  c->assign(n, 0.0f);
  for (int t = n - 1; t >= 0; --t) {
    (*c)[t] = g[t] / a[t * w];
    for (int i = 1; i < w && t + i < n; ++i) {
      (*c)[t] -= a[t * w + i] * (*c)[t + i];
    }
  }
}

// Generation with GV refinement written out step by step, frame by frame,
// as the algorithm states it: dimension d's trajectory.
std::vector<float> DirectGeneration(const MlParameterStream& stream, int d,
                                    const BitVector* mask) {
  const int n = stream.num_frames;
  const int w = stream.band_width;
  std::vector<float> band;
  std::vector<float> r;
  DirectNormalEquations(stream, d, &band, &r);
  std::vector<float> params;
  DirectSolve(n, w, &band, r, &params);
  if (d == 0) return params;
  std::vector<float> c = params;
  float m = 0.0f;
  float v = 0.0f;
  MeanAndVarianceOf(c, &m, &v);
  const float mu = stream.gv.mean[d];
  const float p = stream.gv.variance[d];
  const float ratio = std::sqrt(mu / v);
  // A flat trajectory is not refined.
  if (!(v > 0.0f) || !(mu > 0.0f) || !std::isfinite(ratio)) return params;
  for (int t = 0; t < n; ++t) c[t] = (c[t] - m) * ratio + m;
  DirectNormalEquations(stream, d, &band, &r);
  const float omega = static_cast<float>(1.0 / (stream.windows->count * n));
  float step = 0.1f;
  float previous = 1e10f;
  for (int counter = 0;;) {
    MeanAndVarianceOf(c, &m, &v);
    const double gv_objective = ((mu * -2.0) + v) * (v * -0.5) * p;
    const float gamma = static_cast<float>(((v - mu) * (p * -2.0)) / n);
    std::vector<float> rc(n);
    for (int t = 0; t < n; ++t) {
      rc[t] = band[t * w] * c[t];
      for (int i = 1; i < w; ++i) {
        if (t + i < n) rc[t] += band[t * w + i] * c[t + i];
        if (i <= t) rc[t] += band[(t - i) * w + i] * c[t - i];
      }
    }
    float hmm_objective = 0.0f;
    std::vector<float> direction(n);
    for (int t = 0; t < n; ++t) {
      hmm_objective += static_cast<float>(static_cast<double>(omega) * c[t] *
                                          (r[t] - 0.5 * rc[t]));
      const float g = (r[t] - rc[t]) * omega + (c[t] - m) * gamma;
      const double bracket =
          2.0 * (c[t] - m) * (c[t] - m) * p + (v - mu) * p * (n - 1.0);
      const float h =
          static_cast<float>(bracket * (-2.0 / (static_cast<double>(n) * n))) -
          band[t * w] * omega;
      direction[t] = h != 0.0f ? static_cast<float>(g * (1.0 / h)) : 0.0f;
    }
    const float objective = static_cast<float>(-hmm_objective - gv_objective);
    if (previous < objective) {
      step *= 0.5f;
    } else if (objective < previous) {
      step *= 1.2f;
    }
    for (int t = 0; t < n; ++t) c[t] += step * direction[t];
    if (std::fabs(objective - previous) < 0.01f) break;
    if (++counter >= stream.gv.max_steps) break;
    previous = objective;
  }
  for (int t = 0; t < n; ++t) {
    if (mask == nullptr || mask->Get(t)) {
      params[t] += (c[t] - params[t]) * stream.gv.weight;
    }
  }
  return params;
}

// The generator with its shared window terms, blocks of dimensions, rows
// of constant width away from the ends and Newton steps over several
// frames at a time gives every trajectory to the bit as the step-by-step
// form, for lengths that do and do not fill the
// last group of frames, with and without a mask.
TEST(MlParameterGeneratorTest, GlobalVarianceStepsAreTheDirectOnesToTheBit) {
  std::unique_ptr<GvModel> gv(MakeGv(10, 4.0, 0.5));
  for (int frames : {1, 2, 3, 5, 6, 7, 31, 64}) {
    for (bool masked : {false, true}) {
      StreamFixture fixture(frames, 10, kWindows, gv.get());
      MlParameterStream* stream = fixture.stream();
      stream->gv.weight = 0.8f;
      stream->gv.max_steps = 25;
      BitVector mask(frames, false);
      for (int t = 0; t < frames; t += 3) mask.Set(t);
      const BitVector* used = masked ? &mask : nullptr;
      std::vector<std::vector<float>> expected;
      for (int d = 0; d < 10; ++d) {
        expected.push_back(DirectGeneration(*stream, d, used));
      }
      ASSERT_TRUE(MlParameterGenerator(nullptr).GenerateForFrames(stream, true,
                                                                  false, used));
      for (int d = 0; d < 10; ++d) {
        for (int t = 0; t < frames; ++t) {
          const float value = stream->params(t, d);
          EXPECT_EQ(0, std::memcmp(&value, &expected[d][t], sizeof(float)))
              << frames << " " << masked << " " << t << " " << d << ": "
              << value << " vs " << expected[d][t];
        }
      }
    }
  }
}

TEST(MlParameterGeneratorTest, FlatTrajectoriesAndZeroTargetsAreNotRefined) {
  MlParameterGenerator generator(nullptr);
  // One frame has a trajectory without variance; a zero target has nothing
  // to scale towards.
  const struct {
    int frames;
    double target;
  } cases[] = {{1, 4.0}, {1, 0.0}, {6, 0.0}};
  for (const auto& c : cases) {
    std::unique_ptr<GvModel> gv(MakeGv(1, c.target, 0.0));
    StreamFixture fixture(c.frames, 1, kWindows, gv.get());
    MlParameterStream* stream = fixture.stream();
    stream->gv.weight = 1.0f;
    stream->gv.max_steps = 4;
    ASSERT_TRUE(generator.Generate(stream, true, true));
    const Eigen::VectorXd expected = fixture.Dense(0);
    for (int t = 0; t < c.frames; ++t) {
      EXPECT_NEAR(stream->params(t, 0), expected(t), 1e-4)
          << c.target << " " << c.frames;
    }
  }
}

TEST(MlParameterGeneratorTest, ProjectsTheGenerationError) {
  StreamFixture fixture(12, 2, kWindows);
  MlParameterStream* stream = fixture.stream();
  Track target;
  ASSERT_TRUE(target.Resize(12, 2));
  std::vector<std::vector<float>> error;
  std::vector<std::vector<float>> trajectory;
  MlParameterGenerator generator(nullptr);
  ASSERT_TRUE(
      generator.ProjectGenerationError(stream, target, &error, &trajectory));
  ASSERT_EQ(error.size(), 2u);
  ASSERT_EQ(trajectory[1].size(), 36u);
  for (int d = 0; d < 2; ++d) {
    const Eigen::VectorXd c = fixture.Dense(d);
    for (int t = 1; t < 11; ++t) {
      EXPECT_NEAR(trajectory[d][t * 3], c(t), 1e-4);
      EXPECT_NEAR(trajectory[d][t * 3 + 1], 0.5 * (c(t + 1) - c(t - 1)), 1e-4);
    }
  }
  // A target equal to the trajectory projects no error.
  for (int t = 0; t < 12; ++t) {
    for (int d = 0; d < 2; ++d) target.set_value(t, d, trajectory[d][t * 3]);
  }
  ASSERT_TRUE(
      generator.ProjectGenerationError(stream, target, &error, &trajectory));
  for (float e : error[0]) EXPECT_NEAR(e, 0.0f, 1e-4);
  Track small;
  ASSERT_TRUE(small.Resize(3, 2));
  LogCapture log;
  EXPECT_FALSE(
      generator.ProjectGenerationError(stream, small, &error, &trajectory));
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
