/*
 * Turns tab-separated key=value lines into two maps, from POS tag to attributes and from attribute
 * name to declared values, and answers lookups in them. ParseLine splits a line into pairs, builds
 * the declarations in local vectors, and stores them in a second pass over the same pairs. A POS
 * tag goes into both maps, since it also counts as a value of the attribute kPosKey. Lookups see
 * just the lines parsed so far.
 */
#include "nlp/morphology/config.h"

#include <set>
#include <utility>

#include "base/logging.h"

namespace nlp {
namespace morphology {

namespace {

typedef std::vector<std::pair<std::string, std::string>> KeyValuePairs;

// Fields between tabs (empty ones skipped), each split at its first "=";
// the "=" characters right after it belong to the separator. False for a
// field without "=" or without anything after its "=" characters.
bool SplitFields(const std::string& line, KeyValuePairs* pairs) {
  size_t i = 0;
  while (i <= line.size()) {
    size_t j = line.find('\t', i);
    if (j == std::string::npos) j = line.size();
    if (j > i) {
      const std::string field = line.substr(i, j - i);
      const size_t eq = field.find('=');
      if (eq == std::string::npos) return false;
      // Only the first run of "=" separates: "a==b" gives (a, b), while "attr=x=y" keeps "x=y" as
      // its value.
      const size_t value_start = field.find_first_not_of('=', eq);
      if (value_start == std::string::npos) return false;
      pairs->emplace_back(field.substr(0, eq), field.substr(value_start));
    }
    i = j + 1;
  }
  return true;
}

// Pieces of `text` between `delimiter` characters, empty ones skipped.
std::vector<std::string> SplitSkippingEmpty(const std::string& text,
                                            char delimiter) {
  std::vector<std::string> pieces;
  size_t i = 0;
  while (i <= text.size()) {
    size_t j = text.find(delimiter, i);
    if (j == std::string::npos) j = text.size();
    if (j > i) pieces.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return pieces;
}

}  // namespace

bool Config::ParseLine(const std::string& line, int line_num) {
  KeyValuePairs pairs;
  // An empty line yields no pairs, declares nothing and still returns true.
  if (!SplitFields(line, &pairs)) {
    LOG(ERROR) << "Malformed configuration line " << line_num << ": " << line;
    return false;
  }
  // Everything the line declares is worked out first and applied only when
  // the whole line is sound.
  std::vector<std::pair<std::string, AttributeMap>> pos_declarations;
  std::vector<std::pair<std::string, std::vector<AttributeValue>>>
      attribute_declarations;
  for (const auto& trigger : pairs) {
    if (trigger.first == "POS" || trigger.first == "pos") {
      const std::string& pos = trigger.second;
      AttributeMap attributes;
      std::string long_name;
      // The whole line is scanned for each trigger, so long_name and attr may stand before or
      // after it, and several triggers on a line share them. The last long_name wins, while
      // repeated attr fields add up.
      for (const auto& pair : pairs) {
        if (pair.first == "long_name") {
          long_name = pair.second;
        } else if (pair.first == "attr" || pair.first == "attributes") {
          const std::vector<std::string> items =
              SplitSkippingEmpty(pair.second, ',');
          for (size_t k = 0; k < items.size(); ++k) {
            const std::string& item = items[k];
            // "=" takes precedence over ":", so "a=b:c" gives a the value "b:c". "type:simple"
            // gives two pieces and "case" one, which means no fixed value; "a:b:c" gives three and
            // ":" none, and both are refused.
            const char split = item.find('=') != std::string::npos ? '=' : ':';
            const std::vector<std::string> pieces =
                SplitSkippingEmpty(item, split);
            if (pieces.empty() || pieces.size() > 2) {
              LOG(ERROR) << line_num << ": Bad attribute " << k << " " << item;
              return false;
            }
            attributes[pieces[0]] = pieces.size() == 2 ? pieces[1] : "";
          }
        }
      }
      if (long_name.empty()) long_name = pos;
      pos_declarations.emplace_back(pos, attributes);
      attribute_declarations.push_back(
          {kPosKey, {AttributeValue{pos, long_name}}});
    } else if (trigger.first == "attribute") {
      AttributeValue single;
      std::vector<std::string> values;
      for (const auto& pair : pairs) {
        if (pair.first == "long_name") {
          single.long_name = pair.second;
        } else if (pair.first == "value") {
          single.name = pair.second;
        } else if (pair.first == "values") {
          for (const std::string& v : SplitSkippingEmpty(pair.second, ',')) {
            values.push_back(v);
          }
        }
      }
      std::vector<AttributeValue> declared;
      // A non-empty list takes precedence over value and long_name, and each entry is its own long
      // name: "sg,pl" gives (sg, sg) and (pl, pl). A list of commas alone counts as absent.
      if (!values.empty()) {
        for (const std::string& v : values) {
          declared.push_back(AttributeValue{v, v});
        }
      } else if (single.name.empty()) {
        LOG(ERROR) << "missing attribute value in line_num: " << line_num
                   << "\n"
                   << line;
        return false;
      } else if (single.long_name.empty()) {
        LOG(ERROR) << "missing long name in line_num: " << line_num << "\n"
                   << line;
        return false;
      } else {
        declared.push_back(single);
      }
      attribute_declarations.emplace_back(trigger.second, declared);
    }
  }
  // Declarations apply in the order of their keys in the line.
  size_t next_pos = 0;
  size_t next_attribute = 0;
  for (const auto& trigger : pairs) {
    if (trigger.first == "POS" || trigger.first == "pos") {
      // A later declaration of the same tag replaces its attributes, whereas the values below are
      // appended, so a repeated tag is listed twice under kPosKey.
      pos_attributes_[trigger.second] = pos_declarations[next_pos++].second;
      const auto& declared = attribute_declarations[next_attribute++];
      auto& values = attribute_values_[declared.first];
      values.insert(values.end(), declared.second.begin(),
                    declared.second.end());
    } else if (trigger.first == "attribute") {
      const auto& declared = attribute_declarations[next_attribute++];
      auto& values = attribute_values_[declared.first];
      values.insert(values.end(), declared.second.begin(),
                    declared.second.end());
    }
  }
  return true;
}

void Config::GetAttributeNames(
    std::vector<std::string>* attribute_names) const {
  CHECK(attribute_names);
  std::set<std::string> names;
  for (const auto& pos : pos_attributes_) {
    for (const auto& attribute : pos.second) names.insert(attribute.first);
  }
  // Replaces the caller's content, unlike GetPOSTags, which appends. The set has already merged
  // names shared by several tags.
  attribute_names->assign(names.begin(), names.end());
}

void Config::GetPOSTags(std::vector<std::string>* tags) const {
  CHECK(tags != nullptr);
  if (tags->empty()) tags->reserve(pos_attributes_.size());
  for (const auto& pos : pos_attributes_) tags->push_back(pos.first);
}

const AttributeMap& Config::GetPOSAttributes(const std::string& pos) const {
  // Allocated once and never deleted, so the returned reference stays valid even during static
  // destruction.
  static const AttributeMap* const kEmpty = new AttributeMap;
  const AttributeMap* found = FindPOSAttributes(pos);
  return found != nullptr ? *found : *kEmpty;
}

const AttributeMap* Config::FindPOSAttributes(const std::string& pos) const {
  const auto it = pos_attributes_.find(pos);
  return it == pos_attributes_.end() ? nullptr : &it->second;
}

// False both for an undeclared tag and for one declared without attributes; FindPOSAttributes
// tells the two apart.
bool Config::HasPOSAttributes(const std::string& pos) const {
  const AttributeMap* found = FindPOSAttributes(pos);
  return found != nullptr && !found->empty();
}

// The vector stays at its address as the map grows, but a later ParseLine may append to it and
// move its elements, so pointers to single values should not be kept across calls.
const std::vector<AttributeValue>* Config::FindAttributeValues(
    const std::string& attribute) const {
  const auto it = attribute_values_.find(attribute);
  return it == attribute_values_.end() ? nullptr : &it->second;
}

}  // namespace morphology
}  // namespace nlp
