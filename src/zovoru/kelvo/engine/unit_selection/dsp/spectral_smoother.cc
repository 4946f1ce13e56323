/*
 * Decides at each joint of a three-unit queue whether the middle unit should be filtered, and then
 * filters it. The decision goes from cheap tests (join cost, phone classes, voicing) to spectra,
 * which are analysed once per unit edge and cached in the unit. The spectra, or failing them the
 * target costs, name a reference unit, and the other one is to be filtered. The filtering works on
 * a float copy of the samples, right side before left, with a level ramp and a lattice filter that
 * fades in or out inside the unit. The unit itself is written only at the very end.
 */
#include "zovoru/kelvo/engine/unit_selection/dsp/spectral_smoother.h"

#include <algorithm>
#include <cmath>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/dsp/core/analyze_frame.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/corrective_filter.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/unit_audio_utils.h"

namespace zovoru {
namespace kelvo {
namespace {

constexpr int kCorrectiveFilterOrder = 40;

// The queue is a list, so the position is reached by stepping. A queue with too few units yields
// null, which callers read as a missing neighbour.
UnitAudio* At(const UnitAudioQueue& units, int i) {
  if (static_cast<int>(units.size()) <= i) return nullptr;
  auto it = units.begin();
  std::advance(it, i);
  return *it;
}

// The class name is passed on as the feature name, whereas the phonology overload below answers
// false to a class it does not know. The template picks the overload by its phone-info type.
bool PhoneClassOf(const LinguisticAttributes& attributes,
                  const std::string& phone, const std::string& cls) {
  return attributes.GetFeatureDefinition(phone, cls, true);
}

bool PhoneClassOf(const tts::Phonology& phonology, const std::string& phone,
                  const std::string& cls) {
  if (cls == "voiced") return phonology.IsVoiced(phone);
  if (cls == "vowel") return phonology.IsVowel(phone);
  const tts::PhonemeDefinition::Manner manner = phonology.GetManner(phone);
  if (cls == "stop") return manner == tts::PhonemeDefinition::STOP;
  if (cls == "affricate") return manner == tts::PhonemeDefinition::AFFRICATE;
  if (cls == "fricative") return manner == tts::PhonemeDefinition::FRICATIVE;
  if (cls == "nasal") return manner == tts::PhonemeDefinition::NASAL;
  return false;
}

// Gives either two phones or none, so callers need only compare the size with 2.
std::vector<std::string> DiphoneName(const UnitAudio& unit) {
  std::vector<std::string> phones;
  std::string part;
  if (GetUnitNamePart(unit, true, &part)) {
    phones.push_back(part);
    GetUnitNamePart(unit, false, &part);
    phones.push_back(part);
  }
  return phones;
}

// The region length T over which the filter fades: three quarters of the
// part inside the unit, at least 30 ms of it.
int TransitionLength(int inside, int w30) {
  // With w30 at 480, 1000 samples inside give 750, 500 give 480 and 300 give 300. The result does
  // not exceed the inside part, so the fade stays within the unit.
  return std::max(3 * inside / 4, std::min(inside, w30));
}

}  // namespace

// Short units are tested on the flags they have: three flags on the left are all checked, four on
// the right only up to the third. No flags on the left, or fewer than two on the right, count as
// voiced.
bool IsVoicedJoint(const UnitAudio& left, const UnitAudio& right) {
  const int ma = static_cast<int>(left.voicing.size());
  for (int i = std::max(ma - 5, 0); i < ma; ++i) {
    if (!left.voicing[i]) return false;
  }
  const int mb = static_cast<int>(right.voicing.size());
  if (mb >= 2) {
    for (int i = 0; i < std::min(5, mb - 1); ++i) {
      if (!right.voicing[i]) return false;
    }
  }
  return true;
}

// An envelope that is already there is kept even if the samples have changed since. On failure the
// cache stays empty, so a later call analyses the edge again.
bool ComputeUnitAudioSpectralEnvelope(bool left_side, UnitAudio* unit) {
  std::vector<float>& cache =
      left_side ? unit->left_spectral_envelope : unit->right_spectral_envelope;
  if (!cache.empty()) return true;
  std::vector<float> wave;
  UnitAudioToFloatWave(*unit, &wave);
  const int n = static_cast<int>(unit->samples.size());
  const int total = static_cast<int>(wave.size());
  const float fs = unit->sampling_rate;
  // The distance from the unit's edge to its nearest frame centre serves as the pitch period.
  const int period =
      left_side ? unit->first_frame_centre : n + 1 - unit->last_frame_centre;
  // The window spans three periods but at least 30 ms: at 16000 Hz a period of 100 gives 480
  // samples, one of 200 gives 600. It starts at the outer end of the wave, extra samples included.
  const int w = static_cast<int>(
      std::max(static_cast<float>(std::round(3.0 * period)), 0.03f * fs));
  const int first = left_side ? 0 : total - 1 - w;
  const int last = left_side ? w : total - 1;
  float energy = 0;
  std::vector<float> envelope;
  // On the right side a wave shorter than the window makes first negative; the analysis is then
  // skipped.
  if (period <= 0 || first < 0 ||
      !AnalyzeFrame(wave, first, last, &energy, &envelope,
                    static_cast<float>(period), fs)) {
    KELVO_LOG(LogWarn,
              "ComputeUnitAudioSpectralEnvelope: problem occurred during the "
              "computation of the spectral envelope of the %s side of the "
              "unit audio",
              left_side ? "left" : "right");
    return false;
  }
  // The cache is filled only after a successful analysis, together with its energy, so a filled
  // envelope goes with the energy of the same frame.
  cache.swap(envelope);
  (left_side ? unit->left_frame_energy : unit->right_frame_energy) = energy;
  return true;
}

// Without phone information every class test is false, so the "voiced" test in the unit decision
// rejects the joint.
template <typename PhoneInfo>
bool SpectralSmoother<PhoneInfo>::IsPhoneOfClass(const std::string& phone,
                                                 const std::string& cls) const {
  return phone_info_ != nullptr && PhoneClassOf(*phone_info_, phone, cls);
}

template <typename PhoneInfo>
void SpectralSmoother<PhoneInfo>::DecideSpectralJointSmoothing(
    const UnitAudioQueue& units, bool* smooth_left, bool* smooth_right) const {
  if (config_ == nullptr || !config_->use_spectral_joint_smoothing()) {
    *smooth_left = false;
    *smooth_right = false;
    return;
  }
  UnitAudio* previous = At(units, 0);
  UnitAudio* current = At(units, 1);
  UnitAudio* next = At(units, 2);
  // Unit 2 of the left joint and unit 1 of the right joint are both the current unit. Any other
  // result concerns the neighbour or nobody and leaves the flag alone.
  if (JointSmoothingUnitDecision(previous, current) == 2) *smooth_left = true;
  if (JointSmoothingUnitDecision(current, next) == 1) *smooth_right = true;
}

template <typename PhoneInfo>
int SpectralSmoother<PhoneInfo>::JointSmoothingUnitDecision(
    UnitAudio* a, UnitAudio* b) const {
  if (a == nullptr || b == nullptr) return 0;
  float join_cost = 0;
  // The cost of the joint is stored with its right unit. A missing or negative cost is logged as
  // an error, while a cost of 0 ends the decision quietly below.
  if (!GetSelectedNumber(b->unit_description, "join_cost", &join_cost) ||
      join_cost < 0) {
    KELVO_LOG_ERROR("join cost expected but not found");
    return 0;
  }
  if (!(join_cost > 0)) return 0;
  const std::vector<std::string> left = DiphoneName(*a);
  const std::vector<std::string> right = DiphoneName(*b);
  if (left.size() != 2 || right.size() != 2) return 0;
  // For "h-e" followed by "e-l", a0 is h, a1 the shared phone e and b1 is l. The shared phone is
  // read from the left unit only.
  const std::string& a0 = left[0];
  const std::string& a1 = left[1];
  const std::string& b1 = right[1];
  if (!IsPhoneOfClass(a1, "voiced")) return 0;
  // A voiced stop is smoothed only between two vowels.
  if (IsPhoneOfClass(a1, "stop")) {
    if (IsPhoneOfClass(a0, "stop") || IsPhoneOfClass(b1, "stop")) return 0;
    if (!IsPhoneOfClass(a0, "vowel") || !IsPhoneOfClass(b1, "vowel")) return 0;
  }
  if (IsPhoneOfClass(a1, "affricate")) return 0;
  if (IsPhoneOfClass(a1, "fricative")) return 0;
  if (!IsVoicedJoint(*a, *b)) return 0;
  // Analysis comes last because it is the costly step; it fills the right edge of a and the left
  // edge of b, which the spectral comparison reads next.
  if (!ComputeUnitAudioSpectralEnvelope(false, a) ||
      !ComputeUnitAudioSpectralEnvelope(true, b)) {
    return 0;
  }
  int r = JointSmoothingReferenceUnitDecisionFromSpectra(*a, *b);
  if (r == kReferenceUndecided) {
    r = JointSmoothingReferenceUnitDecisionFromTargetCost(*a, *b);
  }
  // The codes cross over here: the enum names the unit to keep, the return value the one to
  // filter. A left reference, 1, thus returns 2. Whatever is still undecided gives 0.
  if (r == kLeftUnitIsReference) return 2;
  if (r == kRightUnitIsReference) return 1;
  return 0;
}

template <typename PhoneInfo>
int SpectralSmoother<PhoneInfo>::JointSmoothingReferenceUnitDecisionFromSpectra(
    const UnitAudio& a, const UnitAudio& b) const {
  const std::vector<float>& ea = a.right_spectral_envelope;
  const std::vector<float>& eb = b.left_spectral_envelope;
  // Envelopes of different length cannot be compared bin by bin, and this result rules smoothing
  // out. The undecided result below still lets the target costs choose.
  if (ea.size() != eb.size()) return kNoJointSmoothing;
  if (!(a.right_frame_energy > 0) || !(b.left_frame_energy > 0) ||
      !(a.sampling_rate > 0)) {
    return kReferenceUndecided;
  }
  // The log ratio of the energies is halved further down because the envelopes are on a log
  // amplitude scale; adding it to a brings both edges to the same level, so that only their shapes
  // are compared.
  const double g = std::log(b.left_frame_energy / a.right_frame_energy);
  const int k_bins = static_cast<int>(ea.size());
  const double h = 0.5 * a.sampling_rate;
  // The bins cover 0 to h evenly. At 16000 Hz with 256 bins the band from 1500 to 4500 Hz is bins
  // 48 to 143; at 8000 Hz its top drops to 3500 Hz.
  const int lo = static_cast<int>(std::round(k_bins * 1500.0 / h));
  const int hi =
      static_cast<int>(std::round(std::min(h - 500.0, 4500.0) * k_bins / h));
  double pos = 0;
  double neg = 0;
  for (int k = std::max(lo, 0); k < std::min(hi, k_bins); ++k) {
    const double d = ea[k] + 0.5 * g - eb[k];
    if (d >= 0) {
      pos += d;
    } else {
      neg -= d;
    }
  }
  // Equal envelopes leave nothing to weigh, and the test also prevents a division by zero. Written
  // this way it catches NaN as well.
  if (!(pos + neg > 0)) return kReferenceUndecided;
  // This is the share of the difference where a lies above b. With pos 7 and neg 3 it is 0.7, so
  // the right unit is the reference and a gets filtered; 0.5 stays undecided.
  const double ratio = pos / (pos + neg);
  if (ratio >= 0.65) return kRightUnitIsReference;
  if (ratio <= 0.35) return kLeftUnitIsReference;
  return kReferenceUndecided;
}

template <typename PhoneInfo>
int SpectralSmoother<PhoneInfo>::
    JointSmoothingReferenceUnitDecisionFromTargetCost(
        const UnitAudio& a, const UnitAudio& b) const {
  float cost_b = 0;
  float cost_a = 0;
  if (!GetSelectedNumber(b.unit_description, "target_cost", &cost_b) ||
      !GetSelectedNumber(a.unit_description, "target_cost", &cost_a)) {
    KELVO_LOG_ERROR("Target cost expected but not found");
    return kReferenceUndecided;
  }
  // The unit with the lower target cost is the reference, and a tie goes to the right one.
  return cost_b <= cost_a ? kRightUnitIsReference : kLeftUnitIsReference;
}

template <typename PhoneInfo>
bool SpectralSmoother<PhoneInfo>::ApplySpectralJointSmoothing(
    bool smooth_left, bool smooth_right, const UnitAudioQueue& units,
    UnitAudio* unit) const {
  if (unit == nullptr || !(unit->sampling_rate > 0)) return false;
  const float fs = unit->sampling_rate;
  const int n = static_cast<int>(unit->samples.size());
  // Units of 20 ms or less are left alone; at 16000 Hz at least 321 samples are needed.
  if (!(n / fs > 0.02f)) return false;
  std::vector<float> wave;
  UnitAudioToFloatWave(*unit, &wave);
  const int ns = static_cast<int>(unit->extra_samples_start.size());
  const int ne = static_cast<int>(unit->extra_samples_end.size());
  const int total = static_cast<int>(wave.size());
  const int w30 = static_cast<int>(0.03f * fs);
  if (smooth_right) {
    UnitAudio* next = At(units, 2);
    if (next == nullptr) return false;
    // Positions in the wave are shifted by the ns leading extra samples. The filter starts at the
    // middle frame but no later than 65% into the unit: with 1000 samples and a centre at 800 it
    // starts at 650.
    const int s =
        ns + std::min(unit->mid_frame_centre, static_cast<int>(0.65f * n));
    const int lr = total - s;
    if (!(lr / fs > 0.02f)) return false;
    if (!IsVoicedJoint(*unit, *next)) return false;
    if (!ComputeUnitAudioSpectralEnvelope(true, next) ||
        !ComputeUnitAudioSpectralEnvelope(false, unit)) {
      return false;
    }
    if (!(unit->right_frame_energy > 0) || !(next->left_frame_energy > 0)) {
      return false;
    }
    // The square root turns the energy ratio into an amplitude ratio: 400 over 100 gives 2. Its
    // log lifts the current envelope to the neighbour's level, so the corrective filter has only
    // the shape to change and the ramp below handles the level.
    const float g =
        std::sqrt(next->left_frame_energy / unit->right_frame_energy);
    std::vector<float> current(unit->right_spectral_envelope);
    for (float& v : current) v += std::log(g);
    std::string phone;
    const bool nasal =
        GetUnitNamePart(*unit, false, &phone) && IsPhoneOfClass(phone, "nasal");
    std::vector<float> k;
    float gain = 0;
    if (!ComputeCorrectiveFilter(fs, next->left_spectral_envelope, current,
                                 kCorrectiveFilterOrder, nasal, &k, &gain)) {
      return false;
    }
    std::vector<float> filtered(wave);
    // The level moves evenly from 1 at the first sample to g at the last, so the far end of the
    // unit keeps its loudness.
    for (int i = 0; i < total; ++i) {
      filtered[i] = wave[i] * (1 + i * (g - 1) / std::max(total - 1, 1));
    }
    const int t = TransitionLength(lr - ne, w30);
    // Zero coefficients with a gain of 1 pass the signal unchanged. The first call moves from
    // there to the full filter over t samples, and the second holds it to the end. Both share one
    // state, so that the filter does not restart at s + t.
    std::vector<float> zeros(k.size(), 0.0f);
    std::vector<float> state;
    if (!TimeVaryingLatticeFilter(1.0f, gain, filtered, s, s + t - 1, zeros, k,
                                  &state, &filtered) ||
        !TimeVaryingLatticeFilter(gain, gain, filtered, s + t, total - 1, k, k,
                                  &state, &filtered)) {
      return false;
    }
    NormalizeModifiedAudioEnergy(wave, &filtered);
    // The left side, if asked for, continues from this result. Its envelope still comes from the
    // unit's own samples, which have not been touched yet.
    wave.swap(filtered);
  }
  if (smooth_left) {
    UnitAudio* previous = At(units, 0);
    if (previous == nullptr) return false;
    // Mirror image of the right side: the region ends at the middle frame but no earlier than 35%
    // into the unit, so 1000 samples with a centre at 200 give 350.
    const int e = std::max(static_cast<int>(0.35f * n), unit->mid_frame_centre);
    const int ll = std::min(ns + e + 1, total);
    if (!(ll / fs > 0.02f)) return false;
    if (!IsVoicedJoint(*previous, *unit)) return false;
    if (!ComputeUnitAudioSpectralEnvelope(false, previous) ||
        !ComputeUnitAudioSpectralEnvelope(true, unit)) {
      return false;
    }
    if (!(unit->left_frame_energy > 0) || !(previous->right_frame_energy > 0)) {
      return false;
    }
    const float g =
        std::sqrt(previous->right_frame_energy / unit->left_frame_energy);
    std::vector<float> current(unit->left_spectral_envelope);
    for (float& v : current) v += std::log(g);
    std::string phone;
    const bool nasal =
        GetUnitNamePart(*unit, true, &phone) && IsPhoneOfClass(phone, "nasal");
    std::vector<float> k;
    float gain = 0;
    if (!ComputeCorrectiveFilter(fs, previous->right_spectral_envelope, current,
                                 kCorrectiveFilterOrder, nasal, &k, &gain)) {
      KELVO_LOG(LogWarn,
                "ApplySpectralJointSmoothing: Error occurred during the "
                "computation of the corrective filter");
      return false;
    }
    std::vector<float> filtered(wave);
    // Here the level starts at g and reaches 1 at the last sample.
    for (int i = 0; i < total; ++i) {
      filtered[i] = wave[i] * (g + i * (1 - g) / std::max(total - 1, 1));
    }
    const int t = TransitionLength(ll - ns, w30);
    std::vector<float> zeros(k.size(), 0.0f);
    std::vector<float> state;
    // The full filter comes first, over the leading extra samples and the start of the unit, and
    // then fades to pass-through over the last t samples before ll.
    if (!TimeVaryingLatticeFilter(gain, gain, filtered, 0, ll - t - 1, k, k,
                                  &state, &filtered) ||
        !TimeVaryingLatticeFilter(gain, 1.0f, filtered, ll - t, ll - 1, k,
                                  zeros, &state, &filtered)) {
      return false;
    }
    NormalizeModifiedAudioEnergy(wave, &filtered);
    wave.swap(filtered);
  }
  // Any earlier return leaves the unit's samples as they were, even if the right side had already
  // succeeded.
  FloatWaveToUnitAudio(wave, unit);
  return true;
}

// The member templates are defined in this source file, so another phone-info type needs its own
// PhoneClassOf overload and a line here, matched by an extern declaration in the header.
template class SpectralSmoother<LinguisticAttributes>;
template class SpectralSmoother<tts::Phonology>;

}  // namespace kelvo
}  // namespace zovoru
