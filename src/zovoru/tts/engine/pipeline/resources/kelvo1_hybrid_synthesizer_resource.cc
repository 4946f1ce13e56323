#include "zovoru/tts/engine/pipeline/resources/kelvo1_hybrid_synthesizer_resource.h"

#include "base/logging.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/hmm_voice_resource.h"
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
    synthesizer->set_hmm_voice(voice->voice.get());
    synthesizer->set_owns_hmm_voice(false);
  } else {
    // The composite audio and unit-selection voice resources come with the
    // unit-selection voices.
    LOG(ERROR) << "Unit-selection voices (composite_audio_ref \""
               << extension.composite_audio_ref() << "\", usel_voice_ref \""
               << extension.usel_voice_ref()
               << "\") are not available in this engine";
    return Res(TTS_INITIALIZATION_ERROR,
               "Unit-selection voice resources are not available");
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
