#include "zovoru/kelvo2/modules/sorrin/utils/protobuf_parser.h"

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/tts/engine/textnorm/utils/protobuf_parser.h"
#include "zovoru/tts/engine/utterance/token_util.h"
// OpenFst after the engine's logging.
#include <fst/expanded-fst.h>

namespace zovoru {
namespace kelvo {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

namespace {

const int kMaxDepth = 64;

bool IsLabelCharacter(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The length of the last UTF-8 character of a non-empty text (a stray
// continuation byte counts alone).
size_t LastCharacterLength(const std::string& text) {
  size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 &&
         (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  return text.size() - start;
}

}  // namespace

ProtobufParser::ProtobufParser(const fst::Fst<Arc>* fst)
    : fst_(fst),
      state_(fst->Start()),
      prev_state_(fst->Start()),
      max_steps_(fst::CountStates(*fst)) {}

bool ProtobufParser::NextArc() {
  if (state_ == fst::kNoStateId || steps_ >= max_steps_) return false;
  fst::ArcIterator<fst::Fst<Arc>> arcs(*fst_, state_);
  if (arcs.Done()) return false;
  const Arc& arc = arcs.Value();
  ilabel_ = arc.ilabel;
  olabel_ = arc.olabel;
  if (ilabel_ != 0) {
    if (ilabel_ == ' ' && text_.empty()) {
      ++position_;
    } else {
      text_.push_back(static_cast<char>(ilabel_));
    }
  }
  prev_state_ = state_;
  state_ = arc.nextstate;
  ++steps_;
  stepped_ = true;
  return true;
}

void ProtobufParser::Unread() {
  if (!stepped_) return;  // only the last step can be taken back
  stepped_ = false;
  state_ = prev_state_;
  --steps_;
  if (ilabel_ != 0) {
    if (ilabel_ == ' ' && text_.empty()) {
      --position_;
    } else if (!text_.empty()) {
      text_.pop_back();
    }
  }
}

void ProtobufParser::SkipSpaces() {
  while (NextArc()) {
    if (olabel_ == 0 || olabel_ == ' ') continue;
    Unread();
    return;
  }
}

bool ProtobufParser::ReadLabel(std::string* label) {
  label->clear();
  while (NextArc()) {
    if (olabel_ == 0) continue;
    if (olabel_ == ' ' && label->empty()) continue;
    if (IsLabelCharacter(olabel_)) {
      label->push_back(static_cast<char>(olabel_));
      continue;
    }
    if (olabel_ == ' ' || olabel_ == ':') break;
    if (olabel_ == '}' && label->empty()) {
      *label = "}";
      break;
    }
    Unread();
    break;
  }
  SkipSpaces();
  return !label->empty();
}

bool ProtobufParser::ReadValue(std::string* value) {
  while (NextArc()) {
    if (olabel_ == 0) continue;
    if (olabel_ == ' ') return true;
    if (olabel_ == '}') {
      Unread();
      return true;
    }
    if (olabel_ == '"') return ReadQuotedValue(false, value);
    value->push_back(static_cast<char>(olabel_));
  }
  LOG(ERROR) << "Unexpected EOF while reading field";
  return false;
}

bool ProtobufParser::ReadQuotedValue(bool ignore_backslashes,
                                     std::string* value) {
  const StateId state = state_;
  const StateId prev_state = prev_state_;
  const int32_t ilabel = ilabel_;
  const int32_t olabel = olabel_;
  const int64_t position = position_;
  const std::string text = text_;
  const int64_t steps = steps_;
  const bool stepped = stepped_;
  const size_t start = value->size();
  bool escaped = false;
  while (NextArc()) {
    if (olabel_ == 0) continue;
    if (!escaped && olabel_ == '\\') {
      escaped = !ignore_backslashes;
      continue;
    }
    if (!escaped && olabel_ == '"') return true;
    value->push_back(static_cast<char>(olabel_));
    escaped = false;
  }
  if (ignore_backslashes) {
    LOG(ERROR) << "Unexpected EOF while reading field";
    return false;
  }
  LogWarn("Failure reading field; will try ignoring backslashes.");
  value->resize(start);
  state_ = state;
  prev_state_ = prev_state;
  ilabel_ = ilabel;
  olabel_ = olabel;
  position_ = position;
  text_ = text;
  steps_ = steps;
  stepped_ = stepped;
  return ReadQuotedValue(true, value);
}

bool ProtobufParser::ParseFields(Message* message, bool top_level) {
  if (depth_ >= kMaxDepth) {
    LOG(ERROR) << "Token text nested more than " << kMaxDepth << " deep";
    return false;
  }
  ++depth_;
  struct DepthGuard {
    int* depth;
    ~DepthGuard() { --*depth; }
  } guard{&depth_};

  const Descriptor* descriptor = message->GetDescriptor();
  const Reflection* reflection = message->GetReflection();
  std::vector<std::string> order;
  std::string label;
  while (true) {
    if (!ReadLabel(&label)) {
      if (top_level) return FinishMessage(message, order);
      LOG(ERROR) << "Failed to consume field label.";
      return false;
    }
    if (label == "}") return FinishMessage(message, order);
    if (label == "field_order") {
      LOG(ERROR) << "field_order should not be specified in the input";
      return false;
    }
    const FieldDescriptor* field = descriptor->FindFieldByName(label);
    if (field == nullptr) {
      LOG(ERROR) << "Unknown field: [" << label << "]";
      return false;
    }
    order.push_back(label);
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      NextArc();  // the opening brace
      Message* child = field->is_repeated()
                           ? reflection->AddMessage(message, field)
                           : reflection->MutableMessage(message, field);
      if (!ParseFields(child, false)) return false;
    } else {
      std::string value;
      if (!ReadValue(&value)) return false;
      SetField(message, reflection, field, value);
    }
    SkipSpaces();
  }
}

bool ProtobufParser::FinishMessage(Message* message,
                                   const std::vector<std::string>& order) {
  const Descriptor* descriptor = message->GetDescriptor();
  const Reflection* reflection = message->GetReflection();
  const FieldDescriptor* preserve_order =
      descriptor->FindFieldByName("preserve_order");
  if (preserve_order == nullptr || preserve_order->is_repeated() ||
      preserve_order->cpp_type() != FieldDescriptor::CPPTYPE_BOOL ||
      !reflection->GetBool(*message, preserve_order)) {
    return true;
  }
  const FieldDescriptor* field_order =
      descriptor->FindFieldByName("field_order");
  if (field_order == nullptr || !field_order->is_repeated() ||
      field_order->cpp_type() != FieldDescriptor::CPPTYPE_STRING) {
    LOG(ERROR)
        << "preserve_order requested but no field_order repeated string fields";
    return false;
  }
  for (const std::string& label : order) {
    reflection->AddString(message, field_order, label);
  }
  return true;
}

void ProtobufParser::SetField(Message* message, const Reflection* reflection,
                              const FieldDescriptor* field,
                              const std::string& value) {
  // The value conversions are those of the pipeline's token reader.
  tts::ProtobufParser::SetField(message, reflection, field, value);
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
    NextArc();  // the opening brace
    Token* token = utterance->AddToken();
    if (!ParseFields(token, false)) {
      LogFullInput();
      return false;
    }
    FinishToken(token, classify_unnamed);
  }
}

bool ProtobufParser::ParseMessage(Message* message) {
  return ParseFields(message, true);
}

void ProtobufParser::JoinAdjacent(Utterance* utterance) {
  if (last_end_ < 0 || last_end_ != position_ - 1) return;
  const int count = utterance->uttp_.tokens_size();
  if (count == 0) return;
  Token* last = utterance->mutable_token(count - 1);
  std::string* source =
      last->name() == prev_text_ ? last->mutable_name() : &prev_text_;
  if (source->empty()) return;
  const size_t length = LastCharacterLength(*source);
  const std::string moved = source->substr(source->size() - length);
  source->resize(source->size() - length);
  if (source != &prev_text_) prev_text_ = *source;
  text_.insert(0, moved);
  const int64_t units = tts::TextPositionLength(moved);
  // The earlier token keeps at least its start.
  const int64_t end = static_cast<int64_t>(last->end_index()) - units;
  last->set_end_index(static_cast<uint32_t>(
      end >= static_cast<int64_t>(last->start_index()) ? end
                                                       : last->start_index()));
  position_ -= units;
  last_end_ = last->end_index();
}

void ProtobufParser::FinishToken(Token* token, bool classify_unnamed) {
  int64_t width = tts::TextPositionLength(text_);
  const int64_t next_position = position_ + width;
  size_t kept = text_.size();
  while (kept > 0 && text_[kept - 1] == ' ') --kept;
  width -= static_cast<int64_t>(text_.size() - kept);
  text_.resize(kept);
  token->set_start_index(static_cast<uint32_t>(position_));
  // A token that covers no text ends where it starts (an unsigned end one
  // before the start would wrap at position 0).
  token->set_end_index(
      static_cast<uint32_t>(width > 0 ? position_ + width - 1 : position_));
  last_end_ = position_ + (width > 0 ? width - 1 : 0);
  if (!token->has_name()) {
    token->set_name(text_);
    if (classify_unnamed) token->set_type(Token::SEMIOTIC_CLASS);
  }
  position_ = next_position;
  prev_text_ = text_;
  text_.clear();
}

void ProtobufParser::LogFullInput() {
  std::string text;
  StateId state = fst_->Start();
  for (int64_t step = 0; state != fst::kNoStateId && step < max_steps_;
       ++step) {
    fst::ArcIterator<fst::Fst<Arc>> arcs(*fst_, state);
    if (arcs.Done()) break;
    if (arcs.Value().olabel != 0) {
      text.push_back(static_cast<char>(arcs.Value().olabel));
    }
    state = arcs.Value().nextstate;
  }
  state_ = state;
  LOG(ERROR) << "Full input: [" << text << "]";
}

}  // namespace kelvo
}  // namespace zovoru
