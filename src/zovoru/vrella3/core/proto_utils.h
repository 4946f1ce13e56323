// Reading and writing whole message files, and checks of required fields.
//
// A message file holds one message in the binary wire format or in the text
// format; the caller chooses the reader (the engine controller reads names
// ending in ".pb" as binary). Neither reader falls back to the other format.
// Files are read through the whole-file helpers, so every readable file comes
// from the host's in-memory file table.
//
//   vrella::PipelineDef def;
//   Res res = vrella::ReadAsciiProtoFile("voice/pipeline.pbtxt", &def);
//   if (res.code() != 0) return res;
#ifndef ZOVORU_VRELLA3_CORE_PROTO_UTILS_H_
#define ZOVORU_VRELLA3_CORE_PROTO_UTILS_H_

#include <google/protobuf/message.h>

#include <ostream>
#include <string>

#include "zovoru/vrella3/core/res.h"

namespace vrella {

// Empties `message` and frees what it held (Clear keeps the objects of
// repeated fields for reuse).
void DiscardMessageContents(google::protobuf::Message* message);

// The field `number` of `type`: one of its own, or an extension of it that
// the program links; null when there is none.
const google::protobuf::FieldDescriptor* FindFieldOrExtension(
    const google::protobuf::Descriptor* type, int number);

// Whether the parser keeps a record of wire type `wire` (a
// WireFormatLite::WireType) on `field` as an unknown field: one the schema
// does not have (null), or one whose wire type is not the field's (but for
// a packed run of a repeated scalar).
bool KeptAsUnknown(const google::protobuf::FieldDescriptor* field, int wire);

// Into *out, the binary `bytes` of a message of `type` without the fields
// that its parser would keep as unknown fields (numbers that neither the
// type nor a linked extension has, or records of another wire type than the
// field's, but for a packed run of a repeated scalar), in submessages too.
// False when the bytes are not a well-formed message.
bool DropUnknownFields(const google::protobuf::Descriptor* type,
                       const std::string& bytes, std::string* out);

// Replaces `message` with the binary content of the file at `path`.
// FILE_READ_ERROR when the file cannot be read (the message is unchanged);
// BAD_PROTO_FILE when the content is malformed or lacks required fields (the
// message then holds what was parsed before the failure), or, naming the
// file and the bound, when the read and the parse would hold more memory
// than the load bound of the file's bytes allows
// (zovoru/portable/compat/base/load_memory_meter.h; the message is then
// empty).
Res ReadBinaryProtoFile(const std::string& path,
                        google::protobuf::Message* message);

// As ReadBinaryProtoFile for the text format. The failure message carries the
// missing required fields and the parser's own account of what went wrong
// ("line:column: text", one per error, separated by "; ").
Res ReadAsciiProtoFile(const std::string& path,
                       google::protobuf::Message* message);

// Write the message as the whole content of `path`, in the multi-line text
// format or the binary wire format. BAD_PROTO_FILE when the message cannot
// be formatted (a binary message with a required field missing),
// FILE_WRITE_ERROR when the file cannot be written.
Res WriteAsciiProtoFile(const std::string& path,
                        const google::protobuf::Message& message);
Res WriteBinaryProtoFile(const std::string& path,
                         const google::protobuf::Message& message);

// Checks that the fields named by `fields` are set. `fields` is a
// comma-separated list of dot-separated field paths ("a,b.c"); every link of
// a path but the last names a singular message field. Paths are checked in
// order and the first failure is returned as INITIALIZATION_ERROR: an unset
// field, a repeated field named as a last link, or a string field holding "".
// A path naming no field, or a link that is not a message field, is a
// programming error and fails a fatal check. A path made only of dots is
// refused with INITIALIZATION_ERROR.
Res CheckRequiredFields(const google::protobuf::Message& message,
                        const std::string& fields);

// Parses `text` in the text format into `message` (cleared first). False when
// the text is malformed or lacks required fields, with `message` cleared;
// `errors` (may be null) then receives a short account: the parser's first
// message, "line:column: text", with the number of the others, or the first
// missing required fields with the number of all (ParseTextMessage). The
// parser's messages are collected, not logged.
bool ParseTextProto(const std::string& text, google::protobuf::Message* message,
                    std::string* errors);

// Writes the message in the multi-line text format. Code outside the
// namespace reaches it with `using vrella::operator<<;`.
std::ostream& operator<<(std::ostream& os,
                         const google::protobuf::Message& message);

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_CORE_PROTO_UTILS_H_
