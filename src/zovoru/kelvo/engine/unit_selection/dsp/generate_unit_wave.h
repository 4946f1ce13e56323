// The unit-selection wave generator: reads the waveform-generation settings,
// prepares voice modification for an utterance, and pumps the samples of a
// ConcatenativeWaveSynthesizer into a whole waveform or into successive
// chunks of a caller's buffer.
//
// Settings (engine parameters in the tree-map format):
//   joint_smoothing.use_prosodic_joint_smoothing true ;
//   joint_smoothing.use_spectral_joint_smoothing true ;
//   output_gain 1.2 ; dynamic_range_compression_type "non" ;
//   voicemod.output_diagnostics false ; spec_path_id 0 ;
//
//   GenerateUnitWave generator(params, audio, attributes);
//   if (!generator.GenerateWhole(&request)) ...     // request.waveform
//   // or, chunk by chunk until state.status is 2 (failed) or 3 (finished):
//   int32 written = generator.InitializeBuffered(&request, buffer, n, &state);
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_GENERATE_UNIT_WAVE_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_GENERATE_UNIT_WAVE_H_

#include <string>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"
#include "zovoru/kelvo/engine/synthesizer/utterance_data.h"
#include "zovoru/kelvo/engine/unit_selection/audio/audio_collection.h"
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_synthesis_state.h"
#include "zovoru/kelvo/engine/unit_selection/voice_modification_interface/voice_modification_interface.h"
#include "zovoru/tts/engine/dsp/wavegen/wavegen_config.pb.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace kelvo {

// What the wave generator needs of voice modification: it turns the
// utterance's voice-modification requests into "voicemod_factors" on the
// specification items and says whether any unit is to be modified. The
// generator uses its own VoiceModificationInterface unless another preparer
// is installed.
class VoiceModificationPreparer {
 public:
  virtual ~VoiceModificationPreparer() = default;
  // `options` holds the "voicemod" set of the generator's settings.
  virtual bool PrepareUtterance(AudioCollection* audio,
                                const std::string& path_name,
                                const TreeMap& options,
                                LinguisticUtterance* utterance) = 0;
};

// The waveform-generation settings of `params` (see above) into `config`.
void ReadWavegenConfig(const TreeMap& params, tts::WavegenConfig* config);

class GenerateUnitWave {
 public:
  // Settings from `params`; phone classes from `attributes` (may be null).
  GenerateUnitWave(const TreeMap& params, AudioCollection* audio,
                   const LinguisticAttributes* attributes);
  // The caller's settings, which must outlive the generator; phone classes
  // from `phonology` (may be null).
  GenerateUnitWave(const tts::WavegenConfig* config, AudioCollection* audio,
                   const tts::Phonology* phonology, int32 spec_path_id);
  GenerateUnitWave(const GenerateUnitWave&) = delete;
  GenerateUnitWave& operator=(const GenerateUnitWave&) = delete;

  // Another voice modification for the coming utterances (not owned; null:
  // the generator's own).
  void set_voice_modification(VoiceModificationPreparer* preparer) {
    voice_modification_ = preparer;
  }

  // The whole utterance into request->waveform (made when null); the
  // phonemes' ends follow the units' middles. False when a unit could not
  // be read.
  bool GenerateWhole(UtteranceData* request,
                     const tts::Utterance* new_utt = nullptr);
  // The next chunk of at most n samples into `buffer` (the rest of the
  // buffer zero); returns the number written. The state carries the
  // utterance from call to call; its status ends at 3 (finished) or 2
  // (failed).
  int32 InitializeBuffered(UtteranceData* request, int16* buffer, int32 n,
                           UnitSelectionSynthesisState* state);

  const tts::WavegenConfig& config() const { return *config_; }
  const TreeMap& options() const { return options_; }
  int32 spec_path_id() const { return spec_path_id_; }
  std::string PathName() const;

 private:
  bool PrepareVoiceModification(LinguisticUtterance* utterance);
  bool UseJointSmoothing() const;

  tts::WavegenConfig own_config_;
  const tts::WavegenConfig* config_;
  TreeMap options_;
  AudioCollection* audio_;
  const LinguisticAttributes* attributes_ = nullptr;
  const tts::Phonology* phonology_ = nullptr;
  int32 spec_path_id_ = 0;
  VoiceModificationPreparer* voice_modification_ = nullptr;
  VoiceModificationInterface voice_modification_state_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_GENERATE_UNIT_WAVE_H_
