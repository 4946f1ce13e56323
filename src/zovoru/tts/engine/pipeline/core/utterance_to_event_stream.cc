#include "zovoru/tts/engine/pipeline/core/utterance_to_event_stream.h"

#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/controller/api/session_params.pb.h"
#include "zovoru/tts/engine/pipeline/core/set_event_timestamp.h"
#include "zovoru/tts/engine/pipeline/core/utterance_streaming_stream.h"
#include "zovoru/tts/engine/pipeline/core/utterance_to_event_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/voice_params_util.h"
#include "zovoru/tts/engine/utterance/kelvo2_utterance_converter.h"
#include "zovoru/tts/engine/utterance/specification.pb.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

UtteranceToEventStream::UtteranceToEventStream() = default;

Res UtteranceToEventStream::Init(const vrella::Params& params) {
  event_type_ = params.GetExtension(UtteranceToEventParams::id).event_type();
  also_output_kelvo2_utterance_ =
      !params.HasExtension(SessionParams::id) ||
      params.GetExtension(SessionParams::id).also_output_kelvo2_utterance();
  // The voice's one copy of its parameters, when the pipeline has them: a
  // pipeline without them reports its utterances as they are.
  voice_ = nullptr;
  if (resource_manager() != nullptr) {
    const VoiceParams* voice = nullptr;
    const Res found =
        resource_manager()->GetResource(kVoiceParamsResourceName, &voice);
    if (found.code() == 0) voice_ = voice;
  }
  return Res();
}

std::unique_ptr<TtsControllerEvent> UtteranceToEventStream::ProcessProto(
    const Utterance& in) {
  auto event = std::make_unique<TtsControllerEvent>();
  event->set_event_type(ChooseEventType(event_type_, in));
  Utterance* output = event->mutable_output();
  CopyOwningEachPart(in, output);
  if (voice_ != nullptr && in.has_voice_params()) {
    // The utterance carried only its own of the voice's parameters: the
    // report gives them whole, as the voice has them.
    ReportedVoiceParams(*voice_, in.voice_params(),
                        output->mutable_voice_params());
  }
  // The clock may be unreadable; the event is useful without a time.
  SetEventTimestamp(event.get());
  if (output->has_audio()) {
    // The samples move into the event's audio without a second copy.
    event->mutable_audio()->Swap(output->mutable_audio());
    output->clear_audio();
  }
  if (also_output_kelvo2_utterance_) {
    const Specification::Type type = in.has_unit_selection_data()
                                         ? Specification::UNIT_SELECTION
                                         : Specification::NONE;
    if (!ConvertToKelvo2Utterance(in, event->mutable_utterance(), type)) {
      return nullptr;
    }
  }
  return event;
}

REGISTER_CLASS(UtteranceToEventStream);

}  // namespace tts
}  // namespace zovoru
