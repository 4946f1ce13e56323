/*
 * Builds the text label of each Specification item from its name, its neighbours' names and its
 * "mf" model features. AddHmmLabels checks the voice parameters, then walks the items in order:
 * MakePhoneContext gives the leading part, and each "mf" key that is kept adds a field
 * "/tag:value:". A tag joins ContextCode, LevelLetter and the feature's code from "hts_features";
 * the value passes through EscapeLabelValue. The question patterns in hmm_question_generator.cc
 * are put together from the same pieces, so tags, separators and escaping have to change on both
 * sides at once.
 */
#include "zovoru/kelvo/engine/hmm/labels/hmm_labels.h"

#include <algorithm>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// The search resumes after the inserted `to`, so replacing "-" with "__" does not look at its own
// output. `from` must not be empty: an empty text is found at every position and the loop would
// not end.
void ReplaceAll(const std::string& from, const std::string& to,
                std::string* text) {
  size_t pos = 0;
  while ((pos = text->find(from, pos)) != std::string::npos) {
    text->replace(pos, from.size(), to);
    pos += to.size();
  }
}

// The item's "name" when it is text, else null.
const std::string* NameOf(const LinguisticItem* item) {
  if (item == nullptr || !item->Contains("name")) return nullptr;
  const Val* name = item->Get("name");
  return name->type == Val::STRING ? &name->AsString() : nullptr;
}

std::string Before(const std::string& text, char separator) {
  const size_t pos = text.find(separator);
  return pos == std::string::npos ? text : text.substr(0, pos);
}

// Without a separator this gives the empty text, where Before gives the whole text; a spec of one
// piece therefore has a level but neither context nor feature.
std::string After(const std::string& text, char separator) {
  const size_t pos = text.find(separator);
  return pos == std::string::npos ? std::string() : text.substr(pos + 1);
}

std::string LeftName(const LinguisticItem* item, bool phone_units) {
  const std::string* name = NameOf(item);
  if (name == nullptr) return "sil";
  return phone_units ? *name : Before(*name, '-');
}

std::string RightName(const LinguisticItem* item, bool phone_units) {
  const std::string* name = NameOf(item);
  if (name == nullptr) return "sil";
  return phone_units ? *name : After(*name, '-');
}

}  // namespace

std::string ContextCode(const std::string& context) {
  if (context == "prev") return "p1";
  if (context == "next") return "n1";
  if (context == "prev_prev") return "p2";
  if (context == "next_next") return "n2";
  return "";
}

std::string LevelLetter(const std::string& level) {
  if (level == "syllable") return "s";
  if (level == "word") return "w";
  if (level == "phrase") return "p";
  if (level == "utterance") return "u";
  return "";
}

// "*" stands for any text in a question pattern and "-" marks the start of the centre phone, so
// neither may survive inside a field value.
std::string EscapeLabelValue(const std::string& value) {
  std::string result = value;
  ReplaceAll("#", "|", &result);
  ReplaceAll("-", "_", &result);
  ReplaceAll("'", "~", &result);
  result.erase(std::remove(result.begin(), result.end(), '*'), result.end());
  result.erase(std::remove(result.begin(), result.end(), '?'), result.end());
  return result;
}

std::string MakePhoneContext(const LinguisticItem& item, bool phone_units) {
  const std::string* name = NameOf(&item);
  std::string centre = name == nullptr ? std::string() : *name;
  // The diphone's own "-" becomes "__", which keeps it apart from the "-" before the centre: "a-b"
  // between "sil-a" and "b-sil" gives "^sil-a__b+sil=".
  if (!phone_units) ReplaceAll("-", "__", &centre);
  // The left neighbour contributes its left half, the right one its right
  // half (a diphone's halves are joined by "-").
  const LinguisticItem* prev = item.prev();
  const LinguisticItem* next = item.next();
  const std::string left =
      prev == nullptr ? "sil" : LeftName(prev, phone_units);
  const std::string right =
      next == nullptr ? "sil" : RightName(next, phone_units);
  return "^" + left + "-" + centre + "+" + right + "=";
}

bool AddHmmLabels(const TreeMap& params, LinguisticUtterance* utterance) {
  if (!params.Contains("hts_features")) {
    KELVO_LOG_ERROR("hts_features is missing");
    return false;
  }
  if (!params.Contains("unit_type")) {
    KELVO_LOG_ERROR("unit_type is missing");
    return false;
  }
  const Val* features_value = params.Get("hts_features");
  const Val* unit_type = params.Get("unit_type");
  if (features_value->type != Val::FEATS || unit_type->type != Val::STRING) {
    KELVO_LOG_ERROR("hts_features or unit_type has the wrong type");
    return false;
  }
  const TreeMap& hts_features = *features_value->AsFeats();
  // Any text other than "diphone" selects phone units.
  const bool phone_units = unit_type->AsString() != "diphone";
  bool quinphone = false;
  if (params.Contains("hmm_quinphone_context")) {
    const Val* value = params.Get("hmm_quinphone_context");
    quinphone = value->type == Val::BOOL && value->AsBool();
  }

  for (LinguisticItem* item = utterance->Specification()->head();
       item != nullptr; item = item->next()) {
    if (NameOf(item) == nullptr) {
      KELVO_LOG_ERROR("Specification item without a name");
      return false;
    }
    std::string label;
    if (quinphone) {
      const LinguisticItem* prev = item->prev();
      const LinguisticItem* next = item->next();
      // The far left neighbour is cut at its first "-" also for phones.
      const LinguisticItem* far_left = prev == nullptr ? nullptr : prev->prev();
      const std::string ll =
          far_left == nullptr ? "sil" : LeftName(far_left, false);
      const std::string rr = next == nullptr || next->next() == nullptr
                                 ? "sil"
                                 : RightName(next->next(), phone_units);
      // The inner part already starts with "^" and ends with "=", so the outer names only need the
      // brackets: "c" in a b c d e gives "<a^b-c+d=e>".
      label = "<" + ll + MakePhoneContext(*item, phone_units) + rr + ">";
    } else {
      label = MakePhoneContext(*item, phone_units);
    }

    // An empty "mf" set is accepted and leaves just the phone context as the label; an absent one
    // stops the run.
    if (!item->Contains("mf") || item->Get("mf")->type != Val::FEATS) {
      KELVO_LOG_ERROR("Specification item \"%s\" has no model features",
                      NameOf(item)->c_str());
      return false;
    }
    const TreeMap& mf = *item->Get("mf")->AsFeats();
    // The map has no order of its own; sorting the keys keeps the fields
    // of every run in the same order.
    std::vector<std::string> keys;
    for (const auto& entry : mf.map()) keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    for (const std::string& key : keys) {
      std::string half, spec = key;
      // Diphone keys carry one more piece in front: "left+syllable+this+stress" splits into half
      // "left" and spec "syllable+this+stress".
      if (!phone_units) {
        half = Before(key, '+');
        spec = After(key, '+');
      }
      if (spec == "phon_pos" || half == "phon_pos") continue;
      const std::string level = Before(spec, '+');
      const std::string rest = After(spec, '+');
      const std::string context = Before(rest, '+');
      const std::string feature = After(rest, '+');
      // Names of the item and its direct neighbours already stand in the phone context. Those two
      // places away become fields, such as "/n2N:l:" when the code of "name" is "N".
      if ((feature == "name" || key == "name") && context != "prev_prev" &&
          context != "next_next") {
        continue;
      }
      if (!hts_features.Contains(feature)) {
        KELVO_LOG_ERROR("No HMM mapping defined for feature \"%s\"",
                        feature.c_str());
        return false;
      }
      const Val* code = hts_features.Get(feature);
      const Val* value = mf.Get(key);
      if (code->type != Val::STRING || value->type != Val::STRING) {
        KELVO_LOG_ERROR("Model feature \"%s\" is not text", key.c_str());
        return false;
      }
      // Features with this code get no field; the question generator asks about them through the
      // phone names in the context part.
      if (code->AsString() == "phone_defs") continue;
      // The "0" keeps a left-half field apart from the right-half one: with code "S",
      // "left+syllable+prev+stress" gives "p1sS0" and the right half gives "p1sS".
      const std::string tag = ContextCode(context) + LevelLetter(level) +
                              code->AsString() + (half == "left" ? "0" : "");
      std::string text = value->AsString();
      // This has to come before the escaping, which would turn the "-" between the halves into a
      // single "_" and no longer match the "__" in the joint questions.
      if (half == "joint") ReplaceAll("-", "__", &text);
      label += "/" + tag + ":" + EscapeLabelValue(text) + ":";
    }
    // The label is stored after its last field, so an item that fails halfway does not get a
    // partial one.
    item->Set("hmm_label", new Val(Val::MakeString(label)));
  }
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
