/*
 * Turns each pipeline utterance into a newly allocated Kelvo2 record, keeping no state between
 * records, and registers the stage for creation by name.
 */
#include "zovoru/tts/engine/pipeline/core/new_utterance_to_kelvo2_converter_stream.h"

#include "zovoru/tts/engine/utterance/kelvo2_utterance_converter.h"
#include "zovoru/tts/engine/utterance/specification.pb.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res NewUtteranceToKelvo2ConverterStream::Init(
    const vrella::Params& /*params*/) {
  return Res();
}

std::unique_ptr<kelvo::UtteranceP>
NewUtteranceToKelvo2ConverterStream::ProcessProto(const Utterance& in) {
  auto target = std::make_unique<kelvo::UtteranceP>();
  // The last argument picks the one kind of synthesis target to carry over. On failure the partly
  // filled target is freed.
  if (!ConvertToKelvo2Utterance(in, target.get(),
                                Specification::PARAMETRIC_SYNTHESIS)) {
    return nullptr;
  }
  return target;
}

REGISTER_CLASS(NewUtteranceToKelvo2ConverterStream);

}  // namespace tts
}  // namespace zovoru
