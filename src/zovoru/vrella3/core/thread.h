// Units of work and threads of the pipeline framework.
//
//   class Worker : public vrella::Thread {
//     Res Run() override { ... return Res(); }
//   };
//   Worker w;
//   Res r = w.Start();
//   if (r.ok()) r = w.Join();  // the status that Run returned
#ifndef ZOVORU_VRELLA3_CORE_THREAD_H_
#define ZOVORU_VRELLA3_CORE_THREAD_H_

#include <pthread.h>

#include <memory>

#include "base/port/mutex.h"
#include "zovoru/vrella3/core/object.h"
#include "zovoru/vrella3/core/res.h"

namespace vrella {

// A unit of work with an interrupt flag that others may set and the work may
// consult.
class Runnable : public Object {
 public:
  Runnable();
  Runnable(const Runnable&) = delete;
  Runnable& operator=(const Runnable&) = delete;
  ~Runnable() override;

  virtual Res Run() = 0;

  // Sets the interrupted flag (never cleared). The work is not stopped; it
  // decides when to look.
  void Interrupt();
  bool IsInterrupted();

 private:
  bool interrupted_;
  Mutex mutex_;  // guards interrupted_
};

// A runnable that runs itself on a platform thread of its own. A started
// thread must be joined before it is destroyed: destruction does not join.
class Thread : public Runnable {
 public:
  Thread();
  ~Thread() override;

  // Does nothing and succeeds; subclasses do their work here.
  Res Run() override;

  // Creates the platform thread, which calls Run. CREATE_THREAD_FAILED with
  // the platform's error text (after an ERROR record) when the platform
  // refuses; CREATE_THREAD_FAILED, and nothing created, when the thread was
  // already started.
  Res Start();
  // Waits for the platform thread: the status of Run when it is negative,
  // else JOIN_THREAD_FAILED when the platform join fails, else success. A
  // thread that was never started fails with JOIN_THREAD_FAILED; a second
  // Join returns the outcome of Run again without touching the platform.
  Res Join();
  // True from a successful Start until Join.
  bool started() const { return state_ == kRunning; }

  // The platform's thread creation, replaceable so that tests can make it
  // fail; returns the previous function. nullptr restores pthread_create.
  typedef int (*CreateFunction)(pthread_t* handle, void* (*body)(void*),
                                void* arg);
  static CreateFunction SetCreateFunctionForTesting(CreateFunction create);

 private:
  enum State { kNotStarted, kRunning, kJoined };

  static void* Body(void* arg);

  pthread_t handle_;
  // Written by the platform thread, read by the joiner after the join.
  std::unique_ptr<Res> result_;
  State state_;
};

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_CORE_THREAD_H_
