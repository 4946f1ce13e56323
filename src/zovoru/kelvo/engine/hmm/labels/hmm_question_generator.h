// The question set of an HMM voice for the full-context labels that
// AddHmmLabels writes: phone-name questions for every phone slot and
// questions about the feature fields named in the voice's "specification".
#ifndef ZOVORU_KELVO_ENGINE_HMM_LABELS_HMM_QUESTION_GENERATOR_H_
#define ZOVORU_KELVO_ENGINE_HMM_LABELS_HMM_QUESTION_GENERATOR_H_

#include <set>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/hmm/labels/question_label_list.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class HmmQuestionGenerator {
 public:
  // The largest span of values (from min(lo, 1) to hi) for which numeric
  // questions are made: the range questions grow with its square.
  static constexpr int kMaxNumericRange = 1000;

  // `params` and `labels` must outlive the generator. The labels supply the
  // value ranges of numeric features.
  HmmQuestionGenerator(const TreeMap* params,
                       const std::set<std::string>* labels, bool phone_units)
      : params_(params), labels_(labels), phone_units_(phone_units) {}
  HmmQuestionGenerator(const HmmQuestionGenerator&) = delete;
  HmmQuestionGenerator& operator=(const HmmQuestionGenerator&) = delete;

  // Builds the set and appends its text to *out. *answers_unique tells
  // whether no two questions share a pattern list.
  bool Generate(std::string* out, bool* answers_unique);
  bool Save(tts::FileResource* file, bool* answers_unique);

  const QuestionLabelList& questions() const { return questions_; }
  QuestionLabelList& questions() { return questions_; }

  bool AddPhoneQuestions(const std::string& prefix, const std::string& left,
                         const std::string& right);
  std::vector<std::string> RemoveArchiphonemes(
      const std::vector<std::string>& phones) const;
  bool AddFeatureQuestions();
  bool AddDiphoneFeatureQuestions();

  bool AddValueQuestions(bool phone_units, const TreeMap& features,
                         const std::string& half, const std::string& context,
                         const std::string& level, const std::string& feature,
                         std::string tag);
  // False (with an ERROR record) when the observed range is wider than
  // kMaxNumericRange.
  bool AddNumericQuestions(const std::string& name, const std::string& tag);
  bool AddPhoneClassQuestions(bool phone_units, const TreeMap& params,
                              const TreeMap& features,
                              const TreeMap& phone_defs,
                              const std::string& context,
                              const std::string& level,
                              const std::string& feature,
                              const std::string& half);
  bool AddCustomFeatureQuestions(const TreeMap& features,
                                 const std::string& feature,
                                 const std::string& field);
  bool AddWordTypeGroupQuestions(const std::string& level,
                                 const std::string& context,
                                 const std::string& tag);
  bool AddJointValueQuestions(const std::string& level,
                              const std::string& context,
                              const std::string& feature,
                              const std::string& tag);

 private:
  void Add(const std::string& name, const std::vector<std::string>& patterns);
  // A custom entry of "specification" (not a feature set): its code is
  // checked and its questions added as one section.
  bool AddCustom(const std::string& name, const Val* value);

  const TreeMap* params_;
  const std::set<std::string>* labels_;
  bool phone_units_;
  QuestionLabelList questions_;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_LABELS_HMM_QUESTION_GENERATOR_H_
