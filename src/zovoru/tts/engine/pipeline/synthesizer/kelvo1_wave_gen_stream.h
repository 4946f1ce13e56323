// The last bridge stage of a unit-selection voice: it takes the bridge event
// after the cost stages have left the selected units ("path_0") on its
// target items, joins the recorded units with the unit-selection wave
// generator over the voice's composite audio, and emits controller events
// with 16-bit audio, like the hybrid synthesizer stage: one
// TTS_EVENT_AUDIO_FINISHED event per utterance in whole mode, or (session
// `buffered_mode`) a TTS_EVENT_PRONUNCIATIONS_READY event followed by audio
// events of at most `audio_buffer_size` samples, the last one
// TTS_EVENT_AUDIO_FINISHED. Every event carries the utterance id of the
// bridge event's linguistic utterance.
//
// Whole mode copies the target end times back into the event's utterance;
// buffered mode does so with `time_pointing`. With `generate_diagnostics`
// the targets' features are copied too, and each target whose diagnostics
// name an integer "path_0.filename_id" gets the recording's file name.
//
// The samples of each utterance are asked for a block at a time before they
// are made, charged to its piece of text (the marks beside the bridge
// event), and the generation is held to the piece's memory bound
// (PieceSynthesis): past the allowance the utterance says nothing more;
// refused by the bound, it ends with no more audio, its piece with one
// record.
//
// Registered as "Kelvo1WaveGenStream"; parameters: the
// Kelvo1WaveGenResourceParams extension (`treemap_config_ref`,
// `composite_audio_ref`). A configuration without composite audio is
// refused at Init. Failures are TTS_RUNTIME_ERROR statuses with a fixed
// message and no output ("Error while generating waveform", "Waveform not
// generated", "Buffered synthesis failed", "Failed to copy diagnostics");
// a failed buffered utterance is reported once and dropped, and the next
// read goes on with the next bridge event.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_KELVO1_WAVE_GEN_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_KELVO1_WAVE_GEN_STREAM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/synthesizer/utterance_data.h"
#include "zovoru/kelvo/engine/unit_selection/audio/audio_collection.h"
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_synthesis_state.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/generate_unit_wave.h"
#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event.pb.h"
#include "zovoru/tts/engine/pipeline/core/proto_input_stream.h"
#include "zovoru/tts/engine/pipeline/resources/composite_audio_resource.h"
#include "zovoru/tts/engine/pipeline/resources/treemap_config_resource.h"
#include "zovoru/tts/engine/pipeline/synthesizer/kelvo1_controller_event.h"
#include "zovoru/tts/engine/pipeline/synthesizer/utils.h"
#include "zovoru/tts/engine/pipeline/vocoder/piece_synthesis.h"
#include "zovoru/vrella3/core/params.pb.h"

namespace zovoru {
namespace tts {

class Kelvo1WaveGenStream : public SingleSourceInputStream {
 public:
  Kelvo1WaveGenStream();
  ~Kelvo1WaveGenStream() override;

  // Looks up both resources (the first failure is returned unchanged),
  // refuses a composite audio resource without audio, builds the audio
  // collection and the wave generator and takes the session options.
  Res Init(const vrella::Params& params) override;
  // At most one output object per call (see the file comment).
  Res Read(std::shared_ptr<const vrella::Object>* object) override;

 private:
  Res GenerateWhole(const TtsControllerEvent& controller_event,
                    std::shared_ptr<const vrella::Object>* object);
  Res StartBuffered(const TtsControllerEvent& controller_event,
                    std::shared_ptr<const vrella::Object>* object);
  Res NextChunk(std::shared_ptr<const vrella::Object>* object);
  // The composite audio's rate; -1 (logged) without one.
  int GetSampleRate() const;
  // The recording's file name on every target whose diagnostics name an
  // integer "path_0.filename_id".
  void AddUnitFilenames(kelvo::UtteranceP* utterance) const;
  // Forgets the buffered utterance in progress.
  void DropUtterance();

  const TreeMapConfigResource* config_ = nullptr;
  const CompositeAudioResource* audio_resource_ = nullptr;
  std::unique_ptr<kelvo::AudioCollection> audio_collection_;
  AudioEventOptions options_;
  int64_t utterance_id_ = -1;
  // The pronunciations-ready event's utterance as emitted, for the chunks.
  kelvo::UtteranceP stored_utterance_;
  // Keeps the buffered utterance's linguistic utterance alive.
  std::shared_ptr<kelvo::LinguisticUtterance> held_utterance_;
  // The request the generator fills; it only borrows the linguistic
  // utterance during a generation call.
  std::unique_ptr<kelvo::UtteranceData> bundle_;
  std::vector<int16_t> samples_;
  // The speech allowance and the memory bound of the piece of text of the
  // utterance in progress: its samples are asked for before they are made,
  // and what its generation takes is held to the piece's bound.
  PieceSynthesis piece_;
  // The name of the composite audio's resource, for the records.
  std::string audio_ref_;
  std::unique_ptr<kelvo::UnitSelectionSynthesisState> state_;
  std::unique_ptr<kelvo::GenerateUnitWave> generator_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_KELVO1_WAVE_GEN_STREAM_H_
