/*
 * Checks a thread's life from Start through Join, the interrupt flag of a runnable, and the future
 * that hands a status between threads. A small subclass returns a fixed status from Run, so each
 * expectation compares what went in with what Join gives back. Creation failures come from
 * swapping the process-wide creation function for a while. Waits on other threads are bounded, so
 * a lost wake-up fails a test instead of hanging it.
 */
#include "zovoru/vrella3/core/thread.h"

#include <errno.h>
#include <string.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "gtest/gtest.h"
#include "zovoru/vrella3/core/future.h"

namespace {

// The same minute in two forms: std::future takes a duration, vrella::Future takes milliseconds.
constexpr std::chrono::seconds kSafetyTimeout(60);
constexpr int64 kSafetyTimeoutMs = 60000;

class ResultThread : public vrella::Thread {
 public:
  explicit ResultThread(Res result) : result_(std::move(result)) {}
  Res Run() override { return result_; }

 private:
  const Res result_;
};

int RefuseToCreate(pthread_t*, void* (*)(void*), void*) { return EAGAIN; }

// Makes every platform thread creation fail while it lives.
class RefusingPlatform {
 public:
  // Keeps whatever function was installed before, so leaving the scope restores that one even when
  // it is not the default.
  RefusingPlatform()
      : previous_(
            vrella::Thread::SetCreateFunctionForTesting(&RefuseToCreate)) {}
  ~RefusingPlatform() {
    vrella::Thread::SetCreateFunctionForTesting(previous_);
  }

 private:
  const vrella::Thread::CreateFunction previous_;
};

TEST(ThreadTest, JoinReportsTheOutcomeOfRun) {
  vrella::Thread plain;
  ASSERT_TRUE(plain.Start().ok());
  EXPECT_TRUE(plain.started());
  EXPECT_TRUE(plain.Join().ok());
  EXPECT_FALSE(plain.started());

  ResultThread failing(Res(vrella::STREAM_BROKEN, "broken"));
  ASSERT_TRUE(failing.Start().ok());
  for (int i = 0; i < 2; ++i) {  // a second Join repeats the outcome
    const Res r = failing.Join();
    EXPECT_EQ(r.code(), vrella::STREAM_BROKEN);
    EXPECT_EQ(r.message(), "broken");
  }
  // Joining does not make the thread startable again: the state is then kJoined, and Start accepts
  // only kNotStarted.
  EXPECT_EQ(failing.Start().code(), vrella::CREATE_THREAD_FAILED);

  // Run's code 3 is not below zero, so Join drops it and returns a fresh Res().
  ResultThread positive(Res(3));  // only negative outcomes are reported
  ASSERT_TRUE(positive.Start().ok());
  EXPECT_TRUE(positive.Join().ok());
}

TEST(ThreadTest, RefusedCreation) {
  ResultThread thread{Res()};
  {
    RefusingPlatform refusing;
    testing::internal::CaptureStderr();
    // A refused creation leaves the state at kNotStarted, which is why the later Join fails before
    // it reaches pthread_join.
    const Res r = thread.Start();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.code(), vrella::CREATE_THREAD_FAILED);
    EXPECT_EQ(r.message(), strerror(EAGAIN));
    EXPECT_NE(
        log.find(std::string("Thread create failed: ") + strerror(EAGAIN)),
        std::string::npos);
  }
  EXPECT_FALSE(thread.started());
  // Nothing to join; no platform call on a handle that does not exist.
  EXPECT_EQ(thread.Join().code(), vrella::JOIN_THREAD_FAILED);
}

TEST(RunnableTest, InterruptOnlySetsTheFlag) {
  ResultThread runnable{Res()};
  EXPECT_FALSE(runnable.IsInterrupted());
  runnable.Interrupt();
  runnable.Interrupt();
  EXPECT_TRUE(runnable.IsInterrupted());
  // Run is called directly on the test's own thread and still succeeds, since the flag alone
  // changes nothing.
  EXPECT_TRUE(runnable.Run().ok());
}

TEST(FutureTest, KeepsTheLastStatus) {
  vrella::Future future;
  Res r;
  EXPECT_FALSE(future.WaitFor(0, &r));
  future.Set(Res(vrella::STREAM_BROKEN));
  future.Set(Res(vrella::INTERRUPTED, "second"));
  r = future.Wait();
  EXPECT_EQ(r.code(), vrella::INTERRUPTED);
  EXPECT_EQ(r.message(), "second");
  ASSERT_TRUE(future.WaitFor(0, &r));
  EXPECT_EQ(r.code(), vrella::INTERRUPTED);
}

TEST(FutureTest, WakesAWaiterOnAnotherThread) {
  // Shared with the detached thread, which may outlive this test if the wait below gives up.
  auto future = std::make_shared<vrella::Future>();
  auto task = std::make_shared<std::packaged_task<Res()>>([future] {
    Res r(vrella::INITIALIZATION_ERROR, "timed out");
    future->WaitFor(kSafetyTimeoutMs, &r);
    return r;
  });
  std::future<Res> waiter = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  // Set may come before or after the waiter blocks; the result must be the same in both orders.
  future->Set(Res(0, "done"));
  ASSERT_EQ(waiter.wait_for(kSafetyTimeout), std::future_status::ready);
  const Res r = waiter.get();
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.message(), "done");
}

}  // namespace
