// Prepares the frame-synchronous parameter generation of one utterance once
// its models have their final durations: the voicing of every frame, one
// PDF per frame of each stream (precisions instead of variances), the three
// recursive generator streams with their windows, delay and global-variance
// models, the utterance statistics the global-variance correction needs,
// and the voice modification's F0 shift. The per-frame step then only
// pushes the prepared PDFs into the streams.
#ifndef ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_PDF2ZOVORU_CONVERTER_H_
#define ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_PDF2ZOVORU_CONVERTER_H_

#include "zovoru/kelvo/engine/hmm/core/common_hmm_synthesis_state.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/frame_synthesis_data.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/pdf2zovoru_converter.h"
#include "zovoru/kelvo/engine/hmm/voice_modification/hmm_voice_modification.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {

class Pdf2ZovoruConverter {
 public:
  using Dimensions = hmm::Pdf2ZovoruConverter::Dimensions;

  // Fills `data` from the state's utterance HMM and parameters; true at
  // once when `data` is already prepared. A state is voiced by its voicing
  // weight above "uv_threshold" when `dimensions.weight_voicing` (standard
  // pools), except in F0-GTD voices, whose loader keeps only the voiced
  // flag; otherwise by that flag. False (logged) when the voice lacks a
  // stream's windows, a stream does not initialise or the F0 modification
  // fails. `voice_modification` may be null.
  static bool Initialize(const CommonHmmSynthesisState& state,
                         const HmmVoice& voice, const Dimensions& dimensions,
                         HmmVoiceModification* voice_modification,
                         FrameSynthesisData* data);
};

}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_PDF2ZOVORU_CONVERTER_H_
