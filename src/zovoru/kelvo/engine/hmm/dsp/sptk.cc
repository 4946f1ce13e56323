/*
 * Converts spectral parameters between cepstral, MLSA, generalized and LSP forms, and sharpens
 * them with postfilters. The conversions are short recursions whose loop direction decides whether
 * input and output may share an array. Longer chains build on them: the MLSA postfilter measures
 * energy by going back to the mel-cepstrum, unwarping it and summing an impulse response. Scratch
 * space lives in CepstralWorkBuffers, with a separate vector for each nesting level, so an inner
 * call does not overwrite its caller's data. A buffers object therefore serves one call chain at a
 * time.
 */
#include "zovoru/kelvo/engine/hmm/dsp/sptk.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/dsp/lsp_to_lpc.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Reallocates and zeroes only when the order or size outgrows the buffer; otherwise old contents
// stay, so callers must initialize what they read.
void Grow(std::vector<float>* buffer, int32* order, int new_order,
          size_t size) {
  if (new_order > *order || buffer->size() < size) {
    buffer->assign(size, 0.0f);
    *order = new_order;
  }
}

}  // namespace

void CepstralWorkBuffers::Release() {
  warp.clear();
  energy.clear();
  conversion.clear();
  mel_conversion.clear();
  // An order of -1 makes the next Grow reallocate for any order from 0 up.
  warp_order = energy_order = conversion_order = mel_conversion_order = -1;
}

void McepToMlsaCoefficients(float alpha, const float* mc, float* b, int m) {
  if (alpha == 0.0f) {
    if (mc != b) std::copy(mc, mc + m + 1, b);
    return;
  }
  // Running downward lets b share mc's array: b[i + 1] is final and mc[i] still unread. For alpha
  // 0.5, {1, 2, 4} becomes {1, 0, 4}.
  b[m] = mc[m];
  for (int i = m - 1; i >= 0; --i) b[i] = mc[i] - alpha * b[i + 1];
}

// Inverts McepToMlsaCoefficients. The arrays must be separate, because each step needs the
// original b[i + 1], which an in-place run would already have replaced.
void MlsaCoefficientsToMcep(float alpha, const float* b, float* mc, int m) {
  mc[m] = b[m];
  for (int i = m - 1; i >= 0; --i) mc[i] = b[i] + alpha * b[i + 1];
}

void WarpCepstrum(float alpha, const float* c1, int m1, float* c2, int m2,
                  CepstralWorkBuffers* buffers) {
  Grow(&buffers->warp, &buffers->warp_order, m2, 2 * (m2 + 1));
  float* d = buffers->warp.data();
  float* g = d + m2 + 1;
  std::fill(g, g + m2 + 1, 0.0f);
  const float aa = 1 - alpha * alpha;
  // Feeds c1 from its highest coefficient down, as in Horner's scheme, with g as the running
  // result and d as its previous state. c2 is written only after the loop, so it may be c1.
  for (int i = -m1; i <= 0; ++i) {
    d[0] = g[0];
    g[0] = c1[-i] + alpha * d[0];
    if (m2 >= 1) {
      d[1] = g[1];
      g[1] = alpha * d[1] + aa * d[0];
    }
    for (int j = 2; j <= m2; ++j) {
      d[j] = g[j];
      // Needs the new g[j - 1] but the old d[j - 1], so j must run upward.
      g[j] = d[j - 1] + alpha * (d[j] - g[j - 1]);
    }
  }
  std::copy(g, g + m2 + 1, c2);
}

void CepstrumToImpulseResponse(const float* c, int nc, float* h, int len) {
  if (len <= 0) return;
  h[0] = std::exp(c[0]);
  for (int n = 1; n < len; ++n) {
    float sum = 0.0f;
    // Coefficients from nc on count as zero. For c = {0, 0.5}, h starts 1, 0.5, 0.125.
    const int last = std::min(n, nc - 1);
    for (int k = 1; k <= last; ++k) sum += k * c[k] * h[n - k];
    h[n] = sum / n;
  }
}

float MlsaCoefficientEnergy(float alpha, const float* b, int m,
                            CepstralWorkBuffers* buffers) {
  const int length = buffers->impulse_length;
  Grow(&buffers->energy, &buffers->energy_order, m, m + 1 + 2 * length);
  float* mc = buffers->energy.data();
  float* cep = mc + m + 1;
  float* h = cep + length;
  MlsaCoefficientsToMcep(alpha, b, mc, m);
  // Warping by -alpha returns to the linear frequency scale, where the squared impulse response
  // gives the energy, truncated to `length` samples.
  WarpCepstrum(-alpha, mc, m, cep, length - 1, buffers);
  CepstrumToImpulseResponse(cep, length, h, length);
  float energy = 0.0f;
  for (int i = 0; i < length; ++i) energy += h[i] * h[i];
  return energy;
}

bool PostfilterMcep(float enhancement_factor, float alpha,
                    CepstralWorkBuffers* buffers, float* b, int m,
                    float* energy_ratio) {
  // The negated test also refuses NaN.
  if (!(enhancement_factor >= 0.0f)) {
    LOG(ERROR) << "Error: !(enhancement_factor >= 0.0f)";
    return false;
  }
  if (!(m > 1)) {
    LOG(ERROR) << "Error: !(mcep_order > 1)";
    return false;
  }
  // Without enhancement the coefficients stay as they are and the energy
  // is unchanged: the two energy computations (the costliest part of a
  // frame) are skipped.
  if (enhancement_factor == 0.0f) {
    if (energy_ratio != nullptr) *energy_ratio = 1.0f;
    return true;
  }
  const float e1 = MlsaCoefficientEnergy(alpha, b, m, buffers);
  // Must precede the scaling of b[2]: it offsets that change so that mel-cepstral coefficient 1,
  // b[1] + alpha * b[2], keeps its value.
  b[1] -= enhancement_factor * alpha * b[2];
  for (int k = 2; k <= m; ++k) b[k] *= 1 + enhancement_factor;
  const float e2 = MlsaCoefficientEnergy(alpha, b, m, buffers);
  const float ratio = e1 / e2;
  if (energy_ratio != nullptr) *energy_ratio = ratio;
  // Adding g to b[0] multiplies the energy by exp(2g), so half the log restores e1. A ratio of 4
  // adds 0.693, doubling the amplitude.
  b[0] += 0.5f * std::log(ratio);
  return true;
}

bool LSPPostfilter(float beta, const float* lsp_in, float* lsp_out,
                   int iterations, int order) {
  // Runs before the range check, so a refused beta still leaves the unfiltered frequencies in
  // lsp_out. Entry 0 is not copied.
  if (lsp_in != lsp_out) std::copy(lsp_in + 1, lsp_in + order + 1, lsp_out + 1);
  if (beta == 1.0f) return true;
  if (!(beta > 0.0f) || beta > 1.0f) {
    KELVO_LOG(LogError,
              "Postfilter coef beta=%e is out of range (0 < beta <= 1.0)",
              beta);
    return false;
  }
  std::vector<float> previous(order + 1);
  for (int pass = 0; pass < iterations; ++pass) {
    // Each pass works from a snapshot, so an updated frequency does not affect its neighbour until
    // the next pass.
    std::copy(lsp_out, lsp_out + order + 1, previous.begin());
    // The first and last frequencies stay fixed. Each inner one moves towards its nearer
    // neighbour: with beta 0.5 and neighbours 0 and 4, a centre of 1 moves to 0.5 + 2 * 0.25 / 2.5
    // = 0.7.
    for (int i = 2; i <= order - 1; ++i) {
      const float left = previous[i - 1];
      const float center = previous[i];
      const float right = previous[i + 1];
      const float dp = beta * (center - left);
      const float dn = beta * (right - center);
      const float denominator = dp * dp + dn * dn;
      if (denominator == 0.0f) continue;  // three coincident frequencies
      lsp_out[i] =
          left + dp + ((right - left) - (dp + dn)) * dp * dp / denominator;
    }
  }
  return true;
}

void NormalizeGeneralizedCepstrum(float gamma, const float* c1, float* c2,
                                  int m) {
  if (gamma == 0.0f) {
    if (c1 != c2) std::copy(c1 + 1, c1 + m + 1, c2 + 1);
    c2[0] = std::exp(c1[0]);
    return;
  }
  // Taken before c2 is written, so the conversion works in place. With gamma -0.5 and c1[0] = 1, k
  // is 0.5 and the gain 0.5^-2 = 4.
  const float k = 1 + gamma * c1[0];
  for (int i = m; i >= 1; --i) c2[i] = c1[i] / k;
  c2[0] = std::pow(k, 1.0f / gamma);
}

void DenormalizeGeneralizedCepstrum(float gamma, const float* c1, float* c2,
                                    int m) {
  if (gamma == 0.0f) {
    if (c1 != c2) std::copy(c1 + 1, c1 + m + 1, c2 + 1);
    c2[0] = std::log(c1[0]);
    return;
  }
  float k = std::pow(c1[0], gamma);
  if (c1[0] < 0) k = -k;
  for (int i = m; i >= 1; --i) c2[i] = k * c1[i];
  // Undoes the normalization: gain 4 with gamma -0.5 gives k = 0.5 and returns 1.
  c2[0] = (k - 1) / gamma;
}

void ConvertGeneralizedCepstrum(float gamma1, float gamma2, const float* c1,
                                int m1, float* c2, int m2,
                                CepstralWorkBuffers* buffers) {
  Grow(&buffers->conversion, &buffers->conversion_order, m1, m1 + 1);
  float* copy = buffers->conversion.data();
  // The recursion reads c1 while writing c2, so the copy allows both to be one array.
  std::copy(c1, c1 + m1 + 1, copy);
  c2[0] = copy[0];
  // Each output builds on lower ones, so i must rise. From gamma -1 to 0, {1, 0.5} gives c2[1] =
  // 0.5 and c2[2] = 0.25 / 2 = 0.125.
  for (int i = 1; i <= m2; ++i) {
    float ss1 = 0.0f, ss2 = 0.0f;
    const int last = std::min(m1, i - 1);
    for (int k = 1; k <= last; ++k) {
      const float product = copy[k] * c2[i - k];
      ss2 += k * product;
      ss1 += (i - k) * product;
    }
    c2[i] = (gamma2 * ss2 - gamma1 * ss1) / i;
    if (i <= m1) c2[i] += copy[i];
  }
}

void ConvertMelGeneralizedCepstrum(float alpha1, float gamma1, float alpha2,
                                   float gamma2, const float* c1, int m1,
                                   float* c2, int m2,
                                   CepstralWorkBuffers* buffers) {
  Grow(&buffers->mel_conversion, &buffers->mel_conversion_order, m1,
       std::max(m1, m2) + 1);
  float* work = buffers->mel_conversion.data();
  if (alpha1 != alpha2) {
    // Combines unwarping by alpha1 and warping by alpha2 in one step; 0.42 to 0 gives -0.42.
    const float a = (alpha2 - alpha1) / (1 - alpha1 * alpha2);
    WarpCepstrum(a, c1, m1, c2, m2, buffers);
    NormalizeGeneralizedCepstrum(gamma1, c2, c2, m2);
    std::copy(c2, c2 + m2 + 1, work);
    ConvertGeneralizedCepstrum(gamma1, gamma2, work, m2, c2, m2, buffers);
    DenormalizeGeneralizedCepstrum(gamma2, c2, c2, m2);
  } else {
    std::copy(c1, c1 + m1 + 1, work);
    NormalizeGeneralizedCepstrum(gamma1, work, work, m1);
    ConvertGeneralizedCepstrum(gamma1, gamma2, work, m1, c2, m2, buffers);
    DenormalizeGeneralizedCepstrum(gamma2, c2, c2, m2);
  }
}

void StabilizeLsp(float r, float* lsp, int m) {
  if (m <= 0) return;
  // A last frequency this low is taken as a collapsed set and replaced by an even grid from 0.
  if (lsp[m - 1] < 0.1f) {
    for (int i = 0; i < m; ++i) lsp[i] = static_cast<float>(i * kPi / m);
    return;
  }
  // r is the minimum gap as a fraction of the even spacing pi / m.
  const float d = static_cast<float>(r * kPi / m);
  for (int i = 0; i < m; ++i) {
    if (lsp[i] < 0) lsp[i] = -lsp[i];
    if (lsp[i] > kPi) lsp[i] = static_cast<float>(2 * kPi - lsp[i]);
  }
  for (int i = 1; i < m; ++i) {
    if (lsp[i] < lsp[i - 1]) std::swap(lsp[i], lsp[i - 1]);
  }
  // Widening one gap can narrow the next, so passes repeat until nothing changes, at most 100
  // times.
  for (int pass = 0; pass < 100; ++pass) {
    bool changed = false;
    for (int i = 1; i < m; ++i) {
      const float e = d - (lsp[i] - lsp[i - 1]);
      if (e > 1e-15f) {
        // Both sides move by the full shortfall: with d = 0.1, a gap of 0.04 becomes 0.16.
        lsp[i - 1] -= e;
        lsp[i] += e;
        changed = true;
      }
    }
    if (lsp[0] < d && lsp[m - 1] != lsp[0]) {
      changed = true;
      // This linear map sends the first frequency to d and keeps the last in place. The test for
      // unequal ends prevents division by zero.
      const float t = (lsp[m - 1] - d) / (lsp[m - 1] - lsp[0]);
      for (int i = 0; i < m - 1; ++i) {
        lsp[i] = lsp[m - 1] * (1 - t) + lsp[i] * t;
      }
    }
    if (!changed) break;
  }
}

void LspToMelGeneralizedCepstrum(const float* lsp, float* mgc, int m,
                                 LspToLpcConverter* converter, float gamma,
                                 int stage) {
  const float gain = lsp[0];
  converter->Convert(lsp + 1, mgc, m);
  // Set after Convert has filled the array; a gain of zero or less becomes 0.01 so that the log
  // and power stay finite.
  mgc[0] = gain > 0 ? gain : 0.01f;
  if (gamma == 0.0f) {
    mgc[0] = std::log(mgc[0]);
  } else {
    const float k = std::pow(mgc[0], gamma);
    for (int i = 1; i <= m; ++i) mgc[i] = k * mgc[i];
    mgc[0] = static_cast<float>((static_cast<double>(k) - 1.0) / gamma);
  }
  // When gamma is -1/stage, multiplying by -stage divides by gamma. For gain 4, gamma -0.5 and
  // stage 2, a coefficient 0.3 becomes 0.15, then -0.3.
  for (int i = m; i >= 1; --i) mgc[i] = -(mgc[i] * stage);
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
