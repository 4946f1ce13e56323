// The Kelvo engine's handle on synthesized audio: one 16-bit wave with its
// sample rate, either owned by the handle or viewed (owned by somebody
// else). Every operation that writes samples first gives a viewing handle a
// private copy (copy on write), which the handle then owns; the viewed wave
// is never changed. Files are read and written as WAVE files.
#ifndef ZOVORU_KELVO_ENGINE_LING_ARCH_WAVEFORM_H_
#define ZOVORU_KELVO_ENGINE_LING_ARCH_WAVEFORM_H_

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/basic_types.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class Waveform {
 public:
  // Owns a new empty wave at 16000 Hz.
  Waveform();
  // Views `wave`, which must outlive the handle or the next copy on write.
  explicit Waveform(Wave* wave);
  Waveform(const Waveform&) = delete;
  Waveform& operator=(const Waveform&) = delete;
  ~Waveform();

  const Wave* wave() const { return wave_; }
  bool owned() const { return owned_; }

  // Releases the held wave (deleted when owned) and views `wave`.
  void Reset(Wave* wave);
  // Owns a new copy of `source` (which may be the held wave).
  void CopyFrom(const Wave& source);
  // Owns a new wave with the rate and samples of `source`, moved rather
  // than copied (`source` is left without samples).
  void TakeFrom(Wave&& source);
  // Copy on write, then `count` samples: new ones 0, a shorter count drops
  // the tail. The rate stays.
  void Resize(int32 count);
  // Copy on write, then every sample 0.
  void Zero();
  // Reads a WAVE file. When its header cannot be read nothing changes;
  // otherwise (after a copy on write) the wave takes the header's rate and
  // count, and the result says whether the samples were read.
  bool Load(tts::FileResource* file);
  // Writes the wave as a 16-bit PCM mono WAVE file.
  bool Save(tts::FileResource* file) const;
  // Copy on write, then scales every sample; true when none was clamped.
  bool ApplyGain(float gain);
  // Scales `count` samples: s x gain, clamped to [-32767, 32766], truncated
  // toward zero; true when none was clamped.
  static bool ScaleSamples(int16* samples, int count, float gain);

 private:
  void CopyOnWrite();
  void Release();

  Wave* wave_;
  bool owned_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_LING_ARCH_WAVEFORM_H_
