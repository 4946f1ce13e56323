#include "zovoru/tts/engine/pipeline/resources/kelvo1_hybrid_synthesizer_resource.h"

#include <algorithm>
#include <iterator>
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

// The first feature name of the lists under `map` (at `path`) that `refused`
// refuses, with the path of its list; false when it refuses none. `refused`
// is given the name and the key of its list ("prev_prev", "this" ...).
template <typename Refused>
bool FirstRefusedFeature(const kelvo::TreeMap& map, const std::string& path,
                         const Refused& refused, std::string* list_path,
                         std::string* name) {
  for (const auto& entry : map.map()) {
    const std::string at = path + "." + entry.first;
    const kelvo::Val* value = entry.second;
    if (value->type == kelvo::Val::FEATS && value->AsFeats() != nullptr) {
      if (FirstRefusedFeature(*value->AsFeats(), at, refused, list_path,
                              name)) {
        return true;
      }
    } else if (value->type == kelvo::Val::STRING_LIST) {
      for (const std::string& feature : value->AsStringList()) {
        if (!refused(feature, entry.first)) continue;
        *list_path = at;
        *name = feature;
        return true;
      }
    }
  }
  return false;
}

// The first name of the `specification` plan `plan` that the `specification`
// builder does not know, with its path: a relation of the unit's phoneme
// ("segment" to "utterance") and a position of the item it leads to
// ("this", or one or two steps back or forward; the utterance has "this"
// alone). A diphone voice's plan holds its halves' plans. The empty text
// when every name is known.
std::string FirstUnknownPlanName(const kelvo::TreeMap& plan, bool diphone,
                                 std::string* path) {
  static const char* const kRelations[] = {"segment", "syllable", "word",
                                           "token",   "phrase",   "utterance"};
  static const char* const kPositions[] = {"this", "prev", "next", "prev_prev",
                                           "next_next"};
  auto known = [](const auto& names, const std::string& name) {
    return std::find(std::begin(names), std::end(names), name) !=
           std::end(names);
  };
  auto relations = [&](const kelvo::TreeMap& map,
                       const std::string& at) -> std::string {
    for (const auto& relation : map.map()) {
      const kelvo::Val* positions = relation.second;
      if (positions->type != kelvo::Val::FEATS ||
          positions->AsFeats() == nullptr) {
        continue;
      }
      *path = at + "." + relation.first;
      if (!known(kRelations, relation.first)) {
        return StrCat("names the relation \"", relation.first.substr(0, 60),
                      "\", which is none of \"segment\", \"syllable\", "
                      "\"word\", \"token\", \"phrase\" and \"utterance\"");
      }
      for (const auto& position : positions->AsFeats()->map()) {
        *path = at + "." + relation.first + "." + position.first;
        if (relation.first == "utterance"
                ? position.first != "this"
                : !known(kPositions, position.first)) {
          return StrCat("names the position \"", position.first.substr(0, 60),
                        "\", which is none of ",
                        relation.first == "utterance"
                            ? "those of \"utterance\": \"this\""
                            : "\"this\", \"prev\", \"next\", \"prev_prev\" and "
                              "\"next_next\"");
        }
      }
    }
    return "";
  };
  if (!diphone) return relations(plan, "specification");
  for (const auto& half : plan.map()) {
    const kelvo::Val* value = half.second;
    if (value->type != kelvo::Val::FEATS || value->AsFeats() == nullptr) {
      continue;
    }
    const std::string fault =
        relations(*value->AsFeats(), "specification." + half.first);
    if (!fault.empty()) return fault;
  }
  return "";
}

// What refuses the HMM voice's parameters before any utterance is made, or
// the empty text: a synthesis method the synthesizer does not run an HMM
// voice by, a refinement that needs what no utterance of a text holds, a
// unit type or a set of the features' codes ("hts_features") that is
// missing, a name of the `specification` lists or of the codes that the
// specification builder or the linguistic features do not know, and a
// feature of the lists without a code. Each of these would fail every
// utterance.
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
  // Of "hybrid_type" only "vinsak" changes what synthesis does (every other
  // text, "none" among them, changes nothing); of "unit_type" "diphone"
  // makes the `specification` items diphones and every other text phones.
  const kelvo::Val* hybrid = TopLevel(tree_map, "hybrid_type");
  // The refinement moves the generated spectra towards each utterance's
  // natural spectrum track, which only a copy-synthesis request brings:
  // the text of a speak holds none.
  if (hybrid != nullptr && hybrid->type == kelvo::Val::STRING && !embedded &&
      hybrid->AsString() == "vinsak") {
    return RefusedParameter(
        config, "hybrid_type",
        "is \"vinsak\", the refinement of the HMM synthesizer towards an "
        "utterance's natural spectrum track (its feature set \"lmge\"), "
        "and no utterance of a text holds one");
  }
  // Every utterance's HMM labels name its unit type, and give each feature
  // of the `specification` lists its code of "hts_features". (Without a
  // method the synthesizer stage refuses the configuration.)
  if (method == nullptr) return "";
  const kelvo::Val* unit = TopLevel(tree_map, "unit_type");
  if (unit == nullptr || unit->type != kelvo::Val::STRING) {
    return RefusedParameter(
        config, "unit_type",
        unit == nullptr
            ? std::string("is missing, and every HMM label names its units")
            : StrCat("is ", kelvo::Val::ToString(*unit).substr(0, 60),
                     ", and is a text (\"diphone\", or phones)"));
  }
  const kelvo::Val* codes = TopLevel(tree_map, "hts_features");
  if (codes == nullptr || codes->type != kelvo::Val::FEATS ||
      codes->AsFeats() == nullptr) {
    return RefusedParameter(
        config, "hts_features",
        codes == nullptr
            ? std::string("is missing, and gives every feature of the HMM "
                          "labels its code")
            : StrCat("is ", kelvo::Val::ToString(*codes).substr(0, 60),
                     ", and is a set of each feature's code"));
  }
  // Its keys are looked up only for the features that the lists below
  // name: an entry that none of them names writes nothing and is left as
  // it is (a misspelt key leaves the feature it misspells without a code,
  // which the lists' check refuses).
  // Every utterance computes each feature of the lists of `specification`.
  const kelvo::Val* plan = TopLevel(tree_map, "specification");
  std::string list_path, feature;
  if (plan != nullptr && plan->type == kelvo::Val::FEATS &&
      plan->AsFeats() != nullptr) {
    const std::string unknown = FirstUnknownPlanName(
        *plan->AsFeats(), unit->AsString() == "diphone", &list_path);
    if (!unknown.empty()) return RefusedParameter(config, list_path, unknown);
  }
  if (plan != nullptr && plan->type == kelvo::Val::FEATS &&
      plan->AsFeats() != nullptr &&
      // "phon_pos" is the position that the items of the lists are given,
      // not a feature that is computed.
      FirstRefusedFeature(
          *plan->AsFeats(), "specification",
          [&config](const std::string& name, const std::string&) {
            return name != "phon_pos" &&
                   !config.linguistic_attributes.HasFeature(name);
          },
          &list_path, &feature)) {
    return RefusedParameter(
        config, list_path,
        StrCat("names the feature \"", feature.substr(0, 60),
               "\", which is none of the linguistic features"));
  }
  if (plan != nullptr && plan->type == kelvo::Val::FEATS &&
      plan->AsFeats() != nullptr &&
      // Every feature that the HMM labels write needs a code as text: all
      // but "name" one step away or none. ("phon_pos" among them: the labels
      // pass over only the unit's own "phon_pos" entry, never the feature
      // of a list.)
      FirstRefusedFeature(
          *plan->AsFeats(), "specification",
          [&codes](const std::string& name, const std::string& key) {
            const bool far = key == "prev_prev" || key == "next_next";
            if (name == "name" && !far) return false;
            const kelvo::TreeMap& table = *codes->AsFeats();
            return !table.Contains(name) ||
                   table.Get(name)->type != kelvo::Val::STRING;
          },
          &list_path, &feature)) {
    return RefusedParameter(
        config, list_path,
        StrCat("names the feature \"", feature.substr(0, 60),
               "\", to which \"hts_features\" gives no code as text"));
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
