// The record of one synthesis request of the Kelvo engine as it travels
// through a synthesizer: the linguistic utterance, what synthesis produces,
// values that synthesis stages pass on, the request's own lexicon and its
// speech-morphing transform. Every pointer member is owned.
#ifndef ZOVORU_KELVO_ENGINE_SYNTHESIZER_UTTERANCE_DATA_H_
#define ZOVORU_KELVO_ENGINE_SYNTHESIZER_UTTERANCE_DATA_H_

#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/ling_arch/track.h"
#include "zovoru/kelvo/engine/ling_arch/waveform.h"
#include "zovoru/kelvo/engine/phonology/lexicon/combined_lexicon.h"
#include "zovoru/kelvo/public/zovoru_morphing_transform.pb.h"

namespace zovoru {
namespace kelvo {

struct UtteranceData {
  UtteranceData() = default;
  ~UtteranceData();
  UtteranceData(const UtteranceData&) = delete;
  UtteranceData& operator=(const UtteranceData&) = delete;

  LinguisticUtterance* linguistic_utterance = nullptr;
  // Whole-utterance synthesis creates it when null.
  Waveform* waveform = nullptr;
  // Parameter track of unit-selection waveform generation.
  Track* unit_selection_track = nullptr;
  // Parameter track of HMM synthesis, created by it when null.
  Track* parametric_track = nullptr;
  // The prosody was settled before HMM synthesis runs.
  bool copycat = false;
  // The n-best path unit selection chose.
  int selected_path_index = 0;
  // Lexicon entries that came with the request's markup.
  CombinedLexicon request_lexicon;
  ZovoruMorphingTransform* morphing_transform = nullptr;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_SYNTHESIZER_UTTERANCE_DATA_H_
