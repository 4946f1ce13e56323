#include "zovoru/kelvo2/modules/sorrin/utils/protobuf_parser.h"

#include <algorithm>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/tts/engine/utterance/token_util.h"

namespace zovoru {
namespace kelvo {

using google::protobuf::Message;

ProtobufParser::ProtobufParser(const fst::Fst<Arc>* fst)
    : TokenTextReader(fst, /*keep_prefix_on_retry=*/true) {}

void ProtobufParser::OnQuotedRetry() {
  LogWarn("Failure reading field; will try ignoring backslashes.");
}

bool ProtobufParser::Parse(Utterance* utterance, bool classify_unnamed,
                           bool join_adjacent) {
  std::string label;
  while (true) {
    if (!ReadLabel(&label)) return true;
    if (label != "tokens") {
      LOG(ERROR) << "Unknown top-level label [" << label << "]";
      LogFullInput();
      return false;
    }
    if (join_adjacent) JoinAdjacent(utterance);
    Advance();  // the opening brace
    Token* token = utterance->AddToken();
    if (!ParseFields(false, token)) {
      LogFullInput();
      return false;
    }
    FinishToken(token, classify_unnamed);
  }
}

bool ProtobufParser::ParseMessage(Message* message) {
  return ParseFields(true, message);
}

void ProtobufParser::JoinAdjacent(Utterance* utterance) {
  if (!finished_token_ || last_end_ != position_ - 1) return;
  const int count = utterance->uttp_.tokens_size();
  if (count == 0) return;
  Token* last = utterance->mutable_token(count - 1);
  std::string* source =
      last->name() == prev_text_ ? last->mutable_name() : &prev_text_;
  int64 units = 0;
  if (!TakeLastCharacter(source, &prev_text_, &units)) return;
  // A token left with no text ends one before its start, like any token
  // that covers nothing.
  const int64_t start = last->start_index();
  last_end_ = std::max<int64_t>(last_end_ - units, start - 1);
  last->set_end_index(static_cast<uint32_t>(last_end_));
}

void ProtobufParser::FinishToken(Token* token, bool classify_unnamed) {
  int64_t width = tts::TextPositionLength(consumed_);
  const int64_t next_position = position_ + width;
  size_t kept = consumed_.size();
  while (kept > 0 && consumed_[kept - 1] == ' ') --kept;
  width -= static_cast<int64_t>(consumed_.size() - kept);
  consumed_.resize(kept);
  token->set_start_index(static_cast<uint32_t>(position_));
  // Both ends are inclusive: a token that covers no text ends one before
  // its start (4294967295 at position 0), so that end - start + 1 is the
  // length of every span.
  last_end_ = position_ + std::max<int64_t>(width, 0) - 1;
  token->set_end_index(static_cast<uint32_t>(last_end_));
  finished_token_ = true;
  if (!token->has_name()) {
    token->set_name(consumed_);
    if (classify_unnamed) token->set_type(Token::SEMIOTIC_CLASS);
  }
  position_ = next_position;
  prev_text_ = consumed_;
  consumed_.clear();
}

}  // namespace kelvo
}  // namespace zovoru
