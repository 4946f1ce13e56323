/*
 * Turns a phonology, feature definitions and collected label values into a list of questions, each
 * a name with the label patterns that answer it with yes. After Init, MakeQuestions asks about the
 * phones around a unit, unless the features are supra-segmental, and then AddFeatureQuestions
 * sends each definition to a phone, navigation or custom branch. The last two, stress aside, lead
 * to AddValueQuestions, which reads what HmmLabelValues gathered, so the corpus has to be recorded
 * before. The questions pile up in questions_, which is checked and printed at the end.
 */
#include "zovoru/tts/engine/hmm/labels/hmm_question_generator.h"

#include <algorithm>
#include <map>
#include <vector>

#include "base/logging.h"
#include "strings/join.h"
#include "zovoru/tts/engine/hmm/labels/hmm_label_generator.h"

namespace zovoru {
namespace tts {
namespace {

// A question in the text form that the question list reads.
std::string QuestionText(const std::string& name,
                         const std::vector<std::string>& patterns) {
  // Patterns keep the order they are given in: the name P-a with the pattern *^a-* becomes "P-a" {
  // "*^a-*" }, and further patterns follow after commas.
  std::vector<std::string> quoted;
  for (const std::string& pattern : patterns) {
    quoted.push_back("\"" + pattern + "\"");
  }
  return "\"" + name + "\" { " +
         JoinWithSeparator(quoted.begin(), quoted.end(), ",") + " }";
}

std::string FieldPattern(const std::string& tag, const std::string& value) {
  // The colons on both sides make the value match as a whole, so 1 does not match a field holding
  // 10. Escaping gives the value the form that AddFeatureData stores, NN_x for NN-x.
  return "*/" + tag + ":" + EscapeLabelValue(value) + ":*";
}

// Every integer from `from` to `to` as decimal text.
void AddIntegers(int64 from, int64 to, std::set<std::string>* values) {
  // A range with from above to adds nothing. The int64 counter lets the loop end even when to is
  // the largest int32, where an int32 counter would overflow.
  for (int64 v = from; v <= to; ++v) values->insert(std::to_string(v));
}

// The phone-window slot of a position: the pattern around a phone.
bool PhoneSlot(int32 position, std::string* prefix, std::string* suffix) {
  // The five slots join up to <a^b-c+d=e> for the phones a to e, with c at position 0. Any other
  // position returns false and leaves both strings alone.
  switch (position) {
    case -2:
      *prefix = "<";
      *suffix = "^*";
      return true;
    case -1:
      *prefix = "*^";
      *suffix = "-*";
      return true;
    case 0:
      *prefix = "*-";
      *suffix = "+*";
      return true;
    case 1:
      *prefix = "*+";
      *suffix = "=*";
      return true;
    case 2:
      *prefix = "*=";
      *suffix = ">*";
      return true;
  }
  return false;
}

}  // namespace

HmmQuestionGenerator::HmmQuestionGenerator(const Phonology* phonology,
                                           const HmmFeatures* features,
                                           const HmmLabelValues* label_values,
                                           bool phone_units)
    : phonology_(phonology),
      features_(features),
      label_values_(label_values),
      phone_units_(phone_units) {}

bool HmmQuestionGenerator::Init() {
  // Setup prepares linguistic_features_, which AddPhoneDefinitionQuestions queries, so
  // MakeQuestions refuses to run until this has succeeded.
  if (!linguistic_features_.Setup(phonology_->definitions())) return false;
  initialized_ = true;
  return true;
}

void HmmQuestionGenerator::GetBasePhones(std::set<std::string>* phones) const {
  for (const std::string& name : GetConsonantPhonemes(*phonology_)) {
    if (!phonology_->IsArchiphoneme(name)) phones->insert(name);
  }
  for (const std::string& name : GetVowelPhonemes(*phonology_)) {
    if (!phonology_->IsArchiphoneme(name)) phones->insert(name);
  }
  phones->insert("sil");
}

bool HmmQuestionGenerator::AddBaseTypeQuestions(
    const std::string& name, const std::string& prefix,
    const std::string& suffix, const std::set<std::string>& phones) {
  std::set<std::string> units;
  // Only C, the current unit, can be a diphone: the phones a and sil give a__a, a__sil, sil__a and
  // sil__sil, so n phones make n * n questions. The neighbours are asked as single phones.
  if (name == "C" && !phone_units_) {
    for (const std::string& a : phones) {
      for (const std::string& b : phones) units.insert(a + "__" + b);
    }
  } else {
    units = phones;
  }
  for (const std::string& unit : units) {
    questions_.AddQuestion(
        QuestionText(name + "-" + unit, {prefix + unit + suffix}));
  }
  questions_.EndSection("Base type questions");
  return true;
}

std::string HmmQuestionGenerator::PositionName(int32 position) {
  switch (position) {
    case -2:
      return "prev_prev";
    case -1:
      return "prev";
    case 0:
      return "this";
    case 1:
      return "next";
    case 2:
      return "next_next";
  }
  return "";
}

// Both outputs are written only on success. The outcome of CheckAnswers goes into *answers_unique
// alone and does not change the return value. questions_ is not cleared here, so a second call
// adds to the questions of the first.
bool HmmQuestionGenerator::MakeQuestions(std::string* text,
                                         bool* answers_unique) {
  if (!initialized_) {
    LOG(ERROR) << "Not initialized";
    return false;
  }
  const int32 context_size = features_->context_size();
  if (context_size != 1 && context_size != 2) {
    LOG(ERROR) << "Context size is not supported \"" << context_size << "\"";
    return false;
  }
  std::set<std::string> phones;
  GetBasePhones(&phones);
  // GetBasePhones always adds sil, so this means that the phonology gave no other phone.
  if (phones.size() < 2) {
    LOG(ERROR) << "Invalid number of phones";
    return false;
  }
  if (!features_->is_supra_segmental()) {
    AddBaseTypeQuestions("P", "*^", "-*", phones);
    AddBaseTypeQuestions("N", "*+", "=*", phones);
    AddBaseTypeQuestions("C", "*-", "+*", phones);
    if (context_size == 2) {
      AddBaseTypeQuestions("PP", "<", "^*", phones);
      AddBaseTypeQuestions("NN", "*=", ">*", phones);
    }
  }
  if (!AddFeatureQuestions(phones, phone_units_)) {
    LOG(ERROR) << "Failed to make HMM questions";
    return false;
  }
  *answers_unique = questions_.CheckAnswers();
  questions_.ToString(text);
  return true;
}

bool HmmQuestionGenerator::WriteQuestions(FileResource* file,
                                          bool* answers_unique) {
  std::string text;
  if (!MakeQuestions(&text, answers_unique)) return false;
  // An empty text succeeds without touching the file; a short write returns false.
  if (text.empty()) return true;
  return file->Write(text.data(), 1, static_cast<int64>(text.size())) ==
         static_cast<int64>(text.size());
}

bool HmmQuestionGenerator::AddPhoneDefinitionQuestions(
    const HmmFeatures::LinguisticFeature& entry,
    const std::set<std::string>& phones, const std::string& direction) {
  const NavigationFeature& nf = entry.nf();
  const int32 pos = nf.s_position();
  std::string prefix;
  std::string suffix;
  if (!PhoneSlot(pos, &prefix, &suffix)) {
    LOG(ERROR) << "Position not supported \"" << pos << "\"";
    return false;
  }
  const std::string base =
      pos == 0 ? nf.feature() : PositionName(pos) + "+" + nf.feature();
  // Phones grouped by their value of the feature, in byte order of values.
  std::map<std::string, std::set<std::string>> groups;
  for (const std::string& phone : phones) {
    Phoneme phoneme;
    phoneme.set_name(phone);
    LinguisticFeatureValue value;
    if (!linguistic_features_.GetPhonemeFeature(nullptr, 0, &phoneme,
                                                nf.feature(), &value)) {
      return false;
    }
    std::string text;
    switch (value.type) {
      case BOOL:
        text = value.bool_value ? "true" : "false";
        break;
      case INT:
        text = std::to_string(value.int_value);
        break;
      case STRING:
        text = value.string_value;
        break;
      default:
        LOG(ERROR) << "Type not handled \"" << value.type << "\"";
        return false;
    }
    groups[text].insert(phone);
  }
  // Skipped groups go before the counting below, so they can lower the number of questions
  // further: the values 0, 1 and 2 with skip value 0 leave two groups and hence one question.
  for (int32 skip : entry.skip_value()) groups.erase(std::to_string(skip));
  const size_t g = groups.size();
  // With two groups and nothing skipped, a phone outside the first is in the second, so one
  // question is enough; a single group splits nothing. So 3 groups give 3 questions, 2 give 1, and
  // 1 or 0 give none.
  const size_t count = g == 1 || g == 2 ? g - 1 : g;
  if (!phone_units_ && pos != 0) {
    LOG(ERROR) << "\"left\" or \"right\" diphones are not allowed in \"prev\" "
                  "or \"next\" contexts, only in \"this\". Note that \"prev\" "
                  "context always takes the \"left\" and \"next\" context "
                  "always takes the \"right\".";
    return false;
  }
  size_t made = 0;
  for (const auto& group : groups) {
    if (made++ == count) break;
    std::vector<std::string> patterns;
    std::string name;
    for (const std::string& x : group.second) {
      // A diphone a__b is matched by its left half as *-a__* and by its right half as *__b+*;
      // prefix and suffix serve phone units only.
      if (phone_units_) {
        patterns.push_back(prefix + x + suffix);
      } else if (direction == "left") {
        patterns.push_back("*-" + x + "__*");
      } else {
        patterns.push_back("*__" + x + "+*");
      }
    }
    if (phone_units_) {
      name = base + "==" + group.first;
    } else if (direction == "left") {
      name = "left:" + base + "==" + group.first;
    } else {
      name = "right:" + base + "==" + group.first;
    }
    if (phone_units_ || direction != "left") {
      std::sort(patterns.begin(), patterns.end());
    }
    questions_.AddQuestion(QuestionText(name, patterns));
  }
  return true;
}

// phone_units has to equal phone_units_, because AddPhoneDefinitionQuestions, called from here,
// reads the member. Questions made before a failing definition stay in questions_.
bool HmmQuestionGenerator::AddFeatureQuestions(
    const std::set<std::string>& phones, bool phone_units) {
  for (const HmmFeatures::LinguisticFeature& entry : features_->feature()) {
    const NavigationFeature& nf = entry.nf();
    const int32 pos = nf.s_position();
    std::string direction;
    if (!phone_units) {
      if (nf.diphone_direction() == NavigationFeature::DIPHONE_LEFT) {
        direction = "left";
      } else if (nf.diphone_direction() == NavigationFeature::DIPHONE_RIGHT) {
        direction = "right";
      }
    }
    if (entry.has_nf() && nf.stream() == "phoneme" && !entry.has_regexp_tag()) {
      // Phone definition.
      if (nf.feature() == "name") continue;
      if (!AddPhoneDefinitionQuestions(entry, phones, direction)) {
        LOG(ERROR) << "Failed to make phone definition questions";
        return false;
      }
      questions_.EndSection("Phone definition questions");
    } else if (entry.has_nf() && entry.has_regexp_tag()) {
      // Navigation feature.
      std::string tag =
          PositionPrefix(pos) + StreamLetter(nf.stream()) + entry.regexp_tag();
      std::string name =
          pos == 0 ? nf.feature()
                   : PositionName(pos) + "+" + nf.stream() + "+" + nf.feature();
      if (!phone_units) {
        if (pos != 0 && direction.empty()) {
          LOG(ERROR) << "Position and direction name are not supported";
          return false;
        }
        name = direction + ":" + name;
        if (direction == "left") tag += "0";
      }
      // Stress takes its values from the phonology, not from the corpus, so a stress that no
      // utterance had is asked too. This path needs neither numerical nor cache_values.
      if (nf.feature() == "stress") {
        std::set<std::string> values;
        for (const StressDefinition& stress :
             phonology_->definitions().stress_def()) {
          values.insert(std::to_string(stress.stress()));
        }
        values.insert("sil");
        AddEqualityQuestions(values, name, tag, &questions_);
      } else if (!AddValueQuestions(entry, name, tag, label_values_,
                                    &questions_)) {
        LOG(ERROR) << "Failed to make feature questions";
        return false;
      }
    } else {
      // Custom feature.
      const CustomFeature& custom = entry.custom();
      if (custom.feature() == "name") continue;
      if (custom.feature().empty()) {
        LOG(ERROR) << "A custom feature needs a name: "
                   << entry.ShortDebugString();
        LOG(ERROR) << "Failed to make custom questions";
        return false;
      }
      if (!AddValueQuestions(entry, custom.feature(), entry.regexp_tag(),
                             label_values_, &questions_)) {
        LOG(ERROR) << "Failed to make custom questions";
        return false;
      }
      questions_.EndSection("Custom questions");
    }
  }
  return true;
}

bool HmmQuestionGenerator::AddValueQuestions(
    const HmmFeatures::LinguisticFeature& feature, const std::string& name,
    const std::string& tag, const HmmLabelValues* label_values,
    kelvo::hmm::QuestionLabelList* questions) {
  const bool custom = feature.has_custom();
  const std::string stream =
      custom ? kCustomFeatureStream : feature.nf().stream();
  const std::string key_feature =
      custom ? feature.custom().feature() : feature.nf().feature();
  const LinguisticFeatureValType type = feature.type();
  if (!feature.has_numerical()) {
    if (!feature.cache_values()) {
      LOG(ERROR) << "Exactly one of numerical or cache_values should be set, "
                 << "feature=" << feature.DebugString();
      return false;
    }
    if (type != BOOL && type != INT && type != STRING) {
      LOG(ERROR) << "Cache_values must be boolean, string, or integer. "
                    "feature="
                 << feature.DebugString();
      return false;
    }
    std::set<std::string> values;
    // Finding no cached values is not an error here: the feature just gets no questions.
    if (label_values->GetCachedValues(stream, key_feature, type, &values)) {
      AddEqualityQuestions(values, name, tag, questions);
    }
    return true;
  }
  if (type == BOOL || type == STRING) {
    LOG(ERROR) << "Boolean and string cannot be numerical feature. feature="
               << feature.DebugString();
    return false;
  }
  const auto& numerical = feature.numerical();
  if (type == INT) {
    std::set<int32> observed;
    // Values on the skip list are not in this set. If nothing is left, the feature gets no
    // questions and still succeeds.
    if (!label_values->Get(stream, key_feature, &observed)) return true;
    std::set<std::string> texts;
    for (int32 v : observed) texts.insert(std::to_string(v));
    AddEqualityQuestions(texts, name, tag, questions);
    // A cut next to the lowest or highest value repeats a question already asked with ==. With
    // three values both cuts are of that kind, so range questions start at four, and the loop
    // below runs from 1 to n - 3 for the same reason.
    if (observed.size() < 4) return true;
    const std::vector<int64> vals(observed.begin(), observed.end());
    const int64 n = static_cast<int64>(vals.size());
    const int64 lo = numerical.has_min() ? numerical.min() : vals[0];
    const int64 hi = numerical.has_max() ? numerical.max() : 0;
    std::set<std::string> acc;
    AddIntegers(lo, vals[0], &acc);
    int64 k = -1;
    for (int64 i = 1; i < n - 2; ++i) {
      // The cut between vals[i] and vals[i + 1] can be asked from either side; once the upper side
      // is the shorter, >= takes over, which keeps the pattern lists short. Take 1, 2, 5, 9, 10
      // with min 0 and max 12: at i = 1, 12 - 5 = 7 is not below 2 - 0 = 2, so <=2 lists 0 to 2.
      // At i = 2, 12 - 9 = 3 is below 5, so k = 3 and >=9 lists 9 to 12 in place of <=5 with 0 to
      // 5.
      if (numerical.has_max() && hi - vals[i + 1] < vals[i] - lo) {
        k = i + 1;
        break;
      }
      AddIntegers(vals[i - 1] + 1, vals[i], &acc);
      AddRangeQuestion(acc, name + "<=" + std::to_string(vals[i]), tag,
                       questions);
    }
    if (k < 0) return true;
    std::set<std::string> acc2;
    AddIntegers(vals[n - 1], hi, &acc2);
    // Runs downwards so that acc2 grows from the top, as acc grew from the bottom, and gaps
    // between observed values are filled in.
    for (int64 j = n - 2; j >= k; --j) {
      AddIntegers(vals[j], vals[j + 1] - 1, &acc2);
      AddRangeQuestion(acc2, name + ">=" + std::to_string(vals[j]), tag,
                       questions);
    }
    return true;
  }
  int32 recorded_max = 0;
  int32 recorded_min = 0;
  if (!label_values->GetNumericalBoundaries(stream, key_feature, &recorded_max,
                                            &recorded_min)) {
    LOG(ERROR) << "No maximum or minimum found for feature \"" << key_feature
               << "\"";
    return false;
  }
  const int64 hi = numerical.has_max() ? numerical.max() : recorded_max;
  const int64 lo = numerical.has_min() ? numerical.min() : recorded_min;
  if (hi < lo) {
    LOG(ERROR) << "Given maximum and minimum of numerical question \""
               << key_feature << "\" are incorrect. "
               << "(max: " << hi << ", min: " << lo << ")";
    return false;
  }
  for (int64 t = lo; t <= hi; ++t) {
    if (t < recorded_min) continue;
    std::set<std::string> range;
    AddIntegers(recorded_min, t, &range);
    AddRangeQuestion(range, name + "<=" + std::to_string(t), tag, questions);
  }
  for (int64 t = lo; t <= hi; ++t) {
    if (t > recorded_max) continue;
    std::set<std::string> range;
    AddIntegers(t, recorded_max, &range);
    AddRangeQuestion(range, name + ">=" + std::to_string(t), tag, questions);
  }
  return true;
}

void HmmQuestionGenerator::AddEqualityQuestions(
    const std::set<std::string>& values, const std::string& name,
    const std::string& tag, kelvo::hmm::QuestionLabelList* questions) {
  // One value splits nothing, and with two the second question would be the complement of the
  // first, so 0 and 1 give only ==0.
  if (values.size() < 2) return;
  for (const std::string& value : values) {
    questions->AddQuestion(
        QuestionText(name + "==" + value, {FieldPattern(tag, value)}));
    if (values.size() == 2) break;
  }
}

void HmmQuestionGenerator::AddRangeQuestion(
    const std::set<std::string>& values, const std::string& name,
    const std::string& tag, kelvo::hmm::QuestionLabelList* questions) {
  // The values arrive in text order, so the patterns for 9 to 12 are listed as 10, 11, 12, 9.
  std::vector<std::string> patterns;
  for (const std::string& value : values) {
    patterns.push_back(FieldPattern(tag, value));
  }
  questions->AddQuestion(QuestionText(name, patterns));
}

}  // namespace tts
}  // namespace zovoru
