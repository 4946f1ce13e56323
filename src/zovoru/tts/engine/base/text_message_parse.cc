#include "zovoru/tts/engine/base/text_message_parse.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/unknown_field_set.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/engine/base/message_copy.h"

namespace zovoru {
namespace tts {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// The field paths an account names before it gives the count.
constexpr int kNamedFields = 3;
// The bytes of one error or one path in an account.
constexpr size_t kItemBytes = 90;

// Keeps the first error of a parse and counts the others.
class FirstErrorCollector : public google::protobuf::io::ErrorCollector {
 public:
  void AddError(int line, google::protobuf::io::ColumnNumber column,
                const std::string& message) override {
    if (count_++ == 0) {
      // The parser counts lines and columns from 0.
      first_ = std::to_string(line + 1) + ":" + std::to_string(column + 1) +
               ": " + ShortText(message, kItemBytes);
    }
  }
  void AddWarning(int /*line*/, google::protobuf::io::ColumnNumber /*column*/,
                  const std::string& /*message*/) override {}

  std::string Text() const {
    if (count_ <= 1) return first_;
    return first_ + " (and " + std::to_string(count_ - 1) + " more error" +
           (count_ == 2 ? ")" : "s)");
  }

 private:
  int64_t count_ = 0;
  std::string first_;
};

// Walks the set fields of `message` (at `path`), counting the required
// fields it misses and naming the first kNamedFields of them.
void FindMissing(const Message& message, const std::string& path,
                 std::vector<std::string>* named, int64_t* count) {
  const Descriptor* type = message.GetDescriptor();
  const Reflection* reflection = message.GetReflection();
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    if (field->is_required() && !reflection->HasField(message, field)) {
      if (++*count <= kNamedFields) {
        named->push_back(ShortText(path + field->name(), kItemBytes));
      }
    }
  }
  std::vector<const FieldDescriptor*> fields;
  reflection->ListFields(message, &fields);
  for (const FieldDescriptor* field : fields) {
    if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
    // A path is only built while fields are still to be named.
    if (field->is_repeated()) {
      const int size = reflection->FieldSize(message, field);
      for (int k = 0; k < size; ++k) {
        const Message& element =
            reflection->GetRepeatedMessage(message, field, k);
        if (element.IsInitialized()) continue;
        FindMissing(element,
                    *count < kNamedFields
                        ? path + field->name() + "[" + std::to_string(k) + "]."
                        : std::string(),
                    named, count);
      }
    } else {
      const Message& element = reflection->GetMessage(message, field);
      if (element.IsInitialized()) continue;
      FindMissing(
          element,
          *count < kNamedFields ? path + field->name() + "." : std::string(),
          named, count);
    }
  }
}

}  // namespace

std::string ShortText(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes > 3 ? bytes - 3 : 0;
  // Not inside a UTF-8 character: back to the start of the one cut.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return text.substr(0, end) + "...";
}

std::string MissingFieldsDetail(const Message& message) {
  if (message.IsInitialized()) return std::string();
  return "missing required fields: " + MissingFieldsList(message);
}

std::string MissingFieldsList(const Message& message) {
  if (message.IsInitialized()) return std::string();
  std::vector<std::string> named;
  int64_t count = 0;
  FindMissing(message, std::string(), &named, &count);
  std::string detail;
  for (size_t i = 0; i < named.size(); ++i) {
    if (i > 0) detail += ", ";
    detail += named[i];
  }
  if (count > static_cast<int64_t>(named.size())) {
    detail += " (" + std::to_string(count) + " in all)";
  }
  return detail;
}

void DropUnknownFields(Message* message) {
  const Reflection* reflection = message->GetReflection();
  // Only a message that has unknown fields is touched: asking for the
  // mutable set makes one for a message that has none.
  if (!reflection->GetUnknownFields(*message).empty()) {
    // The fields and their list go with the swapped-out set.
    google::protobuf::UnknownFieldSet dropped;
    dropped.Swap(reflection->MutableUnknownFields(message));
  }
  std::vector<const FieldDescriptor*> fields;
  reflection->ListFields(*message, &fields);
  for (const FieldDescriptor* field : fields) {
    if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (field->is_repeated()) {
      const int size = reflection->FieldSize(*message, field);
      for (int k = 0; k < size; ++k) {
        DropUnknownFields(
            reflection->MutableRepeatedMessage(message, field, k));
      }
    } else {
      DropUnknownFields(reflection->MutableMessage(message, field));
    }
  }
}

namespace {

// The text parser's finder, whose lookups of extensions build what they
// find as FindExtensionBuilt does.
class BuildingFinder : public google::protobuf::TextFormat::Finder {
 public:
  const FieldDescriptor* FindExtension(Message* message,
                                       const std::string& name) const override {
    return FindExtensionBuilt(
        [&] { return Finder::FindExtension(message, name); });
  }
  const FieldDescriptor* FindExtensionByNumber(const Descriptor* descriptor,
                                               int number) const override {
    return FindExtensionBuilt(
        [&] { return Finder::FindExtensionByNumber(descriptor, number); });
  }
};

}  // namespace

void BuildMessageDescriptors(const Message& message) {
  if (LoadMemoryScope::Current() == nullptr) return;
  LoadRefusalsSuspended suspended;
  LinkFieldTypes(message.GetDescriptor());
}

const FieldDescriptor* FindExtensionBuilt(
    const std::function<const FieldDescriptor*()>& find) {
  if (LoadMemoryScope::Current() == nullptr) return find();
  LoadRefusalsSuspended suspended;
  const FieldDescriptor* extension = find();
  if (extension != nullptr && extension->message_type() != nullptr) {
    LinkFieldTypes(extension->message_type());
  }
  return extension;
}

bool ParseOnOwnArena(Message* message,
                     const std::function<bool(Message*)>& parse) {
  BuildMessageDescriptors(*message);
  const LoadMemoryScope* scope = LoadMemoryScope::Current();
  const int64_t before = scope != nullptr ? scope->live_bytes() : 0;
  google::protobuf::Arena arena;
  Message* parsed = message->New(&arena);
  const bool ok = parse(parsed);
  // The copy takes what the message holds, a quarter more for the heap's
  // own words beside each of its objects: refused before it starts when
  // that would pass the bound, as it could not be refused halfway. What
  // the parse took (the arena's blocks and the strings on the heap, counted
  // as they were made) is no less than what the message holds: when a
  // quarter more of that fits, so does the copy, and the message is not
  // measured. (A count that was at nothing before the parse may have been
  // below it, and tells nothing of what the parse took.)
  if (scope != nullptr) {
    const int64_t taken = scope->live_bytes() - before;
    if (before <= 0 || taken < 0 || !LoadBytesFit(taken + taken / 4)) {
      const int64_t copy_bytes = static_cast<int64_t>(parsed->SpaceUsedLong());
      ReserveLoadBytes(copy_bytes + copy_bytes / 4);
    }
  }
  LoadRefusalsSuspended suspended;
  CopyOwningEachPart(*parsed, message);
  return ok;
}

bool ParseWithinLoadScope(Message* message,
                          const std::function<bool(Message*)>& parse) {
  if (LoadMemoryScope::Current() == nullptr || message->GetArena() != nullptr) {
    return parse(message);
  }
  return ParseOnOwnArena(message, parse);
}

namespace {

// On failure the message is cleared, or, with `keep_parsed`, keeps what
// was parsed before the failure.
bool ParseTextInPlace(const std::string& text, Message* message,
                      std::string* detail, bool keep_parsed) {
  FirstErrorCollector errors;
  google::protobuf::TextFormat::Parser parser;
  parser.RecordErrorsTo(&errors);
  const BuildingFinder finder;
  parser.SetFinder(&finder);
  // The required fields are checked below: the parser's own check would
  // build the list of every missing field.
  parser.AllowPartialMessage(true);
  parser.SetRecursionLimit(kMaxTextMessageNesting);
  if (!parser.ParseFromString(text, message)) {
    if (detail != nullptr) *detail = errors.Text();
    if (!keep_parsed) message->Clear();
    return false;
  }
  if (!message->IsInitialized()) {
    if (detail != nullptr) *detail = MissingFieldsDetail(*message);
    if (!keep_parsed) message->Clear();
    return false;
  }
  if (detail != nullptr) detail->clear();
  return true;
}

}  // namespace

bool ParseTextMessage(const std::string& text, Message* message,
                      std::string* detail) {
  return ParseWithinLoadScope(message, [&](Message* target) {
    return ParseTextInPlace(text, target, detail, /*keep_parsed=*/false);
  });
}

bool ParseTextMessageKeepingParsed(const std::string& text, Message* message,
                                   std::string* detail) {
  return ParseWithinLoadScope(message, [&](Message* target) {
    return ParseTextInPlace(text, target, detail, /*keep_parsed=*/true);
  });
}

}  // namespace tts
}  // namespace zovoru
