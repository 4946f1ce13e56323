#include "zovoru/vrella3/core/threadpool.h"

#include <new>
#include <utility>

#include "base/logging.h"

namespace vrella {

ThreadPoolThread::ThreadPoolThread(ThreadPool* pool) : pool_(pool) {}

ThreadPoolThread::~ThreadPoolThread() = default;

Res ThreadPoolThread::Run() {
  while (pool_->GetNextTask(&current_)) {
    // A task for which memory cannot be had fails; its future still gets
    // the outcome, and the worker goes on with the next task.
    Res result;
    try {
      result = current_->runnable->Run();
    } catch (const std::bad_alloc&) {
      result = Res::Bare(GENERIC_STREAM_FAILURE);
    }
    if (current_->future != nullptr) current_->future->Set(result);
    pool_->TaskFinished();
  }
  return Res();
}

ThreadPool::ThreadPool(int32 max_workers, bool create_now)
    : max_workers_(max_workers),
      idle_count_(0),
      started_(false),
      draining_(false),
      stopping_(false) {
  CHECK_GE(max_workers, 0);
  if (create_now) {
    workers_.reserve(max_workers);
    for (int32 i = 0; i < max_workers; ++i) {
      workers_.emplace_back(new ThreadPoolThread(this));
    }
  }
}

ThreadPool::~ThreadPool() {
  const Res r = Shutdown();
  if (!r.ok() && r.code() != THREADPOOL_ALREADY_SHUTDOWN) {
    LOG(ERROR) << "Error shutting down threadpool: " << r;
  }
  JoinAll();
}

Res ThreadPool::Start() {
  queue_mutex_.Lock();
  for (const std::unique_ptr<ThreadPoolThread>& worker : workers_) {
    if (worker->started()) continue;
    const Res r = worker->Start();
    if (r.code() < 0) {
      queue_mutex_.Unlock();
      return r;
    }
  }
  started_ = true;
  queue_mutex_.Unlock();
  return Res();
}

Res ThreadPool::Schedule(Runnable* runnable) {
  return ScheduleWithFuture(runnable, nullptr);
}

Res ThreadPool::ScheduleWithFuture(Runnable* runnable, Future* future) {
  std::unique_ptr<ThreadPoolTask> task(new ThreadPoolTask(runnable, future));
  queue_mutex_.Lock();
  if (draining_ || stopping_) {
    queue_mutex_.Unlock();
    return Res(THREADPOOL_SCHEDULE_FAILED);  // the task goes unrun
  }
  queue_.push_back(std::move(task));
  Res start_status;
  idle_count_mutex_.Lock();
  if (idle_count_ <= 0 && static_cast<int32>(workers_.size()) < max_workers_) {
    std::unique_ptr<ThreadPoolThread> worker(new ThreadPoolThread(this));
    if (started_) start_status = worker->Start();
    if (start_status.code() < 0) {
      // Nothing would ever run the task: drop it together with the worker
      // that could not start, so that the pool stays as it was.
      queue_.pop_back();
    } else {
      workers_.push_back(std::move(worker));
      ++idle_count_;
    }
  }
  idle_count_mutex_.Unlock();
  if (start_status.code() < 0) {
    queue_mutex_.Unlock();
    return start_status;
  }
  task_available_.Signal();
  queue_mutex_.Unlock();
  return Res();
}

bool ThreadPool::GetNextTask(std::unique_ptr<ThreadPoolTask>* task) {
  queue_mutex_.Lock();
  task->reset();
  for (;;) {
    if (stopping_) break;
    if (queue_.empty()) {
      if (draining_) break;
      task_available_.Wait(&queue_mutex_);
      continue;
    }
    idle_count_mutex_.Lock();
    --idle_count_;
    idle_count_mutex_.Unlock();
    *task = std::move(queue_.front());
    queue_.pop_front();
    task_taken_.Signal();
    queue_mutex_.Unlock();
    return true;
  }
  queue_mutex_.Unlock();
  return false;
}

void ThreadPool::TaskFinished() {
  idle_count_mutex_.Lock();
  ++idle_count_;
  idle_count_mutex_.Unlock();
}

void ThreadPool::AbandonTask(ThreadPoolTask* task) {
  if (task->future == nullptr) return;
  task->future->Set(Res(THREADPOOL_ALREADY_SHUTDOWN,
                        "The thread pool shut down before the task ran"));
  task->future = nullptr;
}

Res ThreadPool::Shutdown() {
  queue_mutex_.Lock();
  if (draining_ || stopping_) {
    queue_mutex_.Unlock();
    return Res::Bare(THREADPOOL_ALREADY_SHUTDOWN);
  }
  stopping_ = true;
  task_available_.SignalAll();
  for (const std::unique_ptr<ThreadPoolThread>& worker : workers_) {
    if (worker->current_ != nullptr) worker->current_->runnable->Interrupt();
  }
  // No worker takes a task once stopping is set: whoever waits for a queued
  // task learns now that it will never run.
  for (const std::unique_ptr<ThreadPoolTask>& task : queue_) {
    AbandonTask(task.get());
  }
  queue_mutex_.Unlock();
  return Res();
}

Res ThreadPool::Drain() {
  queue_mutex_.Lock();
  if (draining_ || stopping_) {
    queue_mutex_.Unlock();
    return Res::Bare(THREADPOOL_ALREADY_SHUTDOWN);
  }
  draining_ = true;
  task_available_.SignalAll();
  bool any_started = false;
  for (const std::unique_ptr<ThreadPoolThread>& worker : workers_) {
    any_started = any_started || worker->started();
  }
  // Without a running worker nothing would ever empty the queue; JoinAll
  // then completes the futures of the tasks left.
  while (any_started && !queue_.empty()) task_taken_.Wait(&queue_mutex_);
  queue_mutex_.Unlock();
  JoinAll();
  return Res();
}

void ThreadPool::JoinAll() {
  join_mutex_.Lock();
  queue_mutex_.Lock();
  if (!draining_ && !stopping_) {
    // Workers wait for work until the pool stops; without this the joins
    // below would never return.
    stopping_ = true;
    task_available_.SignalAll();
  }
  std::vector<std::unique_ptr<ThreadPoolThread>> workers;
  workers.swap(workers_);
  queue_mutex_.Unlock();

  for (size_t i = 0; i < workers.size(); ++i) {
    // Workers that were never started (a pool that was not started, or whose
    // start failed part-way) have no platform thread to join.
    if (workers[i]->started()) {
      const Res r = workers[i]->Join();
      if (r.code() < 0) {
        LOG(ERROR) << "Faild to Join thread " << i << ": " << r;
      }
    }
    workers[i].reset();
  }

  queue_mutex_.Lock();
  std::list<std::unique_ptr<ThreadPoolTask>> queue;
  queue.swap(queue_);
  queue_mutex_.Unlock();
  for (const std::unique_ptr<ThreadPoolTask>& task : queue) {
    AbandonTask(task.get());
  }
  queue.clear();
  join_mutex_.Unlock();
}

}  // namespace vrella
