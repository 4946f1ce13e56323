#include "tv/main_loop.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tv/completion_callback.h"
#include "tv/core.h"
#include "tv/platform.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace tv {
namespace {

using ::testing::ElementsAre;

TEST(MainLoopTest, RunsTasksInOrderOfDueTimeThenOfPosting) {
  // The delays lie far apart, so that a slow machine between two posts does
  // not change which task falls due first.
  MainLoop loop;
  std::vector<std::string> order;
  loop.PostTask([&] { order.push_back("600ms"); }, 600);
  loop.PostTask([&] { order.push_back("now-1"); });
  loop.PostTask([&] { order.push_back("10ms"); }, 10);
  loop.PostTask([&] {
    order.push_back("now-2");
    // Posted while running: due now, so before every delayed task.
    loop.PostTask([&] { order.push_back("posted-by-task"); });
  });
  loop.PostTask([&] { order.push_back("negative delay"); }, -5);
  loop.PostTask([&] { order.push_back("300ms"); }, 300);

  // What is due now runs first, in the order of posting.
  EXPECT_EQ(loop.RunReadyTasks(3), 3);
  EXPECT_THAT(order, ElementsAre("now-1", "now-2", "negative delay"));
  EXPECT_EQ(loop.RunUntilIdle(), 4);
  EXPECT_THAT(order, ElementsAre("now-1", "now-2", "negative delay",
                                 "posted-by-task", "10ms", "300ms", "600ms"));
  EXPECT_EQ(loop.RunUntilIdle(), 0);  // idle: returns at once
}

// A task made ahead joins the queue as any task without delay does, in the
// order of posting, whichever thread posts, and a prepared task the loop
// never ran goes with the loop.
TEST(MainLoopTest, PreparedTasksRunInTheOrderOfPosting) {
  std::vector<std::string> order;
  auto prepared = [&order](const std::string& name) {
    return std::make_unique<MainLoop::PreparedTask>(
        [&order, name] { order.push_back(name); });
  };
  {
    MainLoop loop;
    loop.PostTask([&] { order.push_back("10ms"); }, 10);
    loop.PostTask([&] { order.push_back("now-1"); });
    loop.PostPrepared(prepared("prepared-1"));
    std::thread other([&] { loop.PostPrepared(prepared("prepared-2")); });
    other.join();
    loop.PostTask([&] { order.push_back("now-2"); });
    EXPECT_EQ(loop.RunUntilIdle(), 5);
    EXPECT_THAT(order, ElementsAre("now-1", "prepared-1", "prepared-2", "now-2",
                                   "10ms"));
    loop.PostPrepared(prepared("never run"));
  }
  EXPECT_EQ(order.size(), 5u);
}

TEST(MainLoopTest, RunUntilIdleWaitsForOutstandingWork) {
  MainLoop loop;
  bool ran_on_main = false;
  auto work = std::make_unique<MainLoop::PendingWork>(&loop);
  std::thread worker([&loop, &ran_on_main, work = std::move(work)]() mutable {
    EXPECT_FALSE(loop.IsMainThread());
    // Give the loop time to find its queue empty first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    loop.PostTask([&] { ran_on_main = loop.IsMainThread(); });
    work.reset();
  });
  EXPECT_EQ(loop.RunUntilIdle(), 1);
  EXPECT_TRUE(ran_on_main);
  worker.join();
}

TEST(MainLoopTest, RunReadyTasksNeverWaits) {
  MainLoop loop;
  std::vector<std::string> order;
  loop.PostTask([&] { order.push_back("now-1"); });
  loop.PostTask([&] { order.push_back("now-2"); });
  loop.PostTask([&] { order.push_back("now-3"); });
  loop.PostTask([&] { order.push_back("later"); }, 60000);
  // Outstanding work that never ends while the loop runs.
  MainLoop::PendingWork work(&loop);
  EXPECT_EQ(loop.RunReadyTasks(1), 1);
  EXPECT_THAT(order, ElementsAre("now-1"));
  EXPECT_EQ(loop.RunReadyTasks(), 2);
  EXPECT_THAT(order, ElementsAre("now-1", "now-2", "now-3"));
  EXPECT_EQ(loop.RunReadyTasks(), 0);
}

TEST(MainLoopTest, RunStopsAtQuit) {
  MainLoop loop;
  int count = 0;
  loop.PostTask([&] { ++count; });
  loop.PostTask([&] { loop.Quit(); });
  loop.PostTask([&] { ++count; }, 1000);
  loop.Run();
  EXPECT_EQ(count, 1);
}

// A run for a while ends when the time is up, with nothing queued to end
// it, and sooner at a Quit; it runs what falls due meanwhile, and waits
// for it without taking memory.
TEST(MainLoopTest, RunForEndsWhenItsTimeIsUpOrAtQuit) {
  MainLoop loop;
  int count = 0;
  loop.RunFor(5);  // nothing queued
  loop.PostTask([&] { ++count; });
  loop.PostTask([&] { count += 100; }, 60000);
  {
    zovoru::LoadMemoryScope no_room(zovoru::LoadBound::Fixed("the run", 0));
    loop.RunFor(30);
  }
  EXPECT_EQ(count, 1);
  loop.PostTask([&] { loop.Quit(); });
  loop.PostTask([&] { count += 10; });
  loop.RunFor(600000);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(loop.RunReadyTasks(), 1);
  EXPECT_EQ(count, 11);
}

class Receiver {
 public:
  void OnDone(int32_t result, int index) {
    results.push_back(std::to_string(index) + ":" + std::to_string(result));
  }
  void OnDoneThenDestroyFactory(int32_t result) {
    results.push_back("last:" + std::to_string(result));
    factory.reset();
  }
  std::vector<std::string> results;
  std::unique_ptr<CompletionCallbackFactory<Receiver>> factory =
      std::make_unique<CompletionCallbackFactory<Receiver>>(this);
};

TEST(CompletionCallbackTest, FactoryBindsArgumentsAndDetachesWhenGone) {
  MainLoop* loop = Platform::Get()->main_loop();
  Receiver receiver;
  Core core;
  core.CallOnMainThread(0, receiver.factory->NewCallback(&Receiver::OnDone, 4),
                        TV_OK);
  loop->RunUntilIdle();
  CompletionCallback cancelled =
      receiver.factory->NewCallback(&Receiver::OnDone, 5);
  receiver.factory->CancelAll();
  core.CallOnMainThread(0, cancelled, TV_OK);
  // Made on another thread, run on the main thread.
  std::thread([&] {
    EXPECT_FALSE(core.IsMainThread());
    core.CallOnMainThread(
        0, receiver.factory->NewCallback(&Receiver::OnDone, 6), -2);
  }).join();
  core.CallOnMainThread(
      0, receiver.factory->NewCallback(&Receiver::OnDoneThenDestroyFactory), 7);
  CompletionCallback orphan =
      receiver.factory->NewCallback(&Receiver::OnDone, 8);
  core.CallOnMainThread(0, orphan, 0);  // runs after the factory is gone
  loop->RunUntilIdle();
  EXPECT_THAT(receiver.results, ElementsAre("4:0", "6:-2", "last:7"));
}

TEST(CompletionCallbackTest, OptionalCallbackTakesAnImmediateResultDirectly) {
  MainLoop* loop = Platform::Get()->main_loop();
  Receiver receiver;
  EXPECT_EQ(
      CompleteCall(receiver.factory->NewOptionalCallback(&Receiver::OnDone, 1),
                   42),
      42);
  EXPECT_EQ(
      CompleteCall(receiver.factory->NewCallback(&Receiver::OnDone, 2), 42),
      TV_OK_COMPLETIONPENDING);
  EXPECT_EQ(CompleteCall(CompletionCallback(), 42), TV_ERROR_BADARGUMENT);
  EXPECT_TRUE(receiver.results.empty());  // never before the call returns
  loop->RunUntilIdle();
  EXPECT_THAT(receiver.results, ElementsAre("2:42"));
}

}  // namespace
}  // namespace tv
