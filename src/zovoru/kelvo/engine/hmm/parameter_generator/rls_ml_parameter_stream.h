// Frame-synchronous parameter generation for buffered synthesis: a ring of
// slots holds the PDFs of the most recent frames, the current estimate of
// their static values and the covariances between them. Each pushed PDF
// enters as a prior (static mean and variance); every dynamic window whose
// frames are all present is then applied as one scalar measurement per
// static dimension with a recursive least-squares gain. The frame that has
// left the reach of every later correction is output, optionally blended
// with a global-variance adjustment.
//
// Timing: counting GenerateFrame calls from 0 after Init, call n outputs
// frame n - (range + R), R being the windows' largest right offset; the
// first range + R outputs belong to no frame.
//
// PDFs are vectors of V (mean, precision) pairs, window-major as in the
// whole-utterance generator; precision 0 carries no information.
#ifndef ZOVORU_KELVO_ENGINE_HMM_PARAMETER_GENERATOR_RLS_ML_PARAMETER_STREAM_H_
#define ZOVORU_KELVO_ENGINE_HMM_PARAMETER_GENERATOR_RLS_ML_PARAMETER_STREAM_H_

#include <utility>
#include <vector>

#include "zovoru/kelvo/engine/common/core/bit_vector.h"
#include "zovoru/kelvo/engine/hmm/core/dynamic_window.h"
#include "zovoru/kelvo/engine/hmm/core/gv_model.h"
#include "zovoru/kelvo/engine/hmm/core/synthesis_control_params.h"
#include "zovoru/kelvo/engine/hmm/parameter_generator/ml_parameter_generator.h"
#include "zovoru/kelvo/engine/ling_arch/track.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// One frame's PDF: (mean, precision) per value.
using RlsPdf = std::vector<std::pair<float, float>>;

class RlsMlParameterStream {
 public:
  RlsMlParameterStream() = default;
  ~RlsMlParameterStream() { ReleaseGv(); }
  RlsMlParameterStream(const RlsMlParameterStream&) = delete;
  RlsMlParameterStream& operator=(const RlsMlParameterStream&) = delete;

  // Sizes and clears everything; `windows` must be set. False for a range
  // below 1 or one too short for the windows' reach (a right offset above
  // the range, or a window wider than twice the range).
  bool Init(int vector_size, int static_size, int range, const GvModel* gv);
  // The PDF of the next GenerateFrame; a PDF of another size is refused
  // with a message and the previous one stays.
  void PushPdf(const RlsPdf& pdf);
  void ReleaseGv();

  float& slot_mean(int slot, int v) {
    return slot_means[(slot & ring_mask) * vector_size + v];
  }
  float& slot_precision(int slot, int v) {
    return slot_precisions[(slot & ring_mask) * vector_size + v];
  }
  float& covariance(int g, int slot, int d) {
    return covariances[centre_index + g][(slot & ring_mask) * static_dim + d];
  }
  float& estimate(int slot, int d) {
    return trajectory[(slot & ring_mask) * static_dim + d];
  }

  int vector_size = 0;
  int static_dim = 0;
  int range = 0;
  const DynamicWindow* windows = nullptr;
  std::vector<float> pdf_mean;
  std::vector<float> pdf_precision;
  std::vector<float> output;
  std::vector<float> slot_means;
  std::vector<float> slot_precisions;
  // 4 range + 1 matrices of L x M: matrix centre_index + g holds, in row s,
  // the covariance between the frames of slots s and s + g.
  std::vector<std::vector<float>> covariances;
  int centre_index = 0;
  std::vector<float> trajectory;
  std::vector<float> cross;
  std::vector<float> gain;
  int counter = 0;
  int ring_size = 0;
  int ring_mask = 0;
  GvBuffers gv;
  // Per static dimension: (mean, variance) of the utterance, set by the
  // caller.
  std::vector<std::pair<float, float>> gv_stats;

 private:
  std::vector<float> gv_storage_;
};

class RlsMlParameterGenerator {
 public:
  explicit RlsMlParameterGenerator(const SynthesisControlParams* params)
      : params_(params) {}

  // Enters the pushed PDF, applies the windows and leaves the next frame in
  // stream->output. GV applies (without feedback) to frames whose mask bit
  // is set, to every dimension but the first unless gv_on_first; a
  // dimension whose utterance variance is not positive is left unadjusted.
  void GenerateFrame(RlsMlParameterStream* stream, bool use_gv,
                     bool gv_on_first, const BitVector* mask);
  // Generates a whole track of pdfs.size() frames of M channels.
  void GenerateTrack(const std::vector<RlsPdf>& pdfs, const BitVector* mask,
                     RlsMlParameterStream* stream, bool use_gv,
                     bool gv_on_first, Track* track);

  const SynthesisControlParams* params() const { return params_; }

 private:
  const SynthesisControlParams* params_;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_PARAMETER_GENERATOR_RLS_ML_PARAMETER_STREAM_H_
