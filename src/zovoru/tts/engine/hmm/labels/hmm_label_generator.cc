/*
 * Builds one label per synthesis unit and stores it in the utterance. AddHmmModelNames first
 * collects the names of the units, because a label needs neighbours on both sides, then has
 * AddNameAndContextualFeatures write the phone window and AddContextFeatures the tagged values. A
 * FeatureDataHandler and a FeatureTagRegistry live for one label each, so read positions and used
 * tags start afresh per unit. In a Kelvo2 record, a supra-segmental run has to come before the
 * plain one if the plain run is to copy syllable names to the units.
 */
#include "zovoru/tts/engine/hmm/labels/hmm_label_generator.h"

#include <cstdlib>

#include "base/logging.h"
#include "strings/split.h"
#include "zovoru/tts/engine/hmm/labels/feature_data_handler.h"
#include "zovoru/tts/engine/utterance/specification_helper.h"

namespace zovoru {
namespace tts {
namespace {

// The phones of a unit name: one phone, or two joined by "-".
bool SplitUnitName(const std::string& name, std::vector<std::string>* parts) {
  *parts = strings::Split(name, "-", strings::SkipEmpty());
  // Empty pieces are dropped before counting, so "a-" is one phone and "-" is none.
  if (parts->empty() || parts->size() > 2) {
    LOG(ERROR) << "Unit name \"" << name << "\" splits into " << parts->size()
               << " phones at \"-\"; expected one or two";
    return false;
  }
  return true;
}

// The search resumes behind each match, so inserted text is not searched again. `from` must not be
// empty, since the position would then never advance.
std::string ReplaceAll(const std::string& text, const std::string& from,
                       const std::string& to) {
  std::string out;
  size_t start = 0;
  for (size_t found; (found = text.find(from, start)) != std::string::npos;
       start = found + from.size()) {
    out.append(text, start, found - start);
    out += to;
  }
  out.append(text, start, std::string::npos);
  return out;
}

}  // namespace

// Only the unit type is overwritten. A second call on the same set appends the entries again
// behind the first ones, unlike HmmFeaturesToFeatureSet, which clears the set.
bool ConvertHmmFeaturesToFeatureSet(const HmmFeatures& hmm_features,
                                    FeatureSet* feature_set) {
  feature_set->set_unit_type(hmm_features.unit_type());
  for (const HmmFeatures::LinguisticFeature& entry : hmm_features.feature()) {
    if (entry.has_nf()) {
      NavigationFeature* nf = feature_set->add_nf();
      *nf = entry.nf();
      // Set after the copy, so that the entry's type wins over the one inside the copied feature.
      nf->set_type(entry.type());
    }
    if (entry.has_custom()) {
      CustomFeature* custom = feature_set->add_custom();
      *custom = entry.custom();
      custom->set_type(entry.type());
    }
  }
  return true;
}

// The mapping loses information: "c-d" and "c_d" both become "c_d". Negative numbers change as
// well, so -1 is written as "_1". Characters such as "/" and ":" pass through unchanged.
std::string EscapeLabelValue(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '#':
        out += '|';
        break;
      case '-':
        out += '_';
        break;
      case '\'':
        out += '~';
        break;
      case '*':
      case '?':
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The phoneme stream has no letter, so its tags consist of the position prefix and the regexp_tag
// alone.
std::string StreamLetter(const std::string& stream) {
  if (stream == "syllable") return "s";
  if (stream == "word") return "w";
  if (stream == "phrase") return "p";
  if (stream == "utterance") return "u";
  return "";
}

// Widening to 64 bits before the negation matters for the smallest int, whose magnitude does not
// fit an int: -2147483648 gives "p2147483648".
std::string PositionPrefix(int position) {
  if (position > 0) return "n" + std::to_string(position);
  if (position < 0) return "p" + std::to_string(-int64{position});
  return "";
}

// For a diphone the first phone is the one beyond the shared half: with "x-a", "a-b" at pos 1 the
// left context is "x", not "a".
bool LeftContextPhone(const std::vector<std::string>& names, int pos,
                      std::string* phone) {
  // pos may lie outside the list. The two-neighbour window asks with spec_pos - 1, which is -1 for
  // the first unit.
  if (pos < 1 || pos - 1 >= static_cast<int>(names.size())) {
    *phone = "sil";
    return true;
  }
  std::vector<std::string> parts;
  if (!SplitUnitName(names[pos - 1], &parts)) return false;
  *phone = parts.front();
  return true;
}

// Mirror of LeftContextPhone: with "a-b", "b-c" at pos 0 the right context is "c", the phone
// behind the shared "b".
bool RightContextPhone(const std::vector<std::string>& names, int pos,
                       std::string* phone) {
  // The size is cast before 1 is subtracted, so an empty list compares against -1 and not against
  // a wrapped, huge value.
  if (pos < 0 || pos >= static_cast<int>(names.size()) - 1) {
    *phone = "sil";
    return true;
  }
  std::vector<std::string> parts;
  if (!SplitUnitName(names[pos + 1], &parts)) return false;
  *phone = parts.back();
  return true;
}

// pos must be a valid index, since names[pos] is read without a check. The unit's own name is not
// split, so it may hold more than two phones; *context is written only on success.
bool TriphoneContext(const std::vector<std::string>& names, int pos,
                     std::string* context) {
  std::string left;
  std::string right;
  if (!LeftContextPhone(names, pos, &left) ||
      !RightContextPhone(names, pos, &right)) {
    return false;
  }
  *context =
      "^" + left + "-" + ReplaceAll(names[pos], "-", "__") + "+" + right + "=";
  return true;
}

// Two separate rules are kept. The key, such as "syllable-0-0-stress", may occur once per label; a
// regexp_tag may occur again, but only for the same feature name, so "stress" can serve both the
// current and the previous syllable.
bool CheckFeatureUniqueness(FeatureTagRegistry* registry,
                            const std::string& stream, int s_position,
                            const std::string& feature, int diphone_direction,
                            const std::string& regexp_tag) {
  const std::string key = stream + "-" + std::to_string(s_position) + "-" +
                          std::to_string(diphone_direction) + "-" + feature;
  if (!registry->seen_keys.insert(key).second) {
    LOG(ERROR) << "Current feature is duplicated \"" << key << "\"";
    return false;
  }
  // The bare regexp_tag is looked up, without position prefix or stream letter. An unset tag
  // counts as the empty tag, so two differently named custom features without tags collide here.
  const auto owner = registry->tag_owners.find(regexp_tag);
  if (owner != registry->tag_owners.end() && owner->second != feature) {
    LOG(ERROR) << "Current regexp_tag is assigned to different features \""
               << owner->second << "\" and \"" << feature << "\"";
    return false;
  }
  registry->tag_owners[regexp_tag] = feature;
  return true;
}

// Text is appended as the entries are walked, so on failure *hmm_name may hold part of a label, or
// a whole one if just the end check failed. Callers must discard it then.
bool AddContextFeatures(const HmmFeatures& hmm_features,
                        const FeatureData& feature_data,
                        std::string* hmm_name) {
  FeatureDataHandler handler(&feature_data);
  FeatureTagRegistry registry;
  const bool diphone = hmm_features.unit_type() == FeatureSet::DIPHONE;
  bool custom_seen = false;
  for (const HmmFeatures::LinguisticFeature& entry : hmm_features.feature()) {
    // For an entry without nf this is the default message, so its fields can still be read below.
    const NavigationFeature& nf = entry.nf();
    // The unit's values list every navigation feature before every custom
    // one; a definition in another order would put values under wrong tags.
    if (entry.has_nf() && custom_seen) {
      LOG(ERROR) << "Don't interleave custom and nf features";
      return false;
    }
    // An entry with both kinds counts as a navigation feature and does not close the navigation
    // part.
    if (!entry.has_nf() && entry.has_custom()) custom_seen = true;

    // The value is read before any entry is skipped. Skipping first would leave it in its list,
    // shift later values of that type to the wrong tags and fail the end check.
    std::string value = handler.NextValueAsString(entry.type());
    // Has to happen before escaping, which would turn "-1" into "_1".
    if (value == "-1" && nf.feature() == "stress") value = "sil";
    // The unit's name is part of the phone window already, so its value is consumed but not
    // written.
    if (nf.feature() == "name") continue;
    std::string tag;
    if (entry.has_nf()) {
      if (!entry.has_regexp_tag()) {
        if (nf.stream() == "phoneme") continue;
        LOG(ERROR) << "Missing regexp_tag for feature \""
                   << nf.ShortDebugString() << "\"";
        return false;
      }
      // For example, s_position -1, stream "syllable" and regexp_tag "stress" give "p1sstress".
      tag = PositionPrefix(nf.s_position()) + StreamLetter(nf.stream()) +
            entry.regexp_tag();
      if (!CheckFeatureUniqueness(&registry, nf.stream(), nf.s_position(),
                                  nf.feature(), nf.diphone_direction(),
                                  entry.regexp_tag())) {
        return false;
      }
      // The direction is part of the uniqueness key, so one feature may be listed for both halves.
      // The "0" keeps the two tags apart, as in "n1wt0" and "n1wt".
      if (diphone &&
          nf.diphone_direction() == NavigationFeature::DIPHONE_LEFT) {
        tag += "0";
      }
    } else if (entry.has_custom()) {
      // Custom features have no stream, position or direction, so the key gets fixed fillers, as
      // in "-0-0-x". They share the tag owners with the navigation features.
      if (!CheckFeatureUniqueness(&registry, "", 0, entry.custom().feature(), 0,
                                  entry.regexp_tag())) {
        return false;
      }
      tag = entry.regexp_tag();
    }
    *hmm_name += "/" + tag + ":" + EscapeLabelValue(value) + ":";
  }
  return handler.CheckAllFeaturesUsed();
}

bool AddNameAndContextualFeatures(int spec_pos,
                                  const std::vector<std::string>& names,
                                  const HmmFeatures& hmm_features,
                                  const FeatureData& feature_data,
                                  std::string* hmm_name) {
  // A supra-segmental definition skips this block entirely, so its context_size is not checked
  // either.
  if (!hmm_features.is_supra_segmental()) {
    std::string context;
    if (hmm_features.context_size() == 1) {
      if (!TriphoneContext(names, spec_pos, &context)) return false;
      *hmm_name += context;
    } else if (hmm_features.context_size() == 2) {
      std::string outer_left;
      std::string outer_right;
      // The outer phones come from the same helpers, shifted by one unit. With "sil", "a", "b" at
      // position 1 both fall beyond the ends, giving "<sil^sil-a+b=sil>".
      if (!LeftContextPhone(names, spec_pos - 1, &outer_left) ||
          !TriphoneContext(names, spec_pos, &context) ||
          !RightContextPhone(names, spec_pos + 1, &outer_right)) {
        return false;
      }
      *hmm_name += "<" + outer_left + context + outer_right + ">";
    } else {
      LOG(ERROR) << "Context \"" << hmm_features.context_size()
                 << "\" not supported";
      return false;
    }
  }
  if (!AddContextFeatures(hmm_features, feature_data, hmm_name)) {
    LOG(ERROR)
        << "Error: !(AddContextFeatures(hmm_features, feature_data, hmm_name))";
    return false;
  }
  return true;
}

bool AddHmmModelNames(const HmmFeatures& hmm_features, Specification::Type type,
                      Utterance* utterance) {
  const LinguisticStructure& s = utterance->linguistic();
  SpecificationHelper specs(utterance, type);
  std::vector<std::string> names;
  for (int i = 0; i < specs.num_specs(); ++i) {
    names.push_back(specs.Get(i).name());
  }
  for (int i = 0; i < specs.num_specs(); ++i) {
    std::string hmm_name;
    Specification* spec = specs.GetMutable(i);
    // In a supra-segmental run the label is built for consonants too, although it is not used, so
    // a consonant whose values do not fit the definition still fails the call.
    if (!AddNameAndContextualFeatures(i, names, hmm_features,
                                      spec->feature_data(), &hmm_name)) {
      LOG(ERROR) << "Error: !(AddNameAndContextualFeatures( spec_pos, names, "
                    "hmm_features, spec->feature_data(), &hmm_name))";
      return false;
    }
    if (!hmm_features.is_supra_segmental()) {
      spec->set_model_name(hmm_name);
      continue;
    }
    // From here the unit's label spreads over its syllable: up from unit to phoneme to syllable,
    // then down through the syllable's phonemes to their units. A missing or out-of-range link
    // skips the unit without an error.
    const int p = spec->links().has_parent() ? spec->links().parent() : -1;
    if (p < 0 || p >= s.phonemes_size()) continue;
    const Phoneme& phoneme = s.phonemes(p);
    if (!phoneme.vowel() && phoneme.name() != "sil") continue;
    const int y = phoneme.links().has_parent() ? phoneme.links().parent() : -1;
    if (y < 0 || y >= s.syllables_size()) continue;
    const Links& syllable = s.syllables(y).links();
    if (!syllable.has_first_child() || !syllable.has_last_child()) continue;
    // The child range is clamped to the phoneme list. For a syllable of phonemes 1 to 3 with its
    // vowel at 2, the label of 2 goes to the units of 1, 2 and 3.
    for (int k = std::max(syllable.first_child(), 0);
         k <= syllable.last_child() && k < s.phonemes_size(); ++k) {
      const Links& links = s.phonemes(k).links();
      // A phoneme passes the name to its first unit alone. If a syllable has two vowels, the later
      // one overwrites the earlier name.
      if (!links.has_first_child() || links.first_child() < 0 ||
          links.first_child() >= specs.num_specs()) {
        continue;
      }
      specs.GetMutable(links.first_child())
          ->set_supra_segmental_model_name(hmm_name);
    }
  }
  return true;
}

bool AddHmmModelNames(const HmmFeatures& hmm_features,
                      kelvo::UtteranceP* utterance) {
  std::vector<std::string> names;
  for (const kelvo::Specification& spec : utterance->specifications()) {
    names.push_back(spec.name());
  }
  for (int i = 0; i < utterance->specifications_size(); ++i) {
    kelvo::Specification* spec = utterance->mutable_specifications(i);
    std::string hmm_name;
    if (!AddNameAndContextualFeatures(i, names, hmm_features, spec->f(),
                                      &hmm_name)) {
      LOG(ERROR) << "Error: !(AddNameAndContextualFeatures( spec_pos, names, "
                    "hmm_features, spec->f(), &hmm_name))";
      return false;
    }
    // Units whose links name no phoneme or syllable get only their own name.
    const kelvo::Phoneme* phoneme =
        spec->has_parent() &&
                spec->parent() < static_cast<uint32>(utterance->phonemes_size())
            ? &utterance->phonemes(spec->parent())
            : nullptr;
    // Reached through the phoneme, so a unit without a usable phoneme has no syllable either.
    kelvo::Syllable* syllable =
        phoneme != nullptr && phoneme->has_parent() &&
                phoneme->parent() <
                    static_cast<uint32>(utterance->syllables_size())
            ? utterance->mutable_syllables(phoneme->parent())
            : nullptr;
    if (!hmm_features.is_supra_segmental()) {
      spec->set_model_name(hmm_name);
      // Copies a name that the syllable already holds, from an earlier supra-segmental run or from
      // the input; this run does not create one.
      if (syllable != nullptr && syllable->has_supra_segmental_model_name()) {
        spec->set_supra_segmental_model_name(
            syllable->supra_segmental_model_name());
      }
    } else if (phoneme != nullptr &&
               (phoneme->vowel() || phoneme->name() == "sil")) {
      // Stored on the vowel's or silence's own unit and on the syllable. Other units of the
      // syllable receive it in a later plain run.
      spec->set_supra_segmental_model_name(hmm_name);
      if (syllable != nullptr) {
        syllable->set_supra_segmental_model_name(hmm_name);
      }
    }
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
