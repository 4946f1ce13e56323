/*
 * Turns a word's voice modification into nested sets of float lists on its linguistic item. The
 * plain scales and the matching advanced entries are gathered in a local map, which is attached
 * once the last entry has passed, so a refused entry leaves the item as it was. An advanced entry
 * picks a level, perhaps a span inside it, and then a name and values that follow from its
 * transform and factor. A finished set is also offered to the item's parent, which keeps the first
 * one it gets.
 */
#include "zovoru/kelvo/engine/text_normalizer/core/voicemod_conversion.h"

#include <string>
#include <vector>

#include "base/logging.h"
#include "google/protobuf/text_format.h"
#include "strings/strcat.h"
#include "strings/stringprintf.h"

namespace zovoru {
namespace kelvo {
namespace {

std::string SingleLine(const google::protobuf::Message& message) {
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  std::string text;
  printer.PrintToString(message, &text);
  return text;
}

// Stores a list even for one number, so a scale of 1.2 becomes {1.2} and has the same type as a
// run of samples.
void SetFloats(TreeMap* tree_map, const std::string& name,
               const std::vector<float>& values) {
  tree_map->Set(name, new Val(Val::MakeFloatList(values)));
}

// The names become part of the keys in the set, alone or inside patterns such as "random_%s", so
// changing one moves the entry for whoever reads it. A factor outside the cases gives an empty
// string, not null, which keeps the result usable with %s.
const char* FactorName(tts::VoiceModFactorType factor) {
  switch (factor) {
    case tts::F0:
      return "f0";
    case tts::DURATION:
      return "dur";
    case tts::POWER:
      return "power";
    case tts::JITTER:
      return "jitter";
    case tts::SHIMMER:
      return "shimmer";
    case tts::DIPLOPHONIA:
      return "secpulse";
  }
  return "";
}

// Flattens the samples to time, value, time, value in message order: (0, 2) and (1, 3) append 0,
// 2, 1, 3.
void AppendSamples(const google::protobuf::RepeatedPtrField<
                       tts::TimeValueFunctionSamples>& samples,
                   std::vector<float>* values) {
  for (const tts::TimeValueFunctionSamples& sample : samples) {
    values->push_back(sample.time());
    values->push_back(sample.value());
  }
}

// Writes an ERROR record for a refused entry and returns false.
bool Refuse(const std::string& text) {
  LOG(ERROR) << text;
  ::base_logging::ConditionFailedHook();
  return false;
}

}  // namespace

// A value of another type under the name is erased first, since AsFeats needs a feature set. A set
// already there keeps its contents, which lets "f0" and "dur" be added to "word" one after the
// other.
TreeMap* ChildFeatureSet(TreeMap* tree_map, const std::string& name) {
  if (tree_map->Contains(name) && tree_map->Get(name)->type != Val::FEATS) {
    tree_map->Erase(name);
  }
  tree_map->AddFeatureSet(name);
  return tree_map->Get(name)->AsFeats();
}

// Finds the level, narrows it to a span if asked, then lets the transform decide the name and
// values for the single SetFloats at the end. The level and span sets are created before the later
// checks, so a refusal can leave empty sets behind; a caller must drop the map on false, as
// ConvertVoicemodAtWordLevel does.
bool ConvertVoicemodAdvanced(const tts::AdvancedVoiceMod& advanced,
                             bool allow_advanced_voicemod, TreeMap* voicemod) {
  if (!allow_advanced_voicemod) return true;
  TreeMap* level = nullptr;
  switch (advanced.item()) {
    case tts::PHONEME:
    case tts::SYLLABLE:
      // The index turns into a key, so zero is valid: SYLLABLE with index 0 gives "syllable", then
      // "0".
      if (advanced.item_index() < 0) {
        return Refuse(StrCat("condition failed: advanced.item_index() (",
                             advanced.item_index(),
                             ") >= 0 (0). message: ", SingleLine(advanced)));
      }
      level = ChildFeatureSet(
          ChildFeatureSet(voicemod, advanced.item() == tts::PHONEME
                                        ? "phoneme"
                                        : "syllable"),
          std::to_string(advanced.item_index()));
      break;
    case tts::WORD:
      level = ChildFeatureSet(voicemod, "word");
      break;
    case tts::PHRASE:
      level = ChildFeatureSet(voicemod, "phrase");
      break;
  }
  // An item outside the cases above is skipped, not refused.
  if (level == nullptr) return true;
  const std::string span_name =
      StringPrintf("span_%d", static_cast<int>(advanced.span_id()));
  TreeMap* target = level;
  switch (advanced.interval()) {
    case tts::SPAN_END:
      // An end mark carries no factor or parameters, so it must return before the factor check
      // below.
      SetFloats(ChildFeatureSet(level, span_name), "end", {0.0f});
      return true;
    case tts::SPAN_START:
      target = ChildFeatureSet(level, span_name);
      break;
    case tts::LINGUISTIC_ITEM:
      break;
  }
  if (!advanced.has_factor()) {
    return Refuse("Error: (!(advanced.has_factor())). message: " +
                  SingleLine(advanced));
  }
  const char* factor = FactorName(advanced.factor());
  std::string name;
  std::vector<float> values;
  switch (advanced.transform()) {
    case tts::OPERATOR:
    case tts::RANDOM_OPERATOR:
      if (advanced.operator_params_size() <= 0) {
        return Refuse(
            StrCat("condition failed: advanced.operator_params_size() (",
                   advanced.operator_params_size(),
                   ") > 0 (0). message: ", SingleLine(advanced)));
      }
      name = advanced.transform() == tts::OPERATOR
                 ? std::string(factor)
                 : StringPrintf("random_%s", factor);
      AppendSamples(advanced.operator_params(), &values);
      break;
    // The list has two values for either factor. The deviation counts for F0 alone: a DURATION
    // mean of 1.5 with deviation 2 is stored as {1.5, 0}.
    case tts::MEAN:
      if (!advanced.has_mean_params()) {
        return Refuse("Error: (!( advanced.has_mean_params())). message: " +
                      SingleLine(advanced));
      }
      if (advanced.factor() != tts::F0 && advanced.factor() != tts::DURATION) {
        return Refuse(
            "Error: !(advanced.factor() == tts::F0 || advanced.factor() == "
            "tts::DURATION)");
      }
      name = StringPrintf("model_%s_mean", factor);
      values.push_back(advanced.mean_params().mean());
      values.push_back(advanced.factor() == tts::F0
                           ? advanced.mean_params().deviation()
                           : 0.0f);
      break;
    case tts::PIECEWISE_LINEAR:
      if (advanced.factor() != tts::F0) {
        return Refuse(
            StrCat("condition failed: advanced.factor() (", advanced.factor(),
                   ") == tts::F0 (0). message: ", SingleLine(advanced)));
      }
      if (!advanced.has_piecewise_params()) {
        return Refuse("Error: (!(advanced.has_piecewise_params())). message: " +
                      SingleLine(advanced));
      }
      name = StringPrintf(
          advanced.piecewise_params().time_addressing() == tts::PHONEME_INDEX
              ? "model_%s_piecewiselinearWithPhonemeAddressing"
              : "model_%s_piecewiselinear",
          factor);
      AppendSamples(advanced.piecewise_params().sample(), &values);
      // The deviation comes last, which makes the length odd: one sample (0, 1) with deviation 3
      // gives {0, 1, 3}.
      values.push_back(advanced.piecewise_params().deviation());
      break;
    case tts::COPYCAT:
      if (advanced.factor() != tts::F0) {
        return Refuse(
            StrCat("condition failed: advanced.factor() (", advanced.factor(),
                   ") == tts::F0 (0). message: ", SingleLine(advanced)));
      }
      if (!advanced.has_copycat_params()) {
        return Refuse("Error: (!(advanced.has_copycat_params())). message: " +
                      SingleLine(advanced));
      }
      name = StringPrintf(
          advanced.copycat_params().time_addressing() == tts::PHONEME_INDEX
              ? "model_%s_CopyCatWithPhonemeAddressing"
              : "model_%s_CopyCat",
          factor);
      AppendSamples(advanced.copycat_params().sample(), &values);
      break;
  }
  SetFloats(target, name, values);
  return true;
}

// The parent gets its own deep copy, and a later sibling's set does not replace it.
void CopyVoicemodToParent(LinguisticItem* item) {
  LinguisticItem* parent = item->parent();
  if (parent == nullptr || !item->Contains("voicemod")) return;
  if (parent->Contains("voicemod")) return;
  ChildFeatureSet(parent, "voicemod")
      ->DeepCopy(*item->Get("voicemod")->AsFeats());
}

bool ConvertVoicemodAtWordLevel(const Word& word, int word_index,
                                bool allow_advanced_voicemod,
                                LinguisticItem* item) {
  if (!word.has_voice_mod()) return true;
  const tts::VoiceMod& voicemod = word.voice_mod();
  TreeMap voicemod_treemap;
  if (voicemod.has_f0_scale()) {
    SetFloats(ChildFeatureSet(&voicemod_treemap, "word"), "f0",
              {voicemod.f0_scale()});
  }
  if (voicemod.has_dur_scale()) {
    SetFloats(ChildFeatureSet(&voicemod_treemap, "word"), "dur",
              {voicemod.dur_scale()});
  }
  // Entries run after the plain scales, and an OPERATOR entry for F0 on WORD writes to the same
  // "word.f0" key.
  for (int n = 0; n < voicemod.advanced_size(); ++n) {
    if (voicemod.advanced(n).word_index() != word_index) continue;
    if (!ConvertVoicemodAdvanced(voicemod.advanced(n), allow_advanced_voicemod,
                                 &voicemod_treemap)) {
      return Refuse(
          "Error: !(ConvertVoicemodAdvanced( voicemod.advanced(n), "
          "allow_advanced_voicemod, &voicemod_treemap))");
    }
  }
  // With nothing collected, the item gets no "voicemod" key at all, so Contains stays false.
  if (voicemod_treemap.size() > 0) {
    TreeMap* target = ChildFeatureSet(item, "voicemod");
    target->Clear();
    target->DeepCopy(voicemod_treemap);
    CopyVoicemodToParent(item);
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
