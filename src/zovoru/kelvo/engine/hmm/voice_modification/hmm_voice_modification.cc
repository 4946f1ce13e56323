/*
 * Applies the speaking rate, pitch and pauses carried by an utterance's tokens and words to its
 * HMM, and derives the scales that suit the changed rate. Initialize must come first, since it
 * finds out whether there is anything to apply. ModifyDurations comes next: it measures the
 * natural length and the overall stretch from which the weight, window and look-ahead scales are
 * worked out. The F0 methods then walk the states' durations, so those must already be final.
 * Throughout, specification items and models are paired by position.
 */
#include "zovoru/kelvo/engine/hmm/voice_modification/hmm_voice_modification.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// The item `steps` parents up, or null.
const LinguisticItem* Ancestor(const LinguisticItem* item, int steps) {
  for (int i = 0; i < steps && item != nullptr; ++i) item = item->parent();
  return item;
}

int DurationPdf(const Model& model) {
  const auto& states = model.states();
  if (states.empty()) return 0;
  return states[std::min<size_t>(2, states.size() - 1)].duration_pdf;
}

}  // namespace

// `params` must not be null, while a null utterance HMM is accepted here and refused by
// Initialize. The frame shift is in seconds: 80 samples at 16000 Hz give 0.005. Filling the scale
// tables here sets them even when ModifyDurations never changes the stretch.
HmmVoiceModification::HmmVoiceModification(LinguisticUtterance* utterance,
                                           const SynthesisControlParams* params,
                                           UtteranceHmm* utterance_hmm)
    : utterance_(utterance),
      utterance_hmm_(utterance_hmm),
      frame_shift_(static_cast<float>(params->frame_period) /
                   static_cast<float>(params->sample_rate)),
      set_silences_(params->sils_duration > 0.0f) {
  SetDynamicScales();
}

bool HmmVoiceModification::Initialize() {
  if (utterance_hmm_ == nullptr) {
    KELVO_LOG(LogError,
              "Utterance HMM should be initialized before running "
              "VoiceModification.");
    return false;
  }
  if (utterance_hmm_->num_frames == 0 || utterance_hmm_->num_states == 0 ||
      utterance_hmm_->models.empty()) {
    KELVO_LOG(LogError, "Emtpy HMM utterance.");
    return false;
  }
  // Later walks step through items and models together, so unequal counts would give models the
  // factors of the wrong words.
  const int specifications = utterance_->Specification()->size();
  const int models = static_cast<int>(utterance_hmm_->models.size());
  if (specifications != models) {
    KELVO_LOG(LogError,
              "Numbers of specifications in linguistic utterance (%d) and "
              "models in utterance HMM (%d) are inconsistent.",
              specifications, models);
    return false;
  }
  for (const LinguisticItem* token = utterance_->Token()->head();
       token != nullptr && !has_voicemod_; token = token->next()) {
    if (token->Contains("voicemod")) {
      has_voicemod_ = true;
      break;
    }
    for (const LinguisticItem* word = token->first_daughter(); word != nullptr;
         word = word->next()) {
      if (word->Contains("pause")) {
        has_voicemod_ = true;
        break;
      }
      if (word == token->last_daughter()) break;
    }
  }
  return true;
}

float HmmVoiceModification::GetScalingFactor(const TreeMap& token,
                                             const std::string& name) {
  if (!token.Contains("voicemod")) return 1.0f;
  const Val* voicemod = token.Get("voicemod");
  if (voicemod->type != Val::FEATS || !voicemod->AsFeats()->Contains("word")) {
    return 1.0f;
  }
  const Val* word = voicemod->AsFeats()->Get("word");
  if (word->type != Val::FEATS || !word->AsFeats()->Contains(name)) {
    return 1.0f;
  }
  const Val* value = word->AsFeats()->Get(name);
  float f;
  if (value->type == Val::FLOAT_LIST && !value->AsFloatList().empty()) {
    f = value->AsFloatList()[0];
  } else if (value->type == Val::FLOAT) {
    f = value->AsFloat();
  } else if (value->type == Val::INT) {
    f = static_cast<float>(value->AsInt());
  } else {
    KELVO_LOG(LogError, "Scaling factor %s is not a number list", name.c_str());
    return 1.0f;
  }
  // Written as a negation so that NaN, for which `f >= kMinFactor` is false, is also reset to the
  // minimum.
  if (!(f >= kMinFactor)) {
    KELVO_LOG(LogWarn,
              "Specified %s scaling factor (%f) is smaller than its min value "
              "(%f), reset to %f.",
              name.c_str(), f, kMinFactor, kMinFactor);
    return kMinFactor;
  }
  if (f > kMaxFactor) {
    KELVO_LOG(LogWarn,
              "Specified %s scaling factor (%f) is larger than its max value "
              "(%f), reset to %f.",
              name.c_str(), f, kMaxFactor, kMaxFactor);
    return kMaxFactor;
  }
  return f;
}

bool HmmVoiceModification::ModifyDurations() {
  // The speech between the edge silences at the voice's own pace, before
  // any factor: the length the global variance's weight is measured by.
  const std::vector<Model*>& models = utterance_hmm_->models;
  natural_frames_ = 0;
  for (size_t i = 0; i < models.size(); ++i) {
    const bool edge = i == 0 || i + 1 == models.size();
    // With three models the middle one alone is counted; with one or two the edges count, or no
    // speech would be left to measure.
    if (models[i] == nullptr || (set_silences_ && models.size() > 2 && edge)) {
      continue;
    }
    natural_frames_ += models[i]->duration();
  }
  if (!has_voicemod_) return true;
  utterance_hmm_->num_frames = 0;
  // One carry is handed to the duration calls of all models in turn, so that what one leaves in it
  // reaches the next.
  float carry = 0.0f;
  const LinguisticItem* head = utterance_->Specification()->head();
  const LinguisticItem* tail = utterance_->Specification()->tail();
  // The silences that the voice sets at each end belong to no word of the
  // text (the first) or to its closing token (the last). The first, which
  // has no token, keeps its length at every rate; the last takes the
  // factor of the speech before it where it speeds speech up and keeps its
  // length where it slows it down: a longer last silence weighs more in the
  // spectrum's global variance and lifts a slowed phrase past full scale.
  float last_factor = 1.0f;
  bool inner = false;
  if (set_silences_) {
    for (const LinguisticItem* it = head; it != nullptr; it = it->next()) {
      const LinguisticItem* token = Ancestor(it, 4);
      if (it == head || it == tail || token == nullptr) continue;
      last_factor = GetScalingFactor(*token, "dur");
      inner = true;
    }
  }
  int64_t unscaled_frames = 0;
  int64_t scaled_frames = 0;
  const LinguisticItem* item = head;
  for (Model* model : utterance_hmm_->models) {
    if (item == nullptr) break;
    if (model != nullptr) {
      const LinguisticItem* word = Ancestor(item, 3);
      const LinguisticItem* token = Ancestor(item, 4);
      const bool edge = inner && (item == head || item == tail);
      if (word != nullptr && word->Contains("pause")) {
        const Val* value = word->Get("pause");
        float pause = 0.0f;
        if (value->type == Val::INT) {
          pause = static_cast<float>(value->AsInt());
        } else if (value->type == Val::FLOAT) {
          pause = value->AsFloat();
        }
        // NaN would come through std::max and std::min unclamped, so it is turned into 0 first,
        // and 0 leaves the model's duration alone.
        pause = std::isnan(pause)
                    ? 0.0f
                    : std::min(std::max(pause, 0.0f), kMaxPauseSeconds);
        // Seconds become frames: 0.3 s at a shift of 0.005 s is 60.
        if (pause > 0.0f &&
            !model->DistributeDuration(pause / frame_shift_,
                                       DurationPdf(*model), nullptr, &carry)) {
          return false;
        }
      }
      float factor = token == nullptr ? 1.0f : GetScalingFactor(*token, "dur");
      if (edge) {
        factor = item == head ? 1.0f : std::min(1.0f, last_factor);
      }
      // Taken after the pause is set, so the pause itself is no stretch: 60 frames of pause under
      // factor 1.5 add about 60 to one sum and 90 to the other.
      const int64_t before = model->duration();
      if (factor != 1.0f &&
          !model->ScaleDuration(factor, DurationPdf(*model), &carry)) {
        return false;
      }
      if (!edge) {
        unscaled_frames += before;
        scaled_frames += model->duration();
      }
      utterance_hmm_->AddFrames(model->duration());
    }
    item = item->next();
  }
  // Both sums must be positive, as the stretch is later raised to negative powers and has its
  // logarithm taken. Going from 100 frames to 150 gives 1.5; the tables depend on this value and
  // are filled again.
  if (unscaled_frames > 0 && scaled_frames > 0) {
    speech_stretch_ = static_cast<double>(scaled_frames) /
                      static_cast<double>(unscaled_frames);
    SetDynamicScales();
  }
  return true;
}

// Needs the frame count and stretch from ModifyDurations. A quarter of kFullGvWeightFrames gives
// sqrt(0.25) = 0.5, before any easing for stretch.
float HmmVoiceModification::GvWeightScale() const {
  // The square root of the proportion: in plain proportion a single word
  // (a fifth of the weight) came out several dB below the level the same
  // models give it through festival, while sentences sat beside theirs.
  const double length = natural_frames_ >= kFullGvWeightFrames
                            ? 1.0
                            : std::sqrt(static_cast<double>(natural_frames_) /
                                        kFullGvWeightFrames);
  // No factor, or factors that cancel out: the stretch leaves the weight.
  if (speech_stretch_ == 1.0) return static_cast<float>(length);
  // The absolute value treats speeding up and slowing down alike: stretches of 2 and 0.5 are both
  // one octave. The floor limits the easing alone, so a short utterance can still end below
  // kLeastGvWeightScale.
  const double octaves = std::fabs(std::log2(speech_stretch_));
  return static_cast<float>(
      length *
      std::max(kLeastGvWeightScale, 1.0 - kGvWeightEasePerOctave * octaves));
}

// A curve spread over twice the frames climbs half as fast per frame, so a stretch of 2 scales
// window 1 by 0.5 and window 2 by 0.25. Faster speech keeps its means and has its precisions
// scaled instead.
float HmmVoiceModification::PowDynamicMeanScale(int window) const {
  if (!(speech_stretch_ > 1.0) || window <= 0) return 1.0f;
  return static_cast<float>(std::pow(speech_stretch_, -window));
}

// A stretch of 0.5 gives 0.25 for window 1 and 0.0625 for window 2, so the dynamic windows count
// for less the more speech is compressed.
float HmmVoiceModification::PowDynamicPrecisionScale(int window) const {
  if (!(speech_stretch_ < 1.0) || window <= 0) return 1.0f;
  return static_cast<float>(std::pow(speech_stretch_, 2 * window));
}

void HmmVoiceModification::SetDynamicScales() {
  for (int window = 0; window < kTabledWindows; ++window) {
    dynamic_mean_scales_[window] = PowDynamicMeanScale(window);
    dynamic_precision_scales_[window] = PowDynamicPrecisionScale(window);
  }
}

int HmmVoiceModification::LookaheadFrames(int frames) const {
  if (!(speech_stretch_ > 1.0) || frames >= kMaxRlsDelayFrames) return frames;
  // At a stretch of 2.25, 20 frames become 30 if the cap allows. The cap is applied while the
  // value is still a double, so the cast to int cannot overflow.
  const double stretched = std::round(frames * std::sqrt(speech_stretch_));
  return static_cast<int>(
      std::min(stretched, static_cast<double>(kMaxRlsDelayFrames)));
}

// `t` counts all frames and `v` the voiced ones alone, and `apply` gets `v` as its row: with
// voicing 0, 1, 1 the frame at t = 2 is row 1. The factor becomes an offset in the log domain, 2
// giving about 0.693.
template <typename Apply>
void HmmVoiceModification::WalkF0(const BitVector& voiced, Apply apply) {
  int t = 0, v = 0;
  const LinguisticItem* item = utterance_->Specification()->head();
  for (const Model* model : utterance_hmm_->models) {
    if (item == nullptr) break;
    if (model != nullptr) {
      const LinguisticItem* token = Ancestor(item, 4);
      const float d =
          std::log(token == nullptr ? 1.0f : GetScalingFactor(*token, "f0"));
      for (const Model::State& state : model->states()) {
        for (uint32 i = 0; i < state.duration; ++i) {
          const bool is_voiced =
              static_cast<uint32>(t) < voiced.size() && voiced.Get(t);
          if (d != 0.0f && is_voiced) apply(v, d);
          // Counts on even where the factor is 1, or the rows of later words would shift.
          if (is_voiced) ++v;
          ++t;
        }
      }
    }
    item = item->next();
  }
}

bool HmmVoiceModification::ModifyF0(const BitVector& voiced,
                                    MlParameterStream* lf0) {
  if (!has_voicemod_) return true;
  if (lf0 == nullptr || lf0->work.means.data == nullptr) {
    KELVO_LOG(LogError,
              "LogF0 parameter stream should be initialized before running "
              "F0 Modification.");
    return false;
  }
  // Adding the log factor multiplies the pitch itself, and the clamp holds the result between
  // kMinLogF0 and kMaxLogF0. Rows past the stream's end are passed over.
  WalkF0(voiced, [lf0](int row, float d) {
    if (row >= lf0->num_frames) return;
    float& mean = lf0->work.means(row, 0);
    mean = std::min(kMaxLogF0, std::max(kMinLogF0, mean + d));
  });
  return true;
}

bool HmmVoiceModification::ModifyF0Pdfs(const BitVector& voiced,
                                        std::vector<std::vector<float>>* pdfs) {
  if (!has_voicemod_) return true;
  if (pdfs == nullptr || pdfs->empty()) {
    KELVO_LOG(LogError,
              "LogF0 pdf vector should be initialized before running F0 "
              "Modification.");
    return false;
  }
  // Shifts the first value of each voiced frame's pdf; an empty pdf is skipped but still takes up
  // its row.
  WalkF0(voiced, [pdfs](int row, float d) {
    if (row >= static_cast<int>(pdfs->size()) || (*pdfs)[row].empty()) return;
    float& mean = (*pdfs)[row][0];
    mean = std::min(kMaxLogF0, std::max(kMinLogF0, mean + d));
  });
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
