// The inputs with which the acoustic-parameter model learns where a frame
// lies inside its phoneme (`frame_position_code_length` of the LSTM model
// resource parameters).
//
//   std::vector<float> inputs = ...;  // the frame's other network inputs
//   if (!AppendFramePositionCode(length, j, n, &inputs)) ...  // logged
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_NEURAL_NETWORK_LSTM_MODEL_RESOURCE_PARAMS_UTIL_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_NEURAL_NETWORK_LSTM_MODEL_RESOURCE_PARAMS_UTIL_H_

#include <vector>

#include "base/integral_types.h"

namespace zovoru {
namespace tts {

// Appends to `inputs` the position code of frame `frame` (0-based) of the
// `num_frames` frames of one phoneme. The position is p = frame /
// (num_frames - 1), and 1 for a single frame. With a code length L above 1,
// input i (0 <= i < L) is (cos(d * pi / 2) + 1) / 2 for d = (L - 1) * p - i
// when -2 < d < 2, and 0 otherwise: a smooth bump that moves from the first
// input to the last as the frame moves through the phoneme. With L = 1 the
// one input is the frame index itself; with L = 0 nothing is appended.
// False after an ERROR record, with nothing appended, when L is negative or
// the frame does not lie in [0, num_frames).
bool AppendFramePositionCode(int32 code_length, int32 frame, int32 num_frames,
                             std::vector<float>* inputs);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_NEURAL_NETWORK_LSTM_MODEL_RESOURCE_PARAMS_UTIL_H_
