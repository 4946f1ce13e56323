/*
 * Decides whether an utterance's frames may be made, by asking the thread's current allowance or,
 * when there is none, by comparing their length with a fixed limit.
 */
#include "zovoru/kelvo/engine/common/core/frame_allowance.h"

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

namespace {
thread_local FrameAllowance* current_allowance = nullptr;
}  // namespace

FrameAllowanceScope::FrameAllowanceScope(FrameAllowance* allowance)
    : previous_(current_allowance) {
  current_allowance = allowance;
}

// Scopes nest, so they must end in reverse order, on the thread that made them.
FrameAllowanceScope::~FrameAllowanceScope() { current_allowance = previous_; }

bool AdmitFrames(int64_t frames, double frame_seconds, const char* what,
                 double voice_stretch) {
  if (frames <= 0) return true;
  if (current_allowance != nullptr) {
    return current_allowance->Admit(frames, frame_seconds, voice_stretch);
  }
  // Exactly 600 seconds still passes.
  const double seconds = static_cast<double>(frames) * frame_seconds;
  if (seconds <= kMaxUtteranceSeconds) return true;
  KELVO_LOG_ERROR(
      "%s stopped: the utterance's %lld frames (%.1f seconds) pass the %.0f "
      "seconds that one utterance may last",
      what, static_cast<long long>(frames), seconds, kMaxUtteranceSeconds);
  return false;
}

}  // namespace kelvo
}  // namespace zovoru
