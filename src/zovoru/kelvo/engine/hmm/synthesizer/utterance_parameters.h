// The per-utterance workspace of whole-utterance parameter generation: the
// spectrum, log-F0, mixed-excitation and aperiodicity streams, the voicing
// mask, the F0 track, one frame of excitation and the position of buffered
// synthesis. Every stream's data and the excitation frame live in one
// zero-filled float buffer, in that order.
#ifndef ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_UTTERANCE_PARAMETERS_H_
#define ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_UTTERANCE_PARAMETERS_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/bit_vector.h"
#include "zovoru/kelvo/engine/hmm/core/gv_model.h"
#include "zovoru/kelvo/engine/hmm/parameter_generator/ml_parameter_generator.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// The clamped reciprocal that turns a variance into a precision: 0 for
// magnitudes of 1e19 and above, +-1e37 for magnitudes of 1e-19 and below.
float SafeInverse(float x);

class UtteranceParameters {
 public:
  // The plain pulse/noise excitation, which needs no ME parameters.
  static constexpr int kPulseNoiseExcitation = 2;

  UtteranceParameters() = default;
  UtteranceParameters(const UtteranceParameters&) = delete;
  UtteranceParameters& operator=(const UtteranceParameters&) = delete;

  // Each stream's frame count, column counts and windows are set before.
  // The GV models may be null (no global variance for that stream).
  void Allocate(int frame_length, bool has_me, int excitation_kind,
                const GvModel* gv_spectrum, const GvModel* gv_lf0,
                const GvModel* gv_me, bool has_ap);
  bool allocated() const { return !buffer_.empty(); }
  size_t buffer_size() const { return buffer_.size(); }
  const float* buffer() const { return buffer_.data(); }

  MlParameterStream spectrum;
  MlParameterStream lf0;
  MlParameterStream me;
  MlParameterStream ap;
  BitVector voiced;
  std::vector<float> f0;
  BitVector frame_flags;
  // One frame of excitation inside the buffer; null without ME parameters.
  float* excitation_buffer = nullptr;
  int32 frame_index = 0;
  // One frame of output samples and the first one not yet delivered.
  std::vector<int16> samples;
  int32 sample_offset = 0;
  // Pole-scaling postfilter settings; armed only by a scale file, whose
  // per-frame factors are in spectrum.side_tracks.
  bool pole_scaling = false;
  bool scale_do_deemphasis = false;
  bool scale_apply_hp_filter = false;
  float scale_over_emphasis = 0.0f;

 private:
  std::vector<float> buffer_;
};

// The generation record of an HMM synthesis state.
using HmmGenerationState = UtteranceParameters;

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_UTTERANCE_PARAMETERS_H_
