#include "zovoru/vrella3/core/proto_utils.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/text_format.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "strings/join.h"
#include "strings/split.h"
#include "strings/strcat.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/compat/file/base/compat_file.h"

namespace vrella {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// Keeps the text parser's errors and warnings instead of letting the library
// log them, so that a failure can report them.
class CollectingErrorCollector : public google::protobuf::io::ErrorCollector {
 public:
  void AddError(int line, google::protobuf::io::ColumnNumber column,
                const std::string& message) override {
    // The parser counts lines and columns from 0.
    errors_.push_back(StrCat(line + 1, ":", column + 1, ": ", message));
  }

  std::string Text() const {
    return JoinWithSeparator(errors_.begin(), errors_.end(), "; ");
  }

 private:
  std::vector<std::string> errors_;
};

// The message of a failed read: the missing required fields, then the
// parser's errors when there are any.
std::string ParseFailureDetail(const Message& message,
                               const std::string& parser_errors) {
  std::string detail = message.InitializationErrorString();
  if (!parser_errors.empty()) {
    if (!detail.empty()) detail += "; ";
    detail += parser_errors;
  }
  return detail;
}

Res CheckField(const Message& message, const std::string& name) {
  const FieldDescriptor* field_desc =
      message.GetDescriptor()->FindFieldByName(name);
  CHECK(field_desc != NULL) << "Field " << name << " not found";
  if (field_desc->is_repeated()) {
    return Res(INITIALIZATION_ERROR,
               StrCat("Repeated field ", name, " canot be required"));
  }
  const Reflection* reflection = message.GetReflection();
  if (!reflection->HasField(message, field_desc)) {
    return Res(INITIALIZATION_ERROR,
               StrCat("Required field ", name, " is not set"));
  }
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
  CollectingErrorCollector collector;
  google::protobuf::TextFormat::Parser parser;
  parser.RecordErrorsTo(&collector);
  const bool ok = parser.ParseFromString(text, message);
  if (!ok && errors != nullptr) *errors = collector.Text();
  return ok;
}

void DiscardMessageContents(Message* message) {
  std::unique_ptr<Message> empty(message->New());
  message->GetReflection()->Swap(message, empty.get());
}

namespace {

// Reads the file at `path` and parses it with `parse` (false: not of the
// format) within the load bound of the file's bytes. A refused message is
// left empty, and the status names the file and the bound.
Res ReadWithinBound(const std::string& path, Message* message,
                    const std::function<Res(const std::string&)>& parse) {
  Res res;
  std::string refusal;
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
        // Fields the schema does not know mean nothing to a reader; kept,
        // each copy of the message would copy them again.
        if (res.code() == 0) message->DiscardUnknownFields();
      },
      &refusal);
  if (within) return res;
  DiscardMessageContents(message);
  return Res(BAD_PROTO_FILE, refusal);
}

}  // namespace

Res ReadBinaryProtoFile(const std::string& path, Message* message) {
  return ReadWithinBound(path, message, [&](const std::string& contents) {
    if (!message->ParseFromString(contents)) {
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
    if (!ParseTextProto(contents, message, &parser_errors)) {
      return Res(BAD_PROTO_FILE,
                 StrCat("unable to parse contents of ascii proto file '", path,
                        "': ", ParseFailureDetail(*message, parser_errors)));
    }
    return Res();
  });
}

Res WriteAsciiProtoFile(const std::string& path, const Message& message) {
  std::string contents;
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
  SplitStringUsing(fields, ",", &paths);
  for (const std::string& path : paths) {
    std::vector<std::string> components;
    SplitStringUsing(path, ".", &components);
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
  std::string text;
  google::protobuf::TextFormat::PrintToString(message, &text);
  return os << text;
}

}  // namespace vrella
