// The first Sorrin step: turns the say elements of the input sentence of a
// Kelvo2 utterance into its token level.
//
// Text is composed with a cascade of grammar transducers (the best path of
// each stage feeds the next); the last stage prints a token string that the
// token-string parser turns into tokens. Say elements that the markup
// already resolved (word ids, word sequences, pauses, semiotic content)
// become tokens directly. New tokens are classified against the lexicon, and
// two boundary tokens frame the sentence.
//
//   TokenizeAndClassifyGrm tokenizer;
//   if (!tokenizer.Setup(grammar, /*borrowed=*/false, params, definitions,
//                        &locale, lexicon)) ...;
//   if (!tokenizer.Run(&utterance)) ...;   // logged
#ifndef ZOVORU_KELVO2_MODULES_SORRIN_TOKENIZE_AND_CLASSIFY_GRM_H_
#define ZOVORU_KELVO2_MODULES_SORRIN_TOKENIZE_AND_CLASSIFY_GRM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "i18n/utf8/case_conversion.h"
#include "zovoru/kelvo2/arch/utterance.h"
#include "zovoru/kelvo2/modules/sorrin/fst_module.h"
#include "zovoru/kelvo2/modules/sorrin/grm_algorithm.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/phonology/base/phonology_defs.pb.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_params.pb.h"

namespace zovoru {
namespace kelvo {

class TokenizeAndClassifyGrm : public GrmAlgorithm {
 public:
  TokenizeAndClassifyGrm() = default;
  ~TokenizeAndClassifyGrm() override = default;

  // Attaches the grammar (owned unless `borrowed`), requires
  // "TOKENIZE_AND_CLASSIFY" and loads the cascade: the params' tokenization
  // rules in order, or that one rule. `locale` and `lexicon` are not owned.
  bool Setup(tts::GrmManager* grammar, bool borrowed,
             const tts::TextnormParams& params,
             const tts::PhonologyDefinitions& definitions,
             const LanguageLocale* locale, const tts::Lexicon* lexicon);
  // The same over a shared phonology record (not copied; not null).
  bool Setup(tts::GrmManager* grammar, bool borrowed,
             const tts::TextnormParams& params,
             std::shared_ptr<const tts::PhonologyDefinitions> definitions,
             const LanguageLocale* locale, const tts::Lexicon* lexicon);
  // Appends the tokens of the input sentence, framed by boundary tokens.
  bool Run(Utterance* utterance) override;
  // Runs the cascade over one text and appends the tokens it yields. A
  // text is read in the pieces that the engine's tokenizer cuts it into
  // (tts::TokenizeAndClassifyGrm::TextPieces, pieces of at most
  // kMaxPieceBytes), each within a budget of work of its own
  // (text_work_budget.h; a text read whole works within the budget current
  // on the thread, or a fresh one); a piece that spends its budget is left
  // out, after the one record of the operation that spent it.
  virtual bool Tokenize(Utterance* utterance, const std::string& text);

  static constexpr size_t kMaxPieceBytes = 512;

 private:
  bool LoadFst(const std::string& name);
  // The cascade over one piece whose tokens start at text position `offset`.
  bool TokenizePiece(Utterance* utterance, const std::string& text,
                     uint32_t offset);
  // Whether a piece that failed is left out: it spent its budget.
  static bool LeftOut(const tts::TextWorkBudget& budget);
  bool ProcessSay(Utterance* utterance, const tts::Say& say, int index);
  bool AddMarkupWord(const std::string& id, const std::string& variant,
                     Utterance* utterance);
  void ClassifyNewTokens(int first, Utterance* utterance) const;
  void ResolveStressedSpellings(Utterance* utterance) const;
  static void AddBoundaryToken(Utterance* utterance);

  const tts::Lexicon* lexicon_ = nullptr;
  const LanguageLocale* locale_ = nullptr;
  // The cascade in order (owned by the grammar manager), and which of them
  // are look-ahead transducers.
  std::vector<const fst::Fst<fst::StdArc>*> fsts_;
  std::vector<bool> lookahead_;
  std::vector<std::string> loaded_names_;
  // Never null.
  std::shared_ptr<const tts::PhonologyDefinitions> phonology_definitions_ =
      std::make_shared<const tts::PhonologyDefinitions>();
};

// Classifies a token by its lower-cased name: one lexicon word makes it a
// WORD with that id, none an EXL, more a HOMOGRAPH. Sets its spelling.
void ClassifyTokenBySpelling(const tts::Lexicon* lexicon,
                             const LanguageLocale* locale, Token* token);

// The module "tokenize_and_classify_sorrin": the grammar archive of the
// project entry "tokenize_and_classify" and the textnorm parameters of
// "engine_config" or "textnorm_params".
class TokenizeAndClassifyGrmModule : public FstModule {
 public:
  explicit TokenizeAndClassifyGrmModule(TTSSystem* system)
      : FstModule(system) {}
  bool Setup(ProjectFile* project) override;
  bool Run(Utterance* utterance) override;
  using FstModule::Run;

 private:
  TokenizeAndClassifyGrm tokenizer_;
  std::unique_ptr<LanguageLocale> locale_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO2_MODULES_SORRIN_TOKENIZE_AND_CLASSIFY_GRM_H_
