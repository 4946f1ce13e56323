#include "zovoru/kelvo/engine/hmm/dsp/mlsa_vocoder.h"

#include <algorithm>
#include <cmath>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// Row 5 of the Pade approximant coefficients of exp.
const float kPade5[MlsaVocoder::kPadeOrder + 1] = {
    1.0f, 0.4999391f, 0.1107098f, 0.01369984f, 0.0009564853f, 0.00003041721f};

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
  // of the sample before), so they run side by side: the recursion along
  // each delay line is a chain of dependent operations, and interleaving
  // the five chains keeps the processor busy. Each line is updated, summed
  // and shifted in one pass, with the same operations in the same order as
  // three separate passes would do them.
  float* lines = d_ + 2 * (pd + 1);
  float* q = lines + pd * (m + 2);
  float* e[kPadeOrder];
  float previous[kPadeOrder];
  float y[kPadeOrder];
  for (int s = 0; s < pd; ++s) {
    e[s] = lines + s * (m + 2);
    e[s][0] = q[s];
    e[s][1] = aa * e[s][0] + alpha * e[s][1];
    previous[s] = e[s][1];
    y[s] = 0.0f;
  }
  for (int j = 2; j <= m; ++j) {
    for (int s = 0; s < pd; ++s) {
      const float updated = e[s][j] + alpha * (e[s][j + 1] - previous[s]);
      y[s] += updated * b[j];
      e[s][j] = previous[s];
      previous[s] = updated;
    }
  }
  out = 0.0f;
  for (int i = pd; i >= 1; --i) {
    float* line = e[i - 1];
    if (m >= 1) line[m + 1] = previous[i - 1];
    q[i] = y[i - 1];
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
    for (int i = 0; i <= m; ++i) c_[i] += cinc_[i];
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
