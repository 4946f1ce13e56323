// The processing of one unit's audio before it is emitted: joint smoothing
// decisions (pitch, duration, spectrum) against its neighbours, spectral
// smoothing, PSOLA with the smoothing and voice-modification factor
// contours, a linear taper of its edges when PSOLA does not run or fails,
// and finally the unit's voice-modification command.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_PROCESS_UNIT_AUDIO_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_PROCESS_UNIT_AUDIO_H_

#include <memory>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"
#include "zovoru/kelvo/engine/unit_selection/audio/unit_audio.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/spectral_smoother.h"
#include "zovoru/tts/engine/dsp/wavegen/wavegen_config.pb.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"

namespace zovoru {
namespace kelvo {

class UnitAudioProcessor {
 public:
  // The processor keeps a copy of `config`; the spectral smoother reads
  // `config` itself, which must outlive the processor, as must the phone
  // source (either may be null).
  UnitAudioProcessor(const tts::WavegenConfig* config,
                     const LinguisticAttributes* attributes);
  // With a phonology the processor's own settings are the defaults (no
  // duration or pitch smoothing, no diagnostics, no frequency warping);
  // spectral smoothing still follows `config`.
  UnitAudioProcessor(const tts::WavegenConfig* config,
                     const tts::Phonology* phonology);

  // Processes the unit in place (null: nothing).
  void ProcessUnitAudio(bool use_voice_modification, UnitAudio* unit);
  // A processed copy of the middle unit of the three-unit queue (previous,
  // current, next), owned by the caller; null for a queue of another size
  // or an empty middle slot.
  UnitAudio* ProcessQueuedUnitAudio(bool use_voice_modification,
                                    const UnitAudioQueue& queue);

  void DecideJointSmoothing(const UnitAudioQueue& queue);
  void DecidePitchJointSmoothing(const UnitAudioQueue& queue, bool* left,
                                 bool* right) const;
  void DecideDurationJointSmoothing(const UnitAudioQueue& queue, bool* left,
                                    bool* right) const;
  bool ModifyUnitWithPsola(const std::vector<float>& dur,
                           const std::vector<float>& f0,
                           const std::vector<float>& power,
                           const std::vector<float>& secpulse,
                           const std::vector<float>& jitter,
                           const std::vector<float>& shimmer,
                           UnitAudio* unit) const;

  bool smooth_spectrum_left() const { return smooth_spectrum_left_; }
  bool smooth_spectrum_right() const { return smooth_spectrum_right_; }
  bool smooth_duration_left() const { return smooth_duration_left_; }
  bool smooth_duration_right() const { return smooth_duration_right_; }
  bool smooth_pitch_left() const { return smooth_pitch_left_; }
  bool smooth_pitch_right() const { return smooth_pitch_right_; }
  int processed_units() const { return processed_units_; }

 private:
  int processed_units_ = 0;
  tts::WavegenConfig config_;
  bool smooth_spectrum_left_ = false;
  bool smooth_spectrum_right_ = false;
  bool smooth_duration_left_ = false;
  bool smooth_duration_right_ = false;
  bool smooth_pitch_left_ = false;
  bool smooth_pitch_right_ = false;
  bool save_diagnostics_ = false;
  std::unique_ptr<SpectralSmoother<LinguisticAttributes>> attribute_smoother_;
  std::unique_ptr<SpectralSmoother<tts::Phonology>> phonology_smoother_;
};

// Whether the pitch periods at the unit's start (`at_start`) or end are
// voiced and even: the last or first four intervals, the largest over the
// smallest below 1.3.
bool IsStableVoicedEdge(const UnitAudio* unit, bool at_start);
// Multiply `contour` (one value per 5 ms) by a piecewise-linear factor over
// the knots 0, mid and end of the current unit that moves the F0 (or the
// half durations) at the smoothed joints toward the neighbours' mean.
void ApplyPitchJointSmoothing(const UnitAudioQueue& queue, bool left,
                              bool right, std::vector<float>* contour);
void ApplyDurationJointSmoothing(const UnitAudioQueue& queue, bool left,
                                 bool right, std::vector<float>* contour);
// contour[i] *= list[i] for the list under `key` of `features`, its last
// value for the rest; nothing for a missing or empty list.
void MultiplyFactorContour(const TreeMap& features, const std::string& key,
                           std::vector<float>* contour);
// Linear fade-in before the first pitch mark and fade-out after the last.
void TaperUnitAudioLinearly(UnitAudio* unit);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_PROCESS_UNIT_AUDIO_H_
