// Helpers for tests of the platform layer.
#ifndef TV_TEST_UTIL_H_
#define TV_TEST_UTIL_H_

#include <cstdint>
#include <functional>

#include "tv/completion_callback.h"
#include "tv/platform.h"

namespace tv {

// Starts an asynchronous call with a callback that records its result, runs
// the main loop until idle and returns the result the callback got (the
// call's own result when it was not TV_OK_COMPLETIONPENDING).
inline int32_t RunToCompletion(
    const std::function<int32_t(const CompletionCallback&)>& call) {
  int32_t result = TV_OK_COMPLETIONPENDING;
  bool ran = false;
  const int32_t started = call(CompletionCallback([&](int32_t r) {
    result = r;
    ran = true;
  }));
  if (started != TV_OK_COMPLETIONPENDING) return started;
  Platform::Get()->main_loop()->RunUntilIdle();
  return ran ? result : TV_OK_COMPLETIONPENDING;
}

}  // namespace tv

#endif  // TV_TEST_UTIL_H_
