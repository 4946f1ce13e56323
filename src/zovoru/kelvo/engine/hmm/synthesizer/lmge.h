// The track refinement of the HMM voices ("hybrid_type" "vinsak"): after a
// first maximum-likelihood generation, the spectrum and mixed-excitation
// PDFs of the utterance's states are drawn towards natural parameter tracks
// that come with the utterance. Each iteration copies the generated
// parameters into tracks, builds the per-frame weights, aligns the natural
// tracks to the generated timeline by dynamic time warping, gathers the
// weighted errors per (state position, PDF index), moves every state's means
// by the mean error and rescales its variances in the log-precision domain,
// rewrites the streams' frame PDFs and generates both streams again.
//
// Configuration: the "lmge" feature set of the synthesis parameters holds
// "s_l", "s_m", "s_u" (the weight curve), "iterations" (default 3, at most
// 1000), "cepstral_warping" (must be "time"), "swop_frame_shift" (samples)
// and "use_join_cost"; the parameters hold "engine_sample_rate". The
// utterance's "lmge" feature set refers to the natural tracks "spectrum"
// and "me" (VOID values pointing at Track objects), each with the static,
// delta and delta-delta channels of its stream.
#ifndef ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_LMGE_H_
#define ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_LMGE_H_

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/bit_vector.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/hmm/core/model.h"
#include "zovoru/kelvo/engine/hmm/parameter_generator/ml_parameter_generator.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/lmge_weight_function.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/ling_arch/track.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// One frame of one stream: the frame's state position inside its model,
// the state's PDF index in that stream and the PDF's means of every column.
struct LmgeFrameRecord {
  void Clear();

  int32 state_position = 0;
  int32 pdf_index = 0;
  std::vector<double> means;
  std::string label;
};

// Per-column diagnostics, one value per iteration.
using LmgeDiagnostics = std::vector<std::vector<float>>;

// Statistics name -> state position -> PDF index -> per-column values.
using LmgeSums =
    std::unordered_map<int32, std::unordered_map<int32, std::vector<double>>>;

class Lmge;

// Row d, entry k: the mean of column d over every (state position, PDF)
// entry of the snapshots 0 .. k (a running mean over the iterations so
// far, not over snapshot k alone).
void LmgeRunningMeans(const std::vector<LmgeSums>& snapshots, int rows,
                      LmgeDiagnostics* diagnostics);

// The statistics and PDF update of one iteration.
class LmgeAlgorithm {
 public:
  LmgeAlgorithm(const BitVector* voiced, std::map<std::string, Track*>* tracks,
                std::map<std::string, MlParameterStream*>* streams,
                const LmgeWeightFunction* weights);

  // Gathers the weighted errors of every frame from the refinement's frame
  // records and tracks. False (logged) when a track, a record or a weight
  // is missing for a frame, or a record's means are too short.
  bool Initialize(const Lmge& lmge);
  // Adds frame t of the generated and natural tracks under `name`.
  void AccumulateFrame(const std::string& name, int columns,
                       const LmgeFrameRecord& record, const Track& generated,
                       const Track& natural, int t);

  // Updates every state (spectrum, then mixed excitation), then rewrites
  // both streams' frame PDFs.
  bool Apply(const std::vector<Model*>& models);
  bool UpdateStatePdf(const std::string& name, int position,
                      Model::State* state);
  bool UpdateFramePdfs(const std::string& name,
                       const std::vector<Model*>& models);

  LmgeSums& mean_error_sums(const std::string& name) {
    return mean_error_sums_[name];
  }
  LmgeSums& variance_error_sums(const std::string& name) {
    return variance_error_sums_[name];
  }
  uint32 count(const std::string& name, int position, int pdf) {
    return counts_[name][position][pdf];
  }

 private:
  // Columns of the statistics `name` (0 without its track).
  int Columns(const std::string& name) const;

  const BitVector* voiced_;
  std::map<std::string, Track*>* tracks_;
  std::map<std::string, MlParameterStream*>* streams_;
  const LmgeWeightFunction* weights_;
  std::unordered_map<std::string, LmgeSums> mean_error_sums_;
  std::unordered_map<std::string, LmgeSums> variance_error_sums_;
  std::unordered_map<
      std::string, std::unordered_map<int32, std::unordered_map<int32, uint32>>>
      counts_;
};

// The same object under the name of its accumulation role.
using LmgeAccumulator = LmgeAlgorithm;

class Lmge {
 public:
  // Nothing is owned. Configure must follow.
  Lmge(const TreeMap* params, LinguisticUtterance* utterance, bool diphone);
  ~Lmge();
  Lmge(const Lmge&) = delete;
  Lmge& operator=(const Lmge&) = delete;

  // Reads and checks the configuration and finds the natural tracks. False
  // (logged) for a missing or mistyped key, weight scales that give no
  // sigmoid, iterations outside 0 .. 1000, warping other than "time", or a
  // natural spectrum track of fewer than two frames.
  bool Configure();
  // Binds the streams (`me` may be null: the spectrum alone is refined),
  // builds the weight function and the frame shift. False (logged) when a
  // natural track's width differs from its stream's or the frame records do
  // not cover the streams' frames.
  bool Initialize(MlParameterStream* spectrum, MlParameterStream* me);
  // The generated statics of `stream` into the owned track `name`.
  void CopyStreamToTrack(const MlParameterStream& stream,
                         const std::string& name);
  // Aligns the natural tracks to the generated spectrum (time warping).
  bool AlignSequences();
  // The refinement; `diagnostics` (may be null) gets one row per spectrum
  // column with the running mean of the spectrum's mean-error sums after
  // each iteration.
  bool Run(const BitVector& voiced, const std::vector<Model*>& models,
           MlParameterGenerator* generator, LmgeDiagnostics* diagnostics);

  // Frame records per stream ("spectrum", "me"), one per frame.
  std::map<std::string, std::vector<LmgeFrameRecord>>& frame_records() {
    return frame_records_;
  }
  const std::map<std::string, std::vector<LmgeFrameRecord>>& frame_records()
      const {
    return frame_records_;
  }
  Track* track(const std::string& name) const;
  const std::vector<double>& scales() const { return scales_; }
  int iterations() const { return iterations_; }
  float frame_shift() const { return frame_shift_; }
  const LmgeWeightFunction* weight_function() const {
    return weight_function_.get();
  }

 private:
  Track* OwnedTrack(const std::string& name);

  std::map<std::string, std::vector<LmgeFrameRecord>> frame_records_;
  const TreeMap* params_;
  const TreeMap* lmge_params_ = nullptr;
  LinguisticUtterance* utterance_;
  std::map<std::string, const Track*> natural_tracks_;
  std::map<std::string, Track*> tracks_;
  std::vector<double> scales_;
  std::unique_ptr<LmgeWeightFunction> weight_function_;
  bool diphone_;
  int iterations_ = 3;
  bool use_join_cost_ = false;
  int32 swop_frame_shift_ = 0;
  int32 engine_sample_rate_ = 0;
  std::map<std::string, MlParameterStream*> streams_;
  float frame_shift_ = 0;
  int natural_frames_ = 0;
  bool configured_ = false;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_LMGE_H_
