/*
 * Delivers results through the platform's main loop: CompleteCall decides whether a result is
 * returned at once or posted, and PostCompletion wraps the callback and its result in a task.
 */
#include "tv/core.h"

#include "tv/platform.h"

namespace tv {

bool Core::IsMainThread() const {
  return Platform::Get()->main_loop()->IsMainThread();
}

void Core::CallOnMainThread(int32_t delay_in_milliseconds,
                            const CompletionCallback& callback,
                            int32_t result) const {
  PostCompletion(callback, result, delay_in_milliseconds);
}

void PostCompletion(const CompletionCallback& callback, int32_t result,
                    int64_t delay_ms) {
  if (callback.is_null()) return;
  // The lambda holds its own copy of the callback, so the caller's may go before the task runs.
  Platform::Get()->main_loop()->PostTask(
      [callback, result] { callback.Run(result); }, delay_ms);
}

int32_t CompleteCall(const CompletionCallback& callback, int32_t result) {
  if (callback.is_null()) return TV_ERROR_BADARGUMENT;
  if (callback.IsOptional() && result != TV_OK_COMPLETIONPENDING) {
    return result;
  }
  PostCompletion(callback, result);
  return TV_OK_COMPLETIONPENDING;
}

}  // namespace tv
