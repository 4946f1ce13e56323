// Finnish pronunciation: compound pronunciation that first splits a trailing
// clitic (-ko/-kö, -kin, -kaan/-kään, -pa/-pä, -han/-hän and their chains)
// off a word no lexicon knows, passes the two parts through the sandhi
// before they are joined (later parts lose their primary stress), and runs
// the sandhi across adjacent words once every word is pronounced.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_FINNISH_FINNISH_PRONOUNCE_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_FINNISH_FINNISH_PRONOUNCE_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "zovoru/tts/engine/textnorm/pronounce/compound_pronounce_grm.h"
#include "zovoru/tts/engine/textnorm/pronounce/finnish/finnish_sandhi.h"

namespace zovoru {
namespace tts {

class FinnishPronounce : public CompoundPronounceGrm {
 public:
  FinnishPronounce() : CompoundPronounceGrm("finnish_pronounce", false) {}

  using CompoundPronounceGrm::Init;
  // CompoundPronounceGrm::Init, then the sandhi (not owned) and the clitic
  // table.
  bool Init(const TextnormParams& params, const GrmManager* grammar,
            const Phonology* phonology, const Lexicon* lexicon,
            const PronunciationGenerator* generator,
            const std::map<std::string, std::string>* default_word_ids,
            const FinnishSandhi* sandhi,
            const MultiLexicon* cross_lingual_lexicons);

  bool Apply(Utterance* utterance, bool diagnostics) const override;
  bool PronounceCompound(Utterance* utterance, Word* word, LexicalWord* entry,
                         TextnormDiagnostics* diagnostics) const override;

  // The first clitic of the table that ends the spelling: host, clitic and
  // the clitic's pronunciation.
  bool FindClitic(const std::string& spelling, std::string* host,
                  std::string* clitic, std::string* pronunciation) const;

 private:
  void BuildCliticTable();

  std::vector<std::pair<std::string, std::string>> clitic_prons_;
  const FinnishSandhi* sandhi_ = nullptr;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_FINNISH_FINNISH_PRONOUNCE_H_
