// The platform's core interface: which thread is the main thread, and running
// callbacks there.
#ifndef TV_CORE_H_
#define TV_CORE_H_

#include <cstdint>

#include "tv/completion_callback.h"

namespace tv {

class Core {
 public:
  // True on the platform's main thread.
  bool IsMainThread() const;

  // Runs `callback` with `result` on the main thread after
  // `delay_in_milliseconds`. Safe from any thread; the callback never runs
  // before this call returns.
  void CallOnMainThread(int32_t delay_in_milliseconds,
                        const CompletionCallback& callback,
                        int32_t result = 0) const;
};

}  // namespace tv

#endif  // TV_CORE_H_
