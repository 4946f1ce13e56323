// The rewrite step: replaces the text of every say element of the
// utterance's sentence by the output of the voice's "REWRITE" rule, before
// tokenization. A text that the rule rejects stays as it was.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_BASE_REWRITE_GRM_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_BASE_REWRITE_GRM_H_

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
  // output stripped). A text longer than the tokenizer's piece size is
  // rewritten in the tokenizer's pieces (TokenizeAndClassifyGrm::TextPieces),
  // one application each, and stays as it was when any piece is rejected.
  // Always true.
  bool Apply(Utterance* utterance, bool diagnostics) const override;

 private:
  bool normalize_to_nfc_ = false;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_BASE_REWRITE_GRM_H_
