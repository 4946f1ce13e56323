#include "zovoru/tts/engine/pipeline/resources/kelvo1_hybrid_synthesizer_resource.h"

#include <string>

#include "base/logging.h"
#include "strings/strcat.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/composite_audio_resource.h"
#include "zovoru/tts/engine/pipeline/resources/hmm_voice_resource.h"
#include "zovoru/tts/engine/pipeline/resources/kelvo1_unit_selection_voice_resource.h"
#include "zovoru/tts/engine/pipeline/resources/treemap_config_resource.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res Kelvo1HybridSynthesizerResource::Build(
    const vrella::Params& /*params*/,
    const Kelvo1HybridSynthesizerResourceParams& extension,
    vrella::ResourceManager* mgr, const std::string& /*prefix*/,
    Kelvo1HybridSynthesizerResource** out) {
  const TreeMapConfigResource* config = nullptr;
  Res res = mgr->GetResource(extension.treemap_config_ref(), &config);
  if (res.code() != 0) return res;
  auto synthesizer = std::make_unique<kelvo::HybridSynthesizer>();
  synthesizer->set_lexicon(nullptr);
  synthesizer->set_params(&config->tree_map);
  if (!synthesizer->CompileLinguisticAttributes()) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to compile linguistic attributes");
  }
  if (extension.has_hmm_voice_ref()) {
    const HmmVoiceResource* voice = nullptr;
    res = mgr->GetResource(extension.hmm_voice_ref(), &voice);
    if (res.code() != 0) return res;
    // The synthesizer runs an HMM voice by one of these two methods alone:
    // any other name fails every utterance.
    const kelvo::TreeMap& tree_map = config->tree_map;
    const kelvo::Val* method = tree_map.Contains("synthesis_method")
                                   ? tree_map.Get("synthesis_method")
                                   : nullptr;
    if (method != nullptr && !(method->type == kelvo::Val::STRING &&
                               (method->AsString() == "hmm" ||
                                method->AsString() == "embedded_hmm"))) {
      const std::string source = config->SourceOf("synthesis_method");
      const std::string record =
          StrCat(source.empty() ? std::string("The HMM voice configuration")
                                : StrCat("The HMM voice parameters file \"",
                                         source.substr(0, 200), "\""),
                 " is refused: its parameter \"synthesis_method\" is ",
                 kelvo::Val::ToString(*method).substr(0, 60),
                 ", and for an HMM voice may be \"hmm\" or \"embedded_hmm\"");
      LOG(ERROR) << record;
      return Res(TTS_INITIALIZATION_ERROR, record);
    }
    synthesizer->set_hmm_voice(voice->voice.get());
    synthesizer->set_owns_hmm_voice(false);
  } else {
    const CompositeAudioResource* audio = nullptr;
    res = mgr->GetResource(extension.composite_audio_ref(), &audio);
    if (res.code() != 0) return res;
    const Kelvo1UnitSelectionVoiceResource* voice = nullptr;
    res = mgr->GetResource(extension.usel_voice_ref(), &voice);
    if (res.code() != 0) return res;
    // The synthesizer changes neither: per request the voice writes only
    // into the request's utterance, and the composite audio locks its own
    // reads.
    synthesizer->set_composite_audio(audio->composite_audio.get());
    synthesizer->set_owns_composite_audio(false);
    synthesizer->set_unit_selection_voice(
        const_cast<kelvo::UnitSelectionVoice*>(voice->voice()));
    synthesizer->set_owns_unit_selection_voice(false);
  }
  auto built = std::make_unique<Kelvo1HybridSynthesizerResource>();
  built->params.CopyFrom(extension);
  built->synthesizer = std::move(synthesizer);
  delete *out;
  *out = built.release();
  return Res();
}

REGISTER_CLASS(Kelvo1HybridSynthesizerResourceResourceBuilder);

}  // namespace tts
}  // namespace zovoru
