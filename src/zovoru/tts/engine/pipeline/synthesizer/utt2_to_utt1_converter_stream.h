// The bridge into the first-generation (Kelvo) synthesizers for pipelines
// whose earlier stages make Kelvo2 utterances with phonemes and targets:
// each utterance is converted into a linguistic utterance (diphone units,
// the session's permission for advanced voice modification), the words'
// "unit_exclude", "model_exclude" and "unit_include" features are copied to
// their phonemes, and the result travels on as a bridge event whose
// controller event carries a copy of the utterance.
//
// Registered as "Utt2ToUtt1ConverterStream"; `Init` needs the phonology
// named by `phonology_ref` to exist.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_UTT2_TO_UTT1_CONVERTER_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_UTT2_TO_UTT1_CONVERTER_STREAM_H_

#include <memory>

#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/tts/engine/controller/api/session_params.pb.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/pipeline/core/proto_input_stream.h"
#include "zovoru/tts/engine/pipeline/synthesizer/kelvo1_controller_event.h"

namespace zovoru {
namespace tts {

class Utt2ToUtt1ConverterStream
    : public ProtoInputStream<kelvo::UtteranceP, Kelvo1ControllerEvent> {
 public:
  Res Init(const vrella::Params& params) override;
  std::unique_ptr<Kelvo1ControllerEvent> ProcessProto(
      const kelvo::UtteranceP& in) override;

 private:
  const Phonology* phonology_ = nullptr;
  SessionParams session_params_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_UTT2_TO_UTT1_CONVERTER_STREAM_H_
