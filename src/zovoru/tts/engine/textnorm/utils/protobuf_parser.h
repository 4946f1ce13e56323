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

#include <google/protobuf/message.h>

#include <string>

#include "base/integral_types.h"
#include "zovoru/tts/engine/textnorm/utils/token_text_reader.h"
#include "zovoru/tts/engine/utterance/token.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

class ProtobufParser : public TokenTextReader {
 public:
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

 private:
  void FinishToken(Token* token, bool set_type);
  void FixAdjacentBoundary(Utterance* utterance);

  // Where the previous token ended, in UTF-16 code units of the consumed
  // text.
  int64 previous_token_end_ = 0;
  // Whether this parse has finished a token (only its own tokens are
  // adjusted at boundaries).
  bool finished_token_ = false;
  std::string previous_token_text_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_PROTOBUF_PARSER_H_
