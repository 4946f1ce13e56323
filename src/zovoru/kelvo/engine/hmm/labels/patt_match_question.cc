#include "zovoru/kelvo/engine/hmm/labels/patt_match_question.h"

#include <cstring>

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// Anchored match of "*" and "?" patterns. On a mismatch only the last star
// seen is let absorb one more character: earlier stars never need to, so
// the work stays within text length times pattern length and the stack does
// not grow with the text (a recursive search is exponential on patterns such
// as "*a*a*a*b").
bool MatchFrom(const char* text, const char* pattern) {
  const char* star = nullptr;
  const char* star_text = nullptr;
  while (*text != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      star_text = text;
    } else if (*pattern != '\0' && (*pattern == '?' || *pattern == *text)) {
      ++pattern;
      ++text;
    } else if (star != nullptr) {
      pattern = star + 1;
      text = ++star_text;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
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
    return memmem(text, text_length, middle, middle_length) != nullptr;
  }
  // A text shorter than the pattern's non-star characters never matches.
  if (text_length < pattern_length - stars) return false;
  return MatchFrom(text, pattern);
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
