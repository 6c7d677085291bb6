// TaskPool: a fixed set of worker threads that run queued tasks, used by
// snapshot creation and extraction to spread hashing, compression and
// verification over every core.
//
// Two queues: urgent tasks (small units that free memory when done, such as
// one chunk) run before normal tasks (such as reading one file). A task that
// must wait for memory calls run_urgent_task() to do queued urgent work
// itself instead of blocking, so tasks waiting on each other cannot stall
// the pool. Tasks must not throw. submit, run_urgent_task and wait_idle may
// be called from any thread, including from inside a task. Called from inside
// a task, wait_idle waits for every task but the ones that are themselves
// waiting in wait_idle (the caller's own among them), and runs queued tasks
// on the calling thread meanwhile, so that tasks waiting in it can never hold
// up the work they wait for, even when every worker does. Called from any
// other thread, it waits for every task.
//
// A pool made with WorkerPriority::Background puts each worker thread at
// background priority (platform/thread_priority.hpp) before it runs any
// task, so that its work yields the processor and the disk to everything
// else on the machine (a game, a server). A system that refuses leaves the
// workers at normal priority; the work itself is the same.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ck {

enum class WorkerPriority { Normal, Background };

class TaskPool {
 public:
  enum class Priority { Normal, Urgent };

  // `threads` = 0 means one per core.
  explicit TaskPool(unsigned threads = 0, WorkerPriority worker_priority = WorkerPriority::Normal);
  ~TaskPool();  // waits for every queued task, then joins the workers
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  [[nodiscard]] unsigned thread_count() const { return static_cast<unsigned>(workers_.size()); }

  void submit(std::function<void()> task, Priority priority = Priority::Normal);

  // Runs one queued urgent task on the calling thread. False when none was
  // queued.
  bool run_urgent_task();

  // Blocks until every submitted task has finished (from inside a task: see
  // above).
  void wait_idle();

  // The number of threads a pool of "0" gets: one per core this process
  // may use.
  [[nodiscard]] static unsigned default_thread_count();

 private:
  void work();
  void finish_one();
  void run(std::function<void()>& task);
  // wait_idle from inside one of this pool's tasks.
  void wait_idle_inside_task();
  // Takes the next queued task, urgent first; false when none is queued.
  bool take_task(std::function<void()>& task);

  std::mutex mutex_;
  std::condition_variable task_ready_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> urgent_;
  std::deque<std::function<void()>> normal_;
  std::size_t unfinished_ = 0;
  // Tasks whose thread waits in wait_idle (a thread inside nested tasks
  // counts each of them).
  std::size_t waiting_tasks_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace ck
