// Letter sequences: every EXL token is read as a word, spelled letter by
// letter, or split into a part read as a word and a part spelled, by the
// best tagging of its characters ("A": read as part of a word, "L": spelled)
// under a hashed linear model. Only taggings of at most two runs are
// accepted. The same decision re-cases the parts of telephone numbers and,
// for English, the labels of web domains: spelled pieces upper-cased (in
// domain labels also spaced out), pieces read as words lower-cased.
//
//   LseqClassifier classifier;
//   if (!classifier.Setup(model, phonology, &lexicon, &grammar)) ...;
//   classifier.Apply(&utterance, /*diagnostics=*/false);
//
// After Setup the object is only read, so one classifier serves every
// pipeline.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_LSEQ_LSEQ_CLASSIFIER_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_LSEQ_LSEQ_CLASSIFIER_H_

#include <memory>
#include <string>

#include "i18n/utf8/case_conversion.h"
#include "re2/re2.h"
#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/nlp/maxent_ranker/ranker_model.pb.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_algorithm.h"
#include "zovoru/tts/engine/textnorm/lseq/linear_ranker.h"
#include "zovoru/tts/engine/textnorm/utils/lexicon_word_lookup.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

class LseqClassifier : public GrmAlgorithm {
 public:
  LseqClassifier();
  ~LseqClassifier() override = default;

  // Requires the rule "ABSTRACTIFY", sets up the ranker with the grammar and
  // the lexicon (not owned, must outlive the classifier) and loads its model
  // (ERROR "Failed to load model for LinearLseqRanker."); takes the
  // phonology's language.
  bool Setup(const CompactRankerModel& model, const Phonology& phonology,
             const Lexicon* lexicon, const GrmManager* grm_manager);

  // Classifies the utterance's tokens in place. Always true.
  bool Apply(Utterance* utterance, bool diagnostics) const override;

  // The best tagging of the word split into the run of its first letter and
  // the rest; false when the ranker finds none or it has more than two runs.
  bool TagAndSplit(const std::string& word, std::string* tagging,
                   std::string* first_part, std::string* second_part,
                   float* score) const;

 private:
  void ClassifyToken(int index, const std::string& tagging,
                     const std::string& first_part,
                     const std::string& second_part,
                     LinguisticStructureHelper* editor, float score,
                     TextnormDiagnostics* diagnostics) const;
  void NormalizeTelephone(Token* token, TextnormDiagnostics* diagnostics) const;
  void NormalizeDomain(Token* token, TextnormDiagnostics* diagnostics) const;
  void RecasePart(const std::string& tagging, const std::string& first_part,
                  std::string* text, bool spaced) const;
  void RecasePiece(std::string* text, bool as_word, bool spaced) const;

  std::unique_ptr<LinearLseqRanker> ranker_;
  std::unique_ptr<LanguageLocale> locale_;
  std::unique_ptr<RE2> tagging_pattern_;
  const Lexicon* lexicon_ = nullptr;  // not owned
  std::unique_ptr<LexiconWordLookup> lookup_;
  std::string language_;
  const bool log_scores_ = true;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_LSEQ_LSEQ_CLASSIFIER_H_
