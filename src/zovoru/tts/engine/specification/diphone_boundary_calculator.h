// The cut point of a diphone inside one phoneme, from the phoneme's times and
// the forced aligner's state boundaries inside it.
#ifndef ZOVORU_TTS_ENGINE_SPECIFICATION_DIPHONE_BOUNDARY_CALCULATOR_H_
#define ZOVORU_TTS_ENGINE_SPECIFICATION_DIPHONE_BOUNDARY_CALCULATOR_H_

#include <vector>

#include "zovoru/tts/engine/utterance/phoneme.pb.h"

namespace zovoru {
namespace tts {

// True when phoneme_start < state_boundaries[0] < ... < phoneme_end holds
// strictly (or phoneme_start < phoneme_end for an empty list). Every broken
// relation writes its own ERROR record. A NaN time breaks every relation it
// takes part in.
bool CheckStateBoundaries(const float* state_boundaries, int num_boundaries,
                          float phoneme_start, float phoneme_end);

// Writes the diphone boundary of a phoneme to *boundary: the middle of the
// phoneme, or with use_central_state_mid (and at least one state boundary)
// the middle of the central state. Returns false, leaving *boundary as it
// was, when the times are not in strict order.
bool DiphoneBoundaryCalculator(bool use_central_state_mid,
                               const float* state_boundaries,
                               int num_boundaries, float phoneme_start,
                               float phoneme_end, float* boundary);
bool DiphoneBoundaryCalculator(bool use_central_state_mid,
                               const std::vector<float>& state_boundaries,
                               float phoneme_start, float phoneme_end,
                               float* boundary);
bool DiphoneBoundaryCalculator(
    bool use_central_state_mid,
    const google::protobuf::RepeatedField<float>& state_boundaries,
    float phoneme_start, float phoneme_end, float* boundary);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_SPECIFICATION_DIPHONE_BOUNDARY_CALCULATOR_H_
