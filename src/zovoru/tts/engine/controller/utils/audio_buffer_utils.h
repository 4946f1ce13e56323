// Moving 16-bit mono samples in and out of the AudioBuffer record that
// utterances and controller events carry. The record's `samples` bytes are
// the samples in memory order (little-endian on every supported platform),
// two bytes each, without a header.
//
//   FillAudioBuffer(samples.data(), samples.size(), 22050,
//                   event.mutable_audio());
#ifndef ZOVORU_TTS_ENGINE_CONTROLLER_UTILS_AUDIO_BUFFER_UTILS_H_
#define ZOVORU_TTS_ENGINE_CONTROLLER_UTILS_AUDIO_BUFFER_UTILS_H_

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/basic_types.h"
#include "zovoru/tts/engine/utterance/audio_buffer.pb.h"

namespace zovoru {
namespace tts {

// Sets the buffer's samples to a copy of `count` samples (none for a count
// of 0 or less) and its rate to `sample_rate`.
void FillAudioBuffer(const int16* samples, int count, int sample_rate,
                     AudioBuffer* buffer);

// The samples and rate of a Kelvo wave, as an AudioBuffer.
void WaveToAudioBuffer(const kelvo::Wave& wave, AudioBuffer* buffer);

// The reverse: the buffer's byte length / 2 samples (an odd last byte is
// dropped) and its rate replace the wave's content.
void AudioBufferToWave(const AudioBuffer& buffer, kelvo::Wave* wave);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_CONTROLLER_UTILS_AUDIO_BUFFER_UTILS_H_
