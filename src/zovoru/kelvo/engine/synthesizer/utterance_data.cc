/*
 * Frees what a request owns; members no stage filled are null, and deleting null does nothing.
 */
#include "zovoru/kelvo/engine/synthesizer/utterance_data.h"

namespace zovoru {
namespace kelvo {

UtteranceData::~UtteranceData() {
  delete waveform;
  delete unit_selection_track;
  delete parametric_track;
  delete linguistic_utterance;
  delete morphing_transform;
  copycat = false;
}

}  // namespace kelvo
}  // namespace zovoru
