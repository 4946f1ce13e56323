// Spectral routines of the MLSA vocoder, in single precision on
// caller-owned arrays: mel-cepstrum and MLSA coefficient conversions, the
// all-pass frequency warping of cepstra, impulse responses and their
// energy, gain normalization and gamma conversion of generalized cepstra,
// LSP stabilization, LSP to mel-generalized cepstrum, and the mel-cepstral
// and LSP postfilters. Routines that need scratch space take a
// CepstralWorkBuffers record that the caller owns; its buffers grow only
// when a larger order is asked.
#ifndef ZOVORU_KELVO_ENGINE_HMM_DSP_SPTK_H_
#define ZOVORU_KELVO_ENGINE_HMM_DSP_SPTK_H_

#include <vector>

#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class LspToLpcConverter;

struct CepstralWorkBuffers {
  std::vector<float> warp;  // 2 * (warp_order + 1)
  int32 warp_order = -1;
  std::vector<float> energy;  // (energy_order + 1) + 2 * impulse_length
  int32 energy_order = -1;
  int32 impulse_length = 96;
  std::vector<float> conversion;
  int32 conversion_order = -1;
  std::vector<float> mel_conversion;
  int32 mel_conversion_order = -1;

  void Release();
};

void McepToMlsaCoefficients(float alpha, const float* mc, float* b, int m);
void MlsaCoefficientsToMcep(float alpha, const float* b, float* mc, int m);
void WarpCepstrum(float alpha, const float* c1, int m1, float* c2, int m2,
                  CepstralWorkBuffers* buffers);
void CepstrumToImpulseResponse(const float* c, int nc, float* h, int len);
float MlsaCoefficientEnergy(float alpha, const float* b, int m,
                            CepstralWorkBuffers* buffers);
// Formant sharpening of MLSA coefficients b[0..m] with the energy kept.
// False (b unchanged) for a negative factor or m <= 1.
bool PostfilterMcep(float enhancement_factor, float alpha,
                    CepstralWorkBuffers* buffers, float* b, int m,
                    float* energy_ratio);
// Element 0 of both arrays is the gain and is not touched. False for beta
// outside (0, 1].
bool LSPPostfilter(float beta, const float* lsp_in, float* lsp_out,
                   int iterations, int order);
void NormalizeGeneralizedCepstrum(float gamma, const float* c1, float* c2,
                                  int m);
void DenormalizeGeneralizedCepstrum(float gamma, const float* c1, float* c2,
                                    int m);
void ConvertGeneralizedCepstrum(float gamma1, float gamma2, const float* c1,
                                int m1, float* c2, int m2,
                                CepstralWorkBuffers* buffers);
void ConvertMelGeneralizedCepstrum(float alpha1, float gamma1, float alpha2,
                                   float gamma2, const float* c1, int m1,
                                   float* c2, int m2,
                                   CepstralWorkBuffers* buffers);
// Orders lsp[0..m-1] inside [0, pi] and keeps neighbours at least
// r * pi / m apart.
void StabilizeLsp(float r, float* lsp, int m);
// lsp[0] is the gain, lsp[1..m] the frequencies.
void LspToMelGeneralizedCepstrum(const float* lsp, float* mgc, int m,
                                 LspToLpcConverter* converter, float gamma,
                                 int stage);

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DSP_SPTK_H_
