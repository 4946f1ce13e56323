// The coefficients and storage of the all-pole warped lattice filter that
// the MLSA vocoder can use for mel-cepstral voices: once per frame the
// cepstrum becomes an amplitude spectrum, the spectrum's power becomes an
// autocorrelation through an inverse real FFT, and Levinson-Durbin gives the
// reflection coefficients, the prediction coefficients and the gain. The
// per-sample recursion and the interpolation across a frame are the
// vocoder's.
#ifndef ZOVORU_KELVO_ENGINE_HMM_DSP_WARPED_LATTICE_FILTER_H_
#define ZOVORU_KELVO_ENGINE_HMM_DSP_WARPED_LATTICE_FILTER_H_

#include <vector>

#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// x[n] = (1/M) (X[0] + (-1)^n X[1] + 2 sum_b (X[2b] cos(2 pi b n / M) -
// X[2b+1] sin(2 pi b n / M))) for n = 0 .. M-1, from a packed half spectrum
// (X[0] the DC value, X[1] the value at M/2, then real and imaginary parts
// of bins 1 .. M/2-1). False for M other than 64, 128, 256 or 512.
bool InverseRealFft(int size, const double* packed, double* out);

// Power spectrum of S[0..size/2] to the lattice of `order` sections: a and k
// receive order + 1 and order values; returns the gain.
double PowerSpectrumToLattice(int size, const float* spectrum, int order,
                              std::vector<double>* a, std::vector<double>* k);

class WarpedLatticeFilter {
 public:
  WarpedLatticeFilter() = default;

  // N sections, conversion FFT size (checked when coefficients are set).
  // Refuses (false) an order below 1; a second call replaces the storage.
  bool Initialize(int order, int fft_size);
  // Zeroes the target and current coefficients, increments, state and
  // previous gain; the LPC coefficients and spectrum stay.
  void Reset();
  // Converts c[0..m] into the target reflection coefficients, the LPC
  // coefficients and the spectrum; returns the gain, 0 (with an error and
  // nothing changed) for an unsupported FFT size.
  float SetCoefficients(const float* cepstrum, int m);

  int order() const { return order_; }
  int half_fft_size() const { return half_fft_size_; }
  float* target() { return block_.data(); }
  float* current() { return block_.data() + order_; }
  float* increments() { return block_.data() + 2 * order_; }
  float* state() { return block_.data() + 3 * order_; }
  float* lpc() { return block_.data() + 4 * order_; }
  float* spectrum() { return block_.data() + 5 * order_ + 1; }

  float previous_gain = 0.0f;

 private:
  int32 order_ = 0;
  int32 half_fft_size_ = 0;
  std::vector<float> block_;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DSP_WARPED_LATTICE_FILTER_H_
