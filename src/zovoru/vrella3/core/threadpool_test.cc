/*
 * Drives the pool with tasks that record what happens to them in a shared, mutex-guarded log, and
 * compares that log with the statuses the futures receive. Tasks can finish at once, block until
 * released, or spin until interrupted, which lets a test pin a worker down before it takes the
 * next step. Each test waits until the pool has reached a known state, since scheduling alone does
 * not tell whether a worker has taken a task. Thread creation is replaced in the last tests to
 * make workers fail to start.
 */
#include "zovoru/vrella3/core/threadpool.h"

#include <errno.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace {

constexpr int64 kSafetyTimeoutMs = 60000;

// What the tasks of one test did, shared between them and the test.
class Probe {
 public:
  // The count and its maximum change under one lock, so the maximum is the true peak of tasks
  // between Ran and Finished. SignalAll is needed because held tasks and AwaitRunning share one
  // condition variable: a single wake-up could go to a waiter whose condition has not changed.
  void Ran(int id) {
    mutex_.Lock();
    ran_.push_back(id);
    ++running_;
    max_running_ = std::max(max_running_, running_);
    cond_.SignalAll();
    mutex_.Unlock();
  }
  void Finished() {
    mutex_.Lock();
    --running_;
    cond_.SignalAll();
    mutex_.Unlock();
  }
  // Reached from a task's destructor, possibly while the worker holds the pool's queue lock, so it
  // must take only the probe's own mutex and never call the pool.
  void Destroyed(int id) {
    mutex_.Lock();
    destroyed_.push_back(id);
    mutex_.Unlock();
  }
  // Held tasks wait in Run until Release.
  void WaitForRelease() {
    mutex_.Lock();
    while (!released_) cond_.Wait(&mutex_);
    mutex_.Unlock();
  }
  void Release() {
    mutex_.Lock();
    // Stays set: a held task that starts after the release does not block.
    released_ = true;
    cond_.SignalAll();
    mutex_.Unlock();
  }
  // False when `running` tasks were not running at once within the safety
  // time-out.
  bool AwaitRunning(int running) {
    mutex_.Lock();
    bool timed_out = false;
    // Waits for exactly this number, not at least it. The time-out applies to each wait, so every
    // wake-up begins a new one.
    while (running_ != running && !timed_out) {
      timed_out = cond_.TimedWait(&mutex_, kSafetyTimeoutMs);
    }
    mutex_.Unlock();
    return !timed_out;
  }
  // Passes the vector by reference; its elements are read only in Copy, once the mutex is held.
  std::vector<int> ran() { return Copy(ran_); }
  std::vector<int> destroyed() { return Copy(destroyed_); }
  int max_running() {
    mutex_.Lock();
    const int m = max_running_;
    mutex_.Unlock();
    return m;
  }

 private:
  std::vector<int> Copy(const std::vector<int>& v) {
    mutex_.Lock();
    std::vector<int> copy = v;
    mutex_.Unlock();
    return copy;
  }

  Mutex mutex_;
  CondVar cond_;
  std::vector<int> ran_;
  std::vector<int> destroyed_;
  int running_ = 0;
  int max_running_ = 0;
  bool released_ = false;
};

// Its Run logs the start, behaves as its mode says, logs the end and returns the given status. It
// shares ownership of the probe because the destructor still writes to it.
class Task : public vrella::Runnable {
 public:
  enum Mode { kPlain, kHeld, kUntilInterrupted };

  Task(std::shared_ptr<Probe> probe, int id, Mode mode = kPlain,
       Res result = Res())
      : probe_(std::move(probe)), id_(id), mode_(mode), result_(result) {}
  // Runs for unrun tasks too, which is how tests see that the pool disposed of work it refused or
  // dropped.
  ~Task() override { probe_->Destroyed(id_); }

  Res Run() override {
    probe_->Ran(id_);
    if (mode_ == kHeld) probe_->WaitForRelease();
    if (mode_ == kUntilInterrupted) {
      // Interrupt only sets a flag; a task that heeds it looks now and then.
      const auto deadline = std::chrono::steady_clock::now() +
                            std::chrono::milliseconds(kSafetyTimeoutMs);
      while (!IsInterrupted() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
      }
      // The loop ends on the flag or on the deadline, so the flag is read again to tell them
      // apart. The late exit skips Finished, leaving the task counted as running.
      if (!IsInterrupted()) return Res(vrella::INITIALIZATION_ERROR, "late");
    }
    probe_->Finished();
    return result_;
  }

 private:
  const std::shared_ptr<Probe> probe_;
  const int id_;
  const Mode mode_;
  const Res result_;
};

// Starts from an error, so that a wait that gives up without writing r shows up as a wrong status.
Res WaitBounded(vrella::Future* future) {
  Res r(vrella::INITIALIZATION_ERROR, "the future was never set");
  future->WaitFor(kSafetyTimeoutMs, &r);
  return r;
}

// A zero time-out makes this a poll.
bool IsSet(vrella::Future* future) {
  Res r;
  return future->WaitFor(0, &r);
}

TEST(ThreadPoolTest, TasksRunInOrderAndFuturesGetTheirOwnStatus) {
  for (int workers : {1, 2}) {
    auto probe = std::make_shared<Probe>();
    vrella::ThreadPool pool(workers, true);
    ASSERT_TRUE(vrella::SUCCESS == pool.Start());
    vrella::Future futures[3];
    // The code 4 must reach its future unchanged: a worker passes on the whole status, whereas
    // Thread::Join reports only negative ones.
    const Res results[3] = {Res(), Res(vrella::STREAM_BROKEN, "b"), Res(4)};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(
          pool.ScheduleWithFuture(new Task(probe, i, Task::kPlain, results[i]),
                                  &futures[i])
              .ok());
    }
    for (int i = 0; i < 3; ++i) {
      const Res r = WaitBounded(&futures[i]);
      EXPECT_EQ(r.code(), results[i].code()) << workers << " " << i;
      EXPECT_EQ(r.message(), results[i].message()) << workers << " " << i;
    }
    // With two workers a later task may log its start first, so the order is certain only with
    // one. Each start is logged before its future is set, so the log is complete here.
    if (workers == 1) {
      EXPECT_EQ(probe->ran(), (std::vector<int>{0, 1, 2}));
    }
  }
}

TEST(ThreadPoolTest, GrowsOnDemandUpToItsMaximum) {
  auto probe = std::make_shared<Probe>();
  vrella::ThreadPool pool(2, false);
  ASSERT_TRUE(pool.Start().ok());  // no worker yet
  ASSERT_TRUE(pool.Schedule(new Task(probe, 1, Task::kHeld)).ok());
  // Needed before the next Schedule: a new worker counts as idle until it takes its task.
  // Scheduling task 2 while the count is still 1 would create no second worker, and task 2 would
  // sit behind the held task 1.
  ASSERT_TRUE(probe->AwaitRunning(1));
  // The only worker is busy: a second one is created for this task.
  ASSERT_TRUE(pool.Schedule(new Task(probe, 2, Task::kHeld)).ok());
  ASSERT_TRUE(probe->AwaitRunning(2));
  vrella::Future third;
  // Both workers are busy and the maximum of 2 is reached, so this task stays queued until the
  // release.
  ASSERT_TRUE(pool.ScheduleWithFuture(new Task(probe, 3), &third).ok());
  probe->Release();
  EXPECT_TRUE(WaitBounded(&third).ok());
  EXPECT_EQ(probe->max_running(), 2);
  EXPECT_TRUE(pool.Drain().ok());
  // Exact only after Drain has joined the workers: a finished task lives on in its worker until
  // that worker asks for more work or is destroyed.
  EXPECT_EQ(probe->destroyed().size(), 3u);
}

TEST(ThreadPoolTest, StoppedPoolRefusesWork) {
  auto probe = std::make_shared<Probe>();
  vrella::ThreadPool pool(1, true);
  ASSERT_TRUE(pool.Start().ok());
  EXPECT_TRUE(pool.Shutdown().ok());
  const Res again = pool.Shutdown();
  EXPECT_EQ(again.code(), vrella::THREADPOOL_ALREADY_SHUTDOWN);
  EXPECT_FALSE(again.has_error_data());
  EXPECT_EQ(pool.Drain().code(), vrella::THREADPOOL_ALREADY_SHUTDOWN);

  vrella::Future future;
  const Res r = pool.ScheduleWithFuture(new Task(probe, 1), &future);
  EXPECT_EQ(r.code(), vrella::THREADPOOL_SCHEDULE_FAILED);
  EXPECT_TRUE(r.has_error_data());
  // The refused task is destroyed before ScheduleWithFuture returns, so no waiting is needed.
  EXPECT_EQ(probe->destroyed(), std::vector<int>{1});
  EXPECT_TRUE(probe->ran().empty());
  EXPECT_FALSE(IsSet(&future));
}

TEST(ThreadPoolTest, DestroyingAPoolInterruptsAndCompletesEveryFuture) {
  auto probe = std::make_shared<Probe>();
  auto pool = std::make_unique<vrella::ThreadPool>(1, true);
  ASSERT_TRUE(pool->Start().ok());
  vrella::Future running;
  // Shared because the detached waiter below may still use it if this test gives up early.
  auto queued = std::make_shared<vrella::Future>();
  vrella::Future also_queued;
  ASSERT_TRUE(pool->ScheduleWithFuture(
                      new Task(probe, 1, Task::kUntilInterrupted), &running)
                  .ok());
  // Task 1 must have left the queue first. Otherwise the shutdown could abandon it with the queued
  // ones, and its future would get THREADPOOL_ALREADY_SHUTDOWN.
  ASSERT_TRUE(probe->AwaitRunning(1));
  ASSERT_TRUE(pool->ScheduleWithFuture(new Task(probe, 2), queued.get()).ok());
  ASSERT_TRUE(pool->ScheduleWithFuture(new Task(probe, 3), &also_queued).ok());
  auto waiter = std::make_shared<std::packaged_task<Res()>>(
      [queued] { return WaitBounded(queued.get()); });
  std::future<Res> waited = waiter->get_future();
  std::thread([waiter] { (*waiter)(); }).detach();

  // The pool's destructor logs a failed shutdown or join, so empty output shows that both went
  // well.
  testing::internal::CaptureStderr();
  pool.reset();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  EXPECT_TRUE(WaitBounded(&running).ok());  // it saw its interrupt flag
  for (vrella::Future* f : {queued.get(), &also_queued}) {
    const Res r = WaitBounded(f);
    EXPECT_EQ(r.code(), vrella::THREADPOOL_ALREADY_SHUTDOWN);
    EXPECT_NE(r.message(), "");
  }
  ASSERT_EQ(waited.wait_for(std::chrono::milliseconds(kSafetyTimeoutMs)),
            std::future_status::ready);
  EXPECT_EQ(waited.get().code(), vrella::THREADPOOL_ALREADY_SHUTDOWN);
  EXPECT_EQ(probe->ran(), std::vector<int>{1});
  std::vector<int> destroyed = probe->destroyed();
  std::sort(destroyed.begin(), destroyed.end());
  EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 3}));
}

TEST(ThreadPoolTest, DrainRunsEveryQueuedTask) {
  auto probe = std::make_shared<Probe>();
  // Shared with the detached draining thread, which must not be left with a destroyed pool if the
  // bounded wait fails.
  auto pool = std::make_shared<vrella::ThreadPool>(1, true);
  ASSERT_TRUE(pool->Start().ok());
  ASSERT_TRUE(pool->Schedule(new Task(probe, 1, Task::kHeld)).ok());
  ASSERT_TRUE(probe->AwaitRunning(1));
  for (int id = 2; id <= 4; ++id) {
    ASSERT_TRUE(pool->Schedule(new Task(probe, id)).ok());
  }
  auto drain = std::make_shared<std::packaged_task<Res()>>(
      [pool] { return pool->Drain(); });
  std::future<Res> drained = drain->get_future();
  std::thread([drain] { (*drain)(); }).detach();
  // The drain may begin before or after this. In both cases tasks 2 to 4 are run, because draining
  // workers end only once the queue is empty.
  probe->Release();
  ASSERT_EQ(drained.wait_for(std::chrono::milliseconds(kSafetyTimeoutMs)),
            std::future_status::ready);
  EXPECT_TRUE(drained.get().ok());
  EXPECT_EQ(probe->ran(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(pool->Schedule(new Task(probe, 5)).code(),
            vrella::THREADPOOL_SCHEDULE_FAILED);
}

// With create_now the two workers exist but never start, and the destructor's Shutdown abandons
// the task. Without it, Schedule adds one unstarted worker, and Drain finds none running, so
// JoinAll abandons the task. The future is declared outside the block because the pool may set it
// while being destroyed.
TEST(ThreadPoolTest, PoolsThatNeverStartedEndCleanly) {
  for (bool create_now : {true, false}) {
    auto probe = std::make_shared<Probe>();
    vrella::Future future;
    {
      vrella::ThreadPool pool(2, create_now);
      ASSERT_TRUE(pool.ScheduleWithFuture(new Task(probe, 1), &future).ok());
      if (!create_now) {
        // Nothing runs the task: draining ends at once and drops it.
        EXPECT_TRUE(pool.Drain().ok());
      }
    }
    EXPECT_EQ(WaitBounded(&future).code(), vrella::THREADPOOL_ALREADY_SHUTDOWN)
        << create_now;
    EXPECT_TRUE(probe->ran().empty());
    EXPECT_EQ(probe->destroyed(), std::vector<int>{1});
  }
}

int RefuseToCreate(pthread_t*, void* (*)(void*), void*) { return EAGAIN; }

std::atomic<int> creations{0};
int RefuseTheSecondCreation(pthread_t* handle, void* (*body)(void*),
                            void* arg) {
  // The counter is compared before it is incremented: calls see 0, 1, 2, and only the one that
  // sees 1 is refused.
  if (creations++ == 1) return EAGAIN;
  return pthread_create(handle, nullptr, body, arg);
}

TEST(ThreadPoolTest, WorkerThatCannotStartDropsItsTask) {
  auto probe = std::make_shared<Probe>();
  vrella::ThreadPool pool(1, false);
  // There is no worker to start yet, but this marks the pool as started, so that Schedule starts
  // the worker it creates and meets the refusal itself.
  ASSERT_TRUE(pool.Start().ok());
  vrella::Future dropped;
  const vrella::Thread::CreateFunction previous =
      vrella::Thread::SetCreateFunctionForTesting(&RefuseToCreate);
  testing::internal::CaptureStderr();
  const Res r = pool.ScheduleWithFuture(new Task(probe, 1), &dropped);
  testing::internal::GetCapturedStderr();
  // Restored before the second Schedule, which needs a real thread.
  vrella::Thread::SetCreateFunctionForTesting(previous);
  EXPECT_EQ(r.code(), vrella::CREATE_THREAD_FAILED);
  EXPECT_EQ(probe->destroyed(), std::vector<int>{1});
  EXPECT_FALSE(IsSet(&dropped));

  // The worker that failed does not count: the next task gets one.
  vrella::Future next;
  ASSERT_TRUE(pool.ScheduleWithFuture(new Task(probe, 2), &next).ok());
  EXPECT_TRUE(WaitBounded(&next).ok());
  EXPECT_EQ(probe->ran(), std::vector<int>{2});
}

TEST(ThreadPoolTest, FailedStartJoinsOnlyTheStartedWorkers) {
  // The counter is global, so a repeated run of this test must begin again from zero.
  creations = 0;
  {
    vrella::ThreadPool pool(3, true);
    const vrella::Thread::CreateFunction previous =
        vrella::Thread::SetCreateFunctionForTesting(&RefuseTheSecondCreation);
    testing::internal::CaptureStderr();
    const Res r = pool.Start();
    testing::internal::GetCapturedStderr();
    vrella::Thread::SetCreateFunctionForTesting(previous);
    EXPECT_EQ(r.code(), vrella::CREATE_THREAD_FAILED);
    // Begins a new capture for the destructor alone; the record of the refused creation went into
    // the one before.
    testing::internal::CaptureStderr();
  }  // joins the first worker; the other two have no thread
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // One creation succeeded and one was refused. Start returned at that failure, so the third
  // worker was never tried.
  EXPECT_EQ(creations, 2);
}

}  // namespace
