#include "zovoru/tts/engine/pipeline/core/read_proto_from_file.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message.h>
#include <google/protobuf/wire_format_lite.h>

#include <climits>
#include <cstdint>
#include <string>

#include "base/logging.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/vrella3/core/proto_utils.h"

namespace zovoru {
namespace tts {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::MessageFactory;
using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedInputStream;

// What the parser allocates beside the bytes themselves: a string object
// with its allocation header, a pointer slot of a repeated field (twice, for
// the array's growth), a scalar element of a repeated field.
constexpr int64_t kStringCost = 48;
constexpr int64_t kSlotCost = 16;
constexpr int64_t kScalarCost = 8;
// The parser's own depth limit.
constexpr int kMaxDepth = 100;

// The bytes a message object of the type costs before any field is set.
int64_t EmptyMessageCost(const Descriptor* type) {
  const google::protobuf::Message* prototype =
      MessageFactory::generated_factory()->GetPrototype(type);
  return prototype == nullptr
             ? 64
             : static_cast<int64_t>(prototype->SpaceUsedLong()) + 16;
}

// The heap bytes of a string of `size` bytes (kept inline when short).
int64_t StringBytes(uint32_t size) {
  return size > 15 ? static_cast<int64_t>(size) + 17 : 0;
}

// Walks the wire-format fields of one message of `type` (null: unknown
// fields) up to the stream's limit or, for a group, up to its end tag
// `end_tag`, adding to *cost what the parser would allocate for them, and
// setting *unknown when the parser keeps any as an unknown field. False
// when the bytes are not well-formed or *cost passes `limit`.
bool EstimateFields(const Descriptor* type, CodedInputStream* in, int depth,
                    uint32_t end_tag, int64_t limit, int64_t* cost,
                    bool* unknown) {
  if (depth > kMaxDepth) return false;
  while (true) {
    const uint32_t tag = in->ReadTag();
    if (tag == 0) return end_tag == 0 && in->ConsumedEntireMessage();
    if (tag == end_tag) return true;
    const int number = static_cast<int>(WireFormatLite::GetTagFieldNumber(tag));
    const FieldDescriptor* field =
        type == nullptr ? nullptr : vrella::FindFieldOrExtension(type, number);
    const bool repeated = field != nullptr && field->is_repeated();
    if (vrella::KeptAsUnknown(field, WireFormatLite::GetTagWireType(tag))) {
      *unknown = true;
    }
    switch (WireFormatLite::GetTagWireType(tag)) {
      case WireFormatLite::WIRETYPE_VARINT: {
        uint64_t value;
        if (!in->ReadVarint64(&value)) return false;
        if (field == nullptr || repeated) *cost += kScalarCost;
        break;
      }
      case WireFormatLite::WIRETYPE_FIXED64: {
        uint64_t value;
        if (!in->ReadLittleEndian64(&value)) return false;
        if (field == nullptr || repeated) *cost += kScalarCost;
        break;
      }
      case WireFormatLite::WIRETYPE_FIXED32: {
        uint32_t value;
        if (!in->ReadLittleEndian32(&value)) return false;
        if (field == nullptr || repeated) *cost += kScalarCost;
        break;
      }
      case WireFormatLite::WIRETYPE_LENGTH_DELIMITED: {
        uint32_t size;
        if (!in->ReadVarint32(&size) ||
            static_cast<int64_t>(size) > in->BytesUntilLimit()) {
          return false;
        }
        if (field != nullptr &&
            field->type() == FieldDescriptor::TYPE_MESSAGE) {
          *cost += EmptyMessageCost(field->message_type()) +
                   (repeated ? kSlotCost : 0);
          const CodedInputStream::Limit outer = in->PushLimit(size);
          if (!EstimateFields(field->message_type(), in, depth + 1, 0, limit,
                              cost, unknown)) {
            return false;
          }
          in->PopLimit(outer);
          break;
        }
        if (field != nullptr &&
            field->cpp_type() != FieldDescriptor::CPPTYPE_STRING) {
          // A packed run of scalars: at most one element per byte.
          *cost += static_cast<int64_t>(size) * kScalarCost;
        } else {
          *cost += kStringCost + StringBytes(size) + (repeated ? kSlotCost : 0);
        }
        if (!in->Skip(static_cast<int>(size))) return false;
        break;
      }
      case WireFormatLite::WIRETYPE_START_GROUP: {
        const Descriptor* group =
            field != nullptr && field->type() == FieldDescriptor::TYPE_GROUP
                ? field->message_type()
                : nullptr;
        *cost += group != nullptr ? EmptyMessageCost(group) : kStringCost;
        if (repeated) *cost += kSlotCost;
        if (!EstimateFields(group, in, depth + 1,
                            WireFormatLite::MakeTag(
                                number, WireFormatLite::WIRETYPE_END_GROUP),
                            limit, cost, unknown)) {
          return false;
        }
        break;
      }
      default:
        return false;
    }
    if (*cost > limit) return false;
  }
}

// The bound on what a file of `size` bytes may hold once parsed: the load
// bound's, so that the forecast refuses only what the count would.
int64_t ParsedBytesLimit(size_t size) {
  return LoadBound::ForFiles("").BytesFor(static_cast<int64_t>(size));
}

void ReportTooLarge(const FileResource& file, size_t size, int64_t cost) {
  const LoadBound bound = LoadBound::ForFiles("");
  LOG(ERROR) << "The message file \"" << file.path() << "\" is refused: its "
             << size << " bytes would hold more than " << cost
             << " bytes in memory once parsed, more than its bound of "
             << ParsedBytesLimit(size) << " bytes: " << bound.allowance
             << " bytes plus " << bound.per_file_byte
             << " times the bytes of the file, at most " << bound.ceiling
             << ".";
}

// EstimateParsedBytes, telling in *unknown whether the parser would keep
// unknown fields.
int64_t Estimate(const google::protobuf::Message& message,
                 const std::string& bytes, int64_t limit, bool* unknown) {
  CodedInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()),
                      static_cast<int>(bytes.size()));
  in.SetTotalBytesLimit(INT_MAX);
  int64_t cost = EmptyMessageCost(message.GetDescriptor());
  if (!EstimateFields(message.GetDescriptor(), &in, 0, 0, limit, &cost,
                      unknown)) {
    return cost > limit ? cost : -1;
  }
  return cost;
}

}  // namespace

int64_t EstimateParsedBytes(const google::protobuf::Message& message,
                            const std::string& bytes, int64_t limit) {
  bool unknown = false;
  return Estimate(message, bytes, limit, &unknown);
}

bool ReadProtoFromFile(FileResource* file, google::protobuf::Message* message) {
  bool parsed = false;
  bool read = true;
  bool forecast_refused = false;
  std::string errors;
  std::string refusal;
  // What the read and the parse allocate is counted against the bound of
  // the file (unknown fields, extensions and the text parser's own work
  // alike); a cheap forecast from the wire first refuses a binary file that
  // could not fit before anything is parsed.
  const bool within = RunWithinLoadBound(
      LoadBound::ForOpenFile("the message file", file->path(), file->Size()),
      [&] {
        std::string contents;
        if (file->ReadToString(&contents, -1) < 0) {
          read = false;
          return;
        }
        const int64_t limit = ParsedBytesLimit(contents.size());
        bool unknown = false;
        const int64_t estimate = Estimate(*message, contents, limit, &unknown);
        if (estimate > limit) {
          ReportTooLarge(*file, contents.size(), estimate);
          forecast_refused = true;
          return;
        }
        // Fields the schema does not know mean nothing to a loader; kept,
        // each copy of the message would copy them again: left out before
        // the parse. (A text file has none: the text parser refuses them.)
        std::string known;
        const std::string* binary = &contents;
        if (unknown && vrella::DropUnknownFields(message->GetDescriptor(),
                                                 contents, &known)) {
          binary = &known;
        }
        parsed = vrella::ParseOnOwnArena(message, [&](Message* target) {
          return target->ParseFromString(*binary) ||
                 vrella::ParseTextProto(contents, target, &errors);
        });
      },
      &refusal);
  if (!within || forecast_refused) {
    vrella::DiscardMessageContents(message);
    if (!within) LOG(ERROR) << refusal;
    return false;
  }
  if (!read) {
    LOG(ERROR) << "Failed to read contents of file!";
    return false;
  }
  if (parsed) return true;
  LOG(ERROR) << "Not in the text format either: " << errors;
  LOG(ERROR) << "Failed parsing proto - not binary or text!";
  return false;
}

}  // namespace tts
}  // namespace zovoru
