/*
 * Turns a cepstrum into the coefficients of an all-pole lattice and keeps them in one block of
 * floats. SetCoefficients evaluates the amplitude spectrum, PowerSpectrumToLattice squares it,
 * takes the autocorrelation through InverseRealFft and runs Levinson-Durbin, and the results are
 * narrowed to float in the block. Initialize must come first, since it sets the sizes from which
 * the accessors compute their offsets.
 */
#include "zovoru/kelvo/engine/hmm/dsp/warped_lattice_filter.h"

#include <algorithm>
#include <cmath>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/dsp/core/artool-inl.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

constexpr double kPi = 3.14159265358979323846;

bool SupportedSize(int size) {
  return size == 64 || size == 128 || size == 256 || size == 512;
}

}  // namespace

bool InverseRealFft(int size, const double* packed, double* out) {
  if (!SupportedSize(size)) return false;
  const int half = size / 2;
  std::vector<double> cosines(size), sines(size);
  for (int i = 0; i < size; ++i) {
    cosines[i] = std::cos(2 * kPi * i / size);
    sines[i] = std::sin(2 * kPi * i / size);
  }
  for (int n = 0; n < size; ++n) {
    // The bin at size / 2 has the cosine cos(pi * n), which is just an alternating sign.
    double sum = packed[0] + ((n % 2) == 0 ? packed[1] : -packed[1]);
    for (int b = 1; b < half; ++b) {
      // Angles repeat after size steps, so the table is indexed modulo size: for size 64, b = 3
      // and n = 30, 90 becomes 26.
      const int index = (b * n) % size;
      sum += 2 * (packed[2 * b] * cosines[index] -
                  packed[2 * b + 1] * sines[index]);
    }
    out[n] = sum / size;
  }
  return true;
}

double PowerSpectrumToLattice(int size, const float* spectrum, int order,
                              std::vector<double>* a, std::vector<double>* k) {
  // size must be one that InverseRealFft accepts, since its result is not checked here, and order
  // must stay below size because r[order] is read.
  const int half = size / 2;
  std::vector<double> packed(size, 0.0), r(size, 0.0);
  packed[0] = spectrum[0] * spectrum[0];
  packed[1] = spectrum[half] * spectrum[half];
  for (int b = 1; b < half; ++b) {
    // The imaginary slots stay 0, so r is the real, even autocorrelation of the spectrum.
    packed[2 * b] = spectrum[b] * spectrum[b];
  }
  InverseRealFft(size, packed.data(), r.data());
  a->assign(order + 1, 0.0);
  k->assign(std::max(order, 1), 0.0);
  LevinsonDurbin<double>(order, r.data(), a->data(), k->data());
  double power = 0.0;
  // The sum of a[i] * r[i] is the power of the prediction error, and the gain is its square root.
  // A sum that is not positive gives 0 instead of the root of a negative number.
  for (int i = 0; i <= order; ++i) power += (*a)[i] * r[i];
  return power > 0 ? std::sqrt(power) : 0.0;
}

bool WarpedLatticeFilter::Initialize(int order, int fft_size) {
  if (order < 1) {
    KELVO_LOG(LogError, "WarpedLatticeFilter: invalid order %d", order);
    return false;
  }
  order_ = order;
  half_fft_size_ = fft_size / 2;
  // Four arrays of order_ values are followed by order_ + 1 prediction coefficients and
  // half_fft_size_ + 1 spectrum bins. For order 4 and size 256 that is 20 + 128 + 2 = 150 floats.
  block_.assign(5 * order_ + std::max(half_fft_size_, 0) + 2, 0.0f);
  previous_gain = 0.0f;
  return true;
}

void WarpedLatticeFilter::Reset() {
  // The first 4 * order_ floats end exactly where lpc() begins.
  std::fill(block_.begin(), block_.begin() + 4 * order_, 0.0f);
  previous_gain = 0.0f;
}

float WarpedLatticeFilter::SetCoefficients(const float* cepstrum, int m) {
  // The size is rebuilt from its half, so an odd size given to Initialize is rounded down: 65
  // works as 64.
  const int size = 2 * half_fft_size_;
  if (!SupportedSize(size) || order_ < 1 || order_ >= size) {
    KELVO_LOG(LogError,
              "WarpedLatticeFilter: Invalid conversion FFT order (%d) "
              "supplied!",
              size);
    return 0.0f;
  }
  // The cosine table by angle addition in single precision.
  std::vector<float> table(size);
  const float step_cos = static_cast<float>(std::cos(2 * kPi / size));
  const float step_sin = static_cast<float>(std::sin(2 * kPi / size));
  float c = 1.0f, s = 0.0f;
  for (int i = 0; i < size; ++i) {
    table[i] = c;
    const float next_c = c * step_cos - s * step_sin;
    const float next_s = s * step_cos + c * step_sin;
    c = next_c;
    s = next_s;
  }
  float* spectrum_out = spectrum();
  // Bins 0 and half_fft_size_ are both included. Each amplitude is exp(c[0] + sum of c[j] * cos(2
  // * pi * b * j / size)).
  for (int b = 0; b <= half_fft_size_; ++b) {
    float x = cepstrum[0];
    for (int j = 1; j <= m; ++j) x += table[(b * j) % size] * cepstrum[j];
    spectrum_out[b] = static_cast<float>(std::exp(static_cast<double>(x)));
  }
  std::vector<double> a, k;
  const double gain =
      PowerSpectrumToLattice(size, spectrum_out, order_, &a, &k);
  for (int i = 0; i <= order_; ++i) lpc()[i] = static_cast<float>(a[i]);
  // Only the target is replaced; current(), increments() and previous_gain keep their values for
  // the caller to update.
  for (int i = 0; i < order_; ++i) target()[i] = static_cast<float>(k[i]);
  return static_cast<float>(gain);
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
