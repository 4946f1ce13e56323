/*
 * Provides noise, lattice filtering and integer helpers. Both Gaussian functions run the same
 * polar routine and differ only in where its draws come from, the C library or a caller's
 * SeededRandom. The filter keeps its memory in the caller's vector, so a signal can be processed
 * in consecutive pieces.
 */
#include "zovoru/kelvo/engine/dsp/core/artool.h"

#include <cmath>
#include <cstdlib>

namespace zovoru {
namespace kelvo {
namespace {

// A uniform value on [0, 1] from the top 15 bits of a 31-bit draw, in single
// precision.
float Uniform(int32 draw) {
  // The shift leaves 0 to 32767; the scaling maps 0 to 0 and 32767 to 1, both ends included.
  return ((static_cast<float>(draw >> 16) / 32767.0f - 0.5f) * 2.0f + 1.0f) *
         0.5f;
}

// Marsaglia's polar method over a source of 31-bit draws.
template <typename Draw>
double Polar(double mean, double variance, Draw draw) {
  double a, b, s;
  do {
    const float u1 = Uniform(draw());
    const float u2 = Uniform(draw());
    a = 2.0 * u1 - 1.0;
    b = 2.0 * u2 - 1.0;
    s = a * a + b * b;
    // s = 0 would divide by zero below; the draws cannot produce it, but the
    // loop costs nothing to keep safe.
  } while (s >= 1.0 || s == 0.0);
  // Only a is used and b is dropped, so a deviate costs at least two draws and nothing is kept
  // between calls.
  return mean + std::sqrt(variance) * a * std::sqrt(-2.0 * std::log(s) / s);
}

}  // namespace

void SeededRandom::Seed(uint32 seed) {
  // A zero word would stay zero through the multiplications below and leave the whole state zero.
  int32 word = seed == 0 ? 1 : static_cast<int32>(seed);
  state_[0] = word;
  for (int i = 1; i < kDegree; ++i) {
    // 16807 * word mod (2^31 - 1) without overflow (Schrage's method).
    const int32 hi = word / 127773;
    const int32 lo = word % 127773;
    word = 16807 * lo - 2836 * hi;
    if (word < 0) word += 2147483647;
    state_[i] = word;
  }
  front_ = kSeparation;
  rear_ = 0;
  // Discards 310 values so that the simple recurrence that filled the state is well mixed.
  for (int i = 0; i < 10 * kDegree; ++i) Next();
}

int32 SeededRandom::Next() {
  // Unsigned addition wraps without undefined behaviour, and the final shift drops the lowest bit,
  // giving 0 to kMax.
  const uint32 value =
      static_cast<uint32>(state_[front_]) + static_cast<uint32>(state_[rear_]);
  state_[front_] = static_cast<int32>(value);
  if (++front_ == kDegree) front_ = 0;
  if (++rear_ == kDegree) rear_ = 0;
  return static_cast<int32>(value >> 1);
}

bool InterpolatedLatticeFilter(const double* input, int n,
                               const double* k_start, const double* k_end,
                               std::vector<double>* state, double* output) {
  const int d = static_cast<int>(state->size());
  if (d == 0) {
    for (int i = 0; i < n; ++i) output[i] = input[i];
    return true;
  }
  std::vector<double> kappa(k_start, k_start + d);
  std::vector<double> step(d, 0.0);
  if (n > 1) {
    const double inverse = 1.0 / (n - 1);
    for (int m = 0; m < d; ++m) step[m] = (k_end[m] - k_start[m]) * inverse;
  }
  // The errors are stored highest order first. Each g[j - 1] is overwritten only after it has been
  // used, so the update needs no second buffer.
  double* g = state->data();
  for (int i = 0; i < n; ++i) {
    double e = input[i] - kappa[d - 1] * g[0];
    for (int j = 1; j < d; ++j) {
      const int m = d - 1 - j;
      e -= kappa[m] * g[j];
      g[j - 1] = kappa[m] * e + g[j];
    }
    g[d - 1] = e;
    output[i] = e;
    for (int m = 0; m < d; ++m) kappa[m] += step[m];
  }
  return true;
}

uint32 NextPowerOfTwo(uint32 n) {
  if (n == 0) return 1;
  // Subtracting first lets an exact power map to itself. For 1000, 999 fills up to 1023 and the
  // result is 1024.
  --n;
  n |= n >> 1;
  n |= n >> 2;
  n |= n >> 4;
  n |= n >> 8;
  n |= n >> 16;
  return n + 1;
}

int GreatestCommonDivisor(int a, int b) {
  if (a <= 0 || b <= 0) return -1;
  // If a is smaller than b, the first pass just swaps them. 44100 and 16000 leave 12100, 3900,
  // 400, 300, 100 and 0, so the result is 100.
  while (b != 0) {
    const int r = a % b;
    a = b;
    b = r;
  }
  return a;
}

double GaussianRandom(double mean, double variance) {
  return Polar(mean, variance, [] { return static_cast<int32>(std::rand()); });
}

double GaussianRandom(double mean, double variance, SeededRandom* random) {
  return Polar(mean, variance, [random] { return random->Next(); });
}

}  // namespace kelvo
}  // namespace zovoru
