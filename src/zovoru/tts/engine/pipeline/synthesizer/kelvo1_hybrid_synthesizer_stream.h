// The stage that hands Kelvo2 utterances to the first-generation hybrid
// synthesizer and turns its audio into controller events.
//
// Every TTS_EVENT_PRONUNCIATIONS_READY event from upstream has its
// utterance converted into a linguistic utterance (the full conversion and
// the synthesizer's target-building step, or the text-level conversion) and
// synthesized. Whole mode gives one TTS_EVENT_AUDIO_FINISHED event with all
// the audio and the target end times copied back into its utterance; with
// the "synthesis_method" "embedded_hmm", whose voices synthesize buffered
// only, that audio is gathered from buffered synthesis. Buffered mode (the
// session's `buffered_mode`) gives a pronunciations-ready event, then audio
// events of at most `audio_buffer_size` samples, the last one
// TTS_EVENT_AUDIO_FINISHED; with `time_pointing` each carries the utterance
// with the end times known so far. Other events pass through unchanged.
//
// Registered as "Kelvo1HybridSynthesizerStream". Its parameters name the
// tree-map configuration (`treemap_config_ref`), the hybrid synthesizer
// resource (`kelvo1_hybrid_synth_ref`) and the phonology (`phonology_ref`).
// The configuration must hold "unit_type" and "synthesis_method".
//
// Each utterance is synthesized within the speech allowance and the memory
// bound of its piece of text (PieceSynthesis, from the marks beside it):
// the synthesizer asks for its frames before it makes them, and what the
// synthesis takes, from the input utterance to its last chunk, is held to
// the piece's bound. An utterance refused by the bound says nothing (one
// finished event without audio; buffered: the announcement, then that
// event), its piece with one record.
//
// Failures of the stage are TTS_RUNTIME_ERROR statuses with a fixed message
// and no output; upstream statuses pass through unchanged. A failed
// buffered utterance is reported once and dropped: the next Read goes on
// with the next upstream event.
//
// Cancel (from any thread, with the pipeline's) ends the stage: the
// buffered loop checks it before every chunk, so a long utterance stops
// within one chunk, and every later Read returns STREAM_CANCELED.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_KELVO1_HYBRID_SYNTHESIZER_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_KELVO1_HYBRID_SYNTHESIZER_STREAM_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "zovoru/kelvo/engine/synthesizer/synthesizer.h"
#include "zovoru/kelvo/engine/synthesizer/utterance_data.h"
#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/tts/engine/controller/api/session_params.pb.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event.pb.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/pipeline/core/proto_input_stream.h"
#include "zovoru/tts/engine/pipeline/resources/kelvo1_hybrid_synthesizer_resource.h"
#include "zovoru/tts/engine/pipeline/resources/treemap_config_resource.h"
#include "zovoru/tts/engine/pipeline/synthesizer/utils.h"
#include "zovoru/tts/engine/pipeline/vocoder/piece_synthesis.h"
#include "zovoru/vrella3/core/params.pb.h"

namespace zovoru {
namespace tts {

class Kelvo1HybridSynthesizerStream : public SingleSourceInputStream {
 public:
  Kelvo1HybridSynthesizerStream();
  ~Kelvo1HybridSynthesizerStream() override;

  // Looks up the three resources (the first failure is returned unchanged),
  // checks the configuration's "unit_type" and "synthesis_method"
  // (TTS_INITIALIZATION_ERROR when one is missing or not a text) and takes
  // the session options.
  Res Init(const vrella::Params& params) override;
  // At most one output object per call (see the file comment).
  Res Read(std::shared_ptr<const vrella::Object>* object) override;
  // Any thread: marks the stage cancelled (and cancels its tee).
  Res Cancel() override;

 private:
  // Builds the request's linguistic utterance from the Kelvo2 utterance,
  // a piece cut off a longer sentence with the counts across its cuts.
  Res Prepare(const kelvo::UtteranceP& utterance,
              const kelvo::TokensAcrossCuts& cuts);
  // Synthesize with "n_best" (1 when absent).
  bool RunSynthesis();
  // Synthesizes the whole utterance into the request's waveform.
  Res SynthesizeAudio();
  // The event of the whole utterance's audio.
  Res WholeAudioEvent(const kelvo::UtteranceP& utterance,
                      std::shared_ptr<const vrella::Object>* object);
  // Starts buffered synthesis of the request (state_).
  Res StartSynthesis();
  // Runs buffered synthesis of the request to its end and keeps the samples
  // as the request's waveform; false when it cannot start, fails or stops
  // making progress.
  bool GatherBufferedAudio();
  // The pronunciations-ready event that begins the buffered utterance.
  Res StartBuffered(const kelvo::UtteranceP& utterance,
                    std::shared_ptr<const vrella::Object>* object);
  Res NextChunk(std::shared_ptr<const vrella::Object>* object);
  // A new event of `type` whose utterance holds only the current id, with
  // the time it was made.
  std::unique_ptr<TtsControllerEvent> NewEvent(TtsControllerEventType type);
  // Forgets the utterance in progress.
  void DropUtterance();

  const TreeMapConfigResource* config_ = nullptr;
  const Kelvo1HybridSynthesizerResource* synthesizer_resource_ = nullptr;
  const Phonology* phonology_ = nullptr;
  SessionParams session_;
  AudioEventOptions options_;
  int64_t utterance_id_ = -1;
  // Set by Cancel; read by the reading thread before each utterance and
  // each chunk.
  std::atomic<bool> canceled_{false};
  // The request of the utterance in progress.
  std::unique_ptr<kelvo::UtteranceData> bundle_;
  // Buffered synthesis in progress.
  std::unique_ptr<kelvo::BufferedSynthesisState> state_;
  std::vector<int16_t> samples_;
  // The utterance as it came in with the timing copied back, which every
  // chunk event carries (shared, not copied); null without time pointing.
  std::shared_ptr<const kelvo::UtteranceP> pending_utterance_;
  // The speech allowance and the memory bound of the pieces of text whose
  // utterances come in: the frames of each are charged to its piece before
  // they are made, and what its synthesis takes is held to the piece's
  // bound, from its input utterance to its last chunk.
  PieceSynthesis piece_;
  // A buffered utterance refused by the memory bound ends with an empty
  // finished event at the next read.
  bool finish_pending_ = false;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_KELVO1_HYBRID_SYNTHESIZER_STREAM_H_
