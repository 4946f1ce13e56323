// Verbalization: the classified tokens of an utterance become words. Word
// tokens give their lexicon word, punctuation gives pause words, and
// semiotic tokens are written in the token text format and run through the
// voice's verbalization rules, whose output pieces ("sil", "sil|<pause>",
// "<word text>[|<variant>]") become words.
//
// Built once per voice and set up once; afterwards only read. A token that
// the rules cannot verbalize is an ERROR record and yields no words; the
// other tokens are verbalized and the sentence goes on (Apply fails only
// when the voice modifications cannot be given to the words).
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_BASE_VERBALIZE_GRM_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_BASE_VERBALIZE_GRM_H_

#include <set>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_algorithm.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_params.pb.h"
#include "zovoru/tts/engine/textnorm/utils/word_lookup.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

class VerbalizeGrm : public GrmAlgorithm {
 public:
  VerbalizeGrm();
  ~VerbalizeGrm() override = default;

  // Requires "ALL" and every configured rule (with its parentheses and
  // reduplication rules), takes the number-reading styles (ERROR "Unknown
  // number factorization: <name>" for an unknown one), the pause table and
  // the duplicated classes. `language` and `region` are the phonology's;
  // `lexicon` may be null (not owned).
  bool Setup(const GrmManager* grm_manager, const TextnormParams& params,
             const std::string& language, const std::string& region,
             const WordLookup* lexicon);

  // Verbalizes every token. False when a token could not be verbalized (its
  // ERROR record written, the other tokens verbalized all the same).
  bool Apply(Utterance* utterance, bool diagnostics) const override;

  bool VerbalizeToken(Token* token, Utterance* utterance,
                      LinguisticStructureHelper* helper,
                      TextnormDiagnostics* diagnostics) const;
  // The token's words through the rule cascade into *output. ERROR record
  // and false when a rule does not accept it. An output past the bound of a
  // rewrite of the markup is named after the rule that made it, with one
  // record for the piece of text the token came from (*recorded, when not
  // null, tells whether that record was written, by this token or an
  // earlier one).
  bool VerbalizeInFst(const Token& token, std::string* output,
                      TextnormDiagnostics* diagnostics,
                      bool* recorded = nullptr) const;
  bool DuplicateSemioticValue(Token* token, std::string* class_name) const;
  Word* AddWordsFromOutput(const std::string& output,
                           LinguisticStructureHelper* helper, Token* token,
                           TextnormDiagnostics* diagnostics) const;
  void ParseWordPiece(const std::string& piece, Word* word) const;
  void SetWordFromLexicon(const std::string& text, const std::string& variant,
                          Word* word) const;
  bool SplitGermanStreetName(LinguisticStructureHelper* helper, Token* token,
                             TextnormDiagnostics* diagnostics) const;

  // Word building: a new word of the structure for `token` (a token of the
  // same structure, whose child links are extended).
  Word* AddWordForToken(const std::string& spelling,
                        LinguisticStructureHelper* helper, Token* token) const;
  Word* AddWord(Word::Type type, LinguisticStructureHelper* helper,
                Token* token) const;
  Word* AddPause(LinguisticStructureHelper* helper, Token* token,
                 TextnormDiagnostics* diagnostics, float duration) const;
  Word* AddPauseOfLength(Token::PauseLength length,
                         LinguisticStructureHelper* helper, Token* token,
                         TextnormDiagnostics* diagnostics) const;
  Word* AddPauseByName(const std::string& name,
                       LinguisticStructureHelper* helper, Token* token,
                       TextnormDiagnostics* diagnostics) const;

  bool IsPauseProhibited(const Utterance& utterance, const Token& token) const;
  static void ApplySentenceStyle(Utterance* utterance);
  static void CopySayProminence(const Sentence& sentence,
                                LinguisticStructureHelper* helper);

  const std::string& default_variant() const { return default_variant_; }
  uint32 number_factorization_flags() const {
    return number_factorization_flags_;
  }
  const std::vector<FstRule>& rules() const { return rules_; }
  const std::vector<TextnormParams::Pause>& pauses() const { return pauses_; }

 private:
  float PauseOfLength(Token::PauseLength length) const;
  float PauseByName(const std::string& name) const;
  void SetVariant(const std::string& id, const std::string& variant,
                  Word* word) const;
  void Record(TextnormDiagnostics* diagnostics, const std::string& before,
              const Word& word) const;

  std::string language_;
  std::string variant_prefix_;
  std::string default_variant_;
  uint32 number_factorization_flags_ = 0;
  std::vector<FstRule> rules_;
  std::vector<TextnormParams::Pause> pauses_;
  std::set<std::string> duplicated_message_types_;
  const WordLookup* lexicon_ = nullptr;  // not owned
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_BASE_VERBALIZE_GRM_H_
