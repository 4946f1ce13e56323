// Classifies the untyped tokens of a Japanese utterance after tokenization.
// Runs of up to three neighbouring tokens starting at the token are tried
// through the grammar rule "CLASSIFY", longest first: the first run the
// rule reads gives the token its semiotic fields, and the run's other
// tokens are skipped. A token that no run classifies falls back to the
// lexicon (one word: WORD with its id, several: HOMOGRAPH), to the
// phonology's spelling pattern (EXL) or to verbatim text.
//
//   ClassifyGrm classify;
//   if (!classify.Setup(&grammar, &phonology, &lexicon)) ...;
//   classify.Apply(&utterance, /*diagnostics=*/false);
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_CLASSIFY_CLASSIFY_GRM_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_CLASSIFY_CLASSIFY_GRM_H_

#include <string>

#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_algorithm.h"

namespace zovoru {
namespace tts {

class ClassifyGrm : public GrmAlgorithm {
 public:
  static constexpr int kMaxRunLength = 3;

  ClassifyGrm() : GrmAlgorithm("classify_grm") {}
  ~ClassifyGrm() override = default;

  // Requires the rule "CLASSIFY" (ERROR record and false, keeping nothing
  // else); keeps the phonology and the lexicon (not owned).
  bool Setup(const GrmManager* grm_manager, const Phonology* phonology,
             const Lexicon* lexicon);

  // False, after an ERROR record, when a run's text does not compile or the
  // rule's output does not parse; earlier tokens keep what they got.
  bool Apply(Utterance* utterance, bool diagnostics) const override;

  // The names of tokens start to end - 1, each followed by a blank when it
  // has next_space. False for an empty name, or a typed token other than
  // the last.
  static bool BuildChunkText(const LinguisticStructure& structure, int start,
                             int end, std::string* text);

  // "CARDINAL", "ORDINAL", ... for the token's first semiotic field, else
  // "UNDEFINED".
  static std::string SemioticClassName(const Token& token);

 private:
  // Classifies token i alone from its name.
  void ClassifyByLexicon(Token* token, TextnormDiagnostics* diagnostics) const;

  const Phonology* phonology_ = nullptr;  // not owned
  const Lexicon* lexicon_ = nullptr;      // not owned
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_CLASSIFY_CLASSIFY_GRM_H_
