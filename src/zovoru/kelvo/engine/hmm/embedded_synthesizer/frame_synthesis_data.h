// The per-state data of frame-synchronous synthesis: the three recursive
// generator streams, the per-frame PDF lists, the voicing bits, one frame of
// excitation (or waveform) and one frame of samples held back when the
// caller's buffer was full.
#ifndef ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_FRAME_SYNTHESIS_DATA_H_
#define ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_FRAME_SYNTHESIS_DATA_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/bit_vector.h"
#include "zovoru/kelvo/engine/hmm/core/pdf.h"
#include "zovoru/kelvo/engine/hmm/parameter_generator/rls_ml_parameter_stream.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {

struct FrameSynthesisData {
  FrameSynthesisData() = default;
  FrameSynthesisData(const FrameSynthesisData&) = delete;
  FrameSynthesisData& operator=(const FrameSynthesisData&) = delete;

  // One frame of `frame_period` floats and one of as many samples (earlier
  // buffers are released); the frame index and the held count start at 0.
  // False for a period below 1.
  bool AllocateFrameBuffers(int frame_period);

  RlsMlParameterStream mcp_stream;
  RlsMlParameterStream lf0_stream;
  RlsMlParameterStream me_stream;
  // One bit per frame, set for voiced frames.
  BitVector voicing;
  std::vector<float> frame_buffer;
  int32 frame_index = 0;
  std::vector<int16> held_samples;
  int32 num_held_samples = 0;
  // Mel-cepstral and mixed-excitation PDFs of every frame; log-F0 PDFs of
  // the voiced frames only.
  std::vector<Pdf> mcp_pdfs;
  std::vector<Pdf> lf0_pdfs;
  std::vector<Pdf> me_pdfs;
  // The samples a vocoder still held after the last frame, once asked for,
  // and how many of them have been delivered.
  bool tail_ready = false;
  std::vector<int16> tail_samples;
  int32 tail_position = 0;
};

}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_FRAME_SYNTHESIS_DATA_H_
