// Analysis and synthesis helpers of the DSP core: an all-pole lattice filter
// whose reflection coefficients glide across a segment, Gaussian noise and
// two integer utilities. (The frame analysis is in analyze_frame.h.)
#ifndef ZOVORU_KELVO_ENGINE_DSP_CORE_ARTOOL_H_
#define ZOVORU_KELVO_ENGINE_DSP_CORE_ARTOOL_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/dsp/core/artool-inl.h"

namespace zovoru {
namespace kelvo {

// A private pseudo-random generator with the C library's additive feedback
// formula (the one behind glibc's srand and rand): the same seed gives the
// same sequence as srand/rand there, without touching the process-wide
// state, so threads that each hold one never race.
class SeededRandom {
 public:
  // The largest value Next returns (RAND_MAX of the formula).
  static constexpr int32 kMax = 2147483647;

  explicit SeededRandom(uint32 seed) { Seed(seed); }

  // Restarts the sequence; seed 0 is taken as 1, as srand does.
  void Seed(uint32 seed);
  // The next value, 0 to kMax.
  int32 Next();

 private:
  static constexpr int kDegree = 31;
  static constexpr int kSeparation = 3;

  int32 state_[kDegree];
  int front_ = kSeparation;
  int rear_ = 0;
};

// Filters input[0..n-1] into output[0..n-1] through the all-pole lattice
// filter whose order is the size of `state` (the backward errors carried
// from call to call; start with zeros). Sample t uses the reflection row
// k_start + t * (k_end - k_start) / (n - 1), so the first sample uses k_start
// and the last k_end; with n = 1 only k_start is used. The rows hold at
// least state->size() values. With reflection coefficients from
// LevinsonDurbin the filter is 1 / (1 + sum a[j] z^-j). Always true; order 0
// copies the input.
bool InterpolatedLatticeFilter(const double* input, int n,
                               const double* k_start, const double* k_end,
                               std::vector<double>* state, double* output);

// The smallest power of two >= n; 1 for n = 0 and 0 for n above 2^31.
uint32 NextPowerOfTwo(uint32 n);

// The greatest common divisor of a and b by Euclid's algorithm; -1 when
// either is 0 or negative.
int GreatestCommonDivisor(int a, int b);

// mean + sqrt(variance) * z, z a standard normal deviate from the polar
// method, drawing from the C library's process-wide generator (rand).
double GaussianRandom(double mean, double variance);
// The same deviate drawn from a private generator.
double GaussianRandom(double mean, double variance, SeededRandom* random);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_DSP_CORE_ARTOOL_H_
