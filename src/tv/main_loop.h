// The platform's main thread: an event loop over a queue of tasks ordered by
// due time on the monotonic clock (tasks due at the same time run in the order
// in which they were posted). A task's due time is taken when it joins the
// queue, so tasks posted without a delay run in the order in which they were
// posted, whatever the threads that posted them.
//
// Any thread may post. Only the thread that made the loop runs it; that
// thread is "the main thread" of the platform. A task may also be made
// ahead, with its place in the queue (PreparedTask): posting it then takes
// no memory, so that an answer that must reach its receiver whatever the
// memory at hand is made when its memory can still be refused. Asynchronous
// work that runs elsewhere (a download on a worker thread) holds a PendingWork
// token while it may still post, so that RunUntilIdle waits for it.
#ifndef TV_MAIN_LOOP_H_
#define TV_MAIN_LOOP_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace tv {

class MainLoop {
 public:
  using Clock = std::chrono::steady_clock;
  using Task = std::function<void()>;

  // The calling thread becomes the loop's main thread.
  MainLoop();
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;
  // Tasks still queued are dropped without running.
  ~MainLoop();

  // A task made ahead together with its place in the queue. Made (which
  // takes memory, for the node and for what `task` holds) where a failed
  // allocation can still be answered; PostPrepared then queues it without
  // taking any.
  class PreparedTask {
   public:
    explicit PreparedTask(Task task) : task_(std::move(task)) {}
    PreparedTask(const PreparedTask&) = delete;
    PreparedTask& operator=(const PreparedTask&) = delete;

   private:
    friend class MainLoop;
    Task task_;
    Clock::time_point due_;
    uint64_t sequence_ = 0;
    PreparedTask* next_ = nullptr;
  };

  // Queues `task` to run on the main thread `delay_ms` milliseconds from now
  // (a negative delay counts as 0). Safe from any thread.
  void PostTask(Task task, int64_t delay_ms = 0);

  // Queues a prepared task to run without delay, in the order of every
  // other task posted without one; the loop owns it from here on (it is
  // deleted once it has run, or unrun with the loop). Takes no memory.
  // Safe from any thread.
  void PostPrepared(std::unique_ptr<PreparedTask> task) noexcept;

  // Tests: `observer` (none: null) runs at the start of every PostTask and
  // PostPrepared, on the posting thread, before the task joins the queue; a
  // test holds a thread there to widen a window between two threads' posts. Set
  // it while no other thread posts.
  void set_post_observer_for_testing(std::function<void()> observer);

  bool IsMainThread() const;

  // Main thread only. Runs tasks as they fall due, waiting for delayed tasks
  // and for outstanding work, until no task is queued and no work is
  // outstanding. Returns the number of tasks run.
  int RunUntilIdle();

  // Main thread only. Runs the tasks that are due, and those that fall due
  // meanwhile, without waiting for delayed tasks or outstanding work; stops
  // after `max_tasks` tasks when it is not negative. Returns the number of
  // tasks run.
  int RunReadyTasks(int max_tasks = -1);

  // Main thread only. Runs the tasks that are due and queued when it is
  // called, in their order; the tasks that they, or other threads, post
  // meanwhile stay queued for a later run, so that a chain of tasks each
  // posting the next advances by one step. Returns the number of tasks run.
  int RunQueuedTasks();

  // Main thread only. Runs tasks until Quit is called (from a task or
  // another thread).
  void Run();
  void Quit();

  // Main thread only. Runs tasks as they fall due for `ms` milliseconds (a
  // negative time counts as 0), or until Quit is called before. Takes no
  // memory: a wait for the next moment needs no task queued to end it.
  void RunFor(int64_t ms);

  // Outstanding work on other threads (see the file comment), counted by
  // hand or held by a PendingWork token. Safe from any thread.
  void AddPendingWork();
  void RemovePendingWork();

  class PendingWork {
   public:
    explicit PendingWork(MainLoop* loop);
    PendingWork(const PendingWork&) = delete;
    PendingWork& operator=(const PendingWork&) = delete;
    ~PendingWork();

   private:
    MainLoop* const loop_;
  };

 private:
  struct Entry {
    Clock::time_point due;
    uint64_t sequence;
    Task task;
  };
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
      if (a.due != b.due) return a.due > b.due;
      return a.sequence > b.sequence;
    }
  };

  // Runs tasks while `keep_running` holds (tested with mu_ held, with the
  // number of tasks run so far). A wait for a task ends by `wake_by` at the
  // latest, so that `keep_running` is tested again then.
  int RunWhile(const std::function<bool(int)>& keep_running,
               Clock::time_point wake_by = Clock::time_point::max());

  // Under mu_: links a task without delay at the end of the list of such
  // tasks, stamped with the time and the next sequence.
  void LinkLocked(PreparedTask* task);
  // Under mu_: whether any task is queued; the due time and the sequence of
  // the one that runs next (only when one is queued); whether that one is
  // the first of the tasks without delay.
  bool EmptyLocked() const { return first_now_ == nullptr && queue_.empty(); }
  bool NextIsNowLocked() const;
  Clock::time_point NextDueLocked() const {
    return NextIsNowLocked() ? first_now_->due_ : queue_.top().due;
  }
  uint64_t NextSequenceLocked() const {
    return NextIsNowLocked() ? first_now_->sequence_ : queue_.top().sequence;
  }

  const std::thread::id main_thread_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  // The delayed tasks; those posted without a delay, whose due times rise
  // with their sequence, are a list of their own (first_now_ to last_now_),
  // so that a prepared one joins it without taking memory.
  std::priority_queue<Entry, std::vector<Entry>, Later> queue_;
  PreparedTask* first_now_ = nullptr;
  PreparedTask* last_now_ = nullptr;
  uint64_t next_sequence_ = 0;
  int pending_work_ = 0;
  // Shared, so that a post takes it without taking memory.
  std::shared_ptr<const std::function<void()>> post_observer_;
  bool quit_ = false;
  bool running_ = false;
};

}  // namespace tv

#endif  // TV_MAIN_LOOP_H_
