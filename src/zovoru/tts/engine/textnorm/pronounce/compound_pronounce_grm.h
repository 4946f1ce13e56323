// Pronunciation for languages that write compounds as one word: words no
// lexicon knows are first read as two known parts, whose pronunciations are
// joined with " / " and rewritten by the grammar rule "COMPOUND"; only when
// that fails does the generator (else silence) pronounce the word.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_COMPOUND_PRONOUNCE_GRM_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_COMPOUND_PRONOUNCE_GRM_H_

#include <map>
#include <string>
#include <vector>

#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_params.pb.h"
#include "zovoru/tts/engine/textnorm/pronounce/pronounce.h"

namespace zovoru {
namespace tts {

class CompoundPronounceGrm : public Pronounce {
 public:
  CompoundPronounceGrm()
      : CompoundPronounceGrm("compound_pronounce_grm", true) {}
  CompoundPronounceGrm(const std::string& name, bool allow_foreign_parts)
      : Pronounce(name), allow_foreign_parts_(allow_foreign_parts) {}

  using Pronounce::Init;
  // False when the grammar is missing or lacks the rule "COMPOUND". The
  // resources are not owned; `default_word_ids` and the generator may be
  // null.
  bool Init(const TextnormParams& params, const GrmManager* grammar,
            const Phonology* phonology, const Lexicon* lexicon,
            const PronunciationGenerator* generator,
            const std::map<std::string, std::string>* default_word_ids,
            const MultiLexicon* cross_lingual_lexicons);

  // The compound route first, then the generator or silence.
  void FallbackPopulateEntry(Utterance* utterance, Word* word,
                             LexicalWord* entry,
                             TextnormDiagnostics* diagnostics) const override;
  // The compound route alone; true when the entry was filled.
  virtual bool PronounceCompound(Utterance* utterance, Word* word,
                                 LexicalWord* entry,
                                 TextnormDiagnostics* diagnostics) const;

 protected:
  // Two known parts of the word's spelling (shortest acceptable first part)
  // with their pronunciation texts.
  bool FindSegmentation(const Word& word, std::vector<std::string>* parts,
                        std::vector<std::string>* texts,
                        TextnormDiagnostics* diagnostics) const;
  bool LookupPart(const std::string& part, LexicalWord* entry) const;
  // The texts joined by " / " and rewritten by "COMPOUND".
  bool RewritePronunciation(const std::vector<std::string>& texts,
                            std::string* rewritten,
                            TextnormDiagnostics* diagnostics) const;
  // The entry of the compound; false (ERROR record) when the text does not
  // parse as a pronunciation, so that nothing half-parsed is stored.
  bool FillCompoundEntry(const std::string& text, Word* word,
                         LexicalWord* entry,
                         TextnormDiagnostics* diagnostics) const;

 private:
  // The text of the entry's first pronunciation (ids in ascending order);
  // "" when it has none.
  static std::string FirstPronunciationText(const LexicalWord& entry);

  int32 min_compound_segment_length_ = 0;
  bool compound_boundaries_at_hyphens_ = false;
  const std::map<std::string, std::string>* default_word_ids_ = nullptr;
  bool allow_foreign_parts_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_COMPOUND_PRONOUNCE_GRM_H_
