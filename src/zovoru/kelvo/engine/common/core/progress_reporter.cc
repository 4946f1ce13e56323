/*
 * Turns the progress of a loop into numbered callback events. The public operations pick a code
 * and a text and go through Call, which answers 0 when no callback is set. Advance works from its
 * arguments alone, so no tick count is kept between calls.
 */
#include "zovoru/kelvo/engine/common/core/progress_reporter.h"

namespace zovoru {
namespace kelvo {

int32 ProgressReporter::Start(int32 ticks) {
  // The tick count itself is sent as the event code, so a count of 1 or 0 would be read as a tick
  // or a message.
  return ticks >= 2 ? Call(ticks, nullptr) : 0;
}

int32 ProgressReporter::Step() { return Call(1, nullptr); }

int32 ProgressReporter::StepWithMessage(const char* text) {
  return Call(1, text);
}

int32 ProgressReporter::Message(const char* text) { return Call(0, text); }

int32 ProgressReporter::Finish() { return Call(-1, nullptr); }

int32 ProgressReporter::Advance(int32 step, int32 items, int32 ticks) {
  if (callback_ == nullptr || items <= 0 || ticks <= 0) return 0;
  const float ratio = static_cast<float>(items) / static_cast<float>(ticks);
  if (ratio < 1.0f) {
    // Truncated in double precision: 1 item over 3 ticks gives 2, not 3.
    const int64 repeats = static_cast<int64>(1.0 / static_cast<double>(ratio));
    int32 result = 0;
    for (int64 i = 0; i < repeats; ++i) {
      const int32 r = Call(1, nullptr);
      if (i == 0 || r != 0) result = r;
    }
    return result;
  }
  // The ratio is at least 1 here, so the modulo cannot divide by zero. 10 items over 3 ticks give
  // 3.33, cut to 3: steps 0, 3, 6 and 9 tick.
  const int64 every = static_cast<int64>(ratio);
  return step % every == 0 ? Call(1, nullptr) : 0;
}

int32 ProgressReporter::AdvanceWithMessage(const char* text, int32 step,
                                           int32 items, int32 message_interval,
                                           int32 ticks) {
  if (callback_ == nullptr) return 0;
  // The interval is tested first to keep zero out of the modulo. The message's own result is
  // dropped; the caller gets that of Advance.
  if (message_interval > 0 && step % message_interval == 0) Message(text);
  return Advance(step, items, ticks);
}

}  // namespace kelvo
}  // namespace zovoru
