#include "tv/main_loop.h"

#include <algorithm>
#include <utility>

#include "base/logging.h"

namespace tv {

MainLoop::MainLoop() : main_thread_(std::this_thread::get_id()) {}

MainLoop::~MainLoop() {
  while (first_now_ != nullptr) {
    PreparedTask* const next = first_now_->next_;
    delete first_now_;
    first_now_ = next;
  }
}

void MainLoop::LinkLocked(PreparedTask* task) {
  task->due_ = Clock::now();
  task->sequence_ = next_sequence_++;
  task->next_ = nullptr;
  if (last_now_ == nullptr) {
    first_now_ = task;
  } else {
    last_now_->next_ = task;
  }
  last_now_ = task;
}

bool MainLoop::NextIsNowLocked() const {
  if (first_now_ == nullptr) return false;
  if (queue_.empty()) return true;
  const Entry& top = queue_.top();
  if (first_now_->due_ != top.due) return first_now_->due_ < top.due;
  return first_now_->sequence_ < top.sequence;
}

void MainLoop::PostPrepared(std::unique_ptr<PreparedTask> task) noexcept {
  if (task == nullptr) return;
  std::shared_ptr<const std::function<void()>> observer;
  {
    std::lock_guard<std::mutex> lock(mu_);
    observer = post_observer_;
  }
  if (observer != nullptr) (*observer)();
  {
    std::lock_guard<std::mutex> lock(mu_);
    LinkLocked(task.release());
  }
  cv_.notify_all();
}

void MainLoop::PostTask(Task task, int64_t delay_ms) {
  if (delay_ms < 0) delay_ms = 0;
  // A task without delay joins the list of such tasks in a node of its own,
  // made before the lock is taken.
  std::unique_ptr<PreparedTask> now;
  if (delay_ms == 0) now = std::make_unique<PreparedTask>(std::move(task));
  std::shared_ptr<const std::function<void()>> observer;
  {
    std::lock_guard<std::mutex> lock(mu_);
    observer = post_observer_;
  }
  if (observer != nullptr) (*observer)();
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The clock is read under the lock: a task that joins the queue later
    // is never due earlier than one posted before it with the same delay.
    if (now != nullptr) {
      LinkLocked(now.release());
    } else {
      const Clock::time_point due =
          Clock::now() + std::chrono::milliseconds(delay_ms);
      queue_.push(Entry{due, next_sequence_++, std::move(task)});
    }
  }
  cv_.notify_all();
}

void MainLoop::set_post_observer_for_testing(std::function<void()> observer) {
  std::shared_ptr<const std::function<void()>> shared;
  if (observer) {
    shared = std::make_shared<const std::function<void()>>(std::move(observer));
  }
  std::lock_guard<std::mutex> lock(mu_);
  post_observer_ = std::move(shared);
}

bool MainLoop::IsMainThread() const {
  return std::this_thread::get_id() == main_thread_;
}

int MainLoop::RunWhile(const std::function<bool(int)>& keep_running,
                       Clock::time_point wake_by) {
  CHECK(IsMainThread()) << "the main loop runs only on its own thread";
  std::unique_lock<std::mutex> lock(mu_);
  CHECK(!running_) << "the main loop does not nest";
  running_ = true;
  int count = 0;
  while (keep_running(count)) {
    if (EmptyLocked()) {
      if (wake_by == Clock::time_point::max()) {
        cv_.wait(lock);
      } else {
        cv_.wait_until(lock, wake_by);
      }
      continue;
    }
    const Clock::time_point due = NextDueLocked();
    if (due > Clock::now()) {
      // Woken early by a new task (which may be due sooner) or by work
      // that ended; the loop looks again either way.
      cv_.wait_until(lock, std::min(due, wake_by));
      continue;
    }
    std::unique_ptr<PreparedTask> now;
    Task task;
    if (NextIsNowLocked()) {
      now.reset(first_now_);
      first_now_ = now->next_;
      if (first_now_ == nullptr) last_now_ = nullptr;
    } else {
      // The queue's top is const; the entry is popped right after the move.
      task = std::move(const_cast<Entry&>(queue_.top()).task);
      queue_.pop();
    }
    lock.unlock();
    if (now != nullptr) {
      now->task_();
    } else {
      task();
    }
    // Destroy what the task holds outside the lock too.
    task = nullptr;
    now.reset();
    ++count;
    lock.lock();
  }
  running_ = false;
  return count;
}

int MainLoop::RunUntilIdle() {
  return RunWhile([this](int) { return !EmptyLocked() || pending_work_ > 0; });
}

int MainLoop::RunReadyTasks(int max_tasks) {
  return RunWhile([this, max_tasks](int count) {
    return (max_tasks < 0 || count < max_tasks) && !EmptyLocked() &&
           NextDueLocked() <= Clock::now();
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
    return !EmptyLocked() && NextDueLocked() <= bounds.now &&
           NextSequenceLocked() < bounds.first_later;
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

void MainLoop::RunFor(int64_t ms) {
  const Clock::time_point end =
      Clock::now() + std::chrono::milliseconds(std::max<int64_t>(ms, 0));
  // Two words of capture, held in place by the function object.
  RunWhile(
      [this, &end](int) {
        if (quit_) {
          quit_ = false;
          return false;
        }
        return Clock::now() < end;
      },
      end);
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
