/*
 * Refines the spectrum, and the mixed-excitation stream where there is one, that an HMM voice
 * generated, by moving the state PDFs towards a natural recording of the same utterance. Configure
 * reads the settings and natural tracks, Initialize binds the streams and checks them against the
 * frame records, and Run iterates; they must be called in that order, with the records filled
 * before Initialize. Each iteration copies the streams into tracks, warps the natural tracks onto
 * them, collects weighted errors in a new LmgeAlgorithm, corrects the PDFs and regenerates the
 * streams. The tracks and streams are shared with that object by pointer.
 */
#include "zovoru/kelvo/engine/hmm/synthesizer/lmge.h"

#include <algorithm>
#include <cmath>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/tree_map_features.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/hmm/core/synthesis_control_params.h"
#include "zovoru/kelvo/engine/hmm/dsp/dynamic_features.h"
#include "zovoru/kelvo/engine/hmm/dsp/warp.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/utterance_parameters.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

constexpr char kSpectrum[] = "spectrum";
constexpr char kMe[] = "me";
// The part before the first underscore has to stay equal to the stream name: AlignSequences builds
// these keys by appending a suffix, and UpdateFramePdfs cuts it off again.
constexpr char kSpectrumAligned[] = "spectrum_natural_align";
constexpr char kMeAligned[] = "me_natural_align";
// More iterations than this are taken for a configuration error (a voice
// that asks for them is refused at load too).
constexpr int kMaxIterations = kMaxLmgeIterations;
// Largest alignment table (generated x natural frames) built; about 40 s of
// 5 ms frames on each side.
constexpr int64 kMaxAlignmentCells = int64{1} << 26;

// The number passes through a float, so the double carries float precision. On failure the output
// is left untouched, as it is in the two readers that follow.
bool ReadNumber(const TreeMap& map, const char* name, double* value) {
  const Val* v = RequireFeature(map, name);
  if (v == nullptr) return false;
  float number = 0;
  if (!NumberOfValue(*v, &number)) {
    KELVO_LOG_ERROR("Feature '%s' is not a number", name);
    return false;
  }
  *value = number;
  return true;
}

bool ReadInt(const TreeMap& map, const char* name, int32* value) {
  const Val* v = RequireFeature(map, name);
  if (v == nullptr) return false;
  // The type must match exactly: a float such as 3.0 is refused, not rounded. The value is then
  // narrowed to 32 bits.
  if (v->type != Val::INT) {
    KELVO_LOG_ERROR("Feature '%s' is not an integer", name);
    return false;
  }
  *value = static_cast<int32>(v->AsInt());
  return true;
}

bool ReadBool(const TreeMap& map, const char* name, bool* value) {
  const Val* v = RequireFeature(map, name);
  if (v == nullptr) return false;
  if (v->type != Val::BOOL) {
    KELVO_LOG_ERROR("Feature '%s' is not a boolean", name);
    return false;
  }
  *value = v->AsBool();
  return true;
}

// The result points into the map and is not a copy. Configure keeps one in lmge_params_, so the
// synthesis parameters have to outlive its use.
const TreeMap* ReadFeats(const TreeMap& map, const char* name) {
  const Val* v = RequireFeature(map, name);
  if (v == nullptr) return nullptr;
  if (v->type != Val::FEATS || v->AsFeats() == nullptr) {
    KELVO_LOG_ERROR("Feature '%s' is not a feature set", name);
    return nullptr;
  }
  return v->AsFeats();
}

// The (mean, variance) pairs and PDF index of a state for a statistics
// name; null for a name of neither stream.
Pdf* StatePairs(const std::string& name, Model::State* state, int32* pdf) {
  // Returns a pointer into the state itself, which lets UpdateStatePdf change the PDF in place.
  // For an unknown name the index is left unset, so callers look at the pointer first.
  if (name == kSpectrumAligned) {
    *pdf = state->mcp_pdf_index;
    return &state->mcp_pdf;
  }
  if (name == kMeAligned) {
    *pdf = state->me_pdf_index;
    return &state->me_pdf;
  }
  return nullptr;
}

}  // namespace

void LmgeFrameRecord::Clear() {
  state_position = 0;
  pdf_index = 0;
  means.clear();
  label.clear();
}

// ----------------------------------------------------------------------------

LmgeAlgorithm::LmgeAlgorithm(const BitVector* voiced,
                             std::map<std::string, Track*>* tracks,
                             std::map<std::string, MlParameterStream*>* streams,
                             const LmgeWeightFunction* weights)
    : voiced_(voiced), tracks_(tracks), streams_(streams), weights_(weights) {
  mean_error_sums_.max_load_factor(1.0f);
  variance_error_sums_.max_load_factor(1.0f);
  counts_.max_load_factor(1.0f);
}

// A missing or null track has 0 columns. Both update methods take that as nothing to do, which is
// how a voice without mixed excitation passes through Apply.
int LmgeAlgorithm::Columns(const std::string& name) const {
  auto it = tracks_->find(name);
  return it == tracks_->end() || it->second == nullptr
             ? 0
             : it->second->num_channels();
}

// Adds one frame to the sums of its state position and PDF. With weight 0.25, generated 2.0,
// natural 1.5 and mean 2.5, the error is 0.5 and the factor 0.75: the mean sum grows by 0.375 and
// the variance sum by (2.5 - 1.5) * 0.375 = 0.375.
void LmgeAlgorithm::AccumulateFrame(const std::string& name, int columns,
                                    const LmgeFrameRecord& record,
                                    const Track& generated,
                                    const Track& natural, int t) {
  std::vector<double>& a =
      mean_error_sums_[name][record.state_position][record.pdf_index];
  std::vector<double>& b =
      variance_error_sums_[name][record.state_position][record.pdf_index];
  // The lookups above create empty vectors on the first visit, so they are sized here. This also
  // happens for an unvoiced frame, so a counted PDF has sums of full length.
  if (a.empty()) {
    a.assign(columns, 0.0);
    b.assign(columns, 0.0);
  }
  // Counted before the voicing test, so unvoiced frames enlarge the divisor without adding error.
  // Four frames of which two are voiced give a sum of two errors divided by 4.
  ++counts_[name][record.state_position][record.pdf_index];
  // No voicing vector, or a frame beyond its end, counts as unvoiced.
  const bool voiced = voiced_ != nullptr && t >= 0 &&
                      static_cast<uint32>(t) < voiced_->size() &&
                      voiced_->Get(static_cast<uint32>(t));
  if (!voiced) return;
  const double w = 1.0 - weights_->weights()[t];
  for (int d = 0; d < columns; ++d) {
    const float g = generated.value(t, d);
    const float n = natural.value(t, d);
    const double e = static_cast<double>(g - n);
    a[d] += w * e;
    const float f = static_cast<float>(record.means[d] - n);
    b[d] += f * (w * e);
  }
}

// Collects the statistics of one iteration. Records are looked up under the stream name, but the
// sums are filed under the aligned name, which is the one Apply asks for. Sizes are checked before
// frames are read, because AccumulateFrame indexes without checks apart from the voicing.
bool LmgeAlgorithm::Initialize(const Lmge& lmge) {
  struct Pass {
    const char* stream;
    const char* aligned;
  };
  const Pass passes[] = {{kSpectrum, kSpectrumAligned}, {kMe, kMeAligned}};
  const Track* spectrum = lmge.track(kSpectrum);
  const Track* spectrum_aligned = lmge.track(kSpectrumAligned);
  if (spectrum == nullptr || spectrum_aligned == nullptr) {
    KELVO_LOG_ERROR("LMGE tracks of the spectrum are missing");
    return false;
  }
  // The shorter of the two spectrum tracks sets the number of frames for both passes.
  const int frames =
      std::min(spectrum->num_frames(), spectrum_aligned->num_frames());
  if (weights_ == nullptr ||
      weights_->weights().size() < static_cast<size_t>(frames)) {
    KELVO_LOG_ERROR("LMGE weights do not cover %d frames", frames);
    return false;
  }
  for (const Pass& pass : passes) {
    const Track* generated = lmge.track(pass.stream);
    // The comparison is of addresses, which works because the pass table holds the kMe array
    // itself. A copy of the text would not compare equal.
    const Track* natural = lmge.track(pass.aligned);
    // A voice without mixed excitation refines its spectrum only.
    if (generated == nullptr && pass.stream == kMe) continue;
    if (generated == nullptr || natural == nullptr) {
      KELVO_LOG_ERROR("LMGE tracks of \"%s\" are missing", pass.stream);
      return false;
    }
    // By now AlignSequences has appended the dynamic features, so the errors cover these columns
    // as well as the static ones.
    const int columns = generated->num_channels();
    auto records = lmge.frame_records().find(pass.stream);
    if (natural->num_channels() < columns || natural->num_frames() < frames ||
        generated->num_frames() < frames ||
        records == lmge.frame_records().end() ||
        records->second.size() < static_cast<size_t>(frames)) {
      KELVO_LOG_ERROR("LMGE tracks or frame records of \"%s\" are too short",
                      pass.stream);
      return false;
    }
    for (int t = 0; t < frames; ++t) {
      const LmgeFrameRecord& record = records->second[t];
      if (record.means.size() < static_cast<size_t>(columns)) {
        KELVO_LOG_ERROR("LMGE frame record %d of \"%s\" has %d means for %d", t,
                        pass.stream, static_cast<int>(record.means.size()),
                        columns);
        return false;
      }
      AccumulateFrame(pass.aligned, columns, record, *generated, *natural, t);
    }
  }
  return true;
}

// Corrects the PDF of one state from the collected sums. A name without a track, or a position and
// PDF that no frame reached, returns true and leaves the state as it was; false means that sizes
// or names do not fit.
bool LmgeAlgorithm::UpdateStatePdf(const std::string& name, int position,
                                   Model::State* state) {
  const int columns = Columns(name);
  if (columns == 0) return true;
  int32 pdf = 0;
  Pdf* pairs = StatePairs(name, state, &pdf);
  if (pairs == nullptr) {
    KELVO_LOG_ERROR("Unknown stream name \"%s\"", name.c_str());
    return false;
  }
  auto by_name = counts_.find(name);
  if (by_name == counts_.end()) return true;
  auto by_position = by_name->second.find(position);
  if (by_position == by_name->second.end()) return true;
  auto by_pdf = by_position->second.find(pdf);
  // The zero test also protects the divisions by the count below.
  if (by_pdf == by_position->second.end() || by_pdf->second == 0) return true;
  if (pairs->size() < static_cast<size_t>(columns)) {
    KELVO_LOG_ERROR("State PDF of %d values for %d LMGE columns",
                    static_cast<int>(pairs->size()), columns);
    return false;
  }
  // These lookups find existing entries, because AccumulateFrame fills the sums and the count
  // under the same three keys.
  const std::vector<double>& a = mean_error_sums_[name][position][pdf];
  const std::vector<double>& b = variance_error_sums_[name][position][pdf];
  if (a.size() < static_cast<size_t>(columns) ||
      b.size() < static_cast<size_t>(columns)) {
    KELVO_LOG_ERROR("LMGE statistics of %d columns for %d",
                    static_cast<int>(a.size()), columns);
    return false;
  }
  const double n = static_cast<double>(static_cast<float>(by_pdf->second));
  for (int i = 0; i < columns; ++i) {
    std::pair<float, float>& pair = (*pairs)[i];
    const float variance = pair.second;
    // The mean moves against the average weighted error: a sum of 2 over 4 frames lowers it by
    // 0.5, so a state generating values above the recording is pulled down.
    pair.first -= static_cast<float>(a[i] / n);
    // The step is scaled by the old variance. Variance 0.5 with a sum of 4 over 4 frames gives tau
    // 0.5; the inverse variance goes from 2 to 2 * exp(-0.5), about 1.213, and the variance
    // becomes about 0.824. Stepping in the logarithm keeps it positive whatever the sign of tau.
    const float tau =
        static_cast<float>((static_cast<double>(variance) * b[i]) / n);
    pair.second = SafeInverse(std::exp(std::log(SafeInverse(variance)) - tau));
  }
  return true;
}

// Spreads the state PDFs over the frames of the stream, where parameter generation reads them.
// States take consecutive rows for their duration: durations 3 and 6 fill rows 0 to 2 and 3 to 8.
// Rows beyond the last state keep what they held.
bool LmgeAlgorithm::UpdateFramePdfs(const std::string& name,
                                    const std::vector<Model*>& models) {
  const int columns = Columns(name);
  if (columns == 0) return true;
  const std::string stream_name = name.substr(0, name.find('_'));
  auto it = streams_->find(stream_name);
  if (name != kSpectrumAligned && name != kMeAligned) {
    KELVO_LOG_ERROR("Unknown stream name \"%s\"", name.c_str());
    return false;
  }
  MlParameterStream* stream = it == streams_->end() ? nullptr : it->second;
  if (stream == nullptr || stream->vector_size < columns) {
    KELVO_LOG_ERROR("No stream of %d columns for \"%s\"", columns,
                    name.c_str());
    return false;
  }
  int f = 0;
  for (Model* model : models) {
    if (model == nullptr) continue;
    for (Model::State& state : model->states()) {
      int32 pdf = 0;
      const Pdf* pairs = StatePairs(name, &state, &pdf);
      // States of no duration write nothing and are not checked. The sum is taken in 64 bits so
      // that a large duration cannot wrap round and pass the comparison.
      if (state.duration > 0 &&
          (pairs->size() < static_cast<size_t>(columns) ||
           f + static_cast<int64>(state.duration) > stream->num_frames)) {
        KELVO_LOG_ERROR("States do not match the frames of \"%s\"",
                        name.c_str());
        return false;
      }
      for (uint32 k = 0; k < state.duration; ++k, ++f) {
        for (int d = 0; d < columns; ++d) {
          // The stream takes inverse variances, while the states hold variances.
          stream->work.means(f, d) = (*pairs)[d].first;
          stream->work.inverse_variances(f, d) =
              SafeInverse((*pairs)[d].second);
        }
      }
    }
  }
  return true;
}

// The states of all models are corrected before any frame is written, because UpdateFramePdfs
// copies from them. States with the same position and PDF index get the same correction, as their
// errors were pooled.
bool LmgeAlgorithm::Apply(const std::vector<Model*>& models) {
  for (Model* model : models) {
    if (model == nullptr) continue;
    // Positions start again at 0 for each model and advance for every state, even one without
    // statistics. The frame records must number the states the same way, or the sums would reach
    // the wrong state.
    int position = 0;
    for (Model::State& state : model->states()) {
      if (!UpdateStatePdf(kSpectrumAligned, position, &state) ||
          !UpdateStatePdf(kMeAligned, position, &state)) {
        return false;
      }
      ++position;
    }
  }
  return UpdateFramePdfs(kSpectrumAligned, models) &&
         UpdateFramePdfs(kMeAligned, models);
}

// ----------------------------------------------------------------------------

Lmge::Lmge(const TreeMap* params, LinguisticUtterance* utterance, bool diphone)
    : params_(params), utterance_(utterance), diphone_(diphone) {}

// Only the entries of tracks_ are owned. The natural tracks and the streams are borrowed and stay
// with their owners.
Lmge::~Lmge() {
  for (auto& entry : tracks_) delete entry.second;
}

Track* Lmge::track(const std::string& name) const {
  auto it = tracks_.find(name);
  return it == tracks_.end() ? nullptr : it->second;
}

// Takes the map slot by reference, so a new track is stored at once. A slot set to null is filled
// again in the same way, which AlignSequences relies on.
Track* Lmge::OwnedTrack(const std::string& name) {
  Track*& track = tracks_[name];
  if (track == nullptr) track = new Track;
  return track;
}

bool Lmge::Configure() {
  // Cleared first and set only at the very end, so a failed call leaves the object unconfigured
  // even if an earlier one succeeded, and Initialize then refuses.
  configured_ = false;
  if (params_ == nullptr || utterance_ == nullptr) {
    KELVO_LOG_ERROR("LMGE needs synthesis parameters and an utterance");
    return false;
  }
  lmge_params_ = ReadFeats(*params_, "lmge");
  if (lmge_params_ == nullptr) return false;
  scales_.clear();
  // The order of the names fixes the order in scales_, which is passed as a plain list to the
  // validity check and later to the weight function.
  for (const char* name : {"s_l", "s_m", "s_u"}) {
    double value = 0;
    if (!ReadNumber(*lmge_params_, name, &value)) return false;
    scales_.push_back(value);
  }
  if (!LmgeWeightFunction::Valid(scales_)) {
    KELVO_LOG_ERROR(
        "LMGE scales %g, %g, %g must have s_m strictly between "
        "s_l and s_u",
        scales_[0], scales_[1], scales_[2]);
    return false;
  }
  // The default when the setting is absent. Zero is accepted too: Run then changes no PDF and
  // still succeeds.
  iterations_ = 3;
  if (lmge_params_->Contains("iterations") &&
      !ReadInt(*lmge_params_, "iterations", &iterations_)) {
    return false;
  }
  if (iterations_ < 0 || iterations_ > kMaxIterations) {
    KELVO_LOG_ERROR("LMGE iterations %d outside 0 .. %d", iterations_,
                    kMaxIterations);
    return false;
  }
  // The statistics read the natural tracks aligned by time warping, which
  // only "time" makes.
  const Val* warping = RequireFeature(*lmge_params_, "cepstral_warping");
  if (warping == nullptr) return false;
  if (warping->type != Val::STRING || warping->AsString() != "time") {
    KELVO_LOG_ERROR("LMGE needs \"cepstral_warping\" \"time\"");
    return false;
  }
  if (!ReadInt(*lmge_params_, "swop_frame_shift", &swop_frame_shift_) ||
      !ReadBool(*lmge_params_, "use_join_cost", &use_join_cost_) ||
      !ReadInt(*params_, "engine_sample_rate", &engine_sample_rate_)) {
    return false;
  }
  if (swop_frame_shift_ <= 0 || engine_sample_rate_ <= 0) {
    KELVO_LOG_ERROR("Invalid LMGE frame shift %d / %d", swop_frame_shift_,
                    engine_sample_rate_);
    return false;
  }
  // The recording comes with the utterance, under the same "lmge" name that the settings have in
  // the synthesis parameters.
  const TreeMap* natural = ReadFeats(*utterance_->features(), "lmge");
  if (natural == nullptr) return false;
  natural_tracks_.clear();
  for (const char* name : {kSpectrum, kMe}) {
    if (!natural->Contains(name)) continue;
    const Val* v = natural->Get(name);
    // A VOID value does not say what it points to, so whoever stores one under these names must
    // store a Track and keep it alive through Run.
    if (v->type != Val::VOID || v->payload.pointer == nullptr) {
      KELVO_LOG_ERROR("Natural track \"%s\" is not a track", name);
      return false;
    }
    natural_tracks_[name] = static_cast<const Track*>(v->payload.pointer);
  }
  auto spectrum = natural_tracks_.find(kSpectrum);
  if (spectrum == natural_tracks_.end() || spectrum->second->num_frames() < 2) {
    KELVO_LOG_ERROR("The natural spectrum track needs two frames or more");
    return false;
  }
  configured_ = true;
  return true;
}

// Ties the streams to the natural tracks and frame records. An excitation stream that is null or
// has no frames is left out, and only the spectrum is refined.
bool Lmge::Initialize(MlParameterStream* spectrum, MlParameterStream* me) {
  if (!configured_ || spectrum == nullptr) {
    KELVO_LOG_ERROR("LMGE is not configured");
    return false;
  }
  streams_.clear();
  streams_[kSpectrum] = spectrum;
  if (me != nullptr && me->num_frames > 0) streams_[kMe] = me;
  for (const auto& entry : streams_) {
    const MlParameterStream& stream = *entry.second;
    auto natural = natural_tracks_.find(entry.first);
    // Natural tracks must match the full vector size, although generated tracks start with the
    // static columns only; AlignSequences appends the dynamic ones before the two are compared.
    if (natural == natural_tracks_.end() ||
        natural->second->num_channels() != stream.vector_size) {
      KELVO_LOG_ERROR("The natural \"%s\" track must have %d channels",
                      entry.first.c_str(), stream.vector_size);
      return false;
    }
    auto records = frame_records_.find(entry.first);
    if (records == frame_records_.end() ||
        records->second.size() != static_cast<size_t>(stream.num_frames)) {
      KELVO_LOG_ERROR("LMGE frame records do not cover the \"%s\" frames",
                      entry.first.c_str());
      return false;
    }
  }
  weight_function_ = std::make_unique<LmgeWeightFunction>(scales_, diphone_);
  natural_frames_ = natural_tracks_[kSpectrum]->num_frames();
  // Both operands are converted before dividing, since integers would give 0: a shift of 80
  // samples at 16000 Hz is 0.005 s.
  frame_shift_ = static_cast<float>(swop_frame_shift_) /
                 static_cast<float>(engine_sample_rate_);
  return true;
}

void Lmge::CopyStreamToTrack(const MlParameterStream& stream,
                             const std::string& name) {
  Track* track = OwnedTrack(name);
  // Going back to the static width discards the dynamic columns that the previous iteration
  // appended; they are computed anew from the new parameters.
  track->Resize(stream.num_frames, stream.static_dim);
  for (int r = 0; r < stream.num_frames; ++r) {
    for (int c = 0; c < stream.static_dim; ++c) {
      track->set_value(r, c, stream.params(r, c));
    }
  }
}

// Warps the natural spectrum onto the generated one and applies the same path to the weights and
// to the other natural tracks. Afterwards frame t means the same moment in all of them, which
// AccumulateFrame depends on.
bool Lmge::AlignSequences() {
  Track* generated = OwnedTrack(kSpectrum);
  Track* aligned = OwnedTrack(kSpectrumAligned);
  // The alignment keeps a table of generated x natural frames.
  const int64 cells = static_cast<int64>(generated->num_frames() + 1) *
                      (natural_tracks_[kSpectrum]->num_frames() + 1);
  // Tested before the warp because its table grows with the product of both lengths. With 8191
  // frames on each side it has 8192 * 8192 = 2^26 cells and is still accepted; 8192 on each side
  // is refused.
  if (cells > kMaxAlignmentCells) {
    KELVO_LOG_ERROR("Error aligning sequences for LMGE: %d x %d frames",
                    generated->num_frames(),
                    natural_tracks_[kSpectrum]->num_frames());
    return false;
  }
  std::vector<int> path;
  if (!AppendDynamicFeatures(generated) ||
      !DynamicTimeWarp(*generated, *natural_tracks_[kSpectrum], aligned, &path,
                       true)) {
    KELVO_LOG_ERROR("Error aligning sequences for LMGE");
    return false;
  }
  std::vector<uint32> steps(path.begin(), path.end());
  // The weights were built over the natural frames, so they have to follow the warp path before
  // they can be read by generated frame.
  if (!weight_function_->Reindex(steps)) {
    KELVO_LOG_ERROR("Error aligning sequences for LMGE");
    return false;
  }
  // The names are gathered first because the loop below adds aligned entries to the same map. From
  // the second iteration on, the aligned tracks are already there and are filtered out by their
  // name.
  std::vector<std::string> names;
  for (const auto& entry : tracks_) {
    if (entry.first.find("natural") == std::string::npos &&
        entry.first != kSpectrum) {
      names.push_back(entry.first);
    }
  }
  for (const std::string& name : names) {
    const std::string key = name + "_natural_align";
    delete tracks_[key];
    // Set to null so that OwnedTrack makes a new track, and so that the destructor does not delete
    // the old one again if the method returns early.
    tracks_[key] = nullptr;
    auto natural = natural_tracks_.find(name);
    if (natural == natural_tracks_.end()) {
      KELVO_LOG_ERROR("No natural \"%s\" track", name.c_str());
      return false;
    }
    // The warp path is applied in place, so it works on a copy: the natural track is borrowed and
    // is needed unwarped in the next iteration.
    Track* copy = OwnedTrack(key);
    *copy = *natural->second;
    if (!AppendDynamicFeatures(tracks_[name]) || !ApplyWarpPath(path, copy)) {
      KELVO_LOG_ERROR("Error aligning sequences for LMGE");
      return false;
    }
  }
  return true;
}

// Averages the error sums over all iterations up to each one, since sum and count carry on from
// one to the next. If iteration 0 holds the values 2 and 4 and iteration 1 holds 6, the row reads
// 3 and then 12 / 3 = 4.
void LmgeRunningMeans(const std::vector<LmgeSums>& snapshots, int rows,
                      LmgeDiagnostics* diagnostics) {
  const int iterations = static_cast<int>(snapshots.size());
  diagnostics->assign(rows, std::vector<float>(iterations, 0.0f));
  for (int d = 0; d < rows; ++d) {
    float sum = 0.0f;
    int count = 0;
    for (int k = 0; k < iterations; ++k) {
      // Positions in ascending order.
      std::map<int32, const std::unordered_map<int32, std::vector<double>>*>
          positions;
      // Float addition depends on its order, so positions are sorted before summing. The PDFs
      // within a position still come in hash order.
      for (const auto& entry : snapshots[k]) {
        positions[entry.first] = &entry.second;
      }
      for (const auto& position : positions) {
        for (const auto& pdf : *position.second) {
          if (static_cast<size_t>(d) < pdf.second.size()) {
            sum = static_cast<float>(sum + pdf.second[d]);
          }
          // Counted even if the PDF has no value in this row, which makes it weigh in as zero. An
          // iteration without any PDF so far gives 0.
          ++count;
        }
      }
      (*diagnostics)[d][k] = count > 0 ? sum / count : 0.0f;
    }
  }
}

// The streams must already hold generated parameters, since the first step copies them. The models
// are changed in place, so after a failure in a later iteration they keep the corrections made so
// far.
bool Lmge::Run(const BitVector& voiced, const std::vector<Model*>& models,
               MlParameterGenerator* generator, LmgeDiagnostics* diagnostics) {
  if (weight_function_ == nullptr || streams_.count(kSpectrum) == 0) {
    KELVO_LOG_ERROR("LMGE is not initialized");
    return false;
  }
  MlParameterStream* spectrum = streams_[kSpectrum];
  auto me_it = streams_.find(kMe);
  MlParameterStream* me = me_it == streams_.end() ? nullptr : me_it->second;
  std::vector<LmgeSums> snapshots(iterations_);
  for (int k = 1; k <= iterations_; ++k) {
    KELVO_LOG(LogInfo, "LMGE iteration %d", k);
    KELVO_LOG(LogInfo, "Moving data into tracks");
    CopyStreamToTrack(*spectrum, kSpectrum);
    if (me != nullptr) CopyStreamToTrack(*me, kMe);
    KELVO_LOG(LogInfo, "Building weight function");
    // Rebuilt in each iteration because AlignSequences rearranges the weights along that
    // iteration's warp path, while the building works on natural frames.
    if (!weight_function_->Build(static_cast<uint32>(natural_frames_),
                                 use_join_cost_, *utterance_->Specification(),
                                 frame_shift_)) {
      KELVO_LOG_ERROR("Failed to process LMGE weight function");
      return false;
    }
    KELVO_LOG(LogInfo, "Aligning sequences");
    if (!AlignSequences()) return false;
    KELVO_LOG(LogInfo, "Applying LMGE algorithm");
    // A new object for each iteration starts with empty sums, so errors measured against older
    // parameters do not enter the next correction.
    LmgeAlgorithm algorithm(&voiced, &tracks_, &streams_,
                            weight_function_.get());
    if (!algorithm.Initialize(*this)) {
      KELVO_LOG_ERROR("Failed to initialise LMGE");
      return false;
    }
    if (!algorithm.Apply(models)) {
      KELVO_LOG_ERROR("Failed to apply LMGE algorithm");
      return false;
    }
    KELVO_LOG(LogInfo, "Update stream sequence");
    // Regenerating from the corrected PDFs closes the loop: the next iteration copies these
    // parameters. The voicing goes to the spectrum's generation only.
    if (!generator->GenerateForFrames(spectrum, true, false, &voiced) ||
        (me != nullptr && !generator->Generate(me, false, false))) {
      KELVO_LOG_ERROR("Parameter generation during LMGE failed");
      return false;
    }
    // Saved here because the sums go away with the algorithm at the end of the iteration. The loop
    // counts from 1, the snapshots from 0.
    snapshots[k - 1] = algorithm.mean_error_sums(kSpectrumAligned);
  }
  if (diagnostics == nullptr) return true;
  LmgeRunningMeans(snapshots, spectrum->vector_size, diagnostics);
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
