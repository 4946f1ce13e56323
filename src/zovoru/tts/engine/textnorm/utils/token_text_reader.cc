/*
 * Parses printed token text straight off an FST, arc by arc, into protobuf messages. Advance moves
 * the cursor and books the input label into consumed_ or position_; Unread undoes one such move,
 * which gives the label and value readers one character of lookahead. ParseFields alternates
 * labels and values, calls itself for nested messages and hands scalars to SetField. These readers
 * share one cursor, so each must stop where the next expects it: after a label, at the value or
 * the opening brace.
 */
#include "zovoru/tts/engine/textnorm/utils/token_text_reader.h"

#include "strings/numbers.h"
#include "zovoru/tts/engine/utterance/token_util.h"
// OpenFst after the engine's logging.
#include <fst/expanded-fst.h>

namespace zovoru {
namespace tts {

using google::protobuf::Descriptor;
using google::protobuf::EnumValueDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

namespace {

const int kMaxDepth = 64;

bool IsLabelCharacter(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

}  // namespace

// `fst` is dereferenced here and must not be null. A path without a cycle through n states has n -
// 1 arcs, so a limit of n steps never cuts it short. An FST without states starts at kNoStateId,
// and the first Advance returns false.
TokenTextReader::TokenTextReader(const fst::Fst<Arc>* fst,
                                 bool keep_prefix_on_retry)
    : fst_(fst),
      keep_prefix_on_retry_(keep_prefix_on_retry),
      state_(fst->Start()),
      previous_state_(fst->Start()),
      max_steps_(fst::CountStates(*fst)) {}

// The character goes to the front of consumed_ because it precedes whatever was read since, and
// position_ drops with it so that it still marks where consumed_ starts.
bool TokenTextReader::TakeLastCharacter(std::string* text,
                                        std::string* previous_text,
                                        int64* units) {
  if (text->empty()) return false;
  // The last UTF-8 character (a stray continuation byte counts alone).
  size_t start = text->size() - 1;
  // Steps back over at most three continuation bytes: in "café", 5 bytes long, start goes from 4
  // to 3 and both bytes of the last character move together.
  while (start > 0 && text->size() - start < 4 &&
         (static_cast<unsigned char>((*text)[start]) & 0xC0) == 0x80) {
    --start;
  }
  const std::string moved = text->substr(start);
  text->resize(start);
  if (text != previous_text) *previous_text = *text;
  consumed_.insert(0, moved);
  *units = TextPositionLength(moved);
  position_ -= *units;
  return true;
}

// On false the labels of the last arc taken are still in ilabel_ and olabel_, so callers must test
// the result before they look at olabel_.
bool TokenTextReader::Advance() {
  if (state_ == fst::kNoStateId || steps_ >= max_steps_) return false;
  fst::ArcIterator<fst::Fst<Arc>> arcs(*fst_, state_);
  if (arcs.Done()) return false;
  const Arc& arc = arcs.Value();
  ilabel_ = arc.ilabel;
  olabel_ = arc.olabel;
  if (ilabel_ != 0) {
    // A blank is one UTF-16 unit. Once consumed_ holds something, blanks are kept in it: from a
    // fresh start, the input " a b" gives position_ 1 and consumed_ "a b".
    if (IsTokenBlank(ilabel_) && consumed_.empty()) {
      ++position_;
    } else {
      consumed_.push_back(static_cast<char>(ilabel_));
    }
  }
  previous_state_ = state_;
  state_ = arc.nextstate;
  ++steps_;
  stepped_ = true;
  return true;
}

void TokenTextReader::Unread() {
  if (!stepped_) return;
  stepped_ = false;
  state_ = previous_state_;
  --steps_;
  if (ilabel_ != 0) {
    // Mirrors Advance: a label that was pushed leaves consumed_ non-empty, so a blank with
    // consumed_ empty moved position_. This holds only while consumed_ is not changed between the
    // two calls.
    if (IsTokenBlank(ilabel_) && consumed_.empty()) {
      --position_;
    } else if (!consumed_.empty()) {
      consumed_.pop_back();
    }
  }
}

void TokenTextReader::SkipSpaces() {
  while (Advance()) {
    if (olabel_ == 0 || olabel_ == ' ') continue;
    Unread();
    return;
  }
}

// In `name: "x"` the colon ends the label and the blank after it is skipped; in `date { ` the
// blank ends it and the brace stays next. A character that cannot start a label is given back and
// leaves the label empty, which also returns false.
bool TokenTextReader::ReadLabel(std::string* label) {
  label->clear();
  while (Advance()) {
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

// A bare value must be followed by a blank or a brace: running out of arcs fails the read even
// when characters were gathered.
bool TokenTextReader::ReadValue(std::string* value) {
  while (Advance()) {
    if (olabel_ == 0) continue;
    if (olabel_ == ' ') return true;
    // The brace belongs to the enclosing block, so it is given back for the next ReadLabel to
    // report.
    if (olabel_ == '}') {
      Unread();
      return true;
    }
    if (olabel_ == '"') return ReadQuoted(false, value);
    value->push_back(static_cast<char>(olabel_));
  }
  LOG(ERROR) << "Unexpected EOF while reading field";
  return false;
}

bool TokenTextReader::ReadQuoted(bool ignore_backslashes, std::string* value) {
  // A first pass without a closing quote runs to the end of the path, so all that Advance changes
  // is saved. Without steps_ the second pass could run out of steps.
  const StateId state = state_;
  const StateId previous_state = previous_state_;
  const int ilabel = ilabel_;
  const int olabel = olabel_;
  const int64 position = position_;
  const std::string consumed = consumed_;
  const int64 steps = steps_;
  const bool stepped = stepped_;
  const size_t start = value->size();
  bool escaped = false;
  while (Advance()) {
    if (olabel_ == 0) continue;
    if (!escaped && olabel_ == '\\') {
      escaped = !ignore_backslashes;
      continue;
    }
    if (!escaped && olabel_ == '"') return true;
    value->push_back(static_cast<char>(olabel_));
    escaped = false;
  }
  // The second pass ends here when there is no quote at all, which keeps the recursion to one
  // extra pass.
  if (ignore_backslashes) {
    LOG(ERROR) << "Unexpected EOF while reading field";
    return false;
  }
  // No closing quote that is not escaped: read again, taking backslashes
  // as plain characters to drop.
  OnQuotedRetry();
  // For the text `C:\" }` after an opening quote, the first pass takes \" as a quote character and
  // runs out; the second drops the backslash, closes at the quote and yields C: with the brace
  // still to be read.
  value->resize(keep_prefix_on_retry_ ? start : 0);
  state_ = state;
  previous_state_ = previous_state;
  ilabel_ = ilabel;
  olabel_ = olabel;
  position_ = position;
  consumed_ = consumed;
  steps_ = steps;
  stepped_ = stepped;
  return ReadQuoted(true, value);
}

bool TokenTextReader::ParseFields(bool top_level, Message* message) {
  if (depth_ >= kMaxDepth) {
    LOG(ERROR) << "Token text nested more than " << kMaxDepth << " deep";
    return false;
  }
  ++depth_;
  // Lowers depth_ on every return, failures included, so sibling blocks do not add up to the
  // limit.
  struct DepthGuard {
    int* depth;
    ~DepthGuard() { --*depth; }
  } guard{&depth_};

  const Descriptor* descriptor = message->GetDescriptor();
  const Reflection* reflection = message->GetReflection();
  std::vector<std::string> labels;
  std::string label;
  while (true) {
    if (!ReadLabel(&label)) {
      if (top_level) return ApplyFieldOrder(message, labels);
      LOG(ERROR) << "Failed to consume field label.";
      return false;
    }
    if (label == "}") return ApplyFieldOrder(message, labels);
    if (label == "field_order") {
      LOG(ERROR) << "field_order should not be specified in the input";
      return false;
    }
    const FieldDescriptor* field = descriptor->FindFieldByName(label);
    if (field == nullptr) {
      LOG(ERROR) << "Unknown field: [" << label << "]";
      return false;
    }
    // Recorded once per occurrence and before the value is read, so a repeated field is listed
    // several times and a value that fails to convert still leaves its label.
    labels.push_back(label);
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      Advance();  // the opening brace
      Message* child = field->is_repeated()
                           ? reflection->AddMessage(message, field)
                           : reflection->MutableMessage(message, field);
      if (!ParseFields(false, child)) return false;
    } else {
      std::string value;
      if (!ReadValue(&value)) return false;
      SetField(message, reflection, field, value);
    }
    SkipSpaces();
  }
}

// Runs when a block ends, so preserve_order may stand anywhere in it. For `hours: 5
// preserve_order: true` field_order becomes hours, preserve_order: the switch lists itself too.
bool TokenTextReader::ApplyFieldOrder(Message* message,
                                      const std::vector<std::string>& labels) {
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
  for (const std::string& label : labels) {
    reflection->AddString(message, field_order, label);
  }
  return true;
}

void TokenTextReader::SetField(Message* message, const Reflection* reflection,
                               const FieldDescriptor* field,
                               const std::string& value) {
  const bool repeated = field->is_repeated();
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
      int32 number;
      if (!safe_strto32_base(value, &number, 10)) {
        LOG(ERROR) << "Unable to convert string to int32.";
        return;
      }
      if (repeated) {
        reflection->AddInt32(message, field, number);
      } else {
        reflection->SetInt32(message, field, number);
      }
      return;
    }
    case FieldDescriptor::CPPTYPE_INT64: {
      int64 number;
      if (!safe_strto64_base(value, &number, 10)) {
        LOG(ERROR) << "Unable to convert string to int64.";
        return;
      }
      if (repeated) {
        reflection->AddInt64(message, field, number);
      } else {
        reflection->SetInt64(message, field, number);
      }
      return;
    }
    case FieldDescriptor::CPPTYPE_DOUBLE: {
      double number;
      if (!safe_strtod(value, &number)) {
        LOG(ERROR) << "Unable to convert string to double.";
        return;
      }
      if (repeated) {
        reflection->AddDouble(message, field, number);
      } else {
        reflection->SetDouble(message, field, number);
      }
      return;
    }
    case FieldDescriptor::CPPTYPE_FLOAT: {
      float number;
      if (!safe_strtof(value, &number)) {
        LOG(ERROR) << "Unable to convert string to float.";
        return;
      }
      if (repeated) {
        reflection->AddFloat(message, field, number);
      } else {
        reflection->SetFloat(message, field, number);
      }
      return;
    }
    // Any text but exactly "true" is stored as false without an error record, "1" and "True"
    // included.
    case FieldDescriptor::CPPTYPE_BOOL:
      if (repeated) {
        reflection->AddBool(message, field, value == "true");
      } else {
        reflection->SetBool(message, field, value == "true");
      }
      return;
    case FieldDescriptor::CPPTYPE_ENUM: {
      // Only the enumerations declared inside the message's own type, and
      // only a value of the field's own enumeration.
      const EnumValueDescriptor* enum_value =
          message->GetDescriptor()->FindEnumValueByName(value);
      if (enum_value == nullptr || enum_value->type() != field->enum_type()) {
        LOG(ERROR) << "Unknown enumeration value " << value;
        return;
      }
      if (repeated) {
        reflection->AddEnum(message, field, enum_value);
      } else {
        reflection->SetEnum(message, field, enum_value);
      }
      return;
    }
    case FieldDescriptor::CPPTYPE_STRING:
      if (repeated) {
        reflection->AddString(message, field, value);
      } else {
        reflection->SetString(message, field, value);
      }
      return;
    case FieldDescriptor::CPPTYPE_MESSAGE:
      LOG(ERROR) << "Can't set message fields with ProtobufParser::SetField.";
      return;
    // Unsigned integer fields land here, since only the signed types have a case.
    default:
      LOG(ERROR) << "Unknown field type " << field->cpp_type();
      return;
  }
}

void TokenTextReader::LogFullInput() {
  std::string text;
  StateId state = fst_->Start();
  for (int64 step = 0; state != fst::kNoStateId && step < max_steps_; ++step) {
    fst::ArcIterator<fst::Fst<Arc>> arcs(*fst_, state);
    if (arcs.Done()) break;
    if (arcs.Value().olabel != 0) {
      text.push_back(static_cast<char>(arcs.Value().olabel));
    }
    state = arcs.Value().nextstate;
  }
  // On a path without a cycle this state has no arcs, so the next Advance returns false and
  // reading stops.
  state_ = state;
  LOG(ERROR) << "Full input: [" << text << "]";
}

}  // namespace tts
}  // namespace zovoru
