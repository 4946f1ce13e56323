#include "zovoru/kelvo/engine/hmm/dsp/mlsa_vocoder.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// Row 5 of the Pade approximant coefficients of exp.
const float kPade5[MlsaVocoder::kPadeOrder + 1] = {
    1.0f, 0.4999391f, 0.1107098f, 0.01369984f, 0.0009564853f, 0.00003041721f};

// The MLSA filter's delay lines run the five Pade stages side by side in
// vector lanes: tap j of stage s sits at lines[j * kLanes + s], lanes 5..7
// stay zero.
constexpr int kPadeOrder = MlsaVocoder::kPadeOrder;
constexpr int kLanes = 8;
static_assert(kPadeOrder < kLanes, "one lane per Pade stage");

// The MLSA state: the first section's v[0..P] and w[0..P], the delay lines
// of m + 2 taps, the section signals q[0..P] padded to two vectors (q[0..7]
// is read and q[1..8] written as one).
constexpr int kFirstSectionSize = 2 * (kPadeOrder + 1);
size_t MlsaStateSize(int m) {
  return kFirstSectionSize + static_cast<size_t>(m + 2) * kLanes + 2 * kLanes;
}

// Coefficient count of order m rounded up to whole vectors.
size_t PaddedCount(int m) {
  return (static_cast<size_t>(m) + kLanes) / kLanes * kLanes;
}

// c[i] += increment[i] for i < n, four at a time.
void AddIncrements(const float* increment, int n, float* c) {
  typedef float Quad __attribute__((vector_size(4 * sizeof(float))));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    Quad value, step;
    std::memcpy(&value, c + i, sizeof(value));
    std::memcpy(&step, increment + i, sizeof(step));
    value += step;
    std::memcpy(c + i, &value, sizeof(value));
  }
  for (; i < n; ++i) c[i] += increment[i];
}

// One frame of the MLSA path: gain, filter and coefficient interpolation.
struct MlsaFrame {
  // c[0..m] and zeros up to PaddedCount(m), moved on by one increment per
  // sample.
  float* c;
  const float* increment;  // per-sample increments of c, zeros after m
  float* state;            // MlsaStateSize(m) floats
  int m;
  float alpha;
  const float* excitation;
  int count;  // samples
  float output_gain;
  bool apply_gain;
  float* output;  // count filter outputs
};

// The pieces of the filter that are scalar, shared by the vector codes.

// The input samples with their gain exp(c[0]) into the output, c[0] moving
// as the filter moves it.
inline void GainedInput(const MlsaFrame& f) {
  float c0 = f.c[0];
  for (int n = 0; n < f.count; ++n) {
    float x = f.excitation[n];
    if (x != 0.0f && f.apply_gain) x = x * std::exp(c0) * f.output_gain;
    f.output[n] = x;
    c0 += f.increment[0];
  }
}

// The signs of the Pade terms fed back to the input: + for odd stages.
constexpr float kSign[kPadeOrder + 1] = {0.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f};

// The first section of one sample: the first-order term c1 with the delays
// v[0..P] and w[0..P]. Returns its output.
__attribute__((always_inline)) inline float FirstSection(float x, float c1,
                                                         float alpha, float* v,
                                                         float* w) {
  const float aa = 1 - alpha * alpha;
  float out = 0.0f;
#pragma GCC unroll 5
  for (int i = kPadeOrder; i >= 1; --i) {
    v[i] = aa * w[i - 1] + alpha * v[i];
    w[i] = v[i] * c1;
    const float t = w[i] * kPade5[i];
    x += kSign[i] * t;
    out += t;
  }
  w[0] = x;
  return out + x;
}

// The second section's output from its input x and the stage outputs
// q[1..P]; q[0] becomes the new input. The next sample waits for q[0], so
// the terms are summed as a tree rather than one after another.
__attribute__((always_inline)) inline float CombineStages(float x, float* q) {
  static_assert(kPadeOrder == 5, "five stage terms");
  const float t1 = q[1] * kPade5[1];
  const float t2 = q[2] * kPade5[2];
  const float t3 = q[3] * kPade5[3];
  const float t4 = q[4] * kPade5[4];
  const float t5 = q[5] * kPade5[5];
  x = ((t5 - t4) + (t3 - t2)) + (t1 + x);
  q[0] = x;
  return (((t5 + t4) + (t3 + t2)) + t1) + x;
}

// Along a delay line the update u[j] = e[j] + a (e[j+1] - u[j-1]) is a
// first-order recursion u[j] = g[j] - a u[j-1], g[j] = e[j] + a e[j+1].
// Both vector codes take it four taps at a time (k = 0..3):
//   h[0] = g[j],  h[k] = g[j+k] - a h[k-1],
//   u[j+k] = h[k] + (-a)^(k+1) u[j-1],
// where the h do not wait for u[j-1]: from block to block the chain is one
// multiply-add per four taps. The last one to three taps go two, then one
// at a time. The line moves on by one tap as it goes: e[j] = u[j-1]. The
// sums are rounded in another order than the plain recursion; the 16-bit
// output stays within one step of it.

// The portable code: the 8 lanes as two SSE2 vectors of 4.
typedef float Quad __attribute__((vector_size(4 * sizeof(float))));
typedef float UnalignedQuad __attribute__((vector_size(4 * sizeof(float)),
                                           aligned(alignof(float)), may_alias));

struct Lanes {
  Quad low, high;
};

inline Lanes LoadLanes(const float* p) {
  return {*reinterpret_cast<const UnalignedQuad*>(p),
          *reinterpret_cast<const UnalignedQuad*>(p + 4)};
}
inline void StoreLanes(float* p, const Lanes& v) {
  *reinterpret_cast<UnalignedQuad*>(p) = v.low;
  *reinterpret_cast<UnalignedQuad*>(p + 4) = v.high;
}
inline Lanes operator+(const Lanes& a, const Lanes& b) {
  return {a.low + b.low, a.high + b.high};
}
inline Lanes operator*(const Lanes& a, const Lanes& b) {
  return {a.low * b.low, a.high * b.high};
}
inline Lanes operator*(float s, const Lanes& a) {
  return {s * a.low, s * a.high};
}

void RunMlsaFramePortable(const MlsaFrame& f) {
  float* const c = f.c;
  const float* const increment = f.increment;
  const int m = f.m;
  const size_t padded = PaddedCount(m);
  float* const output = f.output;
  const float alpha = f.alpha;
  const float aa = 1 - alpha * alpha;
  const float a1 = -alpha;
  const float a2 = a1 * a1;
  const float a3 = a2 * a1;
  const float a4 = a3 * a1;
  const Lanes stage_mask = {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}};
  const Lanes zero = {};
  float* const lines = f.state + kFirstSectionSize;
  float* const q = lines + static_cast<size_t>(m + 2) * kLanes;
  GainedInput(f);
  float v[kPadeOrder + 1], w[kPadeOrder + 1];
  std::copy(f.state, f.state + kPadeOrder + 1, v);
  std::copy(f.state + kPadeOrder + 1, f.state + kFirstSectionSize, w);
  for (int n = 0; n < f.count; ++n) {
    const float x = FirstSection(output[n], c[1], alpha, v, w);
    // Tap 0 takes the stage inputs, tap 1 their first-order warp.
    const Lanes input = LoadLanes(q) * stage_mask;
    StoreLanes(lines, input);
    Lanes previous = aa * input + alpha * LoadLanes(lines + kLanes);  // u[j-1]
    StoreLanes(lines + kLanes, previous);
    Lanes current = zero;  // e[j] before this sample
    if (m >= 2) current = LoadLanes(lines + 2 * kLanes);
    Lanes y0 = zero, y1 = zero;
    int j = 2;
    for (; j + 3 <= m; j += 4) {
      float* tap = lines + static_cast<size_t>(j) * kLanes;
      const Lanes e1 = LoadLanes(tap + kLanes);
      const Lanes e2 = LoadLanes(tap + 2 * kLanes);
      const Lanes e3 = LoadLanes(tap + 3 * kLanes);
      const Lanes e4 = LoadLanes(tap + 4 * kLanes);
      const Lanes h0 = current + alpha * e1;
      const Lanes h1 = (e1 + alpha * e2) + a1 * h0;
      const Lanes h2 = (e2 + alpha * e3) + a1 * h1;
      const Lanes h3 = (e3 + alpha * e4) + a1 * h2;
      const Lanes u0 = h0 + a1 * previous;
      const Lanes u1 = h1 + a2 * previous;
      const Lanes u2 = h2 + a3 * previous;
      const Lanes u3 = h3 + a4 * previous;
      y0 = y0 + c[j] * u0;
      y1 = y1 + c[j + 1] * u1;
      y0 = y0 + c[j + 2] * u2;
      y1 = y1 + c[j + 3] * u3;
      StoreLanes(tap, previous);
      StoreLanes(tap + kLanes, u0);
      StoreLanes(tap + 2 * kLanes, u1);
      StoreLanes(tap + 3 * kLanes, u2);
      previous = u3;
      current = e4;
    }
    if (j + 1 <= m) {
      float* tap = lines + static_cast<size_t>(j) * kLanes;
      const Lanes e1 = LoadLanes(tap + kLanes);
      const Lanes e2 = LoadLanes(tap + 2 * kLanes);
      const Lanes h0 = current + alpha * e1;
      const Lanes h1 = (e1 + alpha * e2) + a1 * h0;
      const Lanes u0 = h0 + a1 * previous;
      const Lanes u1 = h1 + a2 * previous;
      y0 = y0 + c[j] * u0;
      y1 = y1 + c[j + 1] * u1;
      StoreLanes(tap, previous);
      StoreLanes(tap + kLanes, u0);
      previous = u1;
      current = e2;
      j += 2;
    }
    if (j <= m) {
      float* tap = lines + static_cast<size_t>(j) * kLanes;
      const Lanes u0 =
          (current + alpha * LoadLanes(tap + kLanes)) + a1 * previous;
      y0 = y0 + c[j] * u0;
      StoreLanes(tap, previous);
      previous = u0;
    }
    if (m >= 1)
      StoreLanes(lines + static_cast<size_t>(m + 1) * kLanes, previous);
    // The stages' outputs become q[1..P] (lanes 5..7 are zero).
    StoreLanes(q + 1, y0 + y1);
    output[n] = CombineStages(x, q);
    // The coefficients move on by one step.
    for (size_t i = 0; i < padded; i += kLanes) {
      StoreLanes(c + i, LoadLanes(c + i) + LoadLanes(increment + i));
    }
  }
  std::copy(v, v + kPadeOrder + 1, f.state);
  std::copy(w, w + kPadeOrder + 1, f.state + kPadeOrder + 1);
}

// The AVX2 code: the same steps with every multiply-add fused.
__attribute__((target("avx2,fma"))) void RunMlsaFrameAvx2(const MlsaFrame& f) {
  float* const c = f.c;
  const float* const increment = f.increment;
  const int m = f.m;
  const size_t padded = PaddedCount(m);
  float* const output = f.output;
  const float alpha = f.alpha;
  const float a1 = -alpha;
  const float a2 = a1 * a1;
  const float a3 = a2 * a1;
  const __m256 alphas = _mm256_set1_ps(alpha);
  const __m256 aas = _mm256_set1_ps(1 - alpha * alpha);
  const __m256 a1s = _mm256_set1_ps(a1);
  const __m256 a2s = _mm256_set1_ps(a2);
  const __m256 a3s = _mm256_set1_ps(a3);
  const __m256 a4s = _mm256_set1_ps(a3 * a1);
  const __m256 stage_mask =
      _mm256_setr_ps(1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
  float* const lines = f.state + kFirstSectionSize;
  float* const q = lines + static_cast<size_t>(m + 2) * kLanes;
  // Lane k takes lane k - 1; lanes 5..7 take lane 7, which stays zero.
  const __m256i shift_up = _mm256_setr_epi32(7, 0, 1, 2, 3, 7, 7, 7);
  GainedInput(f);
  float v[kPadeOrder + 1], w[kPadeOrder + 1];
  std::copy(f.state, f.state + kPadeOrder + 1, v);
  std::copy(f.state + kPadeOrder + 1, f.state + kFirstSectionSize, w);
  __m256 input = _mm256_mul_ps(_mm256_loadu_ps(q), stage_mask);
  for (int n = 0; n < f.count; ++n) {
    const float x = FirstSection(output[n], c[1], alpha, v, w);
    _mm256_storeu_ps(lines, input);
    __m256 previous = _mm256_fmadd_ps(alphas, _mm256_loadu_ps(lines + kLanes),
                                      _mm256_mul_ps(aas, input));
    _mm256_storeu_ps(lines + kLanes, previous);
    __m256 current = _mm256_setzero_ps();
    if (m >= 2) current = _mm256_loadu_ps(lines + 2 * kLanes);
    __m256 y0 = _mm256_setzero_ps(), y1 = y0, y2 = y0, y3 = y0;
    int j = 2;
    for (; j + 3 <= m; j += 4) {
      float* tap = lines + static_cast<size_t>(j) * kLanes;
      const __m256 e1 = _mm256_loadu_ps(tap + kLanes);
      const __m256 e2 = _mm256_loadu_ps(tap + 2 * kLanes);
      const __m256 e3 = _mm256_loadu_ps(tap + 3 * kLanes);
      const __m256 e4 = _mm256_loadu_ps(tap + 4 * kLanes);
      const __m256 h0 = _mm256_fmadd_ps(alphas, e1, current);
      const __m256 h1 =
          _mm256_fmadd_ps(a1s, h0, _mm256_fmadd_ps(alphas, e2, e1));
      const __m256 h2 =
          _mm256_fmadd_ps(a1s, h1, _mm256_fmadd_ps(alphas, e3, e2));
      const __m256 h3 =
          _mm256_fmadd_ps(a1s, h2, _mm256_fmadd_ps(alphas, e4, e3));
      const __m256 u0 = _mm256_fmadd_ps(a1s, previous, h0);
      const __m256 u1 = _mm256_fmadd_ps(a2s, previous, h1);
      const __m256 u2 = _mm256_fmadd_ps(a3s, previous, h2);
      const __m256 u3 = _mm256_fmadd_ps(a4s, previous, h3);
      y0 = _mm256_fmadd_ps(u0, _mm256_broadcast_ss(c + j), y0);
      y1 = _mm256_fmadd_ps(u1, _mm256_broadcast_ss(c + j + 1), y1);
      y2 = _mm256_fmadd_ps(u2, _mm256_broadcast_ss(c + j + 2), y2);
      y3 = _mm256_fmadd_ps(u3, _mm256_broadcast_ss(c + j + 3), y3);
      _mm256_storeu_ps(tap, previous);
      _mm256_storeu_ps(tap + kLanes, u0);
      _mm256_storeu_ps(tap + 2 * kLanes, u1);
      _mm256_storeu_ps(tap + 3 * kLanes, u2);
      previous = u3;
      current = e4;
    }
    if (j + 1 <= m) {
      float* tap = lines + static_cast<size_t>(j) * kLanes;
      const __m256 e1 = _mm256_loadu_ps(tap + kLanes);
      const __m256 e2 = _mm256_loadu_ps(tap + 2 * kLanes);
      const __m256 h0 = _mm256_fmadd_ps(alphas, e1, current);
      const __m256 h1 =
          _mm256_fmadd_ps(a1s, h0, _mm256_fmadd_ps(alphas, e2, e1));
      const __m256 u0 = _mm256_fmadd_ps(a1s, previous, h0);
      const __m256 u1 = _mm256_fmadd_ps(a2s, previous, h1);
      y0 = _mm256_fmadd_ps(u0, _mm256_broadcast_ss(c + j), y0);
      y1 = _mm256_fmadd_ps(u1, _mm256_broadcast_ss(c + j + 1), y1);
      _mm256_storeu_ps(tap, previous);
      _mm256_storeu_ps(tap + kLanes, u0);
      previous = u1;
      current = e2;
      j += 2;
    }
    if (j <= m) {
      float* tap = lines + static_cast<size_t>(j) * kLanes;
      const __m256 u0 = _mm256_fmadd_ps(
          a1s, previous,
          _mm256_fmadd_ps(alphas, _mm256_loadu_ps(tap + kLanes), current));
      y2 = _mm256_fmadd_ps(u0, _mm256_broadcast_ss(c + j), y2);
      _mm256_storeu_ps(tap, previous);
      previous = u0;
    }
    if (m >= 1) {
      _mm256_storeu_ps(lines + static_cast<size_t>(m + 1) * kLanes, previous);
    }
    const __m256 y =
        _mm256_add_ps(_mm256_add_ps(y0, y1), _mm256_add_ps(y2, y3));
    _mm256_storeu_ps(q + 1, y);
    output[n] = CombineStages(x, q);
    // The next stage inputs q[0..P] straight from the registers: q[0] and
    // the stage outputs moved up one lane.
    input = _mm256_blend_ps(_mm256_permutevar8x32_ps(y, shift_up),
                            _mm256_set1_ps(q[0]), 1);
    for (size_t i = 0; i < padded; i += kLanes) {
      _mm256_storeu_ps(c + i, _mm256_add_ps(_mm256_loadu_ps(c + i),
                                            _mm256_loadu_ps(increment + i)));
    }
  }
  std::copy(v, v + kPadeOrder + 1, f.state);
  std::copy(w, w + kPadeOrder + 1, f.state + kPadeOrder + 1);
}

}  // namespace

bool MlsaVocoder::FilterPathSupported(FilterPath path) {
  if (path == FilterPath::kAvx2) {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }
  return true;
}

bool MlsaVocoder::set_filter_path(FilterPath path) {
  if (!FilterPathSupported(path)) return false;
  filter_path_ = path;
  return true;
}

// c, cc and cinc of order + 1 floats each, then the filter state.
size_t MlsaVocoder::BufferSize(int order) const {
  if (!uses_mglsa_)
    return 3 * static_cast<size_t>(order + 1) + MlsaStateSize(order);
  return static_cast<size_t>(order + 1) * stage_ + 3 * order + 3;
}

bool MlsaVocoder::Initialize(const SynthesisControlParams& params, int order,
                             int sample_rate, int frame_period, int stage,
                             bool cepstral) {
  frame_period_ = frame_period;
  order_ = std::max(order, 0);
  sample_rate_ = static_cast<float>(sample_rate);
  stage_ = stage;
  uses_mglsa_ = stage != 0;
  gamma_ = params.gamma;
  uses_lattice_ = cepstral && stage == 0 && params.mcep_wlf;
  if (uses_lattice_) {
    lattice_.Initialize(params.wlf_filter_order,
                        params.wlf_conversion_fft_order);
  }
  buffer_.assign(BufferSize(order_), 0.0f);
  frame_output_.assign(std::max(frame_period, 0), 0.0f);
  frame_coefficients_.assign(2 * PaddedCount(order_), 0.0f);
  placed_ = false;
  placed_order_ = -1;
  work_ = CepstralWorkBuffers();
  scale_list = nullptr;
  scaler.reset();
  if (stage != 0) {
    converter_.use_fixed_point = params.fast_lsp2lpc;
    if (params.fast_lsp2lpc && order_ > kMaxFixedPointOrder) {
      KELVO_LOG(LogWarn,
                "Fixed point LSP conversion cannot be used for static order "
                "of %d. Switching to floating point.",
                (order_ + 1) / 3);
      converter_.use_fixed_point = false;
    }
  }
  if (!equalizer_.Initialize(sample_rate_)) {
    KELVO_LOG(LogError,
              "error during equalizer initialization: sampling rate = %d",
              sample_rate);
    return false;
  }
  if (!compressor_.Initialize(params.dynamic_range_compression_type,
                              params.output_gain, sample_rate_)) {
    KELVO_LOG(LogError,
              "error during compressor initialization: algorithm = `%s`, "
              "gain = %f, sampling rate = %d",
              params.dynamic_range_compression_type.c_str(), params.output_gain,
              sample_rate);
    return false;
  }
  initialized_ = true;
  return true;
}

bool MlsaVocoder::InitializeFromParams(const SynthesisControlParams& params,
                                       int order, bool cepstral) {
  return Initialize(params, order, params.sample_rate, params.frame_period,
                    params.stage, cepstral);
}

void MlsaVocoder::Place(int m) {
  c_ = buffer_.data();
  cc_ = c_ + m + 1;
  cinc_ = cc_ + m + 1;
  d_ = cinc_ + m + 1;
  placed_ = true;
  placed_order_ = m;
}

void MlsaVocoder::ApplySpectralShaping(int m, float* c) {
  if (scaler == nullptr || scale_list == nullptr) return;
  if (frame_index < 0 ||
      static_cast<size_t>(frame_index) + 1 >= scale_list->size()) {
    return;
  }
  scaler->ScaleFrame(m + 1, (*scale_list)[frame_index + 1], c, &scale_history);
}

bool MlsaVocoder::ComputeTarget(const SynthesisControlParams& params, float* x,
                                int m, float* destination) {
  const float alpha = params.alpha;
  if (!uses_mglsa_) {
    ApplySpectralShaping(m, x);
    McepToMlsaCoefficients(alpha, x, destination, m);
    float ratio = 0;
    PostfilterMcep(params.postfilter_coef, alpha, &work_, destination, m,
                   &ratio);
    return true;
  }
  StabilizeLsp(1e-4f, x + 1, m);
  if (!LSPPostfilter(params.postfilter_coef, x, x, params.num_pf_iter, m)) {
    KELVO_LOG(LogError, "Failed to perform LSP postfiltering.");
    return false;
  }
  LspToMelGeneralizedCepstrum(x, destination, m, &converter_, gamma_, stage_);
  ApplySpectralShaping(m, destination);
  McepToMlsaCoefficients(alpha, destination, destination, m);
  NormalizeGeneralizedCepstrum(gamma_, destination, destination, m);
  for (int i = 1; i <= m; ++i) destination[i] *= gamma_;
  return true;
}

bool MlsaVocoder::SetFrameCoefficients(const SynthesisControlParams& params,
                                       float* x, int m) {
  if (!initialized_ || m < 0 || m > order_) {
    KELVO_LOG(LogError,
              "Vocoder not initialized for spectral order %d (order %d)", m,
              order_);
    return false;
  }
  if (!placed_ || placed_order_ != m) Place(m);
  if (uses_lattice_) {
    // The lattice starts from the postfiltered mel-cepstrum, as every later
    // frame does, with the output gain the frames apply.
    std::copy(x, x + m + 1, c_);
    float ratio = 0;
    PostfilterMcep(params.postfilter_coef, params.alpha, &work_, c_, m, &ratio);
    lattice_.previous_gain =
        lattice_.SetCoefficients(c_, m) * params.output_gain;
    std::copy(lattice_.target(), lattice_.target() + lattice_.order(),
              lattice_.current());
    return true;
  }
  return ComputeTarget(params, x, m, c_);
}

float MlsaVocoder::MglsaFilter(float x, const float* c, int m, float alpha) {
  const float aa = 1 - alpha * alpha;
  for (int k = 0; k < stage_; ++k) {
    float* e = d_ + k * (m + 1);
    float y = e[0] * c[1];
    for (int j = 1; j < m; ++j) {
      e[j] += alpha * (e[j + 1] - e[j - 1]);
      y += e[j] * c[j + 1];
    }
    x -= y;
    for (int j = m; j >= 1; --j) e[j] = e[j - 1];
    e[0] = alpha * e[0] + aa * x;
  }
  return x;
}

float MlsaVocoder::LatticeStep(float x, float alpha) {
  const int n = lattice_.order();
  const float* k = lattice_.current();
  float* s = lattice_.state();
  // The lattice output is affine in the trial output y: run it for y = 0
  // and y = 1 to find the y that reproduces x.
  auto run = [&](double y, bool store) {
    double f = y;
    double s0 = y + alpha * s[0];
    double t = s[0] - alpha * s0;
    if (store) s[0] = static_cast<float>(s0);
    for (int i = 1; i < n; ++i) {
      const double u = t + k[i - 1] * f;
      f = f + k[i - 1] * t;
      const double si = u + alpha * s[i];
      t = s[i] - alpha * si;
      if (store) s[i] = static_cast<float>(si);
    }
    return f + k[n - 1] * t;
  };
  const double q = run(0.0, false);
  const double p = run(1.0, false) - q;
  const double y = p != 0.0 ? (x - q) / p : 0.0;
  run(y, true);
  return static_cast<float>(y);
}

// Inlined into the per-sample loops: a call per sample costs as much as
// the work.
__attribute__((always_inline)) inline int16 MlsaVocoder::FinishSample(
    const SynthesisControlParams& params, float y) {
  if (params.apply_low_shelf_equalizer) y = equalizer_.ProcessSample(y);
  y = compressor_.ProcessSample(y);
  if (std::isnan(y)) return 0;
  y = ClipToShortRange(y);
  return static_cast<int16>(y);
}

bool MlsaVocoder::SynthesizeInto(const SynthesisControlParams& params, float* x,
                                 int m, int16* output, const float* excitation,
                                 bool apply_gain) {
  if (!placed_ || placed_order_ != m) {
    KELVO_LOG(LogError, "Frame coefficients of order %d were not set", m);
    return false;
  }
  const int fprd = frame_period_;
  const float alpha = params.alpha;
  if (uses_lattice_) {
    std::copy(x, x + m + 1, cc_);
    float ratio = 0;
    PostfilterMcep(params.postfilter_coef, alpha, &work_, cc_, m, &ratio);
    float new_gain = lattice_.SetCoefficients(cc_, m);
    if (apply_gain) new_gain *= params.output_gain;
    const int n = lattice_.order();
    for (int i = 0; i < n; ++i) {
      lattice_.increments()[i] =
          (lattice_.target()[i] - lattice_.current()[i]) / fprd;
    }
    const double gain_increment =
        (static_cast<double>(new_gain) - lattice_.previous_gain) / fprd;
    for (int j = 0; j < fprd; ++j) {
      const float g = lattice_.previous_gain;
      const float y = LatticeStep(g * excitation[j], alpha);
      output[j] = FinishSample(params, y);
      for (int i = 0; i < n; ++i) {
        lattice_.current()[i] += lattice_.increments()[i];
      }
      lattice_.previous_gain =
          static_cast<float>(lattice_.previous_gain + gain_increment);
    }
    std::copy(cc_, cc_ + m + 1, c_);
    std::copy(lattice_.target(), lattice_.target() + n, lattice_.current());
    lattice_.previous_gain = new_gain;
    return true;
  }
  if (!ComputeTarget(params, x, m, cc_)) return false;
  const float inverse = 1.0f / fprd;
  for (int i = 0; i <= m; ++i) cinc_[i] = (cc_[i] - c_[i]) * inverse;
  if (!uses_mglsa_) {
    // The filter moves a padded copy of c; c itself ends on cc below.
    const size_t padded = PaddedCount(m);
    float* b = frame_coefficients_.data();
    float* b_increment = b + padded;
    std::copy(c_, c_ + m + 1, b);
    std::fill(b + m + 1, b + padded, 0.0f);
    std::copy(cinc_, cinc_ + m + 1, b_increment);
    std::fill(b_increment + m + 1, b_increment + padded, 0.0f);
    const MlsaFrame frame = {
        b,          b_increment,         d_,   m,
        alpha,      excitation,          fprd, params.output_gain,
        apply_gain, frame_output_.data()};
    if (filter_path_ == FilterPath::kAvx2) {
      RunMlsaFrameAvx2(frame);
    } else {
      RunMlsaFramePortable(frame);
    }
    for (int j = 0; j < fprd; ++j) {
      output[j] = FinishSample(params, frame_output_[j]);
    }
  } else {
    for (int j = 0; j < fprd; ++j) {
      const float sample = excitation[j] * c_[0] * params.output_gain;
      output[j] = FinishSample(params, MglsaFilter(sample, c_, m, alpha));
      AddIncrements(cinc_, m + 1, c_);
    }
  }
  std::copy(cc_, cc_ + m + 1, c_);
  return true;
}

bool MlsaVocoder::SynthesizeFrame(const SynthesisControlParams& params,
                                  float* x, int m, int16* output, int* position,
                                  const float* excitation, bool /*voiced*/,
                                  bool apply_gain) {
  if (!SynthesizeInto(params, x, m, output + *position, excitation,
                      apply_gain)) {
    return false;
  }
  *position += frame_period_;
  return true;
}

bool MlsaVocoder::SynthesizeFrameToBuffer(const SynthesisControlParams& params,
                                          float* x, int m, int16* buffer,
                                          const float* excitation,
                                          bool apply_gain) {
  return SynthesizeInto(params, x, m, buffer, excitation, apply_gain);
}

void MlsaVocoder::Reset(int m) {
  std::fill(buffer_.begin(), buffer_.end(), 0.0f);
  if (uses_lattice_) lattice_.Reset();
  scale_list = nullptr;
  scaler.reset();
  (void)m;
}

void MlsaVocoder::Release() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  frame_output_.clear();
  frame_output_.shrink_to_fit();
  frame_coefficients_.clear();
  frame_coefficients_.shrink_to_fit();
  placed_ = false;
  placed_order_ = -1;
  c_ = cc_ = cinc_ = d_ = nullptr;
  work_.Release();
  scaler.reset();
  scale_list = nullptr;
  converter_.Release();
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
