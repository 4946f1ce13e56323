/*
 * Sizes the streams in one pass, allocates a single zeroed buffer, then moves a cursor through it
 * in a second pass to hand out the slices. Both passes test the same with_me and with_ap flags, so
 * the slices and the closing excitation frame fill the total exactly.
 */
#include "zovoru/kelvo/engine/hmm/synthesizer/utterance_parameters.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

float SafeInverse(float x) {
  if (x >= 1e19f || x <= -1e19f) return 0.0f;
  // Both +0 and -0 land here, because -0 >= 0 holds, so zero gives 1e37 and never a division by
  // zero.
  if (x >= 0.0f && x <= 1e-19f) return 1e37f;
  if (x >= -1e-19f && x < 0.0f) return -1e37f;
  return 1.0f / x;
}

void UtteranceParameters::Allocate(int frame_length, bool has_me,
                                   int excitation_kind,
                                   const GvModel* gv_spectrum,
                                   const GvModel* gv_lf0, const GvModel* gv_me,
                                   bool has_ap) {
  spectrum.ComputeBufferSize(spectrum.num_frames, spectrum.vector_size,
                             spectrum.static_dim, gv_spectrum != nullptr);
  lf0.ComputeBufferSize(lf0.num_frames, lf0.vector_size, lf0.static_dim,
                        gv_lf0 != nullptr);
  size_t total = static_cast<size_t>(spectrum.buffer_size) + lf0.buffer_size;
  const bool with_me = has_me && excitation_kind != kPulseNoiseExcitation;
  const bool with_ap = has_me && has_ap;
  if (with_me) {
    me.ComputeBufferSize(me.num_frames, me.vector_size, me.static_dim,
                         gv_me != nullptr);
    total += me.buffer_size;
  }
  if (with_ap) {
    // Static columns only: no dynamic windows, no global variance.
    ap.vector_size = ap.static_dim;
    ap.ComputeBufferSize(ap.num_frames, ap.static_dim, ap.static_dim, false);
    total += ap.buffer_size;
  }
  total += frame_length;
  // The whole size has to be known by now: the streams keep pointers into this storage, and a
  // later resize could move it.
  buffer_.assign(total, 0.0f);
  float* position = buffer_.data();
  spectrum.AttachBuffer(position, gv_spectrum);
  position += spectrum.buffer_size;
  lf0.AttachBuffer(position, gv_lf0);
  position += lf0.buffer_size;
  if (has_me) {
    if (with_me) {
      me.AttachBuffer(position, gv_me);
      position += me.buffer_size;
    }
    if (with_ap) {
      ap.AttachBuffer(position, nullptr);
      position += ap.buffer_size;
    }
    // What remains after the stream slices is frame_length floats, the excitation frame.
    excitation_buffer = position;
  }
  frame_index = 0;
  sample_offset = 0;
  samples.assign(frame_length, 0);
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
