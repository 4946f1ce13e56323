// Reads the token string that a tokenize-and-classify grammar prints back
// into Kelvo2 tokens.
//
// The FST is one path, the best path of the last grammar stage: its output
// labels spell the token string ('tokens { name: "Hello" } tokens {
// cardinal { integer: "3" } }'), its input labels the text that was
// tokenized. Each "tokens" block becomes one token appended to the
// utterance, filled through reflection; each token also learns the span of
// input text it covers (`start_index`, inclusive `end_index`) and, when the
// grammar printed no name, is named after that text:
//
//   ProtobufParser parser(&best_path);
//   if (!parser.Parse(&utterance, /*classify_unnamed=*/true,
//                     /*join_adjacent=*/true)) ...;  // ERROR records
//
// Positions count UTF-16 code units of the tokenized text, from 0; a token
// that covers no text ends where it starts. At every state the parser takes
// the first arc; the path ends at a state without arcs, and a path that runs
// through a cycle is cut after as many arcs as the FST has states.
#ifndef ZOVORU_KELVO2_MODULES_SORRIN_UTILS_PROTOBUF_PARSER_H_
#define ZOVORU_KELVO2_MODULES_SORRIN_UTILS_PROTOBUF_PARSER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/message.h"
#include "zovoru/kelvo2/arch/utterance.h"
// OpenFst after the engine's logging.
#include <fst/fst.h>

namespace zovoru {
namespace kelvo {

class ProtobufParser {
 public:
  using Arc = fst::StdArc;
  using StateId = Arc::StateId;

  // The FST is not owned and must outlive the parser.
  explicit ProtobufParser(const fst::Fst<Arc>* fst);

  // Appends one token per "tokens" block; true when the text ended cleanly
  // (text that cannot begin a label ends it too). With `classify_unnamed`
  // a token without a printed name becomes a SEMIOTIC_CLASS; with
  // `join_adjacent` a token that touches the previous one takes the last
  // character of the previous token's text. After a failure the tokens
  // appended so far stay.
  bool Parse(Utterance* utterance, bool classify_unnamed, bool join_adjacent);
  // Reads the whole text as the fields of `message`, without braces.
  bool ParseMessage(google::protobuf::Message* message);
  // Stores one scalar value; conversion problems are logged and leave the
  // field unset.
  static void SetField(google::protobuf::Message* message,
                       const google::protobuf::Reflection* reflection,
                       const google::protobuf::FieldDescriptor* field,
                       const std::string& value);

 private:
  bool NextArc();
  void Unread();
  void SkipSpaces();
  bool ReadLabel(std::string* label);
  bool ReadValue(std::string* value);
  bool ReadQuotedValue(bool ignore_backslashes, std::string* value);
  bool ParseFields(google::protobuf::Message* message, bool top_level);
  bool FinishMessage(google::protobuf::Message* message,
                     const std::vector<std::string>& order);
  void FinishToken(Token* token, bool classify_unnamed);
  void JoinAdjacent(Utterance* utterance);
  void LogFullInput();

  const fst::Fst<Arc>* fst_;  // not owned
  StateId state_;
  StateId prev_state_;
  int32_t ilabel_ = 0;
  int32_t olabel_ = 0;
  // Where the text of the token being read starts, and where the last
  // finished token of this parse ended (-1 before the first).
  int64_t position_ = 0;
  int64_t last_end_ = -1;
  // Input bytes collected since the last token was finished (leading spaces
  // are counted in position_ instead), and the last finished token's text.
  std::string text_;
  std::string prev_text_;
  // Nesting depth of ParseFields, bounded against hostile input.
  int depth_ = 0;
  // Arcs taken, bounded by the number of states.
  int64_t steps_ = 0;
  int64_t max_steps_ = 0;
  // Whether the last step can still be taken back.
  bool stepped_ = false;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO2_MODULES_SORRIN_UTILS_PROTOBUF_PARSER_H_
