// Value tests shared by the vocoder's components.
#ifndef ZOVORU_KELVO_ENGINE_VOCODER_COMMON_H_
#define ZOVORU_KELVO_ENGINE_VOCODER_COMMON_H_

#include <vector>

namespace zovoru {
namespace kelvo {

// No parameter of any parameterisation comes near this magnitude.
constexpr float kIrrationallyHighNumberForAnyZovoruParameterization = 1e11f;

// True for a number strictly inside +-1e11; NaN and out-of-range values are
// logged and give false.
bool IsGoodValue(float value);

// IsGoodValue of every element (an empty array passes).
bool AllValuesAreSane(const std::vector<float>& vec);

// Moves the first n samples of *from into *head (resized to n); the rest of
// *from moves to its front. False when *from holds fewer than n samples.
bool SplitHeadFromVector(int n, std::vector<float>* from,
                         std::vector<float>* head);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_VOCODER_COMMON_H_
