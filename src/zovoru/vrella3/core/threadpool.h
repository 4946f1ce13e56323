// A first-in first-out queue of runnables served by up to a fixed number of
// worker threads.
//
//   vrella::ThreadPool pool(2, true);
//   CHECK(SUCCESS == pool.Start());
//   vrella::Future done;
//   Res r = pool.ScheduleWithFuture(new Task, &done);  // the pool owns it
//   if (r.ok()) r = done.Wait();  // the status of Task::Run
//
// A pool stops once, in one of two ways: Shutdown (workers end at their next
// request for work, running tasks are interrupted, queued tasks never run and
// their futures receive THREADPOOL_ALREADY_SHUTDOWN) or Drain (every queued
// task runs, then the workers end and are joined). Destroying a pool shuts it
// down and joins its workers.
//
// Runnables are destroyed by the pool (a finished one under the pool's lock
// when its worker asks for more work), so a runnable's destructor must not
// call into its pool. A future must outlive its task.
#ifndef ZOVORU_VRELLA3_CORE_THREADPOOL_H_
#define ZOVORU_VRELLA3_CORE_THREADPOOL_H_

#include <list>
#include <memory>
#include <vector>

#include "base/integral_types.h"
#include "base/port/mutex.h"
#include "zovoru/vrella3/core/future.h"
#include "zovoru/vrella3/core/res.h"
#include "zovoru/vrella3/core/thread.h"

namespace vrella {

class ThreadPool;

// A runnable and the future to set with its status (not owned; may be null).
struct ThreadPoolTask {
  ThreadPoolTask(Runnable* runnable, Future* future)
      : runnable(runnable), future(future) {}
  std::unique_ptr<Runnable> runnable;
  Future* future;
};

// A worker: takes tasks from its pool until the pool tells it to end.
class ThreadPoolThread : public Thread {
 public:
  explicit ThreadPoolThread(ThreadPool* pool);
  ~ThreadPoolThread() override;

  Res Run() override;

 private:
  friend class ThreadPool;

  ThreadPool* const pool_;
  // The task being run; written only under the pool's queue mutex.
  std::unique_ptr<ThreadPoolTask> current_;
};

class ThreadPool {
 public:
  // max_workers must not be negative. With create_now, all workers are
  // created at once (not started); otherwise workers are created on demand
  // by Schedule, while none is idle.
  ThreadPool(int32 max_workers, bool create_now);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  // Shutdown, then JoinAll.
  ~ThreadPool();

  // Starts every worker created so far; the first failure is returned at
  // once.
  Res Start();
  // ScheduleWithFuture without a future.
  Res Schedule(Runnable* runnable);
  // Queues the runnable (the pool owns it from now on, whatever the result);
  // the future, when given, is set with the status of its Run. Fails with
  // THREADPOOL_SCHEDULE_FAILED once the pool stops or drains, or with the
  // start failure of a worker created for the task; the runnable is then
  // destroyed unrun and the future is not set.
  Res ScheduleWithFuture(Runnable* runnable, Future* future);
  // Stops the workers at their next request for work, interrupts the running
  // tasks and completes the futures of the queued tasks with
  // THREADPOOL_ALREADY_SHUTDOWN; returns at once. THREADPOOL_ALREADY_SHUTDOWN
  // (bare) when the pool already stops or drains.
  Res Shutdown();
  // Lets the workers take every queued task, then joins them (a pool with no
  // started worker runs nothing: its tasks are dropped as by JoinAll).
  // THREADPOOL_ALREADY_SHUTDOWN when the pool already stops or drains.
  Res Drain();
  // Joins and destroys every started worker (a pool that neither stops nor
  // drains is shut down first), then destroys the tasks still queued,
  // completing their futures with THREADPOOL_ALREADY_SHUTDOWN.
  void JoinAll();

  // Worker side: waits for the next task and moves it into *task (destroying
  // the one there before). False tells the worker to end.
  bool GetNextTask(std::unique_ptr<ThreadPoolTask>* task);

 private:
  friend class ThreadPoolThread;

  // Completes the task's future, if any, with the status of a task that will
  // never run.
  static void AbandonTask(ThreadPoolTask* task);
  void TaskFinished();

  Mutex queue_mutex_;
  Mutex join_mutex_;  // held by JoinAll
  CondVar task_available_;
  CondVar task_taken_;
  std::vector<std::unique_ptr<ThreadPoolThread>> workers_;
  const int32 max_workers_;
  // Workers waiting for work; workers created at construction are not
  // counted, so in such a pool this is minus the number of running tasks.
  int32 idle_count_;
  bool started_;
  Mutex idle_count_mutex_;  // guards idle_count_ only
  bool draining_;
  bool stopping_;
  std::list<std::unique_ptr<ThreadPoolTask>> queue_;
};

}  // namespace vrella

#endif  // ZOVORU_VRELLA3_CORE_THREADPOOL_H_
