// What the Harlune harmonic vocoder precomputes for a voice: the mel
// frequency warper of the voice's sample rate. A voice builds it once after
// it has loaded; every vocoder of the voice then reads it without changing
// it, through plain pointers, so it must outlive them.
#ifndef ZOVORU_KELVO_ENGINE_VOCODER_HARLUNE_PREREQUISITE_DATA_H_
#define ZOVORU_KELVO_ENGINE_VOCODER_HARLUNE_PREREQUISITE_DATA_H_

#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/vocoder/mel_frequency_warper.h"

namespace zovoru {
namespace kelvo {

template <typename T>
class HarlunePrerequisiteData : public hmm::VocoderPrerequisiteData {
 public:
  HarlunePrerequisiteData() = default;
  ~HarlunePrerequisiteData() override = default;

  // Builds the warper for `sample_rate`; the table does not depend on
  // `spectrum_size`.
  bool Initialize(float sample_rate, int spectrum_size) override;

  const MelFrequencyWarper& mel_warper() const { return mel_warper_; }

 private:
  MelFrequencyWarper mel_warper_;
};

extern template class HarlunePrerequisiteData<float>;

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_VOCODER_HARLUNE_PREREQUISITE_DATA_H_
