/*
 * Builds a two-part bridge event from each incoming record: a copy of the record itself and the
 * linguistic utterance converted from it. Init runs first, because the conversion reads the
 * session parameters stored there. The word features and the id are added only after the
 * conversion has succeeded.
 */
#include "zovoru/tts/engine/pipeline/synthesizer/utt2_to_utt1_converter_stream.h"

#include "base/logging.h"
#include "zovoru/kelvo/engine/text_normalizer/core/utterance_conversion.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/pipeline/resources/resource_reference_params.pb.h"
#include "zovoru/tts/engine/pipeline/synthesizer/utils.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res Utt2ToUtt1ConverterStream::Init(const vrella::Params& params) {
  const ResourceReferenceParams& refs =
      params.GetExtension(ResourceReferenceParams::id);
  const Phonology* phonology = nullptr;
  Res res = resource_manager()->GetResource(refs.phonology_ref(), &phonology);
  if (res.code() != 0) return res;
  phonology_ = phonology;
  session_params_ = params.GetExtension(SessionParams::id);
  return Res();
}

// Returns null when the conversion fails; the partly filled event is then freed with its
// unique_ptr, and no later step sees it.
std::unique_ptr<Kelvo1ControllerEvent> Utt2ToUtt1ConverterStream::ProcessProto(
    const kelvo::UtteranceP& in) {
  // Each part owned by the event as it is made, so that a failed
  // allocation leaves nothing owned by nobody.
  auto event = std::make_unique<Kelvo1ControllerEvent>();
  event->event = std::make_shared<TtsControllerEvent>();
  event->linguistic_utterance = std::make_shared<kelvo::LinguisticUtterance>();
  CopyOwningEachPart(in, event->event->mutable_utterance());
  kelvo::LinguisticUtterance* utterance = event->linguistic_utterance.get();
  if (!kelvo::ConvertFullUtterance(
          true, in, session_params_.allow_advanced_voicemod(), utterance,
          TokensAcrossCutsOf(input_beside()))) {
    LOG(ERROR) << "Failed to convert utterance";
    return nullptr;
  }
  // This has to follow the conversion, which is what gives the utterance the words and phonemes
  // that the features are copied between.
  PropagateWordFeaturesToPhonemes(kExcludeIncludeWordFeatures, utterance);
  utterance->set_runtime_id(in.id());
  return event;
}

REGISTER_CLASS(Utt2ToUtt1ConverterStream);

}  // namespace tts
}  // namespace zovoru
