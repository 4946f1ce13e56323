#include "zovoru/kelvo/engine/hmm/parameter_generator/ml_parameter_generator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// The means and inverse variances of a stream stored column by column
// (column c of frame t at c * T + t), so that the work on one dimension
// reads its values in order instead of one per frame-long row: the rows of
// a whole utterance are far more than the caches hold.
struct ColumnMajorStatistics {
  // Every value is written by the transposition: the arrays are not
  // cleared first.
  explicit ColumnMajorStatistics(const MlParameterStream& stream) {
    const int n = std::max(stream.num_frames, 0);
    const int v = std::max(stream.vector_size, 0);
    const size_t size = static_cast<size_t>(n) * v;
    means_storage.reset(new float[size]);
    precisions_storage.reset(new float[size]);
    means = means_storage.get();
    precisions = precisions_storage.get();
    // In blocks of kBlock frames, so that each column is written a cache
    // line at a time.
    for (int first = 0; first < n; first += kBlock) {
      const int last = std::min(n, first + kBlock);
      for (int c = 0; c < v; ++c) {
        float* mean_column = means + static_cast<size_t>(c) * n;
        float* precision_column = precisions + static_cast<size_t>(c) * n;
        for (int t = first; t < last; ++t) {
          mean_column[t] = stream.work.means(t, c);
          precision_column[t] = stream.work.inverse_variances(t, c);
        }
      }
    }
  }
  static constexpr int kBlock = 16;
  std::unique_ptr<float[]> means_storage;
  std::unique_ptr<float[]> precisions_storage;
  float* means = nullptr;
  float* precisions = nullptr;
};

}  // namespace

// What the normal equations of every dimension share, worked out once per
// stream: the window coefficients as a dense table (zero outside each
// window) for the frames near either end, and for the frames whose windows
// and band row lie wholly inside the utterance the list of terms that are
// not zero, in the order a direct evaluation adds them.
class NormalEquations::Plan {
 public:
  explicit Plan(const MlParameterStream& stream)
      : statistics(stream),
        windows(*stream.windows),
        num_frames(stream.num_frames),
        band_width(stream.band_width),
        static_dim(stream.static_dim) {
    // Offsets read: -j and l - j for j in a window and 0 <= l < w.
    lo = std::min(0, -static_cast<int>(windows.largest_right_width));
    int hi = std::max(0, -static_cast<int>(windows.smallest_left_width));
    for (int k = 0; k < windows.count; ++k) {
      lo = std::min(lo, static_cast<int>(windows.left_width(k)));
      hi = std::max(hi, static_cast<int>(windows.right_width(k)));
    }
    hi = std::max(
        hi, band_width - 1 - static_cast<int>(windows.smallest_left_width));
    span = hi - lo + 1;
    table.assign(static_cast<size_t>(windows.count) * span, 0.0f);
    for (int k = 0; k < windows.count; ++k) {
      for (int j = windows.left_width(k); j <= windows.right_width(k); ++j) {
        table[static_cast<size_t>(k) * span + (j - lo)] =
            windows.coefficient(k, j);
      }
    }
    // Frames from first_inner to last_inner - 1 read only frames inside
    // the utterance and fill their whole band row.
    int reach_left = 0;
    int reach_right = 0;
    for (int k = 0; k < windows.count; ++k) {
      reach_left =
          std::min(reach_left, static_cast<int>(windows.left_width(k)));
      reach_right =
          std::max(reach_right, static_cast<int>(windows.right_width(k)));
    }
    first_inner = -reach_left;
    last_inner = std::min(num_frames - reach_right,
                          num_frames - std::max(band_width, 1) + 1);
    for (int k = 0; k < windows.count; ++k) {
      const float* coefficient = table.data() + static_cast<size_t>(k) * span;
      for (int j = windows.left_width(k); j <= windows.right_width(k); ++j) {
        const float a = coefficient[-j - lo];
        if (a == 0.0f) continue;
        Term term;
        term.column = k * static_dim;
        term.offset = j;
        term.a = a;
        term.first_entry = static_cast<int>(entries.size());
        for (int l = 0; l < band_width; ++l) {
          const float c = coefficient[l - j - lo];
          if (c != 0.0f) entries.push_back({l, c});
        }
        term.end_entry = static_cast<int>(entries.size());
        terms.push_back(term);
      }
    }
  }

  // Band row t and wum[t] of dimension d, for any frame.
  void EdgeRow(int d, int t, MatrixView* band, float* wum) const {
    const int w = band_width;
    float sum = 0.0f;
    for (int l = 0; l < std::max(w, 1); ++l) (*band)(t, l) = 0.0f;
    const int width = std::min(w, num_frames - t);
    for (int k = 0; k < windows.count; ++k) {
      const float* coefficient = table.data() + static_cast<size_t>(k) * span;
      const size_t column = static_cast<size_t>(k * static_dim + d) *
                            static_cast<size_t>(num_frames);
      const float* means = statistics.means + column;
      const float* precisions = statistics.precisions + column;
      for (int j = windows.left_width(k); j <= windows.right_width(k); ++j) {
        const int u = t + j;
        if (u < 0 || u >= num_frames) continue;
        const float a = coefficient[-j - lo];
        if (a == 0.0f) continue;
        const float b = a * precisions[u];
        sum += means[u] * b;
        for (int l = 0; l < width; ++l) {
          const float c = coefficient[l - j - lo];
          if (c != 0.0f) (*band)(t, l) += c * b;
        }
      }
    }
    wum[t] = sum;
  }

  void Accumulate(int d, MatrixView* band, float* wum) const {
    const int first = std::min(std::max(first_inner, 0), num_frames);
    const int last = std::max(last_inner, first);
    for (int t = 0; t < first; ++t) EdgeRow(d, t, band, wum);
    const int w = std::max(band_width, 1);
    const size_t n = static_cast<size_t>(num_frames);
    for (int t = first; t < last; ++t) {
      float* row = band->data + static_cast<size_t>(t) * band->stride;
      for (int l = 0; l < w; ++l) row[l] = 0.0f;
      float sum = 0.0f;
      for (const Term& term : terms) {
        const size_t at = static_cast<size_t>(term.column + d) * n +
                          static_cast<size_t>(t + term.offset);
        const float b = term.a * statistics.precisions[at];
        sum += statistics.means[at] * b;
        for (int e = term.first_entry; e < term.end_entry; ++e) {
          row[entries[e].l] += entries[e].c * b;
        }
      }
      wum[t] = sum;
    }
    for (int t = last; t < num_frames; ++t) EdgeRow(d, t, band, wum);
  }

 private:
  // One window coefficient a = coef[k][-j] that is not zero, applied to
  // frame t + j, with the band entries (l, coef[k][l - j]) it adds to.
  struct Term {
    int column = 0;  // k * M
    int offset = 0;  // j
    float a = 0.0f;
    int first_entry = 0;
    int end_entry = 0;
  };
  struct Entry {
    int l;
    float c;
  };

  const ColumnMajorStatistics statistics;
  const DynamicWindow& windows;
  const int num_frames;
  const int band_width;
  const int static_dim;
  int lo = 0;
  int span = 0;
  std::vector<float> table;
  int first_inner = 0;
  int last_inner = 0;
  std::vector<Term> terms;
  std::vector<Entry> entries;
};

NormalEquations::NormalEquations(const MlParameterStream& stream)
    : plan_(new Plan(stream)) {}

NormalEquations::~NormalEquations() = default;

void NormalEquations::Accumulate(int d, MatrixView* band, float* wum) const {
  plan_->Accumulate(d, band, wum);
}

namespace {

// Solves the factorised system for right-hand side b into c (may be b).
void Solve(const MatrixView& band, const float* b, int n, int w, float* c) {
  BandForwardSubstitute(band, b, n, w, c);
  BandBackSubstitute(band, c, n, w, c);
}

void MeanAndVariance(const float* c, int n, float* mean, float* variance) {
  float sum = 0.0f;
  for (int t = 0; t < n; ++t) sum += c[t];
  const float m = sum / n;
  float squares = 0.0f;
  for (int t = 0; t < n; ++t) squares += (c[t] - m) * (c[t] - m);
  *mean = m;
  *variance = squares / n;
}

// Damped Newton steps of the GV objective on c (the GV buffer), with R and
// r the rebuilt normal equations of the dimension.
void IterateGv(MlParameterStream* stream, int d) {
  const int n = stream->num_frames;
  const int w = stream->band_width;
  const int num_windows = stream->windows->count;
  const MatrixView& band = stream->work.wuw;
  const float* r = stream->work.wum;
  float* direction = stream->work.solution;
  float* c = stream->gv.buffer;
  const float mu = stream->gv.mean[d];
  const float p = stream->gv.variance[d];
  float step = 0.1f;
  float previous = 1e10f;
  int counter = 0;
  while (true) {
    float m = 0.0f;
    float v = 0.0f;
    MeanAndVariance(c, n, &m, &v);
    const double gv_objective = ((mu * -2.0) + v) * (v * -0.5) * p;
    const float omega = static_cast<float>(1.0 / (num_windows * n));
    const float gamma = static_cast<float>(((v - mu) * (p * -2.0)) / n);
    // R c, with the bounds checked only in the first and last w - 1 rows.
    const int first_inner = std::min(w - 1, n);
    const int last_inner = std::max(n - (w - 1), first_inner);
    auto edge_row = [&](int t) {
      float rc = band(t, 0) * c[t];
      for (int i = 1; i < w; ++i) {
        if (t + i < n) rc += band(t, i) * c[t + i];
        if (i <= t) rc += band(t - i, i) * c[t - i];
      }
      direction[t] = rc;
    };
    for (int t = 0; t < first_inner; ++t) edge_row(t);
    for (int t = first_inner; t < last_inner; ++t) {
      const float* row = band.data + static_cast<size_t>(t) * band.stride;
      float rc = row[0] * c[t];
      for (int i = 1; i < w; ++i) {
        rc += row[i] * c[t + i];
        rc += band(t - i, i) * c[t - i];
      }
      direction[t] = rc;
    }
    for (int t = last_inner; t < n; ++t) edge_row(t);
    float hmm_objective = 0.0f;
    for (int t = 0; t < n; ++t) {
      const float rc = direction[t];
      hmm_objective += static_cast<float>(static_cast<double>(omega) * c[t] *
                                          (r[t] - 0.5 * rc));
      const float g = (r[t] - rc) * omega + (c[t] - m) * gamma;
      const double bracket =
          2.0 * (c[t] - m) * (c[t] - m) * p + (v - mu) * p * (n - 1.0);
      const float h =
          static_cast<float>(bracket * (-2.0 / (static_cast<double>(n) * n))) -
          band(t, 0) * omega;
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
    ++counter;
    if (counter >= stream->gv.max_steps) break;
    previous = objective;
  }
}

bool CheckStream(const MlParameterStream& stream) {
  if (stream.windows == nullptr) {
    KELVO_LOG_ERROR("Stream without dynamic windows");
    return false;
  }
  if (stream.vector_size != stream.windows->count * stream.static_dim ||
      stream.num_frames < 0) {
    KELVO_LOG_ERROR("Stream of %d values does not fit %d windows of %d",
                    stream.vector_size, stream.windows->count,
                    stream.static_dim);
    return false;
  }
  return true;
}

}  // namespace

void MlParameterStream::ComputeBufferSize(int num_frames, int vector_size,
                                          int static_size, bool has_gv) {
  band_width = vector_size == static_size || windows == nullptr
                   ? 1
                   : 2 * windows->maximum_width + 1;
  buffer_size = 2 * num_frames * vector_size + 2 * num_frames +
                (band_width + static_size) * num_frames;
  if (has_gv) buffer_size += num_frames + 2 * static_size;
}

void MlParameterStream::AttachBuffer(float* base, const GvModel* gv_model) {
  const int n = num_frames;
  work.means = {base, vector_size};
  base += n * vector_size;
  work.inverse_variances = {base, vector_size};
  base += n * vector_size;
  work.wuw = {base, band_width};
  base += n * band_width;
  work.solution = base;
  base += n;
  work.wum = base;
  base += n;
  params = {base, static_dim};
  base += n * static_dim;
  gv.buffer = nullptr;
  gv.mean = nullptr;
  gv.variance = nullptr;
  if (gv_model == nullptr) return;
  if (gv_model->dimension() < static_dim) {
    // A model without a target for every dimension cannot refine them.
    KELVO_LOG_ERROR("GV model of %d dimensions for a stream of %d",
                    gv_model->dimension(), static_dim);
    return;
  }
  gv.buffer = base;
  base += n;
  gv.mean = base;
  base += static_dim;
  gv.variance = base;
  for (int d = 0; d < static_dim; ++d) {
    gv.mean[d] = static_cast<float>(gv_model->mean()[d]);
    gv.variance[d] = static_cast<float>(gv_model->variance()[d]);
  }
}

bool BandLdlDecompose(int n, int w, MatrixView* band) {
  if (w < 1) {
    KELVO_LOG_ERROR("bad band diagonal width (%d)", w);
    return false;
  }
  if (n < 1) return true;
  MatrixView& a = *band;
  for (int t = 0; t < n; ++t) {
    for (int i = 1; i <= std::min(t, w - 1); ++i) {
      a(t, 0) -= a(t - i, i) * a(t - i, i) * a(t - i, 0);
    }
    if (a(t, 0) <= 0.0f) {
      KELVO_LOG_ERROR("Matrix not positive definite (%f <= 0.0)",
                      static_cast<double>(a(t, 0)));
      return false;
    }
    for (int i = 1; i <= std::min(w - 1, n - 1 - t); ++i) {
      for (int j = 1; j <= std::min(t, w - 1 - i); ++j) {
        a(t, i) -= a(t - j, j) * a(t - j, i + j) * a(t - j, 0);
      }
      a(t, i) /= a(t, 0);
    }
  }
  return true;
}

void BandForwardSubstitute(const MatrixView& band, const float* b, int n, int w,
                           float* g) {
  for (int t = 0; t < n; ++t) {
    float value = b[t];
    for (int i = 1; i <= std::min(t, w - 1); ++i) {
      value -= band(t - i, i) * g[t - i];
    }
    g[t] = value;
  }
}

void BandBackSubstitute(const MatrixView& band, const float* g, int n, int w,
                        float* c) {
  for (int t = n - 1; t >= 0; --t) {
    float value = g[t] / band(t, 0);
    for (int i = 1; i < w && t + i < n; ++i) value -= band(t, i) * c[t + i];
    c[t] = value;
  }
}

bool MlParameterGenerator::GenerateForFrames(MlParameterStream* stream,
                                             bool use_gv, bool gv_on_first,
                                             const BitVector* mask) {
  const int m_dim = stream->static_dim;
  if (m_dim <= 0) return true;
  if (!CheckStream(*stream)) return false;
  const int n = stream->num_frames;
  const int w = stream->band_width;
  GenerationBuffers& work = stream->work;
  const NormalEquations equations(*stream);
  // Each dimension's trajectory is made in a column of its own and stored
  // in the frame-major output once all are done.
  // Each dimension's column is written whole before it is read.
  std::unique_ptr<float[]> trajectories(
      new float[static_cast<size_t>(n) * m_dim]);
  // Dimensions before a failed one keep their trajectories.
  int completed = m_dim;
  for (int d = 0; d < m_dim; ++d) {
    float* params = trajectories.get() + static_cast<size_t>(d) * n;
    equations.Accumulate(d, &work.wuw, work.wum);
    if (!BandLdlDecompose(n, w, &work.wuw)) {
      completed = d;
      break;
    }
    Solve(work.wuw, work.wum, n, w, work.solution);
    for (int t = 0; t < n; ++t) params[t] = work.solution[t];
    if (!use_gv || (d == 0 && !gv_on_first) || stream->gv.buffer == nullptr ||
        n == 0) {
      continue;
    }
    float* c = stream->gv.buffer;
    for (int t = 0; t < n; ++t) c[t] = params[t];
    float mean = 0.0f;
    float variance = 0.0f;
    MeanAndVariance(c, n, &mean, &variance);
    const float ratio = std::sqrt(stream->gv.mean[d] / variance);
    // A flat trajectory or a target without variance has nothing to scale
    // towards: the dimension keeps its plain solution.
    if (!(variance > 0.0f) || !(stream->gv.mean[d] > 0.0f) ||
        !std::isfinite(ratio)) {
      continue;
    }
    for (int t = 0; t < n; ++t) c[t] = (c[t] - mean) * ratio + mean;
    if (stream->gv.max_steps != 0) {
      equations.Accumulate(d, &work.wuw, work.wum);
      IterateGv(stream, d);
    }
    const float weight = stream->gv.weight;
    for (int t = 0; t < n; ++t) {
      if (mask != nullptr &&
          (static_cast<uint32>(t) >= mask->size() || !mask->Get(t))) {
        continue;
      }
      params[t] += (c[t] - params[t]) * weight;
    }
  }
  for (int first = 0; first < n; first += ColumnMajorStatistics::kBlock) {
    const int last = std::min(n, first + ColumnMajorStatistics::kBlock);
    for (int d = 0; d < completed; ++d) {
      const float* column = trajectories.get() + static_cast<size_t>(d) * n;
      for (int t = first; t < last; ++t) stream->params(t, d) = column[t];
    }
  }
  return completed == m_dim;
}

bool MlParameterGenerator::ProjectGenerationError(
    MlParameterStream* stream, const Track& target,
    std::vector<std::vector<float>>* projected_error,
    std::vector<std::vector<float>>* trajectory) {
  const int m_dim = stream->static_dim;
  projected_error->resize(std::max(m_dim, 0));
  trajectory->resize(std::max(m_dim, 0));
  if (m_dim <= 0) return true;
  if (!CheckStream(*stream)) return false;
  const int n = stream->num_frames;
  if (target.num_frames() < n || target.num_channels() < m_dim) {
    KELVO_LOG_ERROR("Target track of %d frames x %d channels is too small",
                    target.num_frames(), target.num_channels());
    return false;
  }
  const int w = stream->band_width;
  const DynamicWindow& windows = *stream->windows;
  const int num_windows = windows.count;
  GenerationBuffers& work = stream->work;
  std::vector<float> c(n);
  std::vector<float> e(n);
  std::vector<float> y(n);
  const NormalEquations equations(*stream);
  for (int d = 0; d < m_dim; ++d) {
    equations.Accumulate(d, &work.wuw, work.wum);
    if (!BandLdlDecompose(n, w, &work.wuw)) return false;
    Solve(work.wuw, work.wum, n, w, c.data());
    for (int t = 0; t < n; ++t) e[t] = c[t] - target.value(t, d);
    Solve(work.wuw, e.data(), n, w, y.data());
    std::vector<float>& error = (*projected_error)[d];
    std::vector<float>& path = (*trajectory)[d];
    error.assign(static_cast<size_t>(num_windows) * n, 0.0f);
    path.assign(static_cast<size_t>(num_windows) * n, 0.0f);
    for (int t = 0; t < n; ++t) {
      for (int k = 0; k < num_windows; ++k) {
        float error_sum = 0.0f;
        float path_sum = 0.0f;
        for (int j = windows.left_width(k); j <= windows.right_width(k); ++j) {
          if (t + j < 0 || t + j >= n) continue;
          error_sum += windows.coefficient(k, j) * y[t + j];
          path_sum += windows.coefficient(k, j) * c[t + j];
        }
        error[t * num_windows + k] = error_sum;
        path[t * num_windows + k] = path_sum;
      }
    }
  }
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
