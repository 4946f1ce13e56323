// Joint spectral smoothing: where two selected units meet, one of them (the
// one that is not the reference) is filtered near the joint so that its
// level, and its spectral envelope above about 4 kHz (2 kHz at a nasal),
// come close to the reference unit's.
//
// The smoother works on the unit-audio processor's queue of three units
// (previous, current, next) and only ever rewrites its copy of the current
// unit. The decisions need the phone classes of the phones at the joint;
// they come from the voice's linguistic attributes or from a phonology,
// hence the two instances. Without a phone-class source no joint is
// smoothed.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_SPECTRAL_SMOOTHER_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_SPECTRAL_SMOOTHER_H_

#include <list>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"
#include "zovoru/kelvo/engine/unit_selection/audio/unit_audio.h"
#include "zovoru/tts/engine/dsp/wavegen/wavegen_config.pb.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"

namespace zovoru {
namespace kelvo {

typedef std::list<UnitAudio*> UnitAudioQueue;

// Decision values of the reference-unit decisions.
enum JointReference {
  kNoJointSmoothing = 0,
  kLeftUnitIsReference = 1,
  kRightUnitIsReference = 2,
  kReferenceUndecided = 4,
};

template <typename PhoneInfo>
class SpectralSmoother {
 public:
  // Neither pointer is owned; both must outlive the smoother.
  SpectralSmoother(const tts::WavegenConfig* config,
                   const PhoneInfo* phone_info)
      : config_(config), phone_info_(phone_info) {}

  // Sets *smooth_left when the joint previous-current is to be filtered on
  // the current unit, *smooth_right likewise for current-next; a flag that
  // is not set keeps its value. Both false when spectral smoothing is off.
  void DecideSpectralJointSmoothing(const UnitAudioQueue& units,
                                    bool* smooth_left,
                                    bool* smooth_right) const;
  // Which unit of the joint (left, right) to filter: 1 the left, 2 the
  // right, 0 none. Fills the edge caches it needs.
  int JointSmoothingUnitDecision(UnitAudio* left, UnitAudio* right) const;
  int JointSmoothingReferenceUnitDecisionFromSpectra(
      const UnitAudio& left, const UnitAudio& right) const;
  int JointSmoothingReferenceUnitDecisionFromTargetCost(
      const UnitAudio& left, const UnitAudio& right) const;
  // Filters `unit` (the processor's copy of the current unit) toward the
  // next unit on its right and the previous one on its left, as asked; the
  // unit is rewritten only when every side asked for succeeded.
  bool ApplySpectralJointSmoothing(bool smooth_left, bool smooth_right,
                                   const UnitAudioQueue& units,
                                   UnitAudio* unit) const;

  // Whether the phone belongs to the class ("voiced", "stop", "vowel",
  // "affricate", "fricative", "nasal").
  bool IsPhoneOfClass(const std::string& phone, const std::string& cls) const;

 private:
  const tts::WavegenConfig* config_;
  const PhoneInfo* phone_info_;
};

// The voicing next to the joint: the left unit's last five flags and the
// right unit's first min(5, flags - 1) must all be set.
bool IsVoicedJoint(const UnitAudio& left, const UnitAudio& right);
// Fills the left or right edge's envelope and energy cache of the unit
// (nothing when already filled); false when the frame analysis fails.
bool ComputeUnitAudioSpectralEnvelope(bool left_side, UnitAudio* unit);

extern template class SpectralSmoother<LinguisticAttributes>;
extern template class SpectralSmoother<tts::Phonology>;

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_SPECTRAL_SMOOTHER_H_
