#include "zovoru/tts/engine/textnorm/base/rewrite_grm.h"

#include <string>

#include "strings/strip.h"
#include "zovoru/tts/engine/i18n/unicode_utils.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"
#include "zovoru/tts/engine/textnorm/base/tokenize_and_classify_grm.h"

namespace zovoru {
namespace tts {

bool RewriteGrm::Setup(const TextnormParams& params,
                       const GrmManager* grm_manager) {
  set_grm_manager(grm_manager);
  set_rule("REWRITE");
  normalize_to_nfc_ = params.normalize_to_nfc();
  return Init();
}

bool RewriteGrm::Apply(Utterance* utterance, bool diagnostics_on) const {
  TextnormDiagnostics* diagnostics =
      GetTextnormDiagnostics(utterance, diagnostics_on);
  Sentence* sentence = utterance->mutable_sentence();
  for (Say& say : *sentence->mutable_say()) {
    if (!say.has_text()) continue;
    std::string input = say.text();
    if (normalize_to_nfc_) {
      // The text is kept as it is (identity conversion); a note records any
      // change the conversion made.
      std::string converted;
      if (ToUtf8String(say.text(), &converted)) input = converted;
      if (diagnostics != nullptr && input != say.text()) {
        DiagnosticsLog(name(), diagnostics)
            .Append("Normalized [")
            .Append(say.text())
            .Append("] to [")
            .Append(input)
            .Append("]");
      }
    }
    std::string output;
    bool rewritten = true;
    if (input.size() <= TokenizeAndClassifyGrm::kDefaultMaxPieceBytes) {
      rewritten = Rewrite("REWRITE", input, &output, diagnostics);
    } else {
      // A long text is rewritten piece by piece (cut after blanks, as the
      // tokenizer cuts it), so that the work grows with its length; it stays
      // as it was when the rule rejects any piece.
      for (const auto& piece : TokenizeAndClassifyGrm::TextPieces(
               input, TokenizeAndClassifyGrm::kDefaultMaxPieceBytes)) {
        std::string part;
        if (!Rewrite("REWRITE",
                     input.substr(piece.first, piece.second - piece.first),
                     &part, diagnostics)) {
          rewritten = false;
          break;
        }
        output += part;
      }
    }
    if (rewritten) {
      StripWhiteSpace(&output);
      say.set_text(output);
    }
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
