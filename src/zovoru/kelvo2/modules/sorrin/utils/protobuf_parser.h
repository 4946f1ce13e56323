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
// Positions count UTF-16 code units of the tokenized text, from 0; both
// ends are inclusive, so a token that covers no text ends one before its
// start (modulo 2^32: 4294967295 at position 0). At every state the parser
// takes the first arc; the path ends at a state without arcs, and a path that
// runs through a cycle is cut after as many arcs as the FST has states.
#ifndef ZOVORU_KELVO2_MODULES_SORRIN_UTILS_PROTOBUF_PARSER_H_
#define ZOVORU_KELVO2_MODULES_SORRIN_UTILS_PROTOBUF_PARSER_H_

#include <cstdint>
#include <string>

#include "google/protobuf/message.h"
#include "zovoru/kelvo2/arch/utterance.h"
#include "zovoru/tts/engine/textnorm/utils/token_text_reader.h"

namespace zovoru {
namespace kelvo {

class ProtobufParser : public tts::TokenTextReader {
 public:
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

 private:
  void OnQuotedRetry() override;
  void FinishToken(Token* token, bool classify_unnamed);
  void JoinAdjacent(Utterance* utterance);

  // Whether a token of this parse was finished; where the last one ended
  // (one before its start when it covers nothing), and its text.
  bool finished_token_ = false;
  int64_t last_end_ = 0;
  std::string prev_text_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO2_MODULES_SORRIN_UTILS_PROTOBUF_PARSER_H_
