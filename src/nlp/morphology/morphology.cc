/*
 * Converts between analysis maps and their one-token text. Reading starts in ExtractBaseForm,
 * which finds the base form and the offset of the items; ParseAnalysis splits the rest into a map,
 * and ParseAnalyses and StripToBaseForms repeat this over the tokens of a sentence. Writing goes
 * through AppendAnalysisString, which the single and the sentence form share. Nothing is kept
 * between calls.
 */
#include "nlp/morphology/morphology.h"

#include "base/logging.h"
#include "strings/split.h"

namespace nlp {
namespace morphology {

// The extern declarations in the header give these constants external linkage; const arrays at
// namespace scope would otherwise be local to this file. ExtractBaseForm hard-codes two lengths:
// 10 for "BASE_FORM=" and 2 for the separator.
const char kBaseFormKey[] = "BASE_FORM";
const char kPosKey[] = "POS";
const char kIsPrefixKey[] = "IS_PREFIX";
const char kIsSuffixKey[] = "IS_SUFFIX";
const char kAttributeSeparator[] = "~~";

namespace {}  // namespace

void ExtractBaseForm(const std::string& token, std::string* base_form,
                     int* start) {
  const size_t n = token.size();
  if (n == 0) {
    base_form->clear();
    *start = -1;
    return;
  }
  // "BASE_FORM=" (ten bytes) in front of a token longer than that prefix
  // and a separator is not part of the base form.
  size_t b = 0;
  if (n > 12 && token.compare(0, 10, "BASE_FORM=") == 0) b = 10;
  size_t begin = n;
  const size_t p = token.find(kAttributeSeparator, b);
  if (p == std::string::npos) {
    *base_form = token.substr(b);
  } else if (p > b) {
    *base_form = token.substr(b, p - b);
    begin = p + 2;
  } else if (n <= p + 2) {
    *base_form = token.substr(b);
  } else {
    // A leading run of tildes: its last two are the separator.
    const size_t q = token.find_first_not_of('~', p + 2);
    // q is at least p + 2, so q - 2 - b cannot go below zero. "~~~~POS=noun" has p = 0 and q = 4:
    // base form "~~", items from byte 4.
    if (q == std::string::npos) {
      *base_form = token.substr(b);
    } else {
      *base_form = token.substr(b, q - 2 - b);
      begin = q;
    }
  }
  // "~~POS=noun" ends up here: q = 2 leaves no base form, so the whole token becomes the base form
  // and no items remain.
  if (base_form->empty()) {
    *base_form = token;
    begin = n;
  }
  *start = static_cast<int>(begin);
}

bool ParseAnalysis(const std::string& token, AttributeMap* analysis) {
  analysis->clear();
  std::string base_form;
  int start;
  ExtractBaseForm(token, &base_form, &start);
  if (start < 0) return true;
  const std::string remaining = token.substr(start);
  (*analysis)[kBaseFormKey] = base_form;
  if (remaining.empty()) return true;
  // These are plain substring tests: "xPOS=y" enables the items too, while "dom~~case=nom" keeps
  // its base form and drops case.
  if (remaining.find("POS=") == std::string::npos &&
      remaining.find("IS_PREFIX=") == std::string::npos &&
      remaining.find("IS_SUFFIX=") == std::string::npos) {
    return true;
  }
  // Items are gathered first and added at the end with insert, which does not overwrite: the base
  // form set above stays, and of two POS items the first wins.
  std::vector<std::pair<std::string, std::string>> items;
  size_t i = 0;
  while (i < remaining.size()) {
    if (remaining[i] == '~') {
      ++i;
      continue;
    }
    size_t j = remaining.find('~', i);
    if (j == std::string::npos) j = remaining.size();
    const std::string item = remaining.substr(i, j - i);
    const size_t eq = item.find('=');
    if (eq == std::string::npos) {
      LOG(ERROR) << "Malformed attribute item \"" << item
                 << "\" in token: " << token << " base_form: " << base_form
                 << " remaining_token: " << remaining;
      analysis->clear();
      return false;
    }
    items.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    i = j;
  }
  // "POS=" is present, so at least one item was read.
  for (const auto& item : items) analysis->insert(item);
  return true;
}

bool ParseAnalyses(const std::string& text, std::vector<AttributeMap>* out) {
  out->clear();
  bool ok = true;
  for (const std::string& piece : SplitAtBlanks(text)) {
    // The slot is added before parsing, so a malformed token leaves an empty map and later
    // analyses keep their positions.
    out->emplace_back();
    if (!ParseAnalysis(piece, &out->back())) ok = false;
  }
  return ok;
}

void AppendAnalysisString(const AttributeMap& analysis, std::string* text) {
  const auto base = analysis.find(kBaseFormKey);
  if (base != analysis.end() && !base->second.empty()) {
    text->append(base->second);
    text->append(kAttributeSeparator);
  }
  // Tracks items only, because the base form has already written its own separator; a lone base
  // form gives "dom~~".
  bool first = true;
  for (const auto& entry : analysis) {
    if (entry.first == kBaseFormKey) continue;
    if (!first) text->append(kAttributeSeparator);
    first = false;
    text->append(entry.first);
    text->push_back('=');
    text->append(entry.second);
  }
}

std::string AnalysisToString(const AttributeMap& analysis) {
  std::string text;
  AppendAnalysisString(analysis, &text);
  return text;
}

void AnalysesToString(const std::vector<AttributeMap>& analyses,
                      std::string* text) {
  std::string result;
  for (size_t i = 0; i < analyses.size(); ++i) {
    // An empty map still gets its blank, so its neighbours end up two blanks apart.
    if (i > 0) result.push_back(' ');
    AppendAnalysisString(analyses[i], &result);
  }
  *text = result;
}

std::string AnalysesToString(const std::vector<AttributeMap>& analyses) {
  std::string text;
  AnalysesToString(analyses, &text);
  return text;
}

std::string StripToBaseForms(const std::string& text) {
  std::string result;
  bool first = true;
  for (const std::string& piece : SplitAtBlanks(text)) {
    std::string base_form;
    int start;
    ExtractBaseForm(piece, &base_form, &start);
    if (!first) result.push_back(' ');
    first = false;
    result.append(base_form);
  }
  return result;
}

std::string MakeAttributeItem(const std::string& key,
                              const std::string& value) {
  return key + "=" + value;
}

void JoinAttributeItems(const AttributeItemSet& items, std::string* text) {
  text->clear();
  bool first = true;
  for (const std::string& item : items) {
    if (!first) text->append(kAttributeSeparator);
    first = false;
    text->append(item);
  }
}

std::string AttributeItemsToString(const AttributeItemSet& items) {
  std::string text;
  JoinAttributeItems(items, &text);
  return text;
}

}  // namespace morphology
}  // namespace nlp
