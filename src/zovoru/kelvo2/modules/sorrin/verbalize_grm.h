// The verbalization step of the Sorrin front end: appends the word level
// below the token level of a Kelvo2 utterance.
//
// Tokens that name their word become one word each; punctuation becomes
// silence words ("sil") carrying pause lengths; a semiotic-class token is
// written in the token-string syntax, rewritten by the verbalization rules
// of the grammar into word texts, and each word text becomes a word resolved
// against the lexicon. Words link to their token, tokens to their words.
//
// The pauses are the configured ones, or 0.05 s short, 0.08 s medium and
// 0.19 s long; the pause lengths of the textnorm parameters that the
// pipeline's verbalizer honours are not used here.
//
//   VerbalizeGrm verbalizer;
//   if (!verbalizer.Setup(grammar, false, params, &phonology, lexicon)) ...;
//   verbalizer.Run(&utterance);
#ifndef ZOVORU_KELVO2_MODULES_SORRIN_VERBALIZE_GRM_H_
#define ZOVORU_KELVO2_MODULES_SORRIN_VERBALIZE_GRM_H_

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "zovoru/kelvo2/arch/utterance.h"
#include "zovoru/kelvo2/modules/sorrin/grm_algorithm.h"
#include "zovoru/tts/engine/phonology/base/lexical_word.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_params.pb.h"

namespace zovoru {
namespace kelvo {

class VerbalizeGrm : public GrmAlgorithm {
 public:
  VerbalizeGrm() = default;
  ~VerbalizeGrm() override = default;

  // Attaches the grammar (owned unless `borrowed`), which must hold "ALL",
  // and takes the rules, pauses, number factorizations and duplicated types
  // of `params`. `phonology` and `lexicon` (may be null) are not owned.
  bool Setup(tts::GrmManager* grammar, bool borrowed,
             const tts::TextnormParams& params, const tts::Phonology* phonology,
             const tts::Lexicon* lexicon);
  // Appends the words of every token; tokens that cannot be verbalized are
  // logged and skipped. Always true.
  bool Run(Utterance* utterance) override;

 private:
  void ApplySentenceStyle(Utterance* utterance) const;
  std::string VerbalizeToken(const Token& token) const;
  bool DuplicateClassRecord(Token* token, std::string* name) const;
  void AddVerbalizedWords(Utterance* utterance, int token,
                          const std::string& text) const;
  void ResolveWordText(const std::string& piece, Word* word) const;
  void ResolveWordId(const std::string& text, const std::string& variant,
                     Word* word) const;
  void ApplyVariant(const tts::LexicalWord& lexical, const std::string& variant,
                    Word* word) const;
  Word* NewWord(Utterance* utterance, int token,
                const std::string& spelling) const;
  Word* AddTokenWord(Utterance* utterance, int token, Word::Type type) const;
  void AddPause(Utterance* utterance, int token, float duration) const;
  void AddPauseOfLength(Utterance* utterance, int token,
                        Token::PauseLength length) const;
  void AddNamedPause(Utterance* utterance, int token,
                     const std::string& name) const;

  std::string default_variant_;
  std::string variant_prefix_;
  int32_t number_factorization_ = 0;
  std::vector<tts::FstRule> rules_;
  std::vector<tts::TextnormParams_Pause> pauses_;
  std::set<std::string> duplicated_types_;
  const tts::Lexicon* lexicon_ = nullptr;
  const tts::Phonology* phonology_ = nullptr;
};

// Classifies a word by its spelling: one lexicon word makes it a WORD with
// that id, more a HOMOGRAPH, none an EXL.
void ClassifyWordBySpelling(const tts::Lexicon* lexicon, Word* word);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO2_MODULES_SORRIN_VERBALIZE_GRM_H_
