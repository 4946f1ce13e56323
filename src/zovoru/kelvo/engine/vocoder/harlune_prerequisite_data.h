// What the Harlune harmonic vocoder precomputes for a voice: the mel
// frequency warper of the voice's sample rate, read by every vocoder of the
// voice through plain pointers, so it must outlive them.
#ifndef ZOVORU_KELVO_ENGINE_VOCODER_HARLUNE_PREREQUISITE_DATA_H_
#define ZOVORU_KELVO_ENGINE_VOCODER_HARLUNE_PREREQUISITE_DATA_H_

#include "base/logging.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/vocoder/mel_frequency_warper.h"

namespace zovoru {
namespace kelvo {

template <typename T>
class HarlunePrerequisiteData : public hmm::VocoderPrerequisiteData {
 public:
  HarlunePrerequisiteData() = default;
  ~HarlunePrerequisiteData() override = default;

  // Builds the warper; the table does not depend on the spectrum size.
  bool Initialize(float sample_rate, int /*spectrum_size*/) {
    ENSURE(mel_warper_.Initialize(sample_rate));
    return true;
  }

  const MelFrequencyWarper& mel_warper() const { return mel_warper_; }

 private:
  MelFrequencyWarper mel_warper_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_VOCODER_HARLUNE_PREREQUISITE_DATA_H_
