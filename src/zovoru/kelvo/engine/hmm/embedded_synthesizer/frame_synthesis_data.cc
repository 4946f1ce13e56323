/*
 * Resets the per-utterance counters and sizes the two one-frame buffers, leaving streams, PDFs and
 * voicing as they are.
 */
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/frame_synthesis_data.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {

bool FrameSynthesisData::AllocateFrameBuffers(int frame_period) {
  frame_buffer.clear();
  held_samples.clear();
  frame_index = 0;
  num_held_samples = 0;
  tail_ready = false;
  tail_samples.clear();
  tail_position = 0;
  // Tested after the clearing, so a refused period leaves both buffers empty.
  if (frame_period < 1) return false;
  frame_buffer.assign(frame_period, 0.0f);
  held_samples.assign(frame_period, 0);
  return true;
}

}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
