// The vocoding stage: turns the acoustic frames of an utterance's first
// parametric-synthesis output into 16-bit audio. In whole-utterance mode
// each input leaves once, with all its audio; in buffered mode it leaves as
// a first copy without new audio followed by chunks of at most one audio
// buffer of samples each, the utterance's tail included. Registered as
// "VocodingStream"; a derived stage may replace InitializeBuffered, Run and
// FillBuffer.
//
// The frames of an utterance are asked for (kelvo::AdmitFrames) before they
// are vocoded, and its work, from its first chunk to its last, is done
// within its piece's allowance of speech and memory bound (PieceSynthesis):
// an utterance refused by either says nothing (its chunks carry no audio).
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_VOCODER_VOCODING_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_VOCODER_VOCODING_STREAM_H_

#include <memory>
#include <string>

#include "zovoru/tts/engine/dsp/vocoding/buffered_synthesis_state.h"
#include "zovoru/tts/engine/dsp/vocoding/vocoding.h"
#include "zovoru/tts/engine/dsp/vocoding/vocoding_data.h"
#include "zovoru/tts/engine/pipeline/core/utterance_streaming_stream.h"
#include "zovoru/tts/engine/pipeline/vocoder/piece_synthesis.h"

namespace zovoru {
namespace tts {

class VocodingStream : public UtteranceStreamingStream {
 public:
  using UtteranceStreamingStream::Init;

  // Copies the session's mode, buffer size and output rate and finds the
  // vocoding data named by `vocoding_ref`.
  Res Init(const ResourceReferenceParams& refs) override;
  // Sets up the vocoder for the new utterance; the whole utterance in
  // whole-utterance mode, else the first (audio-less) chunk.
  std::unique_ptr<Utterance> EmitFirstChunk() override;
  // The next buffer of audio in buffered mode.
  std::unique_ptr<Utterance> EmitNextChunk() override;
  // True for input whose statistical concatenative data is in domain.
  bool ShouldBypassStreaming(const Utterance& utterance) override;

 protected:
  virtual bool InitializeBuffered();
  virtual bool Run();
  // Vocodes frames until the buffer is complete or the utterance's samples
  // are used up; *finished when this buffer is the utterance's last.
  virtual bool FillBuffer(bool* finished);
  // The seconds of one frame of the vocoder.
  double FrameSeconds() const;
  // What the records of the piece's allowance and memory bound name: the
  // stage.
  virtual std::string SynthesisName() const;
  // Drops what the utterance's refused work was changing, which a refused
  // allocation may have left half made (a message whose part was being
  // allocated): the utterance keeps only its id, and a derived stage drops
  // its own state of the utterance (only by destroying it: what was half
  // made is never read, cleared or copied).
  void DropRefusedUtterance();
  virtual void DropRefusedState() {}

  BufferedSynthesisState buf_state_;
  Vocoder algo_;
  const VocodingData* vocoding_resource_ = nullptr;
  int audio_buffer_size_ = 1024;
  bool buffered_mode_ = false;
  float output_sample_rate_ = 0;
  std::unique_ptr<int16[]> audio_buffer_;
  int frame_index_ = 0;
  // The piece of the utterance in progress, and whether its memory bound
  // refused it.
  PieceSynthesis piece_;
  bool said_nothing_ = false;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_VOCODER_VOCODING_STREAM_H_
