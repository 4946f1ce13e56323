// Turns the unit path that the unit-selection search left on the
// specification items into unit audio, one item at a time, and pumps the
// processed units out as 16-bit samples: each unit's tail from its last
// pitch mark on is overlapped with the head of the next unit, every sample
// passes the output gain and the dynamic range compressor (or a clamp), and
// each unit's output times ("mid", "end", in seconds) are written into its
// item.
//
// With joint smoothing the units are loaded with 10 ms of context on both
// sides into a queue of three (previous, current, next), so that the
// processor sees both neighbours of the unit it processes; without it each
// unit is loaded one ahead, without context.
//
//   ConcatenativeWaveSynthesizer synthesizer(&config, attributes, audio,
//                                            "path_0");
//   if (!synthesizer.Initialize(smoothing, voicemod, new_utt, utt, nullptr))
//     ...
//   while (synthesizer.HasNextSample())
//   out.push_back(synthesizer.GetNextSample()); if (synthesizer.failed()) ...
//   // a unit could not be loaded
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_CONCATENATIVE_WAVE_SYNTHESIZER_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_CONCATENATIVE_WAVE_SYNTHESIZER_H_

#include <memory>
#include <string>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/unit_selection/audio/audio_collection.h"
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_synthesis_state.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/process_unit_audio.h"
#include "zovoru/tts/engine/dsp/wavegen/wavegen_config.pb.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace kelvo {

// The output sample rate of a collection: its resource's rate, 22050 Hz
// without a resource.
int CollectionSampleRate(const AudioCollection* audio);

class ConcatenativeWaveSynthesizer {
 public:
  // Nothing is owned; everything must outlive the synthesizer.
  ConcatenativeWaveSynthesizer(const tts::WavegenConfig* config,
                               const LinguisticAttributes* attributes,
                               AudioCollection* audio,
                               const std::string& path_name);
  ConcatenativeWaveSynthesizer(const tts::WavegenConfig* config,
                               const tts::Phonology* phonology,
                               AudioCollection* audio,
                               const std::string& path_name);
  ConcatenativeWaveSynthesizer(const ConcatenativeWaveSynthesizer&) = delete;
  ConcatenativeWaveSynthesizer& operator=(const ConcatenativeWaveSynthesizer&) =
      delete;
  ~ConcatenativeWaveSynthesizer();

  // Statistical units are taken from `new_utt` (may be null).
  bool Initialize(bool use_joint_smoothing, bool use_voice_modification,
                  const tts::Utterance* new_utt, LinguisticUtterance* utt,
                  UnitSelectionSynthesisState* state);
  // Over `state` when given (kept from call to call: only a fresh state
  // loads the first units), else over a state of its own.
  bool Initialize(bool use_joint_smoothing, bool use_voice_modification,
                  LinguisticUtterance* utt, UnitSelectionSynthesisState* state);

  // A new unit audio of the item's selected unit, owned by the caller;
  // null without an item or when the unit cannot be read (then failed()).
  UnitAudio* LoadUnitAudio(int extra_samples, LinguisticItem* item);
  // Moves the three-unit queue on by one unit; true when a unit was
  // appended.
  bool AdvanceAudioQueue();
  bool FinishUtterance();

  // The sample pump.
  bool HasNextSample();
  int16 GetNextSample();

  // A unit could not be read: the utterance ended early and is failed
  // (state status 2).
  bool failed() const { return failed_; }
  UnitSelectionSynthesisState* state() const { return state_; }
  bool ok() const { return ok_; }

 private:
  bool LoadStatisticalUnitAudio(LinguisticItem* item, UnitAudio* unit_audio);
  void LoadFirstUnits();
  int ContextLength() const;
  // Ends the utterance as failed: queue and units released, status 2.
  void Fail();

  const tts::WavegenConfig* config_;
  const LinguisticAttributes* linguistic_attributes_ = nullptr;
  const tts::Phonology* phonology_ = nullptr;
  AudioCollection* audio_;
  UnitSelectionSynthesisState* state_ = nullptr;
  std::unique_ptr<UnitAudioProcessor> processor_;
  bool owns_state_ = false;
  std::string path_name_;
  LinguisticItem* first_unit_ = nullptr;
  const tts::Utterance* new_utt_ = nullptr;
  float output_gain_ = 1.0f;
  bool ok_ = false;
  bool failed_ = false;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_CONCATENATIVE_WAVE_SYNTHESIZER_H_
