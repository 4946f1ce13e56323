// Turns the say elements of an utterance's sentence into its tokens. Say
// elements with text (or with a text and its reading) are gathered into
// input records and handed to Tokenize; say elements with words, a word
// sequence, a pause or semiotic content become tokens directly. Break
// tokens (PUNCT, empty name, phrase break) open and close the sentence.
//
// This class's Tokenize runs every input text through the grammar rule
// "TOKENIZE" and parses the printed tokens back into the utterance; the
// Japanese tokenizer replaces it by morphological analysis.
//
//   TokenizerGrm tokenizer;
//   if (!tokenizer.Setup(&grammar)) ...;  // needs the rule TOKENIZE
//   tokenizer.Apply(&utterance, /*diagnostics=*/false);
//
// After Setup the object is only read and may serve several pipelines.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_TOKENIZER_TOKENIZER_GRM_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_TOKENIZER_TOKENIZER_GRM_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/textnorm/base/textnorm_algorithm.h"
#include "zovoru/tts/engine/textnorm/japanese/tokenizer/japanese_tokenizer_yarlo.pb.h"

namespace zovoru {
namespace tts {

class TokenizerGrm : public GrmAlgorithm {
 public:
  TokenizerGrm() : TokenizerGrm("tokenizer_grm") {}
  explicit TokenizerGrm(const std::string& name) : GrmAlgorithm(name) {}
  ~TokenizerGrm() override = default;

  // Requires the rule "TOKENIZE" in the grammar (ERROR record and false).
  bool Setup(const GrmManager* grm_manager);

  // Appends the sentence's tokens between two break tokens. In reading mode
  // (some say has `verbal_info`) consecutive text says go to Tokenize
  // together; otherwise each goes alone. False when a say fails; the tokens
  // made until then stay and no closing break is added.
  bool Apply(Utterance* utterance, bool diagnostics) const override;

  // Appends the tokens of every input, in order.
  virtual bool Tokenize(const std::vector<japanese::InputText>& inputs,
                        Utterance* utterance,
                        TextnormDiagnostics* diagnostics) const;

 protected:
  static void AppendBreakToken(Utterance* utterance);

 private:
  // A say without text or reading: its words, word sequence, pause or
  // semiotic content as tokens whose parent is the say.
  bool ConvertSay(const Say& say, int index, Utterance* utterance,
                  TextnormDiagnostics* diagnostics) const;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_TOKENIZER_TOKENIZER_GRM_H_
