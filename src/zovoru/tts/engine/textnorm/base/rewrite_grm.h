// The rewrite step: replaces the text of every say element of the
// utterance's sentence by the output of the voice's "REWRITE" rule, before
// tokenization. A text that the rule rejects stays as it was.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_BASE_REWRITE_GRM_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_BASE_REWRITE_GRM_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_algorithm.h"
#include "zovoru/tts/engine/textnorm/base/textnorm_params.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

class RewriteGrm : public GrmAlgorithm {
 public:
  RewriteGrm() : GrmAlgorithm("rewrite_grm") {}
  ~RewriteGrm() override = default;

  // Takes the grammar and the NFC switch of `params`, requires "REWRITE".
  // False (with Init's ERROR record) without a grammar or without the rule.
  virtual bool Setup(const TextnormParams& params,
                     const GrmManager* grm_manager);

  // Rewrites each say text (leading and trailing ASCII white space of the
  // output stripped); a text that the rule rejects stays as it was. A text
  // longer than the tokenizer's piece size is rewritten in the tokenizer's
  // pieces (TokenizeAndClassifyGrm::BytePieces), one application each
  // (RewritePiece), the outputs joined. Always true.
  bool Apply(Utterance* utterance, bool diagnostics) const override;
  // The same; *stripped_before (when not null) receives for each say of the
  // sentence, in order, the text positions stripped off the front of its
  // output (0 for a say that is not rewritten), which the tokens of its text
  // must be moved by to count in the text as it was given.
  bool Apply(Utterance* utterance, bool diagnostics,
             std::vector<uint32>* stripped_before) const;

  // Strips the leading ASCII white space off *text and returns the text
  // positions it took (one per byte: the characters are ASCII).
  static uint32 StripLeadingSpace(std::string* text);

  // A say text as the rule reads it: malformed UTF-8 read as U+FFFD (with a
  // ERROR record; the text positions stay the same), then its NFC form
  // when the parameters ask for it (a diagnostics note records a change).
  std::string RuleInput(const std::string& text,
                        TextnormDiagnostics* diagnostics) const;
  // The rule's output for one piece of a long text; the piece itself when
  // the rule rejects it.
  std::string RewritePiece(const std::string& piece,
                           TextnormDiagnostics* diagnostics) const;

 private:
  bool normalize_to_nfc_ = false;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_BASE_REWRITE_GRM_H_
