// A one-shot result slot: a producer (the thread pool, for a scheduled task)
// sets it with a status and one waiting thread receives it.
#ifndef ZOVORU_VRELLA3_CORE_FUTURE_H_
#define ZOVORU_VRELLA3_CORE_FUTURE_H_

#include <memory>

#include "base/integral_types.h"
#include "base/port/mutex.h"
#include "zovoru/vrella3/core/res.h"

namespace vrella {

class Future {
 public:
  Future();
  Future(const Future&) = delete;
  Future& operator=(const Future&) = delete;
  virtual ~Future();

  // Stores a copy of the status (a later Set replaces it) and wakes the
  // waiter.
  virtual void Set(const Res& result);
  // Blocks until Set was called at least once; a copy of the stored status.
  Res Wait();
  // As Wait, but gives up after timeout_ms milliseconds: false when the time
  // ran out (*result untouched), true with the status otherwise.
  bool WaitFor(int64 timeout_ms, Res* result);

 private:
  Mutex mutex_;  // guards done_ and result_
  bool done_;
  std::unique_ptr<Res> result_;
  CondVar cond_;
};

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_CORE_FUTURE_H_
