// A stage that converts the pipeline engine's utterance into the Kelvo2
// utterance record, so that stages working on the Kelvo2 record can follow
// the pipeline engine's text and pronunciation stages. Parametric-synthesis
// synthesis targets are carried across; other synthesis-target data is not.
//
// Registered as "NewUtteranceToKelvo2ConverterStream".
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_CORE_NEW_UTTERANCE_TO_KELVO2_CONVERTER_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_CORE_NEW_UTTERANCE_TO_KELVO2_CONVERTER_STREAM_H_

#include <memory>

#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/tts/engine/pipeline/core/proto_input_stream.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/vrella3/core/params.pb.h"

namespace zovoru {
namespace tts {

class NewUtteranceToKelvo2ConverterStream
    : public ProtoInputStream<Utterance, kelvo::UtteranceP> {
 public:
  // Accepts any parameters.
  Res Init(const vrella::Params& params) override;
  // The converted record; null when the conversion fails (the converter
  // writes the ERROR record).
  std::unique_ptr<kelvo::UtteranceP> ProcessProto(const Utterance& in) override;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_CORE_NEW_UTTERANCE_TO_KELVO2_CONVERTER_STREAM_H_
