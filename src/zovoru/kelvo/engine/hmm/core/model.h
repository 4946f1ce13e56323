// The HMM of one target item: a left-to-right sequence of states,
// each with its PDFs and its duration in frames, and the models of one
// utterance in order.
#ifndef ZOVORU_KELVO_ENGINE_HMM_CORE_MODEL_H_
#define ZOVORU_KELVO_ENGINE_HMM_CORE_MODEL_H_

#include <string>
#include <utility>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/hmm/core/pdf.h"
#include "zovoru/kelvo/engine/hmm/core/synthesis_control_params.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class VoiceConverter;

class Model {
 public:
  struct State {
    Pdf lf0_pdf;
    bool voiced = false;
    float voicing_weight = 0.0f;
    Pdf mcp_pdf;
    Pdf me_pdf;
    uint32 duration = 0;
    int32 duration_pdf = 0;
    int32 lf0_pdf_index = 0;
    int32 mcp_pdf_index = 0;
    int32 me_pdf_index = 0;
  };

  // Morphing kinds of `morph_type`.
  enum MorphType {
    kMorphNone = 0,
    kMorphF0 = 1,
    kMorphDuration = 2,
    kMorphF0AndDuration = 3
  };

  // `params` must outlive the model; `converter` may be null.
  Model(int num_states, const SynthesisControlParams* params,
        VoiceConverter* converter);

  const std::string& name() const { return name_; }
  void set_name(const std::string& name) { name_ = name; }
  int32 duration() const { return duration_; }
  // The frames of duration() that the speaking-rate factor added to the
  // means of the states' distributions when SetStateDurations set them, the
  // same part of the whole once ScaleDuration scales them (0 when the factor
  // added none, or when the durations came otherwise: a total set or
  // distributed, a copycat).
  int64 factor_frames() const { return factor_frames_; }
  int32 morph_type() const { return morph_type_; }
  void set_morph_type(const int& type) { morph_type_ = type; }
  int num_states() const { return num_states_; }
  std::vector<State>& states() { return states_; }
  const std::vector<State>& states() const { return states_; }
  VoiceConverter* converter() const { return converter_; }

  bool SetTotalDuration(uint32 frames, int duration_pdf,
                        const TreeMap* features, float* carry);
  // Spreads `frames` over the states in proportion to their durations,
  // rounding with a remainder carried from model to model through `carry`;
  // then, for duration morphing, replaces the result by the copycat
  // boundaries or total in `features`.
  bool DistributeDuration(float frames, int duration_pdf,
                          const TreeMap* features, float* carry);
  // Distributes `factor` times the model's duration so (a rate's scaling),
  // keeping the part of it that the speaking-rate factor added.
  bool ScaleDuration(float factor, int duration_pdf, float* carry);

  // Gives every state its duration in frames from its duration
  // distribution (`distributions[s]` = mean, variance of state s): the mean
  // plus the speaking-rate factor times the variance (clamped to 0.01 ..
  // 10), at least one frame, rounded with the remainder carried through
  // `remainder`. The factor is the control parameters' "dur_factor", or
  // "duration_factor" of `features`; it is 0 for an edge model and at -6 or
  // below. Then, for duration morphing, the copycat boundaries or total in
  // `features` replace the durations. False, with an error, for a negative
  // mean, too few distributions or bad copycat data.
  bool SetStateDurations(
      const std::vector<std::pair<float, float>>& distributions,
      int duration_pdf, const TreeMap* features, float* remainder, bool edge);

  struct CustomModel;
  // Takes every state's PDFs and voicing from `custom`.
  bool CopyCustomModel(const CustomModel& custom);

  struct CustomModel {
    int32 num_states = 0;
    std::vector<State> states;
  };

 private:
  // Gives the states `durations` (one per state) and the model their sum;
  // false (logged, nothing changed) when the sum passes what a model's
  // frame count holds.
  bool SetDuration(const std::vector<uint32>& durations);
  bool StateLevelCopycat(const TreeMap& features, float seconds_per_frame);
  bool PhoneLevelCopycat(const TreeMap& features, float seconds_per_frame);

  int32 num_states_;
  std::vector<State> states_;
  const SynthesisControlParams* params_;
  VoiceConverter* converter_;
  std::string name_;
  int32 duration_ = 0;
  int64 factor_frames_ = 0;
  int32 morph_type_ = kMorphNone;
};

using CustomModel = Model::CustomModel;

// The models of one utterance; owns them. Null entries are skipped.
class UtteranceHmm {
 public:
  UtteranceHmm() = default;
  ~UtteranceHmm() { Clear(); }
  UtteranceHmm(const UtteranceHmm&) = delete;
  UtteranceHmm& operator=(const UtteranceHmm&) = delete;

  void Clear();

  // Adds the frames of a model to num_frames, which stays at INT32_MAX
  // once the frames pass it (the synthesizers count the frames they ask
  // for in 64 bits, AdmitUtteranceFrames).
  void AddFrames(int32 frames);

  std::vector<Model*> models;
  int32 num_states = 0;
  int32 num_frames = 0;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_CORE_MODEL_H_
