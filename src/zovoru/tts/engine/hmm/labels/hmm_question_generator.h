// The question set of a pipeline-engine HMM voice: named wildcard questions
// about the full-context labels of hmm_label_generator.h, for decision-tree
// training. Questions ask about the phones of the label's phone window
// (base-type questions), about classes of phones from the phonology (phone
// definitions), and about the values that the label values recorded for the
// definition's navigation and custom features.
//
//   HmmQuestionGenerator generator(&phonology, &hmm_features, &label_values,
//                                  /*phone_units=*/false);
//   if (!generator.Init()) ...
//   std::string text;
//   bool unique;
//   if (!generator.MakeQuestions(&text, &unique)) ...
//
// Groups and values are visited in byte order of their texts.
#ifndef ZOVORU_TTS_ENGINE_HMM_LABELS_HMM_QUESTION_GENERATOR_H_
#define ZOVORU_TTS_ENGINE_HMM_LABELS_HMM_QUESTION_GENERATOR_H_

#include <set>
#include <string>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/hmm/labels/question_label_list.h"
#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/hmm/labels/hmm_features.pb.h"
#include "zovoru/tts/engine/hmm/labels/hmm_label_values.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/specification/linguistic_features.h"

namespace zovoru {
namespace tts {

class HmmQuestionGenerator {
 public:
  // The three objects must outlive the generator.
  HmmQuestionGenerator(const Phonology* phonology, const HmmFeatures* features,
                       const HmmLabelValues* label_values, bool phone_units);
  HmmQuestionGenerator(const HmmQuestionGenerator&) = delete;
  HmmQuestionGenerator& operator=(const HmmQuestionGenerator&) = delete;

  // Sets up the phone-feature evaluation with the phonology's definitions.
  bool Init();

  // The phonology's phonemes but archiphonemes, and "sil", in byte order.
  void GetBasePhones(std::set<std::string>* phones) const;
  // One question name + "-" + u with the pattern prefix + u + suffix per
  // unit u (phone pairs a__b for the current unit of diphone voices), then a
  // section "Base type questions". Always true.
  bool AddBaseTypeQuestions(const std::string& name, const std::string& prefix,
                            const std::string& suffix,
                            const std::set<std::string>& phones);

  // The whole run: base-type questions, feature questions, the answer check
  // (into *answers_unique); appends the question-set text to *text.
  bool MakeQuestions(std::string* text, bool* answers_unique);
  // MakeQuestions into the file; true when every byte was written.
  bool WriteQuestions(FileResource* file, bool* answers_unique);
  // The questions of every feature definition, in definition order.
  bool AddFeatureQuestions(const std::set<std::string>& phones,
                           bool phone_units);

  // Questions on the recorded values of one feature, in the label field of
  // tag T: equality questions on cached values, or for numerical features
  // equality and threshold questions (INT) or range questions.
  static bool AddValueQuestions(const HmmFeatures::LinguisticFeature& feature,
                                const std::string& name, const std::string& tag,
                                const HmmLabelValues* label_values,
                                kelvo::hmm::QuestionLabelList* questions);
  // N "==" v per value (only the first of two values; none for one).
  static void AddEqualityQuestions(const std::set<std::string>& values,
                                   const std::string& name,
                                   const std::string& tag,
                                   kelvo::hmm::QuestionLabelList* questions);
  // One question N listing every value.
  static void AddRangeQuestion(const std::set<std::string>& values,
                               const std::string& name, const std::string& tag,
                               kelvo::hmm::QuestionLabelList* questions);
  // "prev_prev", "prev", "this", "next", "next_next" for -2 .. 2, else "".
  static std::string PositionName(int32 position);

  kelvo::hmm::QuestionLabelList* questions() { return &questions_; }

 private:
  bool AddPhoneDefinitionQuestions(const HmmFeatures::LinguisticFeature& entry,
                                   const std::set<std::string>& phones,
                                   const std::string& direction);

  const Phonology* phonology_;
  const HmmFeatures* features_;
  const HmmLabelValues* label_values_;
  kelvo::hmm::QuestionLabelList questions_;
  LinguisticFeatures linguistic_features_;
  bool phone_units_;
  bool initialized_ = false;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_HMM_LABELS_HMM_QUESTION_GENERATOR_H_
