// The white-noise generators of the excitation sources. Each source owns its
// generator, so two sources (or two threads) never share a sequence, and a
// source reseeded with the same seed repeats its noise exactly. Tests give
// a source a generator of their own.
#ifndef ZOVORU_KELVO_ENGINE_HMM_DSP_NOISE_GENERATOR_H_
#define ZOVORU_KELVO_ENGINE_HMM_DSP_NOISE_GENERATOR_H_

#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// A generator of integers in [0, 2^31 - 1].
class RandomGenerator {
 public:
  virtual ~RandomGenerator() = default;
  virtual void Seed(uint32 seed) = 0;
  virtual int32 Next() = 0;
};

// A linear congruential generator (multiplier 1103515245, increment 12345,
// modulo 2^32) whose draws are the top 31 bits of its state.
class LinearCongruentialGenerator : public RandomGenerator {
 public:
  explicit LinearCongruentialGenerator(uint32 seed = 1) : state_(seed) {}
  void Seed(uint32 seed) override { state_ = seed; }
  int32 Next() override {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int32>(state_ >> 1);
  }

 private:
  uint32 state_;
};

// The seed the excitation sources start every utterance with.
constexpr uint32 kExcitationNoiseSeed = 814;

// A uniform value in [-0.5, 0.5] from the top 15 bits of a draw.
inline float UniformNoise(RandomGenerator* generator) {
  const int32 r = generator->Next();
  return static_cast<float>(r >> 16) / 32767.0f + -0.5f;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DSP_NOISE_GENERATOR_H_
