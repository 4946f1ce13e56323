#include "zovoru/kelvo/engine/hmm/dsp/mlsa_vocoder.h"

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

// c[i] += increment[i] for i < n, four at a time.
void AddIncrements(const float* increment, int n, float* c) {
  typedef float Lanes __attribute__((vector_size(4 * sizeof(float))));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    Lanes value, step;
    std::memcpy(&value, c + i, sizeof(value));
    std::memcpy(&step, increment + i, sizeof(step));
    value += step;
    std::memcpy(c + i, &value, sizeof(value));
  }
  for (; i < n; ++i) c[i] += increment[i];
}

}  // namespace

size_t MlsaVocoder::BufferSize(int order) const {
  if (!uses_mglsa_) return 8 * static_cast<size_t>(order) + 31;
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

float MlsaVocoder::MlsaFilter(float x, const float* b, int m, float alpha) {
  const int pd = kPadeOrder;
  const float aa = 1 - alpha * alpha;
  // First section: the first-order term b[1].
  float* v = d_;
  float* w = d_ + pd + 1;
  float out = 0.0f;
  for (int i = pd; i >= 1; --i) {
    v[i] = aa * w[i - 1] + alpha * v[i];
    w[i] = v[i] * b[1];
    const float t = w[i] * kPade5[i];
    x += (i & 1) ? t : -t;
    out += t;
  }
  w[0] = x;
  x = out + x;
  // Second section: the terms b[2..m] through warped FIRs, one per Pade
  // stage. Within a sample the stages are independent (stage i reads q[i-1]
  // of the sample before), so they run side by side: the delay lines are
  // stored interleaved (tap j of stage s at lines[j * pd + s]) and the first
  // four stages are updated as one vector, the fifth beside them.
  //
  // Along a line the update u[j] = e[j] + a (e[j+1] - u[j-1]) is a
  // first-order recursion; written as u[j] = g[j] - a u[j-1] with
  // g[j] = e[j] + a e[j+1], two taps at a time
  //   u[j+1] = (g[j+1] - a g[j]) + a^2 u[j-1],
  // it waits for one multiply and one add per two taps instead of a
  // subtract, a multiply and an add per tap. The sums are rounded in
  // another order than the plain form; the samples stay within one step of
  // the 16-bit output of it.
  typedef float Lanes __attribute__((vector_size(4 * sizeof(float))));
  static_assert(kPadeOrder == 5, "four vector lanes and one scalar stage");
  float* lines = d_ + 2 * (pd + 1);
  float* q = lines + pd * (m + 2);
  for (int s = 0; s < pd; ++s) {
    lines[s] = q[s];
    lines[pd + s] = aa * lines[s] + alpha * lines[pd + s];
  }
  const float alpha2 = alpha * alpha;
  const Lanes alphas = {alpha, alpha, alpha, alpha};
  const Lanes alphas2 = {alpha2, alpha2, alpha2, alpha2};
  Lanes previous;  // u[j - 1]
  std::memcpy(&previous, lines + pd, sizeof(previous));
  float previous_last = lines[pd + 4];
  Lanes current = {0.0f, 0.0f, 0.0f, 0.0f};  // e[j] before this sample
  float current_last = 0.0f;
  if (m >= 2) {
    std::memcpy(&current, lines + 2 * pd, sizeof(current));
    current_last = lines[2 * pd + 4];
  }
  Lanes y_even = {0.0f, 0.0f, 0.0f, 0.0f};
  Lanes y_odd = {0.0f, 0.0f, 0.0f, 0.0f};
  float y_even_last = 0.0f;
  float y_odd_last = 0.0f;
  int j = 2;
  for (; j + 1 <= m; j += 2) {
    float* tap = lines + j * pd;
    Lanes next, after;
    std::memcpy(&next, tap + pd, sizeof(next));
    std::memcpy(&after, tap + 2 * pd, sizeof(after));
    const Lanes g0 = current + alphas * next;
    const Lanes g1 = next + alphas * after;
    const Lanes u0 = g0 - alphas * previous;
    const Lanes u1 = (g1 - alphas * g0) + alphas2 * previous;
    const Lanes b0 = {b[j], b[j], b[j], b[j]};
    const Lanes b1 = {b[j + 1], b[j + 1], b[j + 1], b[j + 1]};
    y_even += u0 * b0;
    y_odd += u1 * b1;
    const float next_last = tap[pd + 4];
    const float after_last = tap[2 * pd + 4];
    const float g0_last = current_last + alpha * next_last;
    const float g1_last = next_last + alpha * after_last;
    const float u0_last = g0_last - alpha * previous_last;
    const float u1_last = (g1_last - alpha * g0_last) + alpha2 * previous_last;
    y_even_last += u0_last * b[j];
    y_odd_last += u1_last * b[j + 1];
    // The line moves on by one tap: e[j] = u[j - 1], e[j + 1] = u[j].
    std::memcpy(tap, &previous, sizeof(previous));
    std::memcpy(tap + pd, &u0, sizeof(u0));
    tap[4] = previous_last;
    tap[pd + 4] = u0_last;
    previous = u1;
    previous_last = u1_last;
    current = after;
    current_last = after_last;
  }
  if (j <= m) {
    float* tap = lines + j * pd;
    Lanes next;
    std::memcpy(&next, tap + pd, sizeof(next));
    const Lanes u0 = (current + alphas * next) - alphas * previous;
    const Lanes b0 = {b[j], b[j], b[j], b[j]};
    y_even += u0 * b0;
    const float u0_last =
        (current_last + alpha * tap[pd + 4]) - alpha * previous_last;
    y_even_last += u0_last * b[j];
    std::memcpy(tap, &previous, sizeof(previous));
    tap[4] = previous_last;
    previous = u0;
    previous_last = u0_last;
  }
  const Lanes y = y_even + y_odd;
  const float y_last = y_even_last + y_odd_last;
  float previous_out[kPadeOrder];
  float y_out[kPadeOrder];
  std::memcpy(previous_out, &previous, sizeof(previous));
  std::memcpy(y_out, &y, sizeof(y));
  previous_out[4] = previous_last;
  y_out[4] = y_last;
  out = 0.0f;
  for (int i = pd; i >= 1; --i) {
    if (m >= 1) lines[(m + 1) * pd + (i - 1)] = previous_out[i - 1];
    q[i] = y_out[i - 1];
    const float t = q[i] * kPade5[i];
    x += (i & 1) ? t : -t;
    out += t;
  }
  q[0] = x;
  return out + x;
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

int16 MlsaVocoder::FinishSample(const SynthesisControlParams& params, float y) {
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
  for (int j = 0; j < fprd; ++j) {
    float sample = excitation[j];
    float y;
    if (!uses_mglsa_) {
      if (sample != 0.0f && apply_gain) {
        sample = sample * std::exp(c_[0]) * params.output_gain;
      }
      y = MlsaFilter(sample, c_, m, alpha);
    } else {
      sample = sample * c_[0] * params.output_gain;
      y = MglsaFilter(sample, c_, m, alpha);
    }
    output[j] = FinishSample(params, y);
    AddIncrements(cinc_, m + 1, c_);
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
