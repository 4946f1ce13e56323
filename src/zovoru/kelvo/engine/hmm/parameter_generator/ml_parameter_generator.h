// Maximum-likelihood parameter generation: turns a sequence of per-frame
// Gaussian PDFs over static and dynamic features into the static trajectory
// of highest likelihood. For each static dimension it builds the band
// normal equations W'U^-1 W c = W'U^-1 mu from the dynamic windows,
// factorises the band matrix in place into L D L', solves by forward and
// backward substitution and, when asked, refines the trajectory towards a
// global-variance target with damped Newton steps, blending the refined
// values back with a weight on the frames a mask selects.
//
// Notation: T frames, M static dimensions, K windows, V = K * M values per
// frame, w the band width. A frame's PDF values are window-major: column
// k * M + d holds window k (0 the static window) of dimension d.
//
// All work happens in one float area the caller allocates (the sum of the
// streams' buffer_size, zero-filled) and hands out with AttachBuffer.
#ifndef ZOVORU_KELVO_ENGINE_HMM_PARAMETER_GENERATOR_ML_PARAMETER_GENERATOR_H_
#define ZOVORU_KELVO_ENGINE_HMM_PARAMETER_GENERATOR_ML_PARAMETER_GENERATOR_H_

#include <memory>
#include <vector>

#include "zovoru/kelvo/engine/common/core/bit_vector.h"
#include "zovoru/kelvo/engine/hmm/core/dynamic_window.h"
#include "zovoru/kelvo/engine/hmm/core/gv_model.h"
#include "zovoru/kelvo/engine/hmm/core/synthesis_control_params.h"
#include "zovoru/kelvo/engine/ling_arch/track.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// A non-owning row-major view: element (r, c) is data[r * stride + c].
struct MatrixView {
  float* data = nullptr;
  int stride = 0;
  float& operator()(int r, int c) { return data[r * stride + c]; }
  float operator()(int r, int c) const { return data[r * stride + c]; }
};

struct GenerationBuffers {
  MatrixView means;              // T x V
  MatrixView inverse_variances;  // T x V; 0 removes a term
  MatrixView wuw;                // T x w band of W'U^-1 W, then its factors
  float* wum = nullptr;          // T values of W'U^-1 mu
  float* solution = nullptr;     // T values: solution, or Newton direction
};

struct GvBuffers {
  float* buffer = nullptr;    // refined trajectory of the current dimension
  float* mean = nullptr;      // M GV means
  float* variance = nullptr;  // M values stored as the GV variance
  float weight = 0.0f;        // blend weight of the refined trajectory
  int max_steps = 0;          // 0: variance scaling only
};

struct MlParameterStream {
  MlParameterStream() = default;
  MlParameterStream(const MlParameterStream&) = delete;
  MlParameterStream& operator=(const MlParameterStream&) = delete;

  // Stores the band width (1 when V = M, else 2h + 1 from `windows`, which
  // must be set) and the floats the stream's slice needs:
  // 2TV + 2T + (w + M)T, plus T + 2M with a GV model.
  void ComputeBufferSize(int num_frames, int vector_size, int static_size,
                         bool has_gv);
  // Points the views into the slice at `base`: means, inverse variances,
  // band, solution, wum, params, then (with a GV model) the GV buffer, means
  // and variances, the latter two copied from the model.
  void AttachBuffer(float* base, const GvModel* gv);

  int buffer_size = 0;
  int vector_size = 0;
  int static_dim = 0;
  int band_width = 0;
  int num_frames = 0;
  const DynamicWindow* windows = nullptr;
  MatrixView params;  // T x M output trajectory
  GenerationBuffers work;
  GvBuffers gv;
  // Per-stream side data of the stream's users.
  std::vector<std::vector<float>> side_tracks;
};

// The normal equations W'U^-1 W c = W'U^-1 mu of each static dimension of
// a stream whose means, inverse variances and windows are filled. Made once
// per stream: it works out what every dimension's equations share, and
// builds the equations of several dimensions at a time, keeping the last
// block built; the stream must not change while it is used.
class NormalEquations {
 public:
  explicit NormalEquations(const MlParameterStream& stream);
  ~NormalEquations();
  NormalEquations(const NormalEquations&) = delete;
  NormalEquations& operator=(const NormalEquations&) = delete;

  // Writes the T rows of the band (band(t, i) = entry (t, t + i)) and the T
  // values of wum for dimension d. Each entry sums its terms in the order
  // of the windows and their offsets, skipping zero coefficients, as the
  // direct evaluation does, so the values are the same to the bit.
  void Accumulate(int d, MatrixView* band, float* wum);

 private:
  class Plan;
  std::unique_ptr<Plan> plan_;
};

// L D L' factorisation of an n x n symmetric band matrix of width w held as
// band(t, i) = entry (t, t + i); afterwards band(t, 0) = D(t) and
// band(t, i) = L(t + i, t). False (logged) for w < 1 or a pivot <= 0.
bool BandLdlDecompose(int n, int w, MatrixView* band);
// g = L^-1 b.
void BandForwardSubstitute(const MatrixView& band, const float* b, int n, int w,
                           float* g);
// c = L'^-1 D^-1 g; c may be g.
void BandBackSubstitute(const MatrixView& band, const float* g, int n, int w,
                        float* c);

class MlParameterGenerator {
 public:
  explicit MlParameterGenerator(const SynthesisControlParams* params)
      : params_(params) {}

  bool Generate(MlParameterStream* stream, bool use_gv, bool gv_on_first) {
    return GenerateForFrames(stream, use_gv, gv_on_first, nullptr);
  }
  // Generates every static dimension into stream->params. GV refinement
  // runs when use_gv is set, a GV model is attached and the dimension is
  // not 0 or gv_on_first is set; frames whose mask bit is clear keep the
  // plain solution. A dimension whose trajectory or GV target has no
  // variance is left unrefined. False when a band matrix is not positive
  // definite (earlier dimensions keep their results).
  bool GenerateForFrames(MlParameterStream* stream, bool use_gv,
                         bool gv_on_first, const BitVector* mask);
  // Solves the trajectory and the projection of its error against `target`
  // (channel d of the track for dimension d) through the same equations;
  // both outputs get M vectors of K * T values (t * K + k).
  bool ProjectGenerationError(MlParameterStream* stream, const Track& target,
                              std::vector<std::vector<float>>* projected_error,
                              std::vector<std::vector<float>>* trajectory);

  const SynthesisControlParams* params() const { return params_; }

 private:
  const SynthesisControlParams* params_;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_PARAMETER_GENERATOR_ML_PARAMETER_GENERATOR_H_
