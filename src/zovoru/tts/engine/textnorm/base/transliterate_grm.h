// Transliteration of out-of-lexicon words: the spelling of every EXL word
// written in lower-case ASCII letters runs through the transliteration rules
// and is then looked up in the lexicon again.
//
// Built once per voice; afterwards it is only read, so pipelines share it.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_BASE_TRANSLITERATE_GRM_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_BASE_TRANSLITERATE_GRM_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_algorithm.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_params.pb.h"
#include "zovoru/tts/engine/textnorm/utils/word_lookup.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

class TransliterateGrm : public GrmAlgorithm {
 public:
  TransliterateGrm();
  ~TransliterateGrm() override = default;

  // Keeps the lexicon (not owned; null makes every Apply fail) and the
  // configured rules ("TRANS" when none). The grammar must hold "TRANS".
  virtual bool Setup(const TextnormParams& params, const WordLookup* lexicon,
                     const GrmManager* grm_manager);

  bool Apply(Utterance* utterance, bool diagnostics) const override;

  // The transliteration of one spelling; false (ERROR record) when a rule
  // rejects it.
  bool Transliterate(const std::string& input, std::string* output,
                     TextnormDiagnostics* diagnostics) const;

  const std::vector<std::string>& rules() const { return rules_; }

 private:
  const WordLookup* lexicon_ = nullptr;  // not owned
  std::vector<std::string> rules_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_BASE_TRANSLITERATE_GRM_H_
