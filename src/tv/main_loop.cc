#include "tv/main_loop.h"

#include <utility>

#include "base/logging.h"

namespace tv {

MainLoop::MainLoop() : main_thread_(std::this_thread::get_id()) {}

MainLoop::~MainLoop() = default;

void MainLoop::PostTask(Task task, int64_t delay_ms) {
  if (delay_ms < 0) delay_ms = 0;
  std::function<void()> observer;
  {
    std::lock_guard<std::mutex> lock(mu_);
    observer = post_observer_;
  }
  if (observer) observer();
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The clock is read under the lock: a task that joins the queue later
    // is never due earlier than one posted before it with the same delay.
    const Clock::time_point due =
        Clock::now() + std::chrono::milliseconds(delay_ms);
    queue_.push(Entry{due, next_sequence_++, std::move(task)});
  }
  cv_.notify_all();
}

void MainLoop::set_post_observer_for_testing(std::function<void()> observer) {
  std::lock_guard<std::mutex> lock(mu_);
  post_observer_ = std::move(observer);
}

bool MainLoop::IsMainThread() const {
  return std::this_thread::get_id() == main_thread_;
}

int MainLoop::RunWhile(const std::function<bool(int)>& keep_running) {
  CHECK(IsMainThread()) << "the main loop runs only on its own thread";
  std::unique_lock<std::mutex> lock(mu_);
  CHECK(!running_) << "the main loop does not nest";
  running_ = true;
  int count = 0;
  while (keep_running(count)) {
    if (queue_.empty()) {
      cv_.wait(lock);
      continue;
    }
    const Clock::time_point due = queue_.top().due;
    if (due > Clock::now()) {
      // Woken early by a new task (which may be due sooner) or by work
      // that ended; the loop looks again either way.
      cv_.wait_until(lock, due);
      continue;
    }
    // The queue's top is const; the entry is popped right after the move.
    Task task = std::move(const_cast<Entry&>(queue_.top()).task);
    queue_.pop();
    lock.unlock();
    task();
    task = nullptr;  // Destroy what the task holds outside the lock too.
    ++count;
    lock.lock();
  }
  running_ = false;
  return count;
}

int MainLoop::RunUntilIdle() {
  return RunWhile([this](int) { return !queue_.empty() || pending_work_ > 0; });
}

int MainLoop::RunReadyTasks(int max_tasks) {
  return RunWhile([this, max_tasks](int count) {
    return (max_tasks < 0 || count < max_tasks) && !queue_.empty() &&
           queue_.top().due <= Clock::now();
  });
}

int MainLoop::RunQueuedTasks() {
  uint64_t first_later;
  Clock::time_point now;
  {
    // A task posted after this has a later sequence and a due time no
    // earlier than `now` (the clock is read under the lock at each post),
    // so it sorts after every task that is run here.
    std::lock_guard<std::mutex> lock(mu_);
    first_later = next_sequence_;
    now = Clock::now();
  }
  // Two words of capture, which the function object holds in place: a run
  // of the queued tasks takes no memory of its own.
  const struct {
    uint64_t first_later;
    Clock::time_point now;
  } bounds = {first_later, now};
  return RunWhile([this, &bounds](int) {
    return !queue_.empty() && queue_.top().due <= bounds.now &&
           queue_.top().sequence < bounds.first_later;
  });
}

void MainLoop::Run() {
  RunWhile([this](int) {
    if (quit_) {
      quit_ = false;
      return false;
    }
    return true;
  });
}

void MainLoop::Quit() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    quit_ = true;
  }
  cv_.notify_all();
}

void MainLoop::AddPendingWork() {
  std::lock_guard<std::mutex> lock(mu_);
  ++pending_work_;
}

void MainLoop::RemovePendingWork() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    CHECK_GT(pending_work_, 0);
    --pending_work_;
  }
  cv_.notify_all();
}

MainLoop::PendingWork::PendingWork(MainLoop* loop) : loop_(loop) {
  loop_->AddPendingWork();
}

MainLoop::PendingWork::~PendingWork() { loop_->RemovePendingWork(); }

}  // namespace tv
