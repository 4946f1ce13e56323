#include "zovoru/kelvo/engine/hmm/labels/patt_match_question.h"

#include <cstring>

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// `slack` bounds how many more text characters the stars may absorb; once
// `consumed` exceeds it the text left is too short for the pattern left.
bool MatchFrom(const char* text, const char* pattern, int64 consumed,
               int64 slack) {
  if (consumed > slack) return false;
  if (*text == '\0' && *pattern == '\0') return true;
  while (*pattern == '*') {
    if (*text != '\0' && MatchFrom(text + 1, pattern, consumed + 1, slack)) {
      return true;
    }
    ++pattern;
    if (*text == '\0' && *pattern == '\0') return true;
  }
  if (*text == '\0' || *pattern == '\0') return false;
  if (*pattern != '?' && *pattern != *text) return false;
  return MatchFrom(text + 1, pattern + 1, consumed + 1, slack + 1);
}

}  // namespace

bool WildcardMatch(const char* text, const char* pattern) {
  const size_t pattern_length = std::strlen(pattern);
  size_t stars = 0, questions = 0;
  for (size_t i = 0; i < pattern_length; ++i) {
    if (pattern[i] == '*') ++stars;
    if (pattern[i] == '?') ++questions;
  }
  const size_t text_length = std::strlen(text);
  // "*middle*": a plain substring search.
  if (stars == 2 && questions == 0 && pattern_length > 2 && pattern[0] == '*' &&
      pattern[pattern_length - 1] == '*') {
    const char* middle = pattern + 1;
    const size_t middle_length = pattern_length - 2;
    for (size_t i = 0; i + middle_length <= text_length; ++i) {
      if (text[i] == middle[0] &&
          std::strncmp(text + i, middle, middle_length) == 0) {
        return true;
      }
    }
    return false;
  }
  const int64 non_stars = static_cast<int64>(pattern_length - stars);
  return MatchFrom(text, pattern, 0,
                   static_cast<int64>(text_length) - non_stars);
}

bool PattMatchQuestion::Answer(const Predictee& predictee) const {
  return Answer(static_cast<const PattMatchPredictee&>(predictee).label());
}

bool PattMatchQuestion::Answer(const std::string& label) const {
  for (const std::string& pattern : patterns_) {
    if (WildcardMatch(label.c_str(), pattern.c_str())) return true;
  }
  return false;
}

bool NamedQuestionList::Add(QuestionBase* question) {
  const std::string name = question->Name();
  if (by_name_.count(name) != 0) return false;
  by_name_[name] = question;
  questions_.push_back(question);
  return true;
}

void NamedQuestionList::RemoveAll() {
  by_name_.clear();
  questions_.clear();
}

void NamedQuestionList::Clear() {
  if (owns_questions_) {
    for (QuestionBase*& question : questions_) {
      delete question;
      question = nullptr;
    }
  }
  RemoveAll();
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
