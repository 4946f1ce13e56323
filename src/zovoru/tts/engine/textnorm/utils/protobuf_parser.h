// Reading the token text format (protobuf_serializer.h) back from a
// grammar's output.
//
// The FST is one path, as the best path of a rewrite: its output labels are
// the text the grammar printed, its input labels the text it consumed. The
// parser reads a sequence of "tokens { ... }" blocks into tokens appended to
// the utterance's linguistic structure, and gives each token its `name` (the
// consumed text, unless the grammar printed one) and its `start_index` and
// `end_index` in the consumed text:
//
//   ProtobufParser parser(&best_path);
//   if (!parser.Parse(&utterance, /*set_type=*/true,
//                     /*fix_boundaries=*/false)) ...;  // ERROR records
//
// Positions count UTF-16 code units of the consumed text (token_util.h), from
// 0; `end_index` is inclusive, and a token that consumed nothing ends where
// it starts. The reader accepts what a well-behaved grammar prints and logs
// an ERROR record with the offending text for the rest; a label that is not
// a field of the record fails the parse. At every state it takes the first
// arc; the path ends at a state without arcs.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_PROTOBUF_PARSER_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_PROTOBUF_PARSER_H_

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "base/logging.h"
#include "zovoru/tts/engine/utterance/token.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
// OpenFst after the engine's logging.
#include <fst/fst.h>

namespace zovoru {
namespace tts {

class ProtobufParser {
 public:
  using Arc = fst::StdArc;
  using StateId = Arc::StateId;

  // The FST is not owned and must not change while it is read.
  explicit ProtobufParser(const fst::Fst<Arc>* fst);

  // Appends one token per "tokens" block. True when the text ended cleanly
  // (text that cannot begin a label ends it too). With set_type, a token
  // without a printed name becomes a SEMIOTIC_CLASS. With fix_boundaries, a
  // token that follows the previous one without a space takes the previous
  // token's last character.
  bool Parse(Utterance* utterance, bool set_type, bool fix_boundaries);

  // Reads the whole text as the fields of `message` (no braces around them).
  bool ParseMessage(google::protobuf::Message* message);

  // Stores one scalar value in the field; conversion errors are ERROR
  // records and leave the field unset.
  static void SetField(google::protobuf::Message* message,
                       const google::protobuf::Reflection* reflection,
                       const google::protobuf::FieldDescriptor* field,
                       const std::string& value);

 private:
  struct Snapshot {
    StateId state;
    StateId previous_state;
    int ilabel;
    int olabel;
    int64 position;
    std::string consumed;
    int64 steps;
  };

  bool Advance();
  void Unread();
  void SkipSpaces();
  bool ReadLabel(std::string* label);
  bool ReadValue(std::string* value);
  bool ReadQuoted(bool ignore_backslashes, std::string* value);
  bool ParseFields(bool top_level, google::protobuf::Message* message);
  bool ApplyFieldOrder(google::protobuf::Message* message,
                       const std::vector<std::string>& labels);
  void FinishToken(Token* token, bool set_type);
  void FixAdjacentBoundary(Utterance* utterance);
  void LogFullInput();

  const fst::Fst<Arc>* fst_;  // not owned
  StateId state_;
  StateId previous_state_;
  int ilabel_ = 0;
  int olabel_ = 0;
  // Where the next token starts, and where the previous one ended, in
  // UTF-16 code units of the consumed text.
  int64 position_ = 0;
  int64 previous_token_end_ = 0;
  // Whether this parse has finished a token (only its own tokens are
  // adjusted at boundaries).
  bool finished_token_ = false;
  // The input read since the last token was finished, without leading
  // spaces.
  std::string consumed_;
  std::string previous_token_text_;
  // Nesting depth of ParseFields, bounded so that hostile text cannot
  // exhaust the stack.
  int depth_ = 0;
  // Arcs taken from the start; a path through a cycle is cut after as many
  // arcs as the FST has states.
  int64 steps_ = 0;
  int64 max_steps_ = 0;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_PROTOBUF_PARSER_H_
