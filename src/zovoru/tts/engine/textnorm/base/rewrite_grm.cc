#include "zovoru/tts/engine/textnorm/base/rewrite_grm.h"

#include <string>

#include "base/logging.h"
#include "strings/strip.h"
#include "zovoru/tts/engine/i18n/unicode_utils.h"
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"
#include "zovoru/tts/engine/textnorm/base/tokenize_and_classify_grm.h"
#include "zovoru/tts/engine/textnorm/utils/silent_characters.h"

namespace zovoru {
namespace tts {

bool RewriteGrm::Setup(const TextnormParams& params,
                       const GrmManager* grm_manager) {
  set_grm_manager(grm_manager);
  set_rule("REWRITE");
  normalize_to_nfc_ = params.normalize_to_nfc();
  return Init();
}

std::string RewriteGrm::RuleInput(const std::string& text,
                                  TextnormDiagnostics* diagnostics) const {
  // The rule reads UTF-8: bytes that are none would make it fail the whole
  // text. They are read as U+FFFD, which counts the same text positions.
  std::string input;
  ReplaceMalformedUtf8ForReader(text, name(), &input);
  if (normalize_to_nfc_) {
    // The text is kept as it is (identity conversion); a note records any
    // change the conversion made.
    std::string converted;
    const std::string valid = input;
    if (ToUtf8String(valid, &converted)) input = converted;
    if (diagnostics != nullptr && input != valid) {
      DiagnosticsLog(name(), diagnostics)
          .Append("Normalized [")
          .Append(text)
          .Append("] to [")
          .Append(input)
          .Append("]");
    }
  }
  return input;
}

std::string RewriteGrm::RewritePiece(const std::string& piece,
                                     TextnormDiagnostics* diagnostics) const {
  // A piece of nothing but blanks of any kind (a long run of them is cut
  // into such pieces) is no text for the rule: it is handed on at once, and
  // tokenization reads it as one blank.
  size_t blanks = 0;
  for (size_t blank = 0;
       blanks < piece.size() && (blank = BlankBytesAt(piece, blanks)) > 0;) {
    blanks += blank;
  }
  if (blanks == piece.size()) return piece;
  std::string part;
  if (!Rewrite("REWRITE", piece, &part, diagnostics)) return piece;
  return part;
}

uint32 RewriteGrm::StripLeadingSpace(std::string* text) {
  const size_t size = text->size();
  StripLeadingWhiteSpace(text);
  return static_cast<uint32>(size - text->size());
}

bool RewriteGrm::Apply(Utterance* utterance, bool diagnostics_on) const {
  return Apply(utterance, diagnostics_on, nullptr);
}

bool RewriteGrm::Apply(Utterance* utterance, bool diagnostics_on,
                       std::vector<uint32>* stripped_before) const {
  TextnormDiagnostics* diagnostics =
      GetTextnormDiagnostics(utterance, diagnostics_on);
  Sentence* sentence = utterance->mutable_sentence();
  if (stripped_before != nullptr) {
    stripped_before->assign(sentence->say_size(), 0);
  }
  for (int i = 0; i < sentence->say_size(); ++i) {
    Say& say = *sentence->mutable_say(i);
    if (!say.has_text()) continue;
    const std::string input = RuleInput(say.text(), diagnostics);
    std::string output;
    if (input.size() <= TokenizeAndClassifyGrm::kDefaultMaxPieceBytes) {
      if (!Rewrite("REWRITE", input, &output, diagnostics)) {
        say.set_text(input);
        continue;
      }
    } else {
      // A long text is rewritten piece by piece (cut after blanks, as the
      // tokenizer cuts it), so that the work grows with its length; a piece
      // that the rule rejects stays as it was.
      for (const auto& piece : TokenizeAndClassifyGrm::BytePieces(
               input, TokenizeAndClassifyGrm::kDefaultMaxPieceBytes)) {
        output += RewritePiece(
            input.substr(piece.first, piece.second - piece.first), diagnostics);
      }
    }
    const uint32 stripped = StripLeadingSpace(&output);
    if (stripped_before != nullptr) (*stripped_before)[i] = stripped;
    StripTrailingWhiteSpace(&output);
    say.set_text(output);
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
