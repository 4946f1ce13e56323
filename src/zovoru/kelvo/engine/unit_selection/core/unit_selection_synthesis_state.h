// The per-utterance state of unit-selection waveform generation: the unit
// audio on its way from the recordings to the output, the queue of
// unprocessed unit audio that joint smoothing needs (exactly three entries,
// previous, current and next, while smoothing is on), the wave reader and
// the output compressor. The concatenative synthesizer drives it; the state
// owns every unit audio it holds.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_SYNTHESIS_STATE_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_SYNTHESIS_STATE_H_

#include <list>

#include "zovoru/kelvo/engine/dsp/core/dynamic_range_compression.h"
#include "zovoru/kelvo/engine/synthesizer/synthesizer.h"
#include "zovoru/kelvo/engine/unit_selection/audio/unit_audio.h"
#include "zovoru/kelvo/libs/io/wave_io.h"

namespace zovoru {
namespace kelvo {

class UnitSelectionSynthesisState : public BufferedSynthesisState {
 public:
  // Values of `status`.
  static constexpr int kNotStarted = 0;
  static constexpr int kRunning = 1;
  static constexpr int kFailed = 2;
  static constexpr int kFinished = 3;

  UnitSelectionSynthesisState() { Reset(); }
  UnitSelectionSynthesisState(const UnitSelectionSynthesisState&) = delete;
  UnitSelectionSynthesisState& operator=(const UnitSelectionSynthesisState&) =
      delete;
  // Releases the current and next unit audio and everything queued.
  ~UnitSelectionSynthesisState() override;

  // Back to the constructed state. Unit audio still held is released first,
  // so that a reset state holds nothing.
  void Reset();
  // With joint smoothing on: releases every queued unit audio and leaves
  // three empty entries. Without it: nothing.
  void ClearAudioQueue();

  int status = kNotStarted;
  std::list<UnitAudio*> unprocessed_audio_queue;
  bool use_joint_smoothing = false;
  bool use_voice_modification = false;
  WaveIO wave_io_;
  DynamicRangeCompressor compressor;
  UnitAudio* current_audio = nullptr;
  UnitAudio* next_audio = nullptr;
  int output_position = 0;
  int read_position = 0;
  int units_done = 0;
  int units_done_before = 0;

 private:
  void ReleaseAll();
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_SYNTHESIS_STATE_H_
