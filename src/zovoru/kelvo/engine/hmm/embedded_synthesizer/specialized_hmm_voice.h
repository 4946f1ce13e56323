// The voice of the embedded HMM synthesizer, one class template over the
// four storage kinds (pdf_pools.h). It reads, writes and compares the voice
// file as the HMM synthesizer's voice of the same kind does, and serves
// buffered synthesis only: whole-utterance synthesis and re-compression are
// refused.
//
// Buffered synthesis is frame-synchronous (hmm_synthesizer_imp.h): each
// frame's parameters are generated recursively from the frame PDFs just
// before the frame is vocoded.
#ifndef ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_SPECIALIZED_HMM_VOICE_H_
#define ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_SPECIALIZED_HMM_VOICE_H_

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/specialized_hmm_voice.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {

template <typename Traits>
class SpecializedHmmVoice : public hmm::SpecializedHmmVoice<Traits> {
 public:
  SpecializedHmmVoice() = default;

  // Embedded voices hand out samples a buffer at a time.
  bool Synthesize(const TreeMap* /*params*/,
                  const ZovoruMorphingTransform* /*transform*/,
                  UtteranceData* /*request*/) override {
    KELVO_LOG_ERROR(
        "Embedded HMM voices synthesize buffered only: use InitBuffered");
    return false;
  }
  // A new state (owned by the caller) prepared for frame-synchronous
  // synthesis, or null (logged).
  CommonHmmSynthesisState* InitBuffered(
      const TreeMap* params, const ZovoruMorphingTransform* transform,
      LinguisticUtterance* utterance) override;
  // The next samples of a state made by InitBuffered; 0 once the state has
  // failed or finished.
  int BufferedFrame(UtteranceData* request, int16_t* buffer, int capacity,
                    CommonHmmSynthesisState* state) override;
  bool frame_synchronous() const override { return true; }
  // Embedded voices are loaded in their storage kind, never compressed.
  bool Compress(const HmmVoice& /*source*/) override {
    KELVO_LOG_ERROR("Embedded HMM voices cannot be compressed");
    return false;
  }
};

extern template class SpecializedHmmVoice<StandardHmmVoiceTraits>;
extern template class SpecializedHmmVoice<QuantizedHmmVoiceTraits<uint16>>;
extern template class SpecializedHmmVoice<QuantizedHmmVoiceTraits<uint8>>;
extern template class SpecializedHmmVoice<BinaryHmmVoiceTraits>;

using StandardEmbeddedVoice = SpecializedHmmVoice<StandardHmmVoiceTraits>;
using Quantized16EmbeddedVoice =
    SpecializedHmmVoice<QuantizedHmmVoiceTraits<uint16>>;
using Quantized8EmbeddedVoice =
    SpecializedHmmVoice<QuantizedHmmVoiceTraits<uint8>>;
using BinaryEmbeddedVoice = SpecializedHmmVoice<BinaryHmmVoiceTraits>;

}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_SPECIALIZED_HMM_VOICE_H_
