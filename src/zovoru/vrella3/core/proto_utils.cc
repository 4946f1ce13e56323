/*
 * Moves protobuf messages between files, text and bytes, and checks by name that fields are set.
 * Both file readers go through ReadWithinBound, which reads the file and runs the reader's parse
 * callback under one memory bound. The binary reader first filters the bytes with
 * DropUnknownFields, whose recursive helper CopyKnownFields asks KeptAsUnknown about each record's
 * field and wire type. The writers format the whole message in memory before they touch the file,
 * so a message that cannot be formatted leaves the file alone. CheckRequiredFields follows each
 * path down through submessages by reflection.
 */
#include "zovoru/vrella3/core/proto_utils.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/wire_format_lite.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "strings/split.h"
#include "strings/strcat.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/compat/file/base/compat_file.h"
#include "zovoru/tts/engine/base/text_message_parse.h"

namespace vrella {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// The message of a failed read: the required fields that what was parsed
// misses (the first of them, and their number when there are more), then
// the parser's errors when there are any and they say more than that.
std::string ParseFailureDetail(const Message& message,
                               const std::string& parser_errors) {
  std::string detail = zovoru::tts::MissingFieldsList(message);
  // A text that is whole but for a required field can make the parser report just that, so the
  // equal account is dropped and the fault is not told twice.
  if (!parser_errors.empty() &&
      parser_errors != zovoru::tts::MissingFieldsDetail(message)) {
    if (!detail.empty()) detail += "; ";
    detail += parser_errors;
  }
  return detail;
}

Res CheckField(const Message& message, const std::string& name) {
  const FieldDescriptor* field_desc =
      message.GetDescriptor()->FindFieldByName(name);
  CHECK(field_desc != NULL) << "Field " << name << " not found";
  // Tested before HasField, which reflection allows on singular fields only. A repeated field is
  // therefore refused whether or not it has elements.
  if (field_desc->is_repeated()) {
    return Res(INITIALIZATION_ERROR,
               StrCat("Repeated field ", name, " canot be required"));
  }
  const Reflection* reflection = message.GetReflection();
  if (!reflection->HasField(message, field_desc)) {
    return Res(INITIALIZATION_ERROR,
               StrCat("Required field ", name, " is not set"));
  }
  // Presence is enough for the other types, so a number set to 0 passes. Bytes fields share this
  // C++ type and must be non-empty too.
  if (field_desc->cpp_type() == FieldDescriptor::CPPTYPE_STRING &&
      reflection->GetString(message, field_desc).empty()) {
    return Res(INITIALIZATION_ERROR,
               StrCat("Required field ", name, " cannot be an empty string"));
  }
  return Res();
}

// Checks one dot-separated path given as its non-empty components.
Res CheckFieldPath(const Message& message,
                   const std::vector<std::string>& components, size_t first) {
  // The last component gets the leaf checks; each earlier one must be a singular submessage to
  // step into. For "b.c", the call with first = 0 checks b and the next, with first = 1, checks c
  // inside it. The caller must pass at least one component.
  if (first + 1 == components.size()) {
    return CheckField(message, components[first]);
  }
  const std::string& name = components[first];
  const FieldDescriptor* field_desc =
      message.GetDescriptor()->FindFieldByName(name);
  CHECK(field_desc != NULL) << "No field " << name << " found";
  CHECK(field_desc->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE)
      << "Field " << name << " is not a sub message";
  CHECK(!field_desc->is_repeated())
      << "Field " << name << " is a repeated sub message";
  const Reflection* reflection = message.GetReflection();
  // Without this stop, GetMessage would return the default instance for an unset submessage, and
  // the error would blame a field inside it instead of this one.
  if (!reflection->HasField(message, field_desc)) {
    return Res(INITIALIZATION_ERROR,
               StrCat("Required field ", name, " is not set"));
  }
  return CheckFieldPath(reflection->GetMessage(message, field_desc), components,
                        first + 1);
}

}  // namespace

bool ParseTextProto(const std::string& text, Message* message,
                    std::string* errors) {
  // A short account whatever the text: a file of many entries that each
  // lack a field would otherwise list them all.
  return zovoru::tts::ParseTextMessage(text, message, errors);
}

void DiscardMessageContents(Message* message) {
  // New gives an empty message of the same type. After the swap it owns the old contents, which
  // are freed with it on return.
  std::unique_ptr<Message> empty(message->New());
  message->GetReflection()->Swap(message, empty.get());
}

const FieldDescriptor* FindFieldOrExtension(
    const google::protobuf::Descriptor* type, int number) {
  const FieldDescriptor* field = type->FindFieldByNumber(number);
  // A number outside the type's extension ranges cannot be an extension, so the pool is asked only
  // about numbers inside them.
  if (field != nullptr || !type->IsExtensionNumber(number)) return field;
  // The pool builds the extension's file the first time it is asked for.
  return zovoru::tts::FindExtensionBuilt([&] {
    return type->file()->pool()->FindExtensionByNumber(type, number);
  });
}

using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedInputStream;

bool KeptAsUnknown(const FieldDescriptor* field, int wire) {
  if (field == nullptr) return true;
  // This gives the wire type of a single element, even for a field declared packed. A repeated
  // int32 thus matches here as a varint, and its packed form is let through by the test below; a
  // singular int32 sent length-delimited is unknown.
  if (wire == WireFormatLite::WireTypeForFieldType(
                  static_cast<WireFormatLite::FieldType>(field->type()))) {
    return false;
  }
  return !(wire == WireFormatLite::WIRETYPE_LENGTH_DELIMITED &&
           field->is_repeated() && field->is_packable());
}

namespace {

// Writes seven bits a byte, lowest first, with the high bit set on all but the last: 300 becomes
// AC 02. The loop tests at its end so that zero still writes one byte.
void AppendVarint(uint64_t value, std::string* out) {
  do {
    out->push_back(
        static_cast<char>((value & 0x7f) | (value > 0x7f ? 0x80 : 0)));
    value >>= 7;
  } while (value != 0);
}

// Shifting makes the result independent of the host's byte order: 0x01020304 in 4 bytes gives 04
// 03 02 01.
void AppendLittleEndian(uint64_t value, int bytes, std::string* out) {
  for (int i = 0; i < bytes; ++i) {
    out->push_back(static_cast<char>(value >> (8 * i)));
  }
}

// The parser's own depth limit.
constexpr int kMaxDepth = 100;

// Copies the fields of one message of `type` up to the stream's limit or,
// for a group, up to its end tag `end_tag` (not copied), leaving out those
// the parser would keep as unknown.
bool CopyKnownFields(const google::protobuf::Descriptor* type,
                     CodedInputStream* in, int depth, uint32_t end_tag,
                     std::string* out) {
  // The outermost message is at depth 0, so 100 levels of nesting below it pass and the next one
  // fails the whole copy.
  if (depth > kMaxDepth) return false;
  while (true) {
    const uint32_t tag = in->ReadTag();
    // ReadTag gives 0 at the end of the message but also for a bad tag; ConsumedEntireMessage
    // tells them apart. Inside a group even a proper end of input is a failure, since the end tag
    // has not come.
    if (tag == 0) return end_tag == 0 && in->ConsumedEntireMessage();
    // Only a group gets here, because a zero end_tag is dealt with above. An end tag of another
    // number falls to the default case and fails.
    if (tag == end_tag) return true;
    const int number = static_cast<int>(WireFormatLite::GetTagFieldNumber(tag));
    const WireFormatLite::WireType wire = WireFormatLite::GetTagWireType(tag);
    const FieldDescriptor* field = FindFieldOrExtension(type, number);
    // A record that is not kept must still be read or skipped in full below, or the next ReadTag
    // would start in the middle of its value. When keep is true, field is not null.
    const bool keep = !KeptAsUnknown(field, wire);
    switch (wire) {
      case WireFormatLite::WIRETYPE_VARINT: {
        uint64_t value;
        if (!in->ReadVarint64(&value)) return false;
        if (keep) {
          AppendVarint(tag, out);
          AppendVarint(value, out);
        }
        break;
      }
      case WireFormatLite::WIRETYPE_FIXED64: {
        uint64_t value;
        if (!in->ReadLittleEndian64(&value)) return false;
        if (keep) {
          AppendVarint(tag, out);
          AppendLittleEndian(value, 8, out);
        }
        break;
      }
      case WireFormatLite::WIRETYPE_FIXED32: {
        uint32_t value;
        if (!in->ReadLittleEndian32(&value)) return false;
        if (keep) {
          AppendVarint(tag, out);
          AppendLittleEndian(value, 4, out);
        }
        break;
      }
      case WireFormatLite::WIRETYPE_LENGTH_DELIMITED: {
        uint32_t size;
        // A length running past the enclosing message is refused before space is taken for it. The
        // limit is an int, so the casts of size to int further down stay in range.
        if (!in->ReadVarint32(&size) ||
            static_cast<int64_t>(size) > in->BytesUntilLimit()) {
          return false;
        }
        if (keep && field->type() == FieldDescriptor::TYPE_MESSAGE) {
          std::string inner;
          // The limit makes the nested call see the end of input where the submessage ends. Its
          // fields go to a buffer of their own because the length is written before them and
          // shrinks when fields are dropped. A failure returns without restoring the outer limit,
          // as the whole copy is then given up.
          const CodedInputStream::Limit outer = in->PushLimit(size);
          if (!CopyKnownFields(field->message_type(), in, depth + 1, 0,
                               &inner)) {
            return false;
          }
          in->PopLimit(outer);
          AppendVarint(tag, out);
          AppendVarint(inner.size(), out);
          out->append(inner);
          break;
        }
        if (!keep) {
          if (!in->Skip(static_cast<int>(size))) return false;
          break;
        }
        // Strings, bytes and packed runs are copied as they stand, without a look at their
        // content.
        std::string raw;
        if (!in->ReadString(&raw, static_cast<int>(size))) return false;
        AppendVarint(tag, out);
        AppendVarint(size, out);
        out->append(raw);
        break;
      }
      case WireFormatLite::WIRETYPE_START_GROUP: {
        const uint32_t group_end =
            WireFormatLite::MakeTag(number, WireFormatLite::WIRETYPE_END_GROUP);
        // The test of keep comes first because field may be null. SkipField consumes the whole
        // group, its end tag included.
        if (!keep || field->type() != FieldDescriptor::TYPE_GROUP) {
          if (!WireFormatLite::SkipField(in, tag)) return false;
          break;
        }
        std::string inner;
        // A group carries no length, so no limit is pushed and the nested call runs to the
        // matching end tag. It does not copy that tag, which is added after the contents below.
        if (!CopyKnownFields(field->message_type(), in, depth + 1, group_end,
                             &inner)) {
          return false;
        }
        AppendVarint(tag, out);
        out->append(inner);
        AppendVarint(group_end, out);
        break;
      }
      default:
        return false;
    }
  }
}

}  // namespace

bool DropUnknownFields(const google::protobuf::Descriptor* type,
                       const std::string& bytes, std::string* out) {
  CodedInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()),
                      static_cast<int>(bytes.size()));
  in.SetTotalBytesLimit(INT_MAX);
  // Old content never mixes with the new, but after a failure the records copied before it remain
  // in the output.
  out->clear();
  return CopyKnownFields(type, &in, 0, 0, out);
}

namespace {

// Reads the file at `path` and parses it with `parse` (false: not of the
// format) within the load bound of the file's bytes. A refused message is
// left empty, and the status names the file and the bound.
Res ReadWithinBound(const std::string& path, Message* message,
                    const std::function<Res(const std::string&)>& parse) {
  Res res;
  std::string refusal;
  // The file's contents and the parsed message count against the bound together, since both are
  // made inside the callback. An unreadable file returns before parse is called, which leaves the
  // message as it was.
  const bool within = zovoru::RunWithinLoadBound(
      zovoru::LoadBound::ForFiles("the message file"),
      [&] {
        std::string contents;
        if (!ReadFileToString(path, &contents)) {
          res =
              Res(FILE_READ_ERROR, StrCat("unable to read file '", path, "'"));
          return;
        }
        res = parse(contents);
      },
      &refusal);
  // A refusal takes precedence over whatever res holds, and the message is emptied so that no
  // partial result is left.
  if (within) return res;
  DiscardMessageContents(message);
  return Res(BAD_PROTO_FILE, refusal);
}

}  // namespace

Res ReadBinaryProtoFile(const std::string& path, Message* message) {
  return ReadWithinBound(path, message, [&](const std::string& contents) {
    // Unknown fields mean nothing to a reader: left out before the parse.
    std::string known;
    const bool parsed =
        zovoru::tts::ParseOnOwnArena(message, [&](Message* target) {
          // When the filter fails, the original bytes go to the parser instead, which then decides
          // on them and leaves in the message what it read before any failure.
          return DropUnknownFields(target->GetDescriptor(), contents, &known)
                     ? target->ParseFromString(known)
                     : target->ParseFromString(contents);
        });
    // The detail lists missing required fields only, so for malformed bytes that lack none of them
    // the text after the colon is empty.
    if (!parsed) {
      return Res(BAD_PROTO_FILE,
                 StrCat("unable to parse contents of proto file '", path,
                        "': ", message->InitializationErrorString()));
    }
    return Res();
  });
}

Res ReadAsciiProtoFile(const std::string& path, Message* message) {
  return ReadWithinBound(path, message, [&](const std::string& contents) {
    std::string parser_errors;
    // A failed parse leaves what was parsed before the failure.
    if (!zovoru::tts::ParseOnOwnArena(message, [&](Message* target) {
          return zovoru::tts::ParseTextMessageKeepingParsed(contents, target,
                                                            &parser_errors);
        })) {
      // The message must still hold the partial parse here: ParseFailureDetail looks in it for the
      // required fields that are missing, and emptying it first would also name those already
      // read.
      return Res(BAD_PROTO_FILE,
                 StrCat("unable to parse contents of ascii proto file '", path,
                        "': ", ParseFailureDetail(*message, parser_errors)));
    }
    return Res();
  });
}

Res WriteAsciiProtoFile(const std::string& path, const Message& message) {
  std::string contents;
  // The text printer does not insist on required fields, so an incomplete message can be written
  // as text though WriteBinaryProtoFile refuses it.
  if (!google::protobuf::TextFormat::PrintToString(message, &contents)) {
    return Res(
        BAD_PROTO_FILE,
        StrCat("unable to format contents of ascii proto file '", path, "'"));
  }
  if (!WriteStringToFile(contents, path)) {
    return Res(FILE_WRITE_ERROR,
               StrCat("unable to write ascii proto file: '", path, "'"));
  }
  return Res();
}

Res WriteBinaryProtoFile(const std::string& path, const Message& message) {
  std::string contents;
  // SerializeToString refuses (with a record of its own) a message whose
  // required fields are missing.
  if (!message.IsInitialized() || !message.SerializeToString(&contents)) {
    return Res(
        BAD_PROTO_FILE,
        StrCat("unable to format contents of binary proto file: '", path, "'"));
  }
  if (!WriteStringToFile(contents, path)) {
    return Res(FILE_WRITE_ERROR,
               StrCat("unable to write binary proto file: '", path, "'"));
  }
  return Res();
}

Res CheckRequiredFields(const Message& message, const std::string& fields) {
  std::vector<std::string> paths;
  // Empty pieces are dropped by the split: ",,a," checks just a, and an empty list succeeds
  // without checking anything.
  SplitStringUsing(fields, ",", &paths);
  for (const std::string& path : paths) {
    std::vector<std::string> components;
    SplitStringUsing(path, ".", &components);
    // CheckFieldPath indexes the components from 0, so a path such as "..." that yields none must
    // stop here.
    if (components.empty()) {
      return Res(INITIALIZATION_ERROR,
                 StrCat("Field path '", path, "' names no field"));
    }
    Res res = CheckFieldPath(message, components, 0);
    if (res.code() != 0) return res;
  }
  return Res();
}

std::ostream& operator<<(std::ostream& os, const Message& message) {
  // The text is built in full first, so the stream's width and fill apply to it as one string.
  std::string text;
  google::protobuf::TextFormat::PrintToString(message, &text);
  return os << text;
}

}  // namespace vrella
