/*
 * Reads the configured end silences and writes them as pause lengths into the first and last word,
 * without replacing a pause that is already set.
 */
#include "zovoru/tts/engine/neural_network/parametric_synthesis_config_util.h"

#include "base/logging.h"

namespace zovoru {
namespace tts {

DurationSilences GetDurationSilences(const ParametricSynthesisConfig& config) {
  DurationSilences silences;
  if (config.has_duration()) {
    silences.initial_seconds = config.duration().initial_silence_seconds();
    silences.final_seconds = config.duration().final_silence_seconds();
  }
  return silences;
}

bool ApplyDurationSilences(const DurationSilences& silences,
                           LinguisticStructure* structure) {
  const bool initial = silences.initial_seconds > 0;
  const bool final = silences.final_seconds > 0;
  // Tested before the word count, so an empty structure is accepted when there is nothing to add.
  if (!initial && !final) return true;
  if (structure->words_size() == 0) {
    LOG(ERROR) << "No words to carry the initial or final silence";
    return false;
  }
  Word* first = structure->mutable_words(0);
  if (initial && !first->has_pause_length()) {
    first->set_pause_length(silences.initial_seconds);
  }
  Word* last = structure->mutable_words(structure->words_size() - 1);
  // In a one-word structure this sees the pause set above: silences of 0.2 and 0.3 leave 0.2.
  if (final && !last->has_pause_length()) {
    last->set_pause_length(silences.final_seconds);
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
