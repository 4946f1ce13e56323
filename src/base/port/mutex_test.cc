#include "base/port/mutex.h"

#include <thread>

#include "gtest/gtest.h"

namespace {

TEST(TimedWaitDeadlineTest, AddsTimeoutAndCarriesNanoseconds) {
  struct Case {
    time_t sec;
    suseconds_t usec;
    int64 timeout_ms;
    time_t want_sec;
    long want_nsec;  // NOLINT(runtime/int)
  };
  const Case kCases[] = {
      {10, 600000, 1500, 12, 100000000},  // the sum passes a whole second
      {10, 600000, 0, 10, 600000000},
      {10, 600000, -5, 10, 600000000},  // negative counts as 0
      {10, 0, 999, 10, 999000000},
      {10, 999999, 1, 11, 999000},
      {10, 400000, 123456, 133, 856000000},
  };
  for (const Case& c : kCases) {
    timeval now;
    now.tv_sec = c.sec;
    now.tv_usec = c.usec;
    const timespec t = TimedWaitDeadline(now, c.timeout_ms);
    EXPECT_EQ(t.tv_sec, c.want_sec) << c.usec << " + " << c.timeout_ms;
    EXPECT_EQ(t.tv_nsec, c.want_nsec) << c.usec << " + " << c.timeout_ms;
  }
}

TEST(MutexTest, TryLock) {
  Mutex mu;
  EXPECT_TRUE(mu.TryLock());
  bool other_got_it = true;
  std::thread([&] { other_got_it = mu.TryLock(); }).join();
  EXPECT_FALSE(other_got_it);
  mu.Unlock();
  std::thread([&] {
    other_got_it = mu.TryLock();
    if (other_got_it) mu.Unlock();
  }).join();
  EXPECT_TRUE(other_got_it);

  static Mutex static_mu(base::LINKER_INITIALIZED);
  static_mu.Lock();
  EXPECT_FALSE(static_mu.TryLock());
  static_mu.Unlock();
}

TEST(CondVarTest, TimedWaitWithoutSignalTimesOut) {
  Mutex mu;
  CondVar cv;
  cv.Signal();  // no waiter: nothing happens
  cv.SignalAll();
  mu.Lock();
  EXPECT_TRUE(cv.TimedWait(&mu, 0));
  EXPECT_TRUE(cv.TimedWait(&mu, -100));
  // The mutex is held again after the wait.
  bool other_got_it = true;
  std::thread([&] { other_got_it = mu.TryLock(); }).join();
  EXPECT_FALSE(other_got_it);
  mu.Unlock();
}

// The waiter holds the mutex from announcing itself until its wait releases
// it, so `go` is set only while it waits; it then has to be woken by Signal.
void WakeOneWaiter(bool timed, bool* timed_out) {
  Mutex mu;
  CondVar cv;
  bool waiting = false;
  bool go = false;
  std::thread waiter([&] {
    mu.Lock();
    waiting = true;
    cv.SignalAll();
    while (!go) {
      if (timed) {
        // A generous limit: the wait ends with the signal, not by the clock.
        *timed_out = cv.TimedWait(&mu, 600000);
      } else {
        cv.Wait(&mu);
      }
    }
    mu.Unlock();
  });
  mu.Lock();
  while (!waiting) cv.Wait(&mu);
  go = true;
  cv.Signal();
  mu.Unlock();
  waiter.join();
}

TEST(CondVarTest, WaitersWakeOnSignal) {
  bool timed_out = true;
  WakeOneWaiter(false, &timed_out);
  WakeOneWaiter(true, &timed_out);
  EXPECT_FALSE(timed_out);
}

TEST(MutexDeathTest, DestroyingALockedMutexIsFatal) {
  EXPECT_DEATH(
      {
        Mutex* mu = new Mutex;
        mu->Lock();
        delete mu;
      },
      "Check failed: pthread_mutex_destroy\\(&mutex_\\) == kNoError ");
}

}  // namespace
