// Diagnostics of concatenative synthesis: comparing two unit audios,
// printing integer vectors, logging an utterance's item streams, and the
// dump hooks of the synthesis flow. The dumps write no files: each returns
// a fixed result that its caller acts on.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_DIAGNOSTIC_TOOLS_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_DIAGNOSTIC_TOOLS_H_

#include <list>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/unit_selection/audio/unit_audio.h"

namespace zovoru {
namespace kelvo {

// Samples and pitch marks within 1 of each other, equal voicing, rate and
// frame positions; the first difference is logged at debug level.
bool Equal(const UnitAudio& audio1, const UnitAudio& audio2);
// "name = [ v1 v2 ];" (or "name = []") on standard output.
void PrintVector(const std::string& name, const std::vector<int16>& values);
void PrintVector(const std::string& name, const std::vector<int32>& values);
// "i: features" at INFO for every item of the stream.
void LogLinguisticStream(const LinguisticStream* stream);
// The word, syllable, phoneme and specification streams.
void LogLinguisticUtterance(const LinguisticUtterance& utterance);
// "phrase", "word", "syllable", "phoneme", "spec" or "unknown".
std::string StreamName(const LinguisticUtterance& utterance,
                       const LinguisticStream* stream);

// What the spectral smoother computed for one side of a smoothed joint: the
// envelope of the neighbour it filters towards, the unit's own envelope
// raised to the neighbour's level, and the corrective filter.
struct SpectralSmoothingSide {
  // The joint with the previous unit (else the one with the next unit).
  bool left_side = false;
  std::vector<float> reference_envelope;
  std::vector<float> current_envelope;
  // The amplitude ratio of the neighbour's edge frame to the unit's.
  float level = 1.0f;
  std::vector<float> reflection_coefficients;
  float filter_gain = 1.0f;
};

// The dump hooks: they write nothing. (The label-file and factor dumps of
// voice modification are beside its driver.)
void SaveUnitAudioDiagnostics(const LinguisticItem* item,
                              const UnitAudio* audio, const std::string& suffix,
                              int unit_number);
bool SaveAudioQueue(const std::list<UnitAudio*>& audio_queue, int unit_number);
// The side data of a smoothed joint of the processor's unit `unit_number`:
// writes nothing and succeeds.
bool SaveSpectralSmoothingDiagnostics(int unit_number,
                                      const SpectralSmoothingSide& side);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_DIAGNOSTIC_TOOLS_H_
