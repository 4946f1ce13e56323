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

namespace {

// The value at the top level of `map` under `name`, or null.
const kelvo::Val* TopLevel(const kelvo::TreeMap& map, const char* name) {
  return map.Contains(name) ? map.Get(name) : nullptr;
}

// The record of a refused parameter at `path` of the configuration.
std::string RefusedParameter(const TreeMapConfigResource& config,
                             const std::string& path,
                             const std::string& fault) {
  const std::string source = config.SourceOf(path);
  return StrCat(source.empty() ? std::string("The HMM voice configuration")
                               : StrCat("The HMM voice parameters file \"",
                                        source.substr(0, 200), "\""),
                " is refused: its parameter \"", path.substr(0, 200), "\" ",
                fault);
}

// The first feature name of the lists under `map` (at `path`) that the
// linguistic features do not know, with the path of its list; false when
// every name is known. "phon_pos" is the position that the items of the lists
// of `specification` are given, not a feature that is computed.
bool FirstUnknownFeature(const kelvo::TreeMap& map, const std::string& path,
                         const kelvo::LinguisticAttributes& attributes,
                         std::string* list_path, std::string* name) {
  for (const auto& entry : map.map()) {
    const std::string at = path + "." + entry.first;
    const kelvo::Val* value = entry.second;
    if (value->type == kelvo::Val::FEATS && value->AsFeats() != nullptr) {
      if (FirstUnknownFeature(*value->AsFeats(), at, attributes, list_path,
                              name)) {
        return true;
      }
    } else if (value->type == kelvo::Val::STRING_LIST) {
      for (const std::string& feature : value->AsStringList()) {
        if (feature == "phon_pos" || attributes.HasFeature(feature)) continue;
        *list_path = at;
        *name = feature;
        return true;
      }
    }
  }
  return false;
}

// What refuses the HMM voice's parameters before any utterance is made, or
// the empty text: a text setting whose value the synthesizer does not know,
// a feature name its specification lists hold that no linguistic feature
// is, and a refinement that needs what no utterance of a text holds. Each
// of these would fail every utterance.
std::string HmmVoiceSettingsFault(const TreeMapConfigResource& config) {
  const kelvo::TreeMap& tree_map = config.tree_map;
  // The synthesizer runs an HMM voice by one of these two methods alone.
  const kelvo::Val* method = TopLevel(tree_map, "synthesis_method");
  if (method != nullptr && !(method->type == kelvo::Val::STRING &&
                             (method->AsString() == "hmm" ||
                              method->AsString() == "embedded_hmm"))) {
    return RefusedParameter(
        config, "synthesis_method",
        StrCat("is ", kelvo::Val::ToString(*method).substr(0, 60),
               ", and for an HMM voice may be \"hmm\" or \"embedded_hmm\""));
  }
  const bool embedded =
      method != nullptr && method->AsString() == "embedded_hmm";
  const kelvo::Val* hybrid = TopLevel(tree_map, "hybrid_type");
  if (hybrid != nullptr) {
    const bool text = hybrid->type == kelvo::Val::STRING;
    if (!text ||
        (hybrid->AsString() != "none" && hybrid->AsString() != "vinsak")) {
      return RefusedParameter(
          config, "hybrid_type",
          StrCat("is ", kelvo::Val::ToString(*hybrid).substr(0, 60),
                 ", and may be \"none\" or \"vinsak\""));
    }
    // The refinement moves the generated spectra towards each utterance's
    // natural spectrum track, which only a copy-synthesis request brings:
    // the text of a speak holds none.
    if (!embedded && hybrid->AsString() == "vinsak") {
      return RefusedParameter(
          config, "hybrid_type",
          "is \"vinsak\", the refinement of the HMM synthesizer towards an "
          "utterance's natural spectrum track (its feature set \"lmge\"), "
          "and no utterance of a text holds one");
    }
  }
  const kelvo::Val* unit = TopLevel(tree_map, "unit_type");
  if (unit != nullptr &&
      !(unit->type == kelvo::Val::STRING &&
        (unit->AsString() == "phone" || unit->AsString() == "diphone"))) {
    return RefusedParameter(
        config, "unit_type",
        StrCat("is ", kelvo::Val::ToString(*unit).substr(0, 60),
               ", and may be \"phone\" or \"diphone\""));
  }
  // Every utterance computes each feature of the lists of `specification`.
  const kelvo::Val* plan = TopLevel(tree_map, "specification");
  std::string list_path, feature;
  if (plan != nullptr && plan->type == kelvo::Val::FEATS &&
      plan->AsFeats() != nullptr &&
      FirstUnknownFeature(*plan->AsFeats(), "specification",
                          config.linguistic_attributes, &list_path, &feature)) {
    return RefusedParameter(
        config, list_path,
        StrCat("names the feature \"", feature.substr(0, 60),
               "\", which is none of the linguistic features"));
  }
  return "";
}

}  // namespace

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
    const std::string fault = HmmVoiceSettingsFault(*config);
    if (!fault.empty()) {
      LOG(ERROR) << fault;
      return Res(TTS_INITIALIZATION_ERROR, fault);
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
