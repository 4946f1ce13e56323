/*
 * Frees the unit audio held for one utterance: destruction and Reset release the current, next and
 * queued audio, while ClearAudioQueue frees queued entries only, and only under joint smoothing.
 */
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_synthesis_state.h"

namespace zovoru {
namespace kelvo {

UnitSelectionSynthesisState::~UnitSelectionSynthesisState() {
  delete next_audio;
  delete current_audio;
  // Queued unit audio belongs to the state whether or not smoothing is on.
  for (UnitAudio* audio : unprocessed_audio_queue) delete audio;
}

void UnitSelectionSynthesisState::ReleaseAll() {
  delete next_audio;
  next_audio = nullptr;
  delete current_audio;
  current_audio = nullptr;
  for (UnitAudio* audio : unprocessed_audio_queue) delete audio;
  unprocessed_audio_queue.clear();
}

void UnitSelectionSynthesisState::Reset() {
  ReleaseAll();
  status = kNotStarted;
  use_joint_smoothing = false;
  output_position = 0;
  read_position = 0;
  units_done = 0;
  units_done_before = 0;
}

void UnitSelectionSynthesisState::ClearAudioQueue() {
  if (!use_joint_smoothing) return;
  // The loop variable refers to the entry itself, so each freed pointer becomes null before resize
  // trims or pads the queue to three; a stale pointer kept here would be deleted again later.
  for (UnitAudio*& audio : unprocessed_audio_queue) {
    delete audio;
    audio = nullptr;
  }
  unprocessed_audio_queue.resize(3, nullptr);
}

}  // namespace kelvo
}  // namespace zovoru
