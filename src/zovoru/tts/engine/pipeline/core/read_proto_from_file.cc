#include "zovoru/tts/engine/pipeline/core/read_proto_from_file.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message.h>
#include <google/protobuf/wire_format_lite.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/engine/base/text_message_parse.h"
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
// The parser's own depth limit, and the text parser's account of a text
// nested past it.
constexpr int kMaxDepth = 100;
constexpr char kTooDeepText[] = "Message is too deep";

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

// What the walk needs of a message type, worked out once per type: the
// fields of the numbers up to a small bound in a table, and the cost of an
// empty object.
struct TypeInfo {
  struct Field {
    const FieldDescriptor* field = nullptr;
    // Bit w set: the parser reads a record of wire type w on the field
    // (vrella::KeptAsUnknown is false).
    uint8_t read_wires = 0;
  };
  const Descriptor* type = nullptr;
  int64_t empty_cost = 0;
  // Indexed by field number: the type's own field of that number (null
  // when it has none).
  std::vector<Field> fields;
};

// The highest field number held in a type's table; fields of higher
// numbers are looked up in the descriptor.
constexpr int kMaxTableNumber = 1024;

class Walk {
 public:
  Walk(int64_t limit, int64_t* cost, bool* unknown)
      : limit_(limit), cost_(cost), unknown_(unknown) {}

  // Whether a field holds an enum value that its type does not name (or a
  // packed run of them, not looked into): the parser keeps it as an
  // unknown field of the message, which the bytes do not show.
  bool enum_value_unknown() const { return enum_value_unknown_; }
  // Whether the walk stopped at a message nested past the parser's depth
  // limit.
  bool too_deep() const { return too_deep_; }

  // Walks the wire-format fields of one message of `type` (null: unknown
  // fields) up to the stream's limit or, for a group, up to its end tag
  // `end_tag`, adding to the cost what the parser would allocate for them,
  // and noting when the parser keeps any as an unknown field. False when
  // the bytes are not well-formed or the cost passes the limit.
  bool Fields(const TypeInfo* info, CodedInputStream* in, int depth,
              uint32_t end_tag);

  const TypeInfo* Info(const Descriptor* type) {
    if (type == nullptr) return nullptr;
    for (const std::unique_ptr<TypeInfo>& known : types_) {
      if (known->type == type) return known.get();
    }
    std::unique_ptr<TypeInfo> info(new TypeInfo);
    info->type = type;
    info->empty_cost = EmptyMessageCost(type);
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* field = type->field(i);
      if (field->number() > kMaxTableNumber) continue;
      if (static_cast<int>(info->fields.size()) <= field->number()) {
        info->fields.resize(field->number() + 1);
      }
      TypeInfo::Field& entry = info->fields[field->number()];
      entry.field = field;
      for (int wire = 0; wire < 8; ++wire) {
        if (!vrella::KeptAsUnknown(field, wire)) entry.read_wires |= 1 << wire;
      }
    }
    types_.push_back(std::move(info));
    return types_.back().get();
  }

 private:
  // The field `number` of the type (null: none), and in *kept whether the
  // parser keeps a record of wire type `wire` on it as an unknown field.
  static const FieldDescriptor* Field(const TypeInfo* info, int number,
                                      int wire, bool* kept) {
    const FieldDescriptor* field = nullptr;
    if (info != nullptr) {
      if (number < static_cast<int>(info->fields.size()) &&
          info->fields[number].field != nullptr) {
        const TypeInfo::Field& entry = info->fields[number];
        *kept = (entry.read_wires >> wire & 1) == 0;
        return entry.field;
      }
      // Not one of the table's: a field of a higher number, or an
      // extension.
      if (number > kMaxTableNumber || info->type->IsExtensionNumber(number)) {
        field = vrella::FindFieldOrExtension(info->type, number);
      }
    }
    *kept = vrella::KeptAsUnknown(field, wire);
    return field;
  }

  const int64_t limit_;
  int64_t* const cost_;
  bool* const unknown_;
  bool enum_value_unknown_ = false;
  bool too_deep_ = false;
  // The types met so far (a file's messages are of a few types).
  std::vector<std::unique_ptr<TypeInfo>> types_;
};

bool Walk::Fields(const TypeInfo* info, CodedInputStream* in, int depth,
                  uint32_t end_tag) {
  if (depth > kMaxDepth) {
    too_deep_ = true;
    return false;
  }
  int64_t& cost = *cost_;
  while (true) {
    const uint32_t tag = in->ReadTag();
    if (tag == 0) return end_tag == 0 && in->ConsumedEntireMessage();
    if (tag == end_tag) return true;
    const int number = static_cast<int>(WireFormatLite::GetTagFieldNumber(tag));
    const int wire = WireFormatLite::GetTagWireType(tag);
    bool kept = false;
    const FieldDescriptor* field = Field(info, number, wire, &kept);
    const bool repeated = field != nullptr && field->is_repeated();
    if (kept) *unknown_ = true;
    switch (wire) {
      case WireFormatLite::WIRETYPE_VARINT: {
        uint64_t value;
        if (!in->ReadVarint64(&value)) return false;
        if (field == nullptr || repeated) cost += kScalarCost;
        if (field != nullptr && field->type() == FieldDescriptor::TYPE_ENUM &&
            field->enum_type()->FindValueByNumber(static_cast<int>(value)) ==
                nullptr) {
          enum_value_unknown_ = true;
        }
        break;
      }
      case WireFormatLite::WIRETYPE_FIXED64: {
        uint64_t value;
        if (!in->ReadLittleEndian64(&value)) return false;
        if (field == nullptr || repeated) cost += kScalarCost;
        break;
      }
      case WireFormatLite::WIRETYPE_FIXED32: {
        uint32_t value;
        if (!in->ReadLittleEndian32(&value)) return false;
        if (field == nullptr || repeated) cost += kScalarCost;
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
          const TypeInfo* inner = Info(field->message_type());
          cost += inner->empty_cost + (repeated ? kSlotCost : 0);
          const CodedInputStream::Limit outer = in->PushLimit(size);
          if (!Fields(inner, in, depth + 1, 0)) return false;
          in->PopLimit(outer);
          break;
        }
        if (field != nullptr &&
            field->cpp_type() != FieldDescriptor::CPPTYPE_STRING) {
          // A packed run of scalars: at most one element per byte.
          cost += static_cast<int64_t>(size) * kScalarCost;
          if (field->type() == FieldDescriptor::TYPE_ENUM) {
            enum_value_unknown_ = true;
          }
        } else {
          cost += kStringCost + StringBytes(size) + (repeated ? kSlotCost : 0);
        }
        if (!in->Skip(static_cast<int>(size))) return false;
        break;
      }
      case WireFormatLite::WIRETYPE_START_GROUP: {
        const TypeInfo* group =
            field != nullptr && field->type() == FieldDescriptor::TYPE_GROUP
                ? Info(field->message_type())
                : nullptr;
        cost += group != nullptr ? group->empty_cost : kStringCost;
        if (repeated) cost += kSlotCost;
        if (!Fields(group, in, depth + 1,
                    WireFormatLite::MakeTag(
                        number, WireFormatLite::WIRETYPE_END_GROUP))) {
          return false;
        }
        break;
      }
      default:
        return false;
    }
    if (cost > limit_) return false;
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
// unknown fields that the bytes show, in *enum_value_unknown (when not
// null) whether it would keep an enum value that its type does not name,
// and in *too_deep (when not null) whether the bytes nest messages past the
// parser's depth limit.
int64_t Estimate(const google::protobuf::Message& message,
                 const std::string& bytes, int64_t limit, bool* unknown,
                 bool* enum_value_unknown, bool* too_deep = nullptr) {
  CodedInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()),
                      static_cast<int>(bytes.size()));
  in.SetTotalBytesLimit(INT_MAX);
  int64_t cost = 0;
  Walk walk(limit, &cost, unknown);
  const TypeInfo* info = walk.Info(message.GetDescriptor());
  cost = info->empty_cost;
  const bool walked = walk.Fields(info, &in, 0, 0);
  if (enum_value_unknown != nullptr) {
    *enum_value_unknown = walk.enum_value_unknown();
  }
  if (too_deep != nullptr) *too_deep = walk.too_deep();
  if (!walked) return cost > limit ? cost : -1;
  return cost;
}

}  // namespace

int64_t EstimateParsedBytes(const google::protobuf::Message& message,
                            const std::string& bytes, int64_t limit) {
  bool unknown = false;
  return Estimate(message, bytes, limit, &unknown, nullptr);
}

bool ReadProtoFromFile(FileResource* file, google::protobuf::Message* message) {
  bool parsed = false;
  bool read = true;
  bool forecast_refused = false;
  bool binary_too_deep = false;
  std::string errors;
  std::string refusal;
  // What the read and the parse allocate is counted against the bound of
  // the file (unknown fields, extensions and the text parser's own work
  // alike); a cheap forecast from the wire first refuses a binary file that
  // could not fit before anything is parsed.
  const bool within = RunWithinLoadBound(
      LoadBound::ForOpenFile("the message file", file->path(), file->Size()),
      [&] {
        // Before the walk below looks for them.
        BuildMessageDescriptors(*message);
        std::string contents;
        if (file->ReadToString(&contents, -1) < 0) {
          read = false;
          return;
        }
        const int64_t limit = ParsedBytesLimit(contents.size());
        bool unknown = false;
        bool enum_value_unknown = false;
        const int64_t estimate =
            Estimate(*message, contents, limit, &unknown, &enum_value_unknown,
                     &binary_too_deep);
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
        parsed = ParseOnOwnArena(message, [&](Message* target) {
          return target->ParseFromString(*binary) ||
                 vrella::ParseTextProto(contents, target, &errors);
        });
        // What the parser keeps unknown that the bytes did not show (an
        // enum value that its type does not name), and whatever a file that
        // is not well-formed on the wire was parsed into, is dropped from
        // the message; a file walked whole whose unknown fields were left
        // out above holds none, and is not walked again.
        const bool shown_left_out = !unknown || binary == &known;
        if (parsed && (estimate < 0 || enum_value_unknown || !shown_left_out)) {
          DropUnknownFields(message);
        }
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
  // Messages nested past the parsers' depth limit, in either form: the
  // text parser's account says so; bytes that are well-formed on the wire
  // down to that depth are read as text too, which fails on their first
  // control character and would say only that.
  if (binary_too_deep || errors.find(kTooDeepText) != std::string::npos) {
    LOG(ERROR) << "The message file \"" << file->path()
               << "\" is refused: it nests messages more than " << kMaxDepth
               << " levels deep";
    return false;
  }
  LOG(ERROR) << "Not in the text format either: " << errors;
  LOG(ERROR) << "Failed parsing proto - not binary or text!";
  return false;
}

}  // namespace tts
}  // namespace zovoru
