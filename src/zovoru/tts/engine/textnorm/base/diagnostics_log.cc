/*
 * Writes notes and nested levels into a tree of diagnostics messages. New operations find their
 * place by descending from the given record through the levels marked append_recursively, then
 * joining or starting a stream for their component. A log keeps a pointer to the operation it
 * created and appends text there, while a scope sets the mark on one level when it opens and
 * clears it when it closes. The mark lives in the messages themselves, so callers pass the same
 * root record throughout.
 */
#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"

#include "base/logging.h"
#include "zovoru/tts/engine/textnorm/utils/proto_text.h"

namespace zovoru {
namespace tts {
namespace {

const char kNoStreams[] =
    "Request for recursive textnorm diagnostics but noStreamDiagnostics "
    "protos present!";
const char kNoNestedLevel[] =
    "Request for recursive textnorm diagnostics but last TextnormOperation "
    "proto has no recursive TextnormDiagnostics!";

// The last operation of the last stream of `level`, when it holds a nested
// level; otherwise null after an ERROR record.
TextnormOperation* LastRecursiveOperation(TextnormDiagnostics* level) {
  if (level->stream_diagnostics_size() == 0) {
    LOG(ERROR) << kNoStreams;
    return nullptr;
  }
  StreamDiagnostics* stream =
      level->mutable_stream_diagnostics(level->stream_diagnostics_size() - 1);
  // A stream without operations is reported like a level without streams, since both leave nothing
  // to descend into.
  if (stream->operation_size() == 0) {
    LOG(ERROR) << kNoStreams;
    return nullptr;
  }
  TextnormOperation* operation =
      stream->mutable_operation(stream->operation_size() - 1);
  if (!operation->has_recursive_diagnostic()) {
    LOG(ERROR) << kNoNestedLevel;
    return nullptr;
  }
  return operation;
}

}  // namespace

// The operation is added at construction, so it stays in the record, empty, even if nothing is
// ever appended.
DiagnosticsLog::DiagnosticsLog(const std::string& component,
                               TextnormDiagnostics* diagnostics)
    : operation_(AddOperation(component, diagnostics)) {}

TextnormDiagnostics* DiagnosticsLog::FindInnermostDiagnostics(
    TextnormDiagnostics* diagnostics) {
  while (diagnostics != nullptr && diagnostics->append_recursively()) {
    TextnormOperation* operation = LastRecursiveOperation(diagnostics);
    // Leaving the loop here keeps the current level as the result, so a broken tree still gets its
    // record at the deepest level reached.
    if (operation == nullptr) break;
    diagnostics = operation->mutable_recursive_diagnostic();
  }
  return diagnostics;
}

TextnormOperation* DiagnosticsLog::AddOperation(
    const std::string& component, TextnormDiagnostics* diagnostics) {
  CHECK(diagnostics != nullptr);
  TextnormDiagnostics* level = FindInnermostDiagnostics(diagnostics);
  const int count = level->stream_diagnostics_size();
  StreamDiagnostics* stream = nullptr;
  // Comparing with just the last stream preserves the order of events: components A, A, B, A give
  // streams of 2, 1 and 1 operations, not one stream of three for A.
  if (count > 0 &&
      level->stream_diagnostics(count - 1).component() == component) {
    stream = level->mutable_stream_diagnostics(count - 1);
  } else {
    stream = level->add_stream_diagnostics();
    stream->set_component(component);
  }
  return stream->add_operation();
}

std::string* DiagnosticsLog::Note() {
  // Setting the empty string selects the text note and drops another kind of content. When a note
  // is already there it is left alone, so chained appends accumulate.
  if (!operation_->has_code_diagnostic()) {
    operation_->set_code_diagnostic("");
  }
  return operation_->mutable_code_diagnostic();
}

DiagnosticsLog& DiagnosticsLog::Append(const char* text) {
  std::string* note = Note();
  // Note has already run, so a null text still turns the operation into an empty note.
  if (text != nullptr) note->append(text);
  return *this;
}

DiagnosticsLog& DiagnosticsLog::Append(const std::string& text) {
  Note()->append(text);
  return *this;
}

DiagnosticsLog& DiagnosticsLog::Append(float value) {
  Note()->append(FloatToText(value));
  return *this;
}

DiagnosticsLog& DiagnosticsLog::Append(
    const google::protobuf::Message& message) {
  Note()->append(SingleLineText(message));
  return *this;
}

DiagnosticsLog& DiagnosticsLog::AppendToken(const Token& token) {
  // The fields are cleared on a copy because the caller's token must keep its links and positions.
  Token copy = token;
  copy.clear_links();
  copy.clear_start_index();
  copy.clear_end_index();
  Note()->append(SingleLineText(copy));
  return *this;
}

DiagnosticsLog& DiagnosticsLog::AppendWord(const Word& word) {
  Word copy = word;
  copy.clear_links();
  Note()->append(SingleLineText(copy));
  return *this;
}

RecursiveDiagnosticsScope::RecursiveDiagnosticsScope(
    const std::string& component, TextnormDiagnostics* diagnostics)
    : level_(DiagnosticsLog::FindInnermostDiagnostics(diagnostics)) {
  if (level_ == nullptr) return;
  // The empty nested level must exist before the mark is set. With the mark set first,
  // AddOperation would try to descend from this level instead of adding the operation to it.
  DiagnosticsLog::AddOperation(component, level_)
      ->mutable_recursive_diagnostic();
  level_->set_append_recursively(true);
}

RecursiveDiagnosticsScope::~RecursiveDiagnosticsScope() {
  if (level_ == nullptr) return;
  // Cleared before the early returns below, so later operations go to this level again whatever
  // the nested one holds.
  level_->clear_append_recursively();
  if (LastRecursiveOperation(level_) == nullptr) return;
  StreamDiagnostics* stream =
      level_->mutable_stream_diagnostics(level_->stream_diagnostics_size() - 1);
  const TextnormOperation& last =
      stream->operation(stream->operation_size() - 1);
  if (last.recursive_diagnostic().stream_diagnostics_size() > 0) return;
  stream->mutable_operation()->RemoveLast();
  // The stream may hold earlier operations of the same component, so it is removed only when the
  // dropped operation was its last.
  if (stream->operation_size() == 0) {
    level_->mutable_stream_diagnostics()->RemoveLast();
  }
}

}  // namespace tts
}  // namespace zovoru
