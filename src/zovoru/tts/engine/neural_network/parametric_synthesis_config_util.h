// The pauses that the parametric-synthesis settings put at both ends of
// every utterance.
//
// The LSTM duration predictor takes the silences once, when it starts, and
// writes them into the words of each utterance whose durations it predicts:
//
//   const DurationSilences silences = GetDurationSilences(config);
//   ...
//   if (!ApplyDurationSilences(silences,
//   utterance.mutable_linguistic_structure()))
//     ...  // logged
#ifndef ZOVORU_TTS_ENGINE_NEURAL_NETWORK_PARAMETRIC_SYNTHESIS_CONFIG_UTIL_H_
#define ZOVORU_TTS_ENGINE_NEURAL_NETWORK_PARAMETRIC_SYNTHESIS_CONFIG_UTIL_H_

#include "zovoru/tts/engine/neural_network/parametric_synthesis_config.pb.h"
#include "zovoru/tts/engine/utterance/linguistic_structure.pb.h"

namespace zovoru {
namespace tts {

// Pauses in seconds before the first and after the last word; values of 0
// or less add nothing.
struct DurationSilences {
  float initial_seconds = 0;
  float final_seconds = 0;
};

// `initial_silence_seconds` and `final_silence_seconds` of the `duration`
// part; both 0 when the part is absent.
DurationSilences GetDurationSilences(const ParametricSynthesisConfig& config);

// Writes an initial silence above 0 into `pause_length` of the first word
// and then a final silence above 0 into that of the last word; a word that
// already has a pause length keeps it (so in a one-word utterance the word
// gets the initial silence). False after an ERROR record when a silence
// above 0 applies but the structure has no words; true otherwise.
bool ApplyDurationSilences(const DurationSilences& silences,
                           LinguisticStructure* structure);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NEURAL_NETWORK_PARAMETRIC_SYNTHESIS_CONFIG_UTIL_H_
