/*
 * Adds suffix features to the base class's surface features, then links each word holding a digit
 * to the features of the word after it.
 */
#include "nlp/morphology/languages/ru/russian_features_maker.h"

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "strings/stringprintf.h"

namespace nlp {
namespace morphology {

namespace {

bool HasAsciiDigit(const std::string& s) {
  for (const char c : s) {
    if (c >= '0' && c <= '9') return true;
  }
  return false;
}

}  // namespace

void RussianFeaturesMaker::AddSurfaceFeatures(const std::string& surface_form,
                                              FeatureSet* features) const {
  FeaturesMaker::AddSurfaceFeatures(surface_form, features);
  if (surface_form.empty()) return;
  const char* start = surface_form.data();
  const char* cursor = start + surface_form.size();
  // The cursor moves back one UTF-8 character per round: "дом" gives "м", "ом" and "дом", while
  // "в" stops after one suffix.
  for (int n = 0; n < max_suffix_length_; ++n) {
    cursor = Utf8BackUpToCharStart(start, cursor);
    features->insert(StringPrintf("Suffix-%d:", n + 1) +
                     std::string(cursor, start + surface_form.size()));
    if (cursor == start) break;
  }
}

void RussianFeaturesMaker::AddSentenceFeatures(
    const std::vector<WordCandidates>& /*candidates*/,
    const std::vector<std::string>& surface_forms, const void* /*context*/,
    std::vector<FeatureSet>* features) const {
  CHECK_EQ(surface_forms.size(), features->size());
  // Going left to right reads the successor's set before it is extended itself, so prefixes do not
  // pile up over consecutive numbers.
  for (size_t i = 0; i + 1 < surface_forms.size(); ++i) {
    if (!HasAsciiDigit(surface_forms[i])) continue;
    for (const std::string& f : (*features)[i + 1]) {
      (*features)[i].insert("DigitFollowedBy-" + f);
    }
  }
}

}  // namespace morphology
}  // namespace nlp
