#include "zovoru/client/synthesis_service/threading.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/compat/base/load_memory_meter_testutil.h"

namespace zovoru_client_synthesis_service {
namespace {

int64 Nanos(const timespec& t) {
  return static_cast<int64>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

TEST(ThreadingTest, DeadlineAfterCarriesIntoSecondsWithoutOverflow) {
  struct Case {
    timespec now;
    int64 milliseconds;
    timespec deadline;
  } cases[] = {
      {{5, 950000000}, 100, {6, 50000000}},
      {{0, 999999999}, 1, {1, 999999}},
      {{7, 0}, 0, {7, 0}},
      {{7, 123}, -5, {7, 123}},
      // Well past what a 32-bit microsecond sum can hold (about 35 min).
      {{10, 500000000}, 3000000000LL, {3000010, 500000000}},
  };
  for (const Case& c : cases) {
    const timespec deadline = DeadlineAfter(c.now, c.milliseconds);
    EXPECT_EQ(deadline.tv_sec, c.deadline.tv_sec) << c.milliseconds;
    EXPECT_EQ(deadline.tv_nsec, c.deadline.tv_nsec) << c.milliseconds;
  }
}

// A service's threading made without memory, at each of its allocations,
// gives back what it took.
TEST(ThreadingTest, AThreadingMadeWithoutMemoryLeavesNothingBehind) {
  EXPECT_GT(
      zovoru::load_testing::RefuseBelowThePeak(16, [] { Threading threading; }),
      0);
}

TEST(ThreadingTest, SleepLastsAtLeastTheGivenTime) {
  Threading threading;
  const timespec before = MonotonicNow();
  threading.SleepMilliseconds(20);
  EXPECT_GE(Nanos(MonotonicNow()) - Nanos(before), 20 * 1000000LL);
  threading.SleepMilliseconds(0);
  threading.SleepMilliseconds(-3);
}

TEST(ThreadingTest, TimedWaitWithoutSignalReturns) {
  Threading threading;
  std::unique_ptr<Mutex> mutex(threading.NewMutex());
  std::unique_ptr<CondVar> cond_var(threading.NewCondVar());
  MutexLock lock(mutex.get());
  cond_var->TimedWait(mutex.get(), 1);
  cond_var->TimedWait(mutex.get(), 0);
}

class Counter : public Runnable {
 public:
  void Run() override { ++runs; }
  int runs = 0;
};

TEST(ThreadingTest, ThreadRunsRunnableAndJoins) {
  Threading threading;
  Counter counter;
  std::unique_ptr<Thread> thread(threading.NewThread(&counter));
  ASSERT_NE(thread, nullptr);
  thread->Join();
  EXPECT_EQ(counter.runs, 1);
  counter.Run();  // Still the caller's object.
  EXPECT_EQ(counter.runs, 2);
}

// Work that asks for more memory than it may have: an allocation refused
// under a bound of nothing, as one that the system cannot give.
class WorkWithoutMemory : public Runnable {
 public:
  void Run() override {
    zovoru::LoadMemoryScope no_room(zovoru::LoadBound::Fixed("the work", 0));
    block = std::make_unique<char[]>(1 << 20);
  }
  std::unique_ptr<char[]> block;
};

// Work on a thread of the factory that finds no memory ends that thread,
// with its record, and not the process: the thread is joined, and the
// next one runs.
TEST(ThreadingDeathTest, WorkWithoutMemoryEndsItsThreadNotTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Threading threading;
        WorkWithoutMemory work;
        std::unique_ptr<Thread> thread(threading.NewThread(&work));
        if (thread == nullptr) std::_Exit(2);
        thread->Join();
        if (work.block != nullptr) std::_Exit(3);
        Counter counter;
        thread.reset(threading.NewThread(&counter));
        if (thread == nullptr) std::_Exit(2);
        thread->Join();
        std::fflush(stderr);
        std::_Exit(counter.runs == 1 ? 0 : 4);
      },
      ::testing::ExitedWithCode(0),
      "No memory to be had: a thread's work ended before it was done");
}

// Waits on a shared condition variable until `go` is set, after telling the
// test (through `ready_cv`) that it is waiting.
class Waiter : public Runnable {
 public:
  Waiter(Mutex* mutex, CondVar* cv, CondVar* ready_cv, int* waiting,
         const bool* go)
      : mutex_(mutex),
        cv_(cv),
        ready_cv_(ready_cv),
        waiting_(waiting),
        go_(go) {}
  void Run() override {
    MutexLock lock(mutex_);
    ++*waiting_;
    ready_cv_->SignalAll();
    while (!*go_) cv_->Wait(mutex_);
    woke = true;
  }
  bool woke = false;

 private:
  Mutex* mutex_;
  CondVar* cv_;
  CondVar* ready_cv_;
  int* waiting_;
  const bool* go_;
};

// Starts `count` waiters, returns once every one of them is inside Wait
// (they release the mutex only there), then wakes them with `wake` and
// joins them.
void WakeWaiters(int count, void (CondVar::*wake)()) {
  Threading threading;
  std::unique_ptr<Mutex> mutex(threading.NewMutex());
  std::unique_ptr<CondVar> cv(threading.NewCondVar());
  std::unique_ptr<CondVar> ready_cv(threading.NewCondVar());
  int waiting = 0;
  bool go = false;
  std::vector<std::unique_ptr<Waiter>> waiters;
  std::vector<std::unique_ptr<Thread>> threads;
  for (int i = 0; i < count; ++i) {
    waiters.emplace_back(
        new Waiter(mutex.get(), cv.get(), ready_cv.get(), &waiting, &go));
    threads.emplace_back(threading.NewThread(waiters.back().get()));
    ASSERT_NE(threads.back(), nullptr);
  }
  {
    MutexLock lock(mutex.get());
    while (waiting < count) ready_cv->Wait(mutex.get());
    go = true;
    (cv.get()->*wake)();
  }
  for (auto& thread : threads) thread->Join();
  for (auto& waiter : waiters) EXPECT_TRUE(waiter->woke);
}

TEST(ThreadingTest, SignalWakesAWaiterAndSignalAllWakesEveryWaiter) {
  WakeWaiters(1, &CondVar::Signal);
  WakeWaiters(3, &CondVar::SignalAll);
}

}  // namespace
}  // namespace zovoru_client_synthesis_service
