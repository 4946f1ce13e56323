/*
 * Converts lexicon lines, attribute maps and sets of maps between text and structures. Tabs
 * separate the fields of a line and the maps of a set, and ":" separates the "key=value" items of
 * a map by default. All parsing goes through SplitKeepingEmpty, so an empty piece counts as a
 * field or an entry.
 */
#include "nlp/morphology/lexicon_entry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "base/logging.h"

namespace nlp {
namespace morphology {

namespace {

// Pieces between occurrences of `delimiter`, empty ones kept.
std::vector<std::string> SplitKeepingEmpty(const std::string& text,
                                           const std::string& delimiter) {
  std::vector<std::string> pieces;
  // find would match an empty delimiter at the same position each time, and the loop would never
  // end.
  if (delimiter.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  size_t i = 0;
  while (true) {
    const size_t j = text.find(delimiter, i);
    if (j == std::string::npos) {
      pieces.push_back(text.substr(i));
      return pieces;
    }
    pieces.push_back(text.substr(i, j - i));
    i = j + delimiter.size();
  }
}

// The leading decimal integer of a text, like strtol with base 10, or 0.
long long LeadingInteger(const std::string& text) {
  // strtoll sets errno on overflow but does not reset it, so an older error would turn a good
  // value into 0.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return errno == 0 ? value : 0;
}

}  // namespace

bool ParseLexiconEntry(const std::string& line, LexiconEntry* entry) {
  const std::vector<std::string> fields = SplitKeepingEmpty(line, "\t");
  // A line with fewer than three fields is rejected before the entry is touched; the fourth, the
  // weight, is optional.
  if (fields.size() < 3) return false;
  entry->first_form = fields[0];
  entry->second_form = fields[1];
  entry->attributes = ParseAttributes(fields[2], ":");
  entry->weight =
      fields.size() >= 4 ? static_cast<double>(LeadingInteger(fields[3])) : 0.0;
  return true;
}

std::string JoinAttributes(const AttributeMap& attributes,
                           const std::string& delimiter) {
  std::vector<std::pair<std::string, std::string>> pairs(attributes.begin(),
                                                         attributes.end());
  // Sorting makes the text independent of the map's own order: b=2 and a=1 give "a=1:b=2".
  std::sort(pairs.begin(), pairs.end());
  std::string text;
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) text += delimiter;
    text += pairs[i].first + "=" + pairs[i].second;
  }
  return text;
}

std::string AttributesToString(const AttributeMap& attributes) {
  return JoinAttributes(attributes, ":");
}

AttributeMap ParseAttributes(const std::string& text,
                             const std::string& delimiter) {
  AttributeMap attributes;
  for (const std::string& piece : SplitKeepingEmpty(text, delimiter)) {
    // Only the first "=" splits, so "a=b=c" has the value "b=c".
    const size_t eq = piece.find('=');
    if (eq == std::string::npos) {
      attributes.insert({piece, ""});
    } else {
      // insert keeps the first of repeated keys: "a=1:a=2" yields a=1.
      attributes.insert({piece.substr(0, eq), piece.substr(eq + 1)});
    }
  }
  return attributes;
}

AttributeMap ParseAttributes(const std::string& text) {
  return ParseAttributes(text, ":");
}

std::string AttributeSetToString(const AttributeSet& attribute_set) {
  std::string text;
  for (const AttributeMap& attributes : attribute_set) {
    if (!text.empty()) text.push_back('\t');
    text += AttributesToString(attributes);
  }
  return text;
}

bool ParseAttributeSet(const std::string& text, AttributeSet* attribute_set) {
  attribute_set->clear();
  for (const std::string& piece : SplitKeepingEmpty(text, "\t")) {
    // Repeats are judged on the parsed maps, so a different order of items still counts. On
    // failure the maps read so far stay in the set.
    if (!attribute_set->insert(ParseAttributes(piece, ":")).second) {
      LOG(ERROR) << "Repeated attribute map in attribute set: " << piece;
      return false;
    }
  }
  return true;
}

}  // namespace morphology
}  // namespace nlp
