// Chinese pronunciation: a word written in Han characters that the lexicon
// does not know by id is pronounced character by character (a homograph
// character by its default reading, an unknown one as "sil"); every other
// word goes the base way.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_CHINESE_CHINESE_PRONOUNCE_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_CHINESE_CHINESE_PRONOUNCE_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "re2/re2.h"
#include "zovoru/tts/engine/textnorm/pronounce/pronounce.h"

namespace zovoru {
namespace tts {

class ChinesePronounce : public Pronounce {
 public:
  ChinesePronounce();

  using Pronounce::Init;
  // Copies the default readings; false (ERROR record) when a pattern did not
  // compile.
  bool Init(const Phonology* phonology, const Lexicon* lexicon,
            const PronunciationGenerator* generator,
            const std::map<std::string, std::string>& default_word_ids);

  bool PopulateEntry(Utterance* utterance, Word* word, LexicalWord* entry,
                     TextnormDiagnostics* diagnostics,
                     bool use_fallback) const override;

 private:
  bool PronounceHomographCharacter(const std::string& character,
                                   const std::vector<LexicalWord>& words,
                                   const std::string& variant,
                                   std::vector<std::string>* texts) const;
  bool FillChineseEntry(const std::vector<std::string>& texts, Word* word,
                        LexicalWord* entry,
                        TextnormDiagnostics* diagnostics) const;

  std::map<std::string, std::string> default_word_ids_;
  std::unique_ptr<RE2> chinese_character_;
  std::unique_ptr<RE2> chinese_word_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_CHINESE_CHINESE_PRONOUNCE_H_
