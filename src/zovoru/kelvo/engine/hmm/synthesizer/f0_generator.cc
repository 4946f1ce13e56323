/*
 * Produces the F0 contour of an utterance, one value per frame with 0 for unvoiced frames.
 * Generate first turns the log-F0 rows into the model contour and returns it unless the control
 * features ask for copycat. Otherwise it gathers points item by item, from given F0 values or from
 * the model, interpolates them into a target, applies emphasis, clears edges and unvoiced frames,
 * and blends the target with the model. Items and models are walked in step, so entry k of models
 * must belong to the k-th item.
 */
#include "zovoru/kelvo/engine/hmm/synthesizer/f0_generator.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/tree_map_features.h"

namespace zovoru {
namespace kelvo {
namespace {

bool IsVoiced(const BitVector& voiced, int frame) {
  // The sign test comes first, as a negative frame would become a large number in the cast. Frames
  // past the end of the vector count as unvoiced.
  return frame >= 0 && static_cast<uint32>(frame) < voiced.size() &&
         voiced.Get(frame);
}

bool IsTrueBool(const TreeMap& map, const std::string& name) {
  if (!map.Contains(name)) return false;
  const Val* value = map.Get(name);
  return value->type == Val::BOOL && value->AsBool();
}

// Piecewise-linear interpolation through the points; a point whose time
// repeats its predecessor's is skipped, so no segment has zero length.
class Interpolator {
 public:
  void Add(float time, float value) {
    // Only the last point is compared, so callers add points in order of time; of two points at
    // the same time the first one stays.
    if (!times_.empty() && times_.back() == time) return;
    times_.push_back(time);
    values_.push_back(value);
  }
  size_t size() const { return times_.size(); }
  float At(float x) const { return hmm::InterpolateLinear(x, times_, values_); }
  const std::vector<float>& times() const { return times_; }
  const std::vector<float>& values() const { return values_; }

 private:
  std::vector<float> times_;
  std::vector<float> values_;
};

}  // namespace

// The morph flags are added up and later masked with &, so they have to be separate bits. A
// feature that is missing or not a boolean counts as not set.
int GetMorphType(const TreeMap& item) {
  const TreeMap* morph = FindFeatureSet(item, "morph");
  if (morph == nullptr) return hmm::Model::kMorphNone;
  int type = 0;
  if (IsTrueBool(*morph, "f0")) type += hmm::Model::kMorphF0;
  if (IsTrueBool(*morph, "duration")) type += hmm::Model::kMorphDuration;
  if (!item.Contains("name")) {
    KELVO_LOG(LogError, "Feature '%s' not defined!", "name");
    return type;
  }
  const Val* name = item.Get("name");
  if (name->type == Val::STRING && name->AsString() == "sil") {
    // Silence may keep its duration morph but loses the F0 one, so Generate does not ask it for F0
    // values.
    type &= hmm::Model::kMorphDuration;
  }
  return type;
}

// Rows are numbered in one of two ways. With per_frame_rows the row is the frame; otherwise only
// voiced frames have rows, and *voiced_row counts them across calls. For voicing 0 1 1 0 1, frames
// 1, 2 and 4 take rows 0, 1 and 2, so successive calls must cover the frames in order without
// gaps.
void F0Generator::Lf0ToF0(const hmm::SynthesisControlParams& params,
                          const Lf0Rows& lf0, const BitVector& voiced,
                          int first, int count, int* voiced_row,
                          bool per_frame_rows, float* out) {
  for (int i = 0; i < count; ++i) {
    const int frame = first + i;
    if (!IsVoiced(voiced, frame)) {
      out[i] = 0.0f;
      continue;
    }
    const int row = per_frame_rows ? frame : (*voiced_row)++;
    if (row < 0 || row >= lf0.rows) {
      out[i] = 0.0f;
      continue;
    }
    // The scale is applied before the offset: a row of 4.6 gives about 99.5 Hz, and with
    // multiply_f0 1.1 and add_f0 5 about 114.4.
    out[i] = std::exp(lf0.data[static_cast<size_t>(row) * lf0.stride]) *
                 params.multiply_f0 +
             params.add_f0;
  }
}

// Builds a curve of factors over time and multiplies the contour by it. The curve is 1 at the
// first and last frame and takes an item's factor at its middle: an item of 4 frames starting at
// frame 3 puts its anchor at 5.
bool F0Generator::ApplyEmphasis(const LinguisticUtterance& utterance,
                                const std::vector<hmm::Model*>& models,
                                std::vector<float>* f0) {
  const int n = static_cast<int>(f0->size());
  Interpolator anchors;
  anchors.Add(0.0f, 1.0f);
  bool open = false;
  int count = 0;
  size_t k = 0;
  for (const LinguisticItem* item = utterance.Specification()->head();
       item != nullptr && k < models.size(); item = item->next(), ++k) {
    // An item without a model takes up no frames; k still advances in the loop header, which keeps
    // items and models paired.
    if (models[k] == nullptr) continue;
    const int d = models[k]->duration();
    const float middle = count + 0.5f * d;
    if (item->Contains("uf")) {
      const TreeMap* uf = FindFeatureSet(*item, "uf");
      const TreeMap* emphasis =
          uf == nullptr ? nullptr : FindFeatureSet(*uf, "f0emph");
      if (emphasis != nullptr) {
        float factor;
        if (!NumberFeature(*emphasis, "factor", &factor)) {
          KELVO_LOG(LogError, "Feature '%s' not defined!", "factor");
          return false;
        }
        anchors.Add(middle, factor);
        // Between the start and end marks, items without "uf" add no neutral anchor, so the curve
        // runs directly from one factor to the next instead of dropping back to 1 in between.
        if (emphasis->Contains("start_word")) {
          open = true;
        } else if (emphasis->Contains("end_word")) {
          open = false;
        }
      }
    } else if (!open) {
      anchors.Add(middle, 1.0f);
    }
    count += d;
  }
  anchors.Add(static_cast<float>(n - 1), 1.0f);
  // Emphasis can only raise the contour: a factor of 0.8 is lifted to 1 and changes nothing.
  for (int t = 0; t < n; ++t) {
    (*f0)[t] *= std::max(1.0f, anchors.At(static_cast<float>(t)));
  }
  return true;
}

// A negative n is treated as 0. The output is assigned only on the paths that return true, so a
// failure leaves the caller's vector as it was.
bool F0Generator::Generate(const hmm::SynthesisControlParams& params,
                           const LinguisticUtterance& utterance,
                           const std::vector<hmm::Model*>& models,
                           const Lf0Rows& lf0, const BitVector& voiced, int n,
                           const TreeMap* control, bool per_frame_rows,
                           std::vector<float>* output) {
  n = std::max(n, 0);
  std::vector<float> model(n);
  int row = 0;
  Lf0ToF0(params, lf0, voiced, 0, n, &row, per_frame_rows, model.data());
  bool copycat = false;
  if (control != nullptr) {
    // Once control features are given, a boolean "copycat" is required; its absence is an error
    // and does not mean false.
    if (!control->Contains("copycat") ||
        control->Get("copycat")->type != Val::BOOL) {
      KELVO_LOG(LogError, "Feature '%s' not defined!", "copycat");
      return false;
    }
    copycat = control->Get("copycat")->AsBool();
  }
  if (!copycat) {
    *output = model;
    return true;
  }

  // Contour points of the items.
  Interpolator points;
  // The items go through the log-F0 rows a second time, so they need a counter of their own,
  // starting again at 0.
  int contour_row = 0;
  int start = 0;
  size_t k = 0;
  std::vector<float> scratch;
  for (const LinguisticItem* item = utterance.Specification()->head();
       item != nullptr && k < models.size(); item = item->next(), ++k) {
    if (models[k] == nullptr) continue;
    const int d = models[k]->duration();
    const int end = start + d;
    const int morph = models[k]->morph_type();
    if (morph == hmm::Model::kMorphF0 ||
        morph == hmm::Model::kMorphF0AndDuration) {
      const TreeMap* uf = FindFeatureSet(*item, "uf");
      static const char* const kNames[5] = {"val_f0_first", "val_f0_leftmid",
                                            "val_f0_mid", "val_f0_rightmid",
                                            "val_f0_last"};
      // Five points inside the item, in rising order; for start 0 and d = 12 they fall at 2, 3.17,
      // 6, 8 and 10.
      const double times[5] = {start + d / 6.0, start + 0.25 * d + 1.0 / 6,
                               start + 0.5 * d, start + 2.0 * d / 3,
                               start + 5.0 * d / 6};
      for (int i = 0; i < 5; ++i) {
        float value;
        if (uf == nullptr || !NumberFeature(*uf, kNames[i], &value)) {
          KELVO_LOG(LogError, "Feature '%s' not defined!",
                    uf == nullptr ? "uf" : kNames[i]);
          return false;
        }
        // A value below the floor adds no point, so the contour is interpolated across it; the
        // feature itself must still be present.
        if (value < kVoicingFloor) value = 0.0f;
        if (value != 0.0f) points.Add(static_cast<float>(times[i]), value);
      }
      // This item takes its F0 from the features, yet its voiced frames own rows. Without skipping
      // them, the next unmorphed item would read rows that belong to this one.
      for (int f = std::max(start, 0); f < std::min(end, n); ++f) {
        if (IsVoiced(voiced, f)) ++contour_row;
      }
    } else {
      const int first = std::max(start, 0);
      const int count = std::max(std::min(end, n) - first, 0);
      scratch.assign(count, 0.0f);
      Lf0ToF0(params, lf0, voiced, first, count, &contour_row, per_frame_rows,
              scratch.data());
      for (int i = 0; i < count; ++i) {
        if (scratch[i] >= kVoicingFloor) {
          points.Add(static_cast<float>(first + i), scratch[i]);
        }
      }
    }
    start = end;
  }

  // Target contour.
  std::vector<float> target(n);
  // When the points sit exactly on frames 0 to n - 1 they already are the contour and are taken
  // unchanged. An equal number of points is not enough, hence the check of each time.
  bool one_per_frame = static_cast<int>(points.size()) == n;
  for (int t = 0; one_per_frame && t < n; ++t) {
    one_per_frame = points.times()[t] == static_cast<float>(t);
  }
  if (one_per_frame) {
    target = points.values();
  } else {
    // Ensures that the interpolation has a point to work with when no item supplied one.
    if (points.size() == 0) points.Add(50.0f, 50.0f);
    for (int t = 0; t < n; ++t) target[t] = points.At(static_cast<float>(t));
  }
  if (!ApplyEmphasis(utterance, models, &target)) return false;

  // Edge zones and voicing.
  const int edge =
      static_cast<int>(static_cast<float>(params.sample_rate) * 0.035f /
                       static_cast<float>(params.frame_period));
  // At a sample rate of 16000 and a frame period of 80, edge is 560 / 80 = 7: frames 0 to 6 and
  // those after n - 7 are cleared. This follows the emphasis, so the floor is tested on the
  // emphasized values.
  for (int t = 0; t < n; ++t) {
    const bool keep = t >= edge && t <= n - edge && IsVoiced(voiced, t) &&
                      target[t] >= kVoicingFloor;
    if (!keep) target[t] = 0.0f;
  }

  float alpha_e = 1.0f, alpha_m = 1.0f;
  // control is not null here, because copycat can only have become true through it.
  NumberFeature(*control, "f0_alpha_e", &alpha_e);
  NumberFeature(*control, "f0_alpha_m", &alpha_m);
  // The negated form also refuses NaN, which fails all comparisons.
  if (!(alpha_e >= 0.0f && alpha_e <= 1.0f && alpha_m >= 0.0f &&
        alpha_m <= 1.0f)) {
    KELVO_LOG(LogError,
              "HMM f0 generator: Incorrect values of '0 <= alpha <= 1'");
    return false;
  }
  float model_mean = 0.0f, target_mean = 0.0f;
  int voiced_count = 0;
  for (int t = 0; t < n; ++t) {
    if (!IsVoiced(voiced, t)) continue;
    model_mean += model[t];
    target_mean += target[t];
    ++voiced_count;
  }
  // Without voiced frames the means stay 0, which avoids a division by zero.
  if (voiced_count > 0) {
    model_mean /= voiced_count;
    target_mean /= voiced_count;
  }
  output->assign(n, 0.0f);
  for (int t = 0; t < n; ++t) {
    if (!IsVoiced(voiced, t)) continue;
    const float dm = model[t] - model_mean;
    const float dt = target[t] - target_mean;
    // alpha_e moves the shape around the mean and alpha_m the mean itself. With model 110 (mean
    // 100), target 220 (mean 200) and both weights 0.5, the deviation is 15 and the mean 150,
    // giving 165. Both at 1 give the target, both at 0 the model.
    const float v = ((dt - dm) * alpha_e + dm) + model_mean +
                    alpha_m * (target_mean - model_mean);
    (*output)[t] = v < kVoicingFloor ? 0.0f : v;
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
