#include "zovoru/kelvo/engine/hmm/parameter_generator/ml_parameter_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// What the normal equations of every dimension share, worked out once per
// stream: the window coefficients as a dense table (zero outside each
// window) for the frames near either end, and for the frames whose windows
// and band row lie wholly inside the utterance the list of terms that are
// not zero, in the order a direct evaluation adds them.
//
// The equations are built for kLanes dimensions at a time, each lane doing
// exactly the arithmetic of its own dimension in the same order (so each
// value is what the dimension alone gives), from a copy of the block's
// statistics laid out frame by frame, window by window and lane by lane.
class NormalEquations::Plan {
 public:
  static constexpr int kLanes = 8;

  explicit Plan(const MlParameterStream& stream)
      : stream_(stream),
        windows_(*stream.windows),
        num_frames_(std::max(stream.num_frames, 0)),
        band_width_(stream.band_width),
        row_width_(std::max(stream.band_width, 1)),
        static_dim_(stream.static_dim) {
    // Offsets read: -j and l - j for j in a window and 0 <= l < w.
    lo_ = std::min(0, -static_cast<int>(windows_.largest_right_width));
    int hi = std::max(0, -static_cast<int>(windows_.smallest_left_width));
    for (int k = 0; k < windows_.count; ++k) {
      lo_ = std::min(lo_, static_cast<int>(windows_.left_width(k)));
      hi = std::max(hi, static_cast<int>(windows_.right_width(k)));
    }
    hi = std::max(
        hi, band_width_ - 1 - static_cast<int>(windows_.smallest_left_width));
    hi = std::max(
        hi, band_width_ - 1 + static_cast<int>(windows_.largest_right_width));
    span_ = hi - lo_ + 1;
    table_.assign(static_cast<size_t>(windows_.count) * span_, 0.0f);
    for (int k = 0; k < windows_.count; ++k) {
      for (int j = windows_.left_width(k); j <= windows_.right_width(k); ++j) {
        table_[static_cast<size_t>(k) * span_ + (j - lo_)] =
            windows_.coefficient(k, j);
      }
    }
    // Frames from first_inner_ to last_inner_ - 1 read only frames inside
    // the utterance and fill their whole band row. Frame t takes the
    // statistics of the frames u = t + j whose windows reach it, j from
    // -right to -left (a window of an even width reaches further on one
    // side than on the other).
    int reach_left = 0;
    int reach_right = 0;
    for (int k = 0; k < windows_.count; ++k) {
      reach_left =
          std::min(reach_left, -static_cast<int>(windows_.right_width(k)));
      reach_right =
          std::max(reach_right, -static_cast<int>(windows_.left_width(k)));
    }
    first_inner_ = std::min(-reach_left, num_frames_);
    last_inner_ = std::max(
        std::min(num_frames_ - reach_right, num_frames_ - row_width_ + 1),
        first_inner_);
    for (int k = 0; k < windows_.count; ++k) {
      const float* coefficient = table_.data() + static_cast<size_t>(k) * span_;
      for (int j = -windows_.right_width(k); j <= -windows_.left_width(k);
           ++j) {
        const float a = coefficient[-j - lo_];
        if (a == 0.0f) continue;
        Term term;
        term.window = k;
        term.offset = j;
        term.a = a;
        term.first_entry = static_cast<int>(entries_.size());
        for (int l = 0; l < band_width_; ++l) {
          const float c = coefficient[l - j - lo_];
          if (c != 0.0f) entries_.push_back({l, c});
        }
        term.end_entry = static_cast<int>(entries_.size());
        terms_.push_back(term);
      }
    }
  }

  void Accumulate(int d, MatrixView* band, float* wum) {
    const int first = d - d % kLanes;
    if (first != block_first_) ComputeBlock(first);
    const int lane = d - first;
    const int w = row_width_;
    for (int t = 0; t < num_frames_; ++t) {
      const float* row =
          block_band_.data() + static_cast<size_t>(t) * w * kLanes + lane;
      float* out = band->data + static_cast<size_t>(t) * band->stride;
      for (int l = 0; l < w; ++l) out[l] = row[l * kLanes];
      wum[t] = block_wum_[static_cast<size_t>(t) * kLanes + lane];
    }
  }

 private:
  // One window coefficient a = coef[k][-j] that is not zero, applied to
  // frame t + j, with the band entries (l, coef[k][l - j]) it adds to.
  struct Term {
    int window = 0;  // k
    int offset = 0;  // j
    float a = 0.0f;
    int first_entry = 0;
    int end_entry = 0;
  };
  struct Entry {
    int l;
    float c;
  };

  // The statistics of window k of the block's lanes at frame u.
  const float* BlockMeans(int u, int k) const {
    return block_means_.data() +
           (static_cast<size_t>(u) * windows_.count + k) * kLanes;
  }
  const float* BlockPrecisions(int u, int k) const {
    return block_precisions_.data() +
           (static_cast<size_t>(u) * windows_.count + k) * kLanes;
  }

  // The equations of dimensions first .. first + kLanes - 1 (lanes past
  // the last dimension see zero statistics).
  void ComputeBlock(int first) {
    block_first_ = first;
    const int n = num_frames_;
    const int count = windows_.count;
    const int lanes = std::min(kLanes, static_cast<int>(static_dim_ - first));
    // Every value is written below (the rows by EdgeRow and InnerRow).
    const size_t inputs = static_cast<size_t>(n) * count * kLanes;
    block_means_.resize(inputs);
    block_precisions_.resize(inputs);
    for (int u = 0; u < n; ++u) {
      for (int k = 0; k < count; ++k) {
        const size_t at = (static_cast<size_t>(u) * count + k) * kLanes;
        const size_t column = static_cast<size_t>(k) * static_dim_ + first;
        const MatrixView& means = stream_.work.means;
        const MatrixView& precisions = stream_.work.inverse_variances;
        std::memcpy(&block_means_[at],
                    means.data + static_cast<size_t>(u) * means.stride + column,
                    lanes * sizeof(float));
        std::memcpy(&block_precisions_[at],
                    precisions.data +
                        static_cast<size_t>(u) * precisions.stride + column,
                    lanes * sizeof(float));
        for (int lane = lanes; lane < kLanes; ++lane) {
          block_means_[at + lane] = 0.0f;
          block_precisions_[at + lane] = 0.0f;
        }
      }
    }
    block_band_.resize(static_cast<size_t>(n) * row_width_ * kLanes);
    block_wum_.resize(static_cast<size_t>(n) * kLanes);
    for (int t = 0; t < first_inner_; ++t) EdgeRow(t);
    for (int t = first_inner_; t < last_inner_; ++t) InnerRow(t);
    for (int t = last_inner_; t < n; ++t) EdgeRow(t);
  }

  // Band row t and wum[t] of the block, for any frame.
  void EdgeRow(int t) {
    float* __restrict row =
        block_band_.data() + static_cast<size_t>(t) * row_width_ * kLanes;
    float* __restrict sum = block_wum_.data() + static_cast<size_t>(t) * kLanes;
    std::fill(row, row + row_width_ * kLanes, 0.0f);
    std::fill(sum, sum + kLanes, 0.0f);
    const int width = std::min(band_width_, num_frames_ - t);
    for (int k = 0; k < windows_.count; ++k) {
      const float* coefficient = table_.data() + static_cast<size_t>(k) * span_;
      for (int j = -windows_.right_width(k); j <= -windows_.left_width(k);
           ++j) {
        const int u = t + j;
        if (u < 0 || u >= num_frames_) continue;
        const float a = coefficient[-j - lo_];
        if (a == 0.0f) continue;
        const float* __restrict means = BlockMeans(u, k);
        const float* __restrict precisions = BlockPrecisions(u, k);
        float b[kLanes];
        for (int lane = 0; lane < kLanes; ++lane)
          b[lane] = a * precisions[lane];
        for (int lane = 0; lane < kLanes; ++lane)
          sum[lane] += means[lane] * b[lane];
        for (int l = 0; l < width; ++l) {
          const float c = coefficient[l - j - lo_];
          if (c == 0.0f) continue;
          float* __restrict out = row + l * kLanes;
          for (int lane = 0; lane < kLanes; ++lane) out[lane] += c * b[lane];
        }
      }
    }
  }

  // The same for a frame whose windows and band row lie inside the
  // utterance, through the list of terms.
  void InnerRow(int t) {
    float* __restrict row =
        block_band_.data() + static_cast<size_t>(t) * row_width_ * kLanes;
    float* __restrict sum = block_wum_.data() + static_cast<size_t>(t) * kLanes;
    std::fill(row, row + row_width_ * kLanes, 0.0f);
    std::fill(sum, sum + kLanes, 0.0f);
    for (const Term& term : terms_) {
      const float* __restrict means = BlockMeans(t + term.offset, term.window);
      const float* __restrict precisions =
          BlockPrecisions(t + term.offset, term.window);
      const float a = term.a;
      float b[kLanes];
      for (int lane = 0; lane < kLanes; ++lane) b[lane] = a * precisions[lane];
      for (int lane = 0; lane < kLanes; ++lane)
        sum[lane] += means[lane] * b[lane];
      for (int e = term.first_entry; e < term.end_entry; ++e) {
        const float c = entries_[e].c;
        float* __restrict out = row + entries_[e].l * kLanes;
        for (int lane = 0; lane < kLanes; ++lane) out[lane] += c * b[lane];
      }
    }
  }

  const MlParameterStream& stream_;
  const DynamicWindow& windows_;
  const int num_frames_;
  const int band_width_;
  const int row_width_;
  const int static_dim_;
  int lo_ = 0;
  int span_ = 0;
  std::vector<float> table_;
  int first_inner_ = 0;
  int last_inner_ = 0;
  std::vector<Term> terms_;
  std::vector<Entry> entries_;
  // The block whose equations are held (-1: none yet).
  int block_first_ = -1;
  std::vector<float> block_means_;       // T x K x kLanes
  std::vector<float> block_precisions_;  // T x K x kLanes
  std::vector<float> block_band_;        // T x w x kLanes
  std::vector<float> block_wum_;         // T x kLanes
};

NormalEquations::NormalEquations(const MlParameterStream& stream)
    : plan_(new Plan(stream)) {}

NormalEquations::~NormalEquations() = default;

void NormalEquations::Accumulate(int d, MatrixView* band, float* wum) {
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
// r the rebuilt normal equations of the dimension; `scratch` holds
// (w + 1) T floats.
void IterateGv(MlParameterStream* stream, int d, float* scratch) {
  const int n = stream->num_frames;
  const int w = stream->band_width;
  const int num_windows = stream->windows->count;
  const MatrixView& band = stream->work.wuw;
  const float* r = stream->work.wum;
  float* direction = stream->work.solution;
  float* c = stream->gv.buffer;
  const float mu = stream->gv.mean[d];
  const float p = stream->gv.variance[d];
  // The band column by column (column i holds band(t, i) of every frame
  // t), read by every step.
  float* __restrict columns = scratch;
  const float* diagonal = columns;
  float* __restrict terms = scratch + static_cast<size_t>(w) * n;
  for (int i = 0; i < w; ++i) {
    for (int t = 0; t < n; ++t)
      columns[static_cast<size_t>(i) * n + t] = band(t, i);
  }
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
    // R c, with the bounds checked only in the first and last w - 1 rows;
    // the rows between take four frames at a time where SSE2 is there,
    // each lane adding its terms in the order of a single row.
    const int first_inner = std::min(w - 1, n);
    const int last_inner = std::max(n - (w - 1), first_inner);
    auto row = [&](int t) {
      float rc = diagonal[t] * c[t];
      for (int i = 1; i < w; ++i) {
        const float* column = columns + static_cast<size_t>(i) * n;
        if (t + i < n) rc += column[t] * c[t + i];
        if (i <= t) rc += column[t - i] * c[t - i];
      }
      direction[t] = rc;
    };
    for (int t = 0; t < first_inner; ++t) row(t);
    int inner = first_inner;
#ifdef __SSE2__
    for (; inner + 4 <= last_inner; inner += 4) {
      __m128 rc =
          _mm_mul_ps(_mm_loadu_ps(diagonal + inner), _mm_loadu_ps(c + inner));
      for (int i = 1; i < w; ++i) {
        const float* column = columns + static_cast<size_t>(i) * n;
        rc = _mm_add_ps(rc, _mm_mul_ps(_mm_loadu_ps(column + inner),
                                       _mm_loadu_ps(c + inner + i)));
        rc = _mm_add_ps(rc, _mm_mul_ps(_mm_loadu_ps(column + inner - i),
                                       _mm_loadu_ps(c + inner - i)));
      }
      _mm_storeu_ps(direction + inner, rc);
    }
#endif
    for (int t = inner; t < n; ++t) row(t);
    // Each frame's term of the HMM objective and its Newton direction, with
    // the frame's own arithmetic (four frames at a time where SSE2 is
    // there, each lane doing the same operations in the same precision);
    // the terms are then summed in frame order.
    const double wide_omega = omega;
    const double bracket_tail = (v - mu) * p * (n - 1.0);
    const double scale = -2.0 / (static_cast<double>(n) * n);
    int t = 0;
#ifdef __SSE2__
    const __m128 omega4 = _mm_set1_ps(omega);
    const __m128 gamma4 = _mm_set1_ps(gamma);
    const __m128 m4 = _mm_set1_ps(m);
    const __m128d wide_omega2 = _mm_set1_pd(wide_omega);
    const __m128d half2 = _mm_set1_pd(0.5);
    const __m128d two2 = _mm_set1_pd(2.0);
    const __m128d one2 = _mm_set1_pd(1.0);
    const __m128d p2 = _mm_set1_pd(p);
    const __m128d tail2 = _mm_set1_pd(bracket_tail);
    const __m128d scale2 = _mm_set1_pd(scale);
    // Floats 0, 1 and 2, 3 of x as doubles, and back.
    const auto low = [](__m128 x) { return _mm_cvtps_pd(x); };
    const auto high = [](__m128 x) {
      return _mm_cvtps_pd(_mm_movehl_ps(x, x));
    };
    const auto narrow = [](__m128d lo, __m128d hi) {
      return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
    };
    for (; t + 4 <= n; t += 4) {
      const __m128 rc = _mm_loadu_ps(direction + t);
      const __m128 ct = _mm_loadu_ps(c + t);
      const __m128 rt = _mm_loadu_ps(r + t);
      // omega * c * (r - 0.5 * rc) in double.
      const auto term = [&](__m128d c2, __m128d r2, __m128d rc2) {
        return _mm_mul_pd(_mm_mul_pd(wide_omega2, c2),
                          _mm_sub_pd(r2, _mm_mul_pd(half2, rc2)));
      };
      _mm_storeu_ps(terms + t, narrow(term(low(ct), low(rt), low(rc)),
                                      term(high(ct), high(rt), high(rc))));
      const __m128 centred = _mm_sub_ps(ct, m4);
      const __m128 g = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(rt, rc), omega4),
                                  _mm_mul_ps(centred, gamma4));
      // 2 * (c - m)^2 * p + tail, scaled, in double.
      const auto bracket = [&](__m128d x) {
        return _mm_mul_pd(
            _mm_add_pd(_mm_mul_pd(_mm_mul_pd(_mm_mul_pd(two2, x), x), p2),
                       tail2),
            scale2);
      };
      const __m128 h =
          _mm_sub_ps(narrow(bracket(low(centred)), bracket(high(centred))),
                     _mm_mul_ps(_mm_loadu_ps(diagonal + t), omega4));
      const __m128 step_t =
          narrow(_mm_mul_pd(low(g), _mm_div_pd(one2, low(h))),
                 _mm_mul_pd(high(g), _mm_div_pd(one2, high(h))));
      _mm_storeu_ps(direction + t,
                    _mm_and_ps(_mm_cmpneq_ps(h, _mm_setzero_ps()), step_t));
    }
#endif
    for (; t < n; ++t) {
      const float rc = direction[t];
      const float ct = c[t];
      const float rt = r[t];
      terms[t] = static_cast<float>(wide_omega * ct * (rt - 0.5 * rc));
      const float centred = ct - m;
      const float g = (rt - rc) * omega + centred * gamma;
      const double bracket = 2.0 * centred * centred * p + bracket_tail;
      const float h = static_cast<float>(bracket * scale) - diagonal[t] * omega;
      direction[t] = h != 0.0f ? static_cast<float>(g * (1.0 / h)) : 0.0f;
    }
    float hmm_objective = 0.0f;
    for (int t = 0; t < n; ++t) hmm_objective += terms[t];
    const float objective = static_cast<float>(-hmm_objective - gv_objective);
    if (previous < objective) {
      step *= 0.5f;
    } else if (objective < previous) {
      step *= 1.2f;
    }
    int u = 0;
#ifdef __SSE2__
    const __m128 step4 = _mm_set1_ps(step);
    for (; u + 4 <= n; u += 4) {
      _mm_storeu_ps(c + u,
                    _mm_add_ps(_mm_loadu_ps(c + u),
                               _mm_mul_ps(step4, _mm_loadu_ps(direction + u))));
    }
#endif
    for (; u < n; ++u) c[u] += step * direction[u];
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
  // Each window ties frames as far apart as its span, which for a window
  // of an even width is its left reach: the band holds the larger reach on
  // either side.
  band_width = vector_size == static_size || windows == nullptr
                   ? 1
                   : 2 * std::max<int>(windows->maximum_width,
                                       -windows->smallest_left_width) +
                         1;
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

namespace {

// Row t of the factorisation, where the left = min(t, w - 1) rows above and
// the right = min(w - 1, n - 1 - t) entries to the right take part. The
// rows away from both ends call it with constant bounds for the common
// width of three, which the compiler unrolls.
inline bool FactoriseRow(MatrixView* band, int t, int w, int left, int right) {
  MatrixView& a = *band;
  for (int i = 1; i <= left; ++i) {
    a(t, 0) -= a(t - i, i) * a(t - i, i) * a(t - i, 0);
  }
  if (a(t, 0) <= 0.0f) {
    KELVO_LOG_ERROR("Matrix not positive definite (%f <= 0.0)",
                    static_cast<double>(a(t, 0)));
    return false;
  }
  for (int i = 1; i <= right; ++i) {
    for (int j = 1; j <= std::min(left, w - 1 - i); ++j) {
      a(t, i) -= a(t - j, j) * a(t - j, i + j) * a(t - j, 0);
    }
    a(t, i) /= a(t, 0);
  }
  return true;
}

inline void ForwardRow(const MatrixView& band, const float* b, int t, int left,
                       float* g) {
  float value = b[t];
  for (int i = 1; i <= left; ++i) value -= band(t - i, i) * g[t - i];
  g[t] = value;
}

inline void BackRow(const MatrixView& band, const float* g, int t, int right,
                    float* c) {
  float value = g[t] / band(t, 0);
  for (int i = 1; i <= right; ++i) value -= band(t, i) * c[t + i];
  c[t] = value;
}

// The rows t with t >= w - 1 and t + w - 1 < n: [*first, *last).
void InnerRows(int n, int w, int* first, int* last) {
  *first = std::min(w - 1, n);
  *last = std::max(n - (w - 1), *first);
}

}  // namespace

bool BandLdlDecompose(int n, int w, MatrixView* band) {
  if (w < 1) {
    KELVO_LOG_ERROR("bad band diagonal width (%d)", w);
    return false;
  }
  if (n < 1) return true;
  int first = 0;
  int last = 0;
  InnerRows(n, w, &first, &last);
  auto edge = [&](int t) {
    return FactoriseRow(band, t, w, std::min(t, w - 1),
                        std::min(w - 1, n - 1 - t));
  };
  for (int t = 0; t < first; ++t) {
    if (!edge(t)) return false;
  }
  if (w == 3) {
    for (int t = first; t < last; ++t) {
      if (!FactoriseRow(band, t, 3, 2, 2)) return false;
    }
  } else {
    for (int t = first; t < last; ++t) {
      if (!FactoriseRow(band, t, w, w - 1, w - 1)) return false;
    }
  }
  for (int t = last; t < n; ++t) {
    if (!edge(t)) return false;
  }
  return true;
}

void BandForwardSubstitute(const MatrixView& band, const float* b, int n, int w,
                           float* g) {
  int first = 0;
  int last = 0;
  InnerRows(n, std::max(w, 1), &first, &last);
  for (int t = 0; t < first; ++t) ForwardRow(band, b, t, std::min(t, w - 1), g);
  if (w == 3) {
    for (int t = first; t < last; ++t) ForwardRow(band, b, t, 2, g);
  } else {
    for (int t = first; t < last; ++t) ForwardRow(band, b, t, w - 1, g);
  }
  for (int t = last; t < n; ++t) ForwardRow(band, b, t, std::min(t, w - 1), g);
}

void BandBackSubstitute(const MatrixView& band, const float* g, int n, int w,
                        float* c) {
  int first = 0;
  int last = 0;
  InnerRows(n, std::max(w, 1), &first, &last);
  auto right = [&](int t) { return std::min(w - 1, n - 1 - t); };
  for (int t = n - 1; t >= last; --t) BackRow(band, g, t, right(t), c);
  if (w == 3) {
    for (int t = last - 1; t >= first; --t) BackRow(band, g, t, 2, c);
  } else {
    for (int t = last - 1; t >= first; --t) BackRow(band, g, t, w - 1, c);
  }
  for (int t = first - 1; t >= 0; --t) BackRow(band, g, t, right(t), c);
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
  NormalEquations equations(*stream);
  // Each dimension's trajectory is made in a column of its own and stored
  // in the frame-major output once all are done.
  // Each dimension's column is written whole before it is read.
  std::unique_ptr<float[]> trajectories(
      new float[static_cast<size_t>(n) * m_dim]);
  std::vector<float> gv_scratch;
  if (use_gv && stream->gv.buffer != nullptr && stream->gv.max_steps != 0) {
    gv_scratch.resize((static_cast<size_t>(w) + 1) * n);
  }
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
      IterateGv(stream, d, gv_scratch.data());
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
  // In blocks of frames, so that each column is read a cache line at a
  // time.
  constexpr int kBlock = 16;
  for (int first = 0; first < n; first += kBlock) {
    const int last = std::min(n, first + kBlock);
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
  NormalEquations equations(*stream);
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
