/*
 * Connects the normalization steps to their diagnostics and hands the grammar manager and required
 * rule to the grammar core, which does the checking.
 */
#include "zovoru/tts/engine/textnorm/base/textnorm_algorithm.h"

#include "zovoru/tts/engine/textnorm/base/diagnostics_log.h"
#include "zovoru/tts/engine/textnorm/utils/proto_text.h"

namespace zovoru {
namespace tts {

TextnormDiagnostics* TextnormAlgorithm::GetTextnormDiagnostics(
    Utterance* utterance, bool enabled) {
  if (!enabled) return nullptr;
  return utterance->mutable_diagnostics()->mutable_textnorm();
}

TextnormOperation* TextnormAlgorithm::AddOperation(
    TextnormDiagnostics* diagnostics) const {
  return DiagnosticsLog::AddOperation(name_, diagnostics);
}

std::string TextnormAlgorithm::DebugString(
    const google::protobuf::Message& message) {
  return SingleLineText(message);
}

void GrmAlgorithm::set_grm_manager(const GrmManager* grm_manager) {
  grm_manager_ = grm_manager;
  core_.set_grm_manager(grm_manager);
}

// An empty rule means that nothing is required: the core's check is skipped, so this returns true
// even with a null manager, and callers can ask IsInitialized.
bool GrmAlgorithm::Init() {
  if (!rule_.empty()) return core_.Init(rule_, grm_manager_);
  core_.set_grm_manager(grm_manager_);
  return true;
}

}  // namespace tts
}  // namespace zovoru
