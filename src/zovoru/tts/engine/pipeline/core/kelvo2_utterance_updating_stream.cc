/*
 * Runs a subclass's edit on a temporary utterance for each record, and checks and stores
 * parameters before a subclass sets itself up.
 */
#include "zovoru/tts/engine/pipeline/core/kelvo2_utterance_updating_stream.h"

#include <utility>

#include "strings/strcat.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"

namespace zovoru {
namespace tts {

std::unique_ptr<kelvo::UtteranceP> Kelvo2UtteranceUpdatingStream::ProcessProto(
    const kelvo::UtteranceP& in) {
  kelvo::Utterance utterance(in);
  // On failure the temporary is dropped with any half-made changes, and `in` stays as it was.
  if (!UpdateUtterance(&utterance)) return nullptr;
  // The record moves out of the updated utterance, uncopied.
  return std::make_unique<kelvo::UtteranceP>(std::move(utterance.uttp_));
}

Res Kelvo2UtteranceResourceReferenceStream::Init(const vrella::Params& params) {
  if (!params.HasExtension(ResourceReferenceParams::id)) {
    return Res(
        TTS_RUNTIME_ERROR,
        StrCat(name(), ": This stream expects resource reference params!"));
  }
  // Stored before the call below, so the subclass's Init can already read session_params_.
  session_params_.CopyFrom(params.GetExtension(SessionParams::id));
  return Init(params.GetExtension(ResourceReferenceParams::id));
}

}  // namespace tts
}  // namespace zovoru
