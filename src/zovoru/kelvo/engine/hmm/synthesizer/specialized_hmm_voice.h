// The HMM voice of the HMM synthesizer, one class template over the storage
// kinds (pdf_pools.h): the voice base's settings, windows, global variance
// and regression classes, plus the kind's decision trees and PDF pools. It
// loads and saves the whole voice file, compares voices, looks a model's
// PDFs up, and synthesizes a linguistic utterance either whole or frame by
// frame into caller buffers (hmm_synthesizer_imp.h).
#ifndef ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_SPECIALIZED_HMM_VOICE_H_
#define ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_SPECIALIZED_HMM_VOICE_H_

#include <memory>
#include <string>

#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/pdf_pools/pdf_pools.h"
#include "zovoru/kelvo/engine/hmm/synthesizer_common/synthesizer_common.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

template <typename Traits>
class SpecializedHmmVoice : public HmmVoice, public HmmVoiceSynthesis {
 public:
  using TreeRegistry = typename Traits::TreeRegistry;
  // Static, delta and delta-delta parts of the mel-cepstral PDFs.
  static constexpr int kNumberSubStreams = 3;

  // An empty voice of the traits' storage kind, unusable until loaded.
  SpecializedHmmVoice();
  ~SpecializedHmmVoice() override;

  using HmmVoice::Load;
  // Reads the voice after its identification line.
  bool Load(tts::FileResource* file, const TreeMap* params) override;
  // Writes the whole voice file, identification line included.
  bool Save(tts::FileResource* file) override;
  // The shared settings, then the pools (the trees are not compared).
  bool Equals(const HmmVoice& other, float tolerance) const override;
  // The mel-cepstral dimension minus 1.
  int GetCepstralOrder() const override;
  // Fills this voice, of its own storage kind, from a loaded standard
  // voice.
  bool Compress(const HmmVoice& source) override;

  bool Synthesize(const TreeMap* params,
                  const ZovoruMorphingTransform* transform,
                  UtteranceData* request) override;
  CommonHmmSynthesisState* InitBuffered(
      const TreeMap* params, const ZovoruMorphingTransform* transform,
      LinguisticUtterance* utterance) override;
  int BufferedFrame(UtteranceData* request, int16_t* buffer, int capacity,
                    CommonHmmSynthesisState* state) override;

  // The PDF of a model (by its full-context label) in a stream and state:
  // the 0-based PDF index and the (mean, variance) pairs. False, with
  // *pdf_index -1 and *pdf untouched, when the voice has no trees for the
  // stream, no leaf is found or the PDF lies outside the pool.
  virtual bool GetPdf(const std::string& model_name, ModelType model_type,
                      int state, int* pdf_index, Pdf* pdf) const;

  const TreeRegistry& decision_trees() const { return *decision_trees_; }
  TreeRegistry* mutable_decision_trees() { return decision_trees_.get(); }
  const PdfPools<Traits>& pdf_pools() const { return *pdf_pools_; }
  PdfPools<Traits>* mutable_pdf_pools() { return pdf_pools_.get(); }

 protected:
  // The Harlune vocoder's data for the sample rate and spectrum size.
  bool InitializePrerequisiteData() override;
  VocoderPrerequisiteData* MakePrerequisiteData() const override;

 private:
  std::unique_ptr<TreeRegistry> decision_trees_;
  std::unique_ptr<PdfPools<Traits>> pdf_pools_;
};

using StandardHmmVoice = SpecializedHmmVoice<StandardHmmVoiceTraits>;
using BinaryHmmVoice = SpecializedHmmVoice<BinaryHmmVoiceTraits>;
// The quantized kinds are built (and compressed into) here for the embedded
// voices; the HMM voice factory registers only the standard and binary
// kinds.
using Quantized16HmmVoice =
    SpecializedHmmVoice<QuantizedHmmVoiceTraits<uint16>>;
using Quantized8HmmVoice = SpecializedHmmVoice<QuantizedHmmVoiceTraits<uint8>>;

extern template class SpecializedHmmVoice<StandardHmmVoiceTraits>;
extern template class SpecializedHmmVoice<BinaryHmmVoiceTraits>;
extern template class SpecializedHmmVoice<QuantizedHmmVoiceTraits<uint16>>;
extern template class SpecializedHmmVoice<QuantizedHmmVoiceTraits<uint8>>;

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_SPECIALIZED_HMM_VOICE_H_
