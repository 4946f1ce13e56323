/*
 * Turns each Kelvo2 record into a newly allocated Utterance, keeping no state between records, and
 * registers the stage so that a pipeline can create it by name.
 */
#include "zovoru/tts/engine/pipeline/core/kelvo2_to_new_utterance_converter_stream.h"

#include "zovoru/tts/engine/utterance/kelvo2_utterance_converter.h"
#include "zovoru/tts/engine/utterance/specification.pb.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res Kelvo2ToNewUtteranceConverterStream::Init(
    const vrella::Params& /*params*/) {
  return Res();
}

std::unique_ptr<Utterance> Kelvo2ToNewUtteranceConverterStream::ProcessProto(
    const kelvo::UtteranceP& in) {
  auto target = std::make_unique<Utterance>();
  if (!ConvertFromKelvo2Utterance(in, target.get(), Specification::NONE)) {
    // The partly filled target is freed here, so a half-converted utterance never leaves the
    // stage.
    return nullptr;
  }
  return target;
}

REGISTER_CLASS(Kelvo2ToNewUtteranceConverterStream);

}  // namespace tts
}  // namespace zovoru
