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

// The dump hooks: they write nothing. (The label-file and factor dumps of
// voice modification are beside its driver.)
void SaveUnitAudioDiagnostics(const LinguisticItem* item,
                              const UnitAudio* audio, const std::string& suffix,
                              int unit_number);
bool SaveAudioQueue(const std::list<UnitAudio*>& audio_queue, int unit_number);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_DIAGNOSTIC_TOOLS_H_
