/*
 * Converts float samples to 16 bits and gathers them into the caller's blocks, keeping the
 * overflow in a queue. Init comes first; AddSamples then fills the block, and StartNextBuffer
 * begins another from the queue.
 */
#include "zovoru/tts/engine/dsp/vocoding/buffered_synthesis_state.h"

#include <cmath>
#include <string>

#include "base/logging.h"

namespace zovoru {
namespace tts {

int16 FloatToSample(float x) {
  // NaN alone differs from itself. It has to be caught first, as both range checks below are false
  // for it.
  if (!(x == x)) return 0;
  if (x >= 32767.0f) return 32767;
  if (x <= -32768.0f) return -32768;
  return static_cast<int16>(std::lround(x));
}

void FillAudioSamples(const int16* samples, int count, int sample_rate,
                      AudioBuffer* audio) {
  std::string bytes(2 * static_cast<size_t>(count > 0 ? count : 0), '\0');
  for (int i = 0; i < count; ++i) {
    const uint16 v = static_cast<uint16>(samples[i]);
    bytes[2 * i] = static_cast<char>(v & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(v >> 8);
  }
  audio->set_samples(bytes);
  audio->set_sample_rate(sample_rate);
}

bool BufferedSynthesisState::Init(int buffer_size, int /*frame_period*/,
                                  int16* output_buffer) {
  ENSURE_GT(buffer_size, 0);
  ENSURE(output_buffer != nullptr);
  buffer_size_ = buffer_size;
  output_buffer_ = output_buffer;
  carry_.clear();
  num_filled_ = 0;
  return true;
}

bool BufferedSynthesisState::StartNextBuffer(bool finished) {
  num_filled_ = 0;
  // With blocks of 4, ten carried samples take three calls: 4, 4 and 2.
  while (num_filled_ < buffer_size_ && !carry_.empty()) {
    output_buffer_[num_filled_++] = carry_.front();
    carry_.pop_front();
  }
  return finished && carry_.empty();
}

bool BufferedSynthesisState::AddSamples(const std::vector<float>& samples,
                                        bool is_last) {
  for (float x : samples) {
    const int16 sample = FloatToSample(x);
    // Once anything is carried, later samples queue behind it, which keeps them in order.
    if (num_filled_ < buffer_size_ && carry_.empty()) {
      output_buffer_[num_filled_++] = sample;
    } else {
      carry_.push_back(sample);
    }
  }
  return is_last || num_filled_ == buffer_size_;
}

}  // namespace tts
}  // namespace zovoru
