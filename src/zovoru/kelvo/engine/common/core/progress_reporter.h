// Forwards the progress of a long loop to a client callback and spreads a
// fixed number of ticks evenly over any number of items.
//
// Event codes passed to the callback (its opaque pointer is always null):
//   n >= 2  start; n ticks will follow (text null)
//   1       one tick (text null or a message)
//   0       a message without a tick
//   -1      finished (text null)
// Every operation returns the callback's result (0 when no callback is set,
// in which case nothing is called).
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_PROGRESS_REPORTER_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_PROGRESS_REPORTER_H_

#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {

typedef int32 (*ProgressCallback)(void* opaque, int32 code, const char* text);

class ProgressReporter {
 public:
  explicit ProgressReporter(ProgressCallback callback = nullptr)
      : callback_(callback) {}

  void set_callback(ProgressCallback callback) { callback_ = callback; }
  ProgressCallback callback() const { return callback_; }

  // Announces `ticks` ticks; calls nothing for fewer than 2.
  int32 Start(int32 ticks);
  int32 Step();
  int32 StepWithMessage(const char* text);
  int32 Message(const char* text);
  int32 Finish();

  // Called once per step of a loop over `items` items, emits about `ticks`
  // ticks in all: every (items / ticks)-th step ticks once, or, with more
  // ticks than items, every step ticks ticks / items times. With several
  // ticks the result is the last non-zero callback result. Nothing is
  // emitted when there are no items or no ticks.
  int32 Advance(int32 step, int32 items, int32 ticks);
  // Sends `text` as a message first when `step` is a multiple of
  // `message_interval` (never when the interval is not positive), then
  // Advance.
  int32 AdvanceWithMessage(const char* text, int32 step, int32 items,
                           int32 message_interval, int32 ticks);

 private:
  int32 Call(int32 code, const char* text) {
    return callback_ == nullptr ? 0 : callback_(nullptr, code, text);
  }

  ProgressCallback callback_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_PROGRESS_REPORTER_H_
