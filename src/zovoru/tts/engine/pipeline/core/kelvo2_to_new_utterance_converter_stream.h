// A stage that converts the Kelvo2 utterance record into the pipeline
// engine's utterance, so that the pipeline engine's stages can follow stages
// working on the Kelvo2 record. No synthesis-target records are carried back.
//
// Registered as "Kelvo2ToNewUtteranceConverterStream".
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_CORE_KELVO2_TO_NEW_UTTERANCE_CONVERTER_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_CORE_KELVO2_TO_NEW_UTTERANCE_CONVERTER_STREAM_H_

#include <memory>

#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/tts/engine/pipeline/core/proto_input_stream.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/vrella3/core/params.pb.h"

namespace zovoru {
namespace tts {

class Kelvo2ToNewUtteranceConverterStream
    : public ProtoInputStream<kelvo::UtteranceP, Utterance> {
 public:
  // Accepts any parameters.
  Res Init(const vrella::Params& params) override;
  // The converted record; null when the conversion fails (the converter
  // writes the ERROR record).
  std::unique_ptr<Utterance> ProcessProto(const kelvo::UtteranceP& in) override;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_CORE_KELVO2_TO_NEW_UTTERANCE_CONVERTER_STREAM_H_
