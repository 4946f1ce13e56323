/*
 * Copies 16-bit samples as raw bytes into and out of AudioBuffer records, so lengths change unit
 * on the way: bytes in the record, samples in the wave.
 */
#include "zovoru/tts/engine/controller/utils/audio_buffer_utils.h"

#include <cstring>
#include <string>
#include <vector>

namespace zovoru {
namespace tts {

void FillAudioBuffer(const int16* samples, int count, int sample_rate,
                     AudioBuffer* buffer) {
  // Tested before the cast, since a count of -1 as size_t would ask for an enormous copy.
  if (count > 0) {
    buffer->set_samples(reinterpret_cast<const char*>(samples),
                        static_cast<size_t>(count) * sizeof(int16));
  } else {
    buffer->set_samples(std::string());
  }
  buffer->set_sample_rate(sample_rate);
}

void WaveToAudioBuffer(const kelvo::Wave& wave, AudioBuffer* buffer) {
  const std::vector<int16>& samples = wave.samples();
  buffer->set_samples(reinterpret_cast<const char*>(samples.data()),
                      samples.size() * sizeof(int16));
  buffer->set_sample_rate(wave.sample_rate());
}

void AudioBufferToWave(const AudioBuffer& buffer, kelvo::Wave* wave) {
  const std::string& bytes = buffer.samples();
  // The division rounds down: 5 bytes give 2 samples, and the copy, sized from the vector, takes
  // 4.
  std::vector<int16> samples(bytes.size() / sizeof(int16));
  // Copied rather than cast: the bytes of a string carry no 16-bit
  // alignment guarantee.
  if (!samples.empty()) {
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16));
  }
  wave->Set(static_cast<int>(samples.size()), buffer.sample_rate(),
            samples.data());
}

}  // namespace tts
}  // namespace zovoru
