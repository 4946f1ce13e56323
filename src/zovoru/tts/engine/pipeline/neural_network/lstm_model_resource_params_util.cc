/*
 * Spreads a frame's place in its phoneme over a row of network inputs as a raised-cosine bump. All
 * checks come before the first push_back, so a refused call leaves the vector as it was.
 */
#include "zovoru/tts/engine/pipeline/neural_network/lstm_model_resource_params_util.h"

#include <cmath>

#include "base/logging.h"

namespace zovoru {
namespace tts {

bool AppendFramePositionCode(int32 code_length, int32 frame, int32 num_frames,
                             std::vector<float>* inputs) {
  if (code_length < 0) {
    LOG(ERROR) << "Frame position code length must not be negative: "
               << code_length;
    return false;
  }
  if (frame < 0 || frame >= num_frames) {
    LOG(ERROR) << "Frame " << frame << " is not one of the " << num_frames
               << " frames of the phoneme";
    return false;
  }
  if (code_length == 0) return true;
  if (code_length == 1) {
    inputs->push_back(static_cast<float>(frame));
    return true;
  }
  // A single frame would otherwise divide 0 by 0.
  const double position =
      num_frames == 1 ? 1.0 : static_cast<double>(frame) / (num_frames - 1);
  for (int32 i = 0; i < code_length; ++i) {
    const double d = (code_length - 1) * position - i;
    // Outside this window the cosine would rise again, to 1 at d = 4. Length 3, frame 1 of 5 gives
    // d = 0.5, -0.5, -1.5 and inputs of about 0.854, 0.854, 0.146.
    inputs->push_back(d > -2 && d < 2
                          ? static_cast<float>((std::cos(d * M_PI / 2) + 1) / 2)
                          : 0.0f);
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
