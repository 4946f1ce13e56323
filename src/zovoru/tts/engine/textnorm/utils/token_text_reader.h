// The reading core shared by the token text parsers: walks the one path of
// a grammar's output FST (its output labels the printed token text, its
// input labels the consumed text), reads labels and values, and fills
// messages through reflection.
//
// At every state the reader takes the first arc; the path ends at a state
// without arcs, and a path that runs through a cycle is cut after as many
// arcs as the FST has states. A label that is not a field of the message
// fails the read; conversion problems are ERROR records that leave the field
// unset. The parsers built on it turn "tokens { ... }" blocks into the
// tokens of their own utterance types.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_TOKEN_TEXT_READER_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_TOKEN_TEXT_READER_H_

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstddef>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "base/logging.h"
// OpenFst after the engine's logging.
#include <fst/fst.h>

namespace zovoru {
namespace tts {

class TokenTextReader {
 public:
  using Arc = fst::StdArc;
  using StateId = Arc::StateId;

  // Stores one scalar value in the field; conversion errors are ERROR
  // records and leave the field unset.
  static void SetField(google::protobuf::Message* message,
                       const google::protobuf::Reflection* reflection,
                       const google::protobuf::FieldDescriptor* field,
                       const std::string& value);

 protected:
  // The FST is not owned and must not change while it is read. A quoted
  // value without an unescaped closing quote is read again taking
  // backslashes as plain characters to drop; with `keep_prefix_on_retry`
  // the value keeps what was read before its opening quote, otherwise it
  // starts over empty.
  TokenTextReader(const fst::Fst<Arc>* fst, bool keep_prefix_on_retry);
  virtual ~TokenTextReader() = default;

  // Called before a quoted value is read again ignoring backslashes.
  virtual void OnQuotedRetry() {}

  // Whether `label` is a blank of the text (a space, tab, line feed or
  // carriage return): blanks between tokens belong to neither.
  static bool IsTokenBlank(int label) {
    return label == ' ' || label == '\t' || label == '\n' || label == '\r';
  }

  // Takes the next arc; its input label is added to `consumed_` (a blank
  // before any consumed text moves `position_` instead).
  bool Advance();
  // Takes back the last arc taken (only that one).
  void Unread();
  void SkipSpaces();
  // Reads a field label, or "}" for the end of a block; false at the end of
  // the text.
  bool ReadLabel(std::string* label);
  bool ReadValue(std::string* value);
  bool ReadQuoted(bool ignore_backslashes, std::string* value);
  // Reads fields into `message` up to the closing brace, or (top level) up
  // to the end of the text.
  bool ParseFields(bool top_level, google::protobuf::Message* message);
  // Logs the whole printed text and leaves the reader at the path's end.
  void LogFullInput();

  // Moves the last character of `text` (the previous token's name while
  // that still equals `previous_text`, else `previous_text` itself) to the
  // front of `consumed_`, and `position_` back by its width; `previous_text`
  // is kept equal to what remains. False, with nothing moved, when the text
  // is empty; else *units is the width moved in UTF-16 code units.
  bool TakeLastCharacter(std::string* text, std::string* previous_text,
                         int64* units);

  const fst::Fst<Arc>* fst_;  // not owned
  // Where the text of the token being read starts, in UTF-16 code units of
  // the consumed text.
  int64 position_ = 0;
  // The input read since the last token was finished, without leading
  // blanks.
  std::string consumed_;

 private:
  bool ApplyFieldOrder(google::protobuf::Message* message,
                       const std::vector<std::string>& labels);

  const bool keep_prefix_on_retry_;
  StateId state_;
  StateId previous_state_;
  int ilabel_ = 0;
  int olabel_ = 0;
  // Nesting depth of ParseFields, bounded so that hostile text cannot
  // exhaust the stack.
  int depth_ = 0;
  // Arcs taken from the start, bounded by the number of states.
  int64 steps_ = 0;
  int64 max_steps_ = 0;
  // Whether the last arc can still be taken back.
  bool stepped_ = false;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_TOKEN_TEXT_READER_H_
