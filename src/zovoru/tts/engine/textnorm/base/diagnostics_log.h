// Recording what the normalization steps did, in the utterance's
// text-normalization diagnostics (the `textnorm` field of its diagnostics).
//
// The record tree: a TextnormDiagnostics level holds StreamDiagnostics, one
// per run of operations by the same component (a step's name); an operation
// is a grammar application, a text note or a nested level. While a
// RecursiveDiagnosticsScope is open, new operations go into the nested level
// it opened.
//
//   if (diagnostics != nullptr) {
//     DiagnosticsLog(name(), diagnostics).Append("Normalized [").Append(before)
//         .Append("] to [").Append(after).Append("]");
//   }
//
// Every caller checks the record for null first: a null record means that
// the stage's diagnostics switch is off and nothing is recorded.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_BASE_DIAGNOSTICS_LOG_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_BASE_DIAGNOSTICS_LOG_H_

#include <google/protobuf/message.h>

#include <string>

#include "zovoru/tts/engine/textnorm/textnorm_diagnostics.pb.h"
#include "zovoru/tts/engine/utterance/token.pb.h"
#include "zovoru/tts/engine/utterance/word.pb.h"

namespace zovoru {
namespace tts {

class DiagnosticsLog {
 public:
  // A log writing into a new operation of `component` in `diagnostics`
  // (not null).
  DiagnosticsLog(const std::string& component,
                 TextnormDiagnostics* diagnostics);

  // The level where new operations go: `diagnostics` itself, or, while its
  // append_recursively is set, the nested level of its last operation
  // (followed down). An inconsistent tree is an ERROR record and the level
  // reached so far. Null for null.
  static TextnormDiagnostics* FindInnermostDiagnostics(
      TextnormDiagnostics* diagnostics);

  // A new, empty operation of `component` in the innermost level: in its last
  // StreamDiagnostics when that one belongs to the component, else in a new
  // one. `diagnostics` must not be null.
  static TextnormOperation* AddOperation(const std::string& component,
                                         TextnormDiagnostics* diagnostics);

  // Each Append turns the operation into a text note (clearing what it held
  // otherwise) and appends to it, without separators.
  DiagnosticsLog& Append(const char* text);  // null appends nothing
  DiagnosticsLog& Append(const std::string& text);
  DiagnosticsLog& Append(float value);
  DiagnosticsLog& Append(const google::protobuf::Message& message);
  // The token on one line without its links and text positions.
  DiagnosticsLog& AppendToken(const Token& token);
  // The word on one line without its links.
  DiagnosticsLog& AppendWord(const Word& word);

 private:
  std::string* Note();

  TextnormOperation* operation_;  // not owned
};

// Opens a nested level under a new operation of `component`; everything
// recorded while it is open goes there. Closing it leaves no trace when
// nothing was recorded. Scopes close in the reverse order of opening. A null
// record makes the scope do nothing.
class RecursiveDiagnosticsScope {
 public:
  RecursiveDiagnosticsScope(const std::string& component,
                            TextnormDiagnostics* diagnostics);
  ~RecursiveDiagnosticsScope();

  RecursiveDiagnosticsScope(const RecursiveDiagnosticsScope&) = delete;
  RecursiveDiagnosticsScope& operator=(const RecursiveDiagnosticsScope&) =
      delete;

 private:
  TextnormDiagnostics* level_;  // not owned; null when given no record
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_BASE_DIAGNOSTICS_LOG_H_
