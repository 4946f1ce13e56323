// A question set under construction: questions that ask something new are
// accepted, repeats are set aside, and the set is written as question-set
// text, one "QS" line per question, grouped in named sections.
#ifndef ZOVORU_KELVO_ENGINE_HMM_LABELS_QUESTION_LABEL_LIST_H_
#define ZOVORU_KELVO_ENGINE_HMM_LABELS_QUESTION_LABEL_LIST_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/hmm/labels/patt_match_question.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class QuestionLabelList {
 public:
  QuestionLabelList() = default;
  QuestionLabelList(const QuestionLabelList&) = delete;
  QuestionLabelList& operator=(const QuestionLabelList&) = delete;
  ~QuestionLabelList();

  // Reads a question from `name { "p1", "p2" }` (quotes and blanks optional,
  // a leading "QS" keyword is not stripped). A question asking the same as
  // an accepted one is kept among the deleted questions; one whose name is
  // taken is dropped.
  void AddQuestion(const std::string& text);
  // Closes the section of the questions accepted since the last mark.
  void EndSection(const std::string& name);

  // `QS "name" { "p1", "p2" }`.
  static std::string FormatQuestion(const PattMatchQuestion& question);
  // Appends the whole question-set text.
  void ToString(std::string* out) const;
  // Writes the question-set text; true when every byte was written.
  bool Save(tts::FileResource* file) const;
  // False (and an ERROR record) when two accepted questions share a pattern
  // list.
  bool CheckAnswers() const;

  // False when a question other than `skip` has the same patterns as
  // `patterns`, counting repeats and ignoring order; its index goes to
  // *found.
  static bool HasUniquePatterns(const std::vector<QuestionBase*>& questions,
                                int32 skip,
                                const std::vector<std::string>& patterns,
                                int32* found);

  const std::vector<PattMatchQuestion*>& deleted_questions() const {
    return deleted_questions_;
  }
  const NamedQuestionList& questions() const { return questions_; }

 private:
  NamedQuestionList questions_;
  std::vector<int32> section_ends_;
  std::vector<std::string> section_names_;
  std::vector<PattMatchQuestion*> deleted_questions_;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_LABELS_QUESTION_LABEL_LIST_H_
