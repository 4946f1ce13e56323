// Gathers a streaming utterance's vocoded samples into fixed-size blocks of
// 16-bit samples: each frame's float samples are converted and placed into
// the caller's block, and what does not fit is carried into the next
// blocks, however many that takes.
#ifndef ZOVORU_TTS_ENGINE_DSP_VOCODING_BUFFERED_SYNTHESIS_STATE_H_
#define ZOVORU_TTS_ENGINE_DSP_VOCODING_BUFFERED_SYNTHESIS_STATE_H_

#include <deque>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/tts/engine/utterance/audio_buffer.pb.h"

namespace zovoru {
namespace tts {

// A float sample on the 16-bit scale as a 16-bit sample: rounded to the
// nearest integer and clamped to -32768 .. 32767 (NaN gives 0).
int16 FloatToSample(float x);

// Replaces the buffer's samples with `count` samples (two bytes each,
// little-endian) and sets its rate.
void FillAudioSamples(const int16* samples, int count, int sample_rate,
                      AudioBuffer* audio);

class BufferedSynthesisState {
 public:
  // A block of buffer_size samples at output_buffer (owned by the caller).
  // False for a block size below 1 or no block. The frame period plays no
  // part in the arithmetic.
  bool Init(int buffer_size, int frame_period, int16* output_buffer);

  // Begins a new block with the carried samples at its front. True when
  // `finished` is set and nothing is left to carry after this block.
  bool StartNextBuffer(bool finished);

  // Converts one frame's samples and places them; true when the block is
  // full or is_last is set.
  bool AddSamples(const std::vector<float>& samples, bool is_last);

  int num_filled() const { return num_filled_; }
  bool full() const { return num_filled_ == buffer_size_; }
  int num_carried() const { return static_cast<int>(carry_.size()); }

 private:
  int buffer_size_ = 0;
  int16* output_buffer_ = nullptr;
  std::deque<int16> carry_;
  int num_filled_ = 0;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_DSP_VOCODING_BUFFERED_SYNTHESIS_STATE_H_
