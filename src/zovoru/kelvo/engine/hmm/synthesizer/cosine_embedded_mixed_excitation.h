// Whole-utterance drivers of the band-filtered mixed excitation: they make
// the generator for the voice's rate and frame period, hand it the
// utterance's F0 track at the first frame, and give it each frame's band
// aperiodicities (decibels) from the generated mixed-excitation rows.
// CosineEmbeddedMixedExcitation drives the cosine harmonic source,
// PulsesEmbeddedMixedExcitation the pulse train.
#ifndef ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_COSINE_EMBEDDED_MIXED_EXCITATION_H_
#define ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_COSINE_EMBEDDED_MIXED_EXCITATION_H_

#include <memory>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/dsp/me_embedded.h"
#include "zovoru/kelvo/engine/hmm/parameter_generator/ml_parameter_generator.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

template <typename Source>
class WholeUtteranceMixedExcitation {
 public:
  WholeUtteranceMixedExcitation() = default;
  WholeUtteranceMixedExcitation(const WholeUtteranceMixedExcitation&) = delete;
  WholeUtteranceMixedExcitation& operator=(
      const WholeUtteranceMixedExcitation&) = delete;

  // `generator` (may be null) feeds the source's noise.
  bool Init(const HmmVoice& voice,
            std::unique_ptr<RandomGenerator> generator = nullptr) {
    frame_index_ = 0;
    excitation_ = std::make_unique<EmbeddedMixedExcitation<Source>>(
        voice.GetFramePeriod(), voice.GetSampleRate(), std::move(generator));
    if (!excitation_->Init(false)) {
      KELVO_LOG(LogError, "Failed to initialize mixed excitation");
      return false;
    }
    return true;
  }
  void Release() { excitation_.reset(); }

  // Starts the utterance on `f0` (borrowed for the utterance) and makes
  // frame 0 from row 0 of `bands`. False when the generator refuses the
  // frame or the row does not exist; the output is then untouched.
  bool GenerateFirstFrame(const std::vector<float>& f0, const MatrixView& bands,
                          int num_rows, float* output) {
    if (excitation_ == nullptr || !excitation_->initialized()) {
      KELVO_LOG(LogError, "Mixed excitation is not initialized");
      return false;
    }
    frame_index_ = 0;
    excitation_->StartUtterance(f0);
    return GenerateNextFrame(bands, num_rows, output);
  }
  bool GenerateNextFrame(const MatrixView& bands, int num_rows, float* output) {
    if (excitation_ == nullptr || !excitation_->initialized()) {
      KELVO_LOG(LogError, "Mixed excitation is not initialized");
      return false;
    }
    if (frame_index_ >= num_rows || bands.data == nullptr) {
      KELVO_LOG(LogError, "No band aperiodicities for frame %d (%d frames)",
                frame_index_, num_rows);
      return false;
    }
    if (!excitation_->GenerateFrame(
            &bands.data[static_cast<size_t>(frame_index_) * bands.stride],
            output)) {
      return false;
    }
    ++frame_index_;
    return true;
  }

  int frame_index() const { return frame_index_; }
  EmbeddedMixedExcitation<Source>* excitation() { return excitation_.get(); }

 private:
  std::unique_ptr<EmbeddedMixedExcitation<Source>> excitation_;
  int frame_index_ = 0;
};

using CosineEmbeddedMixedExcitation =
    WholeUtteranceMixedExcitation<CosineExcitationSource>;
using PulsesEmbeddedMixedExcitation =
    WholeUtteranceMixedExcitation<PulseExcitationSource>;

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_COSINE_EMBEDDED_MIXED_EXCITATION_H_
