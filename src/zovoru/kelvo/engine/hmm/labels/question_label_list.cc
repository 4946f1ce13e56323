/*
 * Parses question text into PattMatchQuestion objects, keeps those that ask something new, and
 * writes the set back as text. AddQuestion cleans and splits its input, then compares the patterns
 * with the accepted ones before the name index is tried. Sections are two parallel arrays, an
 * inclusive last-question index and a name, which EndSection extends and ToString walks in step
 * with the questions. A section's questions must therefore be added before the EndSection call
 * that closes it.
 */
#include "zovoru/kelvo/engine/hmm/labels/question_label_list.h"

#include <algorithm>
#include <memory>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// Only the double quote and the space go; a tab stays. As this runs before the split at commas,
// quotes do not shield a comma: "a,b" in quotes gives the patterns a and b.
std::string WithoutQuotesAndBlanks(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c != '"' && c != ' ') result += c;
  }
  return result;
}

}  // namespace

QuestionLabelList::~QuestionLabelList() {
  // NamedQuestionList's destructor frees nothing, so the accepted questions have to be deleted
  // here.
  questions_.Clear();
  for (PattMatchQuestion* question : deleted_questions_) delete question;
}

void QuestionLabelList::AddQuestion(const std::string& text) {
  const size_t open = text.find('{');
  const size_t close = text.find('}');
  const size_t begin = open == std::string::npos ? 0 : open + 1;
  size_t end = text.size();
  // A '}' standing before the '{' does not end the patterns: `a } b { c` has the name `a}b` and
  // the pattern c. Without braces the whole text is both name and pattern.
  if (close != std::string::npos &&
      (open == std::string::npos || close > open)) {
    end = close;
  }
  const std::string pattern_text =
      WithoutQuotesAndBlanks(text.substr(begin, end - begin));
  auto question = std::make_unique<PattMatchQuestion>();
  size_t start = 0;
  // The last pass sets start to size + 1, which ends the loop; empty pieces, as in `p,,q,`, are
  // skipped.
  while (start <= pattern_text.size()) {
    size_t comma = pattern_text.find(',', start);
    if (comma == std::string::npos) comma = pattern_text.size();
    if (comma > start) {
      question->add_pattern(pattern_text.substr(start, comma - start));
    }
    start = comma + 1;
  }
  question->set_name(WithoutQuotesAndBlanks(text.substr(0, open)));

  if (questions_.size() > 0) {
    int32 found = -1;
    if (!HasUniquePatterns(*questions_.questions(), -1, question->patterns(),
                           &found)) {
      KELVO_LOG(LogInfo,
                "Question of same pattern exists. Inserted question=%s, "
                "existing question=%s",
                question->name().c_str(),
                questions_.Get(found)->Name().c_str());
      // The repeat test precedes the name test, so a question repeating both patterns and name is
      // kept here rather than dropped.
      deleted_questions_.push_back(question.release());
      return;
    }
  }
  // Ownership passes to the list only when Add accepts; on a taken name the unique_ptr still holds
  // the question and deletes it.
  if (questions_.Add(question.get())) question.release();
}

// A mark set before the first question is ignored, as there is no index to record.
void QuestionLabelList::EndSection(const std::string& name) {
  if (questions_.size() == 0) return;
  section_ends_.push_back(questions_.size() - 1);
  section_names_.push_back(name);
}

std::string QuestionLabelList::FormatQuestion(
    const PattMatchQuestion& question) {
  std::string line = "QS \"" + question.name() + "\" { ";
  for (size_t i = 0; i < question.pattern_count(); ++i) {
    if (i > 0) line += ", ";
    line += "\"" + std::string(question.pattern(i)) + "\"";
  }
  line += " }";
  return line;
}

void QuestionLabelList::ToString(std::string* out) const {
  const size_t marks = section_ends_.size();
  if (marks > 0 && !section_names_[0].empty()) {
    *out += "\n// " + section_names_[0] + "\n\n";
  }
  size_t k = 0;
  for (int32 i = 0; i < questions_.size(); ++i) {
    *out += FormatQuestion(
        *static_cast<const PattMatchQuestion*>(questions_.Get(i)));
    *out += "\n";
    // A section without questions shares its end with the one before it;
    // consume every mark ending here and head the text with the name of the
    // next section that still has questions to come.
    bool ended = false;
    // With ends 0, 0, 1, question 0 moves k from 0 to 2: the second section's name is never
    // written and the third heads question 1.
    while (k < marks && section_ends_[k] == i) {
      ended = true;
      ++k;
    }
    if (ended) {
      if (k == marks || section_names_[k].empty()) {
        *out += "\n";
      } else {
        *out += "\n// " + section_names_[k] + "\n\n";
      }
    }
  }
}

bool QuestionLabelList::Save(tts::FileResource* file) const {
  std::string text;
  ToString(&text);
  if (text.empty()) return true;
  return file->Write(text.data(), 1, static_cast<int64>(text.size())) ==
         static_cast<int64>(text.size());
}

// *found is written only when the result is false. Two empty pattern lists count as equal.
bool QuestionLabelList::HasUniquePatterns(
    const std::vector<QuestionBase*>& questions, int32 skip,
    const std::vector<std::string>& patterns, int32* found) {
  // Compare sorted copies, so that the same patterns in another order match
  // and a pattern repeated in one list is not matched by a single one in the
  // other.
  std::vector<std::string> wanted(patterns);
  std::sort(wanted.begin(), wanted.end());
  for (size_t i = 0; i < questions.size(); ++i) {
    if (static_cast<int32>(i) == skip) continue;
    const PattMatchQuestion& other =
        *static_cast<const PattMatchQuestion*>(questions[i]);
    // Comparing counts first avoids copying and sorting lists that cannot match.
    if (other.pattern_count() != wanted.size()) continue;
    std::vector<std::string> sorted = other.patterns();
    std::sort(sorted.begin(), sorted.end());
    if (sorted == wanted) {
      *found = static_cast<int32>(i);
      return false;
    }
  }
  return true;
}

bool QuestionLabelList::CheckAnswers() const {
  const std::vector<QuestionBase*>& all = *questions_.questions();
  for (size_t i = 0; i < all.size(); ++i) {
    const PattMatchQuestion& question =
        *static_cast<const PattMatchQuestion*>(all[i]);
    int32 found = -1;
    // Passing i as skip keeps a question from matching itself.
    if (!HasUniquePatterns(all, static_cast<int32>(i), question.patterns(),
                           &found)) {
      KELVO_LOG_ERROR(
          "Answers in question \"%s\" have already been defined in \"%s\"",
          FormatQuestion(question).c_str(),
          FormatQuestion(*static_cast<const PattMatchQuestion*>(all[found]))
              .c_str());
      return false;
    }
  }
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
