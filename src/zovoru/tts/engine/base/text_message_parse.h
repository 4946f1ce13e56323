// Parsing a voice file's message in the text format with an account of a
// failure that stays short whatever the file: the first parser error and the
// number of the others, or the first missing required fields and the number
// of all of them. The library's own account lists every missing field (a
// file of a million empty entries gives a record of tens of megabytes).
//
//   std::string detail;
//   if (!ParseTextMessage(text, &lexicon, &detail)) {
//     LOG(ERROR) << "... \"" << path << "\": " << detail;
//   }
#ifndef ZOVORU_TTS_ENGINE_BASE_TEXT_MESSAGE_PARSE_H_
#define ZOVORU_TTS_ENGINE_BASE_TEXT_MESSAGE_PARSE_H_

#include <google/protobuf/message.h>

#include <cstddef>
#include <functional>
#include <string>

namespace zovoru {
namespace tts {

// About the most bytes an account holds: each error and each field path in
// it is cut to fit.
constexpr size_t kParseDetailBytes = 300;

// The deepest a text may nest messages, as the library's binary parser
// allows: messages are parsed, copied, measured and freed recursively, so
// a text of recursive messages nested without end would overflow the
// stack. A deeper text is refused ("Message is too deep").
constexpr int kMaxTextMessageNesting = 100;

// Parses the text format into *message (cleared first), refusing messages
// nested more than kMaxTextMessageNesting deep. Within a load
// scope (zovoru/portable/compat/base/load_memory_meter.h) a message that is
// not on an arena is parsed through ParseOnOwnArena, so that a parse the
// bound refuses halfway frees what it took. True when the text
// parses and every required field is set. Otherwise false, *message
// cleared, and *detail (when not null) an account of at most about
// kParseDetailBytes bytes: "3:5: Expected identifier, got: } (and 2 more
// errors)", or "missing required fields: w[0].id, w[1].id, w[2].id (3000000
// in all)". Writes no record: the caller writes one naming the file.
bool ParseTextMessage(const std::string& text,
                      google::protobuf::Message* message, std::string* detail);

// As ParseTextMessage, but on failure *message keeps what was parsed before
// the failure (for a reader whose caller may look at it), not cleared.
bool ParseTextMessageKeepingParsed(const std::string& text,
                                   google::protobuf::Message* message,
                                   std::string* detail);

// While a load scope is open on this thread, builds the descriptors of the
// type of `message` and of every type in it, with refusals suspended
// (counted by that load). The library builds them the first time a parse,
// a measure or a walk of the type looks for them: tables of the whole
// process, made once, whose building loses its state when an allocation
// throws halfway. Once for each type; ParseOnOwnArena calls it.
void BuildMessageDescriptors(const google::protobuf::Message& message);

// Looks an extension up through `find` (a lookup in a type's pool, which
// builds the extension's file the first time) and builds the descriptors of
// the type it holds, both with refusals suspended while a load scope is
// open on this thread. The text parses here look their extensions up so.
const google::protobuf::FieldDescriptor* FindExtensionBuilt(
    const std::function<const google::protobuf::FieldDescriptor*()>& find);

// Runs `parse` on a new message of the type of `message` made on an arena
// of its own, then copies the result (what was parsed, also on failure)
// into `message` and returns what `parse` returned. A parse that stops on
// an exception (a load bound's refusal) leaves `message` untouched and
// frees all it took with the arena: the library's parsers, copies and
// merges do not free what they took when an allocation fails on a message
// that is not on an arena. The copy owns each of its parts before it fills
// it, so that one that fails on an allocation leaves `message` holding what
// was copied (which its owner frees) and nothing owned by nobody; it
// throws the failure on. The copy is counted by the load scopes but not
// refused halfway: it is refused before it starts when what it would take
// (what the message holds, and a quarter more for the heap's own words)
// would pass a bound.
bool ParseOnOwnArena(
    google::protobuf::Message* message,
    const std::function<bool(google::protobuf::Message*)>& parse);

// As ParseOnOwnArena while a load scope is open on this thread and
// `message` is not on an arena; otherwise `parse` runs on `message` itself
// (nothing can refuse an allocation halfway, or the arena frees what a
// stopped parse took).
bool ParseWithinLoadScope(
    google::protobuf::Message* message,
    const std::function<bool(google::protobuf::Message*)>& parse);

// The account of the required fields that `message` misses, as above; empty
// when it misses none.
std::string MissingFieldsDetail(const google::protobuf::Message& message);

// The same account without its "missing required fields: ": the paths of
// the first fields missing, comma-separated, and the number of all when
// there are more ("w[0].id, w[1].id (3000000 in all)").
std::string MissingFieldsList(const google::protobuf::Message& message);

// Drops the fields that the schema of `message` and of every message in it
// does not know, and frees what they held. The library's own
// DiscardUnknownFields keeps the room of each list of unknown fields (16
// bytes for every field it held) and gives every message it visits a set of
// its own (about 40 bytes each).
void DropUnknownFields(google::protobuf::Message* message);

// `text` cut to at most `bytes` bytes (then ending in "..."), never inside
// a UTF-8 character.
std::string ShortText(const std::string& text, size_t bytes);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_BASE_TEXT_MESSAGE_PARSE_H_
