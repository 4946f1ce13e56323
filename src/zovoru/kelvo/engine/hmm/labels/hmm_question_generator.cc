/*
 * Turns a voice's parameters into a set of named questions about HMM labels and writes the set as
 * text. Generate first adds questions on the phone names in the context part of a label, then
 * walks "specification" for questions on the "/tag:value:" fields, and at the end has the
 * collected set checked and formatted. All questions pass through Add into questions_. Tags and
 * separators must agree with those AddHmmLabels writes, or the patterns match nothing. Later steps
 * rely on checks made by earlier ones, so the order of calls in Generate matters.
 */
#include "zovoru/kelvo/engine/hmm/labels/hmm_question_generator.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/hmm/labels/hmm_labels.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

const Val* Find(const TreeMap& map, const std::string& name) {
  return map.Contains(name) ? map.Get(name) : nullptr;
}

// An absent entry and one of another type both come out as null, so callers need one test for the
// two cases.
const TreeMap* FeatsOf(const TreeMap& map, const std::string& name) {
  const Val* value = Find(map, name);
  return value != nullptr && value->type == Val::FEATS ? value->AsFeats()
                                                       : nullptr;
}

// A list of texts (numbers written as text); false when `name` is absent or
// not such a list.
bool ListOf(const TreeMap& map, const std::string& name,
            std::vector<std::string>* list) {
  // Clearing first means that a failed call leaves an empty list; callers that ignore the result
  // depend on this.
  list->clear();
  const Val* value = Find(map, name);
  if (value == nullptr) return false;
  if (value->type == Val::STRING_LIST) {
    *list = value->AsStringList();
    return true;
  }
  if (value->type == Val::INT_LIST) {
    for (int32 v : value->AsIntList()) list->push_back(std::to_string(v));
    return true;
  }
  return false;
}

// The entry names of a map in byte order, so that the question groups come
// out the same on every run.
std::vector<std::string> SortedKeys(const TreeMap& map) {
  std::vector<std::string> keys;
  if (map.size() == 0) return keys;
  for (const auto& entry : map.map()) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// A base-10 integer over the whole text that is not an end of the 32-bit
// range; the empty text is 0.
bool ParseInteger(const std::string& text, long long* value) {
  if (text.empty()) {
    *value = 0;
    return true;
  }
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  // `end` must have moved and must stand at the end of the text, so "abc" and "12x" are both
  // refused. strtoll itself skips leading blanks and takes a sign, so " 7" and "+7" pass.
  if (errno != 0 || end == text.c_str() || *end != '\0') return false;
  if (parsed >= INT32_MAX || parsed <= INT32_MIN) return false;
  *value = parsed;
  return true;
}

// The context comes first here, while "mf" keys start with the level: syllable, next, stress gives
// "next+syllable+stress". Segment level is left out of the name, so segment, next, vowel gives
// "next+vowel", and with context "this" just "vowel".
std::string QualifiedName(const std::string& level, const std::string& context,
                          const std::string& feature) {
  if (level == "segment") {
    return context == "this" ? feature : context + "+" + feature;
  }
  return context + "+" + level + "+" + feature;
}

// Removes at most one quote at each end. The second emptiness test is needed because a text of a
// single quote is already empty by then.
void StripQuotes(std::string* text) {
  if (!text->empty() && text->front() == '"') text->erase(0, 1);
  if (!text->empty() && text->back() == '"') text->pop_back();
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

// Writes the form `"P-a" { "*^a-*" }`, with several patterns separated by commas. A question holds
// when one of its patterns matches, which is what the range and class questions build on. Name and
// patterns are put between quotes as they are, so they should not contain quotes themselves.
void HmmQuestionGenerator::Add(const std::string& name,
                               const std::vector<std::string>& patterns) {
  std::string text = "\"" + name + "\" { ";
  for (size_t i = 0; i < patterns.size(); ++i) {
    if (i > 0) text += ", ";
    text += "\"" + patterns[i] + "\"";
  }
  text += " }";
  questions_.AddQuestion(text);
}

// Returns false when parameters are missing or malformed, and in that case leaves both outputs
// untouched. An answer of false from CheckAnswers is not a failure: it is passed on in
// `answers_unique` and the text is still produced.
bool HmmQuestionGenerator::Generate(std::string* out, bool* answers_unique) {
  if (!params_->Contains("phone_defs")) {
    KELVO_LOG_ERROR(
        "Failed to find phone definitions (phone_defs.*) in the parameter "
        "file");
    return false;
  }
  if (!params_->Contains("features")) {
    KELVO_LOG_ERROR(
        "Failed to find feature value definitions (features.*) in the "
        "parameter file");
    return false;
  }
  if (!params_->Contains("specification")) {
    KELVO_LOG_ERROR(
        "Failed to find model feature specifications (specification.*) in "
        "the parameter file");
    return false;
  }
  const Val* quinphone_value = Find(*params_, "hmm_quinphone_context");
  const bool quinphone = quinphone_value != nullptr &&
                         quinphone_value->type == Val::BOOL &&
                         quinphone_value->AsBool();
  // The separators pick one place in "^L-C+R=": for phone "h" the patterns are "*^h-*", "*+h=*"
  // and "*-h+*". These calls also establish that "phone_defs" is a feature set with a list "all";
  // the feature questions below dereference it without a test.
  if (!AddPhoneQuestions("P", "*^", "-*")) return false;
  if (!AddPhoneQuestions("N", "*+", "=*")) return false;
  if (!AddPhoneQuestions("C", "*-", "+*")) return false;
  if (quinphone) {
    // The "PP" pattern has no leading "*", because "<" is the first character of a quinphone
    // label. Without the quinphone setting labels have no "<" or ">", so these groups are made
    // only when it is on.
    if (!AddPhoneQuestions("PP", "<", "^*")) return false;
    if (!AddPhoneQuestions("NN", "*=", ">*")) return false;
  }
  const bool ok =
      phone_units_ ? AddFeatureQuestions() : AddDiphoneFeatureQuestions();
  if (!ok) {
    KELVO_LOG_ERROR("Failed to make HMM questions");
    return false;
  }
  *answers_unique = questions_.CheckAnswers();
  const auto& deleted = questions_.deleted_questions();
  if (!deleted.empty()) {
    KELVO_LOG(LogInfo, "%d deleted questions",
              static_cast<int>(deleted.size()));
    for (const PattMatchQuestion* question : deleted) {
      KELVO_LOG(LogDebug, "%s",
                QuestionLabelList::FormatQuestion(*question).c_str());
    }
  }
  questions_.ToString(out);
  return true;
}

// Nothing is written when generation fails. A write counts as successful only if the number of
// elements returned equals the size of the text, as each element is one byte. The file is not
// closed here.
bool HmmQuestionGenerator::Save(tts::FileResource* file, bool* answers_unique) {
  std::string text;
  if (!Generate(&text, answers_unique)) return false;
  if (text.empty()) return true;
  return file->Write(text.data(), 1, static_cast<int64>(text.size())) ==
         static_cast<int64>(text.size());
}

// Drops the phones whose name contains the archiphoneme symbol anywhere, not just at the start. If
// the voice defines no symbol, or one that is not text, the list comes back unchanged.
std::vector<std::string> HmmQuestionGenerator::RemoveArchiphonemes(
    const std::vector<std::string>& phones) const {
  const Val* symbol = params_->ContainsPath("phone_defs.archiphonemes.symbol")
                          ? params_->GetPath("phone_defs.archiphonemes.symbol")
                          : nullptr;
  if (symbol == nullptr || symbol->type != Val::STRING) return phones;
  std::vector<std::string> kept;
  for (const std::string& phone : phones) {
    if (!Contains(phone, symbol->AsString().c_str())) kept.push_back(phone);
  }
  return kept;
}

bool HmmQuestionGenerator::AddPhoneQuestions(const std::string& prefix,
                                             const std::string& left,
                                             const std::string& right) {
  const TreeMap* phone_defs = FeatsOf(*params_, "phone_defs");
  std::vector<std::string> all;
  if (phone_defs == nullptr || !ListOf(*phone_defs, "all", &all)) {
    KELVO_LOG_ERROR("Failed to find a list of phones in the parameter file");
    return false;
  }
  std::vector<std::string> phones = RemoveArchiphonemes(all);
  // Labels use "sil" for a neighbour beyond either end of the utterance, so it needs questions
  // even if the voice does not list it as a phone.
  if (std::find(phones.begin(), phones.end(), "sil") == phones.end()) {
    phones.push_back("sil");
  }
  std::vector<std::string> names = phones;
  // The centre of a diphone label is a pair such as "a__b", so the centre questions run over every
  // ordered pair: 3 phones give 9 names. The neighbour groups keep single phones, because the
  // label holds only one half of each neighbour.
  if (prefix == "C" && !phone_units_) {
    names.clear();
    for (const std::string& a : phones) {
      for (const std::string& b : phones) names.push_back(a + "__" + b);
    }
  }
  for (std::string name : names) {
    StripQuotes(&name);
    // The phone name is not escaped, since MakePhoneContext also writes names without escaping.
    Add(prefix + "-" + name, {left + name + right});
  }
  questions_.EndSection("");
  return true;
}

// Handles a specification entry that is not a feature set. Its key is the feature name and its
// text is the complete field tag, used as given without a context code or level letter. The
// feature must have an entry in "hts_features", though that entry's value is not used here.
bool HmmQuestionGenerator::AddCustom(const std::string& name,
                                     const Val* value) {
  const TreeMap* hts_features = FeatsOf(*params_, "hts_features");
  if (hts_features == nullptr || !hts_features->Contains(name)) {
    KELVO_LOG_ERROR(
        "No HMM mapping defined for feature \"%s\". Please define it by "
        "adding 'hts_features.%s\"code letter\";' to the configuration file.",
        name.c_str(), name.c_str());
    return false;
  }
  if (value->type != Val::STRING) {
    KELVO_LOG_ERROR("Custom feature \"%s\" has no field tag", name.c_str());
    return false;
  }
  // The plain dereference relies on both callers having found "features" to be a feature set
  // before they come here.
  if (!AddCustomFeatureQuestions(*FeatsOf(*params_, "features"), name,
                                 value->AsString())) {
    return false;
  }
  questions_.EndSection("");
  return true;
}

// Walks specification by level, then context, then the listed features. For level "syllable",
// context "next" and feature "stress" with code "S", the tag is "n1sS" and the question names
// begin with "next+syllable+stress". Level and context are taken in sorted order, features in the
// order listed. The first failure ends the walk, but questions added up to then remain in
// questions_.
bool HmmQuestionGenerator::AddFeatureQuestions() {
  const TreeMap* specification = FeatsOf(*params_, "specification");
  const TreeMap* features = FeatsOf(*params_, "features");
  const TreeMap* hts_features = FeatsOf(*params_, "hts_features");
  if (specification == nullptr || specification->size() == 0) {
    KELVO_LOG_ERROR("Empty specification");
    return false;
  }
  if (features == nullptr || hts_features == nullptr) {
    KELVO_LOG_ERROR("features or hts_features is not a feature set");
    return false;
  }
  for (const std::string& level : SortedKeys(*specification)) {
    const Val* entry = specification->Get(level);
    if (entry->type != Val::FEATS) {
      if (!AddCustom(level, entry)) return false;
      continue;
    }
    const TreeMap& contexts = *entry->AsFeats();
    for (const std::string& context : SortedKeys(contexts)) {
      std::vector<std::string> names;
      if (!ListOf(contexts, context, &names)) {
        KELVO_LOG_ERROR("specification.%s.%s is not a list of features",
                        level.c_str(), context.c_str());
        return false;
      }
      for (const std::string& f : names) {
        // The code is looked up before the test for "name", so a listed "name" needs a text entry
        // in "hts_features" even though it gets no questions here.
        const Val* code = Find(*hts_features, f);
        if (code == nullptr || code->type != Val::STRING) {
          KELVO_LOG_ERROR("No HMM mapping defined for feature \"%s\"",
                          f.c_str());
          return false;
        }
        if (f == "name") continue;
        const std::string tag =
            ContextCode(context) + LevelLetter(level) + code->AsString();
        // AddHmmLabels writes no field for a feature with this code, so its questions have to look
        // at the phone names in the context part.
        if (code->AsString() == "phone_defs") {
          if (!AddPhoneClassQuestions(true, *params_, *features,
                                      *FeatsOf(*params_, "phone_defs"), context,
                                      level, f, "")) {
            return false;
          }
        } else if (!AddValueQuestions(true, *features, "", context, level, f,
                                      tag)) {
          return false;
        }
        questions_.EndSection("");
        // Group questions come on top of the single-value ones and reuse the same tag; each
        // matches several word types at once.
        if (f == "word_type" && features->Contains("word_type_groups") &&
            !AddWordTypeGroupQuestions(level, context, tag)) {
          return false;
        }
      }
    }
  }
  return true;
}

// Does the same walk as AddFeatureQuestions with one more level on top, the half: "left", "right"
// or "joint". The half decides which fields or which side of the centre pair the questions look
// at.
bool HmmQuestionGenerator::AddDiphoneFeatureQuestions() {
  const TreeMap* specification = FeatsOf(*params_, "specification");
  const TreeMap* features = FeatsOf(*params_, "features");
  const TreeMap* hts_features = FeatsOf(*params_, "hts_features");
  if (specification == nullptr || specification->size() == 0) {
    KELVO_LOG_ERROR("Empty specification");
    return false;
  }
  if (features == nullptr || hts_features == nullptr) {
    KELVO_LOG_ERROR("features or hts_features is not a feature set");
    return false;
  }
  for (const std::string& half : SortedKeys(*specification)) {
    const Val* entry = specification->Get(half);
    if (entry->type != Val::FEATS) {
      if (!AddCustom(half, entry)) return false;
      continue;
    }
    const TreeMap& levels = *entry->AsFeats();
    for (const std::string& level : SortedKeys(levels)) {
      const TreeMap* contexts = FeatsOf(levels, level);
      if (contexts == nullptr) {
        KELVO_LOG_ERROR("specification.%s.%s is not a feature set",
                        half.c_str(), level.c_str());
        return false;
      }
      for (const std::string& context : SortedKeys(*contexts)) {
        std::vector<std::string> names;
        if (!ListOf(*contexts, context, &names)) {
          KELVO_LOG_ERROR("specification.%s.%s.%s is not a list of features",
                          half.c_str(), level.c_str(), context.c_str());
          return false;
        }
        for (const std::string& f : names) {
          const Val* code = Find(*hts_features, f);
          if (code == nullptr || code->type != Val::STRING) {
            KELVO_LOG_ERROR("No HMM mapping defined for feature \"%s\"",
                            f.c_str());
            return false;
          }
          // AddHmmLabels writes a name field only for the contexts two places away, so the other
          // names have no field to ask about.
          if (f == "name" && context != "prev_prev" && context != "next_next") {
            continue;
          }
          bool ok;
          if (code->AsString() == "phone_defs") {
            // A phone class describes one phone, while a joint value covers both halves, so this
            // combination ends the generation.
            if (half == "joint") {
              KELVO_LOG_ERROR(
                  "%s: Joint features cannot be used to generate "
                  "phone_defs-based decision tree questions",
                  f.c_str());
              return false;
            }
            ok = AddPhoneClassQuestions(false, *params_, *features,
                                        *FeatsOf(*params_, "phone_defs"),
                                        context, level, f, half);
          } else {
            // The tag does not yet carry the "0" of the left half; AddValueQuestions appends it.
            const std::string tag =
                ContextCode(context) + LevelLetter(level) + code->AsString();
            ok = half == "joint"
                     ? AddJointValueQuestions(level, context, f, tag)
                     : AddValueQuestions(false, *features, half, context, level,
                                         f, tag);
          }
          if (!ok) return false;
          questions_.EndSection("");
        }
      }
    }
  }
  return true;
}

// Makes one equality question per listed value, or hands over to AddNumericQuestions when the list
// is empty. A missing list is an error, so a numeric feature still needs its empty entry in
// "features". `tag` is taken by value because the left half extends it: "p1sS" becomes "p1sS0", as
// in the label field "/p1sS0:x_y:".
bool HmmQuestionGenerator::AddValueQuestions(
    bool phone_units, const TreeMap& features, const std::string& half,
    const std::string& context, const std::string& level,
    const std::string& feature, std::string tag) {
  std::vector<std::string> values;
  if (!ListOf(features, feature, &values)) {
    KELVO_LOG_ERROR("No mappings defined for feature \"%s\"", feature.c_str());
    return false;
  }
  std::string name = QualifiedName(level, context, feature);
  if (!phone_units) {
    name = half + ":" + name;
    if (half == "left") tag += "0";
  }
  std::sort(values.begin(), values.end());
  if (values.empty()) return AddNumericQuestions(name, tag);
  for (const std::string& v : values) {
    // The value gets the same escaping as in the label, otherwise "it's" would be sought while the
    // label holds "it~s".
    const std::string e = EscapeLabelValue(v);
    // The closing colon makes the match exact: the pattern for 1 does not match a field that holds
    // 12.
    Add(name + "==" + e, {"*/" + tag + ":" + e + ":*"});
  }
  return true;
}

bool HmmQuestionGenerator::AddNumericQuestions(const std::string& name,
                                               const std::string& tag) {
  // Range used when there are no labels to measure.
  long long lo = 1, hi = 300;
  if (labels_ != nullptr && !labels_->empty()) {
    // These starting values lie the wrong way round on purpose, so that lo > hi still holds
    // afterwards if no label gave an integer. As hi starts at 0, it does not fall below 0 even
    // when the labels hold only negative values.
    lo = INT32_MAX;
    hi = 0;
    // The leading "/" anchors the tag: a search for "/sS:" does not stop at "/n1sS:".
    const std::string field = "/" + tag + ":";
    for (const std::string& label : *labels_) {
      std::string text;
      const size_t pos = label.find(field);
      if (pos != std::string::npos) {
        const size_t start = pos + field.size();
        const size_t end = label.find(':', start);
        text = label.substr(
            start, end == std::string::npos ? std::string::npos : end - start);
      }
      long long value;
      // A label without the field leaves `text` empty, which parses as 0 and so widens the range
      // down to 0. Text that is not an integer is logged and left out of the range without
      // stopping the run.
      if (!ParseInteger(text, &value)) {
        KELVO_LOG_ERROR("Non-numeric value %s is associated with a context %s",
                        text.c_str(), tag.c_str());
        continue;
      }
      lo = std::min(lo, value);
      hi = std::max(hi, value);
    }
    // No label gave an integer: there is no range to ask about.
    if (lo > hi) return true;
  }
  // The "<=" patterns start at 1, or at lo if that is smaller, so they also match integers below
  // the smallest one seen in the labels.
  const long long s = std::min(lo, 1LL);
  // The range questions hold (hi - s)^2 / 2 patterns: one stray value must
  // not blow the set up.
  if (hi - s > kMaxNumericRange) {
    KELVO_LOG_ERROR(
        "Values of %s span %lld to %lld, more than %d apart; refusing to make "
        "numeric questions",
        tag.c_str(), lo, hi, kMaxNumericRange);
    return false;
  }
  // Both ends are left out, as the "<=" questions cover them: within the range, "<=lo" holds only
  // for lo and "<=hi-1" fails only for hi. With lo 2 and hi 5 this loop asks "==3" and "==4".
  for (long long v = lo + 1; v < hi; ++v) {
    const std::string text = std::to_string(v);
    Add(name + "==" + text, {"*/" + tag + ":" + text + ":*"});
  }
  // Patterns cannot compare numbers, so each bound lists its values one by one. With lo 2 and hi
  // 5, "<=2" lists 1 and 2, "<=3" lists 1 to 3 and "<=4" lists 1 to 4, nine patterns in all. When
  // lo equals hi, neither loop runs and no question is made.
  for (long long b = lo; b < hi; ++b) {
    std::vector<std::string> patterns;
    for (long long k = s; k <= b; ++k) {
      patterns.push_back("*/" + tag + ":" + std::to_string(k) + ":*");
    }
    Add(name + "<=" + std::to_string(b), patterns);
  }
  return true;
}

// Makes one question per class named in the feature's value list, matching the phones that
// "phone_defs" lists under that class. In phone units `context` picks the place in the label; in
// diphone units `half` picks the side of the centre pair.
bool HmmQuestionGenerator::AddPhoneClassQuestions(
    bool phone_units, const TreeMap& /*params*/, const TreeMap& features,
    const TreeMap& phone_defs, const std::string& context,
    const std::string& level, const std::string& feature,
    const std::string& half) {
  // The centre position applies to "this" and to any context not named below.
  std::string left = "*-", right = "+*";
  if (context == "prev") {
    left = "*^";
    right = "-*";
  } else if (context == "next") {
    left = "*+";
    right = "=*";
  } else if (context == "prev_prev") {
    left = "<";
    right = "^*";
  } else if (context == "next_next") {
    left = "*=";
    right = ">*";
  }
  const std::string name = QualifiedName(level, context, feature);
  std::vector<std::string> values;
  if (!ListOf(features, feature, &values)) {
    KELVO_LOG_ERROR("No mappings defined for feature \"%s\"", feature.c_str());
    return false;
  }
  std::vector<std::string> syllabic;
  const bool has_syllabic =
      ListOf(phone_defs, "syllabic_consonants", &syllabic);
  for (const std::string& v : values) {
    std::vector<std::string> phones;
    // "none" collects the phones that no other listed class contains. With phones a, e, t, sil,
    // values "vowel" and "none", and vowel holding a and e, it yields just t; "sil" is passed over
    // because it has a class of its own.
    if (v == "none") {
      std::vector<std::string> all;
      ListOf(phone_defs, "all", &all);
      for (const std::string& phone : all) {
        if (phone == "sil" || phone == "none") continue;
        bool in_other = false;
        for (const std::string& w : values) {
          if (w == "none" || w == "sil") continue;
          std::vector<std::string> members;
          // A class without a list is passed over quietly here; the outer loop logs it when its
          // own turn comes.
          if (!ListOf(phone_defs, w, &members)) continue;
          if (std::find(members.begin(), members.end(), phone) !=
              members.end()) {
            in_other = true;
            break;
          }
        }
        if (!in_other) phones.push_back(phone);
      }
    } else if (v == "sil") {
      phones.push_back("sil");
    } else if (!ListOf(phone_defs, v, &phones)) {
      // An unknown class costs only its own question, whereas a feature without any value list
      // ends the generation.
      KELVO_LOG_ERROR("phone_defs feature \"%s\" not found", v.c_str());
      continue;
    }
    phones = RemoveArchiphonemes(phones);
    std::sort(phones.begin(), phones.end());
    // Syllabic consonants may be listed among the phones of these classes; they are taken out
    // again so that they do not count as vowels, sonorants or continuants, nor in the vowel-like
    // features named here. The tests look for parts of words, so a longer class name containing
    // "vowel" is treated the same way.
    if (has_syllabic &&
        (Contains(v, "vowel") || Contains(v, "sonorant") ||
         Contains(v, "continuant") || Contains(feature, "quantity") ||
         Contains(feature, "height") || Contains(feature, "vpos") ||
         Contains(feature, "lax"))) {
      for (const std::string& consonant : syllabic) {
        auto it = std::find(phones.begin(), phones.end(), consonant);
        if (it != phones.end()) phones.erase(it);
      }
    }
    // A class left without phones gets no question, and that is not an error.
    if (phones.empty()) continue;
    std::vector<std::string> patterns;
    if (phone_units) {
      for (const std::string& p : phones) patterns.push_back(left + p + right);
      Add(name + "-" + v, patterns);
      continue;
    }
    // The diphone patterns below look only at the centre pair, so another context cannot be
    // expressed and ends the generation.
    if (context != "this") {
      KELVO_LOG_ERROR(
          "\"left\" or \"right\" diphones are not allowed in \"prev\" or "
          "\"next\" contexts, only in \"this\". Note that \"prev\" context "
          "always takes the \"left\" and \"next\" context always takes the "
          "\"right\".");
      return false;
    }
    if (half == "left") {
      // In "^sil-a__b+sil=" the left half lies between "-" and "__" and the right half between
      // "__" and "+", so "*-a__*" and "*__b+*" each fix one side and leave the other open.
      for (const std::string& p : phones) patterns.push_back("*-" + p + "__*");
      Add("left:" + name + "-" + v, patterns);
    } else {
      for (const std::string& p : phones) patterns.push_back("*__" + p + "+*");
      Add("right:" + name + "-" + v, patterns);
    }
  }
  return true;
}

bool HmmQuestionGenerator::AddCustomFeatureQuestions(const TreeMap& features,
                                                     const std::string& feature,
                                                     const std::string& field) {
  std::vector<std::string> values;
  if (!ListOf(features, feature, &values)) {
    KELVO_LOG_ERROR("No mappings defined for feature \"%s\"", feature.c_str());
    return false;
  }
  std::sort(values.begin(), values.end());
  // An empty list again means a numeric feature; its range is then measured on the labels'
  // "/field:" entries, if labels are given.
  if (values.empty()) return AddNumericQuestions(feature, field);
  for (const std::string& v : values) {
    const std::string e = EscapeLabelValue(v);
    Add(feature + "==" + e, {"*/" + field + ":" + e + ":*"});
  }
  return true;
}

// Each name in "word_type_groups" is itself a key of "features" that lists word types. A group g
// at level "word" and context "this" becomes one question "this+word+word_type==g", with a pattern
// for each member. A group without a list stops the generation.
bool HmmQuestionGenerator::AddWordTypeGroupQuestions(const std::string& level,
                                                     const std::string& context,
                                                     const std::string& tag) {
  const TreeMap& features = *FeatsOf(*params_, "features");
  std::vector<std::string> groups;
  // If the entry is not a list, `groups` stays empty and the function succeeds without adding
  // anything.
  ListOf(features, "word_type_groups", &groups);
  for (const std::string& g : groups) {
    std::vector<std::string> values;
    if (!ListOf(features, g, &values)) {
      KELVO_LOG_ERROR("No mappings defined for group \"%s\"", g.c_str());
      return false;
    }
    std::sort(values.begin(), values.end());
    std::vector<std::string> patterns;
    for (const std::string& v : values) {
      patterns.push_back("*/" + tag + ":" + EscapeLabelValue(v) + ":*");
    }
    Add(QualifiedName(level, context, "word_type==" + g), patterns);
    questions_.EndSection("");
  }
  return true;
}

// Asks about fields that describe both halves at once. Every ordered pair of values gets a
// question, so n values make n * n questions, and a pair of equal values is included.
bool HmmQuestionGenerator::AddJointValueQuestions(const std::string& level,
                                                  const std::string& context,
                                                  const std::string& feature,
                                                  const std::string& tag) {
  const TreeMap& features = *FeatsOf(*params_, "features");
  std::vector<std::string> values;
  if (!ListOf(features, feature, &values)) {
    KELVO_LOG_ERROR("No mappings defined for feature \"%s\"", feature.c_str());
    return false;
  }
  const std::string name = QualifiedName(level, context, feature);
  std::sort(values.begin(), values.end());
  if (values.empty()) return AddNumericQuestions(name, tag);
  for (const std::string& a : values) {
    for (const std::string& b : values) {
      // The "__" matches what AddHmmLabels puts between the halves of a joint value: x and y give
      // "x__y", found in a field such as "/wP:x__y:". Escaping leaves underscores alone, so the
      // joint survives it.
      const std::string j = EscapeLabelValue(a + "__" + b);
      Add(name + "==" + j, {"*/" + tag + ":" + j + ":*"});
    }
  }
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
