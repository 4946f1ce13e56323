#include "strings/split.h"

#include <algorithm>

#include "base/logging.h"

namespace strings {
namespace delimiter {
namespace {

// The empty piece at the end of the text: no further match.
inline StringPiece EndPiece(StringPiece text) {
  return StringPiece(text.data() + text.size(), 0);
}

// The empty piece one byte past pos: cuts the text into single bytes.
inline StringPiece NextByte(StringPiece text, int pos) {
  return StringPiece(text.data() + std::min(pos + 1, text.size()), 0);
}

// The match of length len at offset i, or the end piece when i is npos.
inline StringPiece MatchAt(StringPiece text, int i, int len) {
  if (i == StringPiece::npos) return EndPiece(text);
  return StringPiece(text.data() + i, len);
}

inline std::string Own(StringPiece piece) {
  return piece.data() == nullptr ? std::string()
                                 : std::string(piece.data(), piece.size());
}

}  // namespace

Literal::Literal(StringPiece literal) : delimiter_(Own(literal)) {}

StringPiece Literal::Find(StringPiece text, int pos) const {
  if (delimiter_.size() == 1) {
    return MatchAt(text, text.find(delimiter_[0], pos), 1);
  }
  if (delimiter_.empty() && !text.empty()) return NextByte(text, pos);
  const StringPiece literal(delimiter_);
  return MatchAt(text, text.find(literal, pos), literal.size());
}

AnyOf::AnyOf(StringPiece delimiters) : delimiters_(Own(delimiters)) {}

StringPiece AnyOf::Find(StringPiece text, int pos) const {
  if (delimiters_.empty() && !text.empty()) return NextByte(text, pos);
  return MatchAt(text, text.find_first_of(StringPiece(delimiters_), pos), 1);
}

StringPiece SingleChar::Find(StringPiece text, int pos) const {
  return MatchAt(text, text.find(c_, pos), 1);
}

FixedLength::FixedLength(int length) : length_(length) { CHECK(length > 0); }

StringPiece FixedLength::Find(StringPiece text, int pos) const {
  const StringPiece rest(text.data() + pos, text.size() - pos);
  if (rest.size() > length_) return StringPiece(rest.data() + length_, 0);
  return EndPiece(text);
}

}  // namespace delimiter
}  // namespace strings

namespace {

// Adds the split's pieces to *result: moved in whole when *result is empty,
// otherwise appended after the existing elements.
template <typename Splitter>
void AppendTo(const Splitter& splitter, std::vector<std::string>* result) {
  if (result->empty()) {
    *result = static_cast<std::vector<std::string>>(splitter);
    return;
  }
  const std::vector<StringPiece> pieces = splitter;
  const size_t old_size = result->size();
  result->resize(old_size + pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    (*result)[old_size + i].assign(pieces[i].data(), pieces[i].size());
  }
}

inline StringPiece SetOf(const char* delimiters) {
  return delimiters == nullptr ? StringPiece("") : StringPiece(delimiters);
}

}  // namespace

void SplitStringUsing(const std::string& full, const char* delimiters,
                      std::vector<std::string>* result) {
  AppendTo(strings::Split(full, strings::delimiter::AnyOf(SetOf(delimiters)),
                          strings::SkipEmpty()),
           result);
}

void SplitStringKeepEmpty(const std::string& full, const char* delimiters,
                          std::vector<std::string>* result) {
  AppendTo(strings::Split(full, strings::delimiter::AnyOf(SetOf(delimiters))),
           result);
}

void SplitStringLimitedKeepEmpty(const std::string& full,
                                 const char* delimiters, int pieces,
                                 std::vector<std::string>* result) {
  if (pieces == 0) {
    SplitStringKeepEmpty(full, delimiters, result);
    return;
  }
  const int limit = pieces - 1 < 0 ? 0 : pieces - 1;
  AppendTo(strings::Split(
               full, strings::delimiter::LimitImpl<strings::delimiter::AnyOf>(
                         strings::delimiter::AnyOf(SetOf(delimiters)), limit)),
           result);
}

void SplitStringToPieces(StringPiece full, const char* delimiters,
                         std::vector<StringPiece>* result, bool omit_empty) {
  const strings::delimiter::AnyOf any_of(SetOf(delimiters));
  if (omit_empty) {
    for (StringPiece piece :
         strings::Split(full, any_of, strings::SkipEmpty())) {
      result->push_back(piece);
    }
  } else {
    for (StringPiece piece : strings::Split(full, any_of)) {
      result->push_back(piece);
    }
  }
}

bool SplitKeyAndValues(const std::string& key_value,
                       const std::string& key_value_delimiters,
                       const std::string& value_delimiters, std::string* key,
                       std::vector<std::string>* values) {
  key->clear();
  values->clear();
  if (key_value.empty() || key_value_delimiters.empty()) return false;
  const size_t key_end = key_value.find_first_of(key_value_delimiters);
  if (key_end == std::string::npos) return false;
  key->assign(key_value, 0, key_end);
  const size_t value_start =
      key_value.find_first_not_of(key_value_delimiters, key_end);
  if (value_start == std::string::npos) return false;
  const std::string value = key_value.substr(value_start);
  if (value_delimiters.empty()) {
    values->push_back(value);
    return true;
  }
  SplitStringUsing(value, value_delimiters.c_str(), values);
  return !values->empty();
}

bool SplitKeyValuePairs(
    const std::string& line, const std::string& key_value_delimiters,
    const std::string& pair_delimiters,
    std::vector<std::pair<std::string, std::string>>* pairs) {
  pairs->clear();
  std::vector<std::string> pair_texts;
  if (pair_delimiters.empty()) {
    pair_texts.push_back(line);
  } else {
    SplitStringUsing(line, pair_delimiters.c_str(), &pair_texts);
  }
  bool all_parsed = true;
  for (const std::string& pair_text : pair_texts) {
    std::string key;
    std::vector<std::string> value;
    if (!SplitKeyAndValues(pair_text, key_value_delimiters, "", &key, &value)) {
      all_parsed = false;
    }
    CHECK(value.size() <= 1);
    pairs->emplace_back(key, value.empty() ? std::string() : value[0]);
  }
  return all_parsed;
}
