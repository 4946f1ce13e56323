/*
 * Turns the text a grammar printed along an FST path into tokens, taking their names and positions
 * from the text the path consumed. Parse reads a label, optionally shifts a character over from
 * the previous token, appends a new token, fills its fields and finishes it. FinishToken records
 * the end and text that the next FixAdjacentBoundary relies on, so the two must alternate in that
 * order.
 */
#include "zovoru/tts/engine/textnorm/utils/protobuf_parser.h"

#include <algorithm>

#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"
#include "zovoru/tts/engine/utterance/token_util.h"

namespace zovoru {
namespace tts {

using google::protobuf::Message;

ProtobufParser::ProtobufParser(const fst::Fst<Arc>* fst)
    : TokenTextReader(fst, /*keep_prefix_on_retry=*/false) {}

bool ProtobufParser::Parse(Utterance* utterance, bool set_type,
                           bool fix_boundaries) {
  if (fst_->Start() == fst::kNoStateId) {
    LOG(ERROR) << "Attempt to parse tokens from invalid state.";
    return false;
  }
  LinguisticStructureHelper helper(utterance);
  std::string label;
  while (true) {
    if (!ReadLabel(&label)) return true;
    if (label != "tokens") {
      LOG(ERROR) << "Unknown top-level label [" << label << "]";
      LogFullInput();
      return false;
    }
    // Must run before the new token is appended, since it takes the last token in the list to be
    // the previous one.
    if (fix_boundaries) FixAdjacentBoundary(utterance);
    Advance();  // the opening brace
    Token* token = helper.AppendTokenWithoutLinks();
    if (!ParseFields(false, token)) {
      LogFullInput();
      return false;
    }
    FinishToken(token, set_type);
  }
}

bool ProtobufParser::ParseMessage(Message* message) {
  if (fst_->Start() == fst::kNoStateId) {
    LOG(ERROR) << "Attempt to parse tokens from invalid state.";
    return false;
  }
  // True marks top-level fields, which end with the text and not at a closing brace.
  return ParseFields(true, message);
}

void ProtobufParser::FixAdjacentBoundary(Utterance* utterance) {
  // Ends are inclusive, so "abc" ending at 2 touches a token starting at 3; a blank between them
  // would break the equality.
  if (!finished_token_ || previous_token_end_ != position_ - 1) return;
  auto* tokens = utterance->mutable_linguistic()->mutable_tokens();
  if (tokens->empty()) return;
  Token* last = tokens->Mutable(tokens->size() - 1);
  // If the grammar printed a different name, that name stays as it is and the character comes from
  // the consumed text alone.
  std::string* text = last->name() == previous_token_text_
                          ? last->mutable_name()
                          : &previous_token_text_;
  int64 moved = 0;
  if (!TakeLastCharacter(text, &previous_token_text_, &moved)) return;
  // A token left with no text ends one before its start, like any token
  // that covers nothing.
  const int64 start = last->start_index();
  // Signed arithmetic lets a token that starts at 0 end at -1, which the cast then wraps to the
  // largest uint32.
  const int64 end = static_cast<int64>(last->end_index()) - moved;
  last->set_end_index(static_cast<uint32>(std::max(end, start - 1)));
}

void ProtobufParser::FinishToken(Token* token, bool set_type) {
  int64 width = TextPositionLength(consumed_);
  // Taken before trimming, so blanks after the token still move the next start. A text of nothing
  // but blanks is not trimmed.
  const int64 next_position = position_ + width;
  size_t kept = consumed_.size();
  while (kept > 0 && IsTokenBlank(consumed_[kept - 1])) --kept;
  if (kept > 0 && kept < consumed_.size()) {
    width -= consumed_.size() - kept;
    consumed_.resize(kept);
  }
  // A token that consumed nothing ends one position before its start.
  SetTextSpan(static_cast<uint32>(position_),
              static_cast<uint32>(width > 0 ? width : 0), token);
  previous_token_end_ = token->end_index();
  finished_token_ = true;
  if (!token->has_name()) {
    token->set_name(consumed_);
    if (set_type) token->set_type(Token::SEMIOTIC_CLASS);
  }
  position_ = next_position;
  previous_token_text_ = consumed_;
  consumed_.clear();
}

}  // namespace tts
}  // namespace zovoru
